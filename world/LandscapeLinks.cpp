// The landscape's calls into its neighbours: the nature manager's fields, the scene objects' switch and
// kind, and the shadow pass's texture matrix.

#include "game/Game.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"
#include "world/SceneObject.h"

// The calls for one field run in order: this one, CreateFieldObject for each object placed, then
// FinishField, or AbandonField to drop it half way.
void SectorLinks::BeginField(int kind, CLandscapeSector* sector) { g_NatureManager.BeginField(kind, sector); }
// Only the kind names the field here, not the sector, so one field of a kind can be open at a
// time.
void SectorLinks::CreateFieldObject(int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal)
{
    g_NatureManager.CreateFieldObject(kind, point, normal);
}
void SectorLinks::FinishField(int kind, CLandscapeSector* sector) { g_NatureManager.FinishField(kind, sector); }
void SectorLinks::AbandonField(int kind) { g_NatureManager.AbandonField(kind); }
bool SectorLinks::BuildSomeLeaves(int kind, int trees) { return g_NatureManager.BuildSomeLeaves(kind, trees); }
void SectorLinks::EnableFields(int on, CLandscapeSector* sector) { g_NatureManager.EnableFields(on, sector); }
void SectorLinks::RemoveFields(int kind, CLandscapeSector* sector, int disabledList)
{
    g_NatureManager.RemoveFields(kind, sector, disabledList);
}
// The downcast is unchecked. It holds because LoadObjects fills a sector's list with objects from
// CreateObject, which are CSceneObject.
void SectorLinks::EnableObject(CStaticObject* object, int on) { static_cast<CSceneObject*>(object)->Enable(on); }
std::uint32_t SectorLinks::ObjectKind(const CStaticObject* object)
{
    // EnableObjects tests this value as bits against a mask.
    return static_cast<std::uint32_t>(object->typeCode);
}

void GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world) { g_Game.GetShadowTextureMatrix(out, world); }
