#pragma once
// The GL programs of an effect: one per program pass of a technique file. Direct3D fogs and alpha-tests a
// shader's output by the device's render states; each pass is linked in the variant of those states a draw
// asks for, carrying only what is on (a discard the state never takes still costs a software rasteriser its
// early depth test and every pixel the comparisons). The variant without fog and alpha test is compiled at
// creation, so a fault in the file shows there; the others as the first draw needs them.

#include "platform/d3d9/gl/GlDrawPath.h"
#include "platform/d3dx9/TechniqueFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EffectParamValue {
    std::vector<float> values; // 16 per matrix element, 4 per vector, 1 per float
};

class GlEffectPrograms {
public:
    GlEffectPrograms();
    GlEffectPrograms(const GlEffectPrograms&) = delete;
    GlEffectPrograms& operator=(const GlEffectPrograms&) = delete;
    ~GlEffectPrograms();

    // Compiles every program pass; false with the compile log (file line numbers) on the first failure.
    bool Build(const TechniqueFile& file, std::string* log);
    // Null for a fixed-function pass.
    GlEffectPass* Pass(int technique, int pass) const;
    // The values the pass's uniforms take from its next draw on (textures aside); values must outlive it.
    void Upload(int technique, int pass, const std::vector<EffectParamValue>& values) const;

private:
    class PassPrograms;
    std::vector<EffectParamDecl> parameters_;
    std::vector<std::vector<std::unique_ptr<PassPrograms>>> passes_;
};

// The text the effect puts before a pass's programs: declarations of the inputs, parameters, samplers and
// constant registers, and corvanta_Output() with the fog and alpha test of the variant (alphaFunc a
// D3DCMP_ function, 0 for none).
std::string EffectVertexPrelude(const TechniqueFile& file, const EffectPassDecl& pass);
std::string EffectFragmentPrelude(const TechniqueFile& file, const EffectPassDecl& pass, bool fog, DWORD alphaFunc);
