// The renderer's texture operations until the texture manager and its file loader land: nothing loads, so
// every id is -1 and each attempt leaves its one log line.

#include "engine/D3DRender.h"

#include "engine/DebugLog.h"

int CD3DRender::LoadTexture(const char* name, UINT, D3DPOOL)
{
    if (!name)
        return -1;
    WriteDebugLogText("Load texture failed: %s", name);
    return -1;
}

void CD3DRender::ReleaseAllTextures() {}
void CD3DRender::ReleaseTexture(int) {}
void CD3DRender::ReleaseTextureByName(const char*) {}
IDirect3DTexture9* CD3DRender::GetTexture(int) { return nullptr; }
