#pragma once
// The one owner of every car in the world: the live list (the player's car always first), the ten
// prototypes loaded once, the traffic density map, the spawner that keeps the streets around the camera
// filled, the car queries of the AI, scene objects and pedestrians, the police count, and the four draw
// passes of all cars. It also carries the street races' state.

#include "actors/Vehicle.h"
#include "engine/ResourceHold.h"

#include <cstdint>

class CSceneObject;
class CStaticObject;

constexpr int kMaxCars = 64;
constexpr int kPrototypeCount = 10;
constexpr int kPoliceSlot = 8;         // "01/Police.obj"; slot 9 is "03/Police.obj"
constexpr int kDensityMapSide = 200;   // one byte per block of 3 x 3 landscape cells
constexpr int kMaxPolice = 4;
constexpr int kMaxRaceParticipants = 8;

class CVehicleManager {
public:
    CVehicle* prototypes[kPrototypeCount] = {};
    // The meshes and textures spawned cars have loaded, kept until Release so a spawn never reloads them.
    CResourceHold kept;
    CVehicle* cars[kMaxCars] = {};
    std::int32_t carCount = 0;
    std::int32_t trafficTarget = 0;
    std::uint8_t densityMap[kDensityMapSide][kDensityMapSide] = {};
    float spawnTimer = 0.0f;
    D3DXVECTOR3 trafficCentre{0.0f, 0.0f, 0.0f};
    std::int32_t markerEmitters[kMaxRoutePoints][2];
    D3DXVECTOR3 raceRoute[kMaxRoutePoints]{};
    std::int32_t raceRouteCount = 0;
    float offerCheckTimer = 0.0f;
    float markerTimer = 0.0f;
    float offerCooldown = 0.0f;
    CSceneObject* startMarker = nullptr;
    std::int32_t raceRunning = 0;
    CVehicle* participants[kMaxRaceParticipants] = {};
    std::int32_t placeOffset = 0;
    std::int32_t finishCrowdPlaced = 0;
    std::int32_t policeCount = 0;
    std::int32_t elementsTexture = -1, scratchesTexture = -1, brokenGlassTexture = -1;

    CVehicleManager();
    CVehicleManager(const CVehicleManager&) = delete;
    CVehicleManager& operator=(const CVehicleManager&) = delete;

    int Init();
    void Release();
    void Update();
    void RemoveAll();

    CVehicle* AddCar(const char* modelPath);
    void AppendCar(CVehicle* car);
    void RemoveCar(CVehicle* car);
    void DeleteCar(CVehicle* car);
    void SwapCars(CVehicle** a, CVehicle** b);
    CVehicle* GetPrototype(const char* modelPath) const;
    void SpawnPlayerCar(const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt, const char* modelPath);
    // A released police car is no longer counted (called by the car's release).
    void OnPoliceReleased();

    CVehicle* FindCarNear(const CVehicle* exclude, const D3DXVECTOR3& point, float radius) const;
    CVehicle* FindActiveCarNear(const CVehicle* exclude, const D3DXVECTOR3& point, float radius) const;
    CVehicle* FindNearestCar(const D3DXVECTOR3& point, float radius, const CVehicle* exclude,
                             const CVehicle* startAfter) const;
    CVehicle* FindCarAhead(const CVehicle* car, const CVehicle* startAfter) const;
    // The look-ahead's test of one car: car's probe toward its aiTarget against q's box, q's size by 0.75 each
    // way from its centre and reaching ext further ahead of it.
    bool ProbeHits(const CVehicle* car, const CVehicle* q, float ext) const;
    // How far ahead the look-ahead finds cars: the distance of a second at the car's speed and its radius and a half.
    float LookAheadReach(const CVehicle* car) const;
    // The look-ahead's whole test of one car, its reach lengthened by extraReach.
    bool InWay(const CVehicle* car, const CVehicle* q, float extraReach) const;
    // Whether the front of car's body touches q's body: a car pressed against another at the side is missed by
    // the look-ahead's probe from its centre. The first car it touches so, or null.
    bool TouchesFront(const CVehicle* car, const CVehicle* q) const;
    CVehicle* FindCarAtFront(const CVehicle* car) const;
    float GetTrafficDensity(const D3DXVECTOR3& point) const;
    // The density-map cell of a world point, clamped to the map.
    void GetDensityCell(const D3DXVECTOR3& point, int* row, int* column) const;
    CVehicle* FindChasingPolice(const D3DXVECTOR3& point, float radius) const;
    void RemovePoliceCars();

    void UpdateVisibility();
    void CullOccluded();
    void DrawBodies();
    void DrawGlass();
    void DrawLights();
    void DrawShadowCasters();

    // The street races' part of the object (actors/VehicleManagerRace.cpp).
    int GenerateRace();
    // Fills the race record and places the start marker for the first count points of raceRoute.
    int OfferRace(int count);
    void CheckOffer();
    void SetupRaceGrid();
    void StartRace();
    void UpdateRouteMarkers();
    void UpdatePlaces();
    void RemoveRacer(CVehicle* car);
    void ReleaseRacers();
    void FinishRace();
    void ClearRace();

    // The spawner's one attempt; public so that the update's order stays readable.
    void UpdateTraffic();

    int IndexOf(const CVehicle* car) const;

private:
    // The manager's calls into the landscape, the route grid and the director (actors/VehicleManagerLinks.cpp).
    float GroundAltitude(float x, float z) const; // 0 while the world is empty
    float WorldSize() const; // 0 while the world is empty
    float CellSize() const;  // of the landscape's grid
    // 1 while the new-game intro runs its first steps: no traffic then.
    int HoldsTraffic() const;
    // The waypoint of the nearest road-lane cell within rings of cells: 1, else 0.
    int FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint) const;
    // A route over the road lanes between two random road points on a circle of radius around centre, into
    // out (at most capacity points): 1 with at least one point, else 0.
    int MakeRouteAround(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out, int capacity, int* count) const;

    void LoadDensityMap();
    // Holds what the car's looks loaded (meshes, textures, the skin it wears) in kept.
    void KeepLooks(const CVehicle* car);
    // The object's mesh and its sections' textures, in kept.
    void KeepObjectLooks(const CStaticObject* object);
    void TrySpawn();
    void UpdateRaces();
    void EraseAt(int index);
};

extern CVehicleManager g_VehicleManager;
// The player's car and record at the race start, which the result sheet subtracts.
extern VehicleInfo g_RaceStartCar;
struct PlayerStats;
extern PlayerStats g_RaceStartStats;

// The model paths of the prototype slots.
const char* GetVehicleModelPath(int slot);
