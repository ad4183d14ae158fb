// The manager's calls into the car's own drawing and into the street races. The car's damage-group draws
// join here when they land; until then each group is drawn plainly from the deformable buffers, with the
// paint, skin, finish and fade the passes expect, and the shadow caster from the mesh's shadow group.

#include "actors/VehicleManagerLinks.h"

#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "world/EffectSections.h"
#include "world/ParticleManager.h"
#include "world/SceneObject.h"
#include "world/Sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kGroupDrawDistance = 60.0f;
constexpr int kShadowGroup = 11;

bool DrawsGroups(const CVehicle& car)
{
    if (!car.enabled || !car.visible || car.cameraDistance > kGroupDrawDistance)
        return false;
    const CWorldCamera* camera = g_Game.currentCamera;
    return !(camera && camera->mode == CWorldCamera::kModeDriver && camera->target == &car);
}

int FadeByte(const CVehicle& car) { return static_cast<int>(std::clamp(car.groupMaterials[0].Diffuse.a, 0.0f, 1.0f) * 255.0f); }

void SetBlendForFade(int a)
{
    g_Render.SetAlphaBlend(a < 255);
    if (a < 255)
        g_Render.SetBlendFunc(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else
        g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
}

void DrawGroup(CVehicle& car, int k)
{
    IDirect3DDevice9* device = g_Render.device;
    if (!device || !car.deformVertexBuffer || !car.deformIndexBuffer || car.groupTriangleCount[k] == 0)
        return;
    g_Render.SetMaterial(&car.groupMaterials[k]);
    g_LightManager.ApplyLightSet(&car.lightSet);
    device->SetTransform(D3DTS_WORLD, &car.world);
    device->SetStreamSource(0, car.deformVertexBuffer, 0, kDeformVertexSize);
    device->SetIndices(car.deformIndexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<int>(car.groupVertexStart[k]), 0,
                                 car.groupVertexCount[k], 3 * car.groupFirstTriangle[k], car.groupTriangleCount[k]);
    g_Render.AddTriangleCount(static_cast<int>(car.groupTriangleCount[k]));
}

D3DCOLOR Factor(int a, int r, int g, int b) { return D3DCOLOR_ARGB(a, r, g, b); }
int Channel(float c) { return static_cast<int>(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

} // namespace

void DrawCarBody(CVehicle& car)
{
    if (!DrawsGroups(car))
        return;
    IDirect3DDevice9* device = g_Render.device;
    if (!car.HasDeformMesh()) {
        car.Draw(0); // a model without a deformation file
        return;
    }
    const int a = FadeByte(car);
    car.groupMaterials[0].Specular.a = car.groupMaterials[0].Diffuse.a;
    device->SetTextureStageState(5, D3DTSS_CONSTANT, Factor(a, 0, 0, 0));
    g_Render.BindTextureObject(car.paintTexture, a < 255, 0);
    g_Render.BindTexture(car.skinTexture, a < 255, 1, 0);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(std::clamp(car.paintFinish, 0, 255), Channel(car.paintColour2[0]),
                                                       Channel(car.paintColour2[1]), Channel(car.paintColour2[2])));
    D3DXMATRIX shadow;
    g_Game.GetShadowTextureMatrix(&shadow, &car.world);
    device->SetTransform(D3DTS_TEXTURE5, &shadow);
    DrawGroup(car, 0);
}

void DrawCarPlainParts(CVehicle& car)
{
    if (!DrawsGroups(car) || !car.HasDeformMesh())
        return;
    const int a = FadeByte(car);
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(a, 0, 0, 0));
    SetBlendForFade(a);
    DrawGroup(car, 1);
}

void DrawCarTrim(CVehicle& car)
{
    if (!DrawsGroups(car) || !car.HasDeformMesh())
        return;
    const int a = FadeByte(car);
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(a, 0, 0, 0));
    SetBlendForFade(a);
    DrawGroup(car, 2);
}

void DrawCarWindows(CVehicle& car)
{
    if (!DrawsGroups(car) || !car.HasDeformMesh())
        return;
    const int a = FadeByte(car);
    const int g = static_cast<int>((g_Sky.nightFactor * 0.25f + 0.75f) * 255.0f);
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(a, g, g, g));
    SetBlendForFade(a);
    D3DXMATRIX shadow;
    g_Game.GetShadowTextureMatrix(&shadow, &car.world);
    g_Render.device->SetTransform(D3DTS_TEXTURE3, &shadow);
    DrawGroup(car, 3);
}

void DrawCarLamps(CVehicle& car)
{
    if (!DrawsGroups(car) || !car.HasDeformMesh())
        return;
    g_Render.device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(FadeByte(car), 128, 128, 128));
    DrawGroup(car, 4);
}

// Wheel 0 and 2 turn model 1, wheels 1 and 3 model 2.
void DrawCarWheels(CVehicle& car)
{
    if (!car.enabled || g_WaterPass || g_CubeMapPass)
        return;
    for (int i = 0; i < kWheelCount; ++i) {
        CStaticObject* wheel = car.wheelModels[i % 2];
        if (!wheel)
            continue;
        wheel->visible = car.visible;
        wheel->cameraDistance = car.cameraDistance;
        wheel->material.Diffuse.a = car.groupMaterials[0].Diffuse.a;
        wheel->world = car.wheelMatrices[i];
        wheel->centre[0] = car.wheelMatrices[i]._41;
        wheel->centre[1] = car.wheelMatrices[i]._42;
        wheel->centre[2] = car.wheelMatrices[i]._43;
        wheel->Draw(0);
    }
}

void DrawCarWheelChrome(CVehicle&) {} // the wheels' chrome sections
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

// The races' neighbours.
int StartMarkerOfferPoint(CSceneObject* marker, D3DXVECTOR3* out)
{
    const MeshRecord* mesh = marker ? marker->mesh : nullptr;
    if (!mesh || mesh->points[kMeshPointsCentroid].empty())
        return 0;
    const MeshPoint& p = mesh->points[kMeshPointsCentroid][0];
    const D3DXVECTOR3 local(p[0], p[1], p[2]);
    D3DXVec3TransformCoord(out, &local, &marker->world);
    return 1;
}
void HideStartMarkerLightMap(CSceneObject* marker)
{
    if (marker && marker->lightMaps)
        marker->lightMaps->parent = nullptr; // an orphaned section draws nothing
}
void FreeStartMarkerSound(CSceneObject*) {} // CAudioManager::FreeSound of the marker's sound
float CarLift(CVehicle& car)
{
    if (!car.mesh || car.mesh->boxes[kMeshGroupCollision].empty())
        return 0.0f;
    return std::fabs(car.mesh->boxes[kMeshGroupCollision][0][1]);
}
float CarDamage(CVehicle&) { return 0.0f; }                                            // CVehicle::GetDamage
int StartEmitter(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float size, const float colour[4])
{
    const float p[3] = {position.x, position.y, position.z}, v[3] = {velocity.x, velocity.y, velocity.z};
    return g_ParticleManager.StartEmitter(p, v, size, colour);
}
void StopEmitter(int id) { g_ParticleManager.StopEmitter(id); }
void SpawnFinishSpectators() {}                                                         // CHumanManager::SpawnSpectators(0)
void SetApplauseVolume(int percent) { g_AudioManager.SetVoiceVolume(VOICE_APPLAUSE, static_cast<float>(percent)); }
void StopApplause() { g_AudioManager.PlayVoice(VOICE_APPLAUSE, 0); }
void SetRaceMusic(int on) { g_AudioManager.SetMusic(on, nullptr, 0, 100.0f); }
void SaveAfterRace() {}                                                                 // CGame::SaveGame
