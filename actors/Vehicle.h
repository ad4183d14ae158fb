#pragma once
// One car of the street: the player's, traffic, police and race opponents. The body, textures, effect
// sections and rigid body come from the object description file; the car adds its own lines, the wheel
// models, the deformable body from the "Extra.dat" file, its paint and skin, and Bullet's raycast vehicle.
// Far from the camera the car leaves the physics world and moves kinematically along the ground.

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"
#include "world/StaticObject.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class btCompoundShape;
class CGameSound;
class CSceneObject;
struct SkidTrack;
struct TaxiJob;

enum VehicleRole : std::int32_t {
    ROLE_PLAYER = 0,
    ROLE_RACER = 1,
    ROLE_POLICE = 2,
    ROLE_TRAFFIC = 3,
};

enum VehicleController : std::int32_t {
    CONTROL_NONE = 1, // AI or parked
    CONTROL_PLAYER = 2,
};

enum AIMode : std::int32_t {
    AI_NONE = 0,
    AI_WAIT = 1,
    AI_TRAFFIC = 2,
    AI_RACE = 3,
    AI_CHASE = 4,
    AI_REVERSE = 5,
    AI_REPAIR = 6,
    AI_PAINT = 7,
};

// Written, read and copied as one block; part of the saved state.
struct VehicleInfo {
    char name[kVehicleNameSize];
    float routeDistanceLeft;
    std::int32_t racePlace;
    float ownedTime;
    float raceStartDamage;
};
static_assert(sizeof(VehicleInfo) == 80);

// One vertex of the deformable body, as the Extra file and the saved state hold it.
struct DeformVertex {
    float rest[3];
    float dented[3];
    float damage;
    std::uint16_t links[4]; // vertices sharing this position
    std::uint8_t linkCount;
    std::uint8_t reserved[3];
};
static_assert(sizeof(DeformVertex) == 40);

constexpr int kDamageGroupCount = 5; // painted body, unpainted parts, trim, windows, lamps
constexpr int kDeformVertexSize = 36; // x y z, normal, ARGB colour, u v
constexpr std::uint32_t kDeformVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The damage passes mark visited vertices in a table of this size.
constexpr std::uint32_t kMaxDeformVertices = 10000;
constexpr int kMaxSkins = 16;
constexpr int kSkinNameSize = 255;
constexpr int kMaxRoutePoints = 2048;
constexpr int kTrailLength = 10;
constexpr float kRollingBackKmh = 1.0f; // backwards faster than this, a car is rolling back
constexpr int kWheelCount = 4;
constexpr int kWheelPointList = 8;  // wheel centres 0..3, then a point above each wheel
constexpr int kEnginePointList = 4; // engine and light-bar points
constexpr float kMaxSteering = 0.8f;

// The Extra file checked and read into plain arrays before the car takes it.
struct DeformMeshData {
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t groupVertexStart[kDamageGroupCount] = {};
    std::uint32_t groupVertexCount[kDamageGroupCount] = {};
    std::uint32_t groupFirstTriangle[kDamageGroupCount] = {};
    std::uint32_t groupTriangleCount[kDamageGroupCount] = {};
    std::vector<std::uint8_t> vertices; // 36 bytes a vertex
    std::vector<std::uint16_t> indices; // three a triangle
    std::vector<DeformVertex> records;
};

// The model path without everything from its last "." on, plus "Extra.dat"; empty for a path without ".".
std::string GetDeformFileName(const char* modelPath);
// 1 when the bytes are a whole, consistent Extra file; else 0 with the reason.
int ParseDeformMesh(const std::uint8_t* bytes, std::size_t size, DeformMeshData* out, std::string* error);

// Clean copies of a model's deformable body, made while the world loads. A car's first dent takes one
// instead of copying the model's body on the frame of the crash: the copy lands on fresh pages, and here
// their first touch cost over a millisecond for the two cars of one crash. A removed car gives its own copy
// back, cleaned, while there is room.
struct DeformSpares {
    struct Body {
        std::shared_ptr<DeformVertex[]> records;
        IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    };
    std::shared_ptr<DeformVertex[]> records; // the model's, which the copies are made from
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    std::uint32_t vertexCount = 0;
    std::size_t capacity = 0;
    std::vector<Body> bodies;

    DeformSpares() = default;
    DeformSpares(const DeformSpares&) = delete;
    DeformSpares& operator=(const DeformSpares&) = delete;
    ~DeformSpares();
    // A copy of the model's body; false when no vertex buffer could be made for it.
    bool MakeCopy(Body* body) const;
    // A car's own body of bodyVertexCount vertices back, as the model's, while there is room; false when it
    // is not kept (the caller still owns its vertex buffer then).
    bool Take(Body body, std::uint32_t bodyVertexCount);
};

class CVehicle : public CStaticObject {
public:
    VehicleInfo info{};
    VehicleRole role = ROLE_TRAFFIC;
    // A spawned car shares its model prototype's deformable body (records and vertex buffer) until the first
    // write to it, which makes it its own copy (OwnDeformMesh); the index buffer is never written and stays
    // shared. Whoever writes records or vertices calls OwnDeformMesh first.
    IDirect3DVertexBuffer9* deformVertexBuffer = nullptr;
    IDirect3DIndexBuffer9* deformIndexBuffer = nullptr;
    std::shared_ptr<DeformVertex[]> deformRecords;
    std::shared_ptr<DeformSpares> deformSpares; // the model's, shared by its prototype and its cars
    std::uint32_t deformVertexCount = 0;
    std::uint32_t deformTriangleCount = 0;
    std::uint32_t groupVertexStart[kDamageGroupCount] = {};
    std::uint32_t groupVertexCount[kDamageGroupCount] = {};
    std::uint32_t groupFirstTriangle[kDamageGroupCount] = {};
    std::uint32_t groupTriangleCount[kDamageGroupCount] = {};
    D3DMATERIAL9 groupMaterials[kDamageGroupCount]{};
    float paintColour1[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t colourRange1 = 0;
    float paintColour2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t colourRange2 = 0;
    std::int32_t skinTexture = -1;
    std::int32_t skinCount = 0;
    char skinNames[kMaxSkins][kSkinNameSize] = {};
    IDirect3DTexture9* paintTexture = nullptr;
    std::int32_t paintFinish = 64;
    VehicleController controller = CONTROL_NONE;
    AIMode aiMode = AI_NONE;
    AIMode previousAIMode = AI_NONE;
    std::int32_t aiStep = 0;
    D3DXVECTOR3 bodyPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 aiTarget{0.0f, 0.0f, 0.0f};
    std::uint32_t burstMark = 0;
    float repairFraction = 0.0f;
    float repathTimer = 0.0f;
    float lightBarTimer = 0.0f;
    float smokeTimer = 0.0f;
    float stuckTimer = 0.0f;
    float stuckFromKmh = 0.0f; // the speed when the stuck count began
    float radioCountdown = 0.0f;
    std::int32_t blocked = 0;
    CVehicle* blocker = nullptr;     // the car in the way while blocked
    double blockedSince = 0.0;       // the game clock when it was last blocked
    D3DXVECTOR3 progressMark{0.0f, 0.0f, 0.0f}; // where it last got kProgress on, and when
    double progressSince = 0.0;
    float rightOfWay = 0.0f;         // seconds left to pass the cars that wait for it, let through a blocking cycle
    CVehicle* backingFrom = nullptr; // the car of a blocking cycle it backs away from
    CVehicle* yieldTo = nullptr;     // the car it backed away from, which goes first
    D3DXVECTOR3 backOutStart{0.0f, 0.0f, 0.0f}; // where it began to back away
    float obstacleTimer = 0.0f;
    std::uint32_t lastCrashTime = 0;
    CStaticObject* lastCrashObject = nullptr;
    CSceneObject* shopOwner = nullptr;
    D3DXVECTOR3 route[kMaxRoutePoints]{};
    D3DXVECTOR3 trail[kTrailLength]{};
    std::uint32_t routeCount = 0;
    std::uint32_t routeIndex = 0;
    D3DXVECTOR3 targetDirection{0.0f, 0.0f, 0.0f};
    std::int32_t laneSide = 0;
    std::int32_t trailCount = 0;
    float chassisMass = 0.0f, chassisMassBase = 0.0f;
    float speedKmh = 0.0f;
    float power = 0.0f;
    float acceleration = 0.0f, accelerationBase = 0.0f;
    float engineForce = 0.0f;
    float maxEngineForce = 0.0f, maxEngineForceBase = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    float brakeInput = 0.0f;
    std::int32_t handbrake = 0;
    float steering = 0.0f;
    float steeringInput = 0.0f;
    float steeringSpeed = 0.0f, steeringSpeedBase = 0.0f;
    float lowering = 0.0f;
    std::int32_t frontDrive = 0;
    std::int32_t rearDrive = 0;
    float frontGrip = 0.0f, frontGripBase = 0.0f;
    float rearGrip = 0.0f, rearGripBase = 0.0f;
    float rollFront = 0.0f, rollRear = 0.0f;
    float suspensionStiffness = 0.0f;
    float suspensionDamping = 0.0f;
    float engineDamage = 0.0f;
    std::int32_t upgradeLevels[4] = {}; // engine, transmission, chassis, tyres
    std::int32_t engineSoundKind = -1;
    CGameSound* engineSound = nullptr;
    CGameSound* skidSound = nullptr;
    CGameSound* hornSound = nullptr;
    float engineVolume = 0.0f;
    float engineFrequency = 0.0f;
    btCompoundShape* chassisShape = nullptr; // owned
    btRaycastVehicle* raycastVehicle = nullptr; // owned
    btRaycastVehicle::btVehicleTuning tuning;
    float suspensionRestLength = 0.0f;
    std::int32_t physicsEnabled = 0;
    CStaticObject* wheelModels[2] = {nullptr, nullptr}; // model 1: wheels 0 and 2, model 2: wheels 1 and 3
    D3DXMATRIX wheelMatrices[kWheelCount]{};
    float wheelRadius = 0.0f;
    float wheelWidth = 0.0f;
    std::int32_t wheelsOnGround = 0;
    std::int32_t wheelsInWater = 0;
    float dustTimers[kWheelCount] = {};
    float skidTimers[kWheelCount] = {};
    SkidTrack* skidTracks[kWheelCount] = {};
    float wheelDamage[kWheelCount] = {};
    float roadFactor = 0.0f;

    CVehicle();
    virtual ~CVehicle() = default;
    CVehicle(const CVehicle&) = delete;
    CVehicle& operator=(const CVehicle&) = delete;

    // 1 when the car loaded; 0 when its description file, a wheel model or its Extra file is missing a
    // piece or damaged (after a message naming the file). A missing Extra file leaves the car without a
    // deformable body and still loads it.
    int Load(const char* modelPath);
    // position null: the car stays at its placement and keeps its role.
    void Spawn(D3DXVECTOR3* position, D3DXVECTOR3* lookAt, D3DXVECTOR3* up, VehicleController controller,
               VehicleRole role, std::int32_t resetRoute);
    void SetUpPhysics(float mass, const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up);
    void SetPhysics(std::int32_t on);
    void RebuildChassis();
    void Park();
    void ResetControls();
    void SetController(VehicleController value) { controller = value; }
    void Release();
    void ReleasePhysics();

    // Working values from the bases, the upgrade levels and, with applyDamage 1, the damage.
    void UpdatePerformance(std::int32_t applyDamage);
    // A race opponent built to match the player's car: its upgrade levels above the player's by the
    // difficulty (0..2) and by one more after more than eight wins, its five bases a random 80 to 100 % of
    // the player car's.
    void MatchRacerToPlayer(const CVehicle& player, std::int32_t racesWon, std::int32_t difficulty);

    // The driving model, every frame.
    void Update();
    void UpdateControl();
    void ReadPlayerInput();
    void UpdateSteering();
    void UpdateEngine();
    void UpdateKinematic();
    // The player's car, and a car backing out of a jam; the AI drives every other car forwards only.
    bool DrivesBackwards() const;
    // Faster than kRollingBackKmh backwards without driving backwards: left from a reverse, or pushed.
    bool IsRollingBack() const;
    void UpdatePhysicsSwitch();
    void SyncTransform();
    void PushTransformToBody();
    void UpdateWheels();
    // The player's taxi fare: the drop-off at its destination and the fare falling while it lasts.
    void UpdateTaxiFare();
    // Skid track and dust of one wheel; skid is the physics' skid value (1 gripping, 0 sliding).
    void UpdateWheelMarks(int wheel, bool contact, float skid, const D3DXVECTOR3& origin);
    // The return to the road; position null: the nearest road cell.
    void Respawn(D3DXVECTOR3* position, D3DXVECTOR3* lookAt);

    // Damage and the deformable body (VehicleDamage.cpp). point in car space, normal in world space toward
    // this car; other null for none (the terrain too); strength 0 takes the severity from the motion.
    void ApplyImpact(const D3DXVECTOR3* point, const D3DXVECTOR3* normal, CStaticObject* other, float strength);
    void AddRandomDamage(std::int32_t count, float strength);
    // Shrinks every damage by the fraction (0..1) and recomputes the working values, so a repaired car
    // drives as well as it looks.
    void Repair(float fraction);
    float GetDeformation() const; // mean vertex damage
    float GetDamage() const;      // overall damage 0..1
    // 0..4, or -1 for a vertex outside every damage group.
    std::int32_t GetDamageGroup(std::uint32_t index) const;
    void BreakLamps(const DeformVertex* record);
    void RestoreLamps(const DeformVertex* record);
    // The records the damage passes and the saved state walk: up to the end of the lamp group.
    std::uint32_t GetDamageRecordCount() const;

    // The body in its damage groups and the wheels (VehicleBody.cpp); the vehicle manager's passes set the
    // texture stages around them.
    void DrawBody();       // group 0, bodies pass
    void DrawPlainParts(); // group 1, bodies pass
    void DrawTrim();       // group 2, glass pass
    void DrawWindows();    // group 3, glass pass
    void DrawLamps();      // group 4, lights pass
    void DrawWheels();     // bodies pass
    void DrawWheelChrome(); // glass pass

    // Prices from the working values (VehiclePerformance.cpp).
    std::int32_t GetPrice(std::int32_t applyDamage);
    std::int32_t GetRepairCost();
    // The saved car block (VehicleState.cpp). ReadState checks the whole block before it takes any of it:
    // 1 when the car took it; 0 when the block was short or does not fit this model, and the car is left
    // undamaged.
    void WriteState(FileHandle file);
    int ReadState(FileHandle file);

    int HasDeformMesh() const { return deformRecords != nullptr; }
    // Copies a deformable body shared with another car into this car's own, once; nothing when it is its own.
    void OwnDeformMesh();
    // On a prototype: makes count spare copies of its deformable body for its cars' first dents.
    void PrepareDeformSpares(std::size_t count);
    // The car record behind a physics owner, or null: only a car points vehicleName at its own name.
    static CVehicle* FromObject(CStaticObject* object);

    // The AI modes (VehicleAI.cpp).
    void SetAIMode(AIMode mode);
    int CheckObstacle(CVehicle** ahead);
    // Drops every reference to another car, before it is deleted.
    void ForgetCar(const CVehicle* other);
    void DriveTraffic();
    void DriveRace();
    void DriveChase();
    void DriveReverse();
    void AnimateRepair();
    void AnimatePaint();
    void FollowPlayerRaceRoute();
    void UpdateRaceDistance();
    // The first local minimum of the distance ahead of routeIndex; -1 on the last point.
    int FindNearestRoutePoint(const D3DXVECTOR3* point) const;
    void DrawLightBar();
    // The player's pursuit, wanted-level decay, arrest timer and police radio.
    void UpdatePursuit();
    // Route point by index, clamped to the route (its first slot while it is empty).
    const D3DXVECTOR3& RoutePoint(std::int64_t index) const;

    // The car's calls into the landscape, route grid, vehicle manager, director, interface, sound pools and
    // particles (actors/VehicleLinks.cpp); virtual where tests stand in for them.
    float GroundAltitude(float x, float z) const; // 0 while the world is empty
    virtual float RoadFactorAt(const D3DXVECTOR3& point) const; // 0..1, 1 on a road lane
    virtual float TrafficDensityAt(const D3DXVECTOR3& point) const;
    virtual float WaterLevel() const; // far below everything while the world is empty
    // The nearest road-lane cell within rings of cells: 1 with its waypoint and the waypoints of its linked
    // cells (at most linkCapacity), else 0.
    virtual int FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint, D3DXVECTOR3* links,
                                    int linkCapacity, int* linkCount) const;
    virtual int CameraEye(D3DXVECTOR3* eye) const; // 1 with the current camera's eye, 0 without a camera
    // Another car or a bridge keeps the car simulated.
    int KeepsPhysics() const;
    // A street race is on: cars return to their race route rather than to the nearest lane.
    virtual int RaceRunning() const;
    // Return to the road is refused while a chasing police car is this near a wanted player.
    virtual int IsChasedNear(float radius) const;
    // Routes over the road lanes into out (at most capacity points): one that starts at start and heads
    // toward toward; a path over every passable kind from one point to another. 1 with at least one point.
    virtual int MakeCarRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, D3DXVECTOR3* out, int capacity,
                             int* count) const;
    virtual int FindChasePath(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* out, int capacity,
                              int* count) const;
    float LaneWidthAt(const D3DXVECTOR3& point) const;
    virtual int InJunctionAt(const D3DXVECTOR3& point) const; // 1 in a crossing or a T-junction
    int IsBridgeNear(const D3DXVECTOR3& point, float radius) const;
    int IsNearJumpRamp() const; // within the car's bounding radius
    // The director: 1 while any sequence runs; 1 during the new-game intro drive; the arrest and race-end
    // sequences; 1 when the object is the one its sequence shows besides its car.
    int IsSequenceRunning() const;
    int IsIntroDrive() const;
    int IsStuntRunning() const;
    int IsDirectorSubject() const; // the car the running sequence is about
    virtual void StartArrest();
    void StartRaceEnd();
    void StartStunt();
    void StartTaxiDropOff();
    void EndSequence(); // whatever runs
    // The running taxi job while this is the player's car, else null.
    TaxiJob* ActiveTaxiJob() const;
    // The race opponents' levels follow the player's wins and the race's difficulty.
    std::int32_t PlayerRacesWon() const;
    int IsDirectorSecondaryObject(const CStaticObject* object) const;
    // A HudMessage id; the police messages take their own time and look, the others the ones given.
    void ShowMessage(int message) const;
    void ShowMessage(int message, float seconds, const float colour[4], float scale) const;
    CGameSound* PlayHorn();
    void PlayPoliceRadio() const;
    void RaiseSirenPitch(); // a deactivated police car's siren winds up to twice its pitch
    // The crash sound at a volume of 0..100; stamps lastImpactTime.
    void PlayImpactSound(float volume);
    // Sparks: in the car's own space at a contact with another object; on the road where the car scraped
    // the ground (world space).
    void AddImpactSpark(const D3DXVECTOR3& point, float size);
    void AddGroundSpark(const D3DXVECTOR3& point) const;
    // The work shop's smoke and paint bursts, a damaged engine's smoke; the dust off the road.
    void AddFlame(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float size, float life, float growth,
                  const float colour[4]) const;
    void AddDust(const float position[3], const float velocity[3], float size, float life, float growth,
                 const float colour[4]) const;
    void RemoveSparks(); // the sparks that move with the car
    // The engine sound from its pool (null when none is free) and back; the skid sound; every sound the car
    // holds, back to the pools.
    CGameSound* TakeEngineSound();
    void ReleaseEngineSound();
    CGameSound* PlaySkidSound();
    void ReleaseSkidSounds();
    void ReleaseSounds();
    // A new skid track (null when none is free); a ripple on the water.
    SkidTrack* NewSkidTrack() const;
    void AddWaterCircle(const float point[3]) const;
    // The sky: 0 at night, 1 in full sun; 0 by day, 1 at full night.
    float SunFactor() const;
    float NightFactor() const;
    float CellSize() const; // of the landscape's grid
    void DrawChromeSection(CChromeSection* chrome) const;

private:
    int ReadCarLines(FileHandle file);
    int LoadWheelModel(int index, const char* path);
    int LoadDeformMesh();
    int CopyDeformMeshFrom(const CVehicle* prototype);
    void PickPaint();
    void PickSkin(int skipFirst);
    float GetChassisLift() const;
    void SetDrawnTransformFromBody();
    void AimAt(const D3DXVECTOR3& target);
    void SteerToward(float wantedSpeed, float fullThrottle, float fullBrake, float speed);
    void HoldSteering();
    // The first car in the way, the one waited for at the last look first; passedBy is set when a car that
    // waits for this one was in the way and passed by.
    CVehicle* FindBlocker(CVehicle* waitedFor, bool* passedBy);
    // Whether the car found ahead holds this one up.
    bool Blocks(const CVehicle* c, bool* passedBy) const;
    // Where the car's route enters a junction within its look-ahead, when it is not in one already.
    bool FindJunctionEntry(D3DXVECTOR3* entry) const;
    // A car in the junction ahead that this car waits for before it enters, or null.
    CVehicle* FindJunctionJam() const;
    enum class CycleTurn { Wait, DriveOn, BackOut };
    // What this blocked car does about the cycle its chain of blockers may close; backing out, it makes room for
    // waiter, the car of the cycle that waits for it.
    CycleTurn TurnInCycle(CVehicle** waiter);
    // The stuck count of the driving modes: it runs while the car drives (driving) and gets nowhere.
    void CountStuck(bool driving);
    void EmitWorkshopBurst(const float colour[4]);
    int CanDrawDamageGroup() const;
    // The same, and the deformable body is on the device.
    bool CanDrawDeformedGroup() const { return CanDrawDamageGroup() && deformVertexBuffer && deformIndexBuffer; }
    void DrawDamageGroup(int group);
    // Dents rebuilt from the records' damage, as after a load.
    void RebuildDents();
};

// The player's car; null while there is none.
extern CVehicle* g_PlayerCar;
