#pragma once
// Compiling and linking GLSL programs, for the fixed-function emulation and the effects alike.
//
// Every program may read the device's raw shader constant registers and the draw's target from one uniform
// block, bound to point kConstantsBinding and filled by the draw path before each draw:
//   layout(std140) uniform CorvantaConstants {
//       vec4 vsC[256]; ivec4 vsI[16]; vec4 psC[32];
//       vec4 corvanta_Viewport; // x, y, width, height in target pixels
//       vec4 corvanta_Flip;     // x: factor for clip-space y (+1 or -1)
//       vec4 corvanta_FogColor; // the device's fog colour; a: 1 while FOGENABLE is on
//       vec4 corvanta_AlphaTest; // x: D3DCMP_ function (0 off), y: reference 0..255
//   };
// Direct3D fogs and alpha-tests a shader's output with the device's render states; effect programs do the
// same through corvanta_Output().

#include <string>

constexpr unsigned kConstantsBinding = 0;

// The block's declaration, for programs that read it.
extern const char* const kGlslConstantsBlock;

// Compiles and links; returns the program, or 0 with the compiler's and linker's text in log.
unsigned LinkGlProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);
