// A static object's screen presence: visibility by distance and frustum, occlusion behind large buildings,
// the two ray tests, and the body draw with its per-type fade rules.

#include "world/StaticObject.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "platform/coldet/ColDet.h"
#include "world/EffectSections.h"
#include "world/Occluder.h"
#include "world/PickResult.h"
#include "world/Sky.h"

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <vector>

namespace {

constexpr float kCubeMapDrawDistance = 60.0f;
constexpr float kLowDetailDistance = 100.0f;
constexpr float kTallBuildingHeight = 30.0f; // taller buildings fade out before the view distance
constexpr float kTallFadeEnd = 75.0f;        // fully gone this far inside the view distance
constexpr float kTallFadeStart = 125.0f;
constexpr float kPropReflectionDistance = 20.0f;
constexpr float kPropFadeStart = 64.0f;
constexpr float kPropFadeEnd = 80.0f;
constexpr float kOccluderReach = 2000.0f; // silhouette planes reach this far beyond the edges
constexpr float kThird = 0.33333334f;

const D3DXVECTOR3* EyePoint()
{
    return g_Game.currentCamera ? &g_Game.currentCamera->eye : nullptr;
}

// Unit vector, or false when there is no direction to take.
bool Normalised(D3DXVECTOR3* out, const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    if (!(length > 0.0f))
        return false;
    *out = v / length;
    return true;
}

void StatesOn()
{
    g_Render.SetFogEnable(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
}

// Stones take the static casters' shadow, bridges the one with the cars and people too; nothing while the
// shadow map is off, since its targets then hold an old picture or none.
IDirect3DTexture9* ReceivedShadow(int typeCode)
{
    if (g_Shadows <= 0)
        return nullptr;
    if (typeCode == GTYPE_STONE)
        return g_Render.shadowTargets[1];
    if (typeCode == GTYPE_BRIDGE)
        return g_Render.shadowTargets[2];
    return nullptr;
}

// Stage 1 darkens what stage 0 gave by the shadow under each pixel, looked up from its camera-space position.
void ShadowStageOn(IDirect3DTexture9* shadow, const D3DXMATRIX& world, bool blended)
{
    IDirect3DDevice9* device = g_Render.device;
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    g_Render.BindTextureObject(shadow, blended ? 1 : 0, 1);
    D3DXMATRIX texture;
    SectionLinks::ShadowTextureMatrix(&texture, &world);
    device->SetTransform(D3DTS_TEXTURE1, &texture);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    g_Render.SetColorStage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_TEMP,
                           D3DTA_CURRENT);
}

void ShadowStageOff()
{
    IDirect3DDevice9* device = g_Render.device;
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_TEXTURE1, &identity);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    g_Render.SetColorStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEMP);
    // The shadow targets are drawn into next frame: none stays bound.
    device->SetTexture(1, nullptr);
}

// Adds the edge, or removes it when the neighbouring triangle already added it in either direction.
void ToggleEdge(std::uint16_t a, std::uint16_t b)
{
    OccluderState& o = g_Occluder;
    for (int i = 0; i < o.edgeCount; ++i) {
        if ((o.edges[i][0] == a && o.edges[i][1] == b) || (o.edges[i][0] == b && o.edges[i][1] == a)) {
            --o.edgeCount;
            o.edges[i][0] = o.edges[o.edgeCount][0];
            o.edges[i][1] = o.edges[o.edgeCount][1];
            return;
        }
    }
    if (o.edgeCount >= OccluderState::kMaxEdges)
        return; // an occluder this detailed keeps the edges it has room for
    o.edges[o.edgeCount][0] = a;
    o.edges[o.edgeCount][1] = b;
    ++o.edgeCount;
}

} // namespace

int CStaticObject::IsVisible() const
{
    if (cameraDistance > static_cast<float>(g_Distance))
        return 0;
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return 1;
    if ((typeCode == GTYPE_BRIDGE || typeCode == GTYPE_BUILDING) && boxCorners)
        return camera->IsBoxVisible(boxCorners);
    const D3DXVECTOR3 c(centre);
    return camera->IsSphereVisible(&c, boundRadius);
}

void CStaticObject::UpdateVisibility()
{
    visible = IsVisible();
}

int CStaticObject::BuildOccluderPlanes()
{
    OccluderState& o = g_Occluder;
    o.planeCount = 0;
    o.edgeCount = 0;
    const D3DXVECTOR3* eyePoint = EyePoint();
    if (!mesh || !eyePoint || part < 0 || part >= mesh->partCount[kMeshGroupOccluders])
        return 0;
    ID3DXMesh* m = mesh->meshes[kMeshGroupOccluders][static_cast<std::size_t>(part)];
    // Positions are read from the first 12 bytes of each vertex.
    if (!m || m->GetNumBytesPerVertex() < 12)
        return 0;
    mesh->BuildOccluderNormals();
    std::memcpy(o.centre, centre, sizeof o.centre);
    const D3DXVECTOR3 eye = *eyePoint;

    void* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(m->LockVertexBuffer(D3DLOCK_READONLY, &vb)))
        return 0;
    if (FAILED(m->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        m->UnlockVertexBuffer();
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(vb);
    const auto* indices = static_cast<const std::uint16_t*>(ib);
    const DWORD stride = m->GetNumBytesPerVertex();
    const DWORD vertexCount = m->GetNumVertices(), faceCount = m->GetNumFaces();
    // Each vertex into the world once: the faces share them, and this runs for every visible building.
    static std::vector<D3DXVECTOR3> points;
    points.resize(vertexCount);
    for (DWORD v = 0; v < vertexCount; ++v) {
        D3DXVECTOR3 local;
        std::memcpy(&local.x, bytes + static_cast<std::size_t>(v) * stride, 12);
        D3DXVec3TransformCoord(&points[v], &local, &world);
    }
    const auto worldPoint = [&](std::uint16_t index) { return points[index]; };

    for (DWORD f = 0; f < faceCount; ++f) {
        const std::uint16_t i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const D3DXVECTOR3 q0 = worldPoint(i0), q1 = worldPoint(i1), q2 = worldPoint(i2);
        D3DXVECTOR3 toFace;
        if (!Normalised(&toFace, (q0 + q1 + q2) * kThird - eye))
            continue; // the eye sits on the face: it neither faces it nor turns away
        const D3DXVECTOR3 e1 = q1 - q0, e2 = q2 - q0;
        D3DXVECTOR3 normal;
        D3DXVec3Cross(&normal, &e1, &e2);
        if (D3DXVec3Dot(&normal, &toFace) <= 0.0f) {
            ToggleEdge(i0, i1);
            ToggleEdge(i1, i2);
            ToggleEdge(i2, i0);
        }
    }

    for (int i = 0; i < o.edgeCount && o.planeCount < OccluderState::kMaxPlanes - 1; ++i) {
        const D3DXVECTOR3 a = worldPoint(o.edges[i][0]), b = worldPoint(o.edges[i][1]);
        const D3DXVECTOR3 middle = (a + b) * 0.5f;
        D3DXVECTOR3 away;
        if (!Normalised(&away, middle - eye))
            continue;
        const D3DXVECTOR3 far = middle + kOccluderReach * away;
        D3DXPlaneFromPoints(&o.planes[o.planeCount++], &a, &b, &far);
    }
    if (o.edgeCount > 0) {
        D3DXVECTOR3 normal;
        // With the eye straight above the centre there is no horizontal facing: no far plane.
        if (Normalised(&normal, D3DXVECTOR3(centre[0] - eye.x, 0.0f, centre[2] - eye.z))) {
            const D3DXVECTOR3 point(centre[0], eye.y, centre[2]);
            D3DXPlaneFromPointNormal(&o.planes[o.planeCount++], &point, &normal);
        }
    }

    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
    return o.planeCount > 0 ? 1 : 0;
}

int CStaticObject::IsOccluded() const
{
    const D3DXVECTOR3* eyePoint = EyePoint();
    if (!eyePoint)
        return 0;
    const D3DXVECTOR3 occluder(g_Occluder.centre), own(centre);
    if (GetDistance(eyePoint, &occluder) > GetDistance(eyePoint, &own))
        return 0;
    return IsInsideOccluderPlanes();
}

int CStaticObject::IsInsideOccluderPlanes() const
{
    const D3DXVECTOR3 own(centre);
    return ObjectInsideOccluder(boxCorners, own, boundRadius) ? 1 : 0;
}

int CStaticObject::ProbeBox(const float* from, const float* to) const
{
    D3DXVECTOR3 direction;
    if (!Normalised(&direction, D3DXVECTOR3(to) - D3DXVECTOR3(from)))
        return 0;
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &world))
        return 0;
    const D3DXVECTOR3 origin(from);
    D3DXVECTOR3 localOrigin, localDirection;
    D3DXVec3TransformCoord(&localOrigin, &origin, &inverse);
    D3DXVec3TransformNormal(&localDirection, &direction, &inverse);
    const D3DXVECTOR3 lo(mesh->boundMin), hi(mesh->boundMax);
    return D3DXBoxBoundProbe(&lo, &hi, &localOrigin, &localDirection) ? 1 : 0;
}

int CStaticObject::RayTest(const float* from, const float* to, float* outHit, int)
{
    if (pickable != 1 || !mesh || !mesh->triangleShape || !body || !from || !to)
        return 0;
    if (!ProbeBox(from, to))
        return 0;
    const btVector3 start(from[0], from[1], from[2]), end(to[0], to[1], to[2]);
    btCollisionWorld::ClosestRayResultCallback result(start, end);
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(start);
    toTransform.setIdentity();
    toTransform.setOrigin(end);
    btCollisionWorld::rayTestSingle(fromTransform, toTransform, body, mesh->triangleShape, body->getWorldTransform(),
                                    result);
    if (!result.hasHit())
        return 0;
    if (outHit) {
        outHit[0] = result.m_hitPointWorld.x();
        outHit[1] = result.m_hitPointWorld.y();
        outHit[2] = result.m_hitPointWorld.z();
    }
    return 1;
}

int CStaticObject::Pick(const float* from, const float* to, float* outHit, int nearest)
{
    if (pickable != 1 || !mesh || !from || !to || part < 0 ||
        static_cast<std::size_t>(part) >= mesh->collisionModels.size())
        return 0;
    CollisionModel3D* model = mesh->collisionModels[static_cast<std::size_t>(part)];
    if (!model || !ProbeBox(from, to))
        return 0;
    D3DXVECTOR3 direction;
    Normalised(&direction, D3DXVECTOR3(to) - D3DXVECTOR3(from)); // not zero: the probe passed
    model->setTransform(world);
    if (!model->rayCollision(from, direction, nearest == 1, 0.0f, 3.4e38f))
        return 0;
    if (outHit)
        model->getCollisionPoint(outHit);
    PickResult::Fill(this);
    return 1;
}

void CStaticObject::Draw(int group)
{
    if (!enabled)
        return;
    if (g_CubeMapPass) {
        if (cameraDistance > kCubeMapDrawDistance || !IsVisible())
            return;
    } else if (!visible) {
        return;
    }
    // From the driver's seat the car's own body would fill the view.
    if (IsCameraCar())
        return;
    g_LightManager.ApplyLightSet(&lightSet);

    const int base = textureIds[0];
    float& fade = material.Diffuse.a;
    switch (typeCode) {
    case GTYPE_STONE:
    case GTYPE_TREE:
        StatesOn();
        if (fade == 0.0f)
            return;
        g_Render.BindTexture(base, fade < 1.0f, 0, 0);
        break;
    case GTYPE_BRIDGE:
    case GTYPE_BUILDING: {
        StatesOn();
        if (mesh && mesh->partCount[1] > 0 && (cameraDistance > kLowDetailDistance || g_WaterPass || g_CubeMapPass))
            group = 1;
        fade = 1.0f;
        if (mesh && mesh->boundSize[1] > kTallBuildingHeight && !g_CubeMapPass) {
            const float d = static_cast<float>(g_Distance);
            if (cameraDistance > d - kTallFadeEnd)
                fade = 0.0f;
            else if (cameraDistance > d - kTallFadeStart)
                fade = 1.0f - (cameraDistance - d + kTallFadeStart) * 0.02f;
        }
        if (fade == 0.0f)
            return;
        g_Render.BindTexture(base, fade < 1.0f, 0, 0);
        break;
    }
    case GTYPE_DECORS:
    case GTYPE_LAMPPOST:
        if ((g_WaterPass || g_CubeMapPass) && cameraDistance > kPropReflectionDistance)
            return;
        StatesOn();
        if (cameraDistance > kPropFadeEnd)
            fade = 0.0f;
        else if (cameraDistance > kPropFadeStart)
            fade = 1.0f - (cameraDistance - kPropFadeStart) * 0.0625f;
        else
            fade = 1.0f;
        if (fade == 0.0f)
            return;
        g_Render.BindTexture(base, fade < 1.0f, 0, 0);
        if (typeCode == GTYPE_LAMPPOST && lights) {
            // A knocked post (its lights have no owner any more) stays dark, as one being hit does.
            if (hit || !lights->owner) {
                material.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
            } else {
                const float k = g_Sky.nightFactor * 0.25f;
                material.Emissive = {lights->colour.r * k, lights->colour.g * k, lights->colour.b * k,
                                     lights->colour.a * k};
            }
        }
        break;
    case GTYPE_VEHICLE:
    case GTYPE_WHEEL:
        if (fade == 0.0f)
            return;
        g_Render.SetZEnable(1);
        g_Render.SetZWrite(1);
        g_Render.SetLighting(1);
        g_Render.BindTexture(group == 2 ? SectionLinks::CarElementsTexture() : base, fade < 1.0f, 0, 0);
        break;
    default:
        break;
    }
    IDirect3DTexture9* shadow = g_Render.device ? ReceivedShadow(typeCode) : nullptr;
    if (shadow)
        ShadowStageOn(shadow, world, fade < 1.0f);
    DrawGroup(group);
    if (shadow)
        ShadowStageOff();
}

bool CStaticObject::IsCameraCar() const { return typeCode == GTYPE_VEHICLE && SectionLinks::IsCameraCar(this); }

void CStaticObject::DrawReflections()
{
    if (IsCameraCar())
        return;
    g_LightManager.ApplyLightSet(&lightSet);
    if (chrome)
        chrome->Draw();
    if (glass)
        glass->Draw();
}

void CStaticObject::DrawSections()
{
    if (IsCameraCar())
        return;
    // The lamps' ground patches and the cones have view tests of their own; the other sections draw only
    // while the object is shown, and most objects are not.
    const bool hidden = (selfIllum || lightMaps || directLights) && SectionsHidden();
    if (selfIllum && !hidden)
        selfIllum->Draw();
    if (lightMaps && !hidden)
        lightMaps->Draw();
    if (lights)
        lights->Draw();
    if (directLights && !hidden)
        directLights->Draw();
    if (spots)
        spots->Draw();
}
