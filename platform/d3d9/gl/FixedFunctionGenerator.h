#pragma once
// GLSL 3.30 programs that do what the fixed-function pipeline does for one FixedFunctionKey.
//
// Attribute locations are shared with the effect programs (kAttrib*). Uniforms, set by the draw path:
//   mat4 uWorld, uWorldView, uProjection; mat3 uNormalMatrix; mat4 uTexMatrix[8]
//   vec4 uViewport (x, y, width, height of the viewport in target pixels); float uFlipY (+1 or -1)
//   vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive; float uMatPower; vec4 uAmbient
//   per light i (arrays of 8, view space): uLightDiffuse, uLightSpecular, uLightAmbient (vec4),
//     uLightPosition, uLightDirection (vec3), uLightAtten (range, att0, att1, att2), uLightSpot (cos theta/2,
//     cos phi/2, falloff)
//   vec3 uFogParams (start, end, density); vec4 uFogColor; vec4 uTextureFactor; vec4 uStageConstant[8]
//   float uAlphaRef (0..255); vec4 uClipPlane0 (world space); sampler uTex0..uTex7 on units 0..7

#include "platform/d3d9/gl/FixedFunctionKey.h"

#include <string>

enum : int {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribDiffuse = 2,
    kAttribSpecular = 3,
    kAttribTexCoord0 = 4, // sets 0..7 at 4..11
};

struct GlslProgramSource {
    std::string vertex;
    std::string fragment;
};

GlslProgramSource GenerateFixedFunctionProgram(const FixedFunctionKey& key);
