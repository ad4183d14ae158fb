// Stand-ins for the effect techniques and the render-state cache until they land: every call succeeds and
// nothing is cached or loaded.

#include "engine/D3DRender.h"

// Only the first step of the default states: a cleared target and depth buffer.
HRESULT CD3DRender::SetDefaultStates()
{
    if (device)
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    return 0;
}
HRESULT CD3DRender::LoadRenderTechniques() { return 0; }
HRESULT CD3DRender::SetZWrite(int) { return 0; }
HRESULT CD3DRender::SetZEnable(int) { return 0; }
HRESULT CD3DRender::SetLighting(int) { return 0; }
HRESULT CD3DRender::SetBlendFunc(D3DBLEND, D3DBLEND) { return 0; }
HRESULT CD3DRender::SetAlphaBlend(int) { return 0; }
HRESULT CD3DRender::SetFogEnable(int) { return 0; }
HRESULT CD3DRender::SetEffectTexture(const char*, IDirect3DBaseTexture9*) { return 0; }
void CD3DRender::ReleaseEffect()
{
    effect = nullptr;
    technique = nullptr;
}
