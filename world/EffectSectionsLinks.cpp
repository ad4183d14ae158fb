// The effect sections' and static objects' calls into the cars, the vehicle manager's race start marker and
// car-elements texture, the camera and its shadow map, the editor's pick and the info screens. Each is called
// from here only.

#include "world/EffectSections.h"

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/InfoScreen.h"
#include "world/PickResult.h"
#include "world/SceneObject.h"

namespace {
const CVehicle* AsCar(const CStaticObject* object)
{
    return object && object->typeCode == GTYPE_VEHICLE && object->classCode == GCLASS_VEHICLE
               ? static_cast<const CVehicle*>(object)
               : nullptr;
}
} // namespace

bool SectionLinks::IsCameraCar(const CStaticObject* object)
{
    const CWorldCamera* camera = g_Game.currentCamera;
    return camera && object && camera->mode == CWorldCamera::kModeDriver &&
           static_cast<const CStaticObject*>(camera->target) == object;
}

float SectionLinks::CarBrake(const CStaticObject* object)
{
    const CVehicle* car = AsCar(object);
    return car ? car->brake : 0.0f;
}

int SectionLinks::CarWheelsInWater(const CStaticObject* object)
{
    const CVehicle* car = AsCar(object);
    return car ? car->wheelsInWater : 0;
}

bool SectionLinks::IsPlayerCar(const CStaticObject* object)
{
    return object && static_cast<const CStaticObject*>(g_PlayerCar) == object;
}

bool SectionLinks::IsRaceStartMarker(const CStaticObject* object)
{
    return object && static_cast<const CStaticObject*>(g_VehicleManager.startMarker) == object;
}

bool SectionLinks::FollowsObject(const CStaticObject* object)
{
    if (!object)
        return false;
    return object->typeCode == GTYPE_VEHICLE || (g_EditorMode && PickResult::object == object);
}

IDirect3DBaseTexture9* SectionLinks::ScreenTexture(CInfoScreen* screen) { return screen->texture; }

int SectionLinks::CarElementsTexture() { return g_VehicleManager.elementsTexture; }

void SectionLinks::ShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world)
{
    g_Game.GetShadowTextureMatrix(out, world);
}
