#pragma once
// The world camera: view and projection with their frustum planes, the view modes that move the eye (free
// flight, driver, two chase distances, timed transition, fixed eye, fly-through), the screen fade, the 3D
// listener and the developer overlay.

#include "engine/Font.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <array>
#include <cstdint>
#include <vector>

class CVehicle;
struct MeshRecord;

class CWorldCamera {
public:
    static constexpr int kSpeedSamples = 40;
    static constexpr int kRoutePoints = 2048;

    enum Mode : std::int32_t {
        kModeFree = 0,
        kModeDriver = 1,
        kModeNearChase = 2,
        kModeFarChase = 3,
        kModeTransition = 4,
        kModeFixedEye = 5,
        kModeFlyThrough = 6,
    };
    enum Fade : std::int32_t { kFadeNone = -1, kFadeOut = 0, kFadeIn = 1 };

    D3DXPLANE planes[6];
    float fov = 0.0f, aspect = 1.0f, farPlane = 1.0f, nearPlane = 0.1f;
    D3DXVECTOR3 eye, at, up{0.0f, 1.0f, 0.0f};
    D3DXMATRIX view, invView, projection;
    CFont debugFont; // "Data/Interface/Fonts/Arial.18"
    std::int32_t mode = kModeFree;
    std::int32_t previousMode = kModeFree;
    float flyVelocity[3] = {};
    float flyTurn[3] = {};
    CVehicle* target = nullptr;
    Fade fadeState = kFadeNone;
    float fadeDuration = 0.0f, fadeElapsed = 0.0f;
    std::int32_t fadeAudio = 0;
    D3DXVECTOR3 followEye, followAt, followUp;
    float speedSamples[kSpeedSamples] = {};
    float averageSpeed = 0.0f;
    std::int32_t transitionRelative = 0;
    std::int32_t transitionOrbit = 0;
    std::uint32_t transitionStart = 0;
    float transitionDuration = 0.0f;
    D3DXVECTOR3 transitionEye, transitionAt;
    D3DXVECTOR3 orbitAxis;
    float orbitSpeed = 0.0f;
    D3DXVECTOR3 startEye, startAt;
    std::vector<std::array<float, 3>> routePoints; // allocated in mode 6 only
    std::int32_t routeCount = 0;
    D3DXVECTOR3 prevEye;

    CWorldCamera() = default;
    virtual ~CWorldCamera() = default;
    CWorldCamera(const CWorldCamera&) = default;
    CWorldCamera& operator=(const CWorldCamera&) = default;

    int Init(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* atPoint, float fieldOfView, float aspectRatio,
             float nearDistance, float farDistance, int startMode);
    void SetProjection(float fieldOfView, float aspectRatio, float nearDistance, float farDistance);
    void ApplyView();
    void SetEffectMatrices();
    void UpdateFrustumPlanes();
    void SetEyeAtUp(const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& atPoint, const D3DXVECTOR3& upVector);
    void SetMode(int newMode, CVehicle* car);
    void NextMode();
    void SetTarget(CVehicle* car);
    void UpdateFollowOffsets();
    void StartTransition(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* atPoint, float duration,
                         const D3DXVECTOR3* axis, float speed, int relative);
    void StartFadeOut(float duration, int audio);
    void StartFadeIn(float duration, int audio);
    void Update();
    void UpdateFade();
    void DrawDebugInfo();
    void UpdateAverageSpeed(D3DXVECTOR3 displacement);
    void UpdateMotionBlur();
    int IsBoxVisible(const D3DXVECTOR3 corners[8]) const;
    int IsSphereVisible(const D3DXVECTOR3* centre, float radius) const;
    int WorldToScreen(float* x, float* y, const D3DXVECTOR3* point, float* depth) const;
    void ScreenToWorld(float x, float y, D3DXVECTOR3* out, const D3DXMATRIX* world) const;
    void SetViewport(float left, float top, float right, float bottom);
    void ReleaseFont();

    // The alpha the fade draws this frame (0 = nothing drawn).
    int FadeAlpha() const;

protected:
    // What the camera reads of a car.
    struct CarView {
        D3DXMATRIX world;           // rows: right, up, forward, position
        float radius = 0.0f;        // bounding radius of its mesh object
        float speed = 0.0f;         // km/h, negative when reversing
        D3DXVECTOR3 velocity;       // m/s
        D3DXVECTOR3 objectPosition; // the static-object position; obstruction rays start there
        const MeshRecord* mesh = nullptr;
        int playerControlled = 0;
    };
    struct OverlayCounts {
        int innerLand = 0, visibleLand = 0, closedWater = 0;
        int innerGrass = 0, visibleGrass = 0, innerTrees = 0, visibleTrees = 0;
        int lights = 0, vehicles = 0, vehiclesTotal = 0, humans = 0, humansTotal = 0;
        int wheelsInContact = 0, engineForce = 0, brakingForce = 0, carSpeed = 0;
        int collisionObjects = 0, activeObjects = 0;
    };

    // The calls into the car, the landscape, the route grid, the scene objects and the audio
    // (engine/WorldCameraLinks.cpp). These and the drawing calls after them are virtual so tests can replace
    // them with fakes.
    virtual CVehicle* PlayerCar();
    virtual bool ReadCar(CVehicle* car, CarView* out);
    // max(ground height under (x, z), water level); false when there is no ground to stand on.
    virtual bool GroundFloor(float x, float z, float* height);
    virtual float WorldSize();
    // A road route from the waypoint nearest `from` to the one nearest `towards`, its first point dropped;
    // returns the points written.
    virtual int FindRoute(const D3DXVECTOR3& from, const D3DXVECTOR3& towards, std::array<float, 3>* points,
                          int capacity);
    // A building or bridge within 10 of the eye hit by the segment from `from` to `to`.
    virtual bool FindObstruction(CVehicle* car, const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& from,
                                 const D3DXVECTOR3& to, D3DXVECTOR3* hit);
    virtual void SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& front, const D3DXVECTOR3& top,
                             const D3DXVECTOR3& velocity);
    virtual void SetMasterVolume(int percent);
    virtual void ReadOverlayCounts(OverlayCounts* out);
    // The game's visibility update: when due, or at once with force.
    static void UpdateVisibility(int force);
    // The font, the 2D primitives and the effect (engine/WorldCamera.cpp).
    virtual void DrawScreenRect(float left, float top, float right, float bottom, D3DCOLOR colour);
    virtual void LoadOverlayFont();
    virtual void ReleaseOverlayFont();
    virtual float OverlayTextHeight(float size);
    virtual void PrintOverlayText(float x, float y, const char* text, D3DCOLOR colour, float size);
    virtual void SetEffectMatrix(const char* name, const D3DXMATRIX& m);
    virtual void SetEffectVector(const char* name, const D3DXVECTOR4& v);
    virtual void ShowRouteError(); // "Can't get camera path!"

private:
    void ComputeFollowOffsets(const CarView& car, D3DXVECTOR3* eyeTarget, D3DXVECTOR3* atTarget,
                              D3DXVECTOR3* upTarget) const;
    bool FollowTarget(CarView* car); // the target, or the player car when there is none
    void UpdateFree(float dt, const D3DXMATRIX& camera);
    void UpdateDriver();
    void UpdateChase(float dt);
    void UpdateTransition(float dt);
    void UpdateFlyThrough(float dt);

    int lastBackView_ = 0;
    bool routeErrorShown_ = false;
};

// The camera every draw, cull and projection uses, or null (engine/WorldCameraLinks.cpp).
const CWorldCamera* CurrentCamera();
// The current camera's view x projection, world x view and world x view x projection (identity view and
// projection without a current camera).
D3DXMATRIX* GetViewProjectionMatrix(D3DXMATRIX* out);
D3DXMATRIX* GetWorldViewMatrix(D3DXMATRIX* out, const D3DXMATRIX* world);
D3DXMATRIX* GetWorldViewProjectionMatrix(D3DXMATRIX* out, const D3DXMATRIX* world);
