/*
 * Turns a fixed-function key into a linked GL program with its uniform locations looked up. The
 * first Get of a key generates, links and stores the program, and later ones answer from the map.
 * The GL calls act on whatever context is current, so Get on a new key and the destructor both
 * need the context that owns the programs.
 */
#include "platform/d3d9/gl/GlFixedFunctionCache.h"

#include "platform/d3d9/gl/FixedFunctionGenerator.h"
#include "platform/d3d9/gl/GlProgram.h"

#include <epoxy/gl.h>

#include <cstdio>

GlFixedFunctionCache::~GlFixedFunctionCache()
{
    for (auto& entry : programs_)
        if (entry.second.program)
            glDeleteProgram(entry.second.program);
}

const GlFixedFunctionProgram& GlFixedFunctionCache::Get(const FixedFunctionKey& key)
{
    auto found = programs_.find(key);
    if (found != programs_.end())
        return found->second;

    // Counts builds tried, failed ones included.
    ++compiles_;
    const GlslProgramSource source = GenerateFixedFunctionProgram(key);
    std::string log;
    GlFixedFunctionProgram p;
    p.program = LinkGlProgram(source.vertex, source.fragment, &log);
    if (!p.program) {
        lastError_ = log;
        std::fprintf(stderr, "fixed-function program failed to build:\n%s\n%s\n%s\n", log.c_str(),
                     source.vertex.c_str(), source.fragment.c_str());
        // Storing the failed entry means its sources are printed once and not compiled again on
        // every draw.
        return programs_.emplace(key, p).first->second;
    }
    const GLuint prog = p.program;
    const auto at = [prog](const char* name) { return glGetUniformLocation(prog, name); };
    p.world = at("uWorld");
    p.worldView = at("uWorldView");
    p.projection = at("uProjection");
    p.normalMatrix = at("uNormalMatrix");
    p.texMatrix = at("uTexMatrix");
    p.viewport = at("uViewport");
    p.flipY = at("uFlipY");
    p.matDiffuse = at("uMatDiffuse");
    p.matAmbient = at("uMatAmbient");
    p.matSpecular = at("uMatSpecular");
    p.matEmissive = at("uMatEmissive");
    p.matPower = at("uMatPower");
    p.ambient = at("uAmbient");
    p.lightDiffuse = at("uLightDiffuse");
    p.lightSpecular = at("uLightSpecular");
    p.lightAmbient = at("uLightAmbient");
    p.lightAtten = at("uLightAtten");
    p.lightPosition = at("uLightPosition");
    p.lightDirection = at("uLightDirection");
    p.lightSpot = at("uLightSpot");
    p.fogParams = at("uFogParams");
    p.fogColor = at("uFogColor");
    p.textureFactor = at("uTextureFactor");
    p.stageConstant = at("uStageConstant");
    p.alphaRef = at("uAlphaRef");
    p.clipPlane0 = at("uClipPlane0");
    // glUniform1i writes to the program in use, so prog is bound first; it is still bound on
    // return.
    glUseProgram(prog);
    for (int unit = 0; unit < kMaxTextureStages; ++unit) {
        const std::string name = "uTex" + std::to_string(unit);
        const GLint loc = glGetUniformLocation(prog, name.c_str());
        // Sampler uTex2 reads unit 2 from here on; a sampler the program lacks gives -1 and is
        // skipped.
        if (loc >= 0)
            glUniform1i(loc, unit);
    }
    // References to unordered_map elements survive rehashing, so later insertions leave this one
    // usable.
    return programs_.emplace(key, p).first->second;
}
