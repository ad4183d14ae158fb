#include "platform/d3d9/gl/GlEffectPrograms.h"

#include "platform/d3d9/gl/GlProgram.h"

#include <epoxy/gl.h>

namespace {

std::string ParameterUniforms(const TechniqueFile& file)
{
    std::string s;
    for (const EffectParamDecl& p : file.parameters) {
        const char* type = nullptr;
        switch (p.type) {
        case EffectParamType::Matrix: type = "mat4"; break;
        case EffectParamType::Vector: type = "vec4"; break;
        case EffectParamType::Float: type = "float"; break;
        case EffectParamType::Texture: continue;
        }
        s += std::string("uniform ") + type + " " + p.name;
        if (p.count > 1)
            s += "[" + std::to_string(p.count) + "]";
        s += ";\n";
    }
    return s;
}

} // namespace

std::string EffectVertexPrelude(const TechniqueFile& file, const EffectPassDecl&)
{
    std::string s = "#version 330 core\n";
    s += kGlslConstantsBlock;
    s += "layout(location = 0) in vec4 aPosition;\nlayout(location = 1) in vec3 aNormal;\n"
         "layout(location = 2) in vec4 aDiffuse;\nlayout(location = 3) in vec4 aSpecular;\n";
    for (int t = 0; t < 8; ++t)
        s += "layout(location = " + std::to_string(4 + t) + ") in vec4 aTex" + std::to_string(t) + ";\n";
    s += ParameterUniforms(file);
    // Clip space as Direct3D has it (depth 0..1, y up) to GL's.
    s += "vec4 corvanta_Position(vec4 clip)\n{\n    clip.z = clip.z * 2.0 - clip.w;\n"
         "    clip.y *= corvanta_Flip.x;\n    return clip;\n}\n";
    return s;
}

std::string EffectFragmentPrelude(const TechniqueFile& file, const EffectPassDecl& pass)
{
    std::string s = "#version 330 core\n";
    s += kGlslConstantsBlock;
    s += ParameterUniforms(file);
    for (const EffectSamplerDecl& smp : pass.samplers)
        s += std::string("uniform ") + (smp.cube ? "samplerCube " : "sampler2D ") + smp.name + ";\n";
    s += "out vec4 fragColor;\n";
    // The device's fog (factor 1: no fog) and alpha test on the program's colour.
    s += "void corvanta_Output(vec4 c, float fog)\n{\n"
         "    if (corvanta_FogColor.a > 0.5) c.rgb = mix(corvanta_FogColor.rgb, c.rgb, clamp(fog, 0.0, 1.0));\n"
         "    int f = int(corvanta_AlphaTest.x);\n"
         "    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5), r = corvanta_AlphaTest.y;\n"
         "    bool pass = f == 0 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
         "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
         "    if (!pass) discard;\n"
         "    fragColor = c;\n}\n";
    return s;
}

GlEffectPrograms::~GlEffectPrograms()
{
    for (auto& technique : passes_)
        for (Pass& p : technique)
            if (p.program)
                glDeleteProgram(p.program);
}

bool GlEffectPrograms::Build(const TechniqueFile& file, std::string* log)
{
    passes_.resize(file.techniques.size());
    for (std::size_t t = 0; t < file.techniques.size(); ++t) {
        const EffectTechniqueDecl& technique = file.techniques[t];
        passes_[t].resize(technique.passes.size());
        for (std::size_t p = 0; p < technique.passes.size(); ++p) {
            const EffectPassDecl& decl = technique.passes[p];
            if (decl.fixedFunction)
                continue;
            const std::string vs = EffectVertexPrelude(file, decl) + "#line " + std::to_string(decl.vertexLine) + "\n" +
                                   decl.vertexSource;
            const std::string fs = EffectFragmentPrelude(file, decl) + "#line " + std::to_string(decl.fragmentLine) +
                                   "\n" + decl.fragmentSource;
            std::string passLog;
            const unsigned program = LinkGlProgram(vs, fs, &passLog);
            if (!program) {
                *log = technique.name + ", pass " + std::to_string(p) + ":\n" + passLog;
                return false;
            }
            Pass& pass = passes_[t][p];
            pass.program = program;
            glUseProgram(program);
            for (const EffectParamDecl& param : file.parameters)
                pass.locations.push_back(param.type == EffectParamType::Texture
                                             ? -1
                                             : glGetUniformLocation(program, param.name.c_str()));
            for (const EffectSamplerDecl& smp : decl.samplers) {
                const GLint loc = glGetUniformLocation(program, smp.name.c_str());
                if (loc >= 0)
                    glUniform1i(loc, smp.unit);
            }
        }
    }
    glUseProgram(0);
    return true;
}

unsigned GlEffectPrograms::Program(int technique, int pass) const
{
    if (technique < 0 || static_cast<std::size_t>(technique) >= passes_.size())
        return 0;
    const auto& t = passes_[static_cast<std::size_t>(technique)];
    if (pass < 0 || static_cast<std::size_t>(pass) >= t.size())
        return 0;
    return t[static_cast<std::size_t>(pass)].program;
}

void GlEffectPrograms::Upload(int technique, int pass, const TechniqueFile& file,
                              const std::vector<EffectParamValue>& values) const
{
    const unsigned program = Program(technique, pass);
    if (!program)
        return;
    const Pass& p = passes_[static_cast<std::size_t>(technique)][static_cast<std::size_t>(pass)];
    glUseProgram(program);
    for (std::size_t i = 0; i < file.parameters.size() && i < p.locations.size(); ++i) {
        const int loc = p.locations[i];
        if (loc < 0)
            continue;
        const EffectParamDecl& decl = file.parameters[i];
        const float* v = values[i].values.data();
        switch (decl.type) {
        case EffectParamType::Matrix: glUniformMatrix4fv(loc, decl.count, GL_FALSE, v); break;
        case EffectParamType::Vector: glUniform4fv(loc, decl.count, v); break;
        case EffectParamType::Float: glUniform1fv(loc, decl.count, v); break;
        case EffectParamType::Texture: break;
        }
    }
}
