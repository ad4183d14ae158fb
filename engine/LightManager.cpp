/*
 * Keeps the light records in step with the Direct3D device and copies the directional, point,
 * ambient and fog values into effect parameters. Init hands out the slots and comes first. Update
 * then reads the sky at most once per period of game time, rewrites both directional lights,
 * ambient and fog, and moves the point lights through their fades. For drawing, GetNearbyLights
 * fills a LightSet from the current records and ApplyLightSet switches on just those lights. A
 * point light has two numbers: its index in the point arrays, which callers hold, and the device
 * slot stored in pointLights at that index.
 */
#include "engine/LightManager.h"

#include "engine/D3DRender.h"
#include "engine/MathHelpers.h"
#include "game/GameTimer.h"
#include "platform/d3dx9/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CLightManager g_LightManager;

namespace {

constexpr float kHighestLightY = -0.1f; // directions are kept from pointing up into the sky
constexpr float kSpotRange = 100.0f;
constexpr float kSpotAttenuation2 = 0.05f;
constexpr float kSpotTheta = 0.6283185f; // 36 degrees
constexpr float kSpotPhi = 1.5707964f;
constexpr float kDirLightDistance = 100000.0f;
constexpr float kSpotNightFactor = 0.5f;

// The effect parameters that mirror directional lights 1 and 2.
struct DirLightParameters {
    const char* diffuse;
    const char* specular;
    const char* direction;
    const char* position;
};
constexpr DirLightParameters kDirLightParameters[2] = {
    {"DirLight1_Diff", "DirLight1_Spec", "DirLight1_Dir", "DirLight1_Pos"},
    {"DirLight2_Diff", "DirLight2_Spec", "DirLight2_Dir", "DirLight2_Pos"}};

// Read afresh on each call and possibly null, so the users below test it before a device call.
IDirect3DDevice9* Device() { return g_Render.device; }

void SetEffectVector(const char* name, float x, float y, float z, float w)
{
    if (g_Render.effect) {
        const D3DXVECTOR4 v(x, y, z, w);
        g_Render.effect->SetVector(name, &v);
    }
}

void SetEffectColor(const char* name, const float c[4]) { SetEffectVector(name, c[0], c[1], c[2], c[3]); }

// Channels above 1 would spill into their neighbours when packed.
unsigned ColorByte(float v)
{
    // The fraction is cut off before the clamp: 0.5 gives 127, 1.5 gives 382 and then 255, and a
    // negative value gives 0.
    const int i = static_cast<int>(v * 255.0f);
    return static_cast<unsigned>(std::clamp(i, 0, 255));
}

D3DCOLOR OpaqueArgb(float r, float g, float b) { return D3DCOLOR_ARGB(255, ColorByte(r), ColorByte(g), ColorByte(b)); }

// Fills one four-integer vertex shader register, with the value in x and zeros in the rest.
void SetIntConstant(UINT reg, int x)
{
    if (Device()) {
        const int v[4] = {x, 0, 0, 0};
        Device()->SetVertexShaderConstantI(reg, v, 1);
    }
}

// Caps y and leaves x and z alone, so (0.6, 0.8, 0) becomes (0.6, -0.1, 0), which is no longer of
// unit length.
D3DXVECTOR3 LoweredDirection(const D3DXVECTOR3& d)
{
    D3DXVECTOR3 out = d;
    if (out.y > kHighestLightY)
        out.y = kHighestLightY;
    return out;
}

} // namespace

// Position and range are read for point and spot lights only; a directional light ignores both.
// The light is left switched on, so a caller that wants it dark must disable it afterwards.
void CLight::Setup(int slot, Kind lightKind, const D3DXVECTOR3* position, float range)
{
    deviceIndex = slot;
    kind = lightKind;
    // Clears what an earlier use of the slot left behind, such as a spot's cone angles.
    light = {};
    switch (lightKind) {
    case kPoint:
        light.Type = D3DLIGHT_POINT;
        light.Position = *position;
        light.Range = range;
        break;
    case kDirectional:
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0.0f, -1.0f, 0.0f};
        light.Diffuse = light.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
        break;
    case kSpot:
        light.Type = D3DLIGHT_SPOT;
        light.Position = *position;
        light.Range = range;
        light.Falloff = 1.0f;
        light.Attenuation2 = kSpotAttenuation2;
        light.Theta = kSpotTheta;
        light.Phi = kSpotPhi;
        break;
    default:
        break;
    }
    // The record goes out before the light is enabled, because Direct3D 9 gives a light enabled
    // without one a default white directional record.
    Apply();
    Enable(1);
}

void CLight::SetColor(const float colour[4])
{
    light.Diffuse = light.Specular = {colour[0], colour[1], colour[2], colour[3]};
    Apply();
}

void CLight::SetDirection(const D3DXVECTOR3* direction)
{
    light.Direction = *direction;
    Apply();
}

void CLight::SetPosition(const D3DXVECTOR3* position)
{
    light.Position = *position;
    Apply();
}

// The flag is stored as exactly 0 or 1, even without a device, so Update can add two flags to get
// a count.
void CLight::Enable(int on)
{
    enabled = on ? 1 : 0;
    if (deviceIndex >= 0 && Device())
        Device()->LightEnable(static_cast<DWORD>(deviceIndex), enabled);
}

void CLight::Free()
{
    // Must come before the index is cleared: with -1 the device call is skipped and the light
    // would stay on.
    Enable(0);
    deviceIndex = -1;
    kind = kNone;
}

// Does nothing for a free slot or without a device; the record itself keeps the values for a later
// call.
void CLight::Apply()
{
    if (deviceIndex >= 0 && Device())
        Device()->SetLight(static_cast<DWORD>(deviceIndex), &light);
}

int CLightManager::Init()
{
    for (CLight& l : lights) {
        l.deviceIndex = -1;
        l.kind = CLight::kNone;
        l.enabled = 0;
    }
    // Slots 0, 1 and 7 are taken for good here, which leaves 2 to 6, exactly enough for the five
    // point lights.
    dirLight1 = 0;
    dirLight2 = 1;
    spotLight = 7;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    lights[dirLight1].Setup(dirLight1, CLight::kDirectional, &origin, 0.0f);
    lights[dirLight2].Setup(dirLight2, CLight::kDirectional, &origin, 0.0f);
    lights[spotLight].Setup(spotLight, CLight::kSpot, &origin, kSpotRange);
    // Setup has just switched the spot on; it stays dark until EnableSpotLight.
    lights[spotLight].Enable(0);
    pointCount = 0;
    for (int i = 0; i < kMaxPointLights; ++i) {
        pointLights[i] = -1;
        pointOwners[i] = nullptr;
        pointAges[i] = 0.0f;
    }
    stamp = 0;
    return 1;
}

void CLightManager::Update()
{
    // A clock set back (a loaded profile) counts as time passed; otherwise the lights would stand still
    // until the clock caught up with the old mark.
    const float since = g_GameTimer.GetGameSecondsSince(stamp);
    // 0.03 s returns here, while 0.06 s or a negative span goes on to a full update.
    if (since >= 0.0f && since <= kUpdatePeriod)
        return;
    stamp = g_GameTimer.GameMark();

    const SkyLight skyLight = ReadSky();
    const float c = skyLight.sunFactor;
    const D3DXCOLOR& sun = skyLight.sunColor;
    // The sun fades with its factor; at 0 the colour is black and the light is also switched off
    // below.
    const float sunColour[4] = {sun.r * c, sun.g * c, sun.b * c, sun.a * c};
    SetDirLight1Color(sunColour);
    const D3DXVECTOR3 sunDir = LoweredDirection(skyLight.sunDirection);
    SetDirLight1Direction(&sunDir);
    lights[dirLight1].Enable(c > 0.0f);

    const float f = skyLight.ambientFactor;
    const D3DXCOLOR& amb = skyLight.ambientColor;
    const D3DXCOLOR skyScaled(amb.r * f, amb.g * f, amb.b * f, amb.a * f);
    D3DXCOLOR sky;
    // Scales all channels together when the largest passes 1, so the hue survives where clamping
    // each channel would shift it.
    LimitColor(&sky, &skyScaled, 1.0f);
    const float skyColour[4] = {sky.r, sky.g, sky.b, sky.a};
    SetDirLight2Color(skyColour);
    const D3DXVECTOR3 moonDir = LoweredDirection(skyLight.moonDirection);
    SetDirLight2Direction(&moonDir);
    lights[dirLight2].Enable(f > 0.0f);

    // The ambient colour is used without the ambient factor. The device gets it packed and
    // clamped, the effect gets the raw floats.
    if (Device())
        Device()->SetRenderState(D3DRS_AMBIENT, OpaqueArgb(amb.r, amb.g, amb.b));
    SetEffectVector("GlobalAmbient", amb.r, amb.g, amb.b, amb.a);

    const D3DXCOLOR& fogSky = skyLight.fogColor;
    const float fog[4] = {fogSky.r, fogSky.g, fogSky.b, fogSky.a};
    SetFogColor(fog);
    // Kept so that RestoreFogColor can undo a temporary SetFogColor.
    std::copy(fog, fog + 4, fogColor_);

    UpdatePointLights();

    // Register 0 holds the number of directional lights that are on, register 1 the number of
    // point lights. ApplyLightSet writes both again for a given set.
    SetIntConstant(0, lights[dirLight1].enabled + lights[dirLight2].enabled);
    SetIntConstant(1, 0);
}

// The owner pointer picks the direction of the fade: set means fading in or steady, null means
// fading out. At age 0.04 of 0.1 the factor is 0.4 with an owner and 0.6 without. A light added
// with a null owner therefore starts fading out at its first update.
void CLightManager::UpdatePointLights()
{
    for (int i = 0; i < kMaxPointLights; ++i) {
        const int slot = pointLights[i];
        if (slot < 0)
            continue;
        const float a = pointAges[i];
        float factor;
        if (pointOwners[i]) {
            factor = std::min(1.0f, a / kPointFadeTime);
        } else if (a < kPointFadeTime) {
            factor = 1.0f - a / kPointFadeTime;
        } else {
            // The count drops here and not in RemovePointLight, since a light that is still fading
            // holds its slot.
            lights[slot].Free();
            pointLights[i] = -1;
            --pointCount;
            continue;
        }
        // Scaled from the stored full colour, not from the light's own record, which already holds
        // the last faded value and would shrink again at each update.
        const float* full = pointColors[i];
        const float c[4] = {full[0] * factor, full[1] * factor, full[2] * factor, full[3] * factor};
        lights[slot].SetColor(c);
        pointAges[i] = a + g_GameTimer.frameTime;
    }
}

// Frees the directional and spot slots too, so Init has to set them up again before further use.
void CLightManager::Release()
{
    for (CLight& l : lights)
        if (l.InUse())
            l.Free();
    pointCount = 0;
    for (int i = 0; i < kMaxPointLights; ++i) {
        pointLights[i] = -1;
        pointOwners[i] = nullptr;
    }
}

// Returns the lowest free slot, or -1 when none is left.
int CLightManager::FreeSlot() const
{
    for (int j = 0; j < kLightSlotCount; ++j)
        if (!lights[j].InUse())
            return j;
    return -1;
}

// Returns the index in the point arrays, not the device slot. The colour is copied; the owner is
// stored as a bare pointer and here only compared with null.
int CLightManager::AddPointLight(const D3DXVECTOR3* position, const float colour[4], float range, void* owner)
{
    if (pointCount >= kMaxPointLights)
        return -1;
    int i = 0;
    while (i < kMaxPointLights && pointLights[i] != -1)
        ++i;
    const int j = FreeSlot();
    // Both searches are checked before anything is written, so a failed call changes nothing.
    if (i == kMaxPointLights || j < 0)
        return -1;
    lights[j].Setup(j, CLight::kPoint, position, range);
    pointLights[i] = j;
    pointAges[i] = 0.0f;
    std::copy(colour, colour + 4, pointColors[i]);
    pointOwners[i] = owner;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The light is on already but black; UpdatePointLights raises it towards the colour stored
    // above.
    lights[j].SetColor(black);
    ++pointCount;
    return i;
}

// Only starts the fade, and a second call during the fade starts it over. The index comes back as
// given, even when invalid. Once the light is freed the index may go to a new light, so the caller
// must forget it.
int CLightManager::RemovePointLight(int index)
{
    if (index >= 0 && index < kMaxPointLights && pointLights[index] != -1) {
        pointAges[index] = 0.0f;
        pointOwners[index] = nullptr;
    }
    return index;
}

void CLightManager::GetNearbyLights(const D3DXVECTOR3* point, float radius, LightSet* out) const
{
    // Every object asks every frame, so the set is not cleared whole, which would write all its entries each
    // time: entries past the count are kept zero, and only those the last fill used and this one does not
    // are cleared after it. A set that started zero ends as a cleared and refilled one would.
    const int before = std::clamp(out->pointCount, 0, kMaxPointLights);
    // Two regardless of whether the sun and sky lights are enabled.
    out->directionalCount = 2;
    out->pointCount = 0;
    for (int i = 0; i < kMaxPointLights && out->pointCount < kMaxPointLights; ++i) {
        const int slot = pointLights[i];
        if (slot < 0)
            continue;
        const D3DLIGHT9& l = lights[slot].light;
        const D3DXVECTOR3 pos(l.Position);
        // True when the light's sphere overlaps the object's: with range 10, distance 12 and
        // radius 3, 10 > 9 keeps the light.
        if (l.Range > GetDistance(point, &pos) - radius) {
            LightSetEntry& e = out->entries[LightSet::kFirstPointEntry + out->pointCount++];
            e.light = slot;
            e.position[0] = pos.x;
            e.position[1] = pos.y;
            e.position[2] = pos.z;
            e.position[3] = l.Range;
            e.diffuse[0] = l.Diffuse.r;
            e.diffuse[1] = l.Diffuse.g;
            e.diffuse[2] = l.Diffuse.b;
            // The fourth diffuse component carries the attenuation, not alpha, just as the fourth
            // position component carries the range.
            e.diffuse[3] = l.Attenuation1;
            e.specular[0] = l.Specular.r;
            e.specular[1] = l.Specular.g;
            e.specular[2] = l.Specular.b;
            e.specular[3] = l.Specular.a;
        }
    }
    // If the last fill had 3 lights and this one has 1, k runs over 1 and 2 and clears entries 3
    // and 4.
    for (int k = out->pointCount; k < before; ++k)
        out->entries[LightSet::kFirstPointEntry + k] = {};
}

void CLightManager::ApplyLightSet(const LightSet* set)
{
    // Starts from all point lights off, so none stays on from the previous set. A null set ends
    // here and leaves the shader registers as they were.
    DisablePointLights();
    if (!set)
        return;
    const int count = std::clamp(set->pointCount, 0, kMaxPointLights);
    for (int k = 0; k < count; ++k) {
        const int slot = set->entries[LightSet::kFirstPointEntry + k].light;
        // The slot may have been freed since the set was filled.
        if (slot >= 0 && slot < kLightSlotCount && lights[slot].InUse())
            lights[slot].Enable(1);
    }
    SetIntConstant(0, 2);
    SetIntConstant(1, count);
    // With a count of 0 the effect's arrays are left as they are.
    if (!g_Render.effect || count == 0)
        return;
    char name[32];
    for (int k = 0; k < count; ++k) {
        const LightSetEntry& e = set->entries[LightSet::kFirstPointEntry + k];
        std::snprintf(name, sizeof name, "PntLight_Pos[%d]", k);
        SetEffectColor(name, e.position);
        std::snprintf(name, sizeof name, "PntLight_Diff[%d]", k);
        SetEffectColor(name, e.diffuse);
        std::snprintf(name, sizeof name, "PntLight_Spec[%d]", k);
        SetEffectColor(name, e.specular);
    }
}

// Adds up the point lights only, without sun, sky or ambient, and does not clamp the sum.
void CLightManager::GetLightColorAt(float out[4], const D3DXVECTOR3* point) const
{
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    for (int i = 0; i < kMaxPointLights; ++i) {
        const int slot = pointLights[i];
        if (slot < 0)
            continue;
        const D3DLIGHT9& l = lights[slot].light;
        const D3DXVECTOR3 pos(l.Position);
        const float d = GetDistance(point, &pos);
        // Also rejects a range of 0, so the division by the range below cannot be by zero.
        if (!(d < l.Range))
            continue;
        const float falloff = l.Attenuation1 * d + l.Attenuation2 * d * d;
        // Falls linearly to 0 at the range: distance 4 of 10 gives 0.6. Attenuation can only dim
        // further, and Setup leaves its terms at 0 for point lights.
        const float w = (1.0f - d / l.Range) * (falloff <= 1.0f ? 1.0f : 1.0f / falloff);
        out[0] += l.Diffuse.r * w;
        out[1] += l.Diffuse.g * w;
        out[2] += l.Diffuse.b * w;
        out[3] += l.Diffuse.a * w;
    }
}

void CLightManager::DisablePointLights()
{
    for (int i = 0; i < kMaxPointLights; ++i)
        if (pointLights[i] >= 0)
            lights[pointLights[i]].Enable(0);
}

// A night factor of exactly 0.5 is not enough. When the test fails the spot keeps its state; only
// DisableSpotLight turns it off.
void CLightManager::EnableSpotLight()
{
    if (PlayerCarHeadlight() != -1 && NightFactor() > kSpotNightFactor)
        lights[spotLight].Enable(1);
}

void CLightManager::DisableSpotLight() { lights[spotLight].Enable(0); }

// Goes straight to the device, so the enabled flags keep their values.
void CLightManager::DisableAll()
{
    for (CLight& l : lights)
        if (l.InUse() && Device())
            Device()->LightEnable(static_cast<DWORD>(l.deviceIndex), FALSE);
}

void CLightManager::EnableAll()
{
    for (CLight& l : lights)
        if (l.InUse() && Device())
            Device()->LightEnable(static_cast<DWORD>(l.deviceIndex), TRUE);
}

// The index k picks both the device slot and the matching row of effect parameter names, so the
// two stay paired.
void CLightManager::SetDirLightColor(int k, const float colour[4])
{
    lights[DirLightSlot(k)].SetColor(colour);
    SetEffectColor(kDirLightParameters[k].diffuse, colour);
    SetEffectColor(kDirLightParameters[k].specular, colour);
}

void CLightManager::SetDirLightDirection(int k, const D3DXVECTOR3* d)
{
    lights[DirLightSlot(k)].SetDirection(d);
    SetEffectVector(kDirLightParameters[k].direction, d->x, d->y, d->z, 1.0f);
    // A directional light has no place, so the effect gets a far point against its direction: (0,
    // -1, 0) gives (0, 100000, 0).
    SetEffectVector(kDirLightParameters[k].position, -kDirLightDistance * d->x, -kDirLightDistance * d->y,
                    -kDirLightDistance * d->z, 1.0f);
}

// There is one store per light, so a second save overwrites the first.
void CLightManager::SaveDirLight(int k, float colour[4], float direction[3], std::int32_t* enabled) const
{
    const CLight& light = lights[DirLightSlot(k)];
    const D3DLIGHT9& l = light.light;
    colour[0] = l.Diffuse.r;
    colour[1] = l.Diffuse.g;
    colour[2] = l.Diffuse.b;
    colour[3] = l.Diffuse.a;
    direction[0] = l.Direction.x;
    direction[1] = l.Direction.y;
    direction[2] = l.Direction.z;
    *enabled = light.enabled;
}

// Goes through the setters so that the effect gets the old values back along with the device.
void CLightManager::RestoreDirLight(int k, const float colour[4], const float direction[3], std::int32_t enabled)
{
    SetDirLightColor(k, colour);
    const D3DXVECTOR3 d(direction);
    SetDirLightDirection(k, &d);
    lights[DirLightSlot(k)].Enable(enabled);
}

void CLightManager::SetDirLight1Color(const float colour[4]) { SetDirLightColor(0, colour); }
void CLightManager::SetDirLight2Color(const float colour[4]) { SetDirLightColor(1, colour); }
void CLightManager::SetDirLight1Direction(const D3DXVECTOR3* direction) { SetDirLightDirection(0, direction); }
void CLightManager::SetDirLight2Direction(const D3DXVECTOR3* direction) { SetDirLightDirection(1, direction); }

void CLightManager::SetDirLight1Enabled(int on) { lights[dirLight1].Enable(on); }

void CLightManager::SaveDirLight1() { SaveDirLight(0, savedColor1, savedDir1, &savedEnabled1); }
void CLightManager::SaveDirLight2() { SaveDirLight(1, savedColor2, savedDir2, &savedEnabled2); }
void CLightManager::RestoreDirLight1() { RestoreDirLight(0, savedColor1, savedDir1, savedEnabled1); }
void CLightManager::RestoreDirLight2() { RestoreDirLight(1, savedColor2, savedDir2, savedEnabled2); }

// Leaves fogColor_ alone, which is what lets RestoreFogColor bring back the colour of the last
// update.
void CLightManager::SetFogColor(const float colour[4])
{
    if (Device())
        Device()->SetRenderState(D3DRS_FOGCOLOR, OpaqueArgb(colour[0], colour[1], colour[2]));
    SetEffectColor("FogColor", colour);
}

void CLightManager::RestoreFogColor() { SetFogColor(fogColor_); }
