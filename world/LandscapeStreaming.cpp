// The landscape's life cycle: init from the data files, the sector grid, streaming around the camera,
// visibility, the terrain heightfield body and release.

#include "world/Landscape.h"

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/MathHelpers.h"
#include "engine/PassFlags.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/LandscapeSector.h"
#include "world/Occluder.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The heightfield covers the data's grid of 600 x 600 samples, 4 m apart, whatever the description says.
constexpr int kHeightfieldSide = 600;
constexpr float kHeightfieldScale = 4.0f;
constexpr float kTerrainFriction = 0.5f;
// The active list is sorted again once the camera has moved this far from the point of the last
// sort: with a sector radius of 150, 18.75 units.
constexpr float kSortStepFactor = 0.125f;  // of the sector radius
constexpr float kStreamStepFactor = 0.25f; // of the view distance

// Init loads entry i into surfaceTextures[i], and the draws pick textures there by the kSurface
// constants, so the order here must follow those constants.
const char* const kSurfaceFiles[kSurfaceCount] = {
    "Data/Landscape/LandscapeTex.jpg",          "Data/Landscape/Surfaces/DetailMap.bmp",
    "Data/Landscape/Surfaces/Noise2D.bmp",      "Data/Landscape/Surfaces/Roads01.bmp",
    "Data/Landscape/Surfaces/Roads02.bmp",      "Data/Landscape/RoadsAlpha.bmp",
    "Data/Landscape/Surfaces/Sectoring.dds",    "Data/Landscape/Surfaces/SideWalks.bmp",
    "Data/Landscape/Surfaces/StreetDirt.dds",
};

D3DMATERIAL9 Material(float diffuse, float ambient, float specular, float power)
{
    D3DMATERIAL9 m{};
    m.Diffuse = {diffuse, diffuse, diffuse, 1.0f};
    m.Ambient = {ambient, ambient, ambient, 1.0f};
    m.Specular = {specular, specular, specular, specular > 0.0f ? 1.0f : 0.0f};
    m.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    m.Power = power;
    return m;
}

} // namespace

CLandscape::~CLandscape() { ReleaseSectors(); }

std::array<D3DMATERIAL9, kLandscapeMaterialCount> CLandscape::StartMaterials()
{
    return {Material(1.0f, 1.0f, 0.0f, 0.0f), Material(1.0f, 1.0f, 1.0f, 16.0f), Material(2.0f, 2.0f, 0.0f, 0.0f),
            Material(1.0f, 1.0f, 2.0f, 32.0f), Material(1.0f, 1.0f, 0.4f, 32.0f)};
}

// Clears fields and frees nothing. Sectors, buffers and textures must be released first, because a
// zeroed activeCount or an overwritten texture id loses the way to what it stood for. viewDistance
// is left as it is.
void CLandscape::Reset()
{
    std::memset(folder, 0, sizeof folder);
    worldSize = 0.0f;
    cellsPerSide = cellsPerSector = sectorsPerSide = sectorCount = 0;
    cellSize = maxHeight = sectorRadius = 0.0f;
    visiblePartCount = closedWaterPartCount = activeCount = pendingCount = 0;
    roadCellCount = sidewalkCellCount = 0;
    terrainVertexCount = waterVertexCount = 0;
    sortReference = streamReference = D3DXVECTOR3(kFarReference, kFarReference, kFarReference);
    streamCountdown = 0.0f;
    streamWork = 0.0f;
    streamingHeld = false;
    waterFrame = 0.0f;
    waterTextures = NoTextures<kWaterFrameCount>();
    surfaceTextures = NoTextures<kSurfaceCount>();
    materials = StartMaterials();
    // The grids as well: a world given its grid after this one (a new load, or a test's own map) reads none of
    // this one's ground, roads or places.
    std::fill_n(altitude.get(), kLandscapeGridCells, 0.0f);
    std::fill_n(waypointMap.get(), kLandscapeGridCells, std::uint8_t{0});
    std::fill_n(placeMap.get(), kLandscapeGridCells, std::uint8_t{0});
    std::fill_n(routeCells.get(), kLandscapeGridCells, RouteCell{});
}

// Returns 1 with a loaded landscape and also when the data is missing, which leaves a valid empty
// world with worldSize 0; bad data returns 0, likewise with everything released. No sectors exist
// after this: CreateSectors makes them from the grid and altitudes read here.
int CLandscape::Init()
{
    viewDistance = static_cast<float>(std::min(g_Distance, kMaxViewDistance));
    for (int i = 0; i < kWaterFrameCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Data/Landscape/Surfaces/WaterA%02d.bmp", i + 1);
        waterTextures[i] = g_Render.LoadTexture(name, 0, D3DPOOL_MANAGED);
    }
    for (int i = 0; i < kSurfaceCount; ++i)
        surfaceTextures[i] = g_Render.LoadTexture(kSurfaceFiles[i], 0, D3DPOOL_MANAGED);

    std::strcpy(folder, kLandscapeFolder);
    LandscapeGrid grid;
    switch (ReadLandscapeData(folder, &grid)) {
    case LandscapeFile::Missing:
        Release(); // the empty world
        return 1;
    case LandscapeFile::Bad:
        Release();
        return 0;
    case LandscapeFile::Ok: break;
    }
    if (SetGrid(grid) != 1) {
        Release();
        return 0;
    }
    // The radius is half the diagonal of the sector's box, so a sphere around its centre holds the
    // whole box. With 50 cells of 4 m and a maxHeight of 100, the half sides are 100, 50 and 100
    // and the radius is 150.
    const float half = static_cast<float>(cellsPerSector) * cellSize * 0.5f;
    sectorRadius = GetVectorLength(D3DXVECTOR3(half, maxHeight * 0.5f, half));

    if (ReadAltitudeMap(folder, altitude.get()) != LandscapeFile::Ok) {
        Release();
        return 0;
    }
    if (ReadPlaceMap(folder, placeMap.get()) != LandscapeFile::Ok) {
        Release();
        return 0;
    }
    CRouteGrid::Load(folder, cellsPerSide, waypointMap.get(), routeCells.get(), &roadCellCount, &sidewalkCellCount);
    return 1;
}

void CLandscape::CreateSectors()
{
    ReleaseSectors();
    if (worldSize == 0.0f)
        return;
    BuildTerrainMesh();
    for (int r = 0; r < sectorsPerSide; ++r)
        for (int c = 0; c < sectorsPerSide; ++c) {
            auto* sector = new CLandscapeSector;
            sectors[c + r * sectorsPerSide] = sector;
            sector->Load(c, r);
        }
    sortReference = streamReference = D3DXVECTOR3(kFarReference, kFarReference, kFarReference);
    // The ground must be there before the first physics step of the new world.
    BuildHeightfield();
}

// The height is fixed at half of maxHeight, the same as for the sector centres in StreamSectors,
// so distances between them are purely horizontal and a climbing camera streams nothing. With no
// camera the middle of the map stands in.
D3DXVECTOR3 CLandscape::CameraPoint() const
{
    const CWorldCamera* camera = g_Game.currentCamera;
    const float x = camera ? camera->eye.x : 0.0f, z = camera ? camera->eye.z : 0.0f;
    return D3DXVECTOR3(x, maxHeight * 0.5f, z);
}

// Two rhythms share this method: the waiting work may run in any frame, while sorting, streaming
// and the sectors' own updates wait for streamCountdown to run out.
void CLandscape::Update(bool visibilityFrame)
{
    if (!heightfieldBody)
        BuildHeightfield();
    // The waiting streaming work, as much as the frame's length pays for. A frame that runs the visibility step
    // or a streaming pass does none, and its share goes with it; work left over is not saved up either, so no
    // frame does more than its share or one piece.
    streamingHeld = visibilityFrame && !streamingHeld;
    // Asked before the countdown is lowered, since the answer also decides whether this frame does
    // waiting work. The toggle above lets visibility frames in a row hold the work on every second
    // one, so they cannot starve it.
    const bool streams = StreamStepDue();
    if (!streamingHeld && !streams) {
        // A piece may cost more than what is left. The overdraft is kept as a negative streamWork
        // and paid off by later frames: a rest of -100 means the next shares must bring in 100
        // before another piece starts.
        streamWork += g_GameTimer.realFrameTime * kStreamWorkPerSecond;
        StreamBudget budget{streamWork};
        DoStreamingWork(budget);
        streamWork = std::min(budget.left, 0.0f);
    }
    streamCountdown -= g_GameTimer.realFrameTime;
    if (streamCountdown > 0.0f)
        return;
    // Added rather than set, so an overrun counts towards the next period: a countdown of 0.01
    // after a frame of 0.03 stands at -0.02, and the next period is 0.02 shorter.
    streamCountdown += kStreamPeriod;
    const D3DXVECTOR3 p = CameraPoint();
    if (GetVectorLength(p - sortReference) >= sectorRadius * kSortStepFactor)
        SortSectors();
    if (streams)
        StreamSectors(viewDistance);
    visiblePartCount = closedWaterPartCount = 0;
    for (int i = 0; i < activeCount; ++i)
        activeSectors[i]->Update();
    for (int i = 0; i < pendingCount; ++i)
        if (pendingSectors[i])
            pendingSectors[i]->distance = pendingSectors[i]->DistanceFrom(p);
}

bool CLandscape::StreamStepDue() const
{
    return streamCountdown - g_GameTimer.realFrameTime <= 0.0f &&
           GetVectorLength(CameraPoint() - streamReference) >= viewDistance * kStreamStepFactor;
}

// Closes the gap so the order of the list is kept. With 5 entries and position 1, three pointers
// move down and slot 4 is cleared. The position must be below activeCount; disabling or deleting
// the sector is left to the caller.
void CLandscape::RemoveActive(int position)
{
    std::memmove(&activeSectors[position], &activeSectors[position + 1],
                 sizeof(activeSectors[0]) * static_cast<std::size_t>(activeCount - position - 1));
    activeSectors[--activeCount] = nullptr;
}

// One pass over the grid and a ring of kBorderSectors around it. Grid sectors in range are enabled
// or put on the pending list, and those out of range are disabled; border sectors are created and
// deleted instead.
void CLandscape::StreamSectors(float distance)
{
    if (worldSize == 0.0f)
        return;
    const D3DXVECTOR3 p = CameraPoint();
    // Driving on, the sectors coming into range lie at the far edge of the view: they can wait a few
    // frames. A first step or a jump enables them at once.
    const bool spread = activeCount > 0 && GetVectorLength(p - streamReference) < distance;
    streamReference = p;
    pendingCount = 0;
    const float sectorSide = static_cast<float>(cellsPerSector) * cellSize;
    const float step = static_cast<float>(cellsPerSector) * std::trunc(cellSize);
    for (int r = -kBorderSectors; r < sectorsPerSide + kBorderSectors; ++r)
        for (int c = -kBorderSectors; c < sectorsPerSide + kBorderSectors; ++c) {
            // Columns run towards +x and rows towards -z. With 50 cells of 4 m per sector in a
            // world of 2400 m, column 0 and row 0 centre at x = 100 - 1200 = -1100 and z = 1200 -
            // 100 = 1100.
            const D3DXVECTOR3 centre(step * c + sectorSide * 0.5f - worldSize * 0.5f, maxHeight * 0.5f,
                                     worldSize * 0.5f - (step * r + sectorSide * 0.5f));
            const float d = GetVectorLength(p - centre) - sectorRadius;
            const bool inGrid = c >= 0 && c < sectorsPerSide && r >= 0 && r < sectorsPerSide;
            if (d < distance) {
                if (inGrid) {
                    CLandscapeSector* sector = sectors[c + r * sectorsPerSide];
                    if (!sector || sector->active)
                        continue;
                    if (spread) {
                        pendingSectors[pendingCount++] = sector;
                        sector->distance = sector->DistanceFrom(p);
                        continue;
                    }
                    sector->Enable(1);
                    // A full list leaves the sector active but unlisted until it is disabled again.
                    if (activeCount < kMaxLandscapeSectors)
                        activeSectors[activeCount++] = sector;
                    sector->Update();
                } else {
                    bool present = false;
                    for (int i = 0; i < activeCount && !present; ++i)
                        present = activeSectors[i]->column == c && activeSectors[i]->row == r;
                    // The active list is the sole owner of a border sector, so none is created
                    // when the list is full: nothing could find it again to delete it.
                    if (present || activeCount >= kMaxLandscapeSectors)
                        continue;
                    auto* border = new CLandscapeSector;
                    border->border = 1;
                    std::strcpy(border->folder, folder);
                    border->column = c;
                    border->row = r;
                    border->active = 1;
                    border->ComputeBounds();
                    border->BuildWaterPatch(kWaterPatchSide, kBorderSectorWaterAlpha);
                    activeSectors[activeCount++] = border;
                    border->Update();
                }
            } else if (inGrid) {
                CLandscapeSector* sector = sectors[c + r * sectorsPerSide];
                if (!sector || !sector->active)
                    continue;
                sector->Enable(0);
                for (int i = 0; i < activeCount; ++i)
                    if (activeSectors[i] == sector) {
                        RemoveActive(i);
                        break;
                    }
            } else {
                for (int i = 0; i < activeCount; ++i) {
                    CLandscapeSector* s = activeSectors[i];
                    if (s->border && s->column == c && s->row == r) {
                        // Taken off the list before it is deleted, and the loop must stop there: s
                        // is gone and the entries have moved.
                        RemoveActive(i);
                        s->Release();
                        delete s;
                        break;
                    }
                }
            }
        }
    SortSectors();
}

// Spends the budget piece by piece, asking NextWaiting again after each one because a finished
// piece can change what comes first. It ends when nothing waits, the budget is used up, or a step
// returns false.
void CLandscape::DoStreamingWork(StreamBudget& budget)
{
    constexpr float kEnableWork = 250.0f; // water buffers, the objects listed and their first visibility test
    while (budget.left > 0.0f) {
        CLandscapeSector* s = NextWaiting();
        if (!s)
            return;
        if (!s->active) {
            if (!budget.Take(kEnableWork))
                return;
            EnablePendingSector(s);
        } else if (!s->DoWaitingWork(budget)) {
            return;
        }
    }
}

CLandscapeSector* CLandscape::NextWaiting()
{
    // The nature manager builds one field at a time: the one begun is finished first.
    if (placingSector && placingSector->placingKind >= 0)
        return placingSector;
    // Sectors enabled at once since they were listed (a jump) are no longer waiting.
    CLandscapeSector* pending = nullptr;
    for (int i = 0; i < pendingCount; ++i) {
        CLandscapeSector* s = pendingSectors[i];
        if (s && !s->active && (!pending || s->distance < pending->distance))
            pending = s;
    }
    if (pending)
        return pending;
    for (int i = 0; i < activeCount; ++i)
        if (activeSectors[i]->Waits())
            return activeSectors[i];
    return nullptr;
}

void CLandscape::EnablePendingSector(CLandscapeSector* sector)
{
    for (int i = 0; i < pendingCount; ++i)
        if (pendingSectors[i] == sector) {
            // With the count lowered first, pendingCount - i is the number of entries behind slot
            // i: with 4 entries and i = 1, the count becomes 3, two pointers move and slot 3 is
            // cleared.
            --pendingCount;
            std::memmove(&pendingSectors[i], &pendingSectors[i + 1],
                         sizeof(pendingSectors[0]) * static_cast<std::size_t>(pendingCount - i));
            pendingSectors[pendingCount] = nullptr;
            break;
        }
    if (!sector || sector->active)
        return;
    sector->Enable(1, 1);
    if (activeCount < kMaxLandscapeSectors) {
        int at = activeCount++;
        activeSectors[at] = sector;
        sector->Update();
        // Walks the new entry forward past farther ones, which keeps the list nearest first
        // without a full sort; entries at equal distance stay ahead of it.
        for (; at > 0 && activeSectors[at - 1]->distance > sector->distance; --at)
            std::swap(activeSectors[at - 1], activeSectors[at]);
    } else {
        sector->Update();
    }
}

void CLandscape::AbandonPlacing()
{
    if (placingSector)
        placingSector->AbandonPlacing();
    placingSector = nullptr;
}

// Nearest first. The draws then run front to back, and NextWaiting meets near sectors earlier. An
// empty list returns without moving sortReference, so the next step tries again.
void CLandscape::SortSectors()
{
    if (activeCount == 0)
        return;
    sortReference = CameraPoint();
    for (int i = 0; i < activeCount - 1; ++i)
        for (int j = i + 1; j < activeCount; ++j)
            if (activeSectors[j]->distance < activeSectors[i]->distance)
                std::swap(activeSectors[i], activeSectors[j]);
}

// The water and cube-map passes leave the flags of the main view alone. CullOccluded can clear a
// flag but not set one, so it has to run after this.
void CLandscape::UpdateVisibility()
{
    if (g_WaterPass || g_CubeMapPass || !g_Game.currentCamera)
        return;
    for (int i = 0; i < activeCount; ++i)
        activeSectors[i]->visible = g_Game.currentCamera->IsBoxVisible(activeSectors[i]->corners);
}

void CLandscape::CullOccluded()
{
    if (g_WaterPass || g_CubeMapPass)
        return;
    for (int i = 0; i < activeCount; ++i) {
        CLandscapeSector* s = activeSectors[i];
        if (s->visible && IsBoxOccluded(s->corners))
            s->visible = 0;
    }
}

// Called by CreateSectors and again by Update while there is no body, so a physics world that
// appears later still gets its ground.
void CLandscape::BuildHeightfield()
{
    if (heightfieldBody || !sectors[0] || !g_Game.dynamicsWorld)
        return;
    heightfieldSamples.reset(new float[kLandscapeGridCells]);
    // The shape's rows run towards +z and the map's towards -z, so the rows are copied in reverse:
    // shape row 0 is map row 599.
    for (int k = 0; k < kHeightfieldSide; ++k)
        std::memcpy(&heightfieldSamples[static_cast<std::size_t>(k) * kHeightfieldSide],
                    &altitude[static_cast<std::size_t>(kHeightfieldSide - 1 - k) * kLandscapeGridStride],
                    sizeof(float) * kHeightfieldSide);
    const float top = 2.0f * maxHeight;
    // Bullet keeps the pointer to the samples rather than a copy, so heightfieldSamples must
    // outlive the shape.
    heightfieldShape = new btHeightfieldTerrainShape(kHeightfieldSide, kHeightfieldSide, heightfieldSamples.get(),
                                                     1.0f, 0.0f, top, 1, PHY_FLOAT, true);
    heightfieldShape->setUseDiamondSubdivision(false);
    // The shape is centred on its 599 intervals, half of which is 1198 m. With cells of 4 m in a
    // world of 2400 m, the body's shift of -2 puts column 0 at x = -1200, and the shift of +2 puts
    // shape row 0 at z = -1196, where BuildTerrainMesh has map row 599.
    heightfieldShape->setLocalScaling(btVector3(kHeightfieldScale, 1.0f, kHeightfieldScale));
    // This Bullet puts the middle of the height range (0 .. 2 x maxHeight) at the shape's origin; raising the
    // body by that middle puts a sample of height h at world height h.
    const btTransform start(btQuaternion::getIdentity(), btVector3(-cellSize * 0.5f, top * 0.5f, cellSize * 0.5f));
    heightfieldMotion = new btDefaultMotionState(start);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, heightfieldMotion, heightfieldShape, btVector3(0, 0, 0));
    heightfieldBody = new btRigidBody(info);
    heightfieldBody->setUserPointer(this);
    heightfieldBody->setCollisionFlags(heightfieldBody->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    heightfieldBody->setActivationState(ISLAND_SLEEPING);
    heightfieldBody->setFriction(kTerrainFriction);
    heightfieldBody->setRestitution(0.0f);
    g_Game.dynamicsWorld->addRigidBody(heightfieldBody);
}

// The order follows who refers to whom: the body leaves the physics world before it is deleted,
// then go the motion state and the shape it used, and the samples the shape reads go last.
void CLandscape::ReleaseHeightfield()
{
    if (heightfieldBody) {
        g_Game.LeaveWorld(heightfieldBody);
        delete heightfieldBody;
        heightfieldBody = nullptr;
    }
    delete heightfieldMotion;
    heightfieldMotion = nullptr;
    delete heightfieldShape;
    heightfieldShape = nullptr;
    heightfieldSamples.reset();
}

void CLandscape::ReleaseSectors()
{
    // Border sectors live only in the active list; grid sectors are deleted from the grid.
    for (int i = 0; i < activeCount; ++i)
        if (activeSectors[i]->border) {
            activeSectors[i]->Release();
            delete activeSectors[i];
        }
    for (CLandscapeSector*& s : activeSectors)
        s = nullptr;
    activeCount = 0;
    for (CLandscapeSector*& s : pendingSectors)
        s = nullptr;
    pendingCount = 0;
    for (CLandscapeSector*& s : sectors) {
        if (s)
            s->Release();
        delete s;
        s = nullptr;
    }
    ReleaseTerrainBuffers();
    ReleaseHeightfield();
}

void CLandscape::ReleaseTextures()
{
    for (std::int32_t& id : waterTextures)
        if (id >= 0) {
            g_Render.ReleaseTexture(id);
            id = -1;
        }
    for (std::int32_t& id : surfaceTextures)
        if (id >= 0) {
            g_Render.ReleaseTexture(id);
            id = -1;
        }
}

// Back to the empty world: a released landscape answers no ground, water or roads of the one it held.
void CLandscape::Release()
{
    // Reset must come last: ReleaseSectors finds the border sectors through activeCount, and
    // ReleaseTextures needs the ids that Reset overwrites.
    ReleaseSectors();
    ReleaseTextures();
    Reset();
}
