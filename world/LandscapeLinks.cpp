// The landscape's calls into its neighbours: the nature manager's fields, which join later (each reports
// that nothing is there until it lands), the scene objects' switch and kind, and the shadow pass's texture
// matrix.

#include "game/Game.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"
#include "world/SceneObject.h"

void CSectorLinks::BeginField(int, CLandscapeSector*) {}                                   // CNatureManager::BeginField
void CSectorLinks::CreateFieldObject(int, const D3DXVECTOR3&, const D3DXVECTOR3&) {}       // CNatureManager::CreateFieldObject
void CSectorLinks::FinishField(int, CLandscapeSector*) {}                                  // CNatureManager::FinishField
void CSectorLinks::EnableFields(int, CLandscapeSector*) {}                                 // CNatureManager::EnableFields
void CSectorLinks::RemoveFields(int, CLandscapeSector*, int) {}                            // CNatureManager::RemoveFields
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
