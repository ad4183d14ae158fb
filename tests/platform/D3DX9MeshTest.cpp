// Meshes of the utility library on the null device: creation limits, buffer contents through Lock, layout
// conversion by clone, adjacency, vertex-cache reordering that keeps every face, and the subset draw.

#include "platform/d3d9/DeviceBase.h"
#include "platform/d3dx9/D3DX9Mesh.h"
#include "tests/TestDevice.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Builds small meshes on a null device and checks what the library's calls return, store and draw.
// Most tests create a mesh into a MeshHolder, write raw vertices and 16-bit indices with Fill,
// call one operation and read the result back through a lock or Indices. Grid supplies larger
// meshes where welding and face reordering have real work to do. Fill and Indices rely on the
// Vertex0 layout and 16-bit indices, so a mesh given to Fill must be created with kFvfType0.
constexpr DWORD kFvfType0 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Adds a 4-byte colour between normal and texture coordinates, so a vertex grows from 32 to 36
// bytes and the coordinates move from offset 24 to 28.
constexpr DWORD kFvfType1 = kFvfType0 | D3DFVF_DIFFUSE;
constexpr DWORD kFvfType4 = D3DFVF_XYZ | D3DFVF_NORMAL;

// Eight packed floats, 32 bytes, in the order kFvfType0 lays them out. Fill copies the array byte
// for byte, so a new or reordered member would shift every vertex after the first.
struct Vertex0 {
    float x, y, z, nx, ny, nz, u, v;
};

// Owns one mesh reference and drops it at scope end, which also covers the early return of a
// failed ASSERT. Tests declare it after the device, so the mesh goes first. It must not be copied,
// or two holders would release one reference.
struct MeshHolder {
    ID3DXMesh* mesh = nullptr;
    ~MeshHolder()
    {
        if (mesh)
            mesh->Release();
    }
};

// Fills a mesh with the vertices and the triangle list.
void Fill(ID3DXMesh* mesh, const std::vector<Vertex0>& vertices, const std::vector<std::uint16_t>& indices)
{
    void* data = nullptr;
    // A failed ASSERT leaves only Fill, not the test that called it. The copy sizes come from the
    // vectors, so the mesh must have been created with at least that many vertices and faces.
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_DISCARD, &data), D3D_OK);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex0));
    ASSERT_EQ(mesh->UnlockVertexBuffer(), D3D_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_DISCARD, &data), D3D_OK);
    std::memcpy(data, indices.data(), indices.size() * 2);
    ASSERT_EQ(mesh->UnlockIndexBuffer(), D3D_OK);
}

std::vector<std::uint16_t> Indices(ID3DXMesh* mesh)
{
    void* data = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    const auto* p = static_cast<const std::uint16_t*>(data);
    // Copies three indices per face while the lock is still held; the pointer is no use after the
    // unlock.
    std::vector<std::uint16_t> out(p, p + mesh->GetNumFaces() * 3);
    mesh->UnlockIndexBuffer();
    return out;
}

// A w x h grid of quads in the xz plane, two triangles each.
void Grid(int w, int h, std::vector<Vertex0>* vertices, std::vector<std::uint16_t>* indices)
{
    // Both bounds are inclusive, since w quads need w + 1 corners: a 24 x 24 grid has 25 * 25 =
    // 625 vertices and 1152 faces.
    for (int z = 0; z <= h; ++z)
        for (int x = 0; x <= w; ++x)
            vertices->push_back({float(x), 0, float(z), 0, 1, 0, x / float(w), z / float(h)});
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            // A row of vertices is w + 1 long, so with w = 24 the corner at (0, 1) is vertex 25.
            // Indices are 16-bit, which limits the grid to 65536 corners.
            const auto at = [&](int cx, int cz) { return static_cast<std::uint16_t>(cz * (w + 1) + cx); };
            // The two triangles run their shared diagonal in opposite directions, the first from
            // (x + 1, z + 1) to (x, z) and the second back, which is what lets adjacency pair
            // them.
            indices->insert(indices->end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
            indices->insert(indices->end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
        }
}

TEST(D3DX9MeshTest, VertexSizesOfTheLayouts)
{
    struct Case {
        DWORD fvf;
        UINT size;
    };
    // Sizes are the sum of the parts: 0x152 is position 12, normal 12, colour 4 and one coordinate
    // pair 8, giving 36. The high bits of 0x140342 widen the second and third coordinate sets to
    // three floats: 12 + 4 + 8 + 12 + 12 = 48. A layout without a position has size 0.
    const Case cases[] = {
        {0x112, 32}, {0x152, 36}, {0x142, 24}, {0x102, 20}, {0x12, 24}, {0x140342, 48}, {0x140312, 56},
        {0x252, 44}, {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28}, {D3DFVF_DIFFUSE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST(D3DX9MeshTest, CreationLimits)
{
    ScopedNullDevice device;
    struct Case {
        DWORD faces, vertices, options, fvf;
        bool ok;
    };
    // A 16-bit index reaches vertices 0 to 65535, so 65536 vertices are accepted and 65537 are
    // not. Empty meshes, 32-bit indices and a layout without a position are refused as well.
    const Case cases[] = {
        {2, 4, D3DXMESH_SYSTEMMEM, kFvfType0, true},
        {1, 65536, D3DXMESH_MANAGED, kFvfType4, true},
        {0, 4, D3DXMESH_SYSTEMMEM, kFvfType0, false},
        {2, 0, D3DXMESH_SYSTEMMEM, kFvfType0, false},
        {2, 65537, D3DXMESH_SYSTEMMEM, kFvfType0, false},
        {2, 4, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kFvfType0, false},
        {2, 4, D3DXMESH_SYSTEMMEM, D3DFVF_NORMAL, false},
    };
    for (const Case& c : cases) {
        // A fresh holder for each case, so the null check below cannot see a mesh left from the
        // case before.
        MeshHolder m;
        const HRESULT hr = D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, device.get(), &m.mesh);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.faces << " " << c.vertices << " " << c.options;
        EXPECT_EQ(m.mesh != nullptr, c.ok);
    }
    // Starts as a non-null marker, so finding null afterwards proves that the failing call cleared
    // the output itself. It is never dereferenced.
    ID3DXMesh* none = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateMeshFVF(2, 4, 0, kFvfType0, nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST(D3DX9MeshTest, BuffersKeepWhatWasWrittenInTheirPools)
{
    ScopedNullDevice device;
    MeshHolder m;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_MANAGED, kFvfType0, device.get(), &m.mesh), D3D_OK);
    const std::vector<Vertex0> vertices = {
        {0, 0, 0, 0, 0, -1, 0, 1}, {0, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {1, 0, 0, 0, 0, -1, 1, 1}};
    const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    Fill(m.mesh, vertices, indices);
    EXPECT_EQ(m.mesh->GetNumFaces(), 2u);
    EXPECT_EQ(m.mesh->GetNumVertices(), 4u);
    EXPECT_EQ(m.mesh->GetFVF(), kFvfType0);
    EXPECT_EQ(m.mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(Indices(m.mesh), indices);

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Each getter hands out a reference of its own, hence the two Release calls below besides the
    // one in MeshHolder.
    ASSERT_EQ(m.mesh->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(m.mesh->GetIndexBuffer(&ib), D3D_OK);
    D3DVERTEXBUFFER_DESC vd{};
    D3DINDEXBUFFER_DESC id{};
    vb->GetDesc(&vd);
    ib->GetDesc(&id);
    EXPECT_EQ(vd.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vd.Size, 4u * 32);
    EXPECT_EQ(vd.FVF, kFvfType0);
    EXPECT_EQ(id.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(id.Format, D3DFMT_INDEX16);
    // Two faces of three 2-byte indices: 2 * 3 * 2 = 12 bytes.
    EXPECT_EQ(id.Size, 12u);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer. Reading through the buffer itself shows that the
    // mesh's own lock wrote to this same storage.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, vertices.data(), 4 * 32), 0);
    vb->Unlock();
    vb->Release();
    ib->Release();

    MeshHolder sys;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, kFvfType4, device.get(), &sys.mesh), D3D_OK);
    // Reuses vb, which is allowed only because the managed buffer's reference was released above.
    ASSERT_EQ(sys.mesh->GetVertexBuffer(&vb), D3D_OK);
    vb->GetDesc(&vd);
    EXPECT_EQ(vd.Pool, D3DPOOL_SYSTEMMEM);
    vb->Release();
}

TEST(D3DX9MeshTest, CloneConvertsTheLayout)
{
    ScopedNullDevice device;
    MeshHolder source;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, kFvfType0, device.get(), &source.mesh), D3D_OK);
    const std::vector<Vertex0> vertices = {
        {1, 2, 3, 0, 1, 0, 0.25f, 0.5f}, {4, 5, 6, 1, 0, 0, 0.75f, 1}, {7, 8, 9, 0, 0, 1, 0, 0}};
    // The index order 0, 2, 1 differs from the plain sequence, so a clone that renumbered the
    // indices would be noticed.
    Fill(source.mesh, vertices, {0, 2, 1});

    MeshHolder coloured;
    ASSERT_EQ(source.mesh->CloneMeshFVF(D3DXMESH_MANAGED, kFvfType1, device.get(), &coloured.mesh), D3D_OK);
    // The options are those asked of the clone, not the source's D3DXMESH_SYSTEMMEM.
    EXPECT_EQ(coloured.mesh->GetOptions(), D3DXMESH_MANAGED);
    EXPECT_EQ(Indices(coloured.mesh), (std::vector<std::uint16_t>{0, 2, 1}));
    void* data = nullptr;
    ASSERT_EQ(coloured.mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // In the 36-byte vertex, position and normal fill bytes 0 to 23, the colour 24 to 27 and the
    // coordinates 28 to 35. Coordinates copied to their old offset 24 would land on the colour.
    for (int v = 0; v < 3; ++v) {
        float f[6];
        std::uint32_t colour;
        float uv[2];
        std::memcpy(f, bytes + v * 36, 24);
        std::memcpy(&colour, bytes + v * 36 + 24, 4);
        std::memcpy(uv, bytes + v * 36 + 28, 8);
        EXPECT_EQ(f[0], vertices[v].x);
        EXPECT_EQ(f[4], vertices[v].ny);
        EXPECT_EQ(colour, 0xFFFFFFFFu) << "a new colour is opaque white";
        EXPECT_EQ(uv[0], vertices[v].u);
        EXPECT_EQ(uv[1], vertices[v].v);
    }
    coloured.mesh->UnlockVertexBuffer();

    // Cloned from the same source again, this time dropping the coordinates.
    MeshHolder bare;
    ASSERT_EQ(source.mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kFvfType4, device.get(), &bare.mesh), D3D_OK);
    EXPECT_EQ(bare.mesh->GetNumBytesPerVertex(), 24u);
    ASSERT_EQ(bare.mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    float last[6];
    // The third vertex starts at 2 * 24 = 48. Its z is 9 and its normal's z is 1, so a copy that
    // kept the 32-byte source stride would show here.
    std::memcpy(last, static_cast<const std::uint8_t*>(data) + 2 * 24, 24);
    EXPECT_EQ(last[2], 9.0f);
    EXPECT_EQ(last[5], 1.0f);
    bare.mesh->UnlockVertexBuffer();
}

TEST(D3DX9MeshTest, AdjacencyJoinsFacesAcrossWeldedCorners)
{
    ScopedNullDevice device;
    MeshHolder m;
    // Two quads' worth of faces: faces 0 and 1 share an edge through split vertices (2, 4 and 0, 5 sit on
    // the same spots); face 2 stands apart.
    ASSERT_EQ(D3DXCreateMeshFVF(3, 9, D3DXMESH_SYSTEMMEM, kFvfType0, device.get(), &m.mesh), D3D_OK);
    // Vertex 4 lies 0.004 from vertex 2 and vertex 5 lies 0.003 from vertex 0. Their normals
    // differ too, so welding has to go by position.
    const std::vector<Vertex0> vertices = {
        {0, 0, 0, 0, 0, -1, 0, 0},    {0, 1, 0, 0, 0, -1, 0, 0},  {1, 1, 0, 0, 0, -1, 0, 0},
        {1, 0, 0, 0, 0, -1, 0, 0},    {1.004f, 1, 0, 1, 0, 0, 0, 0}, {0, 0, 0.003f, 1, 0, 0, 0, 0},
        {5, 5, 5, 0, 1, 0, 0, 0},     {5, 6, 5, 0, 1, 0, 0, 0},   {6, 6, 5, 0, 1, 0, 0, 0}};
    Fill(m.mesh, vertices, {0, 1, 2, 5, 4, 3, 6, 7, 8});
    // Three entries per face: entry f * 3 + e holds the face across the edge from corner e to the
    // next corner, with the last edge returning to corner 0.
    DWORD adjacency[9];
    ASSERT_EQ(m.mesh->GenerateAdjacency(0.01f, adjacency), D3D_OK);
    // Face 0 edge (2, 0) meets face 1 edge (5, 4).
    const DWORD expected[9] = {D3DX_NO_NEIGHBOUR, D3DX_NO_NEIGHBOUR, 1, 0, D3DX_NO_NEIGHBOUR, D3DX_NO_NEIGHBOUR,
                               D3DX_NO_NEIGHBOUR, D3DX_NO_NEIGHBOUR, D3DX_NO_NEIGHBOUR};
    EXPECT_TRUE(std::equal(adjacency, adjacency + 9, expected));

    // Both gaps, 0.003 and 0.004, now exceed epsilon, so entry 2, the edge from vertex 2 to vertex
    // 0, loses its neighbour.
    ASSERT_EQ(m.mesh->GenerateAdjacency(0.001f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[2], D3DX_NO_NEIGHBOUR) << "corners further apart than epsilon stay apart";
    EXPECT_EQ(m.mesh->GenerateAdjacency(-1.0f, adjacency), D3DERR_INVALIDCALL);

    // Three faces on one edge: the first pairs with the first running the edge the other way, the one
    // left over has no neighbour there.
    MeshHolder fan;
    ASSERT_EQ(D3DXCreateMeshFVF(3, 5, D3DXMESH_SYSTEMMEM, kFvfType0, device.get(), &fan.mesh), D3D_OK);
    const std::vector<Vertex0> corners = {{0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 0},
                                          {0, 1, 0, 0, 0, -1, 0, 0}, {0, 0, 1, 0, 0, -1, 0, 0},
                                          {0, -1, 0, 0, 0, -1, 0, 0}};
    // Faces 0 and 1 both run the edge from 0 to 1, and only face 2 runs it from 1 to 0. Faces 0
    // and 2 therefore name each other in entries 0 and 6, and entry 3 of face 1 stays empty.
    Fill(fan.mesh, corners, {0, 1, 2, 0, 1, 3, 1, 0, 4});
    ASSERT_EQ(fan.mesh->GenerateAdjacency(0.01f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[0], 2u);
    EXPECT_EQ(adjacency[3], D3DX_NO_NEIGHBOUR);
    EXPECT_EQ(adjacency[6], 0u);
}

// A road mesh lies on a grid, many corners on one x. Given every face its own corners, nudged by less than
// epsilon (and some by more in one axis), the welded adjacency is the shared grid's.
TEST(D3DX9MeshTest, AdjacencyWeldsSplitCornersOfAGrid)
{
    ScopedNullDevice device;
    std::vector<Vertex0> shared;
    std::vector<std::uint16_t> indices;
    Grid(30, 30, &shared, &indices);
    // A 30 x 30 grid has 1800 faces, hence 5400 split corners, still within 16-bit indices.
    const DWORD faces = static_cast<DWORD>(indices.size() / 3);
    std::vector<Vertex0> split;
    std::vector<std::uint16_t> splitIndices;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        Vertex0 v = shared[indices[k]];
        // Copies of one corner differ by at most 4 * 0.002 = 0.008 in y and 2 * 0.003 = 0.006 in
        // z, while x stays equal.
        v.y += static_cast<float>(k % 5) * 0.002f; // within the 0.01 of each other
        v.z += static_cast<float>(k % 3) * 0.003f;
        // The index is taken before the push, when the size equals the position the new vertex
        // will get.
        splitIndices.push_back(static_cast<std::uint16_t>(split.size()));
        split.push_back(v);
    }
    // Returns the adjacency for one vertex set. Face numbers are the same for the shared and split
    // lists, so results compare entry by entry. A failed creation is reported and gives an
    // all-zero list.
    const auto adjacencyOf = [&](const std::vector<Vertex0>& vertices, const std::vector<std::uint16_t>& list) {
        MeshHolder m;
        std::vector<DWORD> adjacency(faces * 3);
        EXPECT_EQ(D3DXCreateMeshFVF(faces, static_cast<DWORD>(vertices.size()), D3DXMESH_SYSTEMMEM, kFvfType0,
                                    device.get(), &m.mesh),
                  D3D_OK);
        if (!m.mesh)
            return adjacency;
        Fill(m.mesh, vertices, list);
        EXPECT_EQ(m.mesh->GenerateAdjacency(0.01f, adjacency.data()), D3D_OK);
        return adjacency;
    };
    const std::vector<DWORD> expected = adjacencyOf(shared, indices);
    EXPECT_EQ(adjacencyOf(split, splitIndices), expected);

    // One face lifted by more than epsilon stands apart; so does one whose corner has no position.
    split[splitIndices[300 * 3]].y += 0.05f;
    // Corner 0 of faces 300 and 301. Each split vertex belongs to one face, so no other face moves
    // with it. NaN compares unequal to everything, so this corner can weld to nothing.
    split[splitIndices[301 * 3]].x = std::nanf("");
    const std::vector<DWORD> apart = adjacencyOf(split, splitIndices);
    int differences = 0;
    for (std::size_t i = 0; i < apart.size(); ++i)
        differences += apart[i] != expected[i];
    EXPECT_GT(differences, 0);
    // A moved corner breaks at most the two edges of its face that meet there, each recorded from
    // both sides: 2 * 2 entries per corner, 8 for two.
    EXPECT_LE(differences, 8) << "two corners: at most the edges round them";
}

TEST(D3DX9MeshTest, VertexCacheOrderKeepsEveryFaceAndItsWinding)
{
    ScopedNullDevice device;
    std::vector<Vertex0> vertices;
    std::vector<std::uint16_t> indices;
    Grid(24, 24, &vertices, &indices);
    // Shuffle the faces so there is something to gain.
    const int gridFaces = static_cast<int>(indices.size() / 3);
    std::vector<int> order(gridFaces);
    for (int i = 0; i < gridFaces; ++i)
        order[i] = i;
    // A fixed seed gives the same shuffle on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<std::uint16_t> shuffled;
    for (int f : order)
        shuffled.insert(shuffled.end(), indices.begin() + f * 3, indices.begin() + f * 3 + 3);
    // The same triangle twice (once turned), far apart in the list: each copy comes out once.
    shuffled.insert(shuffled.end(), {shuffled[4], shuffled[5], shuffled[3]});
    // Counted after the extra triangle is added: 1152 grid faces and one copy make 1153.
    const int faces = static_cast<int>(shuffled.size() / 3);

    MeshHolder m;
    ASSERT_EQ(D3DXCreateMeshFVF(faces, static_cast<DWORD>(vertices.size()), D3DXMESH_SYSTEMMEM, kFvfType0,
                                device.get(), &m.mesh),
              D3D_OK);
    Fill(m.mesh, vertices, shuffled);
    std::vector<DWORD> adjacency(faces * 3), adjacencyOut(faces * 3), remap(faces), vertexRemap(vertices.size());
    ASSERT_EQ(m.mesh->GenerateAdjacency(0.01f, adjacency.data()), D3D_OK);
    // Rewrites the mesh's indices in place, so shuffled remains the only record of the old order.
    // remap[f] is the old number of the face now at f.
    ASSERT_EQ(m.mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DEVICEINDEPENDENT, adjacency.data(),
                                      adjacencyOut.data(), remap.data(), vertexRemap.data()),
              D3D_OK);
    const std::vector<std::uint16_t> after = Indices(m.mesh);

    std::vector<bool> seen(faces, false);
    std::vector<DWORD> newIndex(faces);
    for (int f = 0; f < faces; ++f) {
        // Must be an ASSERT, as the value indexes seen and newIndex right below.
        ASSERT_LT(remap[f], DWORD(faces));
        EXPECT_FALSE(seen[remap[f]]) << "each old face once";
        seen[remap[f]] = true;
        // Builds the inverse of remap: if old face 5 is now at 2, remap[2] is 5 and newIndex[5] is
        // 2.
        newIndex[remap[f]] = f;
        EXPECT_TRUE(std::equal(after.begin() + f * 3, after.begin() + f * 3 + 3, shuffled.begin() + remap[f] * 3))
            << "face " << f << " keeps its corners in order";
    }
    // A second loop, because a neighbour may be any face and newIndex has to be complete first.
    for (int f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) {
            // The old neighbour across the same edge. Its number must come out translated to the
            // new order, while an open edge stays open.
            const DWORD old = adjacency[remap[f] * 3 + e];
            EXPECT_EQ(adjacencyOut[f * 3 + e], old == D3DX_NO_NEIGHBOUR ? old : newIndex[old]);
        }
    for (std::size_t v = 0; v < vertexRemap.size(); ++v)
        EXPECT_EQ(vertexRemap[v], v);

    // meshoptimizer's analysis reads unsigned indices here, so both 16-bit lists are widened
    // first.
    const std::vector<unsigned> before32(shuffled.begin(), shuffled.end()), after32(after.begin(), after.end());
    const auto acmr = [&](const std::vector<unsigned>& list) {
        // Simulates a 16-entry cache; acmr is the number of vertices transformed per triangle, so
        // lower is better.
        return meshopt_analyzeVertexCache(list.data(), list.size(), vertices.size(), 16, 0, 0).acmr;
    };
    EXPECT_LT(acmr(after32), acmr(before32) * 0.75f);
}

TEST(D3DX9MeshTest, SubsetZeroDrawsEveryFace)
{
    ScopedNullDevice device;
    // Recording has to be on before the draw, or there would be no call to count.
    NullD3D9().recordCalls = true;
    MeshHolder m;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, kFvfType1, device.get(), &m.mesh), D3D_OK);
    ASSERT_EQ(m.mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 1);
    EXPECT_EQ(device.State().fvf, kFvfType1);
    auto* base = dynamic_cast<DeviceBase*>(device.get());
    ASSERT_NE(base, nullptr);
    IDirect3DVertexBuffer9* vb = nullptr;
    // Adds a reference, used only to compare pointers with the bound stream and released below.
    m.mesh->GetVertexBuffer(&vb);
    EXPECT_EQ(base->Stream().buffer, vb);
    EXPECT_EQ(base->Stream().stride, 36u);
    vb->Release();

    // An absent subset still succeeds. The count covers the whole test, so 1 means that no second
    // draw was issued.
    EXPECT_EQ(m.mesh->DrawSubset(1), D3D_OK);
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), 1) << "no faces carry another subset";
}

} // namespace
