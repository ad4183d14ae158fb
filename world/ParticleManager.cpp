/*
 * Moves sparks, dust and flames and draws them as textured quads. Live particles sit packed at the
 * front of fixed arrays. Update lets the emitters give birth to sparks, then ages and compacts
 * each array and fills the vertex buffers; Draw uses the buffers and counts that Update left
 * behind, so it has to come after it. Sparks are written to their locked buffer while they are
 * updated, whereas dust and flames first go through pointer lists sorted by distance. Particles
 * may hold a raw pointer to an owner, which RemoveSparksOf has to clear before that object goes.
 */
#include "world/ParticleManager.h"

#include "engine/BufferUpload.h"
#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "engine/NameTables.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"
#include "world/EffectSections.h"
#include "world/StaticObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

CParticleManager g_ParticleManager;

namespace {

constexpr const char* kSparkTextureFile = "Data/Effects/Sparks/Sparks.bmp";
constexpr const char* kDustTextureFile = "Data/Effects/Dusts/Dusts.dds";
constexpr const char* kFlameTextureFile = "Data/Effects/Flames/Flame.dds";
constexpr UINT kStride = sizeof(LightVertex);
constexpr int kQuadVertices = 4 * CParticleManager::kQuadCapacity;
constexpr int kQuadIndices = 6 * CParticleManager::kQuadCapacity;

constexpr float kEmitterRange = 120.0f; // an emitter this far from the eye stops for good
constexpr float kEmitterPeriod = 0.1f;
constexpr float kDrawRange = 60.0f;     // particles are drawn (and dust and flames live) this near
constexpr float kFadeStart = 45.0f;

// Corner order top-right, bottom-right, top-left, bottom-left; the atlas corner of each.
constexpr float kCornerX[4] = {1.0f, 1.0f, -1.0f, -1.0f};
constexpr float kCornerY[4] = {1.0f, -1.0f, 1.0f, -1.0f};
constexpr float kTemplateU[4] = {0.001f, 0.001f, 0.999f, 0.999f};
constexpr float kTemplateV[4] = {0.001f, 0.999f, 0.001f, 0.999f};
// One cell of the four by four spark sheet, added to the corner of the current frame. Dust and
// flames use the whole texture through the template coordinates above.
constexpr float kAtlasU[4] = {0.0f, 0.0f, 0.25f, 0.25f};
constexpr float kAtlasV[4] = {0.0f, 0.25f, 0.0f, 0.25f};

const CWorldCamera* Camera() { return g_Game.currentCamera; }

bool IsVisible(const float* centre, float radius)
{
    const CWorldCamera* camera = Camera();
    const D3DXVECTOR3 c(centre[0], centre[1], centre[2]);
    return camera && camera->IsSphereVisible(&c, radius);
}

// Without a camera the distance is 0, so emitters are not stopped for being far away, while
// IsVisible answers false and nothing gets drawn.
float EyeDistance(const float* p)
{
    const CWorldCamera* camera = Camera();
    if (!camera)
        return 0.0f;
    const D3DXVECTOR3 c(p[0], p[1], p[2]);
    return GetDistance(&c, &camera->eye);
}

// Gives whole multiples of step from 0 to (range - 1) * step: Random01(101, 0.002f) runs from 0 to
// 0.2.
float Random01(int range, float step) { return static_cast<float>(std::rand() % range) * step; }

// A unit vector in the xy plane. Both components run from -offset upwards, and a draw of exactly
// zero is repeated because it has no direction to normalise. The length drawn is lost, so 5000
// with step 1 differs from 1 with step 0.001 only in how finely the angles are spread.
void RandomAxis(float* axis, int range, float offset, float scale)
{
    D3DXVECTOR3 v;
    do {
        v = D3DXVECTOR3(Random01(range, scale) - offset, Random01(range, scale) - offset, 0.0f);
    } while (v.x == 0.0f && v.y == 0.0f);
    NormalizeVector(&v, &v);
    axis[0] = v.x;
    axis[1] = v.y;
    axis[2] = v.z;
}

// Clamped after scaling, so a colour outside 0 to 1 ends at 0 or 255 instead of spilling into the
// next channel. Fractions are cut off: 0.5 gives 127.
unsigned Byte(float v) { return static_cast<unsigned>(std::clamp(static_cast<int>(v * 255.0f), 0, 255)); }

std::uint32_t Argb(const float* c) { return D3DCOLOR_ARGB(Byte(c[3]), Byte(c[0]), Byte(c[1]), Byte(c[2])); }

void TransformPoint(float* out, const float* p, const D3DXMATRIX& m)
{
    // Copied out first, so out and p may be the same array.
    const float x = p[0], y = p[1], z = p[2];
    out[0] = x * m._11 + y * m._21 + z * m._31 + m._41;
    out[1] = x * m._12 + y * m._22 + z * m._32 + m._42;
    out[2] = x * m._13 + y * m._23 + z * m._33 + m._43;
}

// The base colour of dust and flames: the brightened colour limited to 1, with the given alpha.
void BaseColour(float* out, const float* colour)
{
    const float k = Random01(101, 0.002f);
    D3DXCOLOR c(colour[0] + k, colour[1] + k, colour[2] + k, colour[3] + 1.0f);
    LimitColor(&c, &c, 1.0f);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = colour[3];
}

float RandomSpin()
{
    // The draw lies in -0.3 to 0.3 and is pushed 0.2 away from zero, giving -0.5 to -0.2 or 0.2 to
    // 0.5, so no puff hangs without turning.
    const float spin = Random01(601, 0.001f) - 0.3f;
    return spin < 0.0f ? spin - 0.2f : spin + 0.2f;
}

// What dust and flames are born with alike, in the order the random numbers are drawn.
template <typename T> void BirthPuff(T& p, float size, float life, float growth, const float* colour)
{
    // The caller has already reset the record and fills in position and velocity itself.
    p.active = 1;
    p.spin = RandomSpin();
    p.life = life;
    p.size = size;
    p.growth = growth;
    BaseColour(p.baseColour, colour);
    std::memcpy(p.colour, p.baseColour, sizeof(p.colour));
    RandomAxis(p.axis, 10001, 5000.0f, 1.0f);
}

// The axis turned about the view direction by angle: the second row of Rz(angle) times the look matrix.
void TurnAxis(float* axis, const float* position, float angle)
{
    const CWorldCamera* camera = Camera();
    if (!camera)
        return;
    const D3DXVECTOR3 p(position[0], position[1], position[2]), up(axis[0], axis[1], axis[2]);
    D3DXMATRIX look;
    BuildLookMatrix(&look, &p, &camera->eye, &up);
    const float s = std::sin(angle), c = std::cos(angle);
    // At angle 0 this is row 1, the old axis squared up to the view direction; at a quarter turn
    // it is minus row 0. The result is the next frame's starting axis, so the caller passes only
    // the turn for this frame.
    for (int k = 0; k < 3; ++k)
        axis[k] = -s * look.m[0][k] + c * look.m[1][k];
}

// Dust and flames share the distance rules: the fade f scaled by distance; false when the particle dies.
bool ApplyDistanceFade(const float* position, float size, float* cameraDistance, float* f)
{
    // Measured from the near side of the puff rather than its centre. The same value is the
    // sorting key later.
    const float d = std::max(EyeDistance(position) - 0.5f * size, 0.0f);
    *cameraDistance = d;
    if (d > kDrawRange)
        return false;
    // Falls in a straight line from 1 at 45 to 0 at 60, so 52.5 gives one half and nothing
    // vanishes abruptly at the limit.
    if (d > kFadeStart)
        *f *= 1.0f - (d - kFadeStart) / (kDrawRange - kFadeStart);
    // Thins a puff out as the eye comes close to it. Since d is not negative, size is above zero
    // whenever this divides. Within half its size d is 0, the fade becomes 0, and the callers
    // remove the puff.
    if (d < size)
        *f *= d / size;
    return true;
}

// With a life of 2 the result is 1 up to age 1, 0.5 at 1.5 and close to 0 just before 2.
float SecondHalfFade(float age, float life)
{
    return age > 0.5f * life ? 1.0f - (age - 0.5f * life) / (0.5f * life) : 1.0f;
}

// Farthest first. A stable O(n log n) sort: the same order as a selection sort for distinct distances, and
// with 256 entries the quadratic one cost most of the frame's particle time.
template <typename T> void SortFarthestFirst(T** list, int count)
{
    std::stable_sort(list, list + count, [](const T* a, const T* b) { return a->cameraDistance > b->cameraDistance; });
}

// The list may hold at most kQuadCapacity entries, as nothing here checks it against the buffer's
// size. The corners are not turned to the eye at this point: position is only an offset, and the
// particle's centre and axis travel with each vertex.
template <typename T> void WriteQuads(IDirect3DVertexBuffer9* buffer, T* const* list, int count)
{
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        return;
    auto* v = static_cast<LightVertex*>(data);
    for (int q = 0; q < count; ++q) {
        const T& p = *list[q];
        const float s = p.size;
        const std::uint32_t colour = Argb(p.colour);
        for (int c = 0; c < 4; ++c) {
            LightVertex& out = v[4 * q + c];
            out.position[0] = kCornerX[c] * s;
            out.position[1] = kCornerY[c] * s;
            out.position[2] = 0.5f * s;
            out.diffuse = colour;
            out.uv[0] = kTemplateU[c];
            out.uv[1] = kTemplateV[c];
            std::memcpy(out.centre, p.position, sizeof(out.centre));
            std::memcpy(out.axis, p.axis, sizeof(out.axis));
        }
    }
    buffer->Unlock();
}

// Removes every entry for which keep() is false by moving the last live one into its place, which is then
// examined in turn.
template <typename T, typename F> void Compact(T* items, std::int32_t& count, F keep)
{
    // keep() runs exactly once for each live entry, which matters because the update functions
    // passed in advance the age. With a, b, c and b failing, c moves to slot 1, the count becomes
    // 2 and c is examined next.
    for (int i = 0; i < count;) {
        if (keep(items[i])) {
            ++i;
            continue;
        }
        --count;
        items[i] = items[count];
        // The vacated slot is reset so that it keeps no owner pointer. If the failing entry was
        // the last one, it was copied onto itself just before.
        items[count] = T{};
    }
}

} // namespace

// Makes only the buffers that are still null, so it can run again after Release. The result is 1
// in every case; Update and Draw check the buffers for null themselves.
int CParticleManager::Init()
{
    sparkTexture = g_Render.LoadTexture(kSparkTextureFile, 0, D3DPOOL_MANAGED);
    dustTexture = g_Render.LoadTexture(kDustTextureFile, 0, D3DPOOL_MANAGED);
    flameTexture = g_Render.LoadTexture(kFlameTextureFile, 0, D3DPOOL_MANAGED);

    // Static to keep arrays of this size off the stack. The indices are 16-bit, so kQuadCapacity
    // can't go above 16384 quads of four vertices.
    static LightVertex quadTemplate[kQuadVertices];
    static std::uint16_t indices[kQuadIndices];
    for (int q = 0; q < kQuadCapacity; ++q) {
        for (int c = 0; c < 4; ++c) {
            LightVertex& v = quadTemplate[4 * q + c];
            v = LightVertex{{kCornerX[c], kCornerY[c], 0.25f}, 0xFFFFFFFFu, {kTemplateU[c], kTemplateV[c]},
                            {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        }
        WriteQuadIndices(indices + 6 * q, q);
    }

    if (IDirect3DDevice9* device = g_Render.device) {
        for (IDirect3DVertexBuffer9** buffer : {&sparkBuffer, &dustBuffer, &flameBuffer})
            if (!*buffer)
                *buffer = CreateFilledVertexBuffer(device, quadTemplate, sizeof(quadTemplate), 0, kVertexFvf,
                                                   D3DPOOL_MANAGED);
        if (!indexBuffer)
            indexBuffer = CreateFilledIndexBuffer(device, indices, sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    }
    sparkCount = sparkQuadCount = dustCount = dustDrawCount = flameCount = flameDrawCount = 0;
    return 1;
}

// Callers vouch for the pointers. With an owner, velocity is not a speed but a point in the
// owner's own space, which UpdateSpark transforms each frame. A spark that finds the array full is
// dropped.
void CParticleManager::BirthSpark(const float* position, const float* velocity, float size, const float* colour,
                                  CStaticObject* owner)
{
    if (sparkCount >= kMaxSparks)
        return;
    Spark& s = sparks[sparkCount++];
    s = Spark{};
    s.active = 1;
    std::memcpy(s.position, position, sizeof(s.position));
    std::memcpy(s.velocity, velocity, sizeof(s.velocity));
    s.size = size;
    std::memcpy(s.colour, colour, sizeof(s.colour));
    s.owner = owner;
    RandomAxis(s.axis, 2001, 1.0f, 0.001f);
    // Lives 0.4 to 0.6, counted in the same unit as the frame time.
    s.life = Random01(101, 0.002f) + 0.4f;
    s.age = 0.0f;
}

void CParticleManager::AddSpark(const float* position, const float* velocity, float size, const float* colour,
                                CStaticObject* owner)
{
    if (position && velocity && colour)
        BirthSpark(position, velocity, size, colour, owner);
}

// Returns the slot for StopEmitter, or -1 when a pointer is null or every slot is in use. The
// index is good only while the emitter is active: Update frees the slot once the eye is too far
// away, and a later start may take it.
int CParticleManager::StartEmitter(const float* position, const float* velocity, float size, const float* colour)
{
    if (!position || !velocity || !colour)
        return -1;
    for (int i = 0; i < kMaxEmitters; ++i) {
        SparkEmitter& e = emitters[i];
        if (e.active)
            continue;
        e = SparkEmitter{};
        e.active = 1;
        std::memcpy(e.position, position, sizeof(e.position));
        std::memcpy(e.velocity, velocity, sizeof(e.velocity));
        e.size = size;
        std::memcpy(e.colour, colour, sizeof(e.colour));
        return i;
    }
    return -1;
}

void CParticleManager::StopEmitter(int index)
{
    // The range test also lets a caller pass on the -1 of a start that failed.
    if (index >= 0 && index < kMaxEmitters)
        emitters[index].active = 0;
}

// Has to be called before the owner is destroyed, because the next update would read its world
// matrix through the raw pointer.
void CParticleManager::RemoveSparksOf(const CStaticObject* owner)
{
    if (!owner)
        return;
    Compact(sparks, sparkCount, [owner](const Spark& s) { return s.owner != owner; });
    // Smoke it carried goes on by itself rather than following a car that is gone.
    for (int i = 0; i < flameCount; ++i)
        if (flames[i].owner == owner) {
            flames[i].owner = nullptr;
            // On a vehicle this held a point in the car's space; left in place it would now be
            // taken for a speed and fling the smoke away.
            std::memset(flames[i].velocity, 0, sizeof(flames[i].velocity));
        }
}

void CParticleManager::AddDust(const float* position, const float* velocity, float size, float life, float growth,
                               const float* colour)
{
    if (dustCount >= kMaxDusts || !position || !velocity || !colour)
        return;
    Dust& d = dusts[dustCount++];
    d = Dust{};
    std::memcpy(d.position, position, sizeof(d.position));
    std::memcpy(d.velocity, velocity, sizeof(d.velocity));
    BirthPuff(d, size, life, growth, colour);
}

void CParticleManager::AddFlame(const float* position, const float* velocity, float size, float life, float growth,
                                const float* colour, int hot, CStaticObject* owner)
{
    if (flameCount >= kMaxFlames || !position || !velocity || !colour)
        return;
    Flame& f = flames[flameCount++];
    f = Flame{};
    BirthPuff(f, size, life, growth, colour);
    // The birthplace is kept apart from position, which is worked out anew each frame while the
    // flame rides on a vehicle.
    std::memcpy(f.anchor, position, sizeof(f.anchor));
    std::memcpy(f.position, position, sizeof(f.position));
    std::memcpy(f.velocity, velocity, sizeof(f.velocity));
    f.owner = owner;
    f.hot = hot;
}

// Returns false when the spark is finished, which makes Compact remove it. A null quads means the
// buffer could not be locked: sparks then still age and move, but none is written.
bool CParticleManager::UpdateSpark(Spark& s, float dt, void* quads)
{
    s.age += dt;
    if (s.age >= s.life || s.size < 0.1f) {
        s.active = 0;
        s.owner = nullptr;
        return false;
    }
    if (s.owner) {
        TransformPoint(s.position, s.velocity, s.owner->world);
    } else {
        // Slows the spark by the share dt each frame: 0.02 leaves 98 percent. The limit at 0 stops
        // a frame longer than 1 from reversing the direction.
        const float drag = std::max(1.0f - dt, 0.0f);
        for (int k = 0; k < 3; ++k) {
            s.position[k] += s.velocity[k] * dt;
            s.velocity[k] *= drag;
        }
    }
    // The growth rate falls from 3 at birth to 0 at the end. At half life it is 1.5, so a frame of
    // 0.02 multiplies the size by 1.03.
    s.size *= 1.0f + dt * (3.0f - 3.0f * s.age / s.life);

    // A spark out of view or too far away is only left out of the buffer. It lives on and may show
    // up again, unlike dust and flames, which die beyond the draw range.
    if (!quads || sparkQuadCount >= kQuadCapacity || !IsVisible(s.position, s.size) ||
        EyeDistance(s.position) > kDrawRange)
        return true;
    // Age is below life here, so the frame stays within 0 to 15. At 40 percent of its life a spark
    // shows frame 6: column 2, row 1, that is u 0.5 and v 0.25.
    const int frame = static_cast<int>(std::min(16.0f * s.age / s.life, 16.0f));
    const float u = static_cast<float>(frame % 4) * 0.25f, v = static_cast<float>(frame / 4) * 0.25f;
    // Starts white-hot and reaches its own colour at half life, then dims to black. Sparks are
    // blended by plain addition, where black adds nothing, so the colour does the fading and alpha
    // stays at 1.
    const float heat = std::max(1.0f - s.age / (0.5f * s.life), 0.0f);
    const float dim = s.age > 0.5f * s.life ? 1.0f - (s.age - 0.5f * s.life) / (0.5f * s.life) : 1.0f;
    const float rgb[4] = {std::min(s.colour[0] + heat, 1.0f) * dim, std::min(s.colour[1] + heat, 1.0f) * dim,
                          std::min(s.colour[2] + heat, 1.0f) * dim, 1.0f};
    const std::uint32_t colour = Argb(rgb);
    LightVertex* out = static_cast<LightVertex*>(quads) + 4 * sparkQuadCount;
    for (int c = 0; c < 4; ++c) {
        LightVertex& vtx = out[c];
        vtx.position[0] = kCornerX[c] * s.size;
        vtx.position[1] = kCornerY[c] * s.size;
        vtx.position[2] = 0.25f * s.size;
        vtx.diffuse = colour;
        vtx.uv[0] = u + kAtlasU[c];
        vtx.uv[1] = v + kAtlasV[c];
        std::memcpy(vtx.centre, s.position, sizeof(vtx.centre));
        std::memcpy(vtx.axis, s.axis, sizeof(vtx.axis));
    }
    ++sparkQuadCount;
    return true;
}

// Out of view, dust still ages, drifts and grows, but skips the fading, turning and listing. In
// view it dies when its life is over, when it is beyond the draw range or when its fade reaches 0.
bool CParticleManager::UpdateDust(Dust& d, float dt)
{
    d.age += dt;
    if (d.age >= d.life) {
        d.active = 0;
        return false;
    }
    const float drag = std::max(1.0f - dt, 0.0f);
    for (int k = 0; k < 3; ++k) {
        d.position[k] += d.velocity[k] * dt;
        d.velocity[k] *= drag;
    }
    d.size += d.growth * dt;
    if (!IsVisible(d.position, d.size))
        return true; // alive, not drawn
    // Starts from the base colour every frame; fading last frame's result would multiply the fades
    // together.
    std::memcpy(d.colour, d.baseColour, sizeof(d.colour));
    float f = SecondHalfFade(d.age, d.life);
    if (!ApplyDistanceFade(d.position, d.size, &d.cameraDistance, &f)) {
        d.active = 0;
        return false;
    }
    d.colour[3] = d.baseColour[3] * f;
    if (f <= 0.0f) {
        d.active = 0;
        return false;
    }
    // A spin of 0.2 to 0.5 times 5 turns the puff by 1 to 2.5 radians per unit of frame time.
    TurnAxis(d.axis, d.position, d.spin * dt * 5.0f);
    // The pointer stays valid for the rest of the pass, since Compact only moves entries it has
    // not visited yet.
    if (dustDrawCount < kMaxDusts)
        dustDrawList[dustDrawCount++] = &d;
    return true;
}

bool CParticleManager::UpdateFlame(Flame& f, float dt)
{
    f.age += dt;
    if (f.age >= f.life) {
        f.active = 0;
        f.owner = nullptr;
        return false;
    }
    // Only a vehicle carries its flames along, with velocity as a point in the car's space. With
    // another owner or none, velocity is a speed, and unlike dust it is not slowed.
    if (f.owner && f.owner->typeCode == GTYPE_VEHICLE) {
        TransformPoint(f.position, f.velocity, f.owner->world);
        // Grows from 0 to 0.5 over the life. At half life it is 0.25, so if the car's point has
        // moved 8 units from the birthplace, the flame sits 6 units from it.
        const float back = 0.5f * f.age / f.life; // trails behind the moving car
        for (int k = 0; k < 3; ++k)
            f.position[k] += (f.anchor[k] - f.position[k]) * back;
    } else {
        for (int k = 0; k < 3; ++k)
            f.position[k] += f.velocity[k] * dt;
    }
    f.size += f.growth * dt;
    if (!IsVisible(f.position, f.size))
        return true;
    std::memcpy(f.colour, f.baseColour, sizeof(f.colour));
    float fade = 1.0f;
    if (f.hot) {
        // A hot flame starts at (1, 1, 0.5) and blends into its own colour by half life. At a
        // quarter of its life h is 0.5, and a red of 0.2 shows as 0.6.
        const float h = f.age < 0.5f * f.life ? 1.0f - f.age / (0.5f * f.life) : 0.0f;
        D3DXCOLOR c(f.colour[0] * (1.0f - h) + h, f.colour[1] * (1.0f - h) + h, f.colour[2] * (1.0f - h) + 0.5f * h,
                    f.colour[3] * (1.0f - h) + 1.0f);
        LimitColor(&c, &c, 1.0f);
        f.colour[0] = c.r;
        f.colour[1] = c.g;
        f.colour[2] = c.b;
        f.colour[3] = c.a;
        // Fades in over the first fifth of its life.
        if (f.age <= 0.2f * f.life)
            fade = f.age / (0.2f * f.life);
    }
    fade *= SecondHalfFade(f.age, f.life);
    if (!ApplyDistanceFade(f.position, f.size, &f.cameraDistance, &fade)) {
        f.active = 0;
        f.owner = nullptr;
        return false;
    }
    // Colour and alpha are both scaled, and the blending multiplies them, so a fade of 0.5 leaves
    // a quarter of the flame's light.
    for (int k = 0; k < 3; ++k)
        f.colour[k] *= fade;
    f.colour[3] = f.baseColour[3] * fade;
    if (fade <= 0.0f) {
        f.active = 0;
        f.owner = nullptr;
        return false;
    }
    TurnAxis(f.axis, f.position, f.spin * dt * 5.0f);
    if (flameDrawCount < kMaxFlames)
        flameDrawList[flameDrawCount++] = &f;
    return true;
}

void CParticleManager::Update()
{
    const float dt = g_GameTimer.frameTime;

    for (SparkEmitter& e : emitters) {
        if (!e.active)
            continue;
        // Tested before visibility, so an emitter behind the viewer is stopped as well.
        if (EyeDistance(e.position) > kEmitterRange) {
            e.active = 0;
            continue;
        }
        // The timer stands still while the emitter is out of view and carries on from there later.
        if (!IsVisible(e.position, 2.0f * e.size))
            continue;
        e.timer += dt;
        if (e.timer >= kEmitterPeriod) {
            BirthSpark(e.position, e.velocity, e.size, e.colour, nullptr);
            // Reset rather than reduced by the period, so a long frame yields one spark and not a
            // burst.
            e.timer = 0.0f;
        }
    }

    // The lock is held through the whole spark pass, because UpdateSpark writes straight into it.
    // If it fails, the quad count stays 0 and Draw skips the sparks.
    void* quads = nullptr;
    if (sparkBuffer && FAILED(sparkBuffer->Lock(0, 0, &quads, D3DLOCK_DISCARD)))
        quads = nullptr;
    sparkQuadCount = 0;
    Compact(sparks, sparkCount, [&](Spark& s) { return UpdateSpark(s, dt, quads); });
    if (quads)
        sparkBuffer->Unlock();

    // The draw lists point into the arrays, so they are built after each array has settled: a particle
    // moved into a hole is updated (and listed) at its new place.
    dustDrawCount = 0;
    Compact(dusts, dustCount, [&](Dust& d) { return UpdateDust(d, dt); });
    flameDrawCount = 0;
    Compact(flames, flameCount, [&](Flame& f) { return UpdateFlame(f, dt); });

    if (dustDrawCount > 0) {
        SortFarthestFirst(dustDrawList, dustDrawCount);
        WriteQuads(dustBuffer, dustDrawList, dustDrawCount);
    }
    if (flameDrawCount > 0) {
        SortFarthestFirst(flameDrawList, flameDrawCount);
        WriteQuads(flameBuffer, flameDrawList, flameDrawCount);
    }
}

// Relies on Draw for the technique, matrix, vertex format and index buffer. Only the blending,
// texture and vertex stream change from one list to the next.
void CParticleManager::DrawList(IDirect3DVertexBuffer9* buffer, int textureId, int quadCount, bool additive)
{
    IDirect3DDevice9* device = g_Render.device;
    ID3DXEffect* effect = g_Render.effect;
    if (quadCount <= 0 || !buffer)
        return;
    // Addition gives the same sum in any order, so sparks need no sorting; alpha blending does
    // not, which is why the other two lists are sorted.
    if (additive)
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    else
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    g_Render.SetEffectTexture("texBaseMap1", g_Render.GetTexture(textureId));
    device->SetStreamSource(0, buffer, 0, kStride);
    UINT passes = 0;
    if (SUCCEEDED(effect->Begin(&passes, 0))) {
        effect->BeginPass(0);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(quadCount * 4), 0,
                                     static_cast<UINT>(quadCount * 2));
        effect->EndPass();
        effect->End();
    }
    g_Render.AddTriangleCount(quadCount * 2);
}

void CParticleManager::Draw()
{
    IDirect3DDevice9* device = g_Render.device;
    const CWorldCamera* camera = Camera();
    if (!g_Render.shaderVS11 || !device || !g_Render.effect || !camera || !indexBuffer)
        return;
    if (sparkQuadCount <= 0 && dustDrawCount <= 0 && flameDrawCount <= 0)
        return;
    g_Render.SetTechnique("techDirectLights", 0);
    const D3DXMATRIX viewProj = camera->view * camera->projection;
    g_Render.effect->SetMatrix("matViewProj", &viewProj);
    g_Render.SetZEnable(1);
    // Depth is tested but not written: solid things still hide the quads, while overlapping quads
    // don't cut holes into each other.
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    g_Render.SetAlphaBlend(1);
    // The quads face the eye wound clockwise, so the scene's culling would remove every one of them.
    g_Render.SetCullMode(D3DCULL_NONE);
    device->SetFVF(kVertexFvf);
    device->SetIndices(indexBuffer);
    DrawList(sparkBuffer, sparkTexture, sparkQuadCount, true);
    DrawList(dustBuffer, dustTexture, dustDrawCount, false);
    DrawList(flameBuffer, flameTexture, flameDrawCount, false);
    // Only the culling is put back. Depth writing and lighting stay off and blending stays on for
    // whatever is drawn next.
    g_Render.SetCullMode(static_cast<D3DCULL>(g_Render.savedCullMode));
}

// Forgets all particles and emitters but keeps textures and buffers. Emitter indices handed out
// earlier no longer refer to anything running.
void CParticleManager::Clear()
{
    sparkCount = sparkQuadCount = dustCount = dustDrawCount = flameCount = flameDrawCount = 0;
    std::fill(std::begin(sparks), std::end(sparks), Spark{});
    std::fill(std::begin(emitters), std::end(emitters), SparkEmitter{});
    std::fill(std::begin(dusts), std::end(dusts), Dust{});
    std::fill(std::begin(flames), std::end(flames), Flame{});
    std::fill(std::begin(dustDrawList), std::end(dustDrawList), nullptr);
    std::fill(std::begin(flameDrawList), std::end(flameDrawList), nullptr);
}

// Every id goes back to -1 and every pointer to null, so a second call does no harm.
void CParticleManager::Release()
{
    for (std::int32_t* id : {&sparkTexture, &dustTexture, &flameTexture}) {
        if (*id >= 0)
            g_Render.ReleaseTexture(*id);
        *id = -1;
    }
    for (IDirect3DVertexBuffer9** buffer : {&sparkBuffer, &dustBuffer, &flameBuffer}) {
        if (*buffer)
            (*buffer)->Release();
        *buffer = nullptr;
    }
    if (indexBuffer)
        indexBuffer->Release();
    indexBuffer = nullptr;
    Clear();
}
