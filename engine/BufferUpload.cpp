/*
 * Creates a Direct3D 9 buffer, copies the caller's data into it through Fill and returns it with
 * the caller as owner; a separate helper writes 16-bit indices for quads.
 */
#include "engine/BufferUpload.h"

#include <cstring>

namespace {

// Takes over the buffer: it comes back filled or is released here. Offset and size 0 lock the
// whole buffer, which must hold at least the bytes copied.
template <class Buffer>
Buffer* Fill(Buffer* buffer, const void* data, UINT bytes, DWORD lockFlags)
{
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, 0, &locked, lockFlags)) || !locked) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(locked, data, bytes);
    buffer->Unlock();
    return buffer;
}

} // namespace

IDirect3DVertexBuffer9* CreateFilledVertexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                                 DWORD fvf, D3DPOOL pool, DWORD lockFlags)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!device || !data || bytes == 0 || FAILED(device->CreateVertexBuffer(bytes, usage, fvf, pool, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    return Fill(buffer, data, bytes, lockFlags);
}

IDirect3DIndexBuffer9* CreateFilledIndexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool)
{
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (!device || !data || bytes == 0 || FAILED(device->CreateIndexBuffer(bytes, usage, format, pool, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    return Fill(buffer, data, bytes, 0);
}

void WriteQuadIndices(std::uint16_t* out, int quad)
{
    static constexpr std::uint16_t kCorners[6] = {0, 1, 2, 2, 1, 3};
    // Quad 2 starts at 8 and gives 8, 9, 10, 10, 9, 11. The last quad that fits 16 bits is 16383,
    // ending at 65535.
    const int base = 4 * quad;
    for (int k = 0; k < 6; ++k)
        out[k] = static_cast<std::uint16_t>(base + kCorners[k]);
}
