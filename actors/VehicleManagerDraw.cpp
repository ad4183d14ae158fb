// The four draw passes of every car: the manager sets the fixed-function stages, each car draws one group
// of its deformable body inside them.

#include "actors/VehicleManager.h"

#include "actors/VehicleManagerLinks.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"

namespace {

// Stages 0 to 5, all of which the body pass uses. BeginCarPass and EndCarPass reset just this
// many, so a pass that set up a higher stage would leave it behind for later draws.
constexpr int kStageCount = 6;

// The cube target is used when g_Reflect is exactly 1 and the target exists; any other setting
// falls back to the environment cube texture.
IDirect3DBaseTexture9* ReflectionCube()
{
    if (g_Reflect == 1 && g_Render.cubeTarget)
        return g_Render.cubeTarget;
    return g_Render.envCubeTexture;
}

// Null while shadows are off, so the passes test it to choose between darkening by the map and
// passing the colour through.
IDirect3DBaseTexture9* ShadowMap() { return g_Shadows ? g_Render.shadowTargets[2] : nullptr; }

// The player's car is the centre of the cube map and never drawn into it.
bool Skips(const CVehicle* car) { return g_CubeMapPass && car == g_PlayerCar; }

// Looks the cube up by a reflection vector generated per vertex. Call it after BeginCarPass, which
// would otherwise put the stage back to plain coordinates and an identity matrix.
void SetReflectionStage(IDirect3DDevice9* device, DWORD stage)
{
    g_Render.BindTextureObject(ReflectionCube(), 0, static_cast<int>(stage));
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    D3DXMATRIX turn;
    D3DXMatrixIdentity(&turn);
    // The generated vector is in camera space. The rotation of the inverse view turns it into
    // world space, so reflections stay put as the camera turns; the translation is cleared because
    // a direction must not shift with the camera's position. Without a camera the vector stays in
    // camera space.
    if (const CWorldCamera* camera = g_Game.currentCamera) {
        turn = camera->invView;
        turn._41 = turn._42 = turn._43 = 0.0f;
    }
    device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &turn);
}

// Feeds the camera-space position to the stage as its coordinates. Unlike the reflection stage it
// sets no matrix, so the identity from BeginCarPass is still there on return. It also has to
// follow BeginCarPass.
void SetShadowStage(IDirect3DDevice9* device, DWORD stage)
{
    g_Render.BindTextureObject(ShadowMap(), 0, static_cast<int>(stage));
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
}

void DisableStagesFrom(DWORD first)
{
    for (DWORD s = first; s < kStageCount; ++s) {
        g_Render.SetColorStage(s, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(s, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    }
}

// Resets coordinates and matrices but not the stage operations: a pass that uses few stages relies
// on the higher ones having been left off by the last EndCarPass.
void BeginCarPass(IDirect3DDevice9* device)
{
    // Every stage reads the car's one coordinate set unless the pass generates its own.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (DWORD s = 0; s < kStageCount; ++s) {
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s), &identity);
    }
    device->SetFVF(kDeformVertexFVF);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
}

// Texture transforms back to identity, the stages used off, plain coordinates.
void EndCarPass(IDirect3DDevice9* device)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (DWORD s = 0; s < kStageCount; ++s) {
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s), &identity);
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        if (s > 0)
            device->SetTexture(s, nullptr);
    }
    // The body pass sends stages 0 to 3 into the temporary register. Left that way, a later
    // one-stage draw would write its colour there and not to the output.
    for (DWORD s = 0; s < kStageCount; ++s)
        device->SetTextureStageState(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    DisableStagesFrom(1);
}

} // namespace

// Draws three groups: painted bodies, plain parts, wheels. Each has its own loop over the cars, so
// the shared stages are set once per group and not once per car.
void CVehicleManager::DrawBodies()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || carCount == 0)
        return;
    BeginCarPass(device);
    g_LightManager.EnableSpotLight();
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    SetReflectionStage(device, 2);
    g_Render.BindTexture(scratchesTexture, 0, 3, 1);
    device->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
    SetShadowStage(device, 5);
    // Paint and skin into temp, the second colour where the skin is bright, the finish's reflection,
    // the scratches by damage, then the light, the shadow and the fade.
    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEMP);
    // The skin texture weighs the factor colour against the paint for each channel: a skin value
    // of 0.25 gives a quarter factor colour and three quarters paint.
    g_Render.SetColorStage(1, D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_TEMP, D3DTA_TEXTURE, D3DTA_TEMP);
    // The factor's alpha is the strength of the reflection: 0 leaves the paint alone, 1 shows the
    // cube map alone.
    g_Render.SetColorStage(2, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_TEMP);
    // Diffuse alpha is the amount of scratches here, so it can't also carry the car's fade.
    g_Render.SetColorStage(3, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TEMP, D3DTA_CURRENT, D3DTA_TEMP);
    // Lighting comes after the blends so that reflection and scratches are lit along with the
    // paint. The result moves from the temporary register to the current one, which stage 5 reads.
    g_Render.SetColorStage(4, D3DTOP_MODULATE, D3DTA_TEMP, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    for (DWORD s = 0; s < 5; ++s)
        g_Render.SetAlphaStage(s, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    // The map is complemented: a texel of 0 keeps the full colour and 1 turns it black.
    if (ShadowMap())
        g_Render.SetColorStage(5, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT, D3DTA_CURRENT,
                               D3DTA_CURRENT);
    else
        g_Render.SetColorStage(5, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    // The fade comes from the stage's own constant, because diffuse alpha and factor alpha are
    // already taken by the scratches and the reflection. It replaces the alpha of the stages
    // before it.
    g_Render.SetAlphaStage(5, D3DTOP_SELECTARG1, D3DTA_CONSTANT, D3DTA_CURRENT, D3DTA_CURRENT);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarBody(*cars[i]);

    // This undoes only the texture stages. The vertex format, depth and lighting set by
    // BeginCarPass are not reset for the next two groups.
    EndCarPass(device);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.BindTexture(elementsTexture, 0, 0, 1);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarPlainParts(*cars[i]);

    // Wheels take alpha from the texture times diffuse, where the plain parts took it from the
    // factor.
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarWheels(*cars[i]);
    EndCarPass(device);
    g_LightManager.DisableSpotLight();
}

// Draws trim, then windows, then wheel chrome, with fog on throughout. The windows build on the
// trim's setup, so those two can't be swapped freely.
void CVehicleManager::DrawGlass()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || carCount == 0)
        return;
    BeginCarPass(device);
    g_LightManager.EnableSpotLight();
    g_Render.SetFogEnable(1);
    SetReflectionStage(device, 0);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    // Diffuse alpha sets how mirror-like the trim is: at 0.75 it shows three quarters lit
    // reflection and a quarter flat factor colour.
    g_Render.SetColorStage(1, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarTrim(*cars[i]);

    // No EndCarPass comes before this, so stage 0 keeps its reflection coordinates, matrix and
    // factor alpha for the windows.
    g_Render.BindTexture(brokenGlassTexture, 0, 1, 1);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    SetShadowStage(device, 3);
    // The reflection is tinted by the factor here, and the light waits until stage 2 so that it
    // also falls on the broken glass blended in between.
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetColorStage(1, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetColorStage(2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    if (ShadowMap())
        g_Render.SetColorStage(3, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT, D3DTA_CURRENT,
                               D3DTA_CURRENT);
    else
        g_Render.SetColorStage(3, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    for (DWORD s = 1; s < 4; ++s)
        g_Render.SetAlphaStage(s, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarWindows(*cars[i]);

    EndCarPass(device);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarWheelChrome(*cars[i]);
    EndCarPass(device);
    g_LightManager.DisableSpotLight();
    g_Render.SetFogEnable(0); // the next frame's body pass must not inherit it
    g_LightManager.RestoreFogColor();
}

void CVehicleManager::DrawLights()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || carCount == 0)
        return;
    BeginCarPass(device);
    g_Render.SetFogEnable(1);
    g_Render.SetAlphaBlend(1);
    g_Render.BindTexture(elementsTexture, 1, 0, 1);
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT);
    // Diffuse alpha, copied to all three channels, scales the lamp's brightness: 0.5 halves the
    // colour, while the output alpha stays texture times factor.
    g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT,
                           D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    for (int i = 0; i < carCount; ++i)
        if (!Skips(cars[i]))
            DrawCarLamps(*cars[i]);

    // Takes the lamp stages down before the light sections and light bars, and the call after the
    // loop resets the stages again.
    EndCarPass(device);
    for (int i = 0; i < carCount; ++i) {
        CVehicle* car = cars[i];
        if (Skips(car))
            continue;
        DrawCarLightSections(*car);
        if (car->aiMode == AI_CHASE)
            car->DrawLightBar();
    }
    EndCarPass(device);
    g_Render.SetFogEnable(0);
    g_LightManager.RestoreFogColor();
}

// Skips no car for the cube map; DrawCarShadow itself passes over cars that are disabled or have
// no shadow.
void CVehicleManager::DrawShadowCasters()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || carCount == 0)
        return;
    g_Render.SetZEnable(1);
    // Shadows are tested against depth but don't write it, so they can't hide what is drawn later.
    // Depth writes and lighting are still off on return; BeginCarPass turns both on again.
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    for (int i = 0; i < carCount; ++i)
        DrawCarShadow(*cars[i]);
}
