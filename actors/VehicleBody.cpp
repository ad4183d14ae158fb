// The car's body in its five damage groups and its wheels. The vehicle manager's passes set the texture
// stages around these draws; each draw sets what belongs to the car: material, lights, textures, texture
// factor and its own transforms.

#include "actors/Vehicle.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"

#include <algorithm>

namespace {

// The test is a strict greater-than, so a car at exactly 60 still draws its body groups. The wheel
// draws below do not apply this limit themselves.
constexpr float kBodyDrawDistance = 60.0f;
constexpr float kWheelDetailDistance = 30.0f;

// The product is truncated, not rounded: 0.5 becomes 127, and 0.999 becomes 254. A fade therefore
// counts as complete only when it reaches 1.0, because the draws below compare the byte with 255.
DWORD ColourByte(float c) { return static_cast<DWORD>(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

// Direct3D matrices use row vectors, so rows 0 to 2 hold the object's axes in world space and row
// 3 holds its position.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int row) { return D3DXVECTOR3(m.m[row][0], m.m[row][1], m.m[row][2]); }

} // namespace

int CVehicle::CanDrawDamageGroup() const
{
    if (!enabled || !visible || cameraDistance > kBodyDrawDistance || !g_Render.device)
        return 0;
    // From the driver's seat the body would fill the view.
    const CWorldCamera* camera = g_Game.currentCamera;
    if (camera && camera->mode == CWorldCamera::kModeDriver && camera->target == this)
        return 0;
    return 1;
}

// The caller must already have checked the device and the buffers. Each group owns a run of
// vertices and a run of triangles in the shared buffers. Its indices count from the group's own
// first vertex, which is passed as the base vertex. The start index is three per triangle, so a
// group whose first triangle is 100 starts at index 300.
void CVehicle::DrawDamageGroup(int group)
{
    IDirect3DDevice9* device = g_Render.device;
    g_Render.SetMaterial(&groupMaterials[group]);
    g_LightManager.ApplyLightSet(&lightSet);
    device->SetTransform(D3DTS_WORLD, &world);
    // Other draws of the pass (wheels, chrome) change the format between the cars.
    device->SetFVF(kDeformVertexFVF);
    device->SetStreamSource(0, deformVertexBuffer, 0, kDeformVertexSize);
    device->SetIndices(deformIndexBuffer);
    // Direct3D 9 does not accept a draw of zero primitives. An empty group still leaves its
    // material, lights and buffers set on the device.
    if (groupTriangleCount[group] == 0 || groupVertexCount[group] == 0)
        return;
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<int>(groupVertexStart[group]), 0,
                                 groupVertexCount[group], 3 * groupFirstTriangle[group], groupTriangleCount[group]);
    g_Render.AddTriangleCount(static_cast<int>(groupTriangleCount[group]));
}

// The plain parts, trim and windows blend with the car's fade only while it fades.
static void SetFadeBlending(DWORD alpha)
{
    // At 255 the ONE/ZERO pair writes the source colour unchanged, so a car that has faded in
    // fully is opaque.
    if (alpha < 255) {
        g_Render.SetAlphaBlend(1);
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    } else {
        g_Render.SetAlphaBlend(0);
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
    }
}

// The plain parts and the trim take no colour from the texture factor, only the car's fade.
static void SetBlackWithFade(float fade)
{
    const DWORD a = ColourByte(fade);
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(a, 0, 0, 0));
    SetFadeBlending(a);
}

void CVehicle::DrawBody()
{
    if (!CanDrawDamageGroup())
        return;
    // Missing buffers have two meanings. A model with no deformation mesh falls back to its
    // ordinary draw, while one that has the mesh but lacks a buffer draws nothing here.
    if (!deformVertexBuffer || !deformIndexBuffer) {
        if (!HasDeformMesh())
            Draw(0); // a model without a deformation file shows its plain body
        return;
    }
    IDirect3DDevice9* device = g_Render.device;
    // The diffuse alpha of group 0 is the fade of the whole car; the other groups and the wheels
    // read it from here too.
    const float fade = groupMaterials[0].Diffuse.a;
    const DWORD a = ColourByte(fade);
    groupMaterials[0].Specular.a = fade;
    // The paint finish takes the alpha of the texture factor below, so the fade travels in the
    // constant of stage 5 instead.
    device->SetTextureStageState(5, D3DTSS_CONSTANT, D3DCOLOR_ARGB(a, 0, 0, 0));
    g_Render.BindTextureObject(paintTexture, a < 255, 0);
    g_Render.BindTexture(skinTexture, a < 255, 1, 0);
    device->SetRenderState(D3DRS_TEXTUREFACTOR,
                           D3DCOLOR_ARGB(static_cast<DWORD>(std::clamp(paintFinish, 0, 255)), ColourByte(paintColour2[0]),
                                         ColourByte(paintColour2[1]), ColourByte(paintColour2[2])));
    D3DXMATRIX shadow;
    g_Game.GetShadowTextureMatrix(&shadow, &world);
    // The shadow matrix is made from this car's world matrix, so it must be set again for each car
    // before its draw. The windows use stage 3 for the same purpose.
    device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 5), &shadow);
    DrawDamageGroup(0);
}

void CVehicle::DrawPlainParts()
{
    if (!CanDrawDeformedGroup())
        return;
    SetBlackWithFade(groupMaterials[0].Diffuse.a);
    DrawDamageGroup(1);
}

void CVehicle::DrawTrim()
{
    if (!CanDrawDeformedGroup())
        return;
    SetBlackWithFade(groupMaterials[0].Diffuse.a);
    // These states are not put back afterwards, so later draws inherit them.
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    DrawDamageGroup(2);
}

void CVehicle::DrawWindows()
{
    if (!CanDrawDeformedGroup())
        return;
    IDirect3DDevice9* device = g_Render.device;
    const DWORD a = ColourByte(groupMaterials[0].Diffuse.a);
    SetFadeBlending(a);
    const float night = NightFactor();
    // The grey runs from three quarters to full brightness: a night factor of 0 gives 191 and a
    // factor of 1 gives 255.
    const DWORD g = ColourByte(night * 0.25f + 0.75f);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(a, g, g, g));
    D3DXMATRIX shadow;
    g_Game.GetShadowTextureMatrix(&shadow, &world);
    device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 3), &shadow);
    DrawDamageGroup(3);
    // The windows glow at night with reflections on; the material takes it with the next draw.
    groupMaterials[3].Emissive = g_Reflect == 1 ? D3DCOLORVALUE{night / 2.0f, night / 2.0f, night / 2.0f, 1.0f}
                                                : D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
}

void CVehicle::DrawLamps()
{
    if (!CanDrawDeformedGroup())
        return;
    // Only the texture factor carries the fade here. Blending is not touched, so the lamps use
    // whatever the pass or an earlier draw has set.
    const DWORD a = ColourByte(groupMaterials[0].Diffuse.a);
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(a, 128, 128, 128));
    DrawDamageGroup(4);
}

void CVehicle::DrawWheels()
{
    if (!enabled || !visible || g_WaterPass || g_CubeMapPass)
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (camera && camera->mode == CWorldCamera::kModeDriver && camera->target == this)
        return;
    const float fade = groupMaterials[0].Diffuse.a;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 up = Row(world, 1);
    for (int k = 0; k < kWheelCount; ++k) {
        // Wheels 0 and 2 share one model and the rest share the other, so the per-wheel fields
        // must be written again before each draw.
        CStaticObject* m = wheelModels[(k == 0 || k == 2) ? 0 : 1];
        if (!m)
            continue;
        m->visible = visible;
        m->cameraDistance = cameraDistance;
        m->material.Diffuse.a = fade;
        const D3DXVECTOR3 centre = Row(wheelMatrices[k], 3);
        m->centre[0] = centre.x;
        m->centre[1] = centre.y;
        m->centre[2] = centre.z;
        m->world = wheelMatrices[k];
        m->Draw(0); // the spinning wheel
        if (cameraDistance < kWheelDetailDistance && m->mesh && m->mesh->partCount[1] > 0) {
            // What steers with the wheel but does not spin.
            D3DXVECTOR3 target;
            // Spinning turns the wheel about its row 0 axis and leaves that axis unchanged, while
            // steering moves it. Crossing the car's up with it gives a direction that follows
            // steering only: up (0,1,0) and axis (1,0,0) give (0,0,-1).
            const D3DXVECTOR3 axis = Row(wheelMatrices[k], 0);
            D3DXVec3Cross(&target, &up, &axis);
            BuildLookMatrix(&m->world, &origin, &target, &up);
            // The look matrix is built around the origin, so the wheel's position has to be
            // written in after the call.
            m->world._41 = centre.x;
            m->world._42 = centre.y;
            m->world._43 = centre.z;
            m->Draw(1);
        }
    }
    // Using the car's backward axis as up tips the part over. With an unrotated car, backward
    // (0,0,-1) and axis (1,0,0) give the target (0,-1,0), straight down. This loop sets only the
    // matrix and relies on the first loop for visibility, distance and fade.
    const D3DXVECTOR3 backward = -Row(world, 2);
    for (int k = 0; k < kWheelCount; ++k) {
        CStaticObject* m = wheelModels[(k == 0 || k == 2) ? 0 : 1];
        if (!m)
            continue;
        D3DXVECTOR3 target;
        const D3DXVECTOR3 axis = Row(wheelMatrices[k], 0);
        D3DXVec3Cross(&target, &backward, &axis);
        BuildLookMatrix(&m->world, &origin, &target, &backward);
        m->world._41 = wheelMatrices[k]._41;
        m->world._42 = wheelMatrices[k]._42;
        m->world._43 = wheelMatrices[k]._43;
        m->Draw(2); // the part lying on its side
    }
}

void CVehicle::DrawWheelChrome()
{
    if (!enabled || !visible || g_WaterPass || g_CubeMapPass)
        return;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (camera && camera->mode == CWorldCamera::kModeDriver && camera->target == this)
        return;
    const float fade = groupMaterials[0].Diffuse.a;
    for (int k = 0; k < kWheelCount; ++k) {
        CStaticObject* m = wheelModels[(k == 0 || k == 2) ? 0 : 1];
        if (!m)
            continue;
        m->visible = visible;
        m->cameraDistance = cameraDistance;
        m->material.Diffuse.a = fade;
        m->centre[0] = wheelMatrices[k]._41;
        m->centre[1] = wheelMatrices[k]._42;
        m->centre[2] = wheelMatrices[k]._43;
        // DrawWheels leaves the matrix of the tipped part in the shared model, so the spinning
        // wheel's matrix must be restored before the chrome is drawn.
        m->world = wheelMatrices[k];
        if (m->chrome)
            DrawChromeSection(m->chrome);
    }
}
