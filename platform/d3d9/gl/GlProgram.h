#pragma once
// Compiling and linking GLSL programs, for the fixed-function emulation and the effects alike.
//
// Every program may read the device's raw shader constant registers and the draw's target from one uniform
// block, bound to point kConstantsBinding and filled by the draw path before each draw:
//   layout(std140) uniform CorvantaConstants {
//       vec4 vsC[256]; ivec4 vsI[16]; vec4 psC[32];
//       vec4 corvanta_Viewport; // x, y, width, height in target pixels
//       vec4 corvanta_Flip;     // x: factor for clip-space y (+1 or -1)
//   };

#include <string>

constexpr unsigned kConstantsBinding = 0;

// The block's declaration, for programs that read it.
extern const char* const kGlslConstantsBlock;

// Compiles and links; returns the program, or 0 with the compiler's and linker's text in log.
unsigned LinkGlProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);
