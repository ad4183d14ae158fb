// The water surface: vertex alpha by depth and map edge, the wet-cell lists, the patches, the frame counter
// and which draw a sector gets, on the null device.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/PassFlags.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/TestDevice.h"
#include "world/LandscapeWater.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A 60 x 60 grid of 2 x 2 sectors, cells of 4 m; max height 100 puts the water at 8.
LandscapeGrid SmallGrid()
{
    LandscapeGrid g;
    g.cellsPerSide = 60;
    g.sectorsPerSide = 2;
    g.cellsPerSector = 30;
    g.cellSize = 4.0f;
    g.maxHeight = 100.0f;
    return g;
}

std::unique_ptr<float[]> FlatAltitude(float height)
{
    auto a = std::make_unique<float[]>(kLandscapeGridCells);
    for (int i = 0; i < kLandscapeGridCells; ++i)
        a[i] = height;
    return a;
}

std::uint32_t AlphaOf(const SectorMeshVertex& v) { return v.diffuse >> 24; }

TEST(WaterAlpha, FollowsDepthAndRisesTowardsTheMapEdge)
{
    const float level = 8.0f;
    const int n = 600, mid = 300;
    const struct {
        float height;
        int row, column;
        std::uint32_t alpha;
    } cases[] = {
        {8.5f, mid, mid, 0},                 // dry
        {8.0f, mid, mid, 64},                // at the level: shallow
        {5.0f, mid, mid, 143},               // 3 deep: 64 + 79.3
        {8.0f - 5.9f, mid, mid, 220},        // deep
        {-50.0f, mid, mid, 220},
        {8.0f, 5, mid, 255},                 // within 10 vertices of an edge
        {-50.0f, mid, 10, 255},
        {-50.0f, mid, n, 255},
        {9.0f, 0, 0, 0},                     // dry stays dry at the edge
        {-50.0f, 15, mid, 220 + 17},         // e = 0.5: 17.5 truncated
        {-50.0f, mid, 19, 220 + 3},          // e = 0.1
        {-50.0f, mid, n - 15, 220 + 17},     // far side: e = 0.5
        {-50.0f, n - 20, mid, 220},          // far side starts at 0
        {8.0f, mid, n - 19, 64 + 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLandscapeWater::VertexAlpha(c.height, level, c.row, c.column, n), c.alpha)
            << "h " << c.height << " at " << c.row << "," << c.column;
}

TEST(WaterVertices, LieOnTheLevelOverTheGridWithTheTerrainsHeights)
{
    const LandscapeGrid g = SmallGrid();
    auto altitude = FlatAltitude(20.0f);
    altitude[30 * kLandscapeGridStride + 30] = 0.0f;  // one deep cell in the middle
    altitude[59 * kLandscapeGridStride + 59] = -10.0f; // the last cell: the repeated row and column read it
    std::vector<SectorMeshVertex> v(61 * 61);
    CLandscapeWater::FillVertices(v.data(), g, altitude.get());
    EXPECT_FLOAT_EQ(v[0].x, -120.0f);
    EXPECT_FLOAT_EQ(v[0].z, 120.0f);
    EXPECT_FLOAT_EQ(v[60].x, 120.0f);
    EXPECT_FLOAT_EQ(v[60 * 61].z, -120.0f);
    EXPECT_FLOAT_EQ(v[0].y, 8.0f);
    EXPECT_FLOAT_EQ(v[0].ny, 1.0f);
    EXPECT_FLOAT_EQ(v[0].u0, -120.0f / 120.0f * 5.0f);
    EXPECT_FLOAT_EQ(v[0].v1, 120.0f / 120.0f * 0.75f);
    EXPECT_EQ(v[0].diffuse & 0x00FFFFFF, 0x00FFFFFFu);
    EXPECT_EQ(AlphaOf(v[30 * 61 + 30]), 220u);
    EXPECT_EQ(AlphaOf(v[30 * 61 + 31]), 0u);
    for (int k : {59 * 61 + 59, 59 * 61 + 60, 60 * 61 + 59, 60 * 61 + 60})
        EXPECT_EQ(AlphaOf(v[k]), 255u) << "vertex " << k;
}

TEST(WaterCells, ListOnlyCellsWithACornerAtOrBelowTheLevel)
{
    const LandscapeGrid g = SmallGrid();
    auto altitude = FlatAltitude(20.0f);
    std::vector<std::uint16_t> indices;
    EXPECT_EQ(CLandscapeWater::CellIndices(&indices, g, altitude.get(), 0, 0), 0) << "dry sector";
    EXPECT_TRUE(indices.empty());

    // Altitude (35, 40) is a corner of cells (34..35, 39..40): all four in sector column 1, row 1.
    altitude[35 * kLandscapeGridStride + 40] = 8.0f;
    EXPECT_EQ(CLandscapeWater::CellIndices(&indices, g, altitude.get(), 1, 1), 8);
    // Cell (34, 39) is local (4, 9): top-left relative vertex 4 x 61 + 9.
    const int a = 4 * 61 + 9;
    const std::vector<std::uint16_t> first(indices.begin(), indices.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a + 61),
                                                 static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 1),
                                                 static_cast<std::uint16_t>(a + 61),
                                                 static_cast<std::uint16_t>(a + 62)}));
    EXPECT_EQ(CLandscapeWater::CellIndices(&indices, g, altitude.get(), 0, 1), 0);
    EXPECT_EQ(CLandscapeWater::CellIndices(&indices, g, altitude.get(), 2, 0), 0) << "outside the grid";

    // The last cell's far corners are limited to the grid: a wet last altitude wets only its own cells.
    altitude = FlatAltitude(20.0f);
    altitude[59 * kLandscapeGridStride + 59] = 0.0f;
    EXPECT_EQ(CLandscapeWater::CellIndices(&indices, g, altitude.get(), 1, 1), 8);
}

TEST(WaterPatch, SpansTheSectorAndFadesToOpaqueAtTheMapEdge)
{
    const LandscapeGrid g = SmallGrid(); // sectors 120 m, world half size 120
    SectorMeshVertex v[CLandscapeWater::kPatchVertices];
    // An inner grid sector (-120..0, 0..120): its outer corner lies on the map edge.
    CLandscapeWater::FillPatch(v, g, 220, -120.0f, 0.0f, 0.0f, 120.0f);
    EXPECT_FLOAT_EQ(v[0].x, -120.0f);
    EXPECT_FLOAT_EQ(v[0].z, 120.0f);
    EXPECT_FLOAT_EQ(v[15].x, 0.0f);
    EXPECT_FLOAT_EQ(v[15].z, 0.0f);
    EXPECT_FLOAT_EQ(v[5].x, -80.0f);
    EXPECT_FLOAT_EQ(v[5].z, 80.0f);
    EXPECT_EQ(AlphaOf(v[0]), 255u) << "at the map edge d = 1";
    EXPECT_EQ(AlphaOf(v[15]), 220u) << "half a sector in: d = 0";
    EXPECT_EQ(AlphaOf(v[1]), 255u) << "z at the edge";
    EXPECT_EQ(AlphaOf(v[5]), 220u + static_cast<std::uint32_t>(35.0f * (1.0f - 40.0f / 60.0f)));
    // A border patch stays opaque everywhere.
    CLandscapeWater::FillPatch(v, g, 255, 120.0f, 240.0f, 0.0f, 120.0f);
    for (const SectorMeshVertex& p : v)
        EXPECT_EQ(AlphaOf(p), 255u);

    std::uint16_t indices[CLandscapeWater::kPatchTriangles * 3];
    CLandscapeWater::PatchIndices(indices);
    EXPECT_EQ(CLandscapeWater::kPatchTriangles, 18);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 4);
    EXPECT_EQ(indices[5], 5);
    EXPECT_EQ(indices[53], 15);
}

TEST(WaterFrames, CycleAtTwentyAGameSecondAndHoldInPause)
{
    CLandscapeWater water;
    std::vector<int> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(water.AdvanceFrame(0.05f));
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[30], 31);
    EXPECT_EQ(frames[31], 0) << "wraps after 31";
    EXPECT_EQ(frames[39], 8);
    const int held = water.AdvanceFrame(0.0f);
    EXPECT_EQ(water.AdvanceFrame(0.0f), held) << "paused: frame time 0";
    EXPECT_EQ(water.AdvanceFrame(10.0f), static_cast<int>(8 + 200) % 32) << "a long frame still lands in range";
}

class WaterDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Render.device = device.get();
        g_Render.SetDefaultStates();
        g_Render.triangleCount[0] = 0;
        g_Water = 1;
        g_MaxDistance = 600;
        auto altitude = FlatAltitude(20.0f);
        for (int c = 0; c < 30; ++c)
            altitude[10 * kLandscapeGridStride + c] = 0.0f;
        ASSERT_EQ(water.CreateBuffers(SmallGrid(), altitude.get()), 1);
        ASSERT_EQ(water.BuildSectorIndices(&wet, altitude.get(), 0, 0), 1);
        ASSERT_EQ(water.BuildSectorIndices(&dry, altitude.get(), 1, 1), 1);
        ASSERT_EQ(water.BuildWaterPatch(&wet, 4, CLandscapeWater::kGridPatchAlpha, -120, 0, 0, 120), 1);
        NullD3D9().calls.clear();
    }
    void TearDown() override
    {
        wet.Release();
        dry.Release();
        water.Release();
        g_Render.device = nullptr;
    }
    int Draws() const { return CountNullCalls("DrawIndexedPrimitive"); }

    ScopedNullDevice device;
    CLandscapeWater water;
    SectorWater wet, dry;
};

TEST_F(WaterDraw, NearSectorsDrawTheirCellsFarOnesTheirPatch)
{
    EXPECT_EQ(wet.triangleCount, 2 * 2 * 30) << "rows 9 and 10 of cells touch altitude row 10";
    EXPECT_EQ(dry.indexBuffer, nullptr);
    EXPECT_EQ(dry.triangleCount, 0);
    const IDirect3DVertexBuffer9* patch = wet.patch;
    EXPECT_EQ(water.BuildWaterPatch(&wet, 4, 255, 0, 1, 0, 1), 1);
    EXPECT_EQ(wet.patch, patch) << "built once";

    const struct {
        float distance;
        bool visible;
        int triangles;
    } cases[] = {{240.0f, true, 120}, {240.5f, true, 18}, {10.0f, false, 0}};
    for (const auto& c : cases) {
        g_Render.triangleCount[0] = 0;
        WaterSectorView view{&wet, 0, c.distance, c.visible};
        water.Draw(&view, 1);
        EXPECT_EQ(g_Render.triangleCount[0], c.triangles) << "distance " << c.distance;
    }
    // A sector with neither list nor patch draws nothing.
    NullD3D9().calls.clear();
    WaterSectorView none{&dry, 0, 10.0f, true};
    water.Draw(&none, 1);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(WaterDraw, FixedFunctionPathProjectsTheReflectionAndRestoresTheStages)
{
    WaterSectorView view{&wet, 0, 10.0f, true};
    const DeviceState& s = device.State();
    water.Draw(&view, 1);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(s.textureStages[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(s.textureStages[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(s.textureStages[2][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(s.textureStages[0][D3DTSS_TEXCOORDINDEX], 0u);
    EXPECT_EQ(s.textureStages[0][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(s.renderStates[D3DRS_ZWRITEENABLE], 0u) << "water does not write depth";
}

} // namespace
