/*
 * Finds where a ray meets a set of triangles. Triangles collect in triangles_ until finalize sorts
 * their indices into a tree of boxes kept in one flat array. rayCollision takes the world ray into
 * model space with the inverse that setTransform computed, walks the tree with a small stack and
 * tests the triangles of the leaves it reaches. The result stays in the hit fields for
 * getCollisionPoint until the next cast, so a cast writes to the model and two threads cannot
 * share one.
 */
#include "platform/coldet/ColDet.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kLeafTriangles = 4;
// Median splits halve every level, so 2^32 triangles stay far below this.
constexpr int kMaxDepth = 64;
// Same edge slack as the utility library's ray-triangle test: closes cracks along shared edges.
constexpr double kEdgeTolerance = 1e-9;

void SetIdentity(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Inverse of an affine row-vector matrix; false when its 3 x 3 part is singular.
bool InvertAffine(const float m[16], float out[16])
{
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[4], e = m[5], f = m[6];
    const double g = m[8], h = m[9], i = m[10];
    // These nine are the cofactors already transposed, so dividing by det gives the inverse
    // directly. Scale 2 with translation (10, 0, 0) yields 0.5 on the diagonal and -5 in the last
    // row.
    const double c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const double c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const double c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    const double det = a * c00 + b * c10 + c * c20;
    // An infinite or NaN entry in the 3 x 3 part shows up in det and is refused too. out is
    // untouched on failure.
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double s = 1.0 / det;
    const double r[9] = {c00 * s, c01 * s, c02 * s, c10 * s, c11 * s, c12 * s, c20 * s, c21 * s, c22 * s};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            out[row * 4 + col] = static_cast<float>(r[row * 3 + col]);
        out[row * 4 + 3] = 0.0f;
    }
    for (int col = 0; col < 3; ++col)
        out[12 + col] =
            static_cast<float>(-(m[12] * r[col] + m[13] * r[3 + col] + m[14] * r[6 + col]));
    out[15] = 1.0f;
    return true;
}

// out must not be the same array as p, since out[0] is written before p[0] is read again for
// out[1].
void TransformPoint(const float m[16], const float p[3], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

void TransformDirection(const float m[16], const float v[3], float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

// Ray parameter interval [tMin, tMax] inside the box, or false.
bool RayHitsBox(const float lo[3], const float hi[3], const float o[3], const float invD[3], const float d[3],
                float tMin, float tMax)
{
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to these two planes never crosses them: it lies between them for all t or
        // for none.
        if (d[k] == 0.0f) {
            if (o[k] < lo[k] || o[k] > hi[k])
                return false;
            continue;
        }
        // The two planes of this axis bound the interval. With lo 2, hi 4, origin 0 and direction
        // 0.5 they lie at t = 4 and t = 8.
        float t0 = (lo[k] - o[k]) * invD[k];
        float t1 = (hi[k] - o[k]) * invD[k];
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax)
            return false;
    }
    return true;
}

// Two-sided ray-triangle test in double; the hit parameter t may be any real, the caller limits it.
bool RayHitsTriangle(const float a[3], const float b[3], const float c[3], const float o[3], const float d[3],
                     double& t)
{
    // Möller-Trumbore test: u and v are the weights of b and c at the hit. For a (0, 0, 0), b (1,
    // 0, 0), c (0, 1, 0), a ray from (0.25, 0.25, 1) along (0, 0, -1) gives det 1, u = v = 0.25
    // and t = 1.
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // Zero means the ray runs parallel to the plane or the triangle has no area. The sign is not
    // looked at, which makes the test two-sided.
    if (det == 0.0)
        return false;
    const double inv = 1.0 / det;
    const double s[3] = {double(o[0]) - a[0], double(o[1]) - a[1], double(o[2]) - a[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (!(u >= -kEdgeTolerance && u <= 1.0 + kEdgeTolerance))
        return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (!(v >= -kEdgeTolerance && u + v <= 1.0 + kEdgeTolerance))
        return false;
    t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    return std::isfinite(t);
}

} // namespace

CollisionModel3D::CollisionModel3D(bool isStatic) : static_(isStatic)
{
    SetIdentity(transform_);
    SetIdentity(inverse_);
}

CollisionModel3D* newCollisionModel3D(bool isStatic) { return new CollisionModel3D(isStatic); }

void CollisionModel3D::setTriangleNumber(int count)
{
    if (count > 0 && !finalized_)
        triangles_.reserve(static_cast<std::size_t>(count));
}

void CollisionModel3D::addTriangle(const float a[3], const float b[3], const float c[3])
{
    if (finalized_)
        return;
    Triangle t;
    for (int k = 0; k < 3; ++k) {
        t.a[k] = a[k];
        t.b[k] = b[k];
        t.c[k] = c[k];
    }
    triangles_.push_back(t);
}

void CollisionModel3D::addTriangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                                   float z3)
{
    const float a[3] = {x1, y1, z1}, b[3] = {x2, y2, z2}, c[3] = {x3, y3, z3};
    addTriangle(a, b, c);
}

void CollisionModel3D::finalize()
{
    if (finalized_)
        return;
    // Set before the empty check, so a model without triangles is closed too; its nodes_ stay
    // empty and rays miss it.
    finalized_ = true;
    const auto n = static_cast<std::uint32_t>(triangles_.size());
    if (n == 0)
        return;
    // The build rearranges order_ alone. triangles_ keeps the order of adding, which is what
    // getTriangleIndex reports.
    order_.resize(n);
    std::vector<float> centres(static_cast<std::size_t>(n) * 3);
    for (std::uint32_t i = 0; i < n; ++i) {
        order_[i] = i;
        const Triangle& t = triangles_[i];
        for (int k = 0; k < 3; ++k)
            centres[i * 3 + k] = (t.a[k] + t.b[k] + t.c[k]) * (1.0f / 3.0f);
    }
    nodes_.reserve(2 * (n / kLeafTriangles + 1));
    Build(0, n, centres, 0);
}

std::uint32_t CollisionModel3D::Build(std::uint32_t begin, std::uint32_t end, std::vector<float>& centres, int depth)
{
    // The slot is claimed before the children are built, which puts the left child at index + 1.
    // The node is filled in a local copy and stored last, since the recursion may reallocate
    // nodes_.
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    Node node{};
    float cLo[3], cHi[3];
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = cLo[k] = INFINITY;
        node.hi[k] = cHi[k] = -INFINITY;
    }
    for (std::uint32_t i = begin; i < end; ++i) {
        const Triangle& t = triangles_[order_[i]];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = std::min({node.lo[k], t.a[k], t.b[k], t.c[k]});
            node.hi[k] = std::max({node.hi[k], t.a[k], t.b[k], t.c[k]});
            cLo[k] = std::min(cLo[k], centres[order_[i] * 3 + k]);
            cHi[k] = std::max(cHi[k], centres[order_[i] * 3 + k]);
        }
    }
    // A little slack so the float slab test never rejects a ray the triangle test would accept.
    float pad = 0.0f;
    for (int k = 0; k < 3; ++k)
        pad = std::max({pad, std::fabs(node.lo[k]), std::fabs(node.hi[k])});
    // At coordinates up to 100 this is about 0.0001; the constant term keeps pad above zero when
    // the box sits at the origin.
    pad = pad * 1e-6f + 1e-30f;
    for (int k = 0; k < 3; ++k) {
        node.lo[k] -= pad;
        node.hi[k] += pad;
    }
    if (end - begin <= kLeafTriangles || depth >= kMaxDepth) {
        node.firstOrRight = begin;
        node.count = end - begin;
        nodes_[index] = node;
        return index;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (cHi[k] - cLo[k] > cHi[axis] - cLo[axis])
            axis = k;
    // Splitting by position rather than by coordinate leaves both halves non-empty even when all
    // centres coincide.
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [&](std::uint32_t l, std::uint32_t r) { return centres[l * 3 + axis] < centres[r * 3 + axis]; });
    Build(begin, mid, centres, depth + 1);
    node.firstOrRight = Build(mid, end, centres, depth + 1);
    node.count = 0;
    nodes_[index] = node;
    return index;
}

void CollisionModel3D::setTransform(const float matrix[16])
{
    if (static_)
        return;
    for (int i = 0; i < 16; ++i)
        transform_[i] = matrix[i];
    // A singular matrix, such as one with a zero scale, makes rays miss until an invertible one is
    // set.
    invertible_ = InvertAffine(transform_, inverse_);
}

bool CollisionModel3D::rayCollision(const float origin[3], const float direction[3], bool closest, float segMin,
                                    float segMax)
{
    // Clearing the index first makes the early return below a miss as well. The stored distance
    // and points keep their old values then.
    hitTriangle_ = -1;
    if (nodes_.empty() || !invertible_ || !(segMin <= segMax))
        return false;

    // An affine map keeps the ray parameter, so the world segment range holds in model space too.
    float o[3], d[3], invD[3];
    TransformPoint(inverse_, origin, o);
    // Not normalised again: under a scale of 2, direction (1, 0, 0) becomes (0.5, 0, 0), so from
    // origin 0 a surface at world x = 10, model x = 5, has t = 10 in both spaces.
    TransformDirection(inverse_, direction, d);
    for (int k = 0; k < 3; ++k)
        invD[k] = d[k] != 0.0f ? 1.0f / d[k] : 0.0f;

    // Shrinks with each accepted hit, so boxes farther away are skipped.
    double best = segMax;
    int bestTriangle = -1;
    // A descent leaves at most one waiting sibling per level, and inner nodes end at depth 63, so
    // at most 65 entries are in use.
    std::uint32_t stack[kMaxDepth + 2];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (!RayHitsBox(node.lo, node.hi, o, invD, d, segMin, static_cast<float>(best)))
            continue;
        if (node.count == 0) {
            stack[top++] = node.firstOrRight;
            // Pushed last so that the left child is visited first.
            stack[top++] = static_cast<std::uint32_t>(&node - nodes_.data()) + 1;
            continue;
        }
        for (std::uint32_t i = node.firstOrRight; i < node.firstOrRight + node.count; ++i) {
            const Triangle& tri = triangles_[order_[i]];
            double t;
            if (!RayHitsTriangle(tri.a, tri.b, tri.c, o, d, t) || t < segMin || t > best)
                continue;
            if (bestTriangle >= 0 && t == best && static_cast<int>(order_[i]) > bestTriangle)
                continue; // equal distances: the first triangle added wins, whatever the tree order
            best = t;
            bestTriangle = static_cast<int>(order_[i]);
            if (!closest)
                break;
        }
        // The break above only left the leaf; this one ends the walk, with whichever hit came
        // first in tree order.
        if (!closest && bestTriangle >= 0)
            break;
    }
    if (bestTriangle < 0)
        return false;

    hitTriangle_ = bestTriangle;
    hitDistance_ = static_cast<float>(best);
    for (int k = 0; k < 3; ++k) {
        hitModel_[k] = static_cast<float>(o[k] + best * d[k]);
        hitWorld_[k] = static_cast<float>(origin[k] + best * direction[k]);
    }
    return true;
}

bool CollisionModel3D::getCollisionPoint(float point[3], bool modelSpace) const
{
    if (hitTriangle_ < 0)
        return false;
    const float* src = modelSpace ? hitModel_ : hitWorld_;
    for (int k = 0; k < 3; ++k)
        point[k] = src[k];
    return true;
}
