#pragma once
// The car draws the manager's passes call, one group of a car at a time, and the manager's other calls out. Each is
// called from here only (actors/VehicleManagerLinks.cpp).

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
