/*
 * Owns the pedestrians in a packed array, from their creation in AddHuman to their deletion in
 * DeleteAt. Each Update steps them, deletes those no longer enabled and then lets UpdateCrowd add
 * at most one walker while the crowd is below its target. Init prepares the shapes, clothing and
 * preloaded resources before any spawn, and Release deletes the pedestrians before the things they
 * share. Spectators enter through AddHuman too and become ordinary walkers once DisperseSpectators
 * gives them a route. Draw sets the texture stages once for the whole list and puts them back
 * afterwards.
 */
#include "actors/HumanManager.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "game/GameTimer.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CHumanManager g_HumanManager;

const char* const g_HumanModelPaths[2] = {"Data/Humans/Male/Main.obj", "Data/Humans/Female/Main.obj"};

namespace {

constexpr float kSpawnPeriod = 0.1f; // real seconds between spawn attempts
constexpr float kSpawnRadius = 30.0f;
constexpr float kSpawnSpacing = 4.0f;
constexpr float kShapeMargin = 0.05f;

// [sex][pattern][layer]
const char* const kVariantFiles[2][2][3] = {
    {{"Data/Humans/Male/Shirt01.dds", "Data/Humans/Male/Pants01.dds", "Data/Humans/Male/Boots01.dds"},
     {"Data/Humans/Male/Shirt02.dds", "Data/Humans/Male/Pants02.dds", "Data/Humans/Male/Boots02.dds"}},
    {{"Data/Humans/Female/Shirt01.dds", "Data/Humans/Female/Pants01.dds", "Data/Humans/Female/Boots01.dds"},
     {"Data/Humans/Female/Shirt02.dds", "Data/Humans/Female/Pants02.dds", "Data/Humans/Female/Boots02.dds"}},
};

const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

// Yields -0.75 to 0.75 in steps of 0.01: a remainder of 0 gives -0.75, 75 gives 0 and 150 gives
// 0.75.
float Jitter() { return static_cast<float>(std::rand() % 151) * 0.01f - 0.75f; }

// Every name a texture line can pick: its "%N" mark as 01..0N, or the name itself.
void ForEachVariant(const char* name, CResourceHold* hold)
{
    char copy[kDescriptionLineSize];
    std::snprintf(copy, sizeof copy, "%s", name);
    char* mark = std::strchr(copy, '%');
    // The byte after the mark is at worst the terminating zero, so reading it stays inside the
    // string. Anything but a digit from 1 to 9 there makes the whole name a literal one.
    if (!mark || mark[1] < '1' || mark[1] > '9') {
        hold->LoadTexture(copy);
        return;
    }
    // Read before the loop, which overwrites this digit.
    const int variants = mark[1] - '0';
    for (int d = 1; d <= variants; ++d) {
        // Two digits replace the two characters of the mark, so the length stays the same and
        // nothing has to shift: "Shirt%2.dds" becomes "Shirt01.dds", then "Shirt02.dds".
        mark[0] = '0';
        mark[1] = static_cast<char>('0' + d);
        hold->LoadTexture(copy);
    }
}

// The mesh and every texture a pedestrian of the model can load, read from its description without a draw of
// the random sequence: the mesh on line 7, the detail texture after it, then past the section list the base
// texture and the three layers (these only where the device takes per-stage constants, as CHuman::Load).
void PreloadModel(const char* path, CResourceHold* hold)
{
    const FileHandle file = g_Files.Open(path, kFileKindObjects);
    if (file == -1)
        return;
    char line[kDescriptionLineSize];
    int number = 0;
    bool listEnded = false;
    // Counts the lines below the end marker. The marker's own line only sets listEnded, so 0 is
    // the base texture and 1 to 3 are the layers.
    int texturesAfter = 0;
    while (ReadDescriptionLine(file, line)) {
        ++number;
        const char* value = GetLineValue(line);
        if (number == 7)
            hold->LoadMesh(value, 0);
        else if (number == 8)
            ForEachVariant(value, hold);
        else if (number > 8 && !listEnded)
            listEnded = std::strstr(line, kSectionListEnd) != nullptr;
        else if (listEnded && texturesAfter < 4) {
            // The counter below rises for skipped layers too, so reading stops at the same line on
            // either kind of device.
            if (texturesAfter == 0 || g_Render.perStageConstant)
                ForEachVariant(value, hold);
            if (++texturesAfter == 4)
                break;
        }
    }
    g_Files.Close(file);
}

} // namespace

int CHumanManager::Init()
{
    RemoveAll();
    // A world started after an earlier one's release spawns its first pedestrian at once, as the first did.
    spawnTimer = 0.0f;
    CreateRagDollShapes();
    // Devices that take per-stage constants tint while drawing and need no tables.
    if (!g_Render.perStageConstant && g_Render.device) {
        IDirect3DTexture9** tables[3] = {shirtVariants, pantsVariants, bootsVariants};
        for (int sex = 0; sex < 2; ++sex)
            for (int pattern = 0; pattern < 2; ++pattern)
                for (int layer = 0; layer < 3; ++layer) {
                    // Serves only as the source of the tinted copies, so it stays in system memory
                    // and is released after the seventh tint.
                    const int id = g_Render.LoadTexture(kVariantFiles[sex][pattern][layer], 1, D3DPOOL_SYSTEMMEM);
                    if (id == -1)
                        continue;
                    IDirect3DTexture9* source = g_Render.GetTexture(id);
                    // Seven tints follow each other per pattern: sex 1, pattern 0, tint 3 lands at
                    // (0 + 2) * 7 + 3 = 17, and the last slot is (1 + 2) * 7 + 6 = 27.
                    for (int tint = 0; tint < 7; ++tint)
                        g_Render.textures.CreateTintedTexture(
                            source, &tables[layer][(pattern + sex * 2) * 7 + tint], g_HumanTints[tint]);
                    g_Render.ReleaseTexture(id);
                }
    }
    for (const char* path : g_HumanModelPaths)
        PreloadModel(path, &kept);
    return 1;
}

void CHumanManager::Release()
{
    // Must come first: pedestrians go before the shapes and textures freed below.
    RemoveAll();
    kept.Release();
    DeleteRagDollShapes();
    for (btCompoundShape*& shape : bodyShapes) {
        // A Bullet compound does not own its children, so the box is deleted separately, and
        // before the compound through which it is reached.
        if (shape)
            delete shape->getChildShape(0);
        delete shape;
        shape = nullptr;
    }
    for (IDirect3DTexture9** table : {shirtVariants, pantsVariants, bootsVariants})
        for (int i = 0; i < kHumanVariantCount; ++i)
            if (table[i]) {
                table[i]->Release();
                table[i] = nullptr;
            }
}

btCompoundShape* CHumanManager::BodyShape(int sex)
{
    // The clamp keeps any value inside the table: -1 becomes 0 and 5 becomes 1. Being a reference,
    // the name also stores the shape built below, so later calls return the same one.
    btCompoundShape*& shape = bodyShapes[std::clamp(sex, 0, 1)];
    if (!shape) {
        // Bullet takes half extents: the box is 0.4 wide, 1.7 high and 0.3 deep.
        auto* box = new btBoxShape(btVector3(0.2f, 0.85f, 0.15f));
        box->setMargin(kShapeMargin);
        shape = new btCompoundShape();
        btTransform identity;
        identity.setIdentity();
        shape->addChildShape(identity, box);
    }
    return shape;
}

void CHumanManager::Update()
{
    if (g_EditorMode)
        return;
    // DeleteAt shifts the tail down, so the index advances only past a pedestrian that stays.
    // After deleting index 1 of 3, the former index 2 sits at 1 and still gets its update in this
    // pass.
    for (int i = 0; i < count;) {
        CHuman* h = humans[i];
        h->Update();
        if (!h->enabled)
            DeleteAt(i);
        else
            ++i;
    }
    UpdateCrowd();
}

void CHumanManager::UpdateCrowd()
{
    const D3DXVECTOR3 eye = g_Game.currentCamera ? g_Game.currentCamera->eye : TrafficCentre();
    // The cast drops the fraction: with g_Traffic at 2 and a density of 0.5 the target is 0.5 * 15
    // = 7.5, so 7.
    crowdTarget = static_cast<std::int32_t>(TrafficDensity(eye) * static_cast<float>(g_Traffic * 4 + 7));
    // A crowd above the target is not thinned here, and the spawn timer stands still while the
    // crowd is full.
    if (count >= crowdTarget)
        return;
    spawnTimer -= g_GameTimer.realFrameTime;
    if (spawnTimer > 0.0f)
        return;
    // Set rather than added to, so one long frame brings one attempt, not several. It is also set
    // before the checks below, so a failed attempt waits the full period too.
    spawnTimer = kSpawnPeriod;

    D3DXVECTOR3 start;
    if (!RandomSidewalkPoint(TrafficCentre(), kSpawnRadius, &start))
        return;
    D3DXVECTOR3 toward(0, 0, 0);
    // Both components can come out 0, which has no direction to normalize, so the draw is repeated
    // until one is not.
    while (toward.x == 0.0f && toward.z == 0.0f) {
        toward.x = static_cast<float>(std::rand() % 2001 - 1000);
        toward.z = static_cast<float>(std::rand() % 2001 - 1000);
    }
    NormalizeVector(&toward, &toward);
    toward *= 1000.0f;
    const D3DXVECTOR3* points = nullptr;
    // This count is the route's length and hides the member count until the end of the function.
    const std::uint32_t count = CHuman::MakeWalkRoute(start, toward, 20, 0.6f, &points);
    // PlaceAt below needs two points, one to stand at and one to face.
    if (count < 2)
        return;
    if (FindHumanNear(points[0], kSpawnSpacing, nullptr, nullptr))
        return;
    const int sex = std::rand() % 2;
    CHuman* h = AddHuman(g_HumanModelPaths[sex], sex);
    if (!h)
        return;
    // The points belong to the shared route buffer, so the pedestrian takes its own copy, cut to
    // the capacity of its array.
    const std::uint32_t n = std::min<std::uint32_t>(count, kHumanRouteCapacity);
    std::copy(points, points + n, h->route);
    h->routeCount = static_cast<std::int32_t>(n);
    h->routeIndex = 0;
    const D3DXVECTOR3 first = h->route[0], second = h->route[1];
    h->PlaceAt(&first, &second);
    const bool offerPassenger = passengerCount == 0 && !NewGameIntroRunning() && !RaceRunning();
    // The random draw happens only when a passenger may be offered. Remainders 51 to 100 pass, 50
    // of 101, so slightly under half of those spawns wait for a car.
    h->SetAction(offerPassenger && std::rand() % 101 > 50 ? ACTION_WAITCAR : ACTION_WALK);
}

CHuman* CHumanManager::AddHuman(const char* modelPath, int sex)
{
    if (count >= kMaxHumans)
        return nullptr;
    auto* h = new CHuman();
    h->manager = this;
    // A failed load only skips the holds. The pedestrian is listed and returned all the same, so
    // null means a full list and nothing else.
    if (h->Load(modelPath, sex) == 1) {
        kept.HoldObject(h);
        for (const std::int32_t id : {h->baseTexture, h->shirtTexture, h->pantsTexture, h->bootsTexture})
            kept.HoldTexture(id);
    }
    humans[count++] = h;
    return h;
}

int CHumanManager::IndexOf(const CHuman* human) const
{
    for (int i = 0; i < count; ++i)
        if (humans[i] == human)
            return i;
    return -1;
}

// Others drop their pointers while the pedestrian still exists, then it is released and deleted,
// and the gap is closed in order. With 5 listed and index 1 removed, 5 - 1 - 1 = 3 pointers move;
// for the last index none do.
void CHumanManager::DeleteAt(int index)
{
    CHuman* h = humans[index];
    ForgetHuman(h);
    h->Release();
    delete h;
    std::memmove(&humans[index], &humans[index + 1], sizeof(CHuman*) * static_cast<std::size_t>(count - index - 1));
    humans[--count] = nullptr;
}

void CHumanManager::RemoveHuman(CHuman* human)
{
    // A pointer that is not in the list gives -1 and is ignored.
    const int index = IndexOf(human);
    if (index >= 0)
        DeleteAt(index);
}

void CHumanManager::RemoveAll()
{
    // Deleting from the end leaves no tail to shift.
    while (count > 0)
        DeleteAt(count - 1);
    passengerCount = 0;
}

// Passing the previous result as startAfter continues the search behind it, so repeated calls walk
// through all matches. A startAfter that is no longer listed starts again from the first
// pedestrian.
CHuman* CHumanManager::FindHumanNear(const D3DXVECTOR3& point, float radius, const CHuman* exclude,
                                     const CHuman* startAfter) const
{
    int from = 0;
    if (startAfter) {
        const int at = IndexOf(startAfter);
        if (at >= 0)
            from = at + 1;
    }
    for (int i = from; i < count; ++i) {
        CHuman* h = humans[i];
        if (h == exclude)
            continue;
        // Measures to the edge of the bound: with radius 4 and boundRadius 1, a pedestrian 4.9
        // away matches and one at 5 does not.
        if (GetDistance(&point, &h->placedPosition) - h->boundRadius < radius)
            return h;
    }
    return nullptr;
}

// Places up to 12 spectators: three route points, two positions along the road at each, and both
// sides of it.
void CHumanManager::SpawnSpectators(int atStart)
{
    const D3DXVECTOR3* points = nullptr;
    const int n = RaceRoute(&points);
    // The start clears the whole crowd even if the route then proves too short; the finish adds to
    // whoever is there.
    if (atStart)
        RemoveAll();
    int ks[3];
    if (atStart) {
        if (n < 6 || !points)
            return;
        // The loop reads back to k - 2, so the start uses indices 1 to 5, which is why it needs 6
        // points.
        ks[0] = 3, ks[1] = 4, ks[2] = 5;
    } else {
        if (n < 5 || !points) // each point needs the two before it
            return;
        // With 5 points these are 2, 3 and 4, and k - 2 reaches down to 0.
        ks[0] = n - 3, ks[1] = n - 2, ks[2] = n - 1;
    }
    for (const int k : ks)
        for (int b = 0; b < 2; ++b) {
            // The second pair stands half a segment further on: a segment of (10, 0, 0) moves it
            // by (5, 0, 0).
            const D3DXVECTOR3 offset = (points[k] - points[k - 1]) * 0.5f * static_cast<float>(b);
            D3DXMATRIX m;
            BuildLookMatrix(&m, &points[k - 1], &points[k], &kUp);
            const D3DXVECTOR3 side(m._11, m._12, m._13);
            // The floor of 10 keeps everyone at least 4 from the route before jitter; a lane width
            // of 20 gives 8.
            const float w = std::max(LaneWidthAt(points[k]), 10.0f) * 0.4f;
            for (const float s : {1.0f, -1.0f}) {
                D3DXVECTOR3 p = points[k] + side * (s * w) + offset;
                p.x += Jitter();
                p.z += Jitter();
                // Faces back along the route, towards where the racers come from, shifted by the
                // same offset as the spectator.
                const D3DXVECTOR3 look = points[k - 2] + offset;
                const int sex = std::rand() % 2;
                CHuman* h = AddHuman(g_HumanModelPaths[sex], sex);
                if (!h)
                    continue;
                h->PlaceAt(&p, &look);
                h->SetAction(ACTION_APPLAUD1);
            }
        }
}

void CHumanManager::DisperseSpectators()
{
    for (int i = 0; i < count; ++i) {
        CHuman* h = humans[i];
        if (h->action != ACTION_APPLAUD1 && h->action != ACTION_APPLAUD2)
            continue;
        // With no sidewalk cell found nearby, the spectator stays and goes on applauding.
        if (!CHuman::NearestSidewalk(h->placedPosition, 2, nullptr))
            continue;
        D3DXVECTOR3 toward = h->placedPosition;
        // Adds -100 to 100 in steps of 0.1: a remainder of 1500 gives 150 - 100 = 50.
        toward.x += static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
        toward.z += static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
        const D3DXVECTOR3* points = nullptr;
        const std::uint32_t made = CHuman::MakeWalkRoute(h->placedPosition, toward, 20, 0.6f, &points);
        const std::uint32_t n = std::min<std::uint32_t>(made, kHumanRouteCapacity);
        std::copy(points, points + n, h->route);
        h->routeCount = static_cast<std::int32_t>(n);
        h->routeIndex = 0;
        h->SetAction(ACTION_WALK);
    }
}

void CHumanManager::UpdateVisibility()
{
    for (int i = 0; i < count; ++i)
        humans[i]->UpdateVisibility();
}

void CHumanManager::CullOccluded()
{
    // Only clears flags, so UpdateVisibility has to run first; the occlusion test is skipped for
    // those already hidden.
    for (int i = 0; i < count; ++i)
        if (humans[i]->visible && humans[i]->IsOccluded())
            humans[i]->visible = 0;
}

// Stage 0 puts the base texture in temp; the layers add to it (times their tints where the device takes
// per-stage constants); the object's own texture fills where the base texture's alpha leaves room; then
// the lit diffuse and the shadow map.
void CHumanManager::Draw()
{
    IDirect3DDevice9* device = g_Render.device;
    if (g_EditorMode || !device)
        return;
    g_Render.SetLighting(1);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_LightManager.EnableSpotLight();
    // The vertices carry one set of texture coordinates, so stages 1 to 4 are all pointed at set 0
    // below.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);

    g_Render.SetColorStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_TEMP);
    g_Render.SetAlphaStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    for (DWORD s = 1; s <= 3; ++s) {
        if (g_Render.perStageConstant)
            g_Render.SetColorStage(s, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_CONSTANT, D3DTA_TEMP, D3DTA_TEMP);
        else
            g_Render.SetColorStage(s, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TEMP, D3DTA_TEMP, D3DTA_TEMP);
        // Hands the base texture's alpha on unchanged through the layers, because stage 4 still
        // needs it.
        g_Render.SetAlphaStage(s, D3DTOP_SELECTARG1, D3DTA_TEMP, D3DTA_TEMP, D3DTA_TEMP);
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    }
    // Computes texture * (1 - temp alpha) + temp and moves the result to current, which stages 5
    // and 6 read. With alpha 0.25, texture 0.8 and temp 0.1 that is 0.6 + 0.1 = 0.7.
    g_Render.SetColorStage(4, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TEMP | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT,
                           D3DTA_TEMP, D3DTA_CURRENT);
    g_Render.SetAlphaStage(4, D3DTOP_SELECTARG1, D3DTA_TEMP, D3DTA_TEMP, D3DTA_TEMP);
    device->SetTextureStageState(4, D3DTSS_TEXCOORDINDEX, 0);
    g_Render.SetColorStage(5, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(5, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    // Without a shadow map (shadows off) the stage would darken by an unbound texture: it stays off.
    IDirect3DTexture9* shadowMap = g_Shadows > 0 ? g_Render.shadowTargets[2] : nullptr;
    if (shadowMap) {
        // The complement makes a shadow texel of 0 leave the colour alone and one of 1 turn it
        // black.
        g_Render.SetColorStage(6, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT,
                               D3DTA_CURRENT);
        g_Render.SetAlphaStage(6, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
    } else {
        g_Render.SetColorStage(6, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(6, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    }
    device->SetTexture(6, shadowMap);
    // The coordinates come from the camera-space position through the TEXTURE6 matrix, not from
    // the mesh.
    device->SetTextureStageState(6, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(6, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);

    for (int i = 0; i < count; ++i)
        humans[i]->Draw();

    // Device state outlives this call: a leftover matrix or generated coordinates would distort
    // whatever next uses stage 6.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_TEXTURE6, &identity);
    device->SetTextureStageState(6, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(6, D3DTSS_TEXCOORDINDEX, 6);
    for (DWORD s = 1; s <= 4; ++s)
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    // Stage 0 must write to current again, since later draws would otherwise leave their texture
    // in temp.
    g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    for (DWORD s = 1; s <= 6; ++s) {
        g_Render.SetColorStage(s, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(s, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        device->SetTexture(s, nullptr);
    }
    g_Render.SetAlphaBlend(0);
    g_LightManager.DisableSpotLight();
}

void CHumanManager::DrawShadowCasters()
{
    if (!g_Render.device)
        return;
    g_Render.SetZEnable(1);
    // Casters are tested against depth but write none. None of the three states set here is
    // restored at the end.
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    for (int i = 0; i < count; ++i)
        humans[i]->DrawShadowCaster();
}
