#include "platform/d3d9/FvfLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(FvfLayout, TheGamesVertexFormats)
{
    const struct {
        DWORD fvf;
        UINT stride;
        int normal, diffuse, texSets;
        int floats[3];
    } cases[] = {
        {0x102, 20, -1, -1, 1, {2}},          // quad: XYZ | TEX1
        {0x112, 32, 12, -1, 1, {2}},          // XYZ | NORMAL | TEX1
        {0x12, 24, 12, -1, 0, {}},            // XYZ | NORMAL
        {0x142, 24, -1, 12, 1, {2}},          // world quads and ground lights
        {0x144, 28, -1, 16, 1, {2}},          // screen vertices: XYZRHW | DIFFUSE | TEX1
        {0x152, 36, 12, 24, 1, {2}},          // XYZ | NORMAL | DIFFUSE | TEX1
        {0x252, 44, 12, 24, 2, {2, 2}},       // terrain and water
        {0x140312, 56, 12, -1, 3, {2, 3, 3}}, // XYZ | NORMAL | TEX3, sets of 2, 3 and 3
        {0x140342, 48, -1, 12, 3, {2, 3, 3}}, // the light vertex
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fvf);
        const FvfLayout l = DescribeFvf(c.fvf);
        ASSERT_TRUE(l.valid);
        EXPECT_EQ(l.stride, c.stride);
        EXPECT_EQ(FvfVertexSize(c.fvf), c.stride);
        EXPECT_EQ(l.normalOffset, c.normal);
        EXPECT_EQ(l.diffuseOffset, c.diffuse);
        EXPECT_EQ(l.texCoordCount, c.texSets);
        for (int s = 0; s < c.texSets; ++s)
            EXPECT_EQ(l.texCoordFloats[s], c.floats[s]) << "set " << s;
        EXPECT_EQ(l.pretransformed, c.fvf == 0x144);
    }
    // Blend weights are not a layout the emulation draws.
    EXPECT_FALSE(DescribeFvf(D3DFVF_XYZB1).valid);
    EXPECT_EQ(FvfVertexSize(0), 0u);
}

} // namespace
