// Nature fields on the null device: built the same way every time a sector comes in, moved between the
// enabled and disabled lists with their sectors, trees and stones fading with distance and taking part in
// physics only near the camera, grass tinted by its place colour, and fields cut to what their buffers hold.

#include "tests/world/SceneFixture.h"

#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"
#include "world/NatureObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class NatureManagerTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The manager is a global, so it is replaced by a fresh one to keep lists and counts from
        // an earlier test out of this one.
        g_NatureManager = CNatureManager();
    }
    void TearDown() override
    {
        // The fields can hold device buffers and physics bodies, so the manager lets go of them
        // before the base fixture is torn down.
        g_NatureManager.Release();
        SceneFixture::TearDown();
    }

    // Every tree and stone file the manager can ask for; a tree has leafPoints points in list 0.
    void AddNatureFiles(int leafPoints)
    {
        datagen::MeshFile tree;
        datagen::SetGroupPart(&tree, 0, Box(-0.2f, 0, -0.2f, 0.2f, 4, 0.2f));
        datagen::SetGroupPart(&tree, 12, Box(-0.2f, 0, -0.2f, 0.2f, 4, 0.2f));
        // Leaf points sit on a circle of radius 2 around the trunk, 0.7 rad apart, at heights from
        // 4 to 4.95 that repeat after 20 points.
        for (int i = 0; i < leafPoints; ++i) {
            const float a = 0.7f * static_cast<float>(i);
            tree.points[0].push_back({2.0f * std::cos(a), 4.0f + 0.05f * static_cast<float>(i % 20), 2.0f * std::sin(a)});
        }
        AddMesh("Tree.msh", tree);
        datagen::MeshFile stone;
        datagen::SetGroupPart(&stone, 0, Box(-0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f));
        datagen::SetGroupPart(&stone, 12, Box(-0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f));
        AddMesh("Stone.msh", stone);
        char path[64];
        // Twelve tree files (types 1 to 4, variants 1 to 3) and six stone files (types 1 and 2).
        // The trees share one mesh and the stones another, so leaf counts and sizes stay the same
        // whichever variant the manager draws.
        for (int type = 1; type <= 4; ++type)
            for (int v = 1; v <= 3; ++v) {
                std::snprintf(path, sizeof path, "Data/Static/Nature/Trees/Main%02dS%d.obj", type, v);
                Describe(path, "GTYPE_TREE", "Tree.msh");
                if (type <= 2) {
                    std::snprintf(path, sizeof path, "Data/Static/Nature/Stones/Main%02dS%d.obj", type, v);
                    Describe(path, "GTYPE_STONE", "Stone.msh");
                }
            }
    }
    void Describe(const char* path, const char* type, const char* mesh)
    {
        datagen::DescriptionFileWriter d;
        d.Head("nature", "GCLASS_STATIC", type).Mesh(mesh).Texture("None.dds").End();
        AddObject(path, d.Text());
    }
    // A field of the kind for the sector from its seed, objects in a row along x.
    static void Build(int kind, CLandscapeSector* sector, int objects)
    {
        // Seeding from the sector's index before the field begins makes the field repeatable:
        // index 37 gives seed 4551 whatever used rand before. Fields of different kinds for one
        // sector start from the same seed.
        std::srand(static_cast<unsigned>(sector->index * 123));
        g_NatureManager.BeginField(kind, sector);
        const D3DXVECTOR3 up(0, 1, 0);
        // Positions run 3 m apart from 0 to 147 and start over after 50 objects, so large fields
        // stack several objects on one spot.
        for (int i = 0; i < objects; ++i)
            g_NatureManager.CreateFieldObject(kind, D3DXVECTOR3(static_cast<float>(i % 50) * 3.0f, 0, 0), up);
        g_NatureManager.FinishField(kind, sector);
    }
    // Puts the camera at the point, looking along +z.
    static void Eye(const D3DXVECTOR3& eye)
    {
        LookFrom(eye, eye + D3DXVECTOR3(0, 0, 100));
    }
};

// Builds the three fields twice for one sector, removing them in between, and compares the results
// byte for byte. The data is copied out before RemoveFields, which deletes the fields, and it is
// still in memory to copy because the fields were not enabled.
TEST_F(NatureManagerTest, TheSameSectorGivesTheSameFieldsEveryTime)
{
    AddNatureFiles(12);
    Mount();
    CLandscapeSector sector;
    sector.index = 37;
    std::vector<std::uint8_t> grass[2], leaves[2];
    std::vector<D3DXMATRIX> trees[2], stones[2];
    for (int round = 0; round < 2; ++round) {
        Build(kFieldGrass, &sector, 60);
        Build(kFieldTrees, &sector, 8);
        Build(kFieldStones, &sector, 5);
        ASSERT_EQ(g_NatureManager.grassFieldCount[1], 1);
        ASSERT_EQ(g_NatureManager.treeFieldCount[1], 1);
        ASSERT_EQ(g_NatureManager.stoneFieldCount[1], 1);
        const GrassField* g = g_NatureManager.grassFields[1][0];
        const TreeField* t = g_NatureManager.treeFields[1][0];
        const StoneField* s = g_NatureManager.stoneFields[1][0];
        ASSERT_EQ(g->quadCount, 60);
        ASSERT_EQ(t->treeCount, 8);
        ASSERT_EQ(s->stoneCount, 5);
        // Half of a tree's 12 points carry a leaf of 8 vertices, so 8 trees have 8 * 6 * 8 = 384.
        ASSERT_EQ(t->leafVertexCount, 8 * 6 * kLeafVerticesPerPoint);
        const auto* gb = reinterpret_cast<const std::uint8_t*>(g->quads);
        grass[round].assign(gb, gb + sizeof(GrassQuad) * g->quadCount);
        const auto* lb = static_cast<const std::uint8_t*>(t->leafData);
        leaves[round].assign(lb, lb + sizeof(LeafVertex) * t->leafVertexCount);
        for (int i = 0; i < t->treeCount; ++i)
            trees[round].push_back(t->trees[i]->world);
        for (int i = 0; i < s->stoneCount; ++i)
            stones[round].push_back(s->stones[i]->world);
        // Each kind has its own built flag in the sector. The sum is 3 when the three are set and
        // returns to 0 when the fields are removed.
        EXPECT_EQ(sector.grassBuilt + sector.treesBuilt + sector.stonesBuilt, 3);
        for (int kind : {kFieldGrass, kFieldTrees, kFieldStones})
            g_NatureManager.RemoveFields(kind, &sector, 1);
        EXPECT_EQ(sector.grassBuilt + sector.treesBuilt + sector.stonesBuilt, 0);
        std::srand(static_cast<unsigned>(round + 1)); // whatever ran in between
    }
    EXPECT_EQ(grass[0], grass[1]);
    EXPECT_EQ(leaves[0], leaves[1]);
    ASSERT_EQ(trees[0].size(), trees[1].size());
    for (std::size_t i = 0; i < trees[0].size(); ++i)
        EXPECT_EQ(std::memcmp(&trees[0][i], &trees[1][i], sizeof(D3DXMATRIX)), 0) << "tree " << i;
    for (std::size_t i = 0; i < stones[0].size(); ++i)
        EXPECT_EQ(std::memcmp(&stones[0][i], &stones[1][i], sizeof(D3DXMATRIX)), 0) << "stone " << i;
    // Trees stand up along the ground normal, a little leaning.
    EXPECT_GT(trees[0][0]._22, 0.9f);
}

// Entry 0 of the field arrays and counts is the enabled list and entry 1 the disabled one. New
// fields start disabled, and EnableFields moves those of one sector across, with buffers made on
// the way in and dropped on the way out.
TEST_F(NatureManagerTest, FieldsComeAndGoWithTheirSectors)
{
    AddNatureFiles(8);
    Mount();
    CLandscapeSector a, b;
    a.index = 1;
    b.index = 2;
    for (CLandscapeSector* s : {&a, &b}) {
        Build(kFieldGrass, s, 20);
        Build(kFieldTrees, s, 3);
        Build(kFieldStones, s, 2);
    }
    EXPECT_EQ(g_NatureManager.grassFieldCount[1], 2) << "built disabled";
    EXPECT_EQ(g_NatureManager.grassFieldCount[0], 0);

    // The first argument is the direction: 1 enables, 0 disables. Sector b's fields must stay
    // where they are.
    g_NatureManager.EnableFields(1, &a);
    ASSERT_EQ(g_NatureManager.grassFieldCount[0], 1);
    ASSERT_EQ(g_NatureManager.treeFieldCount[0], 1);
    ASSERT_EQ(g_NatureManager.stoneFieldCount[0], 1);
    const GrassField* grass = g_NatureManager.grassFields[0][0];
    const TreeField* trees = g_NatureManager.treeFields[0][0];
    EXPECT_EQ(grass->sector, &a);
    EXPECT_NE(grass->vertexBuffer, nullptr);
    EXPECT_EQ(grass->quads, nullptr) << "the vertex data goes once it is on the device";
    EXPECT_NE(trees->leafBuffer, nullptr);
    EXPECT_EQ(trees->leafData, nullptr);

    g_NatureManager.EnableFields(0, &a);
    EXPECT_EQ(g_NatureManager.grassFieldCount[0], 0);
    EXPECT_EQ(g_NatureManager.grassFieldCount[1], 2);
    // While a's field was enabled, b's was alone in the disabled list, so the field coming back is
    // read at entry 1, behind it.
    EXPECT_EQ(g_NatureManager.grassFields[1][1]->vertexBuffer, nullptr);

    // The sector goes: its fields are deleted, the other sector's stay.
    for (int kind : {kFieldGrass, kFieldTrees, kFieldStones})
        g_NatureManager.RemoveFields(kind, &a, 1);
    EXPECT_EQ(g_NatureManager.grassFieldCount[1], 1);
    EXPECT_EQ(g_NatureManager.treeFieldCount[1], 1);
    EXPECT_EQ(g_NatureManager.stoneFieldCount[1], 1);
    EXPECT_EQ(g_NatureManager.grassFields[1][0]->sector, &b);
    EXPECT_EQ(a.grassBuilt + a.treesBuilt + a.stonesBuilt, 0);
    // Removing a's fields must clear the flags of a and leave b's set; they tell which kinds a
    // sector currently has.
    EXPECT_EQ(b.grassBuilt + b.treesBuilt + b.stonesBuilt, 3);

    // Rebuilding a field of an enabled sector replaces it.
    g_NatureManager.EnableFields(1, &b);
    // The old field was in the enabled list and the new one goes to the disabled list, so the
    // replacement has to look in both. The new field stays disabled until EnableFields is called
    // again.
    Build(kFieldStones, &b, 4);
    EXPECT_EQ(g_NatureManager.stoneFieldCount[0], 0);
    ASSERT_EQ(g_NatureManager.stoneFieldCount[1], 1);
    EXPECT_EQ(g_NatureManager.stoneFields[1][0]->stoneCount, 4);

    // At this point b has fields in both lists: grass and trees enabled, stones disabled. That
    // makes this a check that both are emptied.
    g_NatureManager.RemoveAllFields();
    for (int list : {0, 1})
        EXPECT_EQ(g_NatureManager.grassFieldCount[list] + g_NatureManager.treeFieldCount[list] +
                      g_NatureManager.stoneFieldCount[list],
                  0);
}

// Moves the camera to set distances from one tree and one stone and checks fade and physics after
// an update. A tree is solid up to 84 and gone at 168; a stone is solid up to 60 and gone at 120.
// Bodies are in the physics world at 19 but not at 21, for both kinds alike.
TEST_F(NatureManagerTest, FadesAndBodiesFollowTheCameraDistance)
{
    AddNatureFiles(8);
    Mount();
    CLandscapeSector sector;
    sector.index = 5;
    sector.visible = 1;
    sector.distance = 0.0f;
    Build(kFieldTrees, &sector, 1);
    Build(kFieldStones, &sector, 1);
    g_NatureManager.EnableFields(1, &sector);
    ASSERT_EQ(g_NatureManager.treeFieldCount[0], 1);
    ASSERT_EQ(g_NatureManager.stoneFieldCount[0], 1);
    // Taken from the enabled list, so after EnableFields. The two objects then serve for all the
    // cases.
    CNatureObject* tree = g_NatureManager.treeFields[0][0]->trees[0];
    CNatureObject* stone = g_NatureManager.stoneFields[0][0]->stones[0];
    ASSERT_NE(tree->body, nullptr);
    ASSERT_NE(stone->body, nullptr);

    // The cases run in order on the same objects, so the tree leaves the physics world and has to
    // be put back by "tree back near". At 100 its fade is 1 - (100 - 84) / 84, about 0.81; the
    // stone at 90 has 1 - (90 - 60) / 60 = 0.5.
    struct Case {
        const char* what;
        CNatureObject* object;
        float distance; // from the camera, less the bounding radius
        float fade;
        int inWorld;
    } const cases[] = {
        {"tree close by", tree, 10, 1.0f, 1},          {"tree just beyond 20", tree, 21, 1.0f, 0},
        {"tree where it starts to fade", tree, 84, 1.0f, 0}, {"tree at 100", tree, 100, 1.0f - 16.0f / 84.0f, 0},
        {"tree at 168", tree, 168, 0.0f, 0},           {"tree back near", tree, 5, 1.0f, 1},
        {"stone at 60", stone, 60, 1.0f, 0},           {"stone at 90", stone, 90, 0.5f, 0},
        {"stone at 119", stone, 119, 1.0f / 60.0f, 0}, {"stone close by", stone, 19, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const D3DXVECTOR3 at(c.object->world._41, c.object->world._42, c.object->world._43);
        // cameraDistance is measured to the bounding sphere, so the radius is added to put the eye
        // at exactly the distance the case names.
        Eye(at + D3DXVECTOR3(0, 0, -(c.distance + c.object->boundRadius)));
        g_GameTimer.frameTime = 0.2f; // past the update period
        g_NatureManager.Update();
        EXPECT_NEAR(c.object->cameraDistance, c.distance, 1e-3f);
        EXPECT_NEAR(c.object->material.Diffuse.a, c.fade, 1e-3f);
        EXPECT_EQ(c.object->inWorld, c.inWorld);
        // Asks Bullet itself, so that the inWorld flag can't drift from the body's real state.
        EXPECT_EQ(c.object->body->isInWorld(), c.inWorld == 1);
    }
    // The timer is global; a frame time left at 0.2 would carry over into later tests.
    g_GameTimer.frameTime = 0.0f;
}

// PlaceColor.dat holds one entry for each 2 x 2 cells, row after row of N / 2 entries: a smaller map's rows
// lie packed at the start of the file. Grass takes the red of its own entry, not the green of the entry a row
// of 300 would give.
TEST_F(NatureManagerTest, GrassTakesTheTintOfItsOwnTwoByTwoCells)
{
    struct Case {
        int cellsPerSide, sectorsPerSide;
    };
    // On the 600-cell map a row has 300 entries, as many as kPlaceColorSide; on the 60-cell map it
    // has 30. The smaller map is the one that tells a right row length from a fixed one.
    for (const Case c : {Case{600, 20}, Case{60, 2}}) {
        SCOPED_TRACE(c.cellsPerSide);
        LandscapeGrid grid;
        grid.cellsPerSide = c.cellsPerSide;
        grid.sectorsPerSide = c.sectorsPerSide;
        grid.cellsPerSector = 30;
        grid.cellSize = 4.0f;
        grid.maxHeight = 100.0f; // water at 8, far below the ground
        ASSERT_EQ(g_Landscape.SetGrid(grid), 1);
        std::fill_n(g_Landscape.altitude.get(), kLandscapeGridCells, 50.0f);
        const int row = 5, column = 7;
        // The manager's pointer is a plain new[] array of three bytes an entry, red, green, blue.
        // The old array is freed just before this one is handed over, so the test must not delete
        // it itself.
        auto* colours = new std::uint8_t[kPlaceColorBytes]();
        const auto paint = [&](int entry, std::uint8_t r, std::uint8_t g) {
            colours[3 * entry] = r, colours[3 * entry + 1] = g, colours[3 * entry + 2] = 0;
        };
        paint(row * kPlaceColorSide + column, 0, 255);
        // The order of the two paints matters. On the large map both hit entry 5 * 300 + 7 = 1507
        // and red must win; on the small one red goes to 5 * 30 + 7 = 157 and 1507 stays green.
        paint(row * (c.cellsPerSide / 2) + column, 255, 0);
        delete[] g_NatureManager.placeColors;
        g_NatureManager.placeColors = colours;
        // The middle of the entry's 2 x 2 cells: the quad's jitter stays inside them.
        const float half = g_Landscape.worldSize * 0.5f;
        // Entry (5, 7) covers 8 m each way, and its middle is 15 cells of 4 m from the west edge
        // and 11 from the north edge. On the 240 m map that is x = 60 - 120 = -60 and z = 120 - 44
        // = 76.
        const D3DXVECTOR3 point((2 * column + 1) * grid.cellSize - half, 0, half - (2 * row + 1) * grid.cellSize);
        CLandscapeSector sector;
        g_NatureManager.BeginField(kFieldGrass, &sector);
        for (int i = 0; i < 20; ++i)
            g_NatureManager.CreateFieldObject(kFieldGrass, point, D3DXVECTOR3(0, 1, 0));
        g_NatureManager.FinishField(kFieldGrass, &sector);
        ASSERT_EQ(g_NatureManager.grassFieldCount[1], 1);
        const GrassField* field = g_NatureManager.grassFields[1][0];
        ASSERT_EQ(field->quadCount, 20);
        for (int q = 0; q < field->quadCount; ++q) {
            const std::uint32_t argb = field->quads[q].v[0].diffuse;
            // Red is in bits 16 to 23 and green in bits 8 to 15. The limits are loose, enough to
            // tell a red tint from a green one without fixing the exact shade.
            EXPECT_GT((argb >> 16 & 0xFF), 80u) << "quad " << q;
            EXPECT_LT((argb >> 8 & 0xFF), 30u) << "quad " << q;
        }
        // The field keeps a pointer to its sector, and this sector ends with the loop pass, so the
        // field has to go first.
        g_NatureManager.RemoveFields(kFieldGrass, &sector, 1);
    }
    g_Landscape.Reset();
}

TEST_F(NatureManagerTest, FieldsAreCutToTheirBuffers)
{
    AddNatureFiles(40); // 20 leaves of 8 vertices a tree
    Mount();
    CLandscapeSector sector;
    sector.index = 9;
    g_DebugLog = 1; // the cuts are logged in the scratch folder's debug.txt
    // The 50 quads beyond the capacity are refused one by one as they are created, and the field
    // is still finished with the quads it took.
    Build(kFieldGrass, &sector, kGrassQuadCapacity + 50);
    ASSERT_EQ(g_NatureManager.grassFieldCount[1], 1);
    EXPECT_EQ(g_NatureManager.grassFields[1][0]->quadCount, kGrassQuadCapacity);

    Build(kFieldTrees, &sector, 150); // 24,000 leaf vertices
    g_DebugLog = 0;
    ASSERT_EQ(g_NatureManager.treeFieldCount[1], 1);
    const TreeField* trees = g_NatureManager.treeFields[1][0];
    EXPECT_EQ(trees->treeCount, 150);
    // The cut affects leaves, not trees: all 150 stay in the field. The kept count must be a
    // multiple of the vertices per point, so that no leaf is left half drawn.
    EXPECT_EQ(trees->leafVertexCount, kLeafVertexCapacity);
    EXPECT_EQ(trees->leafVertexCount % kLeafVerticesPerPoint, 0);
    std::ifstream in("debug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("A tree field has 24000 leaf vertices; it keeps what the index lists hold\n"), std::string::npos)
        << log;
    // One box for the field, not one for each of the 50 quads it refused.
    const std::string full = "Grass objects too much!\n";
    // A second search from just past the first hit must find nothing. Had the first search failed,
    // first + 1 would wrap to 0 and the second check would pass, so the check between them is
    // needed.
    const auto first = log.find(full);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(full, first + 1), std::string::npos) << log;
}

} // namespace
