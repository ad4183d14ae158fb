#pragma once
// A pedestrian: a vertex-animated figure (one mesh part per animation frame) with three tinted clothing
// layers, a standing box body that follows the animation, and an action state. Knocked down, it lies as a
// ragdoll and is drawn part by part with the ragdoll's bodies.

#include "actors/RagDoll.h"
#include "world/StaticObject.h"

#include <cstdint>

class CHumanManager;
class CVehicle;
class IDirect3DTexture9;

constexpr int kHumanActionCount = 7;
constexpr int kHumanRouteCapacity = 2048;
constexpr float kHumanFadeStart = 32.5f, kHumanFadeEnd = 50.0f;
constexpr float kHumanLeaveDistance = 62.5f; // from the traffic centre
constexpr float kHumanBodyLift = 0.1f;       // the standing body rides this far above its offset
constexpr float kHumanCentroidHeight = 0.85f;

struct HumanRange {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

struct HumanFrames {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// Every texel of the clothing variants is the source texel times its tint, in this order.
extern const float g_HumanTints[7][4];

class CHuman : public CStaticObject {
public:
    D3DXVECTOR3 placedPosition{0, 0, 0};
    D3DXVECTOR3 steerTarget{0, 0, 0};
    HumanRange partVertices[kRagDollBodies];
    HumanRange partTriangles[kRagDollBodies];
    std::int32_t baseTexture = -1;
    std::int32_t shirtTexture = -1;
    float shirtTint[4] = {0, 0, 0, 1};
    IDirect3DTexture9* shirtVariant = nullptr;
    std::int32_t pantsTexture = -1;
    float pantsTint[4] = {0, 0, 0, 1};
    IDirect3DTexture9* pantsVariant = nullptr;
    std::int32_t bootsTexture = -1;
    float bootsTint[4] = {0, 0, 0, 1};
    IDirect3DTexture9* bootsVariant = nullptr;
    HumanFrames actionFrames[kHumanActionCount];
    float actionSpeeds[kHumanActionCount] = {};
    std::int32_t action = 0;
    float animPosition = 0.0f;
    float deadTimer = 0.0f;
    float walkCheckTimer = 0.0f;
    float waitTimer = 0.0f;
    D3DXVECTOR3 route[kHumanRouteCapacity];
    std::int32_t routeCount = 0, routeIndex = 0;
    D3DXVECTOR3 taxiStopPoint{0, 0, 0};
    float walkSpeed = 0.0f, runSpeed = 0.0f;
    CRagDoll* ragDoll = nullptr;
    std::int32_t sex = 0;
    CHumanManager* manager = nullptr; // the list it belongs to, for its counters and neighbour queries

    CHuman();
    ~CHuman();
    CHuman(const CHuman&) = delete;
    CHuman& operator=(const CHuman&) = delete;

    // -1 when the description cannot be opened or its own lines are damaged (the message names the file).
    int Load(const char* path, int sex);
    void PlaceAt(const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt);
    void SetAction(int code);
    void SetRagDoll(int on);
    void Update();
    void Draw();
    void DrawShadowCaster();
    void Release();

    void SetBodyTransform(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt);
    void SyncBody();
    void FreezeRagDollIfAsleep();
    // The feet position (the world matrix's translation).
    D3DXVECTOR3 Position() const { return D3DXVECTOR3(world._41, world._42, world._43); }
    int AnimationFrame() const { return part; }

    // The physics owners are bare records: only a live pedestrian has a ragdoll field to read.
    static const CHuman* FromObject(const CStaticObject* object);

    // The route grid's sidewalks (actors/HumanLinks.cpp): a walking route from start toward a point, in the
    // grid's own buffer (its point count, the points in *points); whether a sidewalk cell lies within rings
    // of cells, with its waypoint unless that is null.
    static std::uint32_t MakeWalkRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, int steps,
                                       float sideOffset, const D3DXVECTOR3** points);
    static int NearestSidewalk(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint);

private:
    void Walk(float dt);
    void Cheer(float dt);
    void WaitForCar(float dt);
    void Bleed(float dt);
    void Animate(float dt);
    void FaceTowards(const D3DXVECTOR3& point);
    void WalkOffNear(const D3DXVECTOR3& point);
    bool SetUpPassenger();
    void DrawParts(int withTextures);

    // Its other calls into the landscape, the route grid and the blood (actors/HumanLinks.cpp).
    float GroundHeight(float x, float z) const;
    static int NearestRoad(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint);
    // A passenger's ride from the road to its destination over the roads, in the grid's own buffer: its point
    // count (0 when there is none), the points in *points.
    static std::uint32_t FindRideRoute(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3** points);
    static void RemoveRoutePoint(D3DXVECTOR3* points, std::uint32_t& count, std::uint32_t index);
    static void AddBloodSplash(const float position[3], const float velocity[3], const float colour[4]);
};
