/*
 * Implements the matrix, vector, plane, colour, ray-test and bounding-volume functions of D3DX on
 * the CPU. Vectors are rows multiplied from the left, so translation sits in the fourth row and
 * the leftmost matrix of a product applies first. Results are worked out in copies or temporaries
 * before the output is written, which lets an output alias an input. Most functions return the
 * output pointer so that calls can nest; those that may have no answer return nullptr, FALSE or an
 * error code instead. Nothing is kept between calls.
 */
#include "platform/d3dx9/D3DX9Math.h"

#include <cmath>
#include <cstddef>

namespace {

// Barycentric slack of the ray-triangle test: far below float input resolution, it only closes the crack a
// ray through a shared edge could otherwise fall into between two neighbouring triangles.
constexpr double kTriEdgeTolerance = 1e-9;

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    return *D3DXVec3Cross(&out, &a, &b);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

// Divides by the length: (3, 4, 0) has length 5 and gives (0.6, 0.8, 0). A zero vector stays zero
// instead of becoming NaN, and so does one so short that its squared length underflows to 0.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    const float len = std::sqrt(Dot(v, v));
    if (len == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / len, v.y / len, v.z / len};
}

// The stride is in bytes and runs from one position to the next, so positions can sit inside
// larger vertices: index 3 with stride 32 reads at byte 96. The index is widened before the
// multiplication to keep large buffers from wrapping at 32 bits where size_t is wider.
const D3DXVECTOR3& PositionAt(const D3DXVECTOR3* first, DWORD index, DWORD stride)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    return *reinterpret_cast<const D3DXVECTOR3*>(bytes + static_cast<std::size_t>(index) * stride);
}

// world * view * projection, a null matrix standing for identity.
D3DXMATRIX Combined(const D3DXMATRIX* world, const D3DXMATRIX* view, const D3DXMATRIX* projection)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // The order of these three steps matters: with row vectors the world matrix must come first
    // and the projection last.
    if (world)
        m = m * *world;
    if (view)
        m = m * *view;
    if (projection)
        m = m * *projection;
    return m;
}

} // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    *pOut = *pM1 * *pM2;
    return pOut;
}

namespace {

// Cofactor expansion in double: the camera inverts views with large translations.
struct Inverse4 {
    // The adjugate, not yet the inverse: each entry still has to be divided by det.
    double inv[16];
    double det;
};

// Leaves the division to the caller, who can test det first. For a diagonal of 2, 2, 2, 1 the
// first entry is 4 and det is 8, so the inverse starts with 4 / 8 = 0.5.
Inverse4 Invert(const D3DXMATRIX& mat)
{
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<const float*>(mat)[i];
    Inverse4 r{};
    double* o = r.inv;
    o[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    o[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    o[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    o[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    o[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    o[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    o[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    o[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    o[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    o[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    o[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    o[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    o[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    o[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    o[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    o[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first row, reusing the four cofactors in the first column of the
    // adjugate.
    r.det = a[0] * o[0] + a[1] * o[4] + a[2] * o[8] + a[3] * o[12];
    return r;
}

} // namespace

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM)
{
    const Inverse4 r = Invert(*pM);
    // Written before the singularity test, so the caller gets the determinant even when there is
    // no inverse.
    if (pDeterminant)
        *pDeterminant = static_cast<float>(r.det);
    // Only an exact zero counts as singular, so a nearly singular matrix still yields very large
    // entries. Finite floats cannot overflow these double products, so a non-finite determinant
    // means that the input held infinity or NaN. On failure pOut is left untouched.
    if (r.det == 0.0 || !std::isfinite(r.det))
        return nullptr;
    const double invDet = 1.0 / r.det;
    float* out = *pOut;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(r.inv[i] * invDet);
    return pOut;
}

float D3DXMatrixDeterminant(const D3DXMATRIX* pM) { return static_cast<float>(Invert(*pM).det); }

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    // Filled apart from the output, since transposing in place would read elements already
    // overwritten.
    D3DXMATRIX t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = pM->m[j][i];
    *pOut = t;
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, float sx, float sy, float sz)
{
    *pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

// Angles are in radians. A positive angle turns +Y towards +Z: at a quarter turn (0, 1, 0) becomes
// (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A positive angle turns +Z towards +X, which is why the minus sign sits in the first row here and
// not in the third.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A positive angle turns +X towards +Y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// The axis may have any length but zero, as it is normalised first; a zero axis would leave only
// cos(angle) on the diagonal. For the axis (0, 0, 1) the result equals D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pAxis, float angle)
{
    const D3DXVECTOR3 v = Normalized(*pAxis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *pOut = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                       t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                       t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return pOut;
}

// Roll about Z applies first, then pitch about X, then yaw about Y. The parameters are listed in
// the opposite order, so take care when passing them on.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, float yaw, float pitch, float roll)
{
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    *pOut = rz * rx * ry;
    return pOut;
}

// The camera axes fill the columns, which inverts the camera's rotation, and the fourth row moves
// the eye to the origin. With the eye at (0, 0, -5) looking at the origin and up (0, 1, 0), the
// origin lands at z = 5. The up vector must not be parallel to the view direction, or the x and y
// axes collapse to zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    const D3DXVECTOR3 z = Normalized(Sub(*pAt, *pEye));
    const D3DXVECTOR3 x = Normalized(Cross(*pUp, z));
    // Needs no normalising: z and x are already perpendicular unit vectors.
    const D3DXVECTOR3 y = Cross(z, x);
    *pOut = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(x, *pEye), -Dot(y, *pEye),
                       -Dot(z, *pEye), 1);
    return pOut;
}

// Maps view depth zNear to 0 and zFar to 1 after the division by w, which the 1 in the third row
// sets to the view z. With zNear 1 and zFar 101 the range is 1.01: z = 101 gives (102.01 - 1.01) /
// 101 = 1. The field of view is vertical and in radians; the aspect must not be zero and the two
// depths must differ.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    const float range = zFar / (zFar - zNear);
    *pOut = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, range, 1, 0, 0, -zNear * range, 0);
    return pOut;
}

// Maps left and right to -1 and 1, bottom and top to -1 and 1, and zNear and zFar to 0 and 1. For
// left 0 and right 800 the scale is 0.0025 and the offset -1, so x = 800 gives 1. Passing a bottom
// larger than the top flips y, which suits coordinates that run downwards. Opposite bounds must
// differ, since their differences are divisors.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, float left, float right, float bottom, float top,
                                       float zNear, float zFar)
{
    *pOut = D3DXMATRIX(2.0f / (right - left), 0, 0, 0, 0, 2.0f / (top - bottom), 0, 0, 0, 0,
                       1.0f / (zFar - zNear), 0, (left + right) / (left - right), (top + bottom) / (bottom - top),
                       zNear / (zNear - zFar), 1);
    return pOut;
}

// The centred case of the function above: left and right would be -width / 2 and width / 2, so the
// x and y offsets vanish.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, float width, float height, float zNear, float zFar)
{
    *pOut = D3DXMATRIX(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / (zFar - zNear), 0, 0, 0,
                       zNear / (zNear - zFar), 1);
    return pOut;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    *pOut = Normalized(*pV);
    return pOut;
}

// The factor s is not clamped; values outside 0 to 1 extrapolate along the line.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, float s)
{
    *pOut = D3DXVECTOR3(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y),
                        pV1->z + s * (pV2->z - pV1->z));
    return pOut;
}

// Treats the vector as a point with w = 1, so translation applies. The resulting w is returned
// without dividing by it.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXVECTOR3 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR4(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                        v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43, v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44);
    return pOut;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM)
{
    // Copied because pOut may be the same vector as pV.
    const D3DXVECTOR4 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR4(v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41,
                        v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42,
                        v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43,
                        v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44);
    return pOut;
}

// Divides by the transformed w, which projection matrices need and which changes nothing when w is
// 1. There is no guard for w = 0: such a point, level with the eye in a perspective view, comes
// out as infinity or NaN.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    *pOut = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return pOut;
}

// Leaves out the fourth row, so translation has no effect on directions. The result is not
// normalised, and under a non-uniform scale a surface normal stays perpendicular only if the
// caller passes the inverse transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXVECTOR3 v = *pV;
    const D3DXMATRIX& m = *pM;
    *pOut = D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                        v.x * m._13 + v.y * m._23 + v.z * m._33);
    return pOut;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    const D3DXMATRIX m = Combined(pWorld, pView, pProjection);
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, pV, &m);
    // Without a viewport the result stays in projected coordinates. With one, y is flipped because
    // screen rows run downwards: in an 800 by 600 viewport at the origin, (0.5, 0.5) becomes (600,
    // 150).
    if (pViewport) {
        const D3DVIEWPORT9& vp = *pViewport;
        c.x = static_cast<float>(vp.X) + (1.0f + c.x) * static_cast<float>(vp.Width) * 0.5f;
        c.y = static_cast<float>(vp.Y) + (1.0f - c.y) * static_cast<float>(vp.Height) * 0.5f;
        c.z = vp.MinZ + c.z * (vp.MaxZ - vp.MinZ);
    }
    *pOut = c;
    return pOut;
}

// Undoes D3DXVec3Project, viewport first and matrices second. A combined matrix without an inverse
// gives nullptr and leaves pOut unchanged.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    const D3DXMATRIX m = Combined(pWorld, pView, pProjection);
    D3DXMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 c = *pV;
    // Solves the three viewport equations of D3DXVec3Project backwards: (600, 150) in an 800 by
    // 600 viewport returns to (0.5, 0.5). Width, height and the depth range must not be zero, as
    // they are divisors.
    if (pViewport) {
        const D3DVIEWPORT9& vp = *pViewport;
        c.x = 2.0f * (c.x - static_cast<float>(vp.X)) / static_cast<float>(vp.Width) - 1.0f;
        c.y = 1.0f - 2.0f * (c.y - static_cast<float>(vp.Y)) / static_cast<float>(vp.Height);
        c.z = (c.z - vp.MinZ) / (vp.MaxZ - vp.MinZ);
    }
    D3DXVec3TransformCoord(pOut, &c, &inv);
    return pOut;
}

// Chooses d so that the given point satisfies the plane equation: point (0, 5, 0) with normal (0,
// 1, 0) gives (0, 1, 0, -5). The normal is used at the length it comes in.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal)
{
    *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -Dot(*pPoint, *pNormal));
    return pOut;
}

// The order of the points picks the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives
// (0, 0, 1), and swapping the last two reverses it. Points on one line have no normal and produce
// an all-zero plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                               const D3DXVECTOR3* pV3)
{
    const D3DXVECTOR3 n = Normalized(Cross(Sub(*pV2, *pV1), Sub(*pV3, *pV1)));
    const D3DXVECTOR3 p = *pV1;
    return D3DXPlaneFromPointNormal(pOut, &p, &n);
}

// Divides d along with the normal, so the plane stays where it is: (0, 2, 0, -10) becomes (0, 1,
// 0, -5). Afterwards the plane equation yields true distances.
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP)
{
    const D3DXPLANE p = *pP;
    const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (len == 0.0f)
        *pOut = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *pOut = D3DXPLANE(p.a / len, p.b / len, p.c / len, p.d / len);
    return pOut;
}

// Leaves out d because the argument is a direction, not a point.
float D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

// Treats the two points as an endless line, so the hit may lie outside the segment. For the plane
// (0, 1, 0, -5) and points at y = 10 and y = 8, t is 2.5 and the hit is at y = 5, past the second
// point. A line parallel to the plane, even one lying in it, gives nullptr.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                    const D3DXVECTOR3* pV2)
{
    const D3DXVECTOR3 v1 = *pV1;
    const D3DXVECTOR3 dir = Sub(*pV2, v1);
    const float denom = D3DXPlaneDotNormal(pP, &dir);
    if (denom == 0.0f)
        return nullptr;
    const float t = -D3DXPlaneDotCoord(pP, &v1) / denom;
    *pOut = D3DXVECTOR3(v1.x + t * dir.x, v1.y + t * dir.y, v1.z + t * dir.z);
    return pOut;
}

// Solves for the hit as p0 + u * e1 + v * e2, equal to the ray position plus t times its
// direction. For the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) and a ray from (0.25, 0.25, -2)
// along (0, 0, 1), u and v are 0.25 and t is 2. Both faces count, since the sign of det is not
// tested. The direction need not be a unit vector; t is measured in multiples of its length.
BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* pRayPos, const D3DXVECTOR3* pRayDir, float* pU, float* pV, float* pDist)
{
    // Double precision: products of floats are exact, so points on an edge land on it.
    struct V {
        double x, y, z;
    };
    const auto make = [](const D3DXVECTOR3& a) { return V{a.x, a.y, a.z}; };
    const auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto cross = [](V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    const auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };

    const V o = make(*p0);
    const V e1 = sub(make(*p1), o);
    const V e2 = sub(make(*p2), o);
    const V dir = make(*pRayDir);
    const V pvec = cross(dir, e2);
    const double det = dot(e1, pvec);
    if (det == 0.0)
        return FALSE; // parallel to the plane, or a degenerate triangle
    const double invDet = 1.0 / det;
    const V tvec = sub(make(*pRayPos), o);
    const double u = dot(tvec, pvec) * invDet;
    if (u < -kTriEdgeTolerance || u > 1.0 + kTriEdgeTolerance)
        return FALSE;
    const V qvec = cross(tvec, e1);
    const double v = dot(dir, qvec) * invDet;
    // The limit is on u + v, not on v alone, because the third edge runs from p1 to p2, where the
    // two weights add up to 1.
    if (v < -kTriEdgeTolerance || u + v > 1.0 + kTriEdgeTolerance)
        return FALSE;
    const double t = dot(e2, qvec) * invDet;
    // Discards triangles behind the ray's start; a start on the triangle itself still counts as a
    // hit.
    if (t < 0.0)
        return FALSE;
    // Each output is optional, and all are left untouched on a miss.
    if (pU)
        *pU = static_cast<float>(u);
    if (pV)
        *pV = static_cast<float>(v);
    if (pDist)
        *pDist = static_cast<float>(t);
    return TRUE;
}

// Narrows the stretch of the ray that lies between the box's two planes on each axis; the box is
// hit if something remains after all three. From (-1, 0.5, 0.5) along +X, a box from 0 to 1 leaves
// t between 1 and 2.
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax, const D3DXVECTOR3* pRayPosition,
                       const D3DXVECTOR3* pRayDirection)
{
    const float lo[3] = {pMin->x, pMin->y, pMin->z};
    const float hi[3] = {pMax->x, pMax->y, pMax->z};
    const float o[3] = {pRayPosition->x, pRayPosition->y, pRayPosition->z};
    const float d[3] = {pRayDirection->x, pRayDirection->y, pRayDirection->z};
    // Starting at 0 rules out boxes behind the ray and lets a ray that begins inside count as a
    // hit.
    float tNear = 0.0f;
    float tFar = INFINITY;
    for (int i = 0; i < 3; ++i) {
        // Handled apart from the divisions, which could give 0 / 0 for an origin on a face. A ray
        // parallel to these planes hits only if it already runs between them.
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return FALSE;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i];
        float t1 = (hi[i] - o[i]) / d[i];
        // A negative direction meets the high plane first, so the two distances trade places.
        if (t0 > t1) {
            const float tmp = t0;
            t0 = t1;
            t1 = tmp;
        }
        if (t0 > tNear)
            tNear = t0;
        if (t1 < tFar)
            tFar = t1;
        if (tNear > tFar)
            return FALSE;
    }
    return TRUE;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* pCenter, float radius, const D3DXVECTOR3* pRayPosition,
                          const D3DXVECTOR3* pRayDirection)
{
    // |o + t d - c|^2 = r^2: a t^2 + 2 b t + c = 0; a hit needs a real root at t >= 0.
    const D3DXVECTOR3 diff = Sub(*pRayPosition, *pCenter);
    // With the origin 3 units before a unit sphere and a unit direction at its centre, a = 1, b =
    // -3 and c = 8, so the final test sees 9 - 8 = 1 and reports a hit.
    const float a = Dot(*pRayDirection, *pRayDirection);
    const float b = Dot(diff, *pRayDirection);
    const float c = Dot(diff, diff) - radius * radius;
    // Tested before the direction, so an origin inside counts even when the direction is zero.
    if (c <= 0.0f)
        return TRUE; // origin inside or on the sphere
    if (a == 0.0f || b >= 0.0f)
        return FALSE; // no direction, or heading away
    // Here c > 0 and b < 0, so real roots are both positive and the discriminant alone decides.
    // Zero means that the ray just touches the sphere, which counts.
    return b * b - a * c >= 0.0f ? TRUE : FALSE;
}

// Seeds both corners with the first vertex, so the box does not stretch to include the origin. The
// outputs are written only after the last vertex has been read, and not at all when the arguments
// are refused.
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* pFirstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* pMin, D3DXVECTOR3* pMax)
{
    if (!pFirstPosition || !pMin || !pMax || numVertices == 0)
        return D3DERR_INVALIDCALL;
    D3DXVECTOR3 lo = PositionAt(pFirstPosition, 0, stride);
    D3DXVECTOR3 hi = lo;
    for (DWORD i = 1; i < numVertices; ++i) {
        const D3DXVECTOR3& p = PositionAt(pFirstPosition, i, stride);
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not
        // spoil the box.
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    *pMin = lo;
    *pMax = hi;
    return D3D_OK;
}

// Centres the sphere on the average position and reaches out to the farthest vertex. It encloses
// the points up to rounding but need not be the smallest such sphere: x values 0, 0 and 10 give
// centre 3.33 and radius 6.67, where 5 would do. Repeated vertices pull the centre towards them.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* pFirstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* pCenter, float* pRadius)
{
    if (!pFirstPosition || !pCenter || !pRadius || numVertices == 0)
        return D3DERR_INVALIDCALL;
    // Summed in double so that small coordinates are not lost against a large running total.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3& p = PositionAt(pFirstPosition, i, stride);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    const D3DXVECTOR3 centre(static_cast<float>(sx / numVertices), static_cast<float>(sy / numVertices),
                             static_cast<float>(sz / numVertices));
    // Compares squared distances, so one square root after the loop is enough.
    float radiusSq = 0.0f;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 d = Sub(PositionAt(pFirstPosition, i, stride), centre);
        radiusSq = std::fmax(radiusSq, Dot(d, d));
    }
    *pCenter = centre;
    *pRadius = std::sqrt(radiusSq);
    return D3D_OK;
}

// Blends alpha like the other channels, and clamps neither s nor the result.
D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, float s)
{
    *pOut = D3DXCOLOR(pC1->r + s * (pC2->r - pC1->r), pC1->g + s * (pC2->g - pC1->g), pC1->b + s * (pC2->b - pC1->b),
                      pC1->a + s * (pC2->a - pC1->a));
    return pOut;
}
