// The landscape's calls into its neighbours: the nature manager's fields, the scene objects' switch and
// kind, and the shadow pass's texture matrix.

#include "game/Game.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/NatureManager.h"
#include "world/SceneObject.h"

void CSectorLinks::BeginField(int kind, CLandscapeSector* sector) { g_NatureManager.BeginField(kind, sector); }
void CSectorLinks::CreateFieldObject(int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal)
{
    g_NatureManager.CreateFieldObject(kind, point, normal);
}
void CSectorLinks::FinishField(int kind, CLandscapeSector* sector) { g_NatureManager.FinishField(kind, sector); }
void CSectorLinks::EnableFields(int on, CLandscapeSector* sector) { g_NatureManager.EnableFields(on, sector); }
void CSectorLinks::RemoveFields(int kind, CLandscapeSector* sector, int disabledList)
{
    g_NatureManager.RemoveFields(kind, sector, disabledList);
}
void CSectorLinks::EnableObject(CStaticObject* object, int on) { static_cast<CSceneObject*>(object)->Enable(on); }
std::uint32_t CSectorLinks::ObjectKind(const CStaticObject* object)
{
    return static_cast<std::uint32_t>(object->typeCode);
}

namespace {
CSectorLinks g_DefaultSectorLinks;
}
CSectorLinks* g_SectorLinks = &g_DefaultSectorLinks;

void GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world) { g_Game.GetShadowTextureMatrix(out, world); }
