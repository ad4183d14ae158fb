// The mesh loader against files from the mesh writer: groups, parts, forced layouts, the cache, point
// lists, damaged files, collision models and the Bullet shapes.

#include "engine/MeshContainer.h"

#include "platform/coldet/ColDet.h"
#include "tests/engine/MeshFixture.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <functional>

using datagen::MeshFile;
using datagen::MeshPart;

namespace {

// Adds readers for what the loader put into a mesh. They return copies, so a test can compare
// contents after the buffer is unlocked again.
class MeshContainerTest : public MeshFixture {
protected:
    // The locked pointer is valid only until the unlock, so the bytes are copied out first. The
    // size is vertices times stride, for example 4 * 32 = 128 bytes for a quad in the 32-byte
    // layout.
    static std::vector<std::uint8_t> VertexBytes(ID3DXMesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> out(p, p + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex());
        mesh->UnlockVertexBuffer();
        return out;
    }
    // Reads three 16-bit indices per face, so it fits only meshes made without 32-bit indices.
    static std::vector<std::uint16_t> IndexList(ID3DXMesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        const auto* p = static_cast<const std::uint16_t*>(data);
        std::vector<std::uint16_t> out(p, p + mesh->GetNumFaces() * 3);
        mesh->UnlockIndexBuffer();
        return out;
    }
    // GetVertexBuffer adds a reference to the buffer, which must be released here; otherwise the
    // buffer would outlive its mesh and upset a count of live resources.
    static D3DPOOL VertexPool(ID3DXMesh* mesh)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        mesh->GetVertexBuffer(&vb);
        D3DVERTEXBUFFER_DESC desc{};
        vb->GetDesc(&desc);
        vb->Release();
        return desc.Pool;
    }
};

TEST_F(MeshContainerTest, OnePartGivesTheBoundsAndNoCollisionModels)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    Write("quad.msh", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("quad.msh", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->partCount[0], 1);
    ASSERT_EQ(r->meshes[0].size(), 1u);
    EXPECT_EQ(r->meshes[0][0]->GetNumVertices(), 4u);
    EXPECT_EQ(r->meshes[0][0]->GetNumFaces(), 2u);
    EXPECT_EQ(r->meshes[0][0]->GetOptions(), D3DXMESH_MANAGED);
    // 0x112 is position, normal and one set of texture coordinates: 12 + 12 + 8 = 32 bytes per
    // vertex.
    EXPECT_EQ(r->fvf[0], 0x112u);
    // Optimising is off in this load, so the triangles must come back in the order of the file.
    EXPECT_EQ(IndexList(r->meshes[0][0]), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r->boundMin[k], min[k]);
        EXPECT_EQ(r->boundMax[k], max[k]);
        EXPECT_EQ(r->boundSize[k], max[k] - min[k]);
    }
    EXPECT_FLOAT_EQ(r->boundCentre[0], 0.5f);
    // Half the diagonal of the unit square: from the centre (0.5, 0.5, 0) to a corner is sqrt(0.25
    // + 0.25).
    EXPECT_FLOAT_EQ(r->boundRadius, std::sqrt(0.5f));
    EXPECT_TRUE(r->collisionModels.empty());
    for (int l = 0; l < kMeshPointListCount; ++l)
        EXPECT_EQ(r->pointCount[l], 0);
}

TEST_F(MeshContainerTest, PartsShareTheGroupsTriangleList)
{
    MeshFile file;
    datagen::AddGroupPart(&file, 0, Quad());
    datagen::AddGroupPart(&file, 0, Quad(10.0f));
    Write("frames.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("frames.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->partCount[0], 2);
    // Both parts carry the same indices and differ only in their vertices, as the frames of an
    // animation would.
    EXPECT_EQ(IndexList(r->meshes[0][0]), IndexList(r->meshes[0][1]));
    const auto second = VertexBytes(r->meshes[0][1]);
    float x;
    // A vertex begins with its position, so the first four bytes are the x of the first vertex;
    // the second quad was built 10 further along x.
    std::memcpy(&x, second.data(), 4);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(r->boxes[0][1][0], 10.0f);
    EXPECT_EQ(r->boundMin[0], 0.0f) << "the record's bounds are part 0's";
}

// Loads one file as type 1 with a box in ten groups. Groups 0 and 1 come out in the layout of the
// requested type, while the others listed have layouts of their own. Groups 12 and 13 also land in
// system memory although the call asks for managed meshes.
TEST_F(MeshContainerTest, GroupsTakeTheirForcedLayouts)
{
    MeshFile file;
    for (int g : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13})
        datagen::SetGroupPart(&file, g, Box(0, 0, 0, 1, 1, 1));
    Write("groups.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("groups.obj", 1, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    struct Case {
        int group;
        DWORD fvf;
        UINT stride;
        D3DPOOL pool;
    };
    // The strides follow from the format bits: 12 bytes each for position and normal, 4 for a
    // colour and 8 for texture coordinates. So 0x152 has 12 + 12 + 4 + 8 = 36, 0x102 has 12 + 8 =
    // 20 and 0x12 has 12 + 12 = 24.
    const Case cases[] = {
        {0, 0x152, 36, D3DPOOL_MANAGED}, {1, 0x152, 36, D3DPOOL_MANAGED},   {2, 0x102, 20, D3DPOOL_MANAGED},
        {3, 0x112, 32, D3DPOOL_MANAGED}, {4, 0x12, 24, D3DPOOL_MANAGED},    {5, 0x102, 20, D3DPOOL_MANAGED},
        {10, 0x12, 24, D3DPOOL_MANAGED}, {11, 0x12, 24, D3DPOOL_MANAGED},   {12, 0x12, 24, D3DPOOL_SYSTEMMEM},
        {13, 0x12, 24, D3DPOOL_SYSTEMMEM},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(r->partCount[c.group], 1) << c.group;
        ID3DXMesh* mesh = r->meshes[c.group][0];
        EXPECT_EQ(r->fvf[c.group], c.fvf) << c.group;
        EXPECT_EQ(mesh->GetFVF(), c.fvf) << c.group;
        EXPECT_EQ(mesh->GetNumBytesPerVertex(), c.stride) << c.group;
        EXPECT_EQ(VertexPool(mesh), c.pool) << c.group;
    }
    // Type 1 keeps position and normal, adds white, then the texture coordinates.
    const auto bytes = VertexBytes(r->meshes[0][0]);
    // Within the 36 bytes the normal starts at 12, the colour at 24 and the texture coordinates at
    // 28. The fields are copied out with memcpy because the byte buffer holds no float objects to
    // point at.
    float normal[3], uv[2];
    std::uint32_t colour;
    std::memcpy(normal, bytes.data() + 12, 12);
    std::memcpy(&colour, bytes.data() + 24, 4);
    std::memcpy(uv, bytes.data() + 28, 8);
    EXPECT_EQ(normal[0], -1.0f);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(uv[1], 1.0f);
}

TEST_F(MeshContainerTest, TypeSevenVerticesAreStoredAsTheyAre)
{
    MeshFile file;
    MeshPart quad = Quad();
    // Every vertex gets the same colour and second coordinate. The load below optimises, which may
    // reorder vertices, and the checks on the first one hold whichever it is.
    for (auto& v : quad.vertices) {
        v.colour = 0x80FF0000;
        v.uv2[0] = 0.25f;
    }
    datagen::SetGroupPart(&file, 0, quad);
    datagen::SetGroupPart(&file, 12, Box(0, 0, 0, 1, 1, 1)); // stored the usual way
    // Only group 0 is written with 44-byte vertices, 12 + 12 + 4 + 8 + 8. Group 12 keeps the usual
    // layout in the same file, so the loader has to choose the vertex size per group, not per
    // file.
    file.groups[0].type7Layout = true;
    Write("lightmapped.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("lightmapped.obj", 7, D3DXMESH_MANAGED, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->partCount[0], 1);
    // 0x252 is position, normal, colour and two sets of texture coordinates. The second set starts
    // at byte 36, after 12 + 12 + 4 + 8, and the colour from the file is kept where type 1 would
    // put white.
    EXPECT_EQ(r->fvf[0], 0x252u);
    const auto bytes = VertexBytes(r->meshes[0][0]);
    std::uint32_t colour;
    float u1;
    std::memcpy(&colour, bytes.data() + 24, 4);
    std::memcpy(&u1, bytes.data() + 36, 4);
    EXPECT_EQ(colour, 0x80FF0000u);
    EXPECT_EQ(u1, 0.25f);
    EXPECT_EQ(r->partCount[12], 1);
}

TEST_F(MeshContainerTest, CacheSharesByNameAndType)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    Write("shared.obj", file);
    // The first two calls differ in options and optimise but find one record; the third asks for
    // another type and gets its own, with the vertices in that type's layout.
    MeshRecord* a = g_MeshContainer.LoadMesh("shared.obj", 0, D3DXMESH_MANAGED, 0);
    MeshRecord* b = g_MeshContainer.LoadMesh("shared.obj", 0, D3DXMESH_SYSTEMMEM, 1);
    MeshRecord* c = g_MeshContainer.LoadMesh("shared.obj", 4, D3DXMESH_MANAGED, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "options and optimise are not part of the key";
    EXPECT_EQ(a->references, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->fvf[0], 0x12u);
    // Ids count the records, not the calls: the shared second load used none up, so the third call
    // gets id 1. New records go to the end of the list, which leaves the oldest at the head.
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(c->id, 1);
    EXPECT_EQ(g_MeshContainer.head, a);
    EXPECT_EQ(a->next, c);

    // Each load needs its own release. The first one only lowers the count from 2 to 1; the
    // second, through the equal pointer b, frees the record, so after it only the list head may be
    // looked at.
    g_MeshContainer.ReleaseMesh(a);
    EXPECT_EQ(a->references, 1);
    g_MeshContainer.ReleaseMesh(b);
    EXPECT_EQ(g_MeshContainer.head, c) << "the last holder's release unlinks and frees";
}

TEST_F(MeshContainerTest, PointListsAreRead)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    // Lists 0 and 9 are filled and those between are empty, so the points of list 9 come out right
    // only if each empty list takes up no point data.
    file.points[0] = {{1, 2, 3}, {4, 5, 6}};
    file.points[9] = {{-1, 0, 7}};
    Write("points.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("points.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pointCount[0], 2);
    EXPECT_EQ(r->pointCount[9], 1);
    ASSERT_EQ(r->points[0].size(), 2u);
    EXPECT_EQ(r->points[0][1], (MeshPoint{4, 5, 6}));
    EXPECT_EQ(r->points[9][0], (MeshPoint{-1, 0, 7}));
}

// The failed load returns null but leaves an empty record in the cache, already counted as held
// once. A second load finds it by name and returns it with a count of 2, so a non-null result does
// not prove that the file was read.
TEST_F(MeshContainerTest, MissingFileStaysCachedEmpty)
{
    // Keeps the expected error out of the test output. The capture has to be ended with
    // GetCapturedStderr before another can start; the message itself is looked for in the log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(g_MeshContainer.LoadMesh("nowhere.obj", 0, D3DXMESH_MANAGED, 0), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(ReadLog().find("Open mesh file 'nowhere.obj' error!"), std::string::npos);
    MeshRecord* again = g_MeshContainer.LoadMesh("nowhere.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->references, 2);
    for (int g = 0; g < kMeshGroupCount; ++g)
        EXPECT_EQ(again->partCount[g], 0);
}

// Byte offsets into the header of a written file.
constexpr std::size_t PartCountAt(int g) { return 4 * g; }
// The header is three tables of 16 four-byte counts, for parts, vertices and triangles, starting
// at 0, 64 and 128 and ending at 192. The vertex count of group 12 is at 64 + 48 = 112.
constexpr std::size_t VertexCountAt(int g) { return 64 + 4 * g; }
constexpr std::size_t TriangleCountAt(int g) { return 128 + 4 * g; }

// Overwrites four bytes in place, so the file keeps its length and only the count is wrong. The
// caller must keep at + 4 within the buffer.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST_F(MeshContainerTest, DamagedFilesAreRefusedWithTheMeshMessage)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    datagen::SetGroupPart(&file, 12, Box(0, 0, 0, 1, 1, 1));
    file.points[3] = {{1, 1, 1}};
    const std::vector<std::uint8_t> good = Bytes(file);
    // The quad's first index sits after the group-0 and group-12 bounds and the group-0 vertices.
    const std::size_t firstIndex = 192 + 2 * 40 + 4 * 32;
    // Two parts in one group are valid for type 0, as the shared triangle list test shows; the
    // last case relies on type 7 alone to have them refused.
    MeshFile frames;
    datagen::AddGroupPart(&frames, 0, Quad());
    datagen::AddGroupPart(&frames, 0, Quad(1));

    // Each case damages its own copy of a file. An empty base means the good file above, so only a
    // case that needs another starting point has to name one.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        MeshVertexType type = 0;
        std::vector<std::uint8_t> base = {};
    };
    // The good file ends with the 64-byte table of point counts and a single 12-byte point, so the
    // count of list 3 is found from the end: size - 12 - 64 + 4 * 3. The quad has 4 vertices, so 3
    // is its last valid index and 4 is the first bad one. A count of 0x7FFFFFFF would overflow 32
    // bits once multiplied by an element size.
    const Case cases[] = {
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"only the header", [](auto& b) { b.resize(192); }},
        {"shorter than the header", [](auto& b) { b.resize(100); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"negative part count", [](auto& b) { PutInt(b, PartCountAt(1), -1); }},
        {"huge part count", [](auto& b) { PutInt(b, PartCountAt(0), 0x7FFFFFFF); }},
        {"negative vertex count", [](auto& b) { PutInt(b, VertexCountAt(0), -4); }},
        {"too many vertices", [](auto& b) { PutInt(b, VertexCountAt(0), 65536); }},
        {"negative triangle count", [](auto& b) { PutInt(b, TriangleCountAt(0), -2); }},
        {"huge triangle count", [](auto& b) { PutInt(b, TriangleCountAt(12), 0x7FFFFFFF); }},
        {"negative point count", [](auto& b) { PutInt(b, b.size() - 12 - 64 + 4 * 3, -1); }},
        {"index past the vertices", [&](auto& b) { b[firstIndex] = 4; }},
        {"type-7 group of two parts", [](auto&) {}, 7, Bytes(frames)},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = c.base.empty() ? good : c.base;
        c.damage(bytes);
        // The place in the table makes the name unique. With a shared name the cache would answer
        // from the previous case and the new file would not be opened.
        const std::string name = std::string("bad") + std::to_string(&c - cases) + ".obj";
        WriteBytes(name, bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(g_MeshContainer.LoadMesh(name.c_str(), c.type, D3DXMESH_MANAGED, 1), nullptr) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_NE(ReadLog().find("Open mesh file '" + name + "' error!"), std::string::npos) << c.what;
        // The second call reaches the record cached by the failed load. It must be empty
        // throughout: damage such as a missing last byte lies behind groups that are valid in
        // themselves, and none of their parts may remain.
        MeshRecord* cached = g_MeshContainer.LoadMesh(name.c_str(), c.type, D3DXMESH_MANAGED, 1);
        ASSERT_NE(cached, nullptr) << c.what;
        for (int g = 0; g < kMeshGroupCount; ++g)
            EXPECT_EQ(cached->partCount[g], 0) << c.what;
        EXPECT_EQ(cached->pointCount[3], 0) << c.what;
        EXPECT_TRUE(cached->collisionModels.empty()) << c.what;
    }
    // The undamaged bytes go through the same loader, which shows that the refusals above come
    // from the damage and not from the fixture.
    WriteBytes("good.obj", good);
    EXPECT_NE(g_MeshContainer.LoadMesh("good.obj", 0, D3DXMESH_MANAGED, 1), nullptr) << "the fixture itself loads";
}

TEST_F(MeshContainerTest, BytesAfterTheLastPointListAreLeftUnread)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    file.points[3] = {{1, 2, 3}};
    std::vector<std::uint8_t> bytes = Bytes(file);
    // Five bytes follow the last point. Had they been taken as another count or point, the load
    // would have failed or changed list 3; both are checked below.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    WriteBytes("longer.obj", bytes);
    MeshRecord* r = g_MeshContainer.LoadMesh("longer.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadLog().find("Open mesh file 'longer.obj' error!"), std::string::npos);
    EXPECT_EQ(r->partCount[0], 1);
    ASSERT_EQ(r->meshes[0].size(), 1u);
    EXPECT_EQ(r->meshes[0][0]->GetNumFaces(), 2u);
    ASSERT_EQ(r->pointCount[3], 1);
    EXPECT_EQ(r->points[3][0], (MeshPoint{1, 2, 3}));
}

TEST_F(MeshContainerTest, GroupsWithoutFacesOrVerticesAreSkipped)
{
    MeshFile file;
    MeshPart noFaces = Quad();
    // Group 0 keeps its four vertices in the file but has no triangles. The loader drops the part
    // and still has to step over those vertices, or group 3 behind it would be read from the wrong
    // place.
    noFaces.indices.clear();
    datagen::SetGroupPart(&file, 0, noFaces);
    datagen::SetGroupPart(&file, 12, MeshPart{}); // a part with nothing at all
    datagen::SetGroupPart(&file, 3, Quad());
    Write("hollow.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("hollow.obj", 0, D3DXMESH_MANAGED, 1);
    ASSERT_NE(r, nullptr);
    // The file states one part for each of these groups; the record says 0, so code that loops
    // over the parts does not meet an unusable mesh.
    EXPECT_EQ(r->partCount[0], 0);
    EXPECT_EQ(r->partCount[12], 0);
    EXPECT_TRUE(r->collisionModels.empty());
    EXPECT_EQ(r->partCount[3], 1);
    EXPECT_EQ(r->boundMax[0], 1.0f) << "bounds come from the first group that has parts";
    // The builders may be called on a record with nothing to build from: they leave their pointers
    // null, which a caller has to check for.
    r->BuildTriangleMeshShape();
    r->BuildConvexHullShape();
    r->BuildCompoundShape();
    EXPECT_EQ(r->triangleShape, nullptr);
    EXPECT_EQ(r->hullShape, nullptr);
    EXPECT_EQ(r->compoundShape, nullptr);
}

// A solid of the compound shape is a box: its part needs no vertices or triangles to give the shape and the
// record's bounds.
TEST_F(MeshContainerTest, BareSolidsOfTheCompoundKeepTheirBoxes)
{
    // Adds an empty part together with its bounds, since the two lists are matched by position.
    // The box is given by its corners and the centre is worked out from them; the radius is just 1
    // and does not follow from the box.
    const auto bare = [](datagen::MeshFile* f, int group, float x0, float y0, float z0, float x1, float y1, float z1) {
        datagen::PartBounds b{{x0, y0, z0, x1, y1, z1}, {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2}, 1.0f};
        f->groups[group].parts.push_back({});
        f->groups[group].bounds.push_back(b);
    };
    struct Case {
        const char* what;
        std::function<void(MeshFile*)> build;
        int group;        // the first group with parts: the record's bounds come from it
        float boundMin[3], boundMax[3];
        int children;     // of the compound shape
        bool cylinder;    // the first child
        float half[3];    // its half extents
        float originX;    // its place
    };
    // Half extents are half the box: 2 x 4 x 6 gives 1, 2, 3. With a single solid its centre is
    // the centroid, so the child sits at 0. In the last case the centres are at x = 5 and x = 1,
    // the centroid at 3, and the one child, from group 15, at 1 - 3 = -2.
    const Case cases[] = {
        {"a box without vertices", [&](MeshFile* f) { bare(f, 15, 0, 0, 0, 2, 4, 6); }, 15, {0, 0, 0}, {2, 4, 6}, 1, false, {1, 2, 3}, 0.0f},
        {"a box without triangles",
         [&](MeshFile* f) {
             MeshPart box = Box(0, 0, 0, 2, 4, 6);
             box.indices.clear();
             datagen::SetGroupPart(f, 15, box);
         },
         15, {0, 0, 0}, {2, 4, 6}, 1, false, {1, 2, 3}, 0.0f},
        {"a cylinder without vertices", [&](MeshFile* f) { bare(f, 13, -1, 0, -1, 1, 6, 1); }, 13, {-1, 0, -1}, {1, 6, 1}, 1, true, {1, 3, 1}, 0.0f},
        {"a centroid box beside a box, both bare",
         [&](MeshFile* f) {
             bare(f, 14, 4, 0, 0, 6, 2, 2);
             bare(f, 15, 0, 0, 0, 2, 2, 2);
         },
         14, {4, 0, 0}, {6, 2, 2}, 1, false, {1, 1, 1}, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFile file;
        c.build(&file);
        const std::string name = std::string(c.what) + ".obj";
        Write(name, file);
        MeshRecord* r = g_MeshContainer.LoadMesh(name.c_str(), 0, D3DXMESH_MANAGED, 1);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->partCount[c.group], 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r->boundMin[k], c.boundMin[k]);
            EXPECT_EQ(r->boundMax[k], c.boundMax[k]);
        }
        r->BuildCompoundShape();
        ASSERT_NE(r->compoundShape, nullptr);
        ASSERT_EQ(r->compoundShape->getNumChildShapes(), c.children);
        const btCollisionShape* child = r->compoundShape->getChildShape(0);
        // Bullet stores box and cylinder sizes less the collision margin. The call that adds the
        // margin back gives the size the shape was meant to have.
        const btVector3 half = c.cylinder ? static_cast<const btCylinderShape*>(child)->getHalfExtentsWithMargin()
                                          : static_cast<const btBoxShape*>(child)->getHalfExtentsWithMargin();
        EXPECT_EQ(child->getShapeType(), c.cylinder ? CYLINDER_SHAPE_PROXYTYPE : BOX_SHAPE_PROXYTYPE);
        EXPECT_FLOAT_EQ(half.x(), c.half[0]);
        EXPECT_FLOAT_EQ(half.y(), c.half[1]);
        EXPECT_FLOAT_EQ(half.z(), c.half[2]);
        EXPECT_FLOAT_EQ(r->compoundShape->getChildTransform(0).getOrigin().x(), c.originX);
    }
}

TEST_F(MeshContainerTest, ReleasingTwiceTouchesNothingTheSecondTime)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 12, Box(0, 0, 0, 1, 1, 1));
    Write("once.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("once.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    // One load means one holder, so this release already frees the record and empties the list;
    // from here on r is a stale pointer.
    g_MeshContainer.ReleaseMesh(r);
    EXPECT_EQ(g_MeshContainer.head, nullptr);
    g_MeshContainer.ReleaseMesh(r); // freed: only compared, never read (the sanitizers watch)
    EXPECT_NE(ReadLog().find("Release of a mesh the cache does not hold ignored!"), std::string::npos);
    // There is nothing to check after a null release except that the call returns.
    g_MeshContainer.ReleaseMesh(nullptr);
}

TEST_F(MeshContainerTest, ShutdownFreesEveryRecordAndLogsIt)
{
    MeshFile file;
    datagen::SetGroupPart(&file, 0, Quad());
    Write("kept.obj", file);
    g_MeshContainer.LoadMesh("kept.obj", 0, D3DXMESH_MANAGED, 0);
    // Loading the same name and type again only raises the count, so a single record with two
    // holders is left for the shutdown to find.
    g_MeshContainer.LoadMesh("kept.obj", 0, D3DXMESH_MANAGED, 0);
    // Frees the record although two references are still out, and reports it as lost with that
    // count. Pointers from LoadMesh must not be used after this call.
    g_MeshContainer.Release();
    EXPECT_EQ(g_MeshContainer.head, nullptr);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("\tCMeshContainer::Release() start..."), std::string::npos);
    EXPECT_NE(log.find("\t\tMesh lost! (ID: 0; REF: 2; Name: kept.obj"), std::string::npos);
    EXPECT_NE(log.find("\tCMeshContainer::Release() done!"), std::string::npos);
    EXPECT_EQ(CountNullLiveResources(), 0) << "every buffer went with its record";
}

TEST_F(MeshContainerTest, CollisionModelsAndNormalsPerPart)
{
    MeshFile file;
    datagen::AddGroupPart(&file, 12, Box(0, 0, 0, 2, 2, 2));
    datagen::AddGroupPart(&file, 12, Box(10, 0, 0, 12, 2, 2));
    // Group 10 gets the same two boxes as group 12, so normals made from either group have equal
    // values. The comparison at the end of the test depends on that.
    file.groups[10] = file.groups[12];
    Write("solid.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("solid.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->collisionModels.size(), 2u);
    ASSERT_EQ(r->collisionNormals.size(), 2u);
    // Six faces of two triangles each: one normal per triangle, not per vertex.
    ASSERT_EQ(r->collisionNormals[0].size(), 12u);

    // A ray down onto the second box hits its top.
    const float origin[3] = {11, 10, 1}, down[3] = {0, -1, 0};
    // The ray runs down at x = 11, z = 1, inside the second box and outside the first, which ends
    // at x = 2. It crosses both the top at y = 2 and the bottom at y = 0, and the nearer one is
    // wanted.
    ASSERT_TRUE(r->collisionModels[1]->rayCollision(origin, down, true));
    float hit[3];
    r->collisionModels[1]->getCollisionPoint(hit);
    EXPECT_NEAR(hit[1], 2.0f, 1e-5f);
    EXPECT_FALSE(r->collisionModels[0]->rayCollision(origin, down, true));

    // Each normal is (C - A) x (B - A) of its triangle, unit length; for the drawn winding it points outward.
    const auto& n = r->collisionNormals[0];
    for (const MeshPoint& p : n)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5f);
    EXPECT_EQ(n[0], (MeshPoint{-1, 0, 0})) << "the box's -x face comes first";

    EXPECT_TRUE(r->occluderNormals.empty()) << "occluder normals wait until asked for";
    // The normals are made only by this call, so code that reads them has to make it first.
    r->BuildOccluderNormals();
    ASSERT_EQ(r->occluderNormals.size(), 2u);
    EXPECT_EQ(r->occluderNormals[1], r->collisionNormals[1]);
}

TEST_F(MeshContainerTest, TriangleShapeAndHullUsePartZero)
{
    MeshFile file;
    // Part 0 is a small box at the origin and part 1 lies far away from it, so a shape that took
    // in part 1 would show at once in its extent or in a ray test.
    datagen::AddGroupPart(&file, 12, Box(0, 0, 0, 2, 1, 4));
    datagen::AddGroupPart(&file, 12, Box(50, 50, 50, 60, 60, 60));
    Write("body.obj", file);
    MeshRecord* r = g_MeshContainer.LoadMesh("body.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    r->BuildTriangleMeshShape();
    r->BuildConvexHullShape();
    ASSERT_NE(r->triangleShape, nullptr);
    ASSERT_NE(r->hullShape, nullptr);
    btBvhTriangleMeshShape* shape = r->triangleShape;
    r->BuildTriangleMeshShape();
    EXPECT_EQ(r->triangleShape, shape) << "built once";
    EXPECT_FLOAT_EQ(r->triangleShape->getMargin(), kMeshShapeMargin);
    EXPECT_FLOAT_EQ(r->hullShape->getMargin(), kMeshShapeMargin);
    // The box has 6 * 4 = 24 vertices, one set per face, and the hull takes them as they are: the
    // 8 corners are not merged.
    EXPECT_EQ(r->hullShape->getNumPoints(), 24);
    btVector3 lo, hi;
    btTransform identity;
    identity.setIdentity();
    r->hullShape->getAabb(identity, lo, hi);
    // Part 0 ends at x = 2 and the margin adds a little; with part 1 the hull would reach 60.
    EXPECT_LT(hi.x(), 3.0f) << "part 1 is not in the hull";

    // A ray against the triangle shape in a collision world.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    // The object only borrows the shape, which still belongs to the record, so the record has to
    // outlive its use in the world.
    object.setCollisionShape(r->triangleShape);
    world.addCollisionObject(&object);
    // The callback works out the hit point from its own two end points, so they must equal those
    // given to rayTest. Here the ray meets the top at a fraction of 0.45: 10 - 20 * 0.45 = 1.
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(1, 10, 2), btVector3(1, -10, 2));
    world.rayTest(btVector3(1, 10, 2), btVector3(1, -10, 2), ray);
    ASSERT_TRUE(ray.hasHit());
    EXPECT_NEAR(ray.m_hitPointWorld.y(), 1.0f, 1e-4f);
    // This ray passes through the place of part 1, from 50 to 60 on each axis, and has to find
    // nothing there.
    btCollisionWorld::ClosestRayResultCallback miss(btVector3(55, 100, 55), btVector3(55, -100, 55));
    world.rayTest(btVector3(55, 100, 55), btVector3(55, -100, 55), miss);
    EXPECT_FALSE(miss.hasHit());
    // The object is declared after the world and so destroyed before it. Without the removal the
    // world would still hold a pointer to it while shutting down.
    world.removeCollisionObject(&object);
}

TEST_F(MeshContainerTest, CompoundOfBoxesAndCylinders)
{
    struct Case {
        const char* what;
        bool centroidPoint;
        float expectCentroid[3];
    };
    // The box spans 2 x 4 x 6 from the origin, so its centre is (1, 2, 3). A point in list 8 takes
    // the place of the centroid computed from the boxes.
    const Case cases[] = {
        {"centroid from the boxes", false, {1, 2, 3}},
        {"centroid from point list 8", true, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        MeshFile file;
        datagen::SetGroupPart(&file, 15, Box(0, 0, 0, 2, 4, 6));
        if (c.centroidPoint)
            file.points[8] = {{0.5f, 0.5f, 0.5f}};
        const std::string name = std::string("compound") + (c.centroidPoint ? "8" : "") + ".obj";
        Write(name, file);
        MeshRecord* r = g_MeshContainer.LoadMesh(name.c_str(), 0, D3DXMESH_MANAGED, 0);
        ASSERT_NE(r, nullptr);
        r->BuildCompoundShape();
        ASSERT_NE(r->compoundShape, nullptr) << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(r->centroid[k], c.expectCentroid[k]) << c.what;
        ASSERT_EQ(r->compoundShape->getNumChildShapes(), 1);
        const auto* box = static_cast<const btBoxShape*>(r->compoundShape->getChildShape(0));
        const btVector3 half = box->getHalfExtentsWithMargin();
        EXPECT_FLOAT_EQ(half.x(), 1.0f);
        EXPECT_FLOAT_EQ(half.y(), 2.0f);
        EXPECT_FLOAT_EQ(half.z(), 3.0f);
        const btVector3 at = r->compoundShape->getChildTransform(0).getOrigin();
        // Children are placed relative to the centroid. With the computed one the box sits at 0;
        // with the point from list 8 it moves to 1 - 0.5 = 0.5 in x and 3 - 0.5 = 2.5 in z.
        EXPECT_FLOAT_EQ(at.x(), 1.0f - c.expectCentroid[0]) << c.what;
        EXPECT_FLOAT_EQ(at.z(), 3.0f - c.expectCentroid[2]) << c.what;
    }

    // Boxes of group 14 move the centroid but add no child; cylinders stand upright; a flat box keeps a
    // positive size.
    MeshFile mixed;
    datagen::SetGroupPart(&mixed, 15, Box(0, 0, 0, 2, 0, 2));
    datagen::SetGroupPart(&mixed, 14, Box(4, 0, 0, 6, 2, 2));
    datagen::SetGroupPart(&mixed, 13, Box(-2, 0, -2, 2, 6, 2));
    Write("mixed.obj", mixed);
    MeshRecord* r = g_MeshContainer.LoadMesh("mixed.obj", 0, D3DXMESH_MANAGED, 0);
    ASSERT_NE(r, nullptr);
    r->BuildCompoundShape();
    ASSERT_NE(r->compoundShape, nullptr);
    // The plain mean of the three centres, not weighted by volume: x = 1 for the flat box, 5 for
    // group 14 and 0 for the cylinder, which gives 2.
    EXPECT_FLOAT_EQ(r->centroid[0], (1.0f + 5.0f + 0.0f) / 3.0f);
    ASSERT_EQ(r->compoundShape->getNumChildShapes(), 2);
    const auto* flat = static_cast<const btBoxShape*>(r->compoundShape->getChildShape(0));
    // Bullet keeps the half extents less the margin, and a height of 0 could push that below zero.
    EXPECT_GE(flat->getHalfExtentsWithoutMargin().y(), 0.0f);
    const auto* cylinder = static_cast<const btCylinderShape*>(r->compoundShape->getChildShape(1));
    EXPECT_EQ(cylinder->getUpAxis(), 1);
    EXPECT_FLOAT_EQ(cylinder->getHalfExtentsWithMargin().y(), 3.0f);
    // The centres lie at y = 0, 1 and 3, so the centroid is at 4/3 and the cylinder at 3 - 4/3 =
    // 5/3. It is child 1 because the box of group 15 was added before it.
    EXPECT_FLOAT_EQ(r->compoundShape->getChildTransform(1).getOrigin().y(), 3.0f - r->centroid[1]);
}

} // namespace
