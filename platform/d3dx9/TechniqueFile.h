#pragma once
// Our technique file: named techniques of GLSL passes and the parameters they read, as plain text.
//
//   corvanta-techniques 1
//   parameter <name> matrix|vector|float|texture [count]
//   technique <name>
//     pass
//       sampler <unit 0..7> 2d|cube <name>   the name of a texture parameter, bound to that stage by the
//                                            pass, or any other name for whatever the device has there
//       vertex        ... GLSL lines ...  endvertex
//       fragment      ... GLSL lines ...  endfragment
//     endpass
//     pass fixed      a pass drawn by the device's fixed-function state
//     endpass
//   endtechnique
//
// '#' at the start of a line (outside GLSL) is a comment. Matrices arrive so that m * v in GLSL is the
// row-vector product v * M of the game's math; the program's parameters are declared for the GLSL by the
// effect, as are the vertex inputs, the constant registers (vsC, vsI, psC) and corvanta_Position().

#include <string>
#include <vector>

enum class EffectParamType { Matrix, Vector, Float, Texture };

struct EffectParamDecl {
    std::string name;
    EffectParamType type = EffectParamType::Vector;
    int count = 1; // array elements
};

struct EffectSamplerDecl {
    int unit = 0;
    bool cube = false;
    std::string name;
    int parameter = -1; // index of the texture parameter it binds, -1 for the device's own stage texture
};

struct EffectPassDecl {
    bool fixedFunction = false;
    std::vector<EffectSamplerDecl> samplers;
    std::string vertexSource;
    std::string fragmentSource;
    int vertexLine = 0, fragmentLine = 0; // file lines where the sources start, for the compile log
};

struct EffectTechniqueDecl {
    std::string name;
    std::vector<EffectPassDecl> passes;
};

struct TechniqueFile {
    std::vector<EffectParamDecl> parameters;
    std::vector<EffectTechniqueDecl> techniques;
};

constexpr int kMaxEffectParamCount = 64;

// Parses and checks the whole file; false with a message naming the line on any fault.
bool ParseTechniqueFile(const char* data, std::size_t size, TechniqueFile* out, std::string* error);

int FindEffectParameter(const TechniqueFile& file, const std::string& name);
int FindEffectTechnique(const TechniqueFile& file, const std::string& name);
