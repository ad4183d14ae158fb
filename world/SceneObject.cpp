/*
 * Loads, places, simulates and draws the props, buildings and bridges of a scene, along with the
 * loose parts that move on their own rigid bodies. Load reads the description and creates the
 * parts; Place then fixes the matrices and builds the bodies, so it has to come after Load. From
 * then on Update moves bodies in and out of the physics world by distance, copies their poses back
 * into the matrices that Draw and DrawShadowCaster use, and gathers the lights Draw applies. The
 * flags enabled, inWorld, knocked and lightIndex carry the state between these calls, and Release
 * gives everything back.
 */
#include "world/SceneObject.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/EffectSections.h"
#include "world/SceneObjectManager.h"
#include "world/Sky.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxParts = 64; // a part count beyond this is a damaged file
// A part's line has fixed columns: characters 32 to 36 hold the mass and the mesh path starts at
// 37.
constexpr int kPartMassColumn = 32;
constexpr int kPartMassWidth = 5;
// Update compares these distances with cameraDistance, which runs to the surface of the bounding
// sphere and not to its centre.
constexpr float kPhysicsDistance = 20.0f;
constexpr float kDealerDistance = 80.0f;
constexpr float kLampKnockSpeed = 2.5f;
constexpr float kLampKnockTurn = 0.25f;
constexpr float kLampNight = 0.5f;
constexpr float kLampLightDistance = 40.0f;
constexpr float kPartDrawDistance = 80.0f;
constexpr float kPartFadeStart = 64.0f;
constexpr float kPartShadowDistance = 30.0f;
constexpr float kKnockedGlow = 0.2f;
constexpr float kRepairedGlow = 5.0f; // undoes the knock's dimming
constexpr int kShadowsFull = 3;
constexpr int kPointListLight = 3;
constexpr int kPointListShop = 9;

constexpr const char kWorkShopFolder[] = "/WorkShops";
constexpr const char kTraderFolder[] = "/AvtoShops";
constexpr const char kInfoScreenName[] = "InfoScreen";

// Decides the layout of the description: only these two types have a mass line and a list of parts
// in it.
bool IsProp(std::int32_t type)
{
    return type == GTYPE_DECORS || type == GTYPE_LAMPPOST;
}

// The caller must have checked that the list holds this index; nothing is checked here.
D3DXVECTOR3 WorldPoint(const MeshRecord* mesh, int list, int index, const D3DXMATRIX& world)
{
    const MeshPoint& p = mesh->points[list][static_cast<std::size_t>(index)];
    const D3DXVECTOR3 local(p[0], p[1], p[2]);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &local, &world);
    return out;
}

// Parts without a shape have a null body, so null is accepted and skipped.
void AddToWorld(btRigidBody* body)
{
    if (body && g_Game.dynamicsWorld)
        g_Game.dynamicsWorld->addRigidBody(body);
}

// World matrix from a body whose origin sits at the centroid; the mesh matrices take row vectors.
void MatrixFromBody(D3DXMATRIX* world, const btRigidBody* body, const float* centroid)
{
    // The motion state's pose replaces the body's own when there is one, so drawing follows the
    // pose Bullet publishes for graphics.
    btTransform t = body->getWorldTransform();
    if (const btMotionState* motion = body->getMotionState())
        motion->getWorldTransform(t);
    const btMatrix3x3& basis = t.getBasis();
    // The mesh origin lies one rotated centroid away from the body's origin. Without rotation, a
    // body at (10, 2, 5) with centroid (0, 1, 0) gives a mesh origin of (10, 1, 5).
    const btVector3 origin = t.getOrigin() - basis * btVector3(centroid[0], centroid[1], centroid[2]);
    // Bullet's matrix multiplies column vectors, so its column r becomes row r here. Copying it
    // row by row would turn the mesh the opposite way.
    for (int r = 0; r < 3; ++r) {
        world->m[r][0] = basis[0][r];
        world->m[r][1] = basis[1][r];
        world->m[r][2] = basis[2][r];
        world->m[r][3] = 0.0f;
    }
    world->m[3][0] = origin.x();
    world->m[3][1] = origin.y();
    world->m[3][2] = origin.z();
    world->m[3][3] = 1.0f;
}

} // namespace

CSceneObject::CSceneObject()
{
    classCode = GCLASS_STATIC;
    typeCode = 0;
}

int CSceneObject::Load(const char* path, int variant)
{
    // The base class hands back the file still open, so the object's own lines are read on from
    // where it stopped; it is closed here once they are done.
    const FileHandle file = CStaticObject::Load(path, 0, variant, 1);
    if (file == -1)
        return -1;
    ReadOwnLines(file);
    g_Files.Close(file);
    return 1;
}

// Reads strictly in file order, so every line has to be consumed even when its content is not
// used. A file that ends early just stops the reading: whatever was stored up to then stays valid,
// since partCount grows only after a part is complete.
void CSceneObject::ReadOwnLines(FileHandle file)
{
    char line[kDescriptionLineSize];
    const bool prop = IsProp(typeCode);
    if (prop) {
        if (!ReadDescriptionLine(file, line))
            return;
        mass = static_cast<float>(std::atof(GetLineValue(line)));
    }
    // This line is read only to step past it; its text is not used here.
    if (!ReadDescriptionLine(file, line))
        return;
    if (prop) {
        if (!ReadDescriptionLine(file, line))
            return;
        const int n = std::clamp(std::atoi(GetLineValue(line)), 0, kMaxParts);
        // The arrays are sized for every listed part and zeroed. partCount may end up smaller, so
        // loops must run to partCount and not to the listed number.
        if (n > 0) {
            parts = new CMeshObject*[static_cast<std::size_t>(n)]();
            partMasses = new float[static_cast<std::size_t>(n)]();
            partPositions = new float[static_cast<std::size_t>(n)][3]();
            partBodies = new btRigidBody*[static_cast<std::size_t>(n)]();
        }
        for (int i = 0; i < n; ++i) {
            if (!ReadDescriptionLine(file, line))
                return;
            // Landscape objects drop parts at random: the remainder runs from 0 to 100 and 51 to
            // 100 skip, so about half the parts stay. The test comes after the line has been read,
            // so a dropped part does not shift the ones behind it.
            if (classCode == GCLASS_LANDSCAPE && std::rand() % 101 > 50)
                continue;
            const std::size_t length = std::strlen(line);
            // One byte more than the column is wide and zeroed, so the copied text is always
            // terminated. A line of 34 characters copies 2 of them; one of 32 or fewer leaves the
            // text empty and the mass 0.
            char massText[kPartMassWidth + 1] = {};
            if (length > static_cast<std::size_t>(kPartMassColumn))
                std::memcpy(massText, line + kPartMassColumn,
                            std::min(length - kPartMassColumn, static_cast<std::size_t>(kPartMassWidth)));
            // A line too short to hold a path yields a pointer to its own terminator, an empty
            // string, rather than one past the end of the text.
            const char* meshPath = length > static_cast<std::size_t>(kPartMassColumn + kPartMassWidth)
                                       ? line + kPartMassColumn + kPartMassWidth
                                       : line + length;
            // A part is created even without a path, so entries below partCount are never null.
            // The other methods therefore test part->mesh and not the part itself.
            auto* part = new CMeshObject();
            if (*meshPath)
                part->AttachMesh(meshPath, 0, D3DXMESH_MANAGED, 1);
            part->material = material;
            parts[partCount] = part;
            partMasses[partCount] = static_cast<float>(std::atof(massText));
            ++partCount;
        }
    }
    if (!ReadDescriptionLine(file, line))
        return;
    // The extra line is read only when the earlier conditions hold, because && stops at the first
    // false one. Other objects never ask for it.
    if (classCode == GCLASS_STATIC && typeCode == GTYPE_DECORS && std::strstr(modelPath, kInfoScreenName) &&
        ReadDescriptionLine(file, line))
        sound = LoadSceneObjectSound(GetLineValue(line));
}

// Builds the world matrix first, since the centre, the box corners, the shop points and the parts
// are all derived from it.
void CSceneObject::Place(const float* position, const float* target, const float* up)
{
    const D3DXVECTOR3 p(position), t(target), u(up);
    SetMatrix(&p, &t, &u);
    // Kept as the original pose; Enable copies it back after the object has been knocked about.
    std::memcpy(placement, &world, sizeof placement);
    D3DXVECTOR3 c;
    const D3DXVECTOR3 localCentre(boundCentre);
    D3DXVec3TransformCoord(&c, &localCentre, &world);
    std::memcpy(centre, &c.x, sizeof centre);

    const bool hasBox = mesh && mesh->partCount[0] > 0 && !mesh->boxes[0].empty();
    // The first box of group 0 is stored as minimum x, y, z followed by maximum x, y, z, hence the
    // subtraction that gives its size.
    if ((typeCode == GTYPE_BRIDGE || typeCode == GTYPE_BUILDING) && hasBox) {
        const auto& box = mesh->boxes[0][0];
        const D3DXVECTOR3 lo(box[0], box[1], box[2]), size(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
        // Allocated once and reused, so placing the object again does not allocate a second array.
        if (!boxCorners)
            boxCorners = new D3DXVECTOR3[8];
        TransformBoxCorners(boxCorners, &lo, &size, &world);
        if (typeCode == GTYPE_BUILDING) {
            // Half the diagonal of the ground plan, ignoring height: a box 30 by 40 gives 0.5 *
            // sqrt(900 + 1600) = 25. The centre moves to the placement point to go with it.
            boundRadius = 0.5f * std::sqrt(size.x * size.x + size.z * size.z);
            std::memcpy(centre, position, sizeof centre);
        }
    }
    // Point 0 of the shop list is announced as the entrance. A work shop needs just that one,
    // while a trader needs at least one more before it counts as an auto trader.
    if (typeCode == GTYPE_BUILDING && mesh) {
        const std::size_t shopPoints = mesh->points[kPointListShop].size();
        if (std::strstr(modelPath, kWorkShopFolder) && shopPoints > 0)
            g_SceneObjectManager.AddWorkShopPoint(WorldPoint(mesh, kPointListShop, 0, world));
        if (std::strstr(modelPath, kTraderFolder) && shopPoints > 1) {
            g_SceneObjectManager.AddTraderPoint(WorldPoint(mesh, kPointListShop, 0, world));
            isAutoTrader = 1;
        }
    }

    CreateBody(mass, position, target, up);

    // Parts begin at the object's own pose; their meshes share its local space, so they get the
    // same world matrix until their bodies move them.
    for (std::uint32_t i = 0; i < partCount; ++i) {
        CMeshObject* part = parts[i];
        part->world = world;
        std::memcpy(partPositions[i], position, sizeof partPositions[i]);
        if (!part->mesh)
            continue;
        // A stand-in with this object's codes and the part's mesh builds the body the way every object's is
        // built; it takes no number of its own.
        CStaticObject builder;
        --g_StaticObjectCounter;
        builder.classCode = classCode;
        builder.typeCode = typeCode;
        builder.mesh = part->mesh;
        builder.CreateBody(partMasses[i], position, target, up);
        partBodies[i] = builder.body;
        // The body has to lead back to this object, which outlives the local builder.
        if (partBodies[i])
            partBodies[i]->setUserPointer(this);
        // The body now belongs to partBodies and the mesh to the part, so the builder lets go of
        // both before it is destroyed at the end of this pass.
        builder.body = nullptr;
        builder.mesh = nullptr;
    }

    if (classCode == GCLASS_STATIC && typeCode == GTYPE_DECORS && sound)
        PlaySceneObjectSound(sound, centre);
}

// Switching on puts the object back as it was placed, with knocked lamps repaired; switching off
// takes it out of lighting and physics. Asking for the current state again does nothing, so a
// repeated call does not reset an object in use.
void CSceneObject::Enable(int on)
{
    on = on ? 1 : 0;
    if (enabled == on)
        return;
    enabled = on;
    if (on) {
        std::memcpy(&world, placement, sizeof placement);
        const D3DXVECTOR3 localCentre(boundCentre);
        D3DXVECTOR3 c;
        D3DXVec3TransformCoord(&c, &localCentre, &world);
        std::memcpy(centre, &c.x, sizeof centre);
        CreateBody(-1.0f, nullptr, nullptr, nullptr);
        // The parts must be back at their start poses before SyncFromBody copies the poses into
        // the matrices, or the fallen positions would be copied instead.
        ResetParts();
        SyncFromBody();
    } else {
        // Must happen here: Update returns at once for a disabled object, so UpdateLamp would no
        // longer get to remove the light.
        if (lightIndex != -1) {
            g_LightManager.RemovePointLight(lightIndex);
            lightIndex = -1;
        }
        if (inWorld)
            SetPhysics(0);
    }
    hit = 0;
}

// Moves the main body and all part bodies together, with inWorld recording the result. The early
// return keeps a body from being added twice.
void CSceneObject::SetPhysics(int on)
{
    on = on ? 1 : 0;
    if (inWorld == on)
        return;
    inWorld = on;
    if (on) {
        AddToWorld(body);
        for (std::uint32_t i = 0; i < partCount; ++i)
            AddToWorld(partBodies[i]);
    } else {
        g_Game.LeaveWorld(body);
        for (std::uint32_t i = 0; i < partCount; ++i)
            g_Game.LeaveWorld(partBodies[i]);
    }
    // Clears the mark that holds a struck prop in the world in Update, so each stay in the world
    // begins without one.
    hit = 0;
}

// Stands the parts up again and undoes what UpdateLamp did when the lamp was knocked. It leaves
// the main body alone.
void CSceneObject::ResetParts()
{
    for (std::uint32_t i = 0; i < partCount; ++i) {
        btRigidBody* b = partBodies[i];
        if (!b)
            continue;
        // The cast relies on every part body carrying a btDefaultMotionState, which remembers its
        // start pose.
        if (auto* motion = static_cast<btDefaultMotionState*>(b->getMotionState())) {
            motion->m_graphicsWorldTrans = motion->m_startWorldTrans;
            b->setWorldTransform(motion->m_startWorldTrans);
            // Bullet derives the motion state's pose from the interpolation transform, so leaving
            // the old one in place could bring the fallen pose back.
            b->setInterpolationWorldTransform(motion->m_startWorldTrans);
        }
        g_Game.ForgetPairs(b);
        // Without this a part reset in mid-fall would carry its old speed on from the restored
        // pose.
        b->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        b->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    }
    // Takes back the ownership that UpdateLamp cleared at the knock.
    if (lights)
        lights->owner = this;
    // Only a knocked lamp was dimmed; brightening every enable would let the glow grow without end.
    if (selfIllum && knocked) {
        D3DCOLORVALUE& e = selfIllum->material.Emissive;
        e = {e.r * kRepairedGlow, e.g * kRepairedGlow, e.b * kRepairedGlow, e.a * kRepairedGlow};
    }
    knocked = 0;
}

void CSceneObject::SyncFromBody()
{
    // An object of zero mass is static, so its matrix stays as it was set and need not be rebuilt.
    if (mass != 0.0f && body)
        MatrixFromBody(&world, body, centroidOffset);
    for (std::uint32_t i = 0; i < partCount; ++i) {
        btRigidBody* b = partBodies[i];
        if (!b || !parts[i]->mesh)
            continue;
        MatrixFromBody(&parts[i]->world, b, parts[i]->mesh->centroid);
        // The body's origin is the part's centroid, which makes it the centre for the distance and
        // visibility tests in both draw methods.
        const btVector3& origin = b->getWorldTransform().getOrigin();
        partPositions[i][0] = origin.x();
        partPositions[i][1] = origin.y();
        partPositions[i][2] = origin.z();
    }
}

// Runs once the object is placed and enabled. The distance is worked out first because the
// physics, dealer and lamp decisions below all depend on it.
void CSceneObject::Update()
{
    if (!enabled)
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (camera) {
        const D3DXVECTOR3 c(centre);
        // Distance to the edge of the bounding sphere, negative when the eye is inside: 50 from
        // the centre with radius 15 gives 35. Without a camera the last value stays.
        cameraDistance = GetDistance(&camera->eye, &c) - boundRadius;
    }
    if (!g_EditorMode) {
        switch (typeCode) {
        case GTYPE_BUILDING:
            if (body) {
                // At exactly the limit neither test holds, so the present state is kept.
                if (!inWorld && cameraDistance < kPhysicsDistance)
                    SetPhysics(1);
                else if (inWorld && cameraDistance > kPhysicsDistance)
                    SetPhysics(0);
            }
            if (isAutoTrader) {
                if (displayCarCount == 0 && cameraDistance < kDealerDistance)
                    SpawnDealerCars();
                else if (displayCarCount > 0 && cameraDistance > kDealerDistance)
                    RemoveDealerCars();
            }
            break;
        case GTYPE_BRIDGE:
            if (body) {
                // Any car counts here, moving or not, so the bridge stays solid beneath a parked
                // car far from the camera. Props below ask for active cars only.
                const bool near = IsCarNear(centre, boundRadius, 0);
                if (!inWorld && (near || cameraDistance < kPhysicsDistance))
                    SetPhysics(1);
                else if (inWorld && !near && cameraDistance > kPhysicsDistance)
                    SetPhysics(0);
            }
            break;
        case GTYPE_DECORS:
        case GTYPE_LAMPPOST: {
            if (body) {
                const bool near = IsCarNear(centre, boundRadius, 1);
                if (!inWorld && (near || cameraDistance < kPhysicsDistance))
                    SetPhysics(1);
                else if (inWorld && !near && cameraDistance > kPhysicsDistance && hit == 0)
                    SetPhysics(0);
            }
            // A prop can have moved since the last call, so its matrix is refreshed first and the
            // centre then follows from it, ready for the next distance test.
            SyncFromBody();
            const D3DXVECTOR3 localCentre(boundCentre);
            D3DXVECTOR3 c;
            D3DXVec3TransformCoord(&c, &localCentre, &world);
            std::memcpy(centre, &c.x, sizeof centre);
            if (typeCode == GTYPE_LAMPPOST)
                UpdateLamp();
            break;
        }
        default:
            break;
        }
    }
    // Gathered after any movement, so that Draw applies the lights around the present position.
    const D3DXVECTOR3 c(centre);
    g_LightManager.GetNearbyLights(&c, boundRadius, &lightSet);
}

// Detects the knock first and handles the point light second, so a lamp struck in this call loses
// its light at once and does not get it back below.
void CSceneObject::UpdateLamp()
{
    if (body) {
        const btVector3& v = body->getLinearVelocity();
        const btVector3& w = body->getAngularVelocity();
        linearVelocity[0] = v.x(), linearVelocity[1] = v.y(), linearVelocity[2] = v.z();
        angularVelocity[0] = w.x(), angularVelocity[1] = w.y(), angularVelocity[2] = w.z();
    }
    const float v = std::sqrt(linearVelocity[0] * linearVelocity[0] + linearVelocity[1] * linearVelocity[1] +
                              linearVelocity[2] * linearVelocity[2]);
    const float w = std::sqrt(angularVelocity[0] * angularVelocity[0] + angularVelocity[1] * angularVelocity[1] +
                              angularVelocity[2] * angularVelocity[2]);
    // The camera distance is the fallback. With a player car and a light point, the distance from
    // that car to the lamp's light replaces it.
    float d = cameraDistance;
    float player[3];
    const bool hasLightPoint = mesh && !mesh->points[kPointListLight].empty();
    if (lights && hasLightPoint && GetPlayerCarCentre(player)) {
        const D3DXVECTOR3 p = WorldPoint(mesh, kPointListLight, 0, world);
        std::memcpy(lightPosition, &p.x, sizeof lightPosition);
        const D3DXVECTOR3 car(player);
        d = GetDistance(&p, &car);
    }

    const int awake = body && body->getActivationState() != ISLAND_SLEEPING &&
                      body->getActivationState() != DISABLE_SIMULATION;
    // Either speed alone is enough, and both limits are strict: a velocity of (1.5, 0, 2) has
    // length 2.5 and does not yet count. The knocked flag makes this happen once, so the glow is
    // not dimmed again on later calls.
    if (!knocked && awake && (v > kLampKnockSpeed || w > kLampKnockTurn)) {
        if (lights)
            lights->owner = nullptr;
        if (selfIllum) {
            D3DCOLORVALUE& e = selfIllum->material.Emissive;
            e = {e.r * kKnockedGlow, e.g * kKnockedGlow, e.b * kKnockedGlow, e.a * kKnockedGlow};
        }
        if (lightIndex != -1) {
            g_LightManager.RemovePointLight(lightIndex);
            lightIndex = -1;
        }
        knocked = 1;
    }
    if ((v != 0.0f || w != 0.0f) && lights && !knocked)
        lights->UpdatePositions();

    const float n = g_Sky.nightFactor;
    const CWorldCamera* camera = g_Game.currentCamera;
    // A lamp lights up only when it is dark enough, close enough, still standing and has light
    // data; when one of these fails, the last branch removes the light.
    if (n > kLampNight && d < kLampLightDistance && !knocked && lights) {
        const D3DXVECTOR3 p(lightPosition);
        // The sphere tested is the light's whole reach, so a lamp just outside the picture still
        // lights what is in it.
        const bool inView = camera && camera->IsSphereVisible(&p, lights->range);
        if (lightIndex == -1) {
            if (lights->range > 0.0f && hasLightPoint && inView) {
                // Maps darkness from 0.5 to 1 onto brightness from 0 to 1: a night factor of 0.75
                // gives 0.5. It is applied at the moment the light is added.
                const float k = std::max((n - kLampNight) * 2.0f, 0.0f);
                const float colour[4] = {lights->colour.r * k, lights->colour.g * k, lights->colour.b * k,
                                         lights->colour.a * k};
                lightIndex = g_LightManager.AddPointLight(&p, colour, lights->range, this);
                // AddPointLight may fail with -1. Otherwise the index goes through pointLights to
                // reach the slot in lights, where the attenuation is set.
                if (lightIndex != -1) {
                    const int slot = g_LightManager.pointLights[lightIndex];
                    if (slot >= 0 && slot < kLightSlotCount) {
                        g_LightManager.lights[slot].light.Attenuation1 = lights->attenuation1;
                        g_LightManager.lights[slot].light.Attenuation2 = lights->attenuation2;
                    }
                }
            }
        } else if (!inView) {
            g_LightManager.RemovePointLight(lightIndex);
            lightIndex = -1;
        }
    } else if (lightIndex != -1) {
        g_LightManager.RemovePointLight(lightIndex);
        lightIndex = -1;
    }
}

// Clears any cars still on show before making new ones, since the new pointers overwrite
// displayCars. The mesh needs the entrance plus one point for each car, four in all.
void CSceneObject::SpawnDealerCars()
{
    RemoveDealerCars();
    if (!mesh || mesh->points[kPointListShop].size() < 1 + kMaxDisplayCars)
        return; // the trader's mesh has no places for its cars
    // SpawnTraderCars fills displayCars itself and returns the number, which the other car methods
    // use as the end of their loops.
    displayCarCount = static_cast<std::uint32_t>(std::clamp(SpawnTraderCars(this), 0, kMaxDisplayCars));
}

void CSceneObject::RemoveDealerCars()
{
    for (std::uint32_t k = 0; k < displayCarCount; ++k) {
        RemoveTraderCar(displayCars[k]);
        displayCars[k] = nullptr;
    }
    displayCarCount = 0;
}

void CSceneObject::SetShopCarsActive(int on)
{
    for (std::uint32_t k = 0; k < displayCarCount; ++k)
        SetTraderCarActive(displayCars[k], on);
}

// Takes the car off the display without deleting it, so the caller keeps responsibility for it.
// Later entries move down to leave no gap: removing B from A, B, C gives A, C, null and a count of
// 2. An unknown car changes nothing.
void CSceneObject::RemoveShopCar(CVehicle* car)
{
    for (std::uint32_t k = 0; k < displayCarCount; ++k) {
        if (displayCars[k] != car)
            continue;
        for (std::uint32_t j = k + 1; j < displayCarCount; ++j)
            displayCars[j - 1] = displayCars[j];
        displayCars[--displayCarCount] = nullptr;
        return;
    }
}

void CSceneObject::SwapShopCar(CVehicle** displayCar, CVehicle** playerCar)
{
    if (!displayCar || !playerCar || !*playerCar || *displayCar == *playerCar)
        return;
    for (std::uint32_t k = 0; k < displayCarCount; ++k) {
        if (displayCars[k] != *displayCar)
            continue;
        // The bought car leaves by the entrance, the old one takes its place on display; both stay the player's
        // kind of car, so the old one keeps its price.
        CVehicle* bought = *displayCar;
        CVehicle* old = *playerCar;
        SpawnTraderCar(this, bought, 0, old, 1.0f);
        // Display slot k stands at point k + 1, since point 0 is the entrance.
        SpawnTraderCar(this, old, static_cast<int>(k) + 1, bought, -1.0f);
        displayCars[k] = old;
        *playerCar = bought;
        return;
    }
}

void CSceneObject::Draw(int group)
{
    CStaticObject::Draw(group);
    if (!enabled || partCount == 0 || g_WaterPass || g_CubeMapPass)
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return;
    g_LightManager.ApplyLightSet(&lightSet);
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    for (std::uint32_t i = 0; i < partCount; ++i) {
        CMeshObject* part = parts[i];
        if (!part->mesh || group < 0 || group >= kMeshGroupCount || part->mesh->partCount[group] <= 0)
            continue;
        // Update does not follow the bodies in the editor, so the parts take the object's matrix
        // and its translation here.
        if (g_EditorMode) {
            part->world = world;
            partPositions[i][0] = world._41, partPositions[i][1] = world._42, partPositions[i][2] = world._43;
        }
        const D3DXVECTOR3 p(partPositions[i]);
        const float d = GetDistance(&camera->eye, &p) - part->boundRadius;
        if (d > kPartDrawDistance || !camera->IsSphereVisible(&p, part->boundRadius))
            continue;
        part->material = material;
        // Fades over the last 16 units, 0.0625 being 1/16: at distance 72 the alpha is 1 - 8 *
        // 0.0625 = 0.5, and at 80 it reaches 0, so parts do not vanish abruptly at the limit.
        part->material.Diffuse.a = d > kPartFadeStart ? 1.0f - (d - kPartFadeStart) * 0.0625f : 1.0f;
        g_Render.BindTexture(textureIds[0], part->material.Diffuse.a < 1.0f, 0, 0);
        part->DrawGroup(group);
    }
}

void CSceneObject::DrawShadowCaster()
{
    // Asked here first: most objects are out of the shadow map's reach, and the section lies elsewhere in
    // memory.
    if (shadow && enabled && NearShadowFocus())
        shadow->Draw();
    // Loose parts cast shadows only at the fullest shadow setting and only during the shadow pass;
    // the object's own shadow above does not depend on this test.
    if (!enabled || partCount == 0 || g_Shadows != kShadowsFull || !g_ShadowPass)
        return;
    const CWorldCamera& shadowCamera = g_Game.cameras[CGame::kShadowCamera];
    IDirect3DDevice9* device = g_Render.device;
    if (!device)
        return;
    constexpr int kShadowGroup = 11;
    for (std::uint32_t i = 0; i < partCount; ++i) {
        CMeshObject* part = parts[i];
        if (!part->mesh || part->mesh->partCount[kShadowGroup] <= 0 || part->mesh->meshes[kShadowGroup].empty())
            continue;
        if (g_EditorMode) {
            part->world = world;
            partPositions[i][0] = world._41, partPositions[i][1] = world._42, partPositions[i][2] = world._43;
        }
        const D3DXVECTOR3 p(partPositions[i]);
        // Measured from the shadow camera and not the player's view, because what matters is
        // whether the part falls inside the shadow map.
        if (GetDistance(&shadowCamera.eye, &p) - part->boundRadius > kPartShadowDistance ||
            !shadowCamera.IsSphereVisible(&p, part->boundRadius))
            continue;
        ID3DXMesh* caster = part->mesh->meshes[kShadowGroup][0];
        if (!caster)
            continue;
        device->SetTransform(D3DTS_WORLD, &part->world);
        device->SetFVF(part->mesh->fvf[kShadowGroup]);
        caster->DrawSubset(0);
        g_Render.AddTriangleCount(static_cast<int>(caster->GetNumFaces()));
    }
}

// Safe to repeat: the pointers are nulled and the count is zeroed at the end, so a second call
// frees nothing.
void CSceneObject::FreeParts()
{
    for (std::uint32_t i = 0; i < partCount; ++i) {
        if (btRigidBody* b = partBodies[i]) {
            // The motion state is owned here and is unhooked at once, so the body never points at
            // freed memory while it leaves the world. The body must leave before it is deleted, or
            // the world would keep a dangling pointer.
            delete b->getMotionState();
            b->setMotionState(nullptr);
            g_Game.LeaveWorld(b);
            delete b;
        }
        parts[i]->DetachMesh();
        delete parts[i];
    }
    delete[] parts;
    delete[] partMasses;
    delete[] partPositions;
    delete[] partBodies;
    parts = nullptr;
    partMasses = nullptr;
    partPositions = nullptr;
    partBodies = nullptr;
    partCount = 0;
}

// The HUD lets go first, while the object is still whole, and the base class comes last because
// the steps before it still use this object's own data.
void CSceneObject::Release()
{
    ForgetSceneObject(this);
    FreeParts();
    if (lightIndex != -1) {
        g_LightManager.RemovePointLight(lightIndex);
        lightIndex = -1;
    }
    if (isAutoTrader)
        RemoveDealerCars();
    FreeSceneObjectSound(sound);
    // FreeSceneObjectSound receives a copy of the pointer, so the member has to be cleared here.
    sound = nullptr;
    CStaticObject::Release();
}
