/*
 * Stands one tree or stone on the terrain and turns a tree's mesh points into leaf quads. Place
 * loads the object, settles its world matrix and keeps a copy in placement; BuildLeaves multiplies
 * by that matrix, so it has to run after Place. The leaf array belongs to the object until
 * FreeLeaves deletes it, and Release goes through FreeLeaves too. Turn, leaf choice and leaf size
 * all draw on std::rand, so an extra draw changes everything drawn after it.
 */
#include "world/NatureObject.h"

#include "engine/MathHelpers.h"
#include "engine/NameTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr float kAtlasCell = 0.49f;

float Draw01(int range, float step) { return static_cast<float>(std::rand() % range) * step; }

// Redraws when both components come out zero, so the division never meets a zero length.
D3DXVECTOR3 RandomHorizontal()
{
    for (;;) {
        D3DXVECTOR3 r(Draw01(201, 0.01f) - 1.0f, 0.0f, Draw01(201, 0.01f) - 1.0f);
        const float length = D3DXVec3Length(&r);
        if (length > 0.0f)
            return r / length;
    }
}

D3DXVECTOR3 RandomDirection()
{
    for (;;) {
        // Separate declarators fix the order of the draws as x, y, z; constructor arguments would
        // leave it unspecified.
        const float x = Draw01(101, 0.01f) - 0.5f, y = Draw01(101, 0.01f) - 0.5f, z = Draw01(101, 0.01f) - 0.5f;
        D3DXVECTOR3 d(x, y, z);
        const float length = D3DXVec3Length(&d);
        if (length > 0.0f)
            return d / length;
    }
}

D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]); }

} // namespace

int CNatureObject::Place(const char* path, int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal,
                         const D3DXMATRIX* stored)
{
    if (Load(path, 1, -1, 1) == -1)
        return 0;
    classCode = GCLASS_STATIC;
    typeCode = kind;
    MakeDefaultMaterial(&material, typeCode);
    D3DXVECTOR3 position = point;
    if (stored) {
        world = *stored;
        const D3DXVECTOR3 local(boundCentre);
        D3DXVec3TransformCoord(&position, &local, &world);
    } else if (kind == GTYPE_TREE) {
        // Adding 2 to 3 to y pulls the trunk towards the vertical: on a 45 degree slope, (0.71,
        // 0.71) becomes at least (0.71, 2.71), a lean of about 15 degrees.
        D3DXVECTOR3 a(normal.x, normal.y + Draw01(101, 0.01f) + 2.0f, normal.z);
        NormalizeVector(&a, &a);
        const D3DXVECTOR3 r = RandomHorizontal();
        const D3DXVECTOR3 target = position + a;
        D3DXMATRIX look;
        BuildLookMatrix(&look, &position, &target, &r);
        D3DXMatrixIdentity(&world);
        // The look matrix has its view direction in row 2, and a tree needs it as its up axis, row
        // 1. The order is cyclic, so handedness is kept; swapping just two rows would mirror the
        // tree.
        const int order[3] = {1, 2, 0};
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                world.m[row][c] = look.m[order[row]][c];
        world._41 = look._41, world._42 = look._42, world._43 = look._43;
    } else {
        const D3DXVECTOR3 d = RandomDirection();
        const D3DXVECTOR3 target = position + d, up(0.0f, 1.0f, 0.0f);
        BuildLookMatrix(&world, &position, &target, &up);
    }
    std::memcpy(placement, &world, sizeof(placement));
    const D3DXVECTOR3 local(boundCentre);
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, &local, &world);
    centre[0] = c.x, centre[1] = c.y, centre[2] = c.z;
    // The body is built from the rows of the finished matrix, so it matches the tree after the
    // reordering above. An object with a stored matrix gets no body here.
    if (!stored) {
        const D3DXVECTOR3 target = position + Row(world, 2), up = Row(world, 1);
        CreateBody(0.0f, &position.x, &target.x, &up.x);
    }
    return 1;
}

// Shuffles a copy of the mesh's points and puts a crossed pair of quads on the first half: 9
// points give 4 leaves, 32 vertices. With no mesh or fewer than two points the object ends up
// without leaves.
void CNatureObject::BuildLeaves(const float (*atlas)[2])
{
    FreeLeaves();
    if (!mesh || mesh->pointCount[kLeafPointList] <= 0)
        return;
    const std::size_t stored = mesh->points[kLeafPointList].size();
    const std::size_t count = std::min(static_cast<std::size_t>(mesh->pointCount[kLeafPointList]), stored);
    if (count == 0)
        return;
    std::vector<MeshPoint> points(mesh->points[kLeafPointList].begin(),
                                  mesh->points[kLeafPointList].begin() + static_cast<std::ptrdiff_t>(count));
    const int cell = std::rand() % 4;
    const float au = atlas[cell][0], av = atlas[cell][1];
    const int n = static_cast<int>(count);
    for (int s = 0; s < 10 * n; ++s) {
        const int i = std::rand() % n;
        const int j = std::rand() % n;
        std::swap(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(j)]);
    }
    D3DXVECTOR3 c(0.0f, 0.0f, 0.0f);
    for (const MeshPoint& p : points)
        c += D3DXVECTOR3(p[0], p[1], p[2]);
    c /= static_cast<float>(n);
    float radius = 0.0f;
    for (const MeshPoint& p : points) {
        const D3DXVECTOR3 v(p[0], p[1], p[2]);
        radius = std::max(radius, GetDistance(&v, &c));
    }
    const int leaves = n / 2;
    if (leaves == 0)
        return;
    leafVertices = new LeafVertex[static_cast<std::size_t>(leaves) * kLeafVerticesPerPoint];
    leafVertexCount = leaves * kLeafVerticesPerPoint;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    const float s2 = 1.0f / std::sqrt(2.0f);
    for (int k = 0; k < leaves; ++k) {
        const MeshPoint& mp = points[static_cast<std::size_t>(k)];
        const D3DXVECTOR3 p(mp[0], mp[1], mp[2]);
        const float length = D3DXVec3Length(&p);
        // The leaf faces away from the mesh origin, tipped down by a quarter of its distance: p =
        // (3, 0, 4) has length 5 and looks along (3, -1.25, 4).
        const D3DXVECTOR3 target(2.0f * p.x, 2.0f * p.y - length / 4.0f, 2.0f * p.z);
        D3DXMATRIX look;
        BuildLookMatrix(&look, &p, &target, &up);
        const D3DXMATRIX frame = look * world;
        // f is 1 at or below the centre and 0 a full radius above it, so low leaves are twice the
        // size of top ones. With radius 4, q is 1.5 to 2.5 low down and 0.75 to 1.25 at the top.
        const float f = 1.0f - std::clamp(radius > 0.0f ? (p.y - c.y) / radius : 0.0f, 0.0f, 1.0f);
        const float q = (Draw01(101, 0.005f) + 0.75f) * (f + 1.0f) * 0.25f * radius;
        const float w = (Draw01(101, 0.004f) + 0.8f) * q * 1.75f;
        const float h = (Draw01(101, 0.004f) + 0.8f) * q * 1.75f;
        const struct {
            D3DXVECTOR3 position, normal;
            float u, v;
        } corners[kLeafVerticesPerPoint] = {
            {{-w, -w / 2, 0}, {-s2, -s2, 0}, au, av},
            {{0, 0, -h}, {0, 0, -1}, au, av + kAtlasCell},
            {{0, 0, h}, {0, 0, 1}, au + kAtlasCell, av},
            {{w, -w / 2, 0}, {s2, -s2, 0}, au + kAtlasCell, av + kAtlasCell},
            {{0, w, 0}, {0, 1, 0}, au, av},
            {{0, 0, -h}, {0, 0, -1}, au, av + kAtlasCell},
            {{0, 0, h}, {0, 0, 1}, au + kAtlasCell, av},
            {{0, -w, 0}, {0, -1, 0}, au + kAtlasCell, av + kAtlasCell},
        };
        for (int v = 0; v < kLeafVerticesPerPoint; ++v) {
            LeafVertex& out = leafVertices[k * kLeafVerticesPerPoint + v];
            D3DXVECTOR3 position, normal;
            D3DXVec3TransformCoord(&position, &corners[v].position, &frame);
            D3DXVec3TransformNormal(&normal, &corners[v].normal, &frame);
            NormalizeVector(&normal, &normal);
            out = {{position.x, position.y, position.z}, {normal.x, normal.y, normal.z}, {corners[v].u, corners[v].v}};
        }
    }
}

void CNatureObject::FreeLeaves()
{
    // A field that takes the array over must clear this pointer first, or its leaves are deleted
    // here.
    delete[] leafVertices;
    leafVertices = nullptr;
    leafVertexCount = 0;
}

void CNatureObject::Release()
{
    FreeLeaves();
    CStaticObject::Release();
}
