#pragma once
// The GL programs of an effect: one per program pass of a technique file, compiled together at creation.

#include "platform/d3dx9/TechniqueFile.h"

#include <string>
#include <vector>

struct EffectParamValue {
    std::vector<float> values; // 16 per matrix element, 4 per vector, 1 per float
};

class GlEffectPrograms {
public:
    GlEffectPrograms() = default;
    GlEffectPrograms(const GlEffectPrograms&) = delete;
    GlEffectPrograms& operator=(const GlEffectPrograms&) = delete;
    ~GlEffectPrograms();

    // Compiles every program pass; false with the compile log (file line numbers) on the first failure.
    bool Build(const TechniqueFile& file, std::string* log);
    // 0 for a fixed-function pass.
    unsigned Program(int technique, int pass) const;
    // Sets the pass's uniforms from the parameter values (textures aside).
    void Upload(int technique, int pass, const TechniqueFile& file, const std::vector<EffectParamValue>& values) const;

private:
    struct Pass {
        unsigned program = 0;
        std::vector<int> locations; // per parameter, -1 when unused
    };
    std::vector<std::vector<Pass>> passes_;
};

// The text the effect puts before a pass's programs: declarations of the inputs, parameters, samplers and
// constant registers.
std::string EffectVertexPrelude(const TechniqueFile& file, const EffectPassDecl& pass);
std::string EffectFragmentPrelude(const TechniqueFile& file, const EffectPassDecl& pass);
