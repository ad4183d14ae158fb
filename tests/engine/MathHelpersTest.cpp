/*
 * Checks the vector, look-matrix, box-corner and colour helpers against values worked out by hand.
 * The tests share no state, but within a test one output variable is often reused, so a call that
 * failed to write would leave the previous result to be caught. Row and Dot take a look matrix
 * apart into axes and position for the orthonormality checks.
 */
#include "engine/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const D3DXCOLOR& a, const D3DXCOLOR& b)
{
    EXPECT_FLOAT_EQ(a.r, b.r);
    EXPECT_FLOAT_EQ(a.g, b.g);
    EXPECT_FLOAT_EQ(a.b, b.b);
    EXPECT_FLOAT_EQ(a.a, b.a);
}

D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(MathHelpers, Vectors)
{
    const D3DXVECTOR3 a(1, 2, 3), b(4, 6, 3);
    EXPECT_FLOAT_EQ(GetDistance(&a, &b), 5.0f);
    const D3DXVECTOR3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(GetVectorLength(&v), 5.0f);

    D3DXVECTOR3 n = v;
    // Source and destination are the same vector, so in-place use has to work: (3, 0, 4) / 5 gives
    // (0.6, 0, 0.8).
    EXPECT_EQ(NormalizeVector(&n, &n), &n);
    ExpectNear(n, {0.6f, 0.0f, 0.8f});
    const D3DXVECTOR3 zero(0, 0, 0);
    // n still holds (0.6, 0, 0.8), so the zero vector has to be written to it, with no division by
    // a length of 0.
    NormalizeVector(&n, &zero);
    EXPECT_EQ(n, zero);

    D3DXVECTOR3 side;
    const D3DXVECTOR3 eye(0, 0, 0), target(0, 0, 5), up(0, 1, 0);
    // Up x view direction gives (1, 0, 0): the distance of 5 drops out, while the length of up
    // carries through, as the 3 below shows.
    ComputeSideVector(&side, &eye, &target, &up);
    ExpectNear(side, {1, 0, 0});
    const D3DXVECTOR3 longUp(0, 3, 0);
    ComputeSideVector(&side, &eye, &target, &longUp);
    ExpectNear(side, {3, 0, 0}); // the result is not normalised
    ComputeSideVector(&side, &eye, &eye, &up);
    ExpectNear(side, {0, 0, 0});
}

TEST(MathHelpers, BuildLookMatrix)
{
    D3DXMATRIX m;
    const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, 10), up(0, 1, 0);
    BuildLookMatrix(&m, &origin, &ahead, &up);
    EXPECT_EQ(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    // A tilted view: rows stay orthonormal, the third row points at the target, the position is kept.
    const D3DXVECTOR3 position(5, 2, -3), target(8, 6, 9), tiltedUp(0.2f, 1.0f, 0.1f);
    // The offset to the target is (3, 4, 12) with length 13, so the third row is (3, 4, 12) / 13.
    BuildLookMatrix(&m, &position, &target, &tiltedUp);
    const D3DXVECTOR3 forward = target - position;
    ExpectNear(Row(m, 2), forward / GetVectorLength(&forward));
    for (int r = 0; r < 3; ++r) {
        const D3DXVECTOR3 row = Row(m, r);
        EXPECT_NEAR(GetVectorLength(&row), 1.0f, 1e-5f);
        for (int s = r + 1; s < 3; ++s)
            EXPECT_NEAR(Dot(row, Row(m, s)), 0.0f, 1e-5f);
    }
    // tiltedUp is not perpendicular to the view, so the up row can only lean to its side, not
    // equal it.
    EXPECT_GT(Dot(Row(m, 1), tiltedUp), 0.0f);
    ExpectNear(Row(m, 3), position);
    EXPECT_EQ(m._14, 0.0f);
    EXPECT_EQ(m._24, 0.0f);
    EXPECT_EQ(m._34, 0.0f);
    EXPECT_EQ(m._44, 1.0f);
    // Left-handed: side x up = forward.
    const D3DXVECTOR3 s = Row(m, 0), u = Row(m, 1);
    ExpectNear({s.y * u.z - s.z * u.y, s.z * u.x - s.x * u.z, s.x * u.y - s.y * u.x}, Row(m, 2));
}

TEST(MathHelpers, TransformBoxCorners)
{
    // Scale x by 2, then move by (10, 20, 30).
    const D3DXMATRIX m(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
    const D3DXVECTOR3 boxMin(1, 2, 3), boxSize(4, 5, 6);
    D3DXVECTOR3 corners[kBoxCornerCount];
    // The box reaches (5, 7, 9). In the corner index bit 0 picks the far z, bit 1 the far x and
    // bit 2 the far y: corner 2 is (5 * 2 + 10, 2 + 20, 3 + 30) = (20, 22, 33).
    EXPECT_EQ(TransformBoxCorners(corners, &boxMin, &boxSize, &m), corners);
    const D3DXVECTOR3 expected[kBoxCornerCount] = {
        {12, 22, 33}, {12, 22, 39}, {20, 22, 33}, {20, 22, 39},
        {12, 27, 33}, {12, 27, 39}, {20, 27, 33}, {20, 27, 39},
    };
    for (int k = 0; k < kBoxCornerCount; ++k)
        ExpectNear(corners[k], expected[k]);

    // Without an output array the function allocates one with new[], which the caller must
    // delete[].
    D3DXVECTOR3* made = TransformBoxCorners(nullptr, &boxMin, &boxSize, &m);
    ASSERT_NE(made, nullptr);
    ExpectNear(made[7], expected[7]);
    delete[] made;
}

TEST(MathHelpers, Colors)
{
    D3DXCOLOR out;
    const D3DXCOLOR bright(2, 1, 0.5f, 1);
    // The largest channel, 2, is over the limit 1, so all four are halved, alpha included.
    EXPECT_EQ(LimitColor(&out, &bright, 1.0f), &out);
    ExpectNear(out, {1, 0.5f, 0.25f, 0.5f});
    const D3DXCOLOR dim(0.5f, 0.9f, 0.1f, 0.7f);
    LimitColor(&out, &dim, 1.0f);
    ExpectNear(out, dim);
    const D3DXCOLOR atLimit(1, 1, 1, 0.3f);
    LimitColor(&out, &atLimit, 1.0f);
    ExpectNear(out, atLimit);

    const D3DXCOLOR c(0.2f, 0.8f, 0.4f, 0.1f);
    NormalizeColor(&out, &c);
    ExpectNear(out, {0.25f, 1, 0.5f, 1});
    const D3DXCOLOR black(0, 0, 0, 0.5f);
    // With no channel above 0 there is nothing to divide by: the colour stays black and alpha
    // still becomes 1.
    NormalizeColor(&out, &black);
    ExpectNear(out, {0, 0, 0, 1});

    const D3DXCOLOR grey(0.3f, 0.6f, 0.9f, 0.0f);
    EXPECT_FLOAT_EQ(GetColorBrightness(&grey), (0.3f + 0.6f + 0.9f) * 0.33333334f);
}

} // namespace
