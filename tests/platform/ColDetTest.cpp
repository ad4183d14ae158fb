/*
 * Builds small triangle models, fires rays at them and checks which triangle, point and distance
 * come back. A model has to be filled and then finalized before it can be hit. After that,
 * rayCollision leaves its result inside the model, and the getters read that stored result until
 * the next query replaces it. Most tests use shapes whose answers can be worked out by hand, while
 * the last one compares a large mesh with a brute-force search.
 */
#include "platform/coldet/ColDet.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Model = std::unique_ptr<CollisionModel3D>;

struct Tri {
    D3DXVECTOR3 a, b, c;
};

// Axis-aligned box from lo to hi as twelve triangles, two per face.
std::vector<Tri> BoxTriangles(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi)
{
    // The corner number is a bit pattern: bit 0 picks hi.x, bit 1 hi.y and bit 2 hi.z. Corner 5
    // (binary 101) is therefore (hi.x, lo.y, hi.z).
    const D3DXVECTOR3 v[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                              {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    // Each row walks round the rim of one face, so the corners at positions 0 and 2 are opposite
    // each other. The loop below splits the face along that diagonal; a row that is not in rim
    // order would give overlapping triangles and a hole.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
    std::vector<Tri> tris;
    for (const auto& f : faces) {
        tris.push_back({v[f[0]], v[f[1]], v[f[2]]});
        tris.push_back({v[f[0]], v[f[2]], v[f[3]]});
    }
    return tris;
}

// Triangles keep the order of the vector, so an index reported by a hit can be used to look up the
// source triangle. finalize has to come last: before it a model cannot be hit, and triangles added
// after it are ignored.
Model MakeModel(const std::vector<Tri>& tris)
{
    Model m(newCollisionModel3D());
    m->setTriangleNumber(static_cast<int>(tris.size()));
    for (const Tri& t : tris)
        m->addTriangle(t.a, t.b, t.c);
    m->finalize();
    return m;
}

Model UnitBox() { return MakeModel(BoxTriangles({-1, -1, -1}, {1, 1, 1})); }

// Reads the hit stored by the last rayCollision, so it must follow a query that hit. The point
// starts as NaN so that, if nothing is written to it, any later comparison fails instead of
// passing by chance on a leftover value.
D3DXVECTOR3 HitPoint(const CollisionModel3D& m, bool modelSpace = false)
{
    D3DXVECTOR3 p(NAN, NAN, NAN);
    EXPECT_TRUE(m.getCollisionPoint(p, modelSpace));
    return p;
}

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

} // namespace

TEST(ColDetTest, RaysAgainstABox)
{
    struct Case {
        const char* what;
        D3DXVECTOR3 origin, dir;
        bool hit;
        D3DXVECTOR3 point;
    };
    // Directions need not have unit length. The slanted ray reaches (-3, -3, 0) + 2 * (1, 2, 0) =
    // (-1, 1, 0), which is also an edge of the box. Rays that meet an edge, a corner or the
    // diagonal between two triangles must count as hits and not slip through the seam.
    const Case cases[] = {
        {"face from outside", {-5, 0.3f, 0.2f}, {1, 0, 0}, true, {-1, 0.3f, 0.2f}},
        {"from inside hits the far wall", {0, 0, 0}, {0, 1, 0}, true, {0, 1, 0}},
        {"down onto the top", {0.5f, 9, -0.5f}, {0, -1, 0}, true, {0.5f, 1, -0.5f}},
        {"along a face diagonal", {-0.25f, -0.25f, -7}, {0, 0, 1}, true, {-0.25f, -0.25f, -1}},
        {"through a box edge", {-5, 1, 0}, {1, 0, 0}, true, {-1, 1, 0}},
        {"through a corner", {-4, -4, -4}, {1, 1, 1}, true, {-1, -1, -1}},
        {"slanted", {-3, -3, 0}, {1, 2, 0}, true, {-1, 1, 0}},
        {"pointing away", {-5, 0, 0}, {-1, 0, 0}, false, {}},
        {"passing beside", {-5, 1.01f, 0}, {1, 0, 0}, false, {}},
        {"zero direction", {-5, 0, 0}, {0, 0, 0}, false, {}},
    };
    // One model serves all the cases, so each query has to replace the state of the one before.
    // The first miss comes right after a hit, and the -1 check would catch a stale index there.
    Model box = UnitBox();
    for (const Case& c : cases) {
        EXPECT_EQ(box->rayCollision(c.origin, c.dir, true), c.hit) << c.what;
        if (c.hit)
            ExpectNear(HitPoint(*box), c.point);
        else
            EXPECT_EQ(box->getTriangleIndex(), -1) << c.what;
    }
}

TEST(ColDetTest, TriangleIndexAndDistanceOfTheHit)
{
    // Two separate squares in the order added: the far one at z = 10 first, the near one at z = 5.
    std::vector<Tri> tris = {{{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}}, {{-1, -1, 10}, {1, 1, 10}, {-1, 1, 10}},
                             {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}}, {{-1, -1, 5}, {1, 1, 5}, {-1, 1, 5}}};
    // The index counts in the order of adding. The ray at (0.5, -0.5) passes through the first
    // half of each square, that is triangles 0 and 2, and the nearer of these is 2.
    Model m = MakeModel(tris);
    const float origin[3] = {0.5f, -0.5f, 0}, dir[3] = {0, 0, 1};
    ASSERT_TRUE(m->rayCollision(origin, dir, true));
    EXPECT_EQ(m->getTriangleIndex(), 2);
    EXPECT_FLOAT_EQ(m->getCollisionDistance(), 5.0f);
    ExpectNear(HitPoint(*m), {0.5f, -0.5f, 5});

    // Without closest search any of the triangles on the ray may answer, but the answer is consistent.
    ASSERT_TRUE(m->rayCollision(origin, dir, false));
    // Triangles 1 and 3 cover the halves with y above x, which this ray does not cross, so 0 and 2
    // are the only valid answers.
    const int tri = m->getTriangleIndex();
    ASSERT_TRUE(tri == 0 || tri == 2) << tri;
    const D3DXVECTOR3 p = HitPoint(*m);
    EXPECT_FLOAT_EQ(p.z, tri == 0 ? 10.0f : 5.0f);
    EXPECT_FLOAT_EQ(m->getCollisionDistance(), p.z);
}

TEST(ColDetTest, SegmentRangeLimitsTheHits)
{
    Model box = UnitBox();
    // From x = -5 with a unit direction, the box spans distances 4 to 6 along the ray. The ranges
    // in the table are chosen around these two numbers.
    const float origin[3] = {-5, 0, 0}, dir[3] = {1, 0, 0};
    struct Case {
        const char* what;
        float segMin, segMax;
        bool hit;
        float x;
    };
    // Both ends of the range are inclusive: a segment ending at 4 still hits the near face and one
    // starting at 6 still hits the far face. A start of 4.5 skips the near face, so the far wall
    // at x = 1 becomes the closest hit.
    const Case cases[] = {
        {"whole ray", 0, 3.4e38f, true, -1},
        {"ends exactly on the near face", 0, 4, true, -1},
        {"ends short of the box", 0, 3.99f, false, 0},
        {"starts past the near face", 4.5f, 100, true, 1},
        {"starts exactly on the far face", 6, 100, true, 1},
        {"starts past the box", 6.01f, 100, false, 0},
        {"empty range", 5, 4, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box->rayCollision(origin, dir, true, c.segMin, c.segMax), c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(HitPoint(*box).x, c.x, 1e-5f) << c.what;
        }
    }
    // Not closest: still only hits inside the range.
    ASSERT_TRUE(box->rayCollision(origin, dir, false, 4.5f, 100));
    // The near face at distance 4 lies before the start of 4.5, which leaves x = -5 + 6 = 1 as the
    // one possible answer, whichever triangle is found first.
    EXPECT_NEAR(HitPoint(*box).x, 1.0f, 1e-5f);
}

TEST(ColDetTest, TransformedModelIsHitInWorldSpace)
{
    // The three sides have different lengths, so swapped axes or a wrong order of the transforms
    // would move the hit.
    Model box = MakeModel(BoxTriangles({0, 0, 0}, {2, 1, 4}));
    // Scale by 2, turn a quarter about y (model +z becomes world +x), then move to (100, 0, -50).
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixRotationY(&r, std::numbers::pi_v<float> / 2);
    D3DXMatrixTranslation(&t, 100, 0, -50);
    // Points are row vectors, so the leftmost matrix acts first. The model point (1, 0.5, 4)
    // scales to (2, 1, 8), turns to (8, 1, -2) and moves to (108, 1, -52), which is the point
    // expected below.
    const D3DXMATRIX world = s * r * t;
    box->setTransform(world);

    // The model's far z face (z = 4) lies at world x = 100 + 8.
    const float origin[3] = {200, 1, -52}, dir[3] = {-1, 0, 0};
    ASSERT_TRUE(box->rayCollision(origin, dir, true));
    ExpectNear(HitPoint(*box), {108, 1, -52});
    // The same stored hit can be read in model space, where the transform is undone.
    ExpectNear(HitPoint(*box, true), {1, 0.5f, 4});
    EXPECT_NEAR(box->getCollisionDistance(), 92.0f, 1e-3f); // world units along the unit direction

    // The segment range is in world units too: the box is 92 away, not 46 as in model units.
    EXPECT_FALSE(box->rayCollision(origin, dir, true, 0, 60));

    // The untransformed position no longer answers.
    const float oldOrigin[3] = {1, 0.5f, -10}, up[3] = {0, 0, 1};
    EXPECT_FALSE(box->rayCollision(oldOrigin, up, true));

    // Back to identity.
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    // The transform can be replaced on a finalized model without building it again, and the next
    // query uses the new one.
    box->setTransform(id);
    EXPECT_TRUE(box->rayCollision(oldOrigin, up, true));
}

TEST(ColDetTest, DegenerateStates)
{
    const float origin[3] = {-5, 0, 0}, dir[3] = {1, 0, 0};
    float p[3];

    Model empty(newCollisionModel3D());
    // Finalizing with no triangles is allowed, and queries on the result simply miss.
    empty->finalize();
    EXPECT_FALSE(empty->rayCollision(origin, dir, true));
    EXPECT_FALSE(empty->getCollisionPoint(p));
    EXPECT_EQ(empty->getTriangleIndex(), -1);

    // Triangles added but never finalized: nothing to hit yet.
    Model unfinished(newCollisionModel3D());
    for (const Tri& t : BoxTriangles({-1, -1, -1}, {1, 1, 1}))
        unfinished->addTriangle(t.a, t.b, t.c);
    EXPECT_FALSE(unfinished->rayCollision(origin, dir, true));

    // A flattening transform cannot be inverted: misses, no NaN point.
    Model box = UnitBox();
    // Scaling y by 0 makes the determinant 1 * 0 * 1 = 0, so world rays have no counterpart in
    // model space.
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    box->setTransform(flat);
    EXPECT_FALSE(box->rayCollision(origin, dir, true));

    // A miss forgets the previous hit.
    Model other = UnitBox();
    ASSERT_TRUE(other->rayCollision(origin, dir, true));
    const float away[3] = {-1, 0, 0};
    EXPECT_FALSE(other->rayCollision(origin, away, true));
    EXPECT_FALSE(other->getCollisionPoint(p));

    // Triangles after finalize are ignored; the tree stays as built.
    const float a[3] = {-10, -10, 20}, b[3] = {10, -10, 20}, c[3] = {0, 10, 20};
    other->addTriangle(a, b, c);
    // The count stays at the box's twelve triangles and does not become 13.
    EXPECT_EQ(other->getTriangleCount(), 12);
    const float o2[3] = {0, 0, 10}, fwd[3] = {0, 0, 1};
    // The ray starts at z = 10 and moves away from the box, so the late triangle, 10 units ahead
    // at z = 20, is all it could hit. The 1.5 is the start of the segment and does not exclude
    // that distance.
    EXPECT_FALSE(other->rayCollision(o2, fwd, true, 1.5f));

    // A static model keeps its model-space placement.
    Model fixed(newCollisionModel3D(true));
    for (const Tri& t : BoxTriangles({-1, -1, -1}, {1, 1, 1}))
        fixed->addTriangle(t.a, t.b, t.c);
    fixed->finalize();
    D3DXMATRIX far;
    D3DXMatrixTranslation(&far, 500, 0, 0);
    fixed->setTransform(far);
    EXPECT_TRUE(fixed->rayCollision(origin, dir, true));
}

TEST(ColDetTest, TreeAgreesWithTestingEveryTriangle)
{
    // A bumpy height field of a few thousand triangles plus scattered loose ones, probed by random rays.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Tri> tris;
    // The grid gives 32 * 32 * 2 = 2048 triangles, and the loose ones below bring the total to
    // 2348.
    const int n = 32;
    const auto height = [](int i, int j) { return std::sin(i * 0.7f) * 3.0f + std::cos(j * 0.45f) * 2.0f; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const D3DXVECTOR3 a(i, height(i, j), j), b(i + 1, height(i + 1, j), j), c(i, height(i, j + 1), j + 1),
                d(i + 1, height(i + 1, j + 1), j + 1);
            tris.push_back({a, b, c});
            tris.push_back({c, b, d});
        }
    for (int k = 0; k < 300; ++k) {
        const D3DXVECTOR3 base(16 + unit(rng) * 16, 4 + unit(rng) * 4, 16 + unit(rng) * 16);
        tris.push_back({base, base + D3DXVECTOR3(unit(rng), unit(rng), unit(rng)),
                        base + D3DXVECTOR3(unit(rng), unit(rng), unit(rng))});
    }
    Model m = MakeModel(tris);
    D3DXMATRIX world, r, t;
    const D3DXVECTOR3 axis(0.2f, 1, 0.1f);
    D3DXMatrixRotationAxis(&r, &axis, 0.8f);
    D3DXMatrixTranslation(&t, -300, 12, 700);
    // Only a rotation and a move, without scale, so a distance means the same in model and world
    // space. The brute-force result relies on this when it is compared with getCollisionDistance.
    world = r * t;
    m->setTransform(world);
    D3DXMATRIX inv;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &world), nullptr);

    int hits = 0;
    for (int k = 0; k < 400; ++k) {
        // Start points lie above or beside the field and targets lie around its surface, both
        // reaching past its edges, so the set contains hits as well as misses.
        D3DXVECTOR3 localFrom(16 + unit(rng) * 30, 15 + unit(rng) * 10, 16 + unit(rng) * 30);
        D3DXVECTOR3 localTo(16 + unit(rng) * 20, unit(rng) * 6, 16 + unit(rng) * 20);
        D3DXVECTOR3 from, to, dir;
        D3DXVec3TransformCoord(&from, &localFrom, &world);
        D3DXVec3TransformCoord(&to, &localTo, &world);
        const D3DXVECTOR3 span = to - from;
        D3DXVec3Normalize(&dir, &span);

        // Brute force in model space.
        D3DXVECTOR3 lo, ld;
        // The origin is a point and takes the translation of the inverse, while the direction must
        // not, or it would no longer point along the ray.
        D3DXVec3TransformCoord(&lo, &from, &inv);
        D3DXVec3TransformNormal(&ld, &dir, &inv);
        // Infinity stands for no hit so far; if it survives the loop, the ray missed every
        // triangle.
        float best = INFINITY;
        for (const Tri& tri : tris) {
            float dist;
            if (D3DXIntersectTri(&tri.a, &tri.b, &tri.c, &lo, &ld, nullptr, nullptr, &dist) && dist < best)
                best = dist;
        }
        const bool hit = m->rayCollision(from, dir, true);
        ASSERT_EQ(hit, std::isfinite(best)) << "ray " << k;
        // Any-hit mode may stop at a different triangle, so only the yes or no is compared, not
        // the distance.
        const bool anyHit = m->rayCollision(from, dir, false);
        ASSERT_EQ(anyHit, hit) << "ray " << k;
        if (!hit)
            continue;
        ++hits;
        // The any-hit query above replaced the stored result, so the closest search runs again
        // before the distance and point are read.
        m->rayCollision(from, dir, true);
        EXPECT_NEAR(m->getCollisionDistance(), best, 1e-3f) << "ray " << k;
        const D3DXVECTOR3 expected = from + dir * best;
        // World coordinates reach about 700, where neighbouring floats are some 6e-5 apart, hence
        // a looser tolerance than for the small boxes.
        ExpectNear(HitPoint(*m), expected, 2e-3f);
    }
    // Without this, the test would also pass if both searches missed every ray.
    EXPECT_GT(hits, 100); // the rays were aimed at the model
}
