#pragma once
// The car draws the manager's passes call, one group of a car at a time, and the manager's other calls out. Each is
// called from here only (actors/VehicleManagerLinks.cpp).

#include <cstdint>

class CVehicle;

void DrawCarBody(CVehicle& car);          // group 0, the painted body
void DrawCarPlainParts(CVehicle& car);    // group 1
void DrawCarWheels(CVehicle& car);
void DrawCarTrim(CVehicle& car);          // group 2
void DrawCarWindows(CVehicle& car);       // group 3
void DrawCarWheelChrome(CVehicle& car);
void DrawCarLamps(CVehicle& car);         // group 4
void DrawCarLightSections(CVehicle& car); // direct lights and night beams
void DrawCarShadow(CVehicle& car);        // the shadow section, shadow-map pass
void ForgetCar(CVehicle& car);            // before the car is deleted

// The races' calls into the scene objects, particles, pedestrians, sounds and the profile.
struct D3DXVECTOR3;
class CSceneObject;
constexpr const char kRaceStartMarker[] = "Data/Static/InfoScreen/01/Main1.obj";
constexpr const char kTimedStartMarker[] = "Data/Static/InfoScreen/01/Main2.obj";
int StartMarkerOfferPoint(CSceneObject* marker, D3DXVECTOR3* out); // point list 8's first point
void HideStartMarkerLightMap(CSceneObject* marker);
void FreeStartMarkerSound(CSceneObject* marker);
float CarLift(CVehicle& car); // the depth of the collision box under the car's origin
float CarDamage(CVehicle& car); // 0..1
int StartEmitter(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float size, const float colour[4]);
void StopEmitter(int id);
void SpawnFinishSpectators();
void SetApplauseVolume(int percent);
void StopApplause();
void SetRaceMusic(int on);
void SaveAfterRace();
// The races' calls into the landscape, the route grid, the scene objects and the director.
int BridgeNear(const D3DXVECTOR3& point, float radius);
float GroundAt(const D3DXVECTOR3& point);
float LaneWidthAt(const D3DXVECTOR3& point);
// A road point on the circle (1), else 0.
int RandomRoadPointOnCircle(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out);
// A road route of about steps cells from start into out (at least the route grid's capacity): 1, else 0.
int MakeLongRoadRoute(D3DXVECTOR3* out, std::uint32_t* count, const D3DXVECTOR3& start, int steps);
CSceneObject* CreateStartMarker(const char* path, const float position[3], const float target[3],
                                const float up[3]);
void DeleteStartMarker(CSceneObject* marker);
int RaceDirectorEvent(); // the running sequence, EVENT_NONE when none
void StartRaceOffer(CVehicle* car);
