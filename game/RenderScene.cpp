// The scene of one frame: the water reflection, one cube-map face and the shadow maps, then the main pass
// and the post effects.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/NameTables.h"
#include "engine/PassFlags.h"
#include "game/Game.h"
#include "world/LandscapeData.h"

namespace {

constexpr float kTargetMipBias = 2.0f;      // off-screen passes read blurrier, cheaper mip levels
constexpr int kCubeDistance = 100;          // view distance while a cube face is drawn
constexpr float kShadowFocusAhead = 40.0f;  // metres ahead of the eye the shadow map centres on
constexpr float kShadowFocusLift = 2.0f;
constexpr float kShadowLightDistance = 500.0f;
constexpr float kShadowTexel = 0.001f;
constexpr float kShadowWeight = 0.7f * 0.3f;

// Type bits joined into masks for the object manager, so one call can draw several kinds.
constexpr int kBuildings = GTYPE_BUILDING, kBridgesBuildings = GTYPE_BRIDGE | GTYPE_BUILDING,
              kBridgesBuildingsLamps = kBridgesBuildings | GTYPE_LAMPPOST, kDecorsLamps = GTYPE_DECORS | GTYPE_LAMPPOST,
              kAllStatic = kBridgesBuildings | kDecorsLamps;

// Caster grey levels in the shadow map.
constexpr D3DCOLOR kTerrainCaster = 0xFF000000, kBuildingCaster = 0xFF9F9F9F, kDecorCaster = 0xFFDFDFDF,
                   kFoliageCaster = 0xFFBFBFBF, kVehicleCaster = 0xFFFFFFFF, kHumanCaster = 0xFFDFDFDF;

// Mirror at the plane y = level (row vectors).
D3DXMATRIX MirrorAtLevel(float level)
{
    // A point's y becomes 2 * level - y: with the level at 10, a point at 13 goes to 7. Points on
    // the plane stay where they are.
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    r._22 = -1.0f;
    r._42 = 2.0f * level;
    return r;
}

void SetHorizontalClipPlane(IDirect3DDevice9* device, float height)
{
    // The normal points up, so a point's signed distance is its y minus the height, and the side
    // above the plane is the one kept.
    D3DXPLANE plane;
    const D3DXVECTOR3 point(0.0f, height, 0.0f), normal(0.0f, 1.0f, 0.0f);
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    device->SetClipPlane(0, &plane.a);
}

// GetSurfaceLevel adds a reference, so the caller must release a surface that is not null.
IDirect3DSurface9* TopLevel(IDirect3DTexture9* texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture && FAILED(texture->GetSurfaceLevel(0, &surface)))
        surface = nullptr;
    return surface;
}

} // namespace

void CGame::RenderScene()
{
    // The off-screen passes come first because the main pass uses the frame's textures. A pass
    // that switches target or camera puts the main camera back before it returns, so the drawing
    // below starts from the main view.
    RenderWaterReflection();
    RenderCubeMap();
    RenderShadowMap();

    BeginBatches();
    DrawSky();
    DrawObjects(kBridgesBuildings);
    DrawReflections(kBridgesBuildings);
    DrawLandscape();
    DrawBlood();
    DrawSkidMarks();
    DrawLandscapeShadows();
    DrawStones();
    DrawTrees();
    DrawVehicleBodies();
    DrawVehicleGlass();
    DrawHumans();
    // The spot light is meant for these two calls alone, so the enabling and disabling must stay a
    // pair round them.
    EnableSpotLight();
    DrawObjects(kDecorsLamps);
    DrawReflections(kDecorsLamps);
    DisableSpotLight();
    DrawGrass();
    DrawFoliage();
    DrawSections(kAllStatic);
    DrawVehicleLights();
    DrawSunGlare();
    DrawWater();
    DrawWaterCircles();
    EndBatches();
    DrawGroundLights();
    DrawLightSprites();
    DrawParticles();

    DrawGlow();
    DrawMotionBlur();
}

// Switches drawing to an off-screen surface and keeps the old targets, screen size and scale for
// LeaveTarget. There is one set of saved values, so a second call before LeaveTarget would
// overwrite the sizes to be restored.
bool CGame::EnterTarget(IDirect3DSurface9* target, IDirect3DSurface9* depth)
{
    IDirect3DDevice9* device = g_Render.device;
    D3DSURFACE_DESC desc{};
    // These checks come before the first state change; after a false return there is nothing for
    // LeaveTarget to undo.
    if (!device || !target || !depth || FAILED(target->GetDesc(&desc)))
        return false;
    g_Render.SetMipBias(kTargetMipBias, -1);
    g_Render.SaveRenderTarget();
    g_Render.SaveDepthStencil();
    g_Render.savedScreenWidth = g_Render.screenWidth;
    g_Render.savedScreenHeight = g_Render.screenHeight;
    g_Render.savedScaleX = g_Render.scaleX;
    g_Render.savedScaleY = g_Render.scaleY;
    // Code that works from the screen size now sees the target's own size, at a scale of 1.
    g_Render.screenWidth = static_cast<float>(desc.Width);
    g_Render.screenHeight = static_cast<float>(desc.Height);
    g_Render.scaleX = g_Render.scaleY = 1.0f;
    // In Direct3D 9 setting target 0 also resets the viewport to the whole surface, so no viewport
    // call is needed.
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    return true;
}

void CGame::LeaveTarget()
{
    g_Render.RestoreRenderTarget();
    g_Render.RestoreDepthStencil();
    g_Render.screenWidth = g_Render.savedScreenWidth;
    g_Render.screenHeight = g_Render.savedScreenHeight;
    g_Render.scaleX = g_Render.savedScaleX;
    g_Render.scaleY = g_Render.savedScaleY;
    // The main camera is chosen outright, not the one that was current before EnterTarget, and its
    // view is applied again because the pass had put its own on the device.
    currentCamera = &cameras[kMainCamera];
    currentCamera->ApplyView();
    g_Render.SetMipBias(0.0f, -1);
}

void CGame::RenderWaterReflection()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !g_Render.reflectionTarget)
        return;
    IDirect3DSurface9* target = TopLevel(g_Render.reflectionTarget);
    if (!target)
        return;
    // Set here as well as in EnterTarget, so the path where entering fails has to put it back to 0
    // itself.
    g_Render.SetMipBias(kTargetMipBias, -1);
    const float level = MaxTerrainHeight() * kWaterLevelFactor;
    // Below water setting 2 the land is cut one unit above the water level.
    SetHorizontalClipPlane(device, g_Water >= 2 ? level : level + 1.0f);

    // The water camera takes the main camera's view mirrored at the water; its projection stays its own.
    const CWorldCamera& main = cameras[kMainCamera];
    CWorldCamera& water = cameras[kWaterCamera];
    const D3DXMATRIX mirror = MirrorAtLevel(level);
    // Eye and target are mirrored as points, but up as a direction, without the shift: (0, 1, 0)
    // becomes (0, -1, 0).
    D3DXVec3TransformCoord(&water.eye, &main.eye, &mirror);
    D3DXVec3TransformCoord(&water.at, &main.at, &mirror);
    D3DXVec3TransformNormal(&water.up, &main.up, &mirror);
    // With row vectors the left matrix acts first: a world point is mirrored, then seen through
    // the main view.
    water.view = mirror * main.view;
    if (!D3DXMatrixInverse(&water.invView, nullptr, &water.view))
        D3DXMatrixIdentity(&water.invView);
    device->SetTransform(D3DTS_VIEW, &water.view);
    water.SetEffectMatrices();
    water.UpdateFrustumPlanes();

    const bool entered = EnterTarget(target, g_Render.targetDepthSurface);
    // The device holds its own reference to a bound target, so ours can go at once, whether or not
    // entering worked.
    target->Release();
    if (!entered) {
        g_Render.SetMipBias(0.0f, -1);
        cameras[kMainCamera].ApplyView();
        return;
    }
    g_Render.SetCullMode(D3DCULL_CCW); // the mirror turns the winding round
    g_Render.SaveCullMode();
    currentCamera = &water;

    BeginBatches();
    // A global flag for the drawing code; it must be back at 0 before the main pass.
    g_WaterPass = 1;
    DrawSky();
    // With water off, or no more than one closed water part, the reflection holds just the sky,
    // the glare and the light sprites.
    if (g_Water > 0 && ClosedWaterCount() > 1) {
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
        DrawLandscape();
        // Below setting 2 the objects are cut lower than the land: with the level at 10, land is
        // kept from 11 up and objects from 9 up. At setting 2 and above both use 10.
        SetHorizontalClipPlane(device, g_Water >= 2 ? level : level - 1.0f);
        DrawObjects(kBridgesBuildings);
        DrawReflections(kBridgesBuildings);
        DrawSections(kBridgesBuildings);
        DrawFoliage();
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
    DrawSunGlare();
    EndBatches();
    DrawLightSprites();
    g_WaterPass = 0;

    LeaveTarget();
    // LeaveTarget does not touch culling, so the usual winding is set and saved again here.
    g_Render.SetCullMode(D3DCULL_CW);
    g_Render.SaveCullMode();
}

// Draws one face a call, so a full turn of the cube takes six successful calls and the faces are
// of different ages.
void CGame::RenderCubeMap()
{
    if (!g_Reflect || !g_Render.cubeTarget || !g_Render.device || !currentCamera)
        return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(g_Render.cubeTarget->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(cubeFace), 0, &target)) ||
        !target)
        return;

    // Copied before the current camera changes; the car's position replaces the eye when there is
    // a player car.
    D3DXVECTOR3 centre = currentCamera->eye;
    D3DXVECTOR3 car;
    if (PlayerCarPosition(&car))
        centre = car;
    D3DXMATRIX faceView, faceAxes;
    g_Render.GetCubeFaceView(&faceView, cubeFace);
    // The inverse of a view matrix holds the camera's world axes in its rows: the third is
    // forward, the second up.
    D3DXMatrixInverse(&faceAxes, nullptr, &faceView);
    CWorldCamera& cube = cameras[kCubeCamera];
    currentCamera = &cube;
    cube.eye = centre;
    cube.at = centre + D3DXVECTOR3(faceAxes._31, faceAxes._32, faceAxes._33);
    cube.up = D3DXVECTOR3(faceAxes._21, faceAxes._22, faceAxes._23);
    cube.ApplyView();

    const bool entered = EnterTarget(target, g_Render.targetDepthSurface);
    target->Release();
    if (!entered) {
        // The cube view is already on the device by now, so a failed entry has to bring back the
        // main one.
        currentCamera = &cameras[kMainCamera];
        currentCamera->ApplyView();
        return;
    }
    // The view distance is shared with the main pass. It is lowered only after the last early
    // return, so it is restored on each path that changed it.
    const int distance = g_Distance;
    g_Distance = kCubeDistance;

    g_CubeMapPass = 1;
    BeginBatches();
    DrawSky();
    DrawLandscape();
    DrawObjects(kBridgesBuildingsLamps);
    DrawReflections(kBridgesBuildingsLamps);
    DrawSections(kBridgesBuildingsLamps);
    DrawFoliage();
    EndBatches();
    DrawGroundLights();
    DrawLightSprites();
    g_CubeMapPass = 0;

    LeaveTarget();
    g_Distance = distance;
    // Faces run 0 to 5 and wrap. A face that could not be drawn does not get here, so the next
    // call tries it again.
    cubeFace = cubeFace >= 5 ? 0 : cubeFace + 1;
}

// Draws the casters as grey shapes seen from the light, in two stages over one image: static ones
// first, smoothed into texture 1, then moving ones on top, with the sum smoothed into texture 2.
// Setting 1 covers terrain, foliage and vehicles, 2 adds buildings, and 3 adds decors, lamp posts
// and people.
void CGame::RenderShadowMap()
{
    IDirect3DDevice9* device = g_Render.device;
    if (!g_Shadows || !device || !g_Render.shadowTargets[0] || !g_Render.shadowDepthSurface)
        return;
    IDirect3DSurface9* target = TopLevel(g_Render.shadowTargets[0]);
    if (!target)
        return;

    const CWorldCamera& main = cameras[kMainCamera];
    CWorldCamera& shadow = cameras[kShadowCamera];
    currentCamera = &shadow;

    D3DXVECTOR3 ahead = main.at - main.eye;
    D3DXVec3Normalize(&ahead, &ahead);
    // Flattened after normalizing and not normalized again, so the lead shrinks as the camera
    // tilts: looking 60 degrees down, the focus is 20 metres ahead, not 40.
    ahead.y = 0.0f;
    const D3DXVECTOR3 focus = main.eye + kShadowFocusAhead * ahead;
    shadowFocus[0] = focus.x;
    shadowFocus[1] = ExactAltitude(focus.x, focus.z) + kShadowFocusLift;
    shadowFocus[2] = focus.z;

    D3DXVECTOR3 light = SkyLightDirection();
    // Doubling the height steepens the light and shortens the shadows: a light at 45 degrees, (1,
    // 1, 0), becomes (1, 2, 0), about 63 degrees.
    light.y *= 2.0f;
    // A zero vector has no direction to normalize, so the light then comes from straight above.
    if (D3DXVec3Length(&light) <= 0.0f)
        light = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    D3DXVec3Normalize(&light, &light);
    const D3DXVECTOR3 at(shadowFocus[0], shadowFocus[1], shadowFocus[2]);
    // Looking straight down, (0, 1, 0) would be parallel to the view: take north as up then.
    const bool steep = light.x * light.x + light.z * light.z < 1e-4f;
    // The direction points from the ground towards the light, so the eye lies 500 units out along
    // it.
    shadow.eye = at + kShadowLightDistance * light;
    shadow.at = at;
    shadow.up = steep ? D3DXVECTOR3(0.0f, 0.0f, 1.0f) : D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    shadow.ApplyView();

    const bool entered = EnterTarget(target, g_Render.shadowDepthSurface);
    if (!entered) {
        // Unlike the other passes this one keeps its reference past EnterTarget, because the
        // surface is bound again after the first smoothing; the failure path must therefore
        // release it too.
        target->Release();
        currentCamera = &cameras[kMainCamera];
        currentCamera->ApplyView();
        return;
    }
    // One small step up, left, right and down, loaded as vertex shader constants 32 to 35.
    const float offsets[4][4] = {{0.0f, -kShadowTexel, 0.0f, 0.0f},
                                 {-kShadowTexel, 0.0f, 0.0f, 0.0f},
                                 {kShadowTexel, 0.0f, 0.0f, 0.0f},
                                 {0.0f, kShadowTexel, 0.0f, 0.0f}};
    device->SetVertexShaderConstantF(32, &offsets[0][0], 4);
    // Shadow strength follows the sky light: an intensity of 1 gives 0.7 * 0.3 = 0.21.
    const float k = SkyLightIntensity() * kShadowWeight;
    const float weight[4] = {k, k, k, 0.0f};
    device->SetPixelShaderConstantF(0, weight, 1);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The stage passes on the texture factor alone, so the grey set before each group of casters
    // is the colour it leaves in the map.
    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);

    g_ShadowPass = 1;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kTerrainCaster);
    DrawLandscapeShadowMap();
    if (g_Shadows > 1) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kBuildingCaster);
        DrawObjectShadowCasters(kBuildings);
    }
    if (g_Shadows > 2) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kDecorCaster);
        DrawObjectShadowCasters(kDecorsLamps);
    }
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kFoliageCaster);
    DrawFoliageShadowMap();
    g_ShadowPass = 0;
    // The static casters alone, smoothed: what the stones receive.
    g_Render.DrawSmoothSurface(g_Render.shadowTargets[0], g_Render.shadowTargets[1], kShadowTexel, k);
    // The smoothing draws into another texture, so the shadow image must be the target again
    // before the moving casters; after that our reference is no longer needed.
    device->SetRenderTarget(0, target);
    target->Release();

    // Moving casters go over the same image, which is not cleared.
    g_ShadowPass = 1;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kVehicleCaster);
    DrawVehicleShadowCasters();
    if (g_Shadows > 2) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, kHumanCaster);
        DrawHumanShadowCasters();
    }
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    g_ShadowPass = 0;
    g_Render.DrawSmoothSurface(g_Render.shadowTargets[0], g_Render.shadowTargets[2], kShadowTexel, k);

    LeaveTarget();
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
}

// Builds the matrix that takes a point in the current camera's space to its place in the shadow
// map. The result is the identity when there is no world matrix, no camera or no inverse.
D3DXMATRIX* CGame::GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world)
{
    if (!out)
        return out;
    // The output is overwritten before the world matrix is read, so the two pointers must not name
    // the same matrix.
    D3DXMatrixIdentity(out);
    if (!world || !currentCamera)
        return out;
    const CWorldCamera& shadow = cameras[kShadowCamera];
    D3DXMATRIX toCamera = *world * currentCamera->view, fromCamera;
    if (!D3DXMatrixInverse(&fromCamera, nullptr, &toCamera))
        return out;
    D3DXMATRIX scale, offset;
    // Clip space runs from -1 to 1 with y up, texture space from 0 to 1 with v down: x = -1 gives
    // 0.5 * -1 + 0.5 = 0, and y = 1 gives -0.5 + 0.5 = 0, the top row.
    D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
    D3DXMatrixTranslation(&offset, 0.5f, 0.5f, 0.0f);
    const D3DXMATRIX texture = shadow.projection * scale * offset;
    *out = fromCamera * *world * shadow.view * texture;
    return out;
}
