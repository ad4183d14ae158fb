// The components the scene passes draw. Each is called from here only; a component fills in its line when
// it lands (the empty ones have not yet).

#include "actors/Vehicle.h"
#include "engine/D3DRender.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "engine/LightManager.h"
#include "game/Game.h"
#include "world/EffectSections.h"
#include "world/Landscape.h"
#include "world/NatureManager.h"
#include "world/SceneObjectManager.h"
#include "world/ParticleManager.h"
#include "world/Sky.h"
#include "world/SurfaceMarkManager.h"

#include <cmath>

void CGame::DrawSky() { g_Sky.Draw(); }
void CGame::DrawSunGlare() { g_Sky.DrawSunGlare(); }
void CGame::DrawLandscape() { g_Landscape.Draw(); }
void CGame::DrawLandscapeShadows() { g_Landscape.DrawShadows(); }
void CGame::DrawLandscapeShadowMap() { g_Landscape.DrawShadowMapPass(); }
void CGame::DrawWater() { g_Landscape.DrawWater(); }
int CGame::ClosedWaterCount() { return g_Landscape.closedWaterPartCount; }
float CGame::MaxTerrainHeight() { return g_Landscape.maxHeight; }
float CGame::ExactAltitude(float x, float z)
{
    const float point[3] = {x, 0.0f, z};
    return g_Landscape.GetExactAltitude(point);
}
void CGame::DrawObjects(int mask) { g_SceneObjectManager.DrawObjects(mask); }
void CGame::DrawReflections(int mask) { g_SceneObjectManager.DrawReflections(mask); }
void CGame::DrawSections(int mask) { g_SceneObjectManager.DrawSections(mask); }
void CGame::DrawObjectShadowCasters(int mask) { g_SceneObjectManager.DrawShadowCasters(mask); }
void CGame::DrawBlood() {}                       // CBloodManager::Draw
void CGame::DrawSkidMarks() { g_SurfaceMarkManager.DrawSkidMarks(); }
void CGame::DrawWaterCircles() { g_SurfaceMarkManager.DrawWaterCircles(); }
void CGame::DrawStones() { g_NatureManager.DrawStones(); }
void CGame::DrawTrees() { g_NatureManager.DrawTrees(); }
void CGame::DrawGrass() { g_NatureManager.DrawGrass(); }
void CGame::DrawFoliage() { g_NatureManager.DrawFoliage(); }
void CGame::DrawFoliageShadowMap() { g_NatureManager.DrawFoliageShadowMapPass(); }
// Until the vehicle manager draws its list with its passes, the player's car is the only car, drawn with a
// plain form of those passes' stages (paint and skin, scratches by the vertex alpha, light; the trim, the
// cracked windows and the wheels' chrome; the lamps, then the lamp sprites and night beams), never into the
// cube map it is the centre of. The deformable trim and windows stand in for the mesh's chrome and glass.
namespace {
struct InterimCarTextures {
    int elements = -1, scratches = -1, brokenGlass = -1;
    bool loaded = false;
};
InterimCarTextures g_InterimCarTextures;

const InterimCarTextures& CarTextures()
{
    InterimCarTextures& t = g_InterimCarTextures;
    if (!t.loaded && g_Render.device) {
        t.elements = g_Render.LoadTexture("Data/Vehicles/Elements.dds", 0, D3DPOOL_MANAGED);
        t.scratches = g_Render.LoadTexture("Data/Vehicles/Scratches.bmp", 0, D3DPOOL_MANAGED);
        t.brokenGlass = g_Render.LoadTexture("Data/Vehicles/BrokenGlass.bmp", 0, D3DPOOL_MANAGED);
        t.loaded = true;
    }
    return t;
}

CVehicle* InterimCar(const CWorldCamera* camera)
{
    CVehicle* car = g_PlayerCar;
    if (!car || g_CubeMapPass || !camera || !g_Render.device)
        return nullptr;
    return car;
}

void BeginCarPass()
{
    IDirect3DDevice9* device = g_Render.device;
    device->SetFVF(kDeformVertexFVF);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
}

void DisableStagesFrom(DWORD first)
{
    for (DWORD stage = first; stage < 6; ++stage) {
        g_Render.device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        g_Render.device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        g_Render.device->SetTexture(stage, nullptr);
    }
}

void EndCarPass()
{
    DisableStagesFrom(1);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (int stage = 0; stage < 6; ++stage)
        g_Render.device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &identity);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP);
}
} // namespace

void CGame::DrawVehicleBodies()
{
    CVehicle* car = InterimCar(currentCamera);
    if (!car)
        return;
    const D3DXVECTOR3 position(car->world._41, car->world._42, car->world._43);
    const D3DXVECTOR3 toCar = position - currentCamera->eye;
    car->cameraDistance = std::sqrt(toCar.x * toCar.x + toCar.y * toCar.y + toCar.z * toCar.z);
    car->UpdateVisibility();
    const InterimCarTextures& t = CarTextures();
    BeginCarPass();
    // Paint, the second colour where the skin is bright, scratches where the vertex alpha says, then light.
    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetColorStage(1, D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.BindTexture(t.scratches, 0, 2, 1);
    g_Render.SetColorStage(2, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetColorStage(3, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(3, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    DisableStagesFrom(4);
    car->DrawBody();
    DisableStagesFrom(1);
    g_Render.BindTexture(t.elements, 0, 0, 1);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_TEMP);
    car->DrawPlainParts();
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP);
    car->DrawWheels();
    EndCarPass();
}
void CGame::DrawVehicleGlass()
{
    CVehicle* car = InterimCar(currentCamera);
    if (!car)
        return;
    const InterimCarTextures& t = CarTextures();
    BeginCarPass();
    // Trim darkens where it is damaged.
    g_Render.device->SetTexture(0, nullptr);
    g_Render.SetColorStage(0, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_TEMP);
    DisableStagesFrom(1);
    car->DrawTrim();
    // Windows: the tinted glass, cracks where the vertex alpha says, then light.
    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.BindTexture(t.brokenGlass, 0, 1, 1);
    g_Render.SetColorStage(1, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetColorStage(2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    car->DrawWindows();
    DisableStagesFrom(1);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEMP);
    car->DrawWheelChrome();
    EndCarPass();
    car->DrawReflections();
}
void CGame::DrawVehicleLights()
{
    CVehicle* car = InterimCar(currentCamera);
    if (!car)
        return;
    const InterimCarTextures& t = CarTextures();
    BeginCarPass();
    // The lamps dim where the vertex alpha says.
    g_Render.BindTexture(t.elements, 1, 0, 1);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_TEMP);
    g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_TEMP,
                           D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    DisableStagesFrom(2);
    car->DrawLamps();
    EndCarPass();
    car->DrawSections();
    g_LightManager.RestoreFogColor(); // a light map fogs in black
    if (car->directLights)
        car->directLights->DrawBeams();
}
// Its shadow caster.
void CGame::DrawVehicleShadowCasters()
{
    if (g_PlayerCar && g_PlayerCar->shadow)
        g_PlayerCar->shadow->Draw();
}
void CGame::DrawHumans() {}                      // CHumanManager::Draw
void CGame::DrawHumanShadowCasters() {}          // CHumanManager::DrawShadowCasters
void CGame::EnableSpotLight() { g_LightManager.EnableSpotLight(); }
void CGame::DisableSpotLight() { g_LightManager.DisableSpotLight(); }
void CGame::DrawParticles() { g_ParticleManager.Draw(); }
void CGame::BeginBatches() { g_Render.BeginBatches(); }
void CGame::EndBatches() { g_Render.EndBatches(); }
void CGame::DrawGroundLights() { g_Render.DrawGroundLights(); }
void CGame::DrawLightSprites() { g_Render.DrawLightSprites(); }
void CGame::DrawGlow() { g_Render.DrawGlow(); }
void CGame::DrawMotionBlur() { g_Render.DrawMotionBlur(); }
bool CGame::PlayerCarPosition(D3DXVECTOR3* position)
{
    if (!g_PlayerCar)
        return false;
    *position = D3DXVECTOR3(g_PlayerCar->world._41, g_PlayerCar->world._42, g_PlayerCar->world._43);
    return true;
}
