// A technique file made into the renderer's effect, its techniques and passes walked and its parameters set.

#include "fuzz/FuzzSupport.h"

#include "platform/d3dx9/Effect.h"

// The input has no selector byte, so a technique file serves as it stands.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    ID3DXEffect* effect = nullptr;
    if (FAILED(D3DXCreateEffect(g_Render.device, data, static_cast<UINT>(size), nullptr, nullptr, 0, nullptr, &effect,
                                nullptr)) ||
        !effect)
        return 0;
    // The names are fixed and the results ignored, so an input that declares none of them still
    // goes on to Begin.
    for (const char* name : {"techDirectLights", "techDirectVertex", "techWaterSurface", "Scene"})
        effect->SetTechnique(name);
    const D3DXVECTOR4 v(1, 2, 3, 4);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    effect->SetVector("FogColor", &v);
    effect->SetVector("PntLight_Pos[4]", &v);
    effect->SetMatrix("matViewProj", &m);
    UINT passes = 0;
    if (SUCCEEDED(effect->Begin(&passes, 0))) {
        // The pass count comes from the input, so at most eight are walked; EndPass is called only
        // after a BeginPass that succeeded.
        for (UINT p = 0; p < passes && p < 8; ++p)
            if (SUCCEEDED(effect->BeginPass(p)))
                effect->EndPass();
        effect->End();
    }
    effect->Release();
    return 0;
}
