// The components the scene passes draw, and the sky's light the shadows are cast by. Each is called from
// here only.

#include "actors/HumanManager.h"
#include "actors/VehicleManager.h"
#include "engine/D3DRender.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "engine/LightManager.h"
#include "game/Game.h"
#include "world/BloodManager.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/NatureManager.h"
#include "world/SceneObjectManager.h"
#include "world/ParticleManager.h"
#include "world/Sky.h"
#include "world/SurfaceMarkManager.h"

void CGame::DrawSky() { g_Sky.Draw(); }
// RenderShadowMap changes the vector it gets; returning by value keeps the sky's own direction as
// it was.
D3DXVECTOR3 CGame::SkyLightDirection() { return g_Sky.lightDirection; }
// Scales the shadow weight, so a sky light of 0 gives a weight of 0.
float CGame::SkyLightIntensity() { return g_Sky.lightIntensity; }
void CGame::DrawSunGlare() { g_Sky.DrawSunGlare(); }
void CGame::DrawLandscape() { g_Landscape.Draw(); }
void CGame::DrawLandscapeShadows() { g_Landscape.DrawShadows(); }
void CGame::DrawLandscapeShadowMap() { g_Landscape.DrawShadowMapPass(); }
void CGame::DrawWater() { g_Landscape.DrawWater(); }
// The reflection pass draws land and objects only when this is above 1.
int CGame::ClosedWaterCount() { return g_Landscape.closedWaterPartCount; }
// The reflection's water level is a fixed fraction of this height, so a change to it also moves
// the mirror and clip planes.
float CGame::MaxTerrainHeight() { return g_Landscape.maxHeight; }
float CGame::ExactAltitude(float x, float z)
{
    // The altitude is asked for at x and z; the height slot of the point is filled with 0.
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}
// The mask is made of GTYPE bits. RenderScene draws the static objects in two groups, so a type
// missing from both masks would not be drawn there.
void CGame::DrawObjects(int mask) { g_SceneObjectManager.DrawObjects(mask); }
void CGame::DrawReflections(int mask) { g_SceneObjectManager.DrawReflections(mask); }
void CGame::DrawSections(int mask) { g_SceneObjectManager.DrawSections(mask); }
void CGame::DrawObjectShadowCasters(int mask) { g_SceneObjectManager.DrawShadowCasters(mask); }
void CGame::DrawBlood() { g_BloodManager.Draw(); }
void CGame::DrawSkidMarks() { g_SurfaceMarkManager.DrawSkidMarks(); }
void CGame::DrawWaterCircles() { g_SurfaceMarkManager.DrawWaterCircles(); }
void CGame::DrawStones() { g_NatureManager.DrawStones(); }
void CGame::DrawTrees() { g_NatureManager.DrawTrees(); }
void CGame::DrawGrass() { g_NatureManager.DrawGrass(); }
void CGame::DrawFoliage() { g_NatureManager.DrawFoliage(); }
// Belongs to the static casters and must be drawn before the first smoothing to reach the texture
// the stones receive.
void CGame::DrawFoliageShadowMap() { g_NatureManager.DrawFoliageShadowMapPass(); }
void CGame::DrawVehicleBodies() { g_VehicleManager.DrawBodies(); }
void CGame::DrawVehicleGlass() { g_VehicleManager.DrawGlass(); }
void CGame::DrawVehicleLights() { g_VehicleManager.DrawLights(); }
// Comes after that smoothing, so vehicles appear only in the second smoothed texture.
void CGame::DrawVehicleShadowCasters() { g_VehicleManager.DrawShadowCasters(); }
void CGame::DrawHumans() { g_HumanManager.Draw(); }
void CGame::DrawHumanShadowCasters() { g_HumanManager.DrawShadowCasters(); }
void CGame::EnableSpotLight() { g_LightManager.EnableSpotLight(); }
void CGame::DisableSpotLight() { g_LightManager.DisableSpotLight(); }
void CGame::DrawParticles() { g_ParticleManager.Draw(); }
// The main, water and cube passes each open and close their own batches, one pass after the other
// and not nested; the shadow pass opens none.
void CGame::BeginBatches() { g_Render.BeginBatches(); }
void CGame::EndBatches() { g_Render.EndBatches(); }
void CGame::DrawGroundLights() { g_Render.DrawGroundLights(); }
void CGame::DrawLightSprites() { g_Render.DrawLightSprites(); }
void CGame::DrawGlow() { g_Render.DrawGlow(); }
void CGame::DrawMotionBlur() { g_Render.DrawMotionBlur(); }
// Takes the position from the translation row of the car's world matrix. Without a player car it
// returns false and leaves the output untouched, and the cube map then stays centred on the
// camera's eye.
bool CGame::PlayerCarPosition(D3DXVECTOR3* position)
{
    if (!g_PlayerCar)
        return false;
    *position = D3DXVECTOR3(g_PlayerCar->world._41, g_PlayerCar->world._42, g_PlayerCar->world._43);
    return true;
}
