/*
 * Builds GL programs from a vertex and a fragment source and ties their shared constant block to
 * its binding point. LinkGlProgram sends both sources through Compile and then links them; a
 * failure at either step frees the objects made so far, appends the driver's text to log and
 * returns 0.
 */
#include "platform/d3d9/gl/GlProgram.h"

#include <epoxy/gl.h>

#include <vector>

// std140 gives these arrays a 16-byte stride, so vsI starts at byte 4096, psC at 4352 and
// corvanta_Viewport at 4864. Code that fills the buffer must keep to these offsets.
const char* const kGlslConstantsBlock =
    "layout(std140) uniform CorvantaConstants {\n"
    "    vec4 vsC[256];\n"
    "    ivec4 vsI[16];\n"
    "    vec4 psC[32];\n"
    "    vec4 corvanta_Viewport;\n"
    "    vec4 corvanta_Flip;\n"
    "    vec4 corvanta_FogColor;\n"
    "    vec4 corvanta_AlphaTest;\n"
    "};\n";

namespace {

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A reported length of 0 still gets one zero byte, so the result is a valid empty string.
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

GLuint Compile(GLenum type, const std::string& source, std::string* log)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log)
            *log += std::string(type == GL_VERTEX_SHADER ? "vertex program: " : "fragment program: ") +
                    ShaderLog(shader) + "\n";
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

unsigned LinkGlProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    // Compiled even when the vertex stage failed, so log gets the messages of both.
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader lives on until its program is deleted, so this only gives up the separate
    // handles.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        if (log)
            *log += std::string("link: ") + text.data() + "\n";
        glDeleteProgram(program);
        return 0;
    }
    const GLuint block = glGetUniformBlockIndex(program, "CorvantaConstants");
    // A program that does not use the block has no index for it and needs no binding.
    if (block != GL_INVALID_INDEX)
        glUniformBlockBinding(program, block, kConstantsBinding);
    return program;
}
