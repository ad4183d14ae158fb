/*
 * Keeps the list of cars in the world, fills the streets round the camera and answers the cars'
 * questions about each other. Init loads one prototype per model, the shared textures and the
 * density map; Update then runs the listed cars, tops up the traffic and updates the races.
 * UpdateTraffic sets a target from the density map and TrySpawn adds at most one car at a time on
 * a route. List order matters: several searches return the first match, and index 0 is passed over
 * by Update and RemovePoliceCars. Cars leave through DeleteCar, which clears references to them
 * before freeing.
 */
#include "actors/VehicleManager.h"

#include "actors/VehicleManagerLinks.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/MathHelpers.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "world/EffectSections.h"
#include "world/SceneObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

CVehicleManager g_VehicleManager;

namespace {

// The index is the model slot. Traffic picks from the first kTrafficModelCount entries, so the
// eight civilian models must stay in front; a police model moved among them would be spawned as
// ordinary traffic.
constexpr const char* kModelPaths[kPrototypeCount] = {
    "Data/Vehicles/01/Main.obj", "Data/Vehicles/02/Main.obj", "Data/Vehicles/03/Main.obj",
    "Data/Vehicles/04/Main.obj", "Data/Vehicles/05/Main.obj", "Data/Vehicles/06/Main.obj",
    "Data/Vehicles/07/Main.obj", "Data/Vehicles/08/Main.obj", "Data/Vehicles/01/Police.obj",
    "Data/Vehicles/03/Police.obj"};
constexpr const char kDensityMapFile[] = "Data/Landscape/TrafficDensityMap.dat";
constexpr const char kElementsTexture[] = "Data/Vehicles/Elements.dds";
constexpr const char kScratchesTexture[] = "Data/Vehicles/Scratches.bmp";
constexpr const char kBrokenGlassTexture[] = "Data/Vehicles/BrokenGlass.bmp";
constexpr const char kDefaultPlayerModel[] = "Data/Vehicles/02/Main.obj";

// Both cars of a crash between two of one model dent from spares; a removed dented car refills them.
constexpr std::size_t kSpareDeformBodies = 2;

constexpr float kCentreAhead = 24.0f;
constexpr float kSpawnPeriod = 0.1f;
constexpr float kTrafficRouteRadius = 48.0f;
constexpr float kPoliceRouteRadius = 54.0f;
constexpr float kSpawnClearance = 10.0f;
constexpr float kPoliceWantedModel = 0.8f;
// Half of 45 km/h, the same speed as the 6.25 m/s that TrySpawn gives the body; change both
// together.
constexpr float kSpawnSpeedKmh = 22.5f;
constexpr float kSpawnEngineForce = 375.0f; // maxForce / (maxForce x 0.06 / 45) x 0.5 for any force
constexpr float kSpawnLift = 0.25f;
// Start value of the nearest-chaser search; it must exceed any radius asked for, or an empty
// search would pass the final test against the radius.
constexpr float kNoChaser = 100000.0f;
constexpr float kNoRacerHit = 10000.0f;
constexpr float kLookAhead = 1.5f;
constexpr float kFrontReach = 0.3f; // metres beyond a car's front, and round another's body, that count as touching
constexpr int kTrafficModelCount = 8;

const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

float Distance(const D3DXVECTOR3& a, const float b[3])
{
    const D3DXVECTOR3 q(b);
    return GetDistance(&a, &q);
}

} // namespace

const char* GetVehicleModelPath(int slot)
{
    return slot >= 0 && slot < kPrototypeCount ? kModelPaths[slot] : nullptr;
}

CVehicleManager::CVehicleManager()
{
    for (auto& pair : markerEmitters)
        pair[0] = pair[1] = -1;
}

int CVehicleManager::Init()
{
    // The list and the prototype slots are overwritten, not freed, so a manager that already holds
    // cars must go through Release first.
    std::fill(std::begin(cars), std::end(cars), nullptr);
    carCount = 0;
    elementsTexture = g_Render.LoadTexture(kElementsTexture, 0, D3DPOOL_MANAGED);
    scratchesTexture = g_Render.LoadTexture(kScratchesTexture, 0, D3DPOOL_MANAGED);
    brokenGlassTexture = g_Render.LoadTexture(kBrokenGlassTexture, 0, D3DPOOL_MANAGED);
    LoadDensityMap();
    for (int slot = 0; slot < kPrototypeCount; ++slot) {
        auto* car = new CVehicle();
        if (!car->Load(kModelPaths[slot])) {
            car->Release();
            delete car;
            car = nullptr; // the slot stays empty; spawns of it are dropped
        }
        prototypes[slot] = car;
        if (car)
            car->PrepareDeformSpares(kSpareDeformBodies);
        // Traffic and police pick any of the skins at each spawn; all of them are decoded here once.
        for (int s = 0; car && s < car->skinCount; ++s)
            kept.LoadTexture(car->skinNames[s]);
    }
    // The race start markers are placed while driving: their meshes and textures are read here, once, and
    // not on the frame a race is offered.
    for (const char* path : {kRaceStartMarker, kTimedStartMarker}) {
        CSceneObject marker;
        // The looks are held before the marker is released, so its meshes and textures outlive
        // this temporary object.
        if (marker.Load(path, -1) != -1)
            KeepObjectLooks(&marker);
        marker.Release();
    }
    ClearRace();
    policeCount = 0;
    return 1;
}

void CVehicleManager::LoadDensityMap()
{
    // Zeroed before the file is opened, so a missing file leaves density 0 everywhere and
    // UpdateTraffic still aims for its base of 4 cars.
    std::memset(densityMap, 0, sizeof densityMap);
    std::uint32_t size = 0;
    const FileHandle file = g_Files.Open(kDensityMapFile, kFileKindWorld, &size);
    if (file == -1)
        return;
    // Only a whole map is taken: a short or long file leaves the streets at the base traffic.
    if (size == sizeof densityMap && g_Files.Read(densityMap, 1, sizeof densityMap, file) != sizeof densityMap)
        std::memset(densityMap, 0, sizeof densityMap);
    g_Files.Close(file);
}

void CVehicleManager::Release()
{
    RemoveAll();
    kept.Release();
    for (std::int32_t* id : {&elementsTexture, &scratchesTexture, &brokenGlassTexture}) {
        // An id of -1 means no texture. Resetting it after the release keeps a second Release from
        // giving the same texture back twice.
        if (*id != -1)
            g_Render.ReleaseTexture(*id);
        *id = -1;
    }
    for (CVehicle*& car : prototypes) {
        if (!car)
            continue;
        car->Release();
        delete car;
        car = nullptr;
    }
    // A released manager is a fresh one: no traffic centre, density map or timers of the last world.
    std::memset(densityMap, 0, sizeof densityMap);
    trafficTarget = 0;
    trafficCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    spawnTimer = offerCheckTimer = markerTimer = offerCooldown = 0.0f;
}

void CVehicleManager::RemoveAll()
{
    ClearRace();
    // DeleteCar shifts the list down, so index 0 holds the next car each time round until the list
    // is empty.
    while (carCount > 0)
        DeleteCar(cars[0]);
    policeCount = 0;
    carCount = 0;
    g_PlayerCar = nullptr;
}

// Compares addresses without reading the car, so it can be asked about a pointer whose car may
// already be gone. Returns -1 for null or an unlisted car.
int CVehicleManager::IndexOf(const CVehicle* car) const
{
    if (!car)
        return -1;
    for (int i = 0; i < carCount; ++i)
        if (cars[i] == car)
            return i;
    return -1;
}

// Later cars move down one place and keep their order, and the freed last slot becomes null.
// Swapping the last car in would be shorter but would change the order the searches rely on.
void CVehicleManager::EraseAt(int index)
{
    for (int i = index + 1; i < carCount; ++i)
        cars[i - 1] = cars[i];
    cars[--carCount] = nullptr;
}

// Loads a new car and lists it; the manager owns it until DeleteCar. Returns null when the list is
// full or the model fails to load, so callers must test the result. The car still has to be
// spawned.
CVehicle* CVehicleManager::AddCar(const char* modelPath)
{
    if (carCount >= kMaxCars)
        return nullptr;
    auto* car = new CVehicle();
    if (!car->Load(modelPath)) {
        car->Release();
        delete car;
        return nullptr; // the message named the file
    }
    KeepLooks(car);
    cars[carCount++] = car;
    return car;
}

void CVehicleManager::KeepObjectLooks(const CStaticObject* object)
{
    kept.HoldObject(object);
    for (const CMeshObject* section : std::initializer_list<const CMeshObject*>{object->chrome, object->glass,
                                                                              object->lightMaps, object->selfIllum})
        kept.HoldObject(section);
}

void CVehicleManager::KeepLooks(const CVehicle* car)
{
    KeepObjectLooks(car);
    for (const CStaticObject* wheel : car->wheelModels)
        kept.HoldObject(wheel);
    kept.HoldTexture(car->skinTexture);
}

// Lists a car that already exists, unlike AddCar, which creates one. Null, a full list and a car
// already listed are ignored; a duplicate entry would be updated twice a frame and outlive its car
// after one deletion.
void CVehicleManager::AppendCar(CVehicle* car)
{
    if (!car || carCount >= kMaxCars || IndexOf(car) >= 0)
        return;
    cars[carCount++] = car;
}

// Takes the car off the list without freeing it, so the caller is left responsible for the object.
void CVehicleManager::RemoveCar(CVehicle* car)
{
    const int index = IndexOf(car);
    if (index >= 0)
        EraseAt(index);
}

// An unlisted car is ignored. The order matters: the log and the shop need the car intact, it
// leaves the list before the others are told to forget it, and it is freed last. The police count
// is not lowered here but in OnPoliceReleased.
void CVehicleManager::DeleteCar(CVehicle* car)
{
    const int index = IndexOf(car);
    if (index < 0)
        return;
    if (car == g_PlayerCar) {
        // Where the drive ended, for whoever reads the log of a scripted run.
        const std::int32_t x = static_cast<std::int32_t>(car->world._41);
        const std::int32_t z = static_cast<std::int32_t>(car->world._43);
        WriteDebugLog("Player car removed at x %d, z %d", &x, &z);
    }
    if (car->shopOwner)
        car->shopOwner->RemoveShopCar(car);
    ForgetCar(*car);
    EraseAt(index);
    for (int i = 0; i < carCount; ++i)
        cars[i]->ForgetCar(car);
    car->Release();
    delete car;
    if (carCount == 0)
        g_PlayerCar = nullptr;
}

void CVehicleManager::OnPoliceReleased()
{
    // Stops at zero because RemoveAll and RemovePoliceCars reset the count themselves; a negative
    // count would let TrySpawn go past kMaxPolice.
    if (policeCount > 0)
        --policeCount;
}

// One pass, so an entry changed to one side is never changed back.
void CVehicleManager::SwapCars(CVehicle** a, CVehicle** b)
{
    if (!a || !b)
        return;
    // Only list entries change; the caller's two pointers are read and not written. If just one of
    // the cars is listed, the other takes its place.
    CVehicle* first = *a;
    CVehicle* second = *b;
    for (int i = 0; i < carCount; ++i) {
        if (cars[i] == second)
            cars[i] = first;
        else if (cars[i] == first)
            cars[i] = second;
    }
}

CVehicle* CVehicleManager::GetPrototype(const char* modelPath) const
{
    if (!modelPath)
        return nullptr;
    // The path must match the stored one character for character. A slot whose model failed to
    // load is null and is passed over.
    for (CVehicle* car : prototypes)
        if (car && std::strcmp(car->modelPath, modelPath) == 0)
            return car;
    return nullptr;
}

void CVehicleManager::SpawnPlayerCar(const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt, const char* modelPath)
{
    if (g_EditorMode)
        return;
    constexpr float kX = 226.0f, kZ = -730.0f, kLift = 1.5f;
    D3DXVECTOR3 p(kX, GroundAltitude(kX, kZ) + kLift, kZ);
    // By default the car faces along +z, towards a point 10 units ahead. A given position and a
    // given lookAt each replace their own default.
    D3DXVECTOR3 t = p + D3DXVECTOR3(0.0f, 0.0f, 10.0f);
    if (position)
        p = *position;
    if (lookAt)
        t = *lookAt;
    CVehicle* car = AddCar(modelPath ? modelPath : kDefaultPlayerModel);
    if (!car)
        return;
    g_PlayerCar = car;
    D3DXVECTOR3 up = kUp;
    car->Spawn(&p, &t, &up, CONTROL_PLAYER, ROLE_PLAYER, 1);
    car->SetAIMode(AI_NONE);
    // No model path means a fresh start: the statistics are wiped and the money is set to 1000.
    // With a path given, the player's progress is kept.
    if (!modelPath) {
        std::memset(&g_PlayerStats, 0, sizeof g_PlayerStats);
        g_PlayerStats.money = 1000;
    }
}

void CVehicleManager::Update()
{
    if (g_EditorMode)
        return;
    // A car's update may change the list (a sequence removes the police): walk a copy and skip what left.
    CVehicle* walk[kMaxCars];
    // Cars added during the walk are not in the copy, so their first update comes on the next
    // frame.
    const int count = carCount;
    std::copy(cars, cars + count, walk);
    for (int k = 1; k < count; ++k) {
        CVehicle* car = walk[k];
        // Skips index 0 and also -1, a car that an earlier car's update removed; the check comes
        // before the pointer is used.
        if (IndexOf(car) < 1)
            continue;
        car->Update();
        if (!car->enabled && IndexOf(car) >= 1)
            DeleteCar(car);
    }
    UpdateTraffic();
    if (g_PlayerCar)
        UpdateRaces();
}

// One map cell covers three landscape cells each way; columns grow with x, rows run from the +z
// edge towards -z. With a world of 1200 and cells of 10, x = 15 gives 615 / 10 / 3 = 20.5, column
// 20, and z = 555 gives -45 / 10 x -1/3 = 1.5, row 1. Points off the map use the nearest edge
// cell.
void CVehicleManager::GetDensityCell(const D3DXVECTOR3& point, int* row, int* column) const
{
    const float W = WorldSize(), s = CellSize() > 0.0f ? CellSize() : 1.0f;
    // Clamped as floats first: a point far off the map must not overflow the integer.
    const float c = std::clamp((point.x + W * 0.5f) / s / 3.0f, -1.0f, float(kDensityMapSide));
    const float r = std::clamp((point.z - W * 0.5f) / s * (-1.0f / 3.0f), -1.0f, float(kDensityMapSide));
    *column = std::clamp(static_cast<int>(c), 0, kDensityMapSide - 1);
    *row = std::clamp(static_cast<int>(r), 0, kDensityMapSide - 1);
    // std::clamp lets a NaN through, since its comparisons are all false, so such a coordinate is
    // given cell 0 explicitly.
    if (std::isnan(c))
        *column = 0;
    if (std::isnan(r))
        *row = 0;
}

float CVehicleManager::GetTrafficDensity(const D3DXVECTOR3& point) const
{
    int row = 0, column = 0;
    GetDensityCell(point, &row, &column);
    // Scales the byte from 0..255 to 0..1.
    return static_cast<float>(densityMap[row][column]) * (1.0f / 255.0f);
}

void CVehicleManager::UpdateTraffic()
{
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return;
    D3DXVECTOR3 d = camera->at - camera->eye;
    NormalizeVector(&d, &d);
    // The direction is flattened after normalising and not rescaled, so the centre draws nearer as
    // the camera tilts: at 60 degrees down, 24 x 0.5 = 12 metres ahead.
    d.y = 0.0f;
    trafficCentre = camera->eye + d * kCentreAhead;
    trafficCentre.y = GroundAltitude(trafficCentre.x, trafficCentre.z);

    const float b = GetTrafficDensity(camera->eye);
    // With g_Traffic at 2, density 0 gives 4 cars, 0.5 gives 5.5 cut to 5, plus 4 = 9, and 1 gives
    // 15. The player's car and any other listed car count towards it.
    trafficTarget = static_cast<int>(b * static_cast<float>(g_Traffic * 4 + 3)) + 4;
    if (carCount >= trafficTarget)
        return;
    // The timer runs only while cars are lacking, and restarts before the attempt, so a failed
    // spawn also waits 0.1 seconds before the next try.
    spawnTimer -= g_GameTimer.realFrameTime;
    if (spawnTimer > 0.0f)
        return;
    spawnTimer = kSpawnPeriod;
    if (HoldsTraffic())
        return;
    TrySpawn();
}

void CVehicleManager::TrySpawn()
{
    // Below the police limit, 11 of the 101 remainders (90 to 100) ask for police, about 11
    // percent.
    const bool police = policeCount < kMaxPolice && std::rand() % 101 >= 90;
    const int slot = police ? (g_PlayerStats.wantedLevel > kPoliceWantedModel ? kPoliceSlot + 1 : kPoliceSlot)
                            : std::rand() % kTrafficModelCount;
    D3DXVECTOR3 searchPoint = trafficCentre;
    float radius = kTrafficRouteRadius;
    // Police are searched for round the player's car, traffic round the point ahead of the camera;
    // without a player, police use the traffic point too.
    if (police && g_PlayerCar) {
        searchPoint = D3DXVECTOR3(g_PlayerCar->centre);
        searchPoint.y = GroundAltitude(searchPoint.x, searchPoint.z);
        radius = kPoliceRouteRadius;
    }
    D3DXVECTOR3 waypoint;
    if (!FindNearestRoadCell(searchPoint, 10, &waypoint))
        return;
    static D3DXVECTOR3 route[kMaxRoutePoints];
    int count = 0;
    // Two points are the least a spawn can use: the car stands on the first and faces the second.
    if (!MakeRouteAround(waypoint, radius, route, kMaxRoutePoints, &count) || count < 2)
        return;
    count = std::min(count, kMaxRoutePoints);
    // Gives up if any car's bounding sphere comes within 10 metres of the first point, so a new
    // car does not appear inside or right beside another.
    if (FindNearestCar(route[0], kSpawnClearance, nullptr, nullptr))
        return;
    if (!prototypes[slot])
        return; // the model did not load at start
    CVehicle* car = AddCar(kModelPaths[slot]);
    if (!car)
        return;
    car->SetAIMode(AI_TRAFFIC);
    std::memcpy(car->route, route, sizeof(D3DXVECTOR3) * count);

    // Index 1 is the collision box's lowest y. A box reaching down to -0.5 gives 0.5 + 0.25 =
    // 0.75, which leaves its underside a quarter metre above the route point.
    const float lift = std::fabs(car->mesh->boxes[kMeshGroupCollision][0][1]) + kSpawnLift;
    D3DXVECTOR3 position = route[0] + D3DXVECTOR3(0.0f, lift, 0.0f);
    D3DXVECTOR3 lookAt = route[1] + D3DXVECTOR3(0.0f, lift, 0.0f);
    D3DXVECTOR3 up = kUp;
    car->Spawn(&position, &lookAt, &up, CONTROL_NONE, police ? ROLE_POLICE : ROLE_TRAFFIC, 1);
    kept.HoldTexture(car->skinTexture); // the skin Spawn picked
    car->routeCount = static_cast<std::uint32_t>(count);
    car->routeIndex = 0;

    const D3DXVECTOR3 forward(car->world._31, car->world._32, car->world._33);
    // 45 / 3.6 x 0.5 = 6.25 m/s along the car's forward axis. The body and the car's own fields
    // are set alike, so both describe a car already rolling.
    const D3DXVECTOR3 v = forward * (45.0f / 3.6f * 0.5f);
    if (car->body)
        car->body->setLinearVelocity(btVector3(v.x, v.y, v.z));
    car->linearVelocity[0] = v.x;
    car->linearVelocity[1] = v.y;
    car->linearVelocity[2] = v.z;
    car->engineForce = kSpawnEngineForce;
    car->speedKmh = kSpawnSpeedKmh;
    // Counted only once the car exists; the earlier returns leave the count alone.
    if (police)
        ++policeCount;
}

// Returns the first car in list order whose bounding sphere overlaps the given one, not the
// nearest. Use it for a yes-or-no test, and FindNearestCar when the closest matters.
CVehicle* CVehicleManager::FindCarNear(const CVehicle* exclude, const D3DXVECTOR3& point, float radius) const
{
    for (int i = 0; i < carCount; ++i) {
        CVehicle* car = cars[i];
        if (car != exclude && Distance(point, car->centre) - radius - car->boundRadius < 0.0f)
            return car;
    }
    return nullptr;
}

CVehicle* CVehicleManager::FindActiveCarNear(const CVehicle* exclude, const D3DXVECTOR3& point, float radius) const
{
    for (int i = 0; i < carCount; ++i) {
        CVehicle* car = cars[i];
        // The same overlap test as FindCarNear, limited to cars with physics enabled.
        if (car != exclude && car->physicsEnabled &&
            Distance(point, car->centre) - radius - car->boundRadius < 0.0f)
            return car;
    }
    return nullptr;
}

// Measures to the edge of each car's bounding sphere, so the value is negative inside one. Only
// cars strictly closer than the radius count. The search begins after startAfter, which lets a
// caller go on from an earlier result; null starts at the front.
CVehicle* CVehicleManager::FindNearestCar(const D3DXVECTOR3& point, float radius, const CVehicle* exclude,
                                          const CVehicle* startAfter) const
{
    const int start = IndexOf(startAfter) + 1; // 0 when not listed
    CVehicle* best = nullptr;
    float bestValue = radius;
    for (int i = start; i < carCount; ++i) {
        CVehicle* car = cars[i];
        if (car == exclude)
            continue;
        const float value = Distance(point, car->centre) - car->boundRadius;
        if (value < bestValue) {
            bestValue = value;
            best = car;
        }
    }
    return best;
}

// Casts a ray from the car's centre towards its aiTarget at an enlarged box round q, lengthened
// ahead by ext. The ray has no end, so InWay must limit the distance first.
bool CVehicleManager::ProbeHits(const CVehicle* car, const CVehicle* q, float ext) const
{
    if (!q->mesh || q->mesh->partCount[kMeshGroupCollision] < 1)
        return false;
    const D3DXVECTOR3 origin(car->centre);
    const D3DXVECTOR3 direction = car->aiTarget - origin;
    const MeshPoint& size = q->mesh->sizes[kMeshGroupCollision][0];
    const D3DXVECTOR3 boxMin(-0.75f * size[0], -2.0f * size[1], -0.75f * size[2]);
    const D3DXVECTOR3 boxMax(0.75f * size[0], 2.0f * size[1], 0.75f * size[2] + ext);
    D3DXMATRIX frame;
    const D3DXVECTOR3 qc(q->centre);
    // A car the player drives is boxed as it stands; other cars are turned towards their own
    // aiTarget, so the box covers where they are heading rather than where they point.
    if (q == g_PlayerCar && q->controller == CONTROL_PLAYER)
        frame = q->world;
    else
        BuildLookMatrix(&frame, &qc, &q->aiTarget, &kUp);
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &frame))
        return false;
    D3DXVECTOR3 localOrigin, localDirection;
    D3DXVec3TransformCoord(&localOrigin, &origin, &inverse);
    // The origin is transformed as a point and the direction as a vector; the direction must not
    // pick up the frame's translation.
    D3DXVec3TransformNormal(&localDirection, &direction, &inverse);
    return D3DXBoxBoundProbe(&boxMin, &boxMax, &localOrigin, &localDirection);
}

float CVehicleManager::LookAheadReach(const CVehicle* car) const
{
    // One second of travel plus 1.5 bounding radii: 10 m/s and a radius of 2 give 13. A car
    // standing or reversing has just the 1.5 radii.
    return (car->speedKmh > 0.0f ? GetVectorLength(car->linearVelocity) : 0.0f) + car->boundRadius * kLookAhead;
}

bool CVehicleManager::InWay(const CVehicle* car, const CVehicle* q, float extraReach) const
{
    if (q == car)
        return false;
    const float reach = LookAheadReach(car) + extraReach;
    // A cheap distance test that spares far cars the matrix inverse. With a reach of 13 and a q of
    // radius 2, cars up to 16 apart go on to the probe.
    if (Distance(D3DXVECTOR3(car->centre), q->centre) - q->boundRadius * kLookAhead > reach)
        return false;
    // The box of a moving q is stretched by a second of its travel, so crossing traffic is seen
    // early. Racers leave that speed out and react to the space q fills now.
    const float ext = (q->speedKmh > 0.0f && car->role != ROLE_RACER ? GetVectorLength(q->linearVelocity) : 0.0f) +
                      q->boundRadius * kLookAhead;
    return ProbeHits(car, q, ext);
}

bool CVehicleManager::TouchesFront(const CVehicle* car, const CVehicle* q) const
{
    if (q == car || !car->mesh || !q->mesh || car->mesh->boxes[kMeshGroupCollision].empty() ||
        q->mesh->boxes[kMeshGroupCollision].empty())
        return false;
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &q->world))
        return false;
    const auto& own = car->mesh->boxes[kMeshGroupCollision][0];
    const auto& other = q->mesh->boxes[kMeshGroupCollision][0];
    // Box entries 0 to 2 are the minimum corner and 3 to 5 the maximum. Three points, left, middle
    // and right, are set at half height 0.3 ahead of the front, then carried through the world
    // into q's space. As q's box is also grown by 0.3, a car squarely behind another touches it
    // across a gap of up to 0.6.
    const float y = (own[1] + own[4]) * 0.5f, z = own[5] + kFrontReach;
    for (const float x : {own[0], (own[0] + own[3]) * 0.5f, own[3]}) {
        const D3DXVECTOR3 local(x, y, z);
        D3DXVECTOR3 point, inQ;
        D3DXVec3TransformCoord(&point, &local, &car->world);
        D3DXVec3TransformCoord(&inQ, &point, &inverse);
        if (inQ.x >= other[0] - kFrontReach && inQ.x <= other[3] + kFrontReach && inQ.y >= other[1] - kFrontReach &&
            inQ.y <= other[4] + kFrontReach && inQ.z >= other[2] - kFrontReach && inQ.z <= other[5] + kFrontReach)
            return true;
    }
    return false;
}

CVehicle* CVehicleManager::FindCarAtFront(const CVehicle* car) const
{
    for (int i = 0; i < carCount; ++i)
        if (TouchesFront(car, cars[i]))
            return cars[i];
    return nullptr;
}

// Ordinary drivers get the first car in the way and can pass it as startAfter to ask for the next.
// Racers get the nearest of all the cars in the way, which takes a full pass through the list.
CVehicle* CVehicleManager::FindCarAhead(const CVehicle* car, const CVehicle* startAfter) const
{
    if (!car)
        return nullptr;
    const bool racer = car->role == ROLE_RACER;
    CVehicle* nearest = nullptr;
    float nearestDistance = kNoRacerHit;
    for (int i = IndexOf(startAfter) + 1; i < carCount; ++i) {
        CVehicle* q = cars[i];
        if (!InWay(car, q, 0.0f))
            continue;
        if (!racer)
            return q;
        const float distance = Distance(D3DXVECTOR3(car->centre), q->centre);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = q;
        }
    }
    return nearest;
}

CVehicle* CVehicleManager::FindChasingPolice(const D3DXVECTOR3& point, float radius) const
{
    CVehicle* best = nullptr;
    float bestValue = kNoChaser;
    for (int i = 0; i < carCount; ++i) {
        CVehicle* car = cars[i];
        // The previous mode counts as well, so a car that has just switched from the chase to
        // another mode is still found. The role is not checked here.
        if (car->aiMode != AI_CHASE && car->previousAIMode != AI_CHASE)
            continue;
        const float value = Distance(point, car->centre) - car->boundRadius;
        if (value < bestValue) {
            bestValue = value;
            best = car;
        }
    }
    // The radius is applied once at the end, to the nearest chaser, since no other could be within
    // it if that one is not.
    return bestValue < radius ? best : nullptr;
}

// From the end, so a removal never moves a car that is still to be looked at.
void CVehicleManager::RemovePoliceCars()
{
    for (int i = carCount - 1; i >= 1; --i)
        if (cars[i]->role == ROLE_POLICE)
            DeleteCar(cars[i]);
    policeCount = 0;
}

void CVehicleManager::UpdateVisibility()
{
    for (int i = 0; i < carCount; ++i)
        cars[i]->UpdateVisibility();
}

void CVehicleManager::CullOccluded()
{
    // Clears the flag and does not set it, so it belongs after UpdateVisibility; cars already
    // hidden skip the occlusion test.
    for (int i = 0; i < carCount; ++i)
        if (cars[i]->visible && cars[i]->IsOccluded())
            cars[i]->visible = 0;
}
