#pragma once
// The car's calls into other components: sparks, the street race, the jump ramps, the director's attention,
// the crash sound and the wheels' chrome. Each is called from here only (actors/VehicleLinks.cpp).

#include "platform/d3dx9/D3DX9Math.h"

class CChromeSection;
class CStaticObject;
class CVehicle;

// A spark in the car's own space at a contact with another object.
void AddImpactSpark(CVehicle* car, const D3DXVECTOR3& point, float size);
// A spark on the road where the car scraped the ground (world space).
void AddGroundSpark(const D3DXVECTOR3& point);
// 1 while a street race runs.
int IsRaceRunning();
// 1 when a jump ramp stands within the car's bounding radius.
int IsNearJumpRamp(const CVehicle& car);
// 1 when the object is the one the director's sequence shows besides its car.
int IsDirectorSecondaryObject(const CStaticObject* object);
// The crash sound at a volume of 0..100; stamps the car's lastImpactTime.
void PlayCarImpact(CVehicle* car, float volume);
void DrawChromeSection(CChromeSection* chrome);
