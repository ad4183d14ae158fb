// The landscape's water on the null device: vertex alpha by depth and map edge, the wet-cell lists, the
// patches, the frame counter, and which draw a sector gets on each path.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "platform/d3dx9/Effect.h"
#include "tests/TestSupport.h"
#include "world/Sky.h"
#include "game/GameTimer.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/TestDevice.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Water vertices lie kStride = 61 to a row, one more than the 60 cells, so vertex (r, c) of the
// map is at r * 61 + c. The altitude array has its own stride, kLandscapeGridStride, and the two
// must not be mixed.
constexpr int kN = 60, kC = 30, kStride = kN + 1;

class LandscapeWater : public ::testing::Test {
protected:
    // Builds a dry 240 m map on the null device. The globals used here outlive a test, so the
    // landscape is reset before the grid is set and the triangle counter starts from 0. g_Water =
    // 1 is the setting for the fixed-function tests; the effect test raises it to 2.
    void SetUp() override
    {
        // Draws() counts recorded calls, so recording has to be on before a test draws.
        NullD3D9().recordCalls = true;
        g_Render.device = device.get();
        g_Render.SetDefaultStates();
        g_Render.triangleCount[0] = 0;
        g_Water = 1;
        g_MaxDistance = 600;
        g_Landscape.Reset();
        // 2 x 2 sectors of 30 cells of 4 m; max height 100 puts the water at 8.
        LandscapeGrid grid;
        grid.cellsPerSide = kN;
        grid.sectorsPerSide = 2;
        grid.cellsPerSector = kC;
        grid.cellSize = 4.0f;
        grid.maxHeight = 100.0f;
        ASSERT_EQ(g_Landscape.SetGrid(grid), 1);
        // 20 is well above the water level of 8, so the map starts without a wet cell and a test
        // lowers just the altitudes it is about.
        Fill(20.0f);
    }
    // activeSectors holds plain pointers into sectors, so the count goes to 0 before the sectors
    // are destroyed. The device pointer is cleared last, when the sectors and terrain buffers are
    // gone.
    void TearDown() override
    {
        g_Landscape.activeCount = 0;
        sectors.clear();
        g_Landscape.ReleaseTerrainBuffers();
        g_Landscape.Reset();
        g_Render.device = nullptr;
    }
    void Fill(float height)
    {
        for (int i = 0; i < kLandscapeGridCells; ++i)
            g_Landscape.altitude[i] = height;
    }
    // Altitude of a cell by map row and column. Row 0 is the north edge (largest z) and column 0
    // the west edge.
    float& At(int row, int column) { return g_Landscape.altitude[row * kLandscapeGridStride + column]; }

    // Builds the mesh from the altitudes as they stand and returns a copy of the water vertices,
    // so a test must set its heights before the call and can index the result after the buffer is
    // unlocked. The null check is an EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    std::vector<SectorMeshVertex> WaterVertices()
    {
        g_Landscape.BuildTerrainMesh();
        std::vector<SectorMeshVertex> v(kStride * kStride);
        void* data = nullptr;
        EXPECT_NE(g_Landscape.waterVertexBuffer, nullptr);
        if (g_Landscape.waterVertexBuffer && SUCCEEDED(g_Landscape.waterVertexBuffer->Lock(0, 0, &data, 0))) {
            std::memcpy(v.data(), data, v.size() * sizeof(SectorMeshVertex));
            g_Landscape.waterVertexBuffer->Unlock();
        }
        return v;
    }
    // Makes a visible sector of the 2 x 2. firstVertex is its top-left vertex in the map's vertex
    // rows: sector (1, 1) gets (61 + 1) * 30 = 1860, which is vertex row 30, column 30. The vector
    // holds unique_ptrs, so pointers handed out earlier stay valid when it grows.
    CLandscapeSector* Sector(int column, int row)
    {
        sectors.push_back(std::make_unique<CLandscapeSector>());
        CLandscapeSector* s = sectors.back().get();
        s->column = column;
        s->row = row;
        s->firstVertex = (row * kStride + column) * kC;
        s->ComputeBounds();
        s->visible = 1;
        return s;
    }
    // diffuse is packed as ARGB, which puts alpha in the top byte.
    static std::uint32_t Alpha(const SectorMeshVertex& v) { return v.diffuse >> 24; }
    int Draws() const { return CountNullCalls("DrawIndexedPrimitive"); }

    ScopedNullDevice device;
    std::vector<std::unique_ptr<CLandscapeSector>> sectors;
};

// The expected alphas combine two terms. Depth gives 0 above the level, then 64 rising to 220 at
// 5.9 deep, so 3 deep is 64 + 156 * 3 / 5.9 = 143. Outside the interior, wet vertices gain 35 * e,
// where e grows by 0.1 a vertex and gives 255 from e = 1 on. At the level with e = 0.1 that is 64
// + 3.5, truncated to 67.
TEST_F(LandscapeWater, VertexAlphaFollowsDepthAndRisesTowardsTheMapEdge)
{
    // The interior of a 60-cell grid is rows and columns 20..39; the level is 8.
    const struct {
        float height;
        int row, column;
        std::uint32_t alpha;
    } cases[] = {
        {8.5f, 30, 30, 0},          // dry
        {8.0f, 30, 31, 64},         // at the level: shallow
        {5.0f, 30, 32, 143},        // 3 deep: 64 + 79.3
        {8.0f - 5.9f, 30, 33, 220}, // deep
        {-50.0f, 30, 34, 220},
        {8.0f, 5, 30, 255},         // within 10 vertices of an edge
        {-50.0f, 30, 10, 255},
        {9.0f, 0, 0, 0},            // dry stays dry at the edge
        {-50.0f, 15, 30, 237},      // e = 0.5: 17.5 truncated
        {-50.0f, 30, 19, 223},      // e = 0.1
        {-50.0f, 30, 45, 237},      // far side: e = 0.5
        {-50.0f, 30, 51, 255},      // far side within 10
        {8.0f, 30, 41, 67},         // far side e = 0.1
    };
    // The cases use different cells, so one mesh build serves them all.
    for (const auto& c : cases)
        At(c.row, c.column) = c.height;
    const std::vector<SectorMeshVertex> v = WaterVertices();
    for (const auto& c : cases)
        EXPECT_EQ(Alpha(v[c.row * kStride + c.column]), c.alpha)
            << "h " << c.height << " at " << c.row << "," << c.column;

    EXPECT_FLOAT_EQ(v[0].x, -120.0f);
    EXPECT_FLOAT_EQ(v[0].z, 120.0f);
    EXPECT_FLOAT_EQ(v[kN].x, 120.0f);
    EXPECT_FLOAT_EQ(v[kN * kStride].z, -120.0f);
    // The surface is flat at the level even over dry ground: the altitude here is 9, and alpha 0
    // is what hides the water.
    EXPECT_FLOAT_EQ(v[0].y, 8.0f);
    EXPECT_FLOAT_EQ(v[0].ny, 1.0f);
    EXPECT_FLOAT_EQ(v[0].u0, -5.0f) << "5 repeats a sector";
    EXPECT_FLOAT_EQ(v[0].v1, 0.75f);
    EXPECT_EQ(v[0].diffuse & 0x00FFFFFF, 0x00FFFFFFu);
}

// There are 61 x 61 vertices but 60 x 60 altitudes, so vertex row and column 60 have no cell of
// their own and take the one at 59. Lowering cell (59, 59) therefore turns four vertices opaque,
// while vertex (58, 58) still reads its own dry cell.
TEST_F(LandscapeWater, TheLastRowAndColumnOfVerticesReadTheLastCell)
{
    At(kN - 1, kN - 1) = -10.0f;
    const std::vector<SectorMeshVertex> v = WaterVertices();
    for (int k : {(kN - 1) * kStride + kN - 1, (kN - 1) * kStride + kN, kN * kStride + kN - 1, kN * kStride + kN})
        EXPECT_EQ(Alpha(v[k]), 255u) << "vertex " << k;
    EXPECT_EQ(Alpha(v[(kN - 2) * kStride + kN - 2]), 0u);
}

TEST_F(LandscapeWater, CellListsHoldOnlyCellsWithACornerAtOrBelowTheLevel)
{
    // Altitude (35, 40) is a corner of cells (34..35, 39..40): all four in sector column 1, row 1.
    At(35, 40) = 8.0f;
    // Sector takes the column first, then the row. Sector (1, 1) covers cells 30..59 both ways,
    // and Sector(0, 1) beside it has no lowered corner.
    CLandscapeSector* wet = Sector(1, 1);
    CLandscapeSector* dry = Sector(0, 1);
    wet->BuildWaterIndexList();
    dry->BuildWaterIndexList();
    // Four cells of two triangles. The altitude is exactly 8.0, so this also pins that a corner at
    // the level counts as wet.
    EXPECT_EQ(wet->waterTriangleCount, 8);
    ASSERT_NE(wet->waterIndexBuffer, nullptr);
    EXPECT_EQ(dry->waterIndexBuffer, nullptr) << "a dry sector has no list";
    EXPECT_EQ(dry->waterTriangleCount, 0);

    void* data = nullptr;
    ASSERT_EQ(wet->waterIndexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const auto* idx = static_cast<const std::uint16_t*>(data);
    // Indices count from the sector's firstVertex but step by the whole map's row: 4 * 61 + 9 =
    // 253. The first cell's triangles are then 253, 314, 254 and 254, 314, 315.
    const int a = 4 * kStride + 9; // cell (34, 39) is local (4, 9)
    const std::vector<int> first(idx, idx + 6);
    EXPECT_EQ(first, (std::vector<int>{a, a + kStride, a + 1, a + 1, a + kStride, a + kStride + 1}));
    wet->waterIndexBuffer->Unlock();
}

// A patch has 4 x 4 vertices 40 m apart over the 120 m sector, so v[5] is at (-80, 80). Alpha
// falls from 255 on the map edge to the base 220 at 60 m in. At 40 m a third of the fade is left:
// 220 + 35 / 3, truncated to 231.
TEST_F(LandscapeWater, PatchesSpanTheSectorAndFadeToOpaqueAtTheMapEdge)
{
    CLandscapeSector* inner = Sector(0, 0); // x -120..0, z 0..120: its outer corner on the map edge
    inner->BuildWaterPatch(kWaterPatchSide, kGridSectorWaterAlpha);
    ASSERT_NE(inner->waterPatchBuffer, nullptr);
    IDirect3DVertexBuffer9* built = inner->waterPatchBuffer;
    // The second call asks for another alpha but keeps the first buffer, so the alphas read below
    // are those of kGridSectorWaterAlpha.
    inner->BuildWaterPatch(kWaterPatchSide, kBorderSectorWaterAlpha);
    EXPECT_EQ(inner->waterPatchBuffer, built) << "built once";

    void* data = nullptr;
    ASSERT_EQ(inner->waterPatchBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const auto* v = static_cast<const SectorMeshVertex*>(data);
    EXPECT_FLOAT_EQ(v[0].x, -120.0f);
    EXPECT_FLOAT_EQ(v[0].z, 120.0f);
    EXPECT_FLOAT_EQ(v[15].x, 0.0f);
    EXPECT_FLOAT_EQ(v[15].z, 0.0f);
    EXPECT_FLOAT_EQ(v[5].y, 8.0f);
    EXPECT_EQ(Alpha(v[0]), 255u) << "on the map edge";
    EXPECT_EQ(Alpha(v[15]), 220u) << "half a sector in";
    EXPECT_EQ(Alpha(v[5]), 220u + 11u) << "(-80, 80): a third of the way";
    inner->waterPatchBuffer->Unlock();

    g_Landscape.BuildTerrainMesh();
    // 3 x 3 quads of two triangles over the 4 x 4 vertices. The counts are read from the landscape
    // after BuildTerrainMesh, not from a sector.
    EXPECT_EQ(g_Landscape.waterPatchTriangleCount, 18);
    EXPECT_EQ(g_Landscape.waterPatchVertexCount, 16);
}

// The counter gains 20 a second, so steps of 0.05 s advance it by one frame, and it wraps at 32.
// The long step checks that the wrap is a true remainder: 8 + 200 = 208 is 16 past a multiple of
// 32, where subtracting 32 once would leave 176.
TEST_F(LandscapeWater, FramesCycleAtTwentyAGameSecondAndHoldInPause)
{
    std::vector<int> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(g_Landscape.AdvanceWaterFrame(0.05f));
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[30], 31);
    EXPECT_EQ(frames[31], 0) << "wraps after 31";
    EXPECT_EQ(frames[39], 8);
    EXPECT_EQ(g_Landscape.AdvanceWaterFrame(0.0f), 8) << "paused: frame time 0";
    EXPECT_EQ(g_Landscape.AdvanceWaterFrame(10.0f), (8 + 200) % 32) << "a long frame still lands in range";
}

// Both sectors are active during every draw, but the second is dry and has neither list nor patch,
// so the counts belong to the first. The mesh is built after the altitudes are lowered, since it
// takes its alphas from them.
TEST_F(LandscapeWater, NearSectorsDrawTheirCellsFarOnesTheirPatch)
{
    for (int c = 0; c < kC; ++c)
        At(10, c) = 0.0f;
    g_Landscape.BuildTerrainMesh();
    CLandscapeSector* wet = Sector(0, 0);
    CLandscapeSector* dryGrid = Sector(1, 1);
    for (CLandscapeSector* s : {wet, dryGrid}) {
        s->BuildWaterIndexList();
        // The patch depends on the index list having been built first: a sector without a list is
        // dry and gets no patch.
        if (s->waterIndexBuffer)
            s->BuildWaterPatch(kWaterPatchSide, kGridSectorWaterAlpha);
    }
    EXPECT_EQ(wet->waterTriangleCount, 2 * 2 * kC) << "cell rows 9 and 10 touch altitude row 10";
    EXPECT_EQ(dryGrid->waterPatchBuffer, nullptr);
    g_Landscape.activeSectors[0] = wet;
    g_Landscape.activeSectors[1] = dryGrid;
    g_Landscape.activeCount = 2;

    // A distance of exactly 240 still draws the 120 cell triangles; just beyond it the 18 of the
    // patch take over. The hidden sector draws nothing although it is the nearest.
    const struct {
        float distance;
        int visible;
        int triangles;
    } cases[] = {{240.0f, 1, 120}, {240.5f, 1, 18}, {10.0f, 0, 0}};
    for (const auto& c : cases) {
        // The triangle counter and the call list both accumulate over draws, so they are cleared
        // before each case.
        g_Render.triangleCount[0] = 0;
        NullD3D9().calls.clear();
        wet->distance = c.distance;
        wet->visible = c.visible;
        g_Landscape.DrawWater();
        EXPECT_EQ(g_Render.triangleCount[0], c.triangles) << "distance " << c.distance;
        EXPECT_EQ(Draws(), c.triangles ? 1 : 0) << "the dry sector draws nothing";
    }
}

// The draw changes texture stages and then puts them back, so the device's final state can't show
// what the draw used. The test reads the recorded state calls for that, and the live state
// afterwards for the restore.
TEST_F(LandscapeWater, FixedFunctionPathProjectsTheReflectionAndRestoresTheStages)
{
    At(35, 40) = 0.0f;
    g_Landscape.BuildTerrainMesh();
    CLandscapeSector* s = Sector(1, 1);
    s->BuildWaterIndexList();
    g_Landscape.activeSectors[0] = s;
    g_Landscape.activeCount = 1;
    // One frame at 20 a second, which is why waterFrame must read 1.0 after the draw.
    g_GameTimer.frameTime = 0.05f;

    struct Seen {
        DWORD texcoord, flags, op1, op2, result1, factor;
    } seen{};
    const DeviceState& state = device.State();
    NullD3D9().recordStates = true;
    g_Landscape.DrawWater();
    NullD3D9().recordStates = false;
    // The states as they stood at the draw: the last value each got before the restore began.
    for (const NullStateCall& c : NullD3D9().stateCalls) {
        if (c.kind != NullStateCall::TextureStageState && c.kind != NullStateCall::RenderState)
            continue;
        if (c.kind == NullStateCall::RenderState && c.type == D3DRS_TEXTUREFACTOR)
            seen.factor = c.value;
        if (c.kind != NullStateCall::TextureStageState)
            continue;
        // The restore writes 0 or D3DTOP_DISABLE to these states. Skipping those values keeps what
        // was set for the draw, though the restore comes later in the list. The texture factor and
        // the result argument are taken unfiltered.
        if (c.index == 0 && c.type == D3DTSS_TEXCOORDINDEX && c.value)
            seen.texcoord = c.value;
        if (c.index == 0 && c.type == D3DTSS_TEXTURETRANSFORMFLAGS && c.value)
            seen.flags = c.value;
        if (c.index == 1 && c.type == D3DTSS_COLOROP && c.value != D3DTOP_DISABLE)
            seen.op1 = c.value;
        if (c.index == 2 && c.type == D3DTSS_COLOROP && c.value != D3DTOP_DISABLE)
            seen.op2 = c.value;
        if (c.index == 1 && c.type == D3DTSS_RESULTARG)
            seen.result1 = c.value;
    }
    EXPECT_EQ(seen.texcoord, D3DTSS_TCI_CAMERASPACEPOSITION);
    EXPECT_EQ(seen.flags, static_cast<DWORD>(D3DTTFF_COUNT4 | D3DTTFF_PROJECTED));
    EXPECT_EQ(seen.op1, static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(seen.result1, D3DTA_TEMP);
    EXPECT_EQ(seen.op2, static_cast<DWORD>(D3DTOP_ADDSMOOTH));
    // The same colour that the effect test expects in WaterColor: 0.2, 0.5 and 0.6 of 255,
    // truncated, are 0x33, 0x7F and 0x99.
    EXPECT_EQ(seen.factor, 0xFF337F99u);
    EXPECT_EQ(Draws(), 1);
    EXPECT_FLOAT_EQ(g_Landscape.waterFrame, 1.0f);

    EXPECT_EQ(state.textureStages[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(state.textureStages[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(state.textureStages[2][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(state.textureStages[0][D3DTSS_TEXCOORDINDEX], 0u);
    EXPECT_EQ(state.textureStages[0][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(state.renderStates[D3DRS_ZWRITEENABLE], 0u) << "water does not write depth";
}

// With g_Water at 2 and an effect loaded, DrawWater goes through the technique. The test gives the
// clock, sun and fog known values, draws once and reads the parameters back from the effect.
TEST_F(LandscapeWater, EffectPathSetsTheWaterParametersAndRestoresTheFogRange)
{
    // The shipped shader-2.0 techniques, read as loose files.
    ScopedTempDir dir;
    const std::filesystem::path source = CORVANTA_SOURCE_DIR;
    std::filesystem::create_directories("Data/Misc");
    std::filesystem::copy_file(source / "data/Misc/RenderTechniques_20.dat", "Data/Misc/RenderTechniques_20.dat");
    g_FileManager = 0;
    g_Files.Init();
    // The capability flags are set by hand, and before the load, because the techniques file
    // copied above is the shader 2.0 one.
    g_Render.shaderVS11 = g_Render.shaderPS14 = g_Render.shaderSM20 = 1;
    ASSERT_EQ(g_Render.LoadRenderTechniques(), 0);
    ASSERT_NE(g_Render.effect, nullptr);

    At(35, 40) = 0.0f;
    g_Landscape.BuildTerrainMesh();
    CLandscapeSector* s = Sector(1, 1);
    s->BuildWaterIndexList();
    g_Landscape.activeSectors[0] = s;
    g_Landscape.activeCount = 1;
    g_Water = 2;
    g_Distance = 500;
    // The fraction is there to be dropped: the expected wave values below are worked out from
    // 123456.
    g_GameTimer.gameClock = 123456.75;
    // The expected specular starts from (1.3, 0.7, 0.9, 2), which is this colour with 0.5 more in
    // red, green and blue and 1 more in alpha. Dividing by 1.3 and halving for the sun factor
    // gives about (0.5, 0.269, 0.346, 0.769).
    g_Sky.sunColor = D3DXCOLOR(0.8f, 0.2f, 0.4f, 1.0f);
    g_Sky.sunFactor = 0.5f;
    g_Render.SetFogRange(10.0f, 300.0f);
    const float frame = g_Landscape.waterFrame;

    g_Landscape.DrawWater();
    EXPECT_EQ(Draws(), 1);
    EXPECT_STREQ(g_Render.technique, "techWaterSurface");
    EXPECT_EQ(g_Landscape.waterFrame, frame) << "the frames belong to the fixed-function path";
    ID3DXEffect* e = g_Render.effect;
    const auto vector = [e](const char* name) {
        // The -9 values make a parameter that could not be read fail the comparison below rather
        // than pass as zero.
        D3DXVECTOR4 v(-9, -9, -9, -9);
        e->GetVector(name, &v);
        return v;
    };
    const float t = 123456.0f, k = t * -1.5e-5f;
    const struct {
        const char* name;
        D3DXVECTOR4 value;
    } cases[] = {
        {"vecTime", {t * 5e-6f, 0, 0, 0}},
        {"Wave1Scale", {0.02f, 0.02f, 0.02f, 1.0f}},
        {"Wave2Scale", {0.04f, 0.04f, 0.04f, 1.0f}},
        {"Wave1Speed", {k, k, k, k}},
        {"Wave2Speed", {8 * k, k, k, k}},
        {"AlphaFactor", {60.0f, 0.75f, 0, 0}},
        {"WaterColor", {0.2f, 0.5f, 0.6f, 1.0f}},
        // (1.3, 0.7, 0.9, 2) scaled so its largest colour is 1, times the sun factor
        {"MatSpecular", {0.5f, 0.5f * 0.7f / 1.3f, 0.5f * 0.9f / 1.3f, 0.5f * 2.0f / 1.3f}},
    };
    for (const auto& c : cases) {
        const D3DXVECTOR4 v = vector(c.name);
        EXPECT_NEAR(v.x, c.value.x, 1e-5f) << c.name;
        EXPECT_NEAR(v.y, c.value.y, 1e-5f) << c.name;
        EXPECT_NEAR(v.z, c.value.z, 1e-5f) << c.name;
        EXPECT_NEAR(v.w, c.value.w, 1e-5f) << c.name;
    }
    EXPECT_EQ(g_Render.fogStart, 10.0f) << "fog range restored";
    EXPECT_EQ(g_Render.fogEnd, 300.0f);

    // The effect goes while the device is still set, and the file system shuts down before dir is
    // destroyed at the end of the test. g_FileManager is global, so it is put back to 1 for the
    // tests that follow.
    g_Render.ReleaseEffect();
    g_Files.Shutdown();
    g_FileManager = 1;
}

} // namespace
