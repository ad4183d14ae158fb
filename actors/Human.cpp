/*
 * Runs one pedestrian from its description text to the drawn figure. Load fills clothing, speeds
 * and frame ranges, PlaceAt stands the figure on the ground and makes its box body, and each
 * Update brings body and figure into step before the current action walks, cheers, waits or bleeds
 * and picks the animation frame. Which side leads depends on ragDoll: without one the world matrix
 * drives the box, with one the pelvis drives the world matrix. SetAction, SetRagDoll and Release
 * keep the manager's count of waiting passengers in step with the action. The manager has to be
 * set before Load and PlaceAt, since the ready-tinted clothing and the box shape come from it.
 */
#include "actors/Human.h"

#include "actors/ActorBody.h"
#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

// The rows are the on/off mixes of red, green and blue without black. Load picks one of the seven
// by the last term of its table index.
const float g_HumanTints[7][4] = {
    {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1},
};

namespace {

constexpr float kReach = 0.5f;          // a route point this close is reached
constexpr float kCarCheckPeriod = 0.2f; // seconds between looks for a car
constexpr float kFleeSpeedKmh = 10.0f;
constexpr float kWalkSideOffset = 0.6f;
constexpr int kWalkSteps = 20;
constexpr float kFramesPerSecond = 12.5f;
// Radians per second at full turn; Walk scales it by how far the target lies to the side.
constexpr float kTurnRate = 10.0f;
constexpr float kDrawDistance = 50.0f, kShadowDistance = 25.0f;
constexpr float kSpectatorLeaveDistance = 120.0f;
constexpr const char kLoadCaption[] = "CHuman error!";
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

// Gives 0 to 100 inclusive, so Random101() * 0.01f + 0.5f is a factor between 0.5 and 1.5.
float Random101() { return static_cast<float>(std::rand() % 101); }

// A random horizontal direction, drawn again while it has no length.
D3DXVECTOR3 RandomDirection()
{
    D3DXVECTOR3 d(0, 0, 0);
    while (d.x == 0.0f && d.z == 0.0f) {
        d.x = static_cast<float>(std::rand() % 2001 - 1000);
        d.z = static_cast<float>(std::rand() % 2001 - 1000);
    }
    NormalizeVector(&d, &d);
    return d;
}

void RefuseLoad(const char* path, const char* why)
{
    char text[512];
    std::snprintf(text, sizeof text, "Pedestrian file '%s': %s", path, why);
    // The text is passed as an argument and not as the format, because the path or the reason may
    // hold a '%'.
    WriteDebugLogText("%s", text);
    ShowMessageBox(text, kLoadCaption, 0);
}

// The mesh matrices multiply row vectors; Bullet's basis takes column vectors.
btTransform ToTransform(const D3DXMATRIX& m)
{
    const btMatrix3x3 basis(m._11, m._21, m._31, m._12, m._22, m._32, m._13, m._23, m._33);
    return btTransform(basis, btVector3(m._41, m._42, m._43));
}

// Transposes the basis back, so ToMatrix(ToTransform(m)) returns the same rotation and
// translation. The fourth column stays that of the identity.
D3DXMATRIX ToMatrix(const btTransform& t)
{
    const btMatrix3x3& b = t.getBasis();
    const btVector3& o = t.getOrigin();
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = b[0][r];
        m.m[r][1] = b[1][r];
        m.m[r][2] = b[2][r];
    }
    m._41 = o.x();
    m._42 = o.y();
    m._43 = o.z();
    return m;
}

// The value of a fixed-width field: from `start`, `width` characters (to the line end when width is 0).
void Field(const char* line, std::size_t start, std::size_t width, char* out, std::size_t outSize)
{
    // The output is terminated before the length test, so a line too short for the field yields an
    // empty string, which IntField and FloatField turn into 0.
    out[0] = '\0';
    const std::size_t length = std::strlen(line);
    if (start >= length)
        return;
    std::size_t n = width ? std::min(width, length - start) : length - start;
    n = std::min(n, outSize - 1);
    std::memcpy(out, line + start, n);
    out[n] = '\0';
}

int IntField(const char* line, std::size_t start, std::size_t width)
{
    char text[64];
    Field(line, start, width, text, sizeof text);
    return std::atoi(text);
}

float FloatField(const char* line, std::size_t start, std::size_t width)
{
    char text[64];
    Field(line, start, width, text, sizeof text);
    return static_cast<float>(std::atof(text));
}

// A "%" must be followed by a variant count 1..9.
bool HasBadVariantMark(const char* name)
{
    // A name without a mark passes. "%0" fails, and so does a '%' at the very end, since mark[1]
    // is then the terminator. Just the first mark is looked at.
    const char* mark = std::strchr(name, '%');
    return mark && (mark[1] < '1' || mark[1] > '9');
}

} // namespace

namespace {
std::unordered_set<const CStaticObject*>& LiveHumans()
{
    // Built on the first call, so the set exists before the first pedestrian's constructor ends,
    // whatever the order of static initialisation.
    static std::unordered_set<const CStaticObject*> humans;
    return humans;
}
} // namespace

const CHuman* CHuman::FromObject(const CStaticObject* object)
{
    // The pointer is looked up by address and not read, so an object of another kind gives null.
    // The downcast is made after the address is found in the set, which constructor and destructor
    // keep up to date.
    return object && LiveHumans().count(object) ? static_cast<const CHuman*>(object) : nullptr;
}

// Leaving the set here stops FromObject from accepting the address once another object occupies
// it. The ragdoll and the textures are given back in Release, not here.
CHuman::~CHuman() { LiveHumans().erase(this); }

CHuman::CHuman()
{
    LiveHumans().insert(this);
    classCode = GCLASS_HUMAN;
    typeCode = GTYPE_HUMAN;
    std::fill(std::begin(route), std::end(route), D3DXVECTOR3(0, 0, 0));
}

int CHuman::Load(const char* path, int newSex)
{
    sex = newSex;
    const FileHandle file = CStaticObject::Load(path, 0, -1, 0);
    if (file == -1)
        return -1;
    const char* name = modelPath;
    char line[kDescriptionLineSize];
    // The one way out for a damaged description: it reports, closes the file and releases what was
    // loaded so far. The report comes first because name points at the object's own modelPath.
    auto fail = [&](const char* why) {
        RefuseLoad(name, why);
        g_Files.Close(file);
        Release();
        return -1;
    };
    auto next = [&]() { return ReadDescriptionLine(file, line) != 0; };

    // The base texture and the three layers, each with its variant mark.
    char names[4][kDescriptionLineSize];
    for (auto& n : names) {
        if (!next())
            return fail("the texture lines are missing");
        std::snprintf(n, sizeof n, "%s", GetLineValue(line));
        if (HasBadVariantMark(n))
            return fail("a texture's variant count is missing or 0");
    }
    ApplyVariantMark(names[0], -1);
    baseTexture = g_Render.LoadTexture(names[0], 0, D3DPOOL_MANAGED);
    std::int32_t* ids[3] = {&shirtTexture, &pantsTexture, &bootsTexture};
    float* tints[3] = {shirtTint, pantsTint, bootsTint};
    for (int layer = 0; layer < 3; ++layer) {
        ApplyVariantMark(names[layer + 1], -1);
        // With a constant per texture stage the layer is loaded once and tinted while drawing.
        // Without it the id stays as it was and the manager's ready-tinted textures are used.
        if (g_Render.perStageConstant)
            *ids[layer] = g_Render.LoadTexture(names[layer + 1], 0, D3DPOOL_MANAGED);
        // Each channel is 64 to 255 before the division, so a tint lies between about 0.25 and 1
        // and never turns the cloth black.
        for (int c = 0; c < 3; ++c)
            tints[layer][c] = static_cast<float>(std::rand() % 192 + 64) / 255.0f;
        tints[layer][3] = 1.0f;
    }
    if (!g_Render.perStageConstant && manager) {
        IDirect3DTexture9** variants[3] = {&shirtVariant, &pantsVariant, &bootsVariant};
        IDirect3DTexture9* const* tables[3] = {manager->shirtVariants, manager->pantsVariants,
                                               manager->bootsVariants};
        for (int layer = 0; layer < 3; ++layer) {
            const int first = std::rand() % 2;
            // The table runs by sex, then by one of two patterns, then by tint. Sex 1, pattern 1
            // and tint 3 give (1 + 2) * 7 + 3 = 24; the clamp on sex keeps the index within 0 to
            // 27.
            const int index = (first + std::clamp(sex, 0, 1) * 2) * 7 + std::rand() % 7;
            *variants[layer] = tables[layer][index];
        }
    }

    // Mass, a value without effect, walk and run speeds.
    if (!next() || !next())
        return fail("the mass line is missing");
    // The double read skips one line and leaves the second in the buffer. Each read overwrites
    // that buffer, so the value has to be taken before the next one.
    mass = static_cast<float>(std::atof(GetLineValue(line)));
    if (!next() || !next())
        return fail("the walk speed line is missing");
    walkSpeed = static_cast<float>(std::atof(GetLineValue(line)));
    if (!next())
        return fail("the run speed line is missing");
    runSpeed = static_cast<float>(std::atof(GetLineValue(line)));

    // The action table, up to the key "//--".
    if (!next())
        return fail("the action table is missing");
    // An action the table does not mention keeps frame 0 at speed 0, also when the object is
    // loaded a second time.
    for (HumanFrames& f : actionFrames)
        f = {};
    std::fill(std::begin(actionSpeeds), std::end(actionSpeeds), 0.0f);
    for (;;) {
        if (!next())
            return fail("the action table has no end line \"//--\"");
        char key[kLineValueOffset + 1];
        Field(line, 0, kLineValueOffset, key, sizeof key);
        if (std::strstr(key, kSectionListEnd))
            break;
        const int code = GetActionCode(key);
        // Idle has no row of its own, and a key whose code falls outside the arrays is skipped
        // instead of being written past their ends.
        if (code <= ACTION_IDLE || code >= kHumanActionCount)
            continue;
        // Fixed columns: speed in 32 to 36, first frame in 37 to 41, last frame from 42 to the
        // line end.
        actionSpeeds[code] = FloatField(line, 32, 5);
        actionFrames[code].first = IntField(line, 37, 5);
        actionFrames[code].last = IntField(line, 42, 0);
    }

    // The ragdoll parts' vertex and triangle ranges, checked against the standing frame.
    for (int i = 0; i < 3; ++i)
        if (!next())
            return fail("the part table is missing");
    ID3DXMesh* frame = mesh && mesh->partCount[0] > 0 ? mesh->meshes[0][0] : nullptr;
    // Without a mesh both counts are 0, so just empty ranges pass. The sums below are made in 64
    // bits, because a first of 2147483647 plus a count of 1 would overflow 32 bits and could slip
    // under the limit.
    const std::int64_t vertexCount = frame ? frame->GetNumVertices() : 0;
    const std::int64_t faceCount = frame ? frame->GetNumFaces() : 0;
    for (int i = 0; i < kRagDollBodies; ++i) {
        if (!next())
            return fail("the part table has fewer than 11 lines");
        partVertices[i] = {IntField(line, 32, 5), IntField(line, 37, 5)};
        partTriangles[i] = {IntField(line, 42, 5), IntField(line, 47, 0)};
        const HumanRange& v = partVertices[i];
        const HumanRange& t = partTriangles[i];
        if (v.first < 0 || v.count < 0 || t.first < 0 || t.count < 0 ||
            static_cast<std::int64_t>(v.first) + v.count > vertexCount ||
            static_cast<std::int64_t>(t.first) + t.count > faceCount)
            return fail("a part's vertex or triangle range lies outside the mesh");
    }
    next(); // the closing line; its absence harms nothing
    // The figure starts fully faded; Update works out the alpha from the camera distance.
    material.Diffuse.a = 0.0f;
    g_Files.Close(file);
    // A fixed radius, whatever the mesh measures. The car check in Walk, the camera distance and
    // the light query all build on it.
    boundRadius = 1.0f;
    return 1;
}

void CHuman::PlaceAt(const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt)
{
    D3DXVECTOR3 p = position ? *position : Position();
    // Without a target the figure keeps its facing: the third row of the world matrix is its
    // forward axis, and a point 100 units along it serves as the target. A null position likewise
    // keeps the place. The y of either argument is replaced by the ground height.
    D3DXVECTOR3 look = lookAt ? *lookAt : p + D3DXVECTOR3(world._31, world._32, world._33) * 100.0f;
    p.y = GroundHeight(p.x, p.z);
    look.y = GroundHeight(look.x, look.z);
    SetMatrix(&p, &look, &kUp);
    std::memcpy(placement, &world, sizeof placement);
    placedPosition = p;
    SetBodyTransform(p, look);
    walkCheckTimer = 0.0f;
    deadTimer = 0.0f;
}

void CHuman::SetBodyTransform(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt)
{
    centroidOffset[0] = 0.0f;
    centroidOffset[1] = kHumanCentroidHeight;
    centroidOffset[2] = 0.0f;
    D3DXMATRIX look;
    BuildLookMatrix(&look, &position, &lookAt, &kUp);
    look._41 = position.x;
    look._42 = position.y;
    look._43 = position.z;
    btTransform transform = ToTransform(look);
    // The point is given in the figure's own axes, so the box centre lies 0.85 + 0.1 = 0.95 above
    // the feet along the figure's up direction. For an upright figure with its feet at height 10
    // that is 10.95.
    transform.setOrigin(transform(btVector3(0.0f, kHumanCentroidHeight + kHumanBodyLift, 0.0f)));

    // The body is made at the first placement and reused afterwards. Without a manager or a shape
    // there is none, and the method ends before the reset and the camera distance.
    if (!body) {
        btCompoundShape* shape = manager ? manager->BodyShape(sex) : nullptr;
        if (!shape)
            return;
        btVector3 inertia(0, 0, 0);
        // Bullet treats a zero inertia as a body that cannot rotate, so it has to be computed from
        // shape and mass before the body is built.
        shape->calculateLocalInertia(mass, inertia);
        body = new btRigidBody(mass, new btDefaultMotionState(transform), shape, inertia);
        body->setUserPointer(this);
        // While a ragdoll exists the box stays out of the world, otherwise the two would collide
        // with each other. SetRagDoll(0) adds it again.
        if (g_Game.dynamicsWorld && !ragDoll) {
            g_Game.dynamicsWorld->addRigidBody(body);
            inWorld = 1;
        }
    } else {
        body->setWorldTransform(transform);
        // Bullet feeds motion states from the interpolation transform, so leaving it or the motion
        // state behind would show the old place for a moment after the move.
        body->setInterpolationWorldTransform(transform);
        if (body->getMotionState())
            body->getMotionState()->setWorldTransform(transform);
        g_Game.ForgetPairs(body);
    }
    ResetActorBody(body, 1.0f, 0.2f, this);
    if (const CWorldCamera* camera = g_Game.currentCamera) {
        const D3DXVECTOR3 c(centre);
        cameraDistance = GetDistance(&c, &camera->eye) - boundRadius;
    }
}

void CHuman::SyncBody()
{
    // Here the direction reverses: the pelvis moves the figure, and its velocity is kept for Bleed
    // to read later in the same Update. This goes on after the ragdoll has left the world, with
    // the pelvis at its last transform.
    if (ragDoll) {
        btRigidBody* pelvis = ragDoll->bodies[RAGDOLL_PELVIS];
        btTransform t = pelvis->getWorldTransform();
        // The motion state holds the pose interpolated between physics steps; the body's own
        // transform is the fallback when there is no motion state.
        if (pelvis->getMotionState())
            pelvis->getMotionState()->getWorldTransform(t);
        world = ToMatrix(t);
        placedPosition = Position();
        const btVector3& v = pelvis->getLinearVelocity();
        linearVelocity[0] = v.x();
        linearVelocity[1] = v.y();
        linearVelocity[2] = v.z();
        for (int k = 0; k < 3; ++k)
            centre[k] = placedPosition[k] - centroidOffset[k];
        return;
    }
    if (body) {
        btTransform t = ToTransform(world);
        t.setOrigin(t(btVector3(centroidOffset[0], centroidOffset[1] + kHumanBodyLift, 0.0f)));
        body->setWorldTransform(t);
        if (body->getMotionState())
            body->getMotionState()->setWorldTransform(t);
        // Gravity and contacts of the last physics step have given the box a velocity. Dropping it
        // keeps the box from drifting off the animated figure.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    D3DXVECTOR3 c;
    const D3DXVECTOR3 local(boundCentre);
    D3DXVec3TransformCoord(&c, &local, &world);
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
}

void CHuman::FreezeRagDollIfAsleep()
{
    // The ragdoll object is kept, because DrawParts still needs its bodies for the lying pose.
    // Just the simulation ends, and with it the bleeding.
    if (ragDoll && ragDoll->InWorld() && ragDoll->IsAsleep()) {
        ragDoll->RemoveFromWorld();
        inWorld = 0;
    }
}

void CHuman::Update()
{
    if (!enabled)
        return;
    // Comes first, since the camera distance, the traffic distance and the actions below read the
    // centre, position and velocity it refreshes.
    SyncBody();
    FreezeRagDollIfAsleep();

    if (const CWorldCamera* camera = g_Game.currentCamera) {
        const D3DXVECTOR3 c(centre);
        cameraDistance = GetDistance(&c, &camera->eye) - boundRadius;
    }
    // Alpha falls in a straight line from 1 at 32.5 to 0 at 50. At 41.25 it is 1 - 8.75 / 17.5 =
    // 0.5.
    material.Diffuse.a = cameraDistance <= kHumanFadeStart
                             ? 1.0f
                             : std::max(1.0f - (cameraDistance - kHumanFadeStart) / (kHumanFadeEnd - kHumanFadeStart),
                                        0.0f);

    // Without a manager the figure's own position is the centre, so the distance is 0 and it does
    // not leave by distance.
    const D3DXVECTOR3 trafficCentre = manager ? manager->TrafficCentre() : placedPosition;
    if (GetDistance(&trafficCentre, &placedPosition) >= kHumanLeaveDistance) {
        enabled = 0;
        return;
    }

    const float dt = g_GameTimer.frameTime;
    switch (action) {
    case ACTION_IDLE:
        part = 1;
        animPosition = 1.0f;
        // The random factor of 0.5 to 1.5 lets figures with the same frame time reach their waits
        // at different moments.
        waitTimer += (Random101() * 0.01f + 0.5f) * dt;
        break;
    case ACTION_WALK:
    case ACTION_RUN:
        Walk(dt);
        break;
    case ACTION_APPLAUD1:
    case ACTION_APPLAUD2:
        Cheer(dt);
        break;
    case ACTION_WAITCAR:
        WaitForCar(dt);
        break;
    case ACTION_DEAD:
        Bleed(dt);
        break;
    default:
        break;
    }
    const D3DXVECTOR3 p = Position();
    g_LightManager.GetNearbyLights(&p, boundRadius, &lightSet);
}

void CHuman::Animate(float dt)
{
    const HumanFrames f = actionFrames[action];
    if (f.last < f.first) { // a damaged range holds the first frame
        animPosition = static_cast<float>(f.first);
        part = f.first;
        return;
    }
    // The last frame is shown for its full length, so the cycle ends at last + 1. With frames 10
    // to 19, speed 1 and a frame time of 0.04 the step is 0.5: 19.8 becomes 20.3, wraps to 10.3
    // and shows part 10. A position below the range, such as the 0 SetAction leaves, jumps to the
    // first frame.
    const float first = static_cast<float>(f.first), end = static_cast<float>(f.last + 1);
    if (animPosition < first)
        animPosition = first;
    else {
        animPosition += actionSpeeds[action] * dt * kFramesPerSecond;
        if (animPosition >= end)
            animPosition -= end - first;
        if (animPosition >= end || animPosition < first) // a frame time longer than the whole cycle
            animPosition = first;
    }
    part = std::min(static_cast<int>(animPosition), f.last);
}

void CHuman::Walk(float dt)
{
    const bool running = action == ACTION_RUN;
    walkCheckTimer += dt;
    if (walkCheckTimer > kCarCheckPeriod) {
        // The remainder is carried over, so 0.23 leaves 0.03 and the checks keep their average
        // pace. At most one check is made per frame.
        walkCheckTimer -= kCarCheckPeriod;
        if (CVehicle* car = manager ? manager->FindNearestCar(placedPosition, boundRadius * 1.5f) : nullptr) {
            D3DXVECTOR3 away = placedPosition - car->bodyPosition;
            away.y = 0.0f;
            NormalizeVector(&away, &away);
            const bool fast = std::fabs(car->speedKmh) > kFleeSpeedKmh;
            const D3DXVECTOR3 toward = placedPosition + away * 1000.0f;
            const D3DXVECTOR3* points = nullptr;
            const std::uint32_t n =
                MakeWalkRoute(placedPosition, toward, kWalkSteps, fast ? 0.0f : kWalkSideOffset, &points);
            // The first point is the start itself and is dropped. With no second point there is
            // nowhere to go, and the old route stays in force.
            if (n > 1) {
                routeCount = static_cast<std::int32_t>(n) - 1;
                std::copy(points + 1, points + n, route);
                routeIndex = 0;
                // Assigned directly, because SetAction would zero the timers and the animation
                // position. Animate brings the position into the new action's range.
                action = fast ? ACTION_RUN : ACTION_WALK;
            }
        }
    }

    // Reached points are dropped; the last two extend the route once a frame at most, so a route that
    // ends where it starts cannot hold the frame.
    bool extended = false;
    for (;;) {
        if (routeCount < 1) {
            SetAction(ACTION_IDLE);
            return;
        }
        // The target takes the figure's own height, so the distance is horizontal and a slope
        // cannot keep a point from being reached.
        steerTarget = D3DXVECTOR3(route[0].x, placedPosition.y, route[0].z);
        if (GetDistance(&placedPosition, &steerTarget) >= kReach)
            break;
        // With three or more points left the reached one is dropped and the next is tested at
        // once, so several close points can go in a single frame.
        if (routeCount >= 3) {
            std::uint32_t n = static_cast<std::uint32_t>(routeCount);
            RemoveRoutePoint(route, n, 0);
            routeCount = static_cast<std::int32_t>(n);
            continue;
        }
        if (routeCount < 2) {
            SetAction(ACTION_IDLE);
            return;
        }
        if (extended)
            return;
        extended = true;
        // Two points are left and the first is reached: the last leg's direction is stretched to
        // 1000 units, and a fresh route from the reached point replaces both.
        D3DXVECTOR3 ahead = route[1] - route[0];
        NormalizeVector(&ahead, &ahead);
        const D3DXVECTOR3 start = route[0], toward = route[0] + ahead * 1000.0f;
        const D3DXVECTOR3* points = nullptr;
        const std::uint32_t n =
            MakeWalkRoute(start, toward, kWalkSteps, action == ACTION_RUN ? 0.0f : kWalkSideOffset, &points);
        // The two old points stay, so the next frame tries the extension again.
        if (n < 2)
            return;
        routeCount = static_cast<std::int32_t>(std::min<std::uint32_t>(n, kHumanRouteCapacity));
        // The points lie in the route grid's own buffer, so they are copied into the figure's
        // route before another request can reuse it.
        std::copy(points, points + routeCount, route);
    }

    D3DXVECTOR3 l;
    WorldToLocal(&l, &steerTarget);
    NormalizeVector(&l, &l);
    // After normalising, the local x is the sine of the angle to the target and serves as the turn
    // rate. For a target behind, the sine would shrink again, so the full rate is used; exactly
    // behind, x is 0 and the turn is -1, so the figure cannot get stuck facing away.
    float turn = l.x;
    if (l.z < 0.0f)
        turn = l.x > 0.0f ? 1.0f : -1.0f;
    D3DXMATRIX rotation;
    D3DXMatrixRotationY(&rotation, turn * dt * kTurnRate);
    // With row vectors the left factor acts first, so the figure turns about its own upright axis
    // and its position is unchanged.
    world = rotation * world;

    Animate(dt);

    // The sharper the turn, the slower the step: a sideways share of 0.6 leaves 40 percent of the
    // speed, and a target behind leaves 0, so the figure turns on the spot.
    const float speed = (action == ACTION_RUN ? runSpeed : walkSpeed) * (l.z < 0.0f ? 0.0f : 1.0f - std::fabs(l.x));
    (void)running;
    // Moves along the forward axis in x and z and takes the height from the ground. The box body
    // follows at the next Update, through SyncBody.
    world._41 += world._31 * speed * dt;
    world._43 += world._33 * speed * dt;
    world._42 = GroundHeight(world._41, world._43);
    placedPosition = Position();
}

void CHuman::FaceTowards(const D3DXVECTOR3& point)
{
    const D3DXVECTOR3 p = Position();
    // The target is put at the figure's own height, so it turns without leaning towards the point.
    D3DXVECTOR3 look(point.x, p.y, point.z);
    if (look.x == p.x && look.z == p.z)
        return; // no direction to face
    SetMatrix(&p, &look, &kUp);
}

void CHuman::WalkOffNear(const D3DXVECTOR3& point)
{
    // With no sidewalk near, the action stays as it is; Cheer asks again on later frames while the
    // player's car is too far away.
    if (!NearestSidewalk(point, 2, nullptr))
        return;
    D3DXVECTOR3 toward = point;
    // Each offset lies between -100 and 100 in steps of 0.1.
    toward.x += static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
    toward.z += static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
    const D3DXVECTOR3* points = nullptr;
    const std::uint32_t made = MakeWalkRoute(point, toward, kWalkSteps, kWalkSideOffset, &points);
    const std::uint32_t n = std::min<std::uint32_t>(made, kHumanRouteCapacity);
    std::copy(points, points + n, route);
    // The count may be 0. Walk then falls back to idle, unless a near car gives it a new route
    // first.
    routeCount = static_cast<std::int32_t>(n);
    routeIndex = 0;
    SetAction(ACTION_WALK);
}

void CHuman::Cheer(float dt)
{
    waitTimer += (Random101() * 0.01f + 0.5f) * dt;
    // The clip changes just while its first frame is showing, so a clap is not cut off halfway.
    // Beyond that it takes more than 1 on the timer and a draw of 76 to 100, which is 25 chances
    // in 101 per frame.
    if (part == actionFrames[action].first && std::rand() % 101 > 75 && waitTimer > 1.0f) {
        waitTimer = 0.0f;
        action = action == ACTION_APPLAUD1 ? ACTION_APPLAUD2 : ACTION_APPLAUD1;
    }
    Animate(dt);
    if (g_PlayerCar)
        FaceTowards(g_PlayerCar->bodyPosition);
    placedPosition = Position();
    if (g_PlayerCar && GetDistance(&g_PlayerCar->bodyPosition, &placedPosition) > kSpectatorLeaveDistance)
        WalkOffNear(placedPosition);
}

void CHuman::WaitForCar(float dt)
{
    const bool busy = (manager && manager->RaceRunning()) || g_PlayerStats.pursuitCount != 0;
    if (busy) {
        // Leaving through SetAction also takes the figure off the manager's passenger count.
        SetAction(ACTION_WALK);
        return;
    }
    waitTimer += (Random101() * 0.01f + 0.5f) * dt;
    const HumanFrames f = actionFrames[ACTION_WAITCAR];
    CVehicle* car = g_PlayerCar;
    // A car counts as near within 1.5 times its own radius, and after more than 2 on the wait
    // timer. The figure then holds its first waiting frame and faces the car; the ride is offered
    // in each such frame while a player drives the car at under 4 km/h.
    if (car && GetDistance(&car->bodyPosition, &placedPosition) < car->boundRadius * 1.5f && waitTimer > 2.0f) {
        FaceTowards(car->bodyPosition);
        animPosition = static_cast<float>(f.first);
        if (std::fabs(car->speedKmh) < 4.0f && car->controller == CONTROL_PLAYER && manager)
            manager->OfferRide(this);
    } else {
        FaceTowards(taxiStopPoint);
        // The waiting clip swings back and forth, and the sign of the stored speed is its
        // direction. With frames 10 to 19 it runs up to 20, is set to 18.9 and reversed, then runs
        // down below 10, is set to 10 and reversed again. Testing the sign as well keeps one end
        // from reversing it twice.
        float& speed = actionSpeeds[ACTION_WAITCAR];
        animPosition += speed * dt * kFramesPerSecond;
        if (animPosition >= static_cast<float>(f.last + 1) && speed > 0.0f) {
            animPosition = static_cast<float>(f.last) - 0.1f;
            speed = -speed;
        } else if (animPosition < static_cast<float>(f.first) && speed < 0.0f) {
            animPosition = static_cast<float>(f.first);
            speed = -speed;
        }
    }
    // The lower bound is the smaller of the two frames, because std::clamp requires its bounds in
    // order even when the range is damaged.
    part = std::clamp(static_cast<int>(animPosition), std::min(f.first, f.last), f.last);
}

void CHuman::Bleed(float dt)
{
    if (!ragDoll || !ragDoll->InWorld())
        return;
    deadTimer += dt;
    const D3DXVECTOR3 v(linearVelocity);
    // Faster bodies bleed more often: at speed 2 the period is 0.33 - 0.1 = 0.23, and from 5.6
    // upwards it stays at 0.05. The floor also keeps the loop below finite, as a period of 0 would
    // not use up the timer.
    const float period = std::max(0.33f - GetVectorLength(&v) * 0.05f, 0.05f);
    while (deadTimer > period) {
        deadTimer -= period;
        // Draws 0 to 25 make a splash, about one period in four. It takes three quarters of the
        // body's velocity plus an upward 0.25 to 0.75.
        if (std::rand() % 101 <= 25) {
            const D3DXVECTOR3 p = Position();
            const float position[3] = {p.x, p.y, p.z};
            const float velocity[3] = {v.x * 0.75f, v.y * 0.75f + Random101() * 0.005f + 0.25f, v.z * 0.75f};
            const float colour[4] = {0.5f, 0.0f, 0.0f, 1.0f};
            AddBloodSplash(position, velocity, colour);
        }
    }
}

bool CHuman::SetUpPassenger()
{
    // The job is cleared before the checks, so a failed attempt leaves it empty and not half
    // filled.
    g_TaxiJob = {};
    const D3DXVECTOR3 p = Position();
    D3DXVECTOR3 kerb, roadPoint;
    const int onSidewalk = NearestSidewalk(p, 2, &kerb);
    const int nearRoad = NearestRoad(p, 5, &roadPoint);
    if (!onSidewalk || !nearRoad)
        return false;
    const D3DXVECTOR3 direction = RandomDirection();
    // Between 200 and 1000 units.
    const float distance = static_cast<float>(std::rand() % 801 + 200);
    D3DXVECTOR3 destination;
    if (!NearestSidewalk(p + direction * distance, 20, &destination))
        return false;
    // The nearest sidewalk may lie back towards the figure, so the minimum ride is checked again
    // on the point found.
    if (GetDistance(&destination, &p) < 200.0f)
        return false;
    const D3DXVECTOR3* ride = nullptr;
    const std::uint32_t n = FindRideRoute(roadPoint, destination, &ride);
    if (n == 0)
        return false;
    float length = 0.0f;
    for (std::uint32_t i = 1; i < n; ++i)
        length += GetDistance(&ride[i - 1], &ride[i]);
    g_TaxiJob.routeLength = length;
    for (int k = 0; k < 3; ++k)
        g_TaxiJob.destination[k] = destination[k];
    g_TaxiJob.passenger = this;
    // The fare is 1.5 per unit of road length, measured along the route and not straight across: a
    // ride of 400 offers 600.
    g_TaxiJob.offeredFare = g_TaxiJob.fareCountdown = length * 1.5f;

    D3DXVECTOR3 toRoad = roadPoint - p;
    NormalizeVector(&toRoad, &toRoad);
    const D3DXVECTOR3 stand = kerb + toRoad * 2.0f;
    // Puts the figure 2 units from the sidewalk point in the direction of the road, facing the
    // road. PlaceAt takes the height from the ground.
    PlaceAt(&stand, &roadPoint);
    taxiStopPoint = D3DXVECTOR3(roadPoint.x, GroundHeight(roadPoint.x, roadPoint.z), roadPoint.z);
    animPosition = static_cast<float>(actionFrames[ACTION_WAITCAR].first);
    // Counted after the last check that can fail, so a rejected passenger is not counted.
    // SetAction, SetRagDoll and Release each take one off when the waiting ends.
    if (manager)
        ++manager->passengerCount;
    return true;
}

void CHuman::SetAction(int code)
{
    // Setting the waiting action again counts as leaving it and coming back.
    if (action == ACTION_WAITCAR && manager)
        manager->passengerCount = std::max(manager->passengerCount - 1, 0);
    action = code;
    deadTimer = walkCheckTimer = waitTimer = 0.0f;
    animPosition = 0.0f;
    part = 0;
    // The old action has been left and the timers cleared by now. If no ride can be set up the
    // figure walks instead, along the route it already has.
    if (code == ACTION_WAITCAR && !SetUpPassenger())
        action = ACTION_WALK;
}

void CHuman::SetRagDoll(int on)
{
    if (on && !ragDoll) {
        // Stands in for a figure without a box body; otherwise the box's own pose below replaces
        // it, so the ragdoll starts where the box stood.
        btTransform transform = ToTransform(world);
        transform.setOrigin(transform(btVector3(centroidOffset[0], centroidOffset[1] + kHumanBodyLift, 0.0f)));
        if (body) {
            // The box leaves the world before the ragdoll's bodies appear in the same space, or
            // the overlap would throw them apart.
            if (g_Game.dynamicsWorld && inWorld)
                g_Game.dynamicsWorld->removeRigidBody(body);
            if (body->getMotionState())
                body->getMotionState()->getWorldTransform(transform);
            else
                transform = body->getWorldTransform();
        }
        new CRagDoll(this, transform); // sets ragDoll
        inWorld = ragDoll->InWorld() ? 1 : 0;
        if (manager)
            manager->PlayCry(sex, this);
        // The action is assigned directly below, so the count that SetAction would have lowered is
        // lowered here.
        if (action == ACTION_WAITCAR && manager)
            manager->passengerCount = std::max(manager->passengerCount - 1, 0);
        action = ACTION_DEAD;
        deadTimer = walkCheckTimer = waitTimer = 0.0f;
        animPosition = 0.0f;
        part = 0;
    } else if (!on && ragDoll) {
        // The world matrix still holds the pelvis's pose and the action is still ACTION_DEAD, so
        // the figure needs PlaceAt and SetAction to stand and move again.
        delete ragDoll;
        ragDoll = nullptr;
        inWorld = 0;
        if (body && g_Game.dynamicsWorld) {
            g_Game.dynamicsWorld->addRigidBody(body);
            inWorld = 1;
        }
    }
}

// Stage 6 maps camera-space positions into the shadow map for whichever matrix draws the geometry.
void CHuman::DrawParts(int withTextures)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !mesh || mesh->partCount[0] <= 0)
        return;
    if (!ragDoll) {
        if (withTextures) {
            D3DXMATRIX shadow;
            g_Game.GetShadowTextureMatrix(&shadow, &world);
            device->SetTransform(D3DTS_TEXTURE6, &shadow);
        }
        DrawGroup(0);
        return;
    }
    // Every part is stored in the standing figure's space, so each body's transform is preceded by the
    // move from the figure to that body's centre.
    ID3DXMesh* frame = mesh->meshes[0][0];
    if (!frame)
        return;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Both calls add a reference, which the two Release calls at the end give back.
    frame->GetVertexBuffer(&vb);
    frame->GetIndexBuffer(&ib);
    device->SetFVF(mesh->fvf[0]);
    device->SetStreamSource(0, vb, 0, D3DXGetFVFVertexSize(mesh->fvf[0]));
    device->SetIndices(ib);
    g_Render.SetMaterial(&material);
    for (int i = 0; i < kRagDollBodies; ++i) {
        const btRigidBody* b = ragDoll->bodies[i];
        if (!b || partTriangles[i].count <= 0)
            continue;
        btTransform t = b->getWorldTransform();
        if (b->getMotionState())
            b->getMotionState()->getWorldTransform(t);
        const float* c = g_RagDollBodies[i].centre;
        D3DXMATRIX toBody, partWorld;
        // The table's centres are relative to the box centre, which lies 0.95 above the feet. A
        // part with a centre height of 0.2 is therefore moved down by 1.15 before its body's
        // transform is applied.
        D3DXMatrixTranslation(&toBody, -c[0], -(c[1] + kHumanCentroidHeight + kHumanBodyLift), -c[2]);
        partWorld = toBody * ToMatrix(t);
        device->SetTransform(D3DTS_WORLD, &partWorld);
        if (withTextures) {
            D3DXMATRIX shadow;
            g_Game.GetShadowTextureMatrix(&shadow, &partWorld);
            device->SetTransform(D3DTS_TEXTURE6, &shadow);
        }
        // The start index is the first triangle times 3, so triangle 40 begins at index 120. Load
        // has checked these ranges against the same standing frame.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(partVertices[i].first),
                                     static_cast<UINT>(partVertices[i].count),
                                     static_cast<UINT>(partTriangles[i].first) * 3,
                                     static_cast<UINT>(partTriangles[i].count));
        g_Render.AddTriangleCount(partTriangles[i].count);
    }
    vb->Release();
    ib->Release();
}

void CHuman::Draw()
{
    IDirect3DDevice9* device = g_Render.device;
    // The limit of 50 is also where the fade reaches 0, so the figure does not pop out of view.
    if (!enabled || !visible || cameraDistance > kDrawDistance || !device)
        return;
    const int blend = material.Diffuse.a < 1.0f ? 1 : 0;
    g_Render.SetAlphaBlend(blend);
    if (blend)
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    g_Render.SetMaterial(&material);
    g_LightManager.ApplyLightSet(&lightSet);
    // An absent texture sets the stage to null, so that the previous object's texture does not
    // remain bound.
    device->SetTexture(0, baseTexture != -1 ? g_Render.GetTexture(baseTexture) : nullptr);
    if (g_Render.perStageConstant) {
        const std::int32_t ids[3] = {shirtTexture, pantsTexture, bootsTexture};
        const float* tints[3] = {shirtTint, pantsTint, bootsTint};
        for (int layer = 0; layer < 3; ++layer) {
            device->SetTexture(static_cast<DWORD>(layer + 1), ids[layer] != -1 ? g_Render.GetTexture(ids[layer]) : nullptr);
            const float* t = tints[layer];
            // The stage constant is packed as bytes with alpha first, so the tint's fourth value
            // leads and each share of 1 becomes 255.
            device->SetTextureStageState(static_cast<DWORD>(layer + 1), D3DTSS_CONSTANT,
                                         D3DCOLOR_ARGB(static_cast<unsigned>(t[3] * 255.0f), static_cast<unsigned>(t[0] * 255.0f),
                                                       static_cast<unsigned>(t[1] * 255.0f), static_cast<unsigned>(t[2] * 255.0f)));
        }
    } else {
        device->SetTexture(1, shirtVariant);
        device->SetTexture(2, pantsVariant);
        device->SetTexture(3, bootsVariant);
    }
    device->SetTexture(4, textureIds[0] != -1 ? g_Render.GetTexture(textureIds[0]) : nullptr);
    DrawParts(1);
}

void CHuman::DrawShadowCaster()
{
    if (!enabled || cameraDistance > kShadowDistance)
        return;
    DrawParts(0);
}

void CHuman::Release()
{
    if (action == ACTION_WAITCAR && manager)
        manager->passengerCount = std::max(manager->passengerCount - 1, 0);
    // Set after the count is lowered, so a second Release does not lower it again.
    action = ACTION_IDLE;
    for (std::int32_t* id : {&baseTexture, &shirtTexture, &pantsTexture, &bootsTexture}) {
        if (*id != -1)
            g_Render.ReleaseTexture(*id);
        *id = -1;
    }
    // These point into the manager's tables, so they are dropped without being released.
    shirtVariant = pantsVariant = bootsVariant = nullptr;
    routeCount = 0;
    if (manager)
        manager->ReleaseCrySounds(sex, this);
    // The ragdoll goes before the base class releases its part of the object.
    delete ragDoll; // its bodies leave the world before they are freed
    ragDoll = nullptr;
    CStaticObject::Release();
    inWorld = 0;
}
