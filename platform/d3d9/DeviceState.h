#pragma once
// Everything a device has been told that decides how a draw comes out. Both backends keep it the same way:
// the null backend so tests can read it back, the GL backend to choose and feed its programs at draw time.

#include "platform/d3d9/D3D9Constants.h"

class IDirect3DBaseTexture9;

constexpr int kMaxLights = 8;
constexpr int kMaxClipPlanes = 6;
constexpr int kVertexShaderConstantsF = 256;
constexpr int kVertexShaderConstantsI = 16;
constexpr int kPixelShaderConstantsF = 32;

struct DeviceState {
    DWORD renderStates[kRenderStateCount];
    DWORD textureStages[kMaxTextureStages][kTextureStageStateCount];
    DWORD samplers[kMaxTextureStages][kSamplerStateCount];
    IDirect3DBaseTexture9* textures[kMaxTextureStages]; // not referenced: Direct3D keeps no count either

    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATRIX textureTransforms[kMaxTextureStages];

    D3DLIGHT9 lights[kMaxLights];
    BOOL lightEnabled[kMaxLights];
    D3DMATERIAL9 material;
    float clipPlanes[kMaxClipPlanes][4];
    D3DVIEWPORT9 viewport;
    RECT scissor; // D3DRS_SCISSORTESTENABLE's rectangle, right and bottom exclusive
    DWORD fvf;

    // Raw shader constant registers, shared by every program.
    float vsConstantsF[kVertexShaderConstantsF][4];
    int vsConstantsI[kVertexShaderConstantsI][4];
    float psConstantsF[kPixelShaderConstantsF][4];
};

// Direct3D's defaults of a new or reset device; the viewport covers a target of the given size.
void ResetDeviceState(DeviceState& state, UINT targetWidth, UINT targetHeight);
