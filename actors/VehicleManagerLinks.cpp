// The manager's calls into the car's own drawing and into the street races: each group of the body,
// the wheels and the effect sections the passes draw, and the shadow caster from the mesh's shadow group
// until the shadow section draws itself.

#include "actors/VehicleManagerLinks.h"

#include "actors/VehicleManager.h"
#include "engine/D3DRender.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"

#include <algorithm>

namespace {
constexpr int kShadowGroup = 11;
} // namespace

// A model without a deformation file draws its mesh body instead.
void DrawCarBody(CVehicle& car)
{
    if (car.HasDeformMesh())
        car.DrawBody();
    else
        car.Draw(0);
}
void DrawCarPlainParts(CVehicle& car) { car.DrawPlainParts(); }
void DrawCarWheels(CVehicle& car) { car.DrawWheels(); }
void DrawCarTrim(CVehicle& car) { car.DrawTrim(); }
void DrawCarWindows(CVehicle& car) { car.DrawWindows(); }
void DrawCarWheelChrome(CVehicle& car) { car.DrawWheelChrome(); }
void DrawCarLamps(CVehicle& car) { car.DrawLamps(); }
void DrawCarLightSections(CVehicle&) {} // CDirectLightsSection draw and night beams

void DrawCarShadow(CVehicle& car)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !car.enabled || !car.mesh || car.mesh->partCount[kShadowGroup] <= 0 ||
        car.mesh->meshes[kShadowGroup].empty() || !car.mesh->meshes[kShadowGroup][0])
        return;
    const D3DXVECTOR3 c(car.centre);
    const CWorldCamera& shadowCamera = g_Game.cameras[CGame::kShadowCamera];
    if (!shadowCamera.IsSphereVisible(&c, car.boundRadius))
        return;
    ID3DXMesh* caster = car.mesh->meshes[kShadowGroup][0];
    device->SetTransform(D3DTS_WORLD, &car.world);
    device->SetFVF(car.mesh->fvf[kShadowGroup]);
    caster->DrawSubset(0);
    g_Render.AddTriangleCount(static_cast<int>(caster->GetNumFaces()));
}

// The street races fill these in; until then there is never a race to clear, step or leave.
void CVehicleManager::ClearRace()
{
    raceRouteCount = 0;
    raceRunning = 0;
    placeOffset = 0;
    finishCrowdPlaced = 0;
    std::fill(std::begin(participants), std::end(participants), nullptr);
}
void CVehicleManager::RemoveRacer(CVehicle* car)
{
    if (!car)
        return;
    car->role = ROLE_TRAFFIC;
    car->SetAIMode(AI_TRAFFIC);
}
void CVehicleManager::UpdateRaces() {}
