// Buffers made and filled in one go: the bytes arrive, and a buffer the device refuses leaves nothing held.

#include "engine/BufferUpload.h"

#include "tests/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(BufferUpload, FilledOrNothingHeld)
{
    ScopedNullDevice device;
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

    IDirect3DVertexBuffer9* vb =
        CreateFilledVertexBuffer(device.get(), vertices, sizeof vertices, 0, D3DFVF_XYZ, D3DPOOL_MANAGED);
    IDirect3DIndexBuffer9* ib =
        CreateFilledIndexBuffer(device.get(), indices, sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, vertices, sizeof vertices), 0);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, indices, sizeof indices), 0);
    ib->Unlock();
    vb->Release();
    ib->Release();

    const int held = CountNullLiveResources();
    NullD3D9().failResource = [](D3DRESOURCETYPE, UINT, UINT, DWORD) { return true; };
    EXPECT_EQ(CreateFilledVertexBuffer(device.get(), vertices, sizeof vertices, 0, D3DFVF_XYZ, D3DPOOL_MANAGED),
              nullptr);
    EXPECT_EQ(CreateFilledIndexBuffer(device.get(), indices, sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED),
              nullptr);
    NullD3D9().failResource = nullptr;
    EXPECT_EQ(CreateFilledVertexBuffer(device.get(), vertices, 0, 0, D3DFVF_XYZ, D3DPOOL_MANAGED), nullptr)
        << "nothing to fill";
    EXPECT_EQ(CountNullLiveResources(), held);
}

} // namespace
