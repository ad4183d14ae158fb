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

// Both triangles of a quad share its middle edge and turn the same way; the last quad a 16-bit list can
// hold still ends on index 65535.
TEST(QuadIndices, EachQuadIsTwoTrianglesOverItsFourCorners)
{
    const struct {
        int quad;
        std::uint16_t expected[6];
    } cases[] = {{0, {0, 1, 2, 2, 1, 3}},
                 {2, {8, 9, 10, 10, 9, 11}},
                 {16383, {65532, 65533, 65534, 65534, 65533, 65535}}};
    for (const auto& c : cases) {
        std::uint16_t out[6] = {};
        WriteQuadIndices(out, c.quad);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(out[k], c.expected[k]) << "quad " << c.quad << ", index " << k;
    }
}

} // namespace
