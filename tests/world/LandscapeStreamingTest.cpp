// The landscape on the generated sample city (the build's game folder) and on small fixtures: init, the
// sector grid, streaming and its border sectors, re-enabling, the collision bodies, the terrain buffers.

#include "world/Landscape.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/LandscapeWriter.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"
#include "world/NatureObject.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

const D3DXVECTOR3 kStartEye(225.0f, 20.0f, -740.0f);

// What the nature manager holds of one sector: each grass field's size, each tree's and stone's place.
struct FieldObject {
    int kind;
    float x, y, z;
    bool operator==(const FieldObject&) const = default;
};
std::vector<FieldObject> SectorFieldObjects(const CLandscapeSector* sector)
{
    const CNatureManager& n = g_NatureManager;
    std::vector<FieldObject> out;
    for (int list = 0; list < 2; ++list) {
        for (int i = 0; i < n.grassFieldCount[list]; ++i)
            if (n.grassFields[list][i]->sector == sector)
                out.push_back({kFieldGrass, static_cast<float>(n.grassFields[list][i]->quadCount), 0.0f, 0.0f});
        for (int i = 0; i < n.treeFieldCount[list]; ++i)
            if (n.treeFields[list][i]->sector == sector)
                for (int k = 0; k < n.treeFields[list][i]->treeCount; ++k) {
                    const D3DXMATRIX& w = n.treeFields[list][i]->trees[k]->world;
                    out.push_back({kFieldTrees, w._41, w._42, w._43});
                }
        for (int i = 0; i < n.stoneFieldCount[list]; ++i)
            if (n.stoneFields[list][i]->sector == sector)
                for (int k = 0; k < n.stoneFields[list][i]->stoneCount; ++k) {
                    const D3DXMATRIX& w = n.stoneFields[list][i]->stones[k]->world;
                    out.push_back({kFieldStones, w._41, w._42, w._43});
                }
    }
    return out;
}

std::set<CLandscapeSector*> ActiveSet(const CLandscape& land)
{
    return {land.activeSectors, land.activeSectors + land.activeCount};
}

// One streaming step at the camera point.
void Step(CLandscape& land)
{
    g_GameTimer.realFrameTime = kStreamPeriod;
    land.Update();
}

class CityStreaming : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(CORVANTA_BUILD_DIR) / "game");
        g_FileManager = 1;
        g_EditorMode = 0;
        g_Distance = 600;
        g_Files.Init();
        g_Render.device = device_.get();
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        ASSERT_EQ(g_NatureManager.Init(), 1);
        camera_.eye = kStartEye;
        g_Game.currentCamera = &camera_;
        g_Landscape.Reset();
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
    }
    void TearDown() override
    {
        g_Landscape.Release();
        g_NatureManager.Release();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        g_Files.Shutdown();
        std::filesystem::current_path(previous_);
    }
    // The city and its fields made again from nothing.
    void Restart()
    {
        g_Landscape.Release();
        g_NatureManager.Release();
        ASSERT_EQ(g_NatureManager.Init(), 1);
        g_Landscape.Reset();
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
    }
    void MoveTo(float x, float z)
    {
        camera_.eye = D3DXVECTOR3(x, 20.0f, z);
        Step(g_Landscape);
    }
    ScopedNullDevice device_;
    CWorldCamera camera_;
    std::filesystem::path previous_;
    CLandscape& land = g_Landscape;
};

TEST_F(CityStreaming, GridBuiltAndFirstStepStreamsAroundTheCamera)
{
    EXPECT_EQ(land.sectorCount, 400);
    EXPECT_FLOAT_EQ(land.viewDistance, 500.0f);
    EXPECT_NEAR(land.WaterLevel(), land.maxHeight * 0.08f, 1e-6f);
    ASSERT_NE(land.sectors[0], nullptr);
    EXPECT_STREQ(land.sectors[7 * 20 + 3]->folder, "Data/Landscape/03_07");
    EXPECT_EQ(land.sectors[7 * 20 + 3]->firstVertex, (7 * 601 + 3) * 30);
    EXPECT_EQ(land.activeCount, 0);

    Step(land);
    ASSERT_NE(land.heightfieldBody, nullptr);
    ASSERT_GT(land.activeCount, 0);
    const D3DXVECTOR3 p = land.CameraPoint();
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        EXPECT_EQ(s->active, 1);
        EXPECT_LT(s->distance, land.viewDistance);
        if (i > 0) {
            EXPECT_LE(land.activeSectors[i - 1]->distance, s->distance) << "sorted by distance at " << i;
        }
        const D3DXVECTOR3 d = p - s->centre;
        EXPECT_NEAR(s->distance, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - s->radius, 1e-3f);
    }
    // The start camera stands over a street: its sector has roads and sidewalks on the device.
    const CLandscapeSector* home = land.activeSectors[0];
    EXPECT_TRUE(home->InGrid());
    EXPECT_NE(home->roads.vertexBuffer, nullptr);
    EXPECT_NE(home->sideWalks.vertexBuffer, nullptr);
    EXPECT_EQ(home->roads.file.vertices, nullptr) << "the file's arrays go once uploaded";
    // Sectors outside the view stay loaded but inactive, without device meshes.
    const CLandscapeSector* far = land.sectors[19 * 20 + 0];
    EXPECT_EQ(far->active, 0);
    EXPECT_EQ(far->roads.vertexBuffer, nullptr);
}

TEST_F(CityStreaming, CameraInsideAQuarterOfTheViewDistanceChangesNothing)
{
    Step(land);
    const std::set<CLandscapeSector*> before = ActiveSet(land);
    const D3DXVECTOR3 reference = land.streamReference;
    // A winding drive that stays within 120 m of the reference point, many steps.
    for (int i = 1; i <= 40; ++i)
        MoveTo(kStartEye.x + (i % 2 ? 30.0f : -30.0f), kStartEye.z + 2.5f * static_cast<float>(i));
    EXPECT_EQ(ActiveSet(land), before);
    EXPECT_EQ(land.streamReference, reference);
    // Past a quarter of the view distance it streams again.
    MoveTo(kStartEye.x, kStartEye.z + 130.0f);
    EXPECT_NE(land.streamReference, reference);
}

TEST_F(CityStreaming, BorderSectorsAppearAtTheMapEdgeAndGoAgain)
{
    MoveTo(-1190.0f, -60.0f); // by the west edge, level with sector row 10
    std::set<std::pair<int, int>> border;
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        if (s->InGrid())
            continue;
        border.insert({s->column, s->row});
        EXPECT_EQ(s->index, -1);
        EXPECT_NE(s->waterPatchBuffer, nullptr);
        EXPECT_EQ(s->roads.vertexBuffer, nullptr);
        EXPECT_TRUE(s->objects.empty());
        EXPECT_STREQ(s->folder, kLandscapeFolder);
        EXPECT_GE(s->column, -kBorderSectors);
        EXPECT_LT(s->column, 0);
    }
    EXPECT_FALSE(border.empty());
    EXPECT_TRUE(border.count({-kBorderSectors, 10})) << "five sectors beyond the edge";
    for (int i = 1; i < land.activeCount; ++i)
        EXPECT_LE(land.activeSectors[i - 1]->distance, land.activeSectors[i]->distance);

    MoveTo(0.0f, 0.0f); // the middle of the map: 1200 m from every edge
    for (int i = 0; i < land.activeCount; ++i)
        EXPECT_TRUE(land.activeSectors[i]->InGrid()) << land.activeSectors[i]->column << "," << land.activeSectors[i]->row;
    for (CLandscapeSector* s : land.sectors)
        if (s) {
            EXPECT_EQ(s->active, std::count(land.activeSectors, land.activeSectors + land.activeCount, s));
        }
}

TEST_F(CityStreaming, ReenabledSectorRebuildsTheSameContent)
{
    Step(land);
    CLandscapeSector* s = nullptr;
    for (int i = 0; i < land.activeCount && !s; ++i)
        if (land.activeSectors[i]->InGrid())
            s = land.activeSectors[i];
    // Find an active sector that places field objects (a park or open country).
    std::vector<FieldObject> first;
    for (int i = 0; i < land.activeCount; ++i) {
        CLandscapeSector* c = land.activeSectors[i];
        if (!c->InGrid())
            continue;
        c->Enable(0);
        c->Enable(1);
        first = SectorFieldObjects(c);
        if (!first.empty()) {
            s = c;
            break;
        }
    }
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(first.empty()) << "no sector in view places grass, trees or stones";
    IDirect3DVertexBuffer9* roads = s->roads.vertexBuffer;
    const int water = s->waterTriangleCount;
    s->Enable(0);
    EXPECT_EQ(s->waterIndexBuffer, nullptr);
    EXPECT_EQ(s->roads.vertexBuffer, roads) << "road meshes stay on the device while inactive";
    s->Enable(1);
    EXPECT_EQ(SectorFieldObjects(s), first);
    EXPECT_EQ(s->roads.vertexBuffer, roads);
    EXPECT_EQ(s->waterTriangleCount, water);
    for (const FieldObject& o : first)
        if (o.kind != kFieldGrass) {
            EXPECT_GE(o.y, land.WaterLevel() - 2.0f - 1e-3f) << "no trees or stones below the shore";
        }
}

TEST_F(CityStreaming, CollisionMeshOnlyNearTheCameraAndEverythingLeavesTheWorldAtUnload)
{
    Step(land);
    int inWorld = 0;
    for (CLandscapeSector* s : land.sectors) {
        if (!s || !s->meshBody)
            continue;
        EXPECT_EQ(s->meshBodyInWorld, s->active && s->distance < kCollisionMeshReach ? 1 : 0);
        inWorld += s->meshBodyInWorld;
    }
    EXPECT_GE(inWorld, 1) << "the camera's own sector";
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), inWorld + 1) << "and the heightfield";
    land.ReleaseSectors();
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 0);
    EXPECT_EQ(land.activeCount, 0);
    EXPECT_EQ(land.terrainVertexBuffer, nullptr);
    Step(land); // no heightfield again until the next world
    EXPECT_EQ(land.heightfieldBody, nullptr);
    EXPECT_EQ(land.activeCount, 0);
}

// The draw's triangle count: each visible grid sector at its level, roads, and sectoring and sidewalks by
// their reach; the reflection pass draws only the coarsest level.
TEST_F(CityStreaming, DrawCountsEachSectorAtItsLevel)
{
    Step(land);
    for (int i = 0; i < land.activeCount; ++i)
        land.activeSectors[i]->visible = 1;
    int terrain = 0, coarse = 0, meshes = 0;
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        if (!s->InGrid())
            continue;
        terrain += land.lodTriangleCounts[CLandscape::LodLevel(s->distance, 0)];
        coarse += land.lodTriangleCounts[2];
        meshes += s->roads.triangleCount;
        meshes += s->distance <= 40.0f ? s->roadsSectoring.triangleCount : 0;
        meshes += s->distance <= 80.0f ? s->sideWalks.triangleCount : 0;
    }
    ASSERT_GT(meshes, 0);
    EXPECT_EQ(land.lodTriangleCounts[0], 1800);
    EXPECT_EQ(land.lodTriangleCounts[1], 450);
    EXPECT_EQ(land.lodTriangleCounts[2], 200);
    g_Render.triangleCount[0] = 0;
    land.Draw();
    EXPECT_EQ(g_Render.triangleCount[0], terrain + meshes);
    g_WaterPass = 1;
    g_Render.triangleCount[1] = 0;
    land.Draw();
    g_WaterPass = 0;
    EXPECT_EQ(g_Render.triangleCount[1], coarse);
}

// The shadow map and the darkening draw the sectors within 40 of the shadow focus whole, at full detail,
// though the shadow camera's square takes in only part of them: the overlay counts every triangle. Without
// the Shadows setting the darkening draws nothing.
TEST_F(CityStreaming, ShadowDrawsReachFortyMetresFromTheFocus)
{
    Step(land);
    for (int i = 0; i < land.activeCount; ++i)
        land.activeSectors[i]->visible = 1;
    const D3DXVECTOR3 focus(kStartEye.x, 15.0f, kStartEye.z);
    std::copy(&focus.x, &focus.x + 3, g_Game.shadowFocus);
    CWorldCamera& shadow = g_Game.cameras[CGame::kShadowCamera];
    const CWorldCamera saved = shadow;
    shadow.SetEyeAtUp(focus + D3DXVECTOR3(0, 500, 0), focus, D3DXVECTOR3(0, 0, 1));
    shadow.ApplyView();
    D3DXMatrixOrthoOffCenterLH(&shadow.projection, -40, 40, -40, 40, 1, 1200);
    int near = 0;
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        const D3DXVECTOR3 d = s->centre - focus;
        near += s->InGrid() && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - s->radius < 40.0f;
    }
    ASSERT_GT(near, 0);
    ASSERT_LT(near, land.activeCount);
    g_ShadowPass = 1;
    g_Render.triangleCount[3] = 0;
    land.DrawShadowMapPass();
    g_ShadowPass = 0;
    EXPECT_EQ(g_Render.triangleCount[3], near * land.lodTriangleCounts[0]);

    g_Shadows = 0;
    g_Render.triangleCount[0] = 0;
    land.DrawShadows();
    EXPECT_EQ(g_Render.triangleCount[0], 0);
    g_Shadows = 3;
    land.DrawShadows();
    EXPECT_EQ(g_Render.triangleCount[0], near * land.lodTriangleCounts[0]);
    shadow = saved;
}

// A ray straight down onto the heightfield lands on the drawn terrain: the vertex heights of the terrain
// buffer at vertices, and the exact altitude between them.
TEST_F(CityStreaming, HeightfieldLiesOnTheDrawnTerrain)
{
    Step(land);
    ASSERT_NE(land.heightfieldBody, nullptr);
    void* data = nullptr;
    ASSERT_EQ(land.terrainVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* vertices = static_cast<const SectorMeshVertex*>(data);

    const auto rayHeight = [&](float x, float z, float* h) {
        btCollisionWorld::ClosestRayResultCallback ray(btVector3(x, 500.0f, z), btVector3(x, -500.0f, z));
        btTransform at;
        land.heightfieldBody->getMotionState()->getWorldTransform(at);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), ray.m_rayFromWorld),
                                        btTransform(btQuaternion::getIdentity(), ray.m_rayToWorld),
                                        land.heightfieldBody, land.heightfieldShape, at, ray);
        if (!ray.hasHit())
            return false;
        *h = ray.m_hitPointWorld.y();
        return true;
    };
    // Vertices on the hills, the lake shore, the coast and the flat city; cell interiors near each.
    const std::tuple<int, int> samples[] = {{100, 150}, {70, 245}, {300, 300}, {285, 340}, {10, 10},
                                            {590, 20},  {450, 500}, {505, 356}, {250, 160}};
    for (auto [row, col] : samples) {
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << col);
        const SectorMeshVertex& v = vertices[row * 601 + col];
        float h = 0.0f;
        ASSERT_TRUE(rayHeight(v.x, v.z, &h));
        EXPECT_NEAR(h, v.y, 2e-3f);
        for (auto [fx, fz] : {std::pair{0.3f, 0.6f}, std::pair{0.8f, 0.1f}, std::pair{0.5f, 0.5f}}) {
            const float point[3] = {v.x + fx * land.cellSize, 0.0f, v.z - fz * land.cellSize};
            ASSERT_TRUE(rayHeight(point[0], point[2], &h));
            EXPECT_NEAR(h, land.GetExactAltitude(point), 2e-3f) << fx << ", " << fz;
        }
    }
    land.terrainVertexBuffer->Unlock();
}

// Small worlds of loose files.
class LandscapeFixture : public testing::Test {
protected:
    void SetUp() override
    {
        g_FileManager = 0;
        g_EditorMode = 0;
        g_Distance = 600;
        g_Files.Init();
        g_Render.device = device_.get();
        camera_.eye = D3DXVECTOR3(0, 0, 0);
        g_Game.currentCamera = &camera_;
        g_Landscape.Reset();
    }
    void TearDown() override
    {
        g_Landscape.Release();
        g_Landscape.Reset();
        g_Game.currentCamera = nullptr;
        g_Render.ReleaseAllTextures();
        g_Render.device = nullptr;
        g_Files.Shutdown();
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::string error;
        ASSERT_TRUE(datagen::WriteFileBytes(name, bytes, &error)) << error;
    }
    // A world of n cells a side with the given heights (row by row, 600 a row).
    void WriteWorld(int n, int s, int c, float maxHeight, const std::vector<float>& heights, bool placeMap = true)
    {
        datagen::LandscapeDataValues v{n, s, c, 4.0f, maxHeight};
        Write("Data/Landscape/LandscapeData.obj", datagen::BytesOf(datagen::LandscapeDataText(v)));
        Write("Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(heights));
        if (placeMap)
            Write("Data/Landscape/StaticObjectsPlaceMap.dat", std::vector<std::uint8_t>(datagen::kGridEntries, 0));
    }

    ScopedTempDir dir_;
    ScopedNullDevice device_;
    CWorldCamera camera_;
};

TEST_F(LandscapeFixture, InitResults)
{
    // No grid description: an empty world, and init goes on.
    ASSERT_EQ(g_Landscape.Init(), 1);
    EXPECT_EQ(g_Landscape.worldSize, 0.0f);
    g_Landscape.CreateSectors();
    EXPECT_EQ(g_Landscape.sectors[0], nullptr);
    Step(g_Landscape);
    EXPECT_EQ(g_Landscape.activeCount, 0);
    const float p[3] = {10, 0, 10};
    EXPECT_EQ(g_Landscape.GetExactAltitude(p), 0.0f);

    // A description without its altitude map, then without its place map: init fails.
    datagen::LandscapeDataValues v{600, 20, 30, 4.0f, 10.0f};
    Write("Data/Landscape/LandscapeData.obj", datagen::BytesOf(datagen::LandscapeDataText(v)));
    g_Landscape.Reset();
    EXPECT_EQ(g_Landscape.Init(), 0);
    Write("Data/Landscape/AltitudeMap.dat", datagen::AltitudeMapBytes(std::vector<float>(datagen::kGridEntries, 1.0f)));
    g_Landscape.Reset();
    EXPECT_EQ(g_Landscape.Init(), 0);

    // A description that makes no grid fails too.
    datagen::LandscapeDataValues bad{600, 20, 29, 4.0f, 10.0f};
    Write("Data/Landscape/StaticObjectsPlaceMap.dat", std::vector<std::uint8_t>(datagen::kGridEntries, 0));
    Write("Data/Landscape/LandscapeData.obj", datagen::BytesOf(datagen::LandscapeDataText(bad)));
    g_Landscape.Reset();
    EXPECT_EQ(g_Landscape.Init(), 0);
}

TEST_F(LandscapeFixture, TerrainVerticesRepeatTheLastRowAndColumnAndFollowTheSlope)
{
    // A 12-cell world, a plane rising 0.5 m a cell towards +x.
    std::vector<float> heights(datagen::kGridEntries, 0.0f);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            heights[r * 600 + c] = 0.5f * c;
    WriteWorld(12, 2, 6, 6.0f, heights);
    ASSERT_EQ(g_Landscape.Init(), 1);
    g_Landscape.CreateSectors();
    ASSERT_NE(g_Landscape.terrainVertexBuffer, nullptr);
    EXPECT_EQ(g_Landscape.terrainVertexCount, 13 * 13);
    void* data = nullptr;
    ASSERT_EQ(g_Landscape.terrainVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const SectorMeshVertex*>(data);
    EXPECT_FLOAT_EQ(v[0].x, -24.0f);
    EXPECT_FLOAT_EQ(v[0].z, 24.0f);
    EXPECT_FLOAT_EQ(v[12].y, v[11].y) << "last column repeats column N - 1";
    EXPECT_FLOAT_EQ(v[12 * 13 + 5].y, v[11 * 13 + 5].y) << "last row repeats row N - 1";
    EXPECT_FLOAT_EQ(v[13 + 1].u0, 1.0f / 12.0f);
    EXPECT_FLOAT_EQ(v[13 + 1].u1, 200.0f / 12.0f);
    // Inside, the plane's normal: (-0.5, 4, 0) normalised.
    const float len = std::sqrt(0.25f + 16.0f);
    const SectorMeshVertex& inner = v[5 * 13 + 5];
    EXPECT_NEAR(inner.nx, -0.5f / len, 1e-5f);
    EXPECT_NEAR(inner.ny, 4.0f / len, 1e-5f);
    EXPECT_NEAR(inner.nz, 0.0f, 1e-5f);
    g_Landscape.terrainVertexBuffer->Unlock();

    // Levels of detail: 6 x 6 cells at steps 1, 2 and 3.
    EXPECT_EQ(g_Landscape.lodTriangleCounts[0], 72);
    EXPECT_EQ(g_Landscape.lodTriangleCounts[1], 18);
    EXPECT_EQ(g_Landscape.lodTriangleCounts[2], 8);
    EXPECT_EQ(g_Landscape.waterPatchTriangleCount, 18);
}

TEST_F(LandscapeFixture, CoarseLevelsStayInsideTheSectorWhenTheStepDoesNotDivideIt)
{
    WriteWorld(8, 2, 4, 1.0f, std::vector<float>(datagen::kGridEntries, 0.5f));
    ASSERT_EQ(g_Landscape.Init(), 1);
    g_Landscape.CreateSectors();
    // Step 3 over 4 cells: a 3 x 3 quad, two cut ones and a 1 x 1 one.
    ASSERT_EQ(g_Landscape.lodTriangleCounts[2], 8);
    void* data = nullptr;
    ASSERT_EQ(g_Landscape.lodIndexBuffers[2]->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* idx = static_cast<const std::uint16_t*>(data);
    const int stride = 9;
    for (int i = 0; i < 8 * 3; ++i) {
        EXPECT_LE(idx[i] / stride, 4);
        EXPECT_LE(idx[i] % stride, 4);
    }
    g_Landscape.lodIndexBuffers[2]->Unlock();
}

TEST_F(LandscapeFixture, RouteMarkerToggleNeedsDebugOutAndNoShift)
{
    struct Case {
        int debugOut, shift, toggles;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "debug out " << c.debugOut << ", shift " << c.shift);
        g_Landscape.routeMarkersOn = 0;
        g_DebugOut = c.debugOut;
        g_KeyShift = c.shift;
        g_KeyInsert = 1;
        g_Landscape.DrawRouteMarkers();
        EXPECT_EQ(g_Landscape.routeMarkersOn, c.toggles);
        EXPECT_EQ(g_KeyInsert, c.toggles ? 0 : 1) << "the draw takes the key only when it toggles";
    }
    g_DebugOut = g_KeyShift = g_KeyInsert = 0;
    g_Landscape.routeMarkersOn = 0;
}

TEST(LandscapeLevels, ByDistanceAndPass)
{
    g_Distance = 600;
    struct Case {
        float distance;
        int reduced, level;
    };
    const Case cases[] = {{130.0f, 0, 1}, {250.0f, 0, 2}, {100.0f, 0, 0}, {120.0f, 0, 0}, {240.0f, 0, 1}, {10.0f, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CLandscape::LodLevel(c.distance, c.reduced), c.level) << c.distance << " " << c.reduced;
}

TEST_F(LandscapeFixture, SectorBoundsAndWater)
{
    // A 60-cell world, 2 x 2 sectors; a pond in the middle of sector (0, 0).
    std::vector<float> heights(datagen::kGridEntries, 10.0f);
    for (int r = 10; r < 14; ++r)
        for (int c = 10; c < 14; ++c)
            heights[r * 600 + c] = -2.0f;
    WriteWorld(60, 2, 30, 10.0f, heights);
    ASSERT_EQ(g_Landscape.Init(), 1);
    g_Landscape.CreateSectors();
    const CLandscapeSector* s = g_Landscape.sectors[0];
    EXPECT_EQ(s->boxMin, D3DXVECTOR3(-120.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->boxMax, D3DXVECTOR3(0.0f, 10.0f, 120.0f));
    EXPECT_NEAR(s->radius, std::sqrt(60.0f * 60.0f * 2 + 25.0f), 1e-3f);
    g_Landscape.sectors[0]->Enable(1);
    g_Landscape.sectors[1]->Enable(1);
    // Every cell that touches a pond vertex: rows and columns 9..13.
    EXPECT_EQ(g_Landscape.sectors[0]->waterTriangleCount, 5 * 5 * 2);
    EXPECT_NE(g_Landscape.sectors[0]->waterPatchBuffer, nullptr);
    EXPECT_EQ(g_Landscape.sectors[1]->waterIndexBuffer, nullptr) << "a dry sector has no water";
    EXPECT_EQ(g_Landscape.sectors[1]->waterPatchBuffer, nullptr);
}

} // namespace

namespace {

// The meshes every active sector still waits to put on the device, and what each sector's three meshes hold
// there: vertices and triangles, and the triangles' corners as drawn.
int WaitingMeshes(const CLandscape& land)
{
    int n = 0;
    for (int i = 0; i < land.activeCount; ++i)
        n += std::popcount(land.activeSectors[i]->meshesPending);
    return n;
}
std::map<int, std::vector<int>> MeshPrints(const CLandscape& land)
{
    std::map<int, std::vector<int>> prints;
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        std::vector<int>& print = prints[s->index];
        for (const SectorMeshSlot* slot : s->MeshSlots()) {
            print.push_back(slot->vertexCount);
            print.push_back(slot->triangleCount);
            void* data = nullptr;
            if (slot->indexBuffer && SUCCEEDED(slot->indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
                const auto* indices = static_cast<const std::uint16_t*>(data);
                print.insert(print.end(), indices, indices + slot->triangleCount * 3);
                slot->indexBuffer->Unlock();
            }
        }
    }
    return prints;
}

// The field kinds (grass, trees, stones) every active sector still waits for, and which it has built.
int WaitingFields(const CLandscape& land)
{
    int n = 0;
    for (int i = 0; i < land.activeCount; ++i)
        n += std::popcount(land.activeSectors[i]->fieldsPending);
    return n;
}
std::set<std::tuple<int, int, int, int>> BuiltFields(const CLandscape& land)
{
    std::set<std::tuple<int, int, int, int>> built;
    for (int i = 0; i < land.activeCount; ++i) {
        const CLandscapeSector* s = land.activeSectors[i];
        if (s->InGrid())
            built.insert({s->index, s->grassBuilt, s->treesBuilt, s->stonesBuilt});
    }
    return built;
}
// What each placed field came out as, by sector and kind: the grass quad count, each tree's and stone's
// placement, the leaves' texture corners. All of them follow the placement's random draws.
std::map<int, std::vector<float>> FieldPrints()
{
    std::map<int, std::vector<float>> prints;
    const CNatureManager& n = g_NatureManager;
    const auto add = [&](const CLandscapeSector* sector, int kind, CNatureObject* const* objects, int count) {
        std::vector<float>& print = prints[(sector ? sector->index : -1) * 3 + kind];
        for (int i = 0; i < count; ++i) {
            print.insert(print.end(), &objects[i]->world._11, &objects[i]->world._11 + 16);
            print.push_back(static_cast<float>(objects[i]->variant));
        }
    };
    for (int list : {0, 1}) {
        for (int i = 0; i < n.grassFieldCount[list]; ++i)
            prints[(n.grassFields[list][i]->sector ? n.grassFields[list][i]->sector->index : -1) * 3 + kFieldGrass]
                .push_back(static_cast<float>(n.grassFields[list][i]->quadCount));
        for (int i = 0; i < n.treeFieldCount[list]; ++i) {
            const TreeField* f = n.treeFields[list][i];
            add(f->sector, kFieldTrees, f->trees, f->treeCount);
            // The leaves, from the field or from the device once shown.
            std::vector<float>& print = prints[(f->sector ? f->sector->index : -1) * 3 + kFieldTrees];
            const auto addLeaves = [&](const void* data) {
                const auto* leaves = static_cast<const LeafVertex*>(data);
                for (int v = 0; v < f->leafVertexCount; ++v)
                    print.insert(print.end(), leaves[v].uv, leaves[v].uv + 2);
            };
            void* locked = nullptr;
            if (f->leafData)
                addLeaves(f->leafData);
            else if (f->leafBuffer && SUCCEEDED(f->leafBuffer->Lock(0, 0, &locked, D3DLOCK_READONLY))) {
                addLeaves(locked);
                f->leafBuffer->Unlock();
            }
        }
        for (int i = 0; i < n.stoneFieldCount[list]; ++i)
            add(n.stoneFields[list][i]->sector, kFieldStones, n.stoneFields[list][i]->stones,
                n.stoneFields[list][i]->stoneCount);
    }
    return prints;
}
// Every field of the fresh placement came out the same in the other one.
void ExpectSameFields(const std::map<int, std::vector<float>>& fresh, const std::map<int, std::vector<float>>& other)
{
    ASSERT_GT(fresh.size(), 30u);
    for (const auto& [key, print] : fresh) {
        const auto it = other.find(key);
        ASSERT_NE(it, other.end()) << "sector " << key / 3 << " kind " << key % 3;
        EXPECT_EQ(it->second, print) << "sector " << key / 3 << " kind " << key % 3;
    }
}
// Every field shown has its grass quads or leaves on the device.
void ExpectShownFieldsDrawable()
{
    const CNatureManager& n = g_NatureManager;
    for (int i = 0; i < n.grassFieldCount[0]; ++i)
        EXPECT_NE(n.grassFields[0][i]->vertexBuffer, nullptr) << "grass of sector " << n.grassFields[0][i]->sector->index;
    for (int i = 0; i < n.treeFieldCount[0]; ++i) {
        if (n.treeFields[0][i]->leafVertexCount > 0) {
            EXPECT_NE(n.treeFields[0][i]->leafBuffer, nullptr) << "leaves of sector " << n.treeFields[0][i]->sector->index;
        }
    }
}
int EnabledFields()
{
    return g_NatureManager.grassFieldCount[0] + g_NatureManager.treeFieldCount[0] + g_NatureManager.stoneFieldCount[0];
}

// What is left of the streaming work: the sectors waiting to be enabled, the meshes and field kinds waiting,
// and how far the field being placed has got.
std::tuple<int, int, int, int> WorkLeft(const CLandscape& land)
{
    int enables = 0;
    for (int i = 0; i < land.pendingCount; ++i)
        enables += land.pendingSectors[i] && !land.pendingSectors[i]->active;
    return {enables, WaitingMeshes(land), WaitingFields(land),
            land.placingSector ? land.placingSector->placingCell : -1};
}

constexpr float k60Fps = 1.0f / 60.0f;

// Frames of that length from a standing start 200 m on, until nothing waits.
int FramesToCatchUp(CLandscape& land, float frame)
{
    g_GameTimer.realFrameTime = frame;
    int frames = 0;
    for (; land.NextWaiting() && frames < 10000; ++frames)
        land.Update();
    return frames;
}

// Driving on, the sectors coming into range wait and are enabled, their meshes put on the device and their
// grass, trees and stones placed over the next frames; after them the active set, its meshes and its fields
// are the ones a single step gives, placed alike whatever else draws random numbers in between.
TEST_F(CityStreaming, DrivingOnTheNewSectorsComeInOverFramesAsOneStepGivesThem)
{
    Step(land);
    const int startCount = land.activeCount;
    EXPECT_EQ(land.pendingCount, 0) << "the first step enables everything at once";
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    ASSERT_GT(land.pendingCount, 1);
    for (int i = 0; i < land.pendingCount; ++i) {
        EXPECT_EQ(land.pendingSectors[i]->active, 0);
    }
    g_GameTimer.realFrameTime = k60Fps;
    int frames = 0;
    for (; land.NextWaiting() && frames < 10000; ++frames) {
        const int shown = EnabledFields();
        std::rand(); // the traffic draws between the frames
        land.Update();
        EXPECT_GE(EnabledFields(), shown) << "the fields placed stay shown, frame " << frames;
        if (frames % 10 == 0)
            ExpectShownFieldsDrawable();
    }
    EXPECT_GT(frames, 3) << "the work is spread over frames";
    EXPECT_EQ(WorkLeft(land), std::make_tuple(0, 0, 0, -1));
    ExpectShownFieldsDrawable();
    const std::set<CLandscapeSector*> spread = ActiveSet(land);
    EXPECT_GT(land.activeCount, startCount / 2);
    const auto spreadMeshes = MeshPrints(land);
    const auto spreadFields = BuiltFields(land);
    const int spreadShown = EnabledFields();
    const auto spreadPrints = FieldPrints();

    // The same place reached in one jump from far away: everything at once, the same sectors.
    MoveTo(-1000.0f, 1000.0f);
    Step(land);
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    Step(land);
    EXPECT_EQ(land.pendingCount, 0);
    EXPECT_EQ(ActiveSet(land), spread);
    EXPECT_EQ(WaitingFields(land), 0) << "a jump places every field at once";
    EXPECT_EQ(BuiltFields(land), spreadFields);
    EXPECT_EQ(EnabledFields(), spreadShown);

    // A fresh city stepped straight to the same place: every field there as the spread placement made it.
    Restart();
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    EXPECT_EQ(WaitingFields(land), 0);
    EXPECT_EQ(WaitingMeshes(land), 0);
    ExpectSameFields(FieldPrints(), spreadPrints);
    EXPECT_EQ(MeshPrints(land), spreadMeshes);
}

// Each frame pays for the work of its own length, so the sectors come in as soon in game time at 20 or 30
// frames a second as at 60, in fewer frames.
TEST_F(CityStreaming, TheWaitingWorkTakesTheSameTimeAtAnyFrameRate)
{
    Step(land);
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    const int at60 = FramesToCatchUp(land, k60Fps);
    ASSERT_GT(at60, 3);
    ASSERT_LT(at60, 10000);
    const float seconds = static_cast<float>(at60) * k60Fps;
    for (const float frame : {1.0f / 30.0f, 1.0f / 20.0f}) {
        SCOPED_TRACE(testing::Message() << 1.0f / frame << " frames a second");
        Restart();
        MoveTo(kStartEye.x, kStartEye.z);
        MoveTo(kStartEye.x, kStartEye.z + 200.0f);
        const int frames = FramesToCatchUp(land, frame);
        EXPECT_NEAR(static_cast<float>(frames) * frame, seconds, seconds * 0.25f + frame);
    }
}

// The sectors coming in at the far edge of the view are enabled first, which is cheap; then the grass,
// trees and stones of a sector by the camera go before the far sectors' meshes and fields.
TEST_F(CityStreaming, ANearSectorsFieldsGoBeforeTheFarSectorsMeshesAndFields)
{
    Step(land);
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    ASSERT_GT(land.pendingCount, 1);
    const std::vector<CLandscapeSector*> far(land.pendingSectors, land.pendingSectors + land.pendingCount);
    // What the far sectors have got beyond their enable: meshes on the device, fields begun or placed.
    const auto farProgress = [&far] {
        int n = 0;
        for (const CLandscapeSector* s : far) {
            for (const SectorMeshSlot* slot : s->MeshSlots())
                n += slot->vertexBuffer != nullptr;
            n += s->placingKind >= 0 || s->grassBuilt || s->treesBuilt || s->stonesBuilt;
        }
        return n;
    };
    ASSERT_EQ(farProgress(), 0) << "never active before";
    CLandscapeSector* near = nullptr;
    for (int i = 0; i < land.activeCount && !near; ++i)
        if (land.activeSectors[i]->treesBuilt)
            near = land.activeSectors[i];
    ASSERT_NE(near, nullptr) << "a park in view";
    ASSERT_LT(near->distance, 200.0f);
    near->Enable(0);
    near->Enable(1, 1); // as a sector coming in while driving, its meshes on the device already
    ASSERT_EQ(near->fieldsPending, 7u);
    // A share below every piece's work, and nothing saved from the streaming pass's frame: a frame does one
    // piece.
    g_GameTimer.realFrameTime = 0.001f;
    land.streamWork = 0.0f;
    for (int frame = 0; frame < 100000 && near->Waits(); ++frame) {
        land.Update();
        EXPECT_EQ(farProgress(), 0) << "a far sector's mesh or field first, frame " << frame;
    }
    EXPECT_FALSE(near->Waits());
    EXPECT_EQ(near->treesBuilt, 1);
    for (const CLandscapeSector* s : far) {
        EXPECT_EQ(s->active, 1) << "the far sectors were enabled first";
    }
}

// A frame that also runs the visibility step leaves its streaming work to the next frame, but never two
// frames in a row: with the step on every frame, streaming still goes on every other one.
TEST_F(CityStreaming, AVisibilityFrameHoldsTheStreamingWorkOnce)
{
    Step(land);
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    ASSERT_GT(land.pendingCount, 5);
    g_GameTimer.realFrameTime = 0.25f; // a share that covers any piece: no frame pays off a debt
    struct Frame {
        bool visibility, works;
    };
    const Frame frames[] = {{false, true}, {true, false}, {false, true}, {true, false},
                            {true, true},  {true, false}, {true, true},  {false, true}};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        ASSERT_NE(land.NextWaiting(), nullptr) << "work left for frame " << i;
        const auto before = WorkLeft(land);
        land.Update(frames[i].visibility);
        EXPECT_EQ(WorkLeft(land) != before, frames[i].works) << "frame " << i;
    }
}

// A field begun over frames and cut short, by a jump that places fields at once or by its sector leaving,
// starts again later and comes out whole.
TEST_F(CityStreaming, AFieldCutShortIsPlacedAgainWhole)
{
    Step(land);
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    Step(land);
    g_GameTimer.realFrameTime = 0.001f;
    for (int frame = 0; !land.placingSector && frame < 1000; ++frame)
        land.Update(); // the first cells of the first field
    ASSERT_NE(land.placingSector, nullptr);
    MoveTo(-1000.0f, 1000.0f);
    EXPECT_EQ(land.placingSector, nullptr) << "the sector left";
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    EXPECT_EQ(WaitingFields(land), 0);
    const auto cut = FieldPrints();

    Restart();
    MoveTo(kStartEye.x, kStartEye.z + 200.0f);
    ExpectSameFields(FieldPrints(), cut);
}

} // namespace
