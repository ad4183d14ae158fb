/*
 * Checks the matrix, vector, plane and intersection functions against results that can be worked
 * out by hand. Points are row vectors multiplied from the left, so in a product the left matrix
 * acts first, and translation sits in the fourth row. The view and projection tests expect a
 * left-handed space with +z ahead and depth running from 0 to 1. Several tests also pin down how
 * the functions behave on singular matrices, zero vectors, null outputs and outputs that alias an
 * input.
 */
#include "platform/d3dx9/D3DX9Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTol = 1e-5f;

// Treats v as a point with w = 1 and divides the result by the transformed w. That division is
// what makes the helper usable for perspective matrices as well.
D3DXVECTOR3 Coord(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tol = kTol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// The position in the message tells which of the sixteen entries is off.
void ExpectIdentity(const D3DXMATRIX& m, float tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m(i, j), i == j ? 1.0f : 0.0f, tol) << "at " << i << "," << j;
}

// Applies a first and b second, because points multiply from the left.
D3DXMATRIX Compose(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    return r;
}

} // namespace

TEST(D3DX9MathTest, RotationsTurnAxesTheLeftHandedWay)
{
    D3DXMATRIX rx, ry, rz, axis, ypr;
    D3DXMatrixRotationX(&rx, kPi / 2);
    D3DXMatrixRotationY(&ry, kPi / 2);
    D3DXMatrixRotationZ(&rz, kPi / 2);
    // A positive quarter turn takes y to z about x, z to x about y, and x to y about z. The second
    // check sees the y rotation from the other side: x goes to -z.
    ExpectNear(Coord({0, 1, 0}, rx), {0, 0, 1});
    ExpectNear(Coord({1, 0, 0}, ry), {0, 0, -1});
    ExpectNear(Coord({1, 0, 0}, rz), {0, 1, 0});

    // An arbitrary axis, not of unit length: a third of a turn about (1, 1, 1) cycles the axes.
    const D3DXVECTOR3 diagonal(2, 2, 2);
    // The axis is (2, 2, 2), so the function has to normalize it; unscaled, it would distort the
    // points as well as turn them.
    D3DXMatrixRotationAxis(&axis, &diagonal, 2 * kPi / 3);
    ExpectNear(Coord({1, 0, 0}, axis), {0, 1, 0});
    ExpectNear(Coord({0, 1, 0}, axis), {0, 0, 1});
    const D3DXVECTOR3 yAxis(0, 1, 0);
    D3DXMatrixRotationAxis(&axis, &yAxis, 0.7f);
    D3DXMatrixRotationY(&ry, 0.7f);
    // The general axis rotation and the dedicated y rotation must agree at an angle that is not
    // special.
    ExpectNear(Coord({1, 2, 3}, axis), Coord({1, 2, 3}, ry));

    // Pitch is applied before yaw: +z pitched down to -y stays there under the yaw.
    D3DXMatrixRotationYawPitchRoll(&ypr, kPi / 2, kPi / 2, 0);
    ExpectNear(Coord({0, 0, 1}, ypr), {0, -1, 0});
    // Roll before pitch: x rolled to y, then pitched to z, then yawed to x.
    D3DXMatrixRotationYawPitchRoll(&ypr, kPi / 2, kPi / 2, kPi / 2);
    ExpectNear(Coord({1, 0, 0}, ypr), {1, 0, 0});
    // Roll about z leaves +z alone, pitch takes it to -y, and yaw about y cannot move it from
    // there.
    ExpectNear(Coord({0, 0, 1}, ypr), {0, -1, 0});
}

TEST(D3DX9MathTest, TranslationScalingAndTransformKinds)
{
    D3DXMATRIX t, s;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    const D3DXMATRIX st = Compose(s, t); // scale first, then move
    // Each component is scaled and then moved: 1 * 2 + 1 = 3, 1 * 3 + 2 = 5, 1 * 4 + 3 = 7. Moving
    // first would give (4, 9, 16).
    ExpectNear(Coord({1, 1, 1}, st), {3, 5, 7});

    D3DXVECTOR3 n;
    const D3DXVECTOR3 v(1, 1, 1);
    // A normal ignores the translation row, so only the scale remains.
    D3DXVec3TransformNormal(&n, &v, &st);
    ExpectNear(n, {2, 3, 4});

    D3DXVECTOR4 v4;
    D3DXVec3Transform(&v4, &v, &st);
    // Small whole numbers are exact in float, which allows an exact comparison here. The w of 1 is
    // carried through without a division.
    EXPECT_EQ(v4, D3DXVECTOR4(3, 5, 7, 1));
    const D3DXVECTOR4 dir(1, 1, 1, 0);
    // With w = 0 the translation row is multiplied by zero, so a four-component direction behaves
    // like a normal.
    D3DXVec4Transform(&v4, &dir, &st);
    EXPECT_EQ(v4, D3DXVECTOR4(2, 3, 4, 0));

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &t);
    // Translation normally sits in _41 to _43; transposing moves it to _14 to _34.
    EXPECT_EQ(tr._14, 1.0f);
    EXPECT_EQ(tr._34, 3.0f);
    EXPECT_EQ(tr._41, 0.0f);

    // Multiply into one of its own inputs.
    D3DXMATRIX a = s;
    // Entries of the result must not be written over the input while it is still being read, or
    // later rows would mix old and new values.
    D3DXMatrixMultiply(&a, &a, &t);
    EXPECT_EQ(a, st);
}

TEST(D3DX9MathTest, LookAtPutsTheTargetOnThePositiveZAxis)
{
    struct Case {
        D3DXVECTOR3 eye, at, up, probe, wantInView;
    };
    // Each probe is given in world space with its expected position in view space: right, up and
    // depth. In the third case the offset (3, 1, -2) is 3 ahead along +x, 1 up and 2 to the right.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 5}},
        {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}, {1, 2, -5}, {1, 2, 0}},
        // Looking down +x: world -z is to the right, +y stays up.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 1, -2}, {2, 1, 3}},
        // Looking straight down with +z as up: world +x is to the right.
        {{5, 10, 5}, {5, 0, 5}, {0, 0, 1}, {6, 0, 7}, {1, 2, 10}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX view;
        // The function returns its output pointer, so calls can be nested.
        EXPECT_EQ(D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &c.up), &view);
        ExpectNear(Coord(c.probe, view), c.wantInView);
        EXPECT_NEAR(view._44, 1.0f, 0.0f);
    }
}

TEST(D3DX9MathTest, ProjectionsMapTheirVolumeToClipSpace)
{
    // fov 90 degrees: cot(fov/2) = 1; aspect 4:3; depth 0 at near, 1 at far.
    D3DXMATRIX p;
    // With near 1 and far 101, _33 is 101 / 100 = 1.01 and _43 is -1 * 101 / 100 = -1.01. _11 is
    // the cotangent divided by the aspect, 1 / (4 / 3) = 0.75.
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 4.0f / 3.0f, 1.0f, 101.0f);
    EXPECT_NEAR(p._11, 0.75f, kTol);
    EXPECT_NEAR(p._22, 1.0f, kTol);
    EXPECT_NEAR(p._33, 1.01f, kTol);
    // This entry copies the view depth into w, so the later division by w makes distant things
    // smaller.
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1.01f, kTol);
    EXPECT_EQ(p._44, 0.0f);
    ExpectNear(Coord({0, 0, 1}, p), {0, 0, 0});
    ExpectNear(Coord({0, 0, 101}, p), {0, 0, 1});
    // At depth 30 the volume reaches 30 up and 40 to the side, so this point is its top right
    // corner: 40 * 0.75 / 30 = 1 and 30 / 30 = 1.
    ExpectNear(Coord({40, 30, 30}, p), {1, 1, Coord({0, 0, 30}, p).z});

    D3DXMATRIX o;
    // The bottom is 600 and the top is 0, which gives screen coordinates with y running down: the
    // origin lands at the top left, (-1, 1). Depth is linear here, so z = 6 between 1 and 11 gives
    // 0.5.
    D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 600, 0, 1, 11);
    ExpectNear(Coord({0, 0, 1}, o), {-1, 1, 0});
    ExpectNear(Coord({800, 600, 11}, o), {1, -1, 1});
    ExpectNear(Coord({400, 300, 6}, o), {0, 0, 0.5f});

    // Width and height are centred on the axis, so x runs from -100 to 100 and y from -50 to 50.
    D3DXMatrixOrthoLH(&o, 200, 100, 0, 10);
    ExpectNear(Coord({100, -50, 10}, o), {1, -1, 1});
    ExpectNear(Coord({0, 0, 0}, o), {0, 0, 0});
}

TEST(D3DX9MathTest, InverseTimesOriginalIsIdentity)
{
    D3DXMATRIX view, proj, rot, scale, move, ortho;
    const D3DXVECTOR3 eye(120, 35, -870), at(130, 30, -850), up(0, 1, 0), axis(0.3f, -1, 0.5f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.6f, 0.5f, 2000.0f);
    D3DXMatrixRotationAxis(&rot, &axis, 1.1f);
    D3DXMatrixScaling(&scale, 0.5f, 2.0f, 3.0f);
    D3DXMatrixTranslation(&move, -40, 12, 900);
    D3DXMatrixOrthoOffCenterLH(&ortho, -3, 5, -2, 7, 0.1f, 50);
    struct Case {
        D3DXMATRIX m;
        float tol; // float products of entries near 1000 carry errors of about 1e-4
    };
    // The cases cover a view, a perspective and an orthographic matrix, as well as scale, rotation
    // and move combined. The product of view and projection gets a wider tolerance because errors
    // from both add up.
    const Case cases[] = {{view, 1e-4f}, {proj, 1e-4f}, {Compose(Compose(scale, rot), move), 1e-4f},
                          {Compose(view, proj), 1e-3f}, {ortho, 1e-4f}};
    for (const auto& [m, tol] : cases) {
        D3DXMATRIX inv;
        float det = 0.0f;
        ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
        // The tolerance grows with the determinant, since a fixed one would be too strict for
        // large values and meaningless for tiny ones.
        EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), std::fabs(det) * 1e-5f);
        ExpectIdentity(Compose(inv, m), tol);
        // Both orders are checked, because rounding errors land in different entries for each.
        ExpectIdentity(Compose(m, inv), tol);
    }
    // The determinant is the factor by which volume changes: 0.5 * 2 * 3 = 3 for the scale, and 1
    // for a pure rotation.
    EXPECT_NEAR(D3DXMatrixDeterminant(&scale), 3.0f, kTol);
    EXPECT_NEAR(D3DXMatrixDeterminant(&rot), 1.0f, kTol);
}

TEST(D3DX9MathTest, SingularInverseGivesNullAndLeavesTheOutput)
{
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    // Twice the identity can be mistaken neither for a cleared matrix nor for a fresh identity, so
    // any write to the output would show.
    D3DXMATRIX out(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
    const D3DXMATRIX before = out;
    // Starts at a value that is not the answer: the determinant must be written as 0 even though
    // no inverse is produced.
    float det = 7.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
    // The determinant pointer is optional on the failing path as well.
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &flat), nullptr);
}

TEST(D3DX9MathTest, VectorBasics)
{
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), v(3, 4, 0), zero(0, 0, 0);
    D3DXVECTOR3 out;
    // These functions return their output pointer, so the result can be used directly.
    ExpectNear(*D3DXVec3Cross(&out, &x, &y), {0, 0, 1});
    EXPECT_EQ(D3DXVec3Dot(&v, &x), 3.0f);
    EXPECT_EQ(D3DXVec3Length(&v), 5.0f);
    EXPECT_EQ(D3DXVec3LengthSq(&v), 25.0f);
    ExpectNear(*D3DXVec3Normalize(&out, &v), {0.6f, 0.8f, 0});
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero); // never NaN
    // Half way from (1, 0, 0) to (3, 4, 0) is (2, 2, 0).
    ExpectNear(*D3DXVec3Lerp(&out, &x, &v, 0.5f), {2, 2, 0});
    // In place.
    out = v;
    // The output is also the first operand, so the inputs have to be read before anything is
    // written. (3, 4, 0) x (1, 0, 0) has z = 3 * 0 - 4 * 1 = -4.
    D3DXVec3Cross(&out, &out, &x);
    ExpectNear(out, {0, 0, -4});

    const D3DXCOLOR a(0, 0.2f, 1, 1), b(1, 0.4f, 0, 0);
    D3DXCOLOR c;
    // All four channels are blended, alpha included. Green goes from 0.2 by a quarter of the 0.2
    // difference to 0.25.
    D3DXColorLerp(&c, &a, &b, 0.25f);
    EXPECT_NEAR(c.r, 0.25f, kTol);
    EXPECT_NEAR(c.g, 0.25f, kTol);
    EXPECT_NEAR(c.b, 0.75f, kTol);
    EXPECT_NEAR(c.a, 0.75f, kTol);
}

TEST(D3DX9MathTest, ProjectAndUnprojectRoundTrip)
{
    D3DXMATRIX view, proj, world;
    const D3DXVECTOR3 eye(10, 5, -20), at(10, 5, 0), up(0, 1, 0);
    // The eye sits at z = -20 and looks along +z, so view depth is world z + 20.
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, kPi / 2, 800.0f / 600.0f, 1.0f, 1001.0f);
    D3DXMatrixTranslation(&world, 3, 0, 0);
    // The offset of (100, 50) makes sure that projection adds the viewport's corner: the centre is
    // 100 + 400 = 500 across and 50 + 300 = 350 down.
    const D3DVIEWPORT9 vp{100, 50, 800, 600, 0.0f, 1.0f};

    D3DXVECTOR3 s;
    const D3DXVECTOR3 ahead(10, 5, 30);
    // A null world matrix counts as the identity.
    D3DXVec3Project(&s, &ahead, &vp, &proj, &view, nullptr);
    ExpectNear(s, {500, 350, Coord({0, 0, 50}, proj).z}); // centre of the viewport
    const D3DXVECTOR3 onNear(10, 5, -19);
    D3DXVec3Project(&s, &onNear, &vp, &proj, &view, nullptr);
    // World z = -19 is view depth 1, which is the near plane and so screen depth 0.
    EXPECT_NEAR(s.z, 0.0f, kTol);
    // Top-left corner of the view volume at depth 40: x = -40 * aspect, y = +40 in view space.
    const D3DXVECTOR3 corner(10 - 40 * 4.0f / 3.0f, 45, 20);
    // The point lies at -1 across and +1 up in clip space. Screen y runs downwards, so +1 becomes
    // the viewport's top edge at 50.
    D3DXVec3Project(&s, &corner, &vp, &proj, &view, nullptr);
    EXPECT_NEAR(s.x, 100.0f, 1e-3f);
    EXPECT_NEAR(s.y, 50.0f, 1e-3f);

    // All the points are in front of the near plane, with view depths from 2 to 420.
    const D3DXVECTOR3 points[] = {{0, 0, 0}, {12, 7, 3}, {-30, 2, 400}, {9, 4, -18}};
    for (const D3DXVECTOR3& p : points) {
        D3DXVECTOR3 back;
        D3DXVec3Project(&s, &p, &vp, &proj, &view, &world);
        ASSERT_NE(D3DXVec3Unproject(&back, &s, &vp, &proj, &view, &world), nullptr);
        // The tolerance grows with the distance from the origin. Perspective depth crowds towards
        // 1 far from the eye, so a small error in screen depth becomes a large one in world space
        // there.
        ExpectNear(back, p, 2e-3f * (1.0f + D3DXVec3Length(&p)));
    }

    // Screen depth 1 is the far plane, 1000 units ahead of the eye along the view axis.
    D3DXVECTOR3 far;
    const D3DXVECTOR3 centre(500, 350, 1);
    // The far plane is at view depth 1001, and 1001 - 20 gives the world z of 981.
    D3DXVec3Unproject(&far, &centre, &vp, &proj, &view, nullptr);
    ExpectNear(far, {10, 5, 981}, 0.05f);

    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 0, 1, 1);
    // Flattening x makes the combined matrix singular, and unprojection reports that with null.
    EXPECT_EQ(D3DXVec3Unproject(&far, &centre, &vp, &proj, &view, &flat), nullptr);
}

TEST(D3DX9MathTest, Planes)
{
    const D3DXVECTOR3 a(0, 2, 0), b(0, 2, 1), c(1, 2, 0);
    D3DXPLANE p;
    // The plane is stored as a normal and d with normal * point + d = 0, so for y = 2 with an
    // upward normal, d is -2.
    D3DXPlaneFromPoints(&p, &a, &b, &c); // (b - a) x (c - a) points up
    EXPECT_NEAR(p.a, 0.0f, kTol);
    EXPECT_NEAR(p.b, 1.0f, kTol);
    EXPECT_NEAR(p.c, 0.0f, kTol);
    EXPECT_NEAR(p.d, -2.0f, kTol);
    const D3DXVECTOR3 above(7, 5, -3);
    // The point form includes d and gives the height above the plane, 5 - 2 = 3. The normal form
    // leaves d out and gives 5.
    EXPECT_NEAR(D3DXPlaneDotCoord(&p, &above), 3.0f, kTol);
    EXPECT_NEAR(D3DXPlaneDotNormal(&p, &above), 5.0f, kTol);

    const D3DXVECTOR3 n(0, 0, 2), at(0, 0, 3);
    // The normal is taken as given, so d = -(2 * 3) = -6. Normalizing then divides all four
    // numbers by 2, here in place.
    D3DXPlaneFromPointNormal(&p, &at, &n);
    EXPECT_EQ(p.d, -6.0f);
    D3DXPlaneNormalize(&p, &p);
    EXPECT_NEAR(p.c, 1.0f, kTol);
    EXPECT_NEAR(p.d, -3.0f, kTol);
    const D3DXPLANE degenerate(0, 0, 0, 5);
    // A plane without a normal is cleared entirely, d included, instead of being divided by zero.
    D3DXPlaneNormalize(&p, &degenerate);
    EXPECT_EQ(p.d, 0.0f);

    // The line, not just the segment between the points.
    const D3DXPLANE ground(0, 1, 0, -2);
    const D3DXVECTOR3 l0(1, 0, 1), l1(1, 1, 2), l2(5, 0, 5);
    D3DXVECTOR3 hit;
    // Height 2 is reached at twice the step from l0 to l1, so the hit (1, 2, 3) lies beyond l1.
    // The line through l2 stays at y = 0, parallel to the plane, and gives null.
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &ground, &l0, &l1), nullptr);
    ExpectNear(hit, {1, 2, 3});
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &ground, &l0, &l2), nullptr);
}

TEST(D3DX9MathTest, IntersectTriHitsMissesAndEdges)
{
    // u is the weight of p1 and v the weight of p2, so a hit at (x, y) on this triangle has u = x
    // and v = y.
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Case {
        const char* what;
        D3DXVECTOR3 pos, dir;
        bool hit;
        float u, v, dist;
    };
    // The borders belong to the triangle, both sides can be hit, and an origin in the plane gives
    // distance 0. The distance is counted in lengths of the direction vector: with (0, 0, 4), a
    // gap of 1 gives 0.25.
    const Case cases[] = {
        {"inside from the front", {0.25f, 0.5f, -1}, {0, 0, 1}, true, 0.25f, 0.5f, 1},
        {"from the back side", {0.25f, 0.5f, 3}, {0, 0, -1}, true, 0.25f, 0.5f, 3},
        {"distance in direction lengths", {0.25f, 0.5f, -1}, {0, 0, 4}, true, 0.25f, 0.5f, 0.25f},
        {"slanted", {0, 0, -1}, {0.5f, 0.25f, 1}, true, 0.5f, 0.25f, 1},
        {"on the hypotenuse", {0.5f, 0.5f, -1}, {0, 0, 1}, true, 0.5f, 0.5f, 1},
        {"on a corner", {1, 0, -1}, {0, 0, 1}, true, 1, 0, 1},
        {"on the first corner", {0, 0, -1}, {0, 0, 1}, true, 0, 0, 1},
        {"origin in the plane", {0.2f, 0.2f, 0}, {0, 0, 1}, true, 0.2f, 0.2f, 0},
        {"outside past the hypotenuse", {0.6f, 0.6f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"outside, negative u", {-0.01f, 0.5f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"triangle behind the origin", {0.25f, 0.25f, 1}, {0, 0, 1}, false, 0, 0, 0},
        {"parallel to the plane", {0.25f, 0.25f, -1}, {1, 0, 0}, false, 0, 0, 0},
        {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, 0, 0, 0},
        {"zero direction", {0.25f, 0.25f, -1}, {0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float u = -1, v = -1, dist = -1;
        const BOOL hit = D3DXIntersectTri(&p0, &p1, &p2, &c.pos, &c.dir, &u, &v, &dist);
        EXPECT_EQ(hit != FALSE, c.hit) << c.what;
        // Compares the numbers only when a hit was both found and expected; a wrong result has
        // already been reported above.
        if (hit && c.hit) {
            EXPECT_NEAR(u, c.u, kTol) << c.what;
            EXPECT_NEAR(v, c.v, kTol) << c.what;
            EXPECT_NEAR(dist, c.dist, kTol) << c.what;
        }
    }

    const D3DXVECTOR3 pos(0.5f, 0.5f, -1), dir(0, 0, 1);
    EXPECT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &pos, &dir, nullptr, nullptr, nullptr));
    // All three corners lie on the x axis, so the triangle has no area and nothing can hit it.
    const D3DXVECTOR3 q1(2, 0, 0);
    EXPECT_FALSE(D3DXIntersectTri(&p0, &p1, &q1, &pos, &dir, nullptr, nullptr, nullptr)); // degenerate
}

TEST(D3DX9MathTest, GroundCellRayHitsOneOfTwoTrianglesOnTheSharedEdge)
{
    // Two triangles of a sloped grid cell at large coordinates, probed straight down along their diagonal.
    const float x0 = 1196, z1 = -796, size = 4;
    // Both triangles share the edge from b to c. The corner heights differ, so each one has its
    // own slope.
    const D3DXVECTOR3 a(x0, 13.7f, z1), b(x0, 21.3f, z1 - size), c(x0 + size, 9.1f, z1), d(x0 + size, 30.9f, z1 - size);
    const D3DXVECTOR3 down(0, -1, 0);
    for (int i = 0; i <= 64; ++i) {
        const float s = static_cast<float>(i) / 64.0f;
        // s runs from c to b in steps of 1/64, and 4 / 64 is exact in float, so each ray is
        // exactly above the shared edge in x and z.
        const D3DXVECTOR3 from(c.x + s * (b.x - c.x), 100, c.z + s * (b.z - c.z));
        float dist1 = 0, dist2 = 0;
        const BOOL h1 = D3DXIntersectTri(&a, &b, &c, &from, &down, nullptr, nullptr, &dist1);
        const BOOL h2 = D3DXIntersectTri(&c, &b, &d, &from, &down, nullptr, nullptr, &dist2);
        // One of the two is enough and both may answer. A gap between them would let a ground
        // query fall through the terrain.
        EXPECT_TRUE(h1 || h2) << "at " << s;
    }
}

TEST(D3DX9MathTest, BoundProbes)
{
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 2, 3);
    struct Case {
        const char* what;
        D3DXVECTOR3 pos, dir;
        bool box, sphere; // sphere: centre 0, radius 1
    };
    // Touching counts as a hit for both shapes. The diagonal ray climbs to y = 6 by the time it
    // reaches x = -1, well above the box top at 2. The corner ray passes the sphere's centre at a
    // distance of about 3.3, far outside its radius of 1.
    const Case cases[] = {
        {"straight at it", {-5, 0, 0}, {1, 0, 0}, true, true},
        {"from inside", {0, 0, 0}, {0, 1, 0}, true, true},
        {"pointing away", {-5, 0, 0}, {-1, 0, 0}, false, false},
        {"parallel outside a slab", {-5, 2.5f, 0}, {1, 0, 0}, false, false},
        {"diagonal miss", {-5, 0, 0}, {1, 1.5f, 0}, false, false},
        {"hits the box corner region only", {-5, 1.8f, 2.8f}, {1, 0, 0}, true, false},
        {"touching the face", {-5, 2, 0}, {1, 0, 0}, true, false},
        {"tangent to the sphere", {-5, 1, 0}, {1, 0, 0}, true, true},
    };
    const D3DXVECTOR3 centre(0, 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.pos, &c.dir) != FALSE, c.box) << c.what;
        EXPECT_EQ(D3DXSphereBoundProbe(&centre, 1.0f, &c.pos, &c.dir) != FALSE, c.sphere) << c.what;
    }
}

TEST(D3DX9MathTest, BoundsOverAStridedVertexArray)
{
    // The position is followed by 20 bytes of other data, for a stride of 32. The 9 and -9 values
    // lie outside all the positions, so reading with a wrong stride would change the bounds.
    struct Vertex {
        D3DXVECTOR3 pos;
        float nx, ny, nz, u, v;
    };
    const Vertex verts[] = {
        {{1, 2, 3}, 9, 9, 9, 9, 9}, {{-4, 0, 1}, -9, -9, -9, -9, -9}, {{2, -6, 5}, 9, 9, 9, 9, 9}, {{1, 0, -1}, 0, 0, 0, 0, 0}};
    D3DXVECTOR3 lo, hi, centre;
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingBox(&verts[0].pos, 4, sizeof(Vertex), &lo, &hi), D3D_OK);
    EXPECT_EQ(lo, D3DXVECTOR3(-4, -6, -1));
    EXPECT_EQ(hi, D3DXVECTOR3(2, 2, 5));
    ASSERT_EQ(D3DXComputeBoundingSphere(&verts[0].pos, 4, sizeof(Vertex), &centre, &radius), D3D_OK);
    // The centre is the average of the four positions, not the middle of the box, which would be
    // (-1, -2, 2).
    ExpectNear(centre, {0, -1, 2});
    EXPECT_NEAR(radius, std::sqrt(4.0f + 25.0f + 9.0f), kTol); // (2, -6, 5) is the farthest

    // With no vertices there are no bounds to report, so a count of 0 is refused, and so is a null
    // array.
    EXPECT_EQ(D3DXComputeBoundingBox(&verts[0].pos, 0, sizeof(Vertex), &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingSphere(&verts[0].pos, 0, sizeof(Vertex), &centre, &radius), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingBox(nullptr, 4, sizeof(Vertex), &lo, &hi), D3DERR_INVALIDCALL);
}
