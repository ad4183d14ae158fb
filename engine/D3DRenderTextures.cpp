// The renderer's texture operations: shared textures by name through the texture manager, and the static
// environment cube.

#include "engine/D3DRender.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "platform/d3dx9/D3DX9Texture.h"

#include <new>
#include <vector>

// A name already loaded returns its existing id with one more reference, so each successful call
// needs its own ReleaseTexture. In that case mipLevels and pool are ignored and the first load's
// choice stands. A null name or a failed load gives -1.
int CD3DRender::LoadTexture(const char* name, UINT mipLevels, D3DPOOL pool)
{
    if (!name)
        return -1;
    const int found = textures.FindTexture(name);
    if (found != -1) {
        ++textures.references[found];
        return found;
    }
    const int id = textures.LoadTexture(device, name, mipLevels, pool);
    if (id == -1)
        WriteDebugLogText("Load texture failed: %s", name);
    return id;
}

void CD3DRender::ReleaseAllTextures() { textures.ReleaseAllTextures(); }
void CD3DRender::ReleaseTexture(int id) { textures.ReleaseTexture(id); }
void CD3DRender::ReleaseTextureByName(const char* name) { textures.ReleaseTextureByName(name); }
IDirect3DTexture9* CD3DRender::GetTexture(int id) { return textures.GetTexture(id); }

// The pointer passed in must be null or own a reference, because it is released first. No status
// is returned: callers see a failure as a null cube, and CreateDevice carries on with it.
void CD3DRender::LoadCubeTexture(const char* name, IDirect3DCubeTexture9** cube)
{
    if (!cube)
        return;
    if (*cube) {
        (*cube)->Release();
        *cube = nullptr;
    }
    if (!name || !device)
        return;
    FileHandle h = -1;
    std::uint32_t size = 0;
    // The file manager is asked first, under the texture kind and then the binary kind; a plain
    // file on disk is tried only if both fail.
    if (g_FileManager) {
        h = g_Files.Open(name, kFileKindTextures, &size);
        if (h == -1)
            h = g_Files.Open(name, kFileKindBinary, &size);
    }
    HRESULT hr;
    if (h != -1) {
        std::vector<std::uint8_t> bytes;
        bool read = false;
        try {
            // The size comes from the file, so the allocation may fail. Catching that here lets
            // the handle be closed below, and read stays false, as it does for an empty or short
            // file.
            bytes.resize(size);
            read = size > 0 && g_Files.Read(bytes.data(), 1, size, h) == size;
        } catch (const std::bad_alloc&) {
        }
        // Closed on every path, a failed read too.
        g_Files.Close(h);
        if (!read) {
            ShowMessageBox("Could not load cube texture!", g_AppName, MB_ICONHAND);
            return;
        }
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, bytes.data(), size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                     D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                     nullptr, nullptr, cube);
    } else {
        // A path that IsSafeLoosePath refuses is treated as a missing file and ends in the same
        // message.
        hr = IsSafeLoosePath(name)
                 ? D3DXCreateCubeTextureFromFileExA(device, name, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                    D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                    cube)
                 : D3DERR_NOTFOUND;
    }
    if (FAILED(hr))
        ShowMessageBox("Could not create cube texture!", g_AppName, MB_ICONHAND);
}
