#pragma once
// Fixed-function programs by key: generated and linked the first time a key is drawn, then reused.

#include "platform/d3d9/gl/FixedFunctionKey.h"

#include <string>
#include <unordered_map>

class GlDrawPath;

// Uniform locations of one generated program (-1 where the program does not use it).
struct GlFixedFunctionProgram {
    unsigned program = 0;
    int world = -1, worldView = -1, projection = -1, normalMatrix = -1, texMatrix = -1;
    int viewport = -1, flipY = -1;
    int matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, ambient = -1;
    int lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightAtten = -1;
    int lightPosition = -1, lightDirection = -1, lightSpot = -1;
    int fogParams = -1, fogColor = -1, textureFactor = -1, stageConstant = -1, alphaRef = -1, clipPlane0 = -1;
};

class GlFixedFunctionCache {
public:
    GlFixedFunctionCache() = default;
    GlFixedFunctionCache(const GlFixedFunctionCache&) = delete;
    GlFixedFunctionCache& operator=(const GlFixedFunctionCache&) = delete;
    ~GlFixedFunctionCache();

    // The program of a key; a key whose program fails to build keeps program 0 and is not retried.
    const GlFixedFunctionProgram& Get(const FixedFunctionKey& key);

    std::size_t ProgramCount() const { return programs_.size(); }
    unsigned long long CompileCount() const { return compiles_; }
    const std::string& LastError() const { return lastError_; }

private:
    std::unordered_map<FixedFunctionKey, GlFixedFunctionProgram, FixedFunctionKeyHash> programs_;
    unsigned long long compiles_ = 0;
    std::string lastError_;
};

// The fixed-function cache of a draw path made by CreateGlDrawPath; null for another kind.
const GlFixedFunctionCache* GetGlFixedFunctionCache(const GlDrawPath* path);
