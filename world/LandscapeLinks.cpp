// The landscape's calls into other components: the nature manager's fields, the scene objects' switch and
// kind, the occluders and the shadow pass's texture matrix. Each is called from here only, so a component
// fills in its line when it lands; until then each reports that nothing is there.

#include "game/Game.h"
#include "world/Landscape.h"
#include "world/LandscapeSector.h"

void CSectorLinks::BeginField(int, CLandscapeSector*) {}                                   // CNatureManager::BeginField
void CSectorLinks::CreateFieldObject(int, const D3DXVECTOR3&, const D3DXVECTOR3&) {}       // CNatureManager::CreateFieldObject
void CSectorLinks::FinishField(int, CLandscapeSector*) {}                                  // CNatureManager::FinishField
void CSectorLinks::EnableFields(int, CLandscapeSector*) {}                                 // CNatureManager::EnableFields
void CSectorLinks::RemoveFields(int, CLandscapeSector*, int) {}                            // CNatureManager::RemoveFields
void CSectorLinks::EnableObject(CStaticObject*, int) {}                                    // CSceneObject::Enable
std::uint32_t CSectorLinks::ObjectKind(const CStaticObject*) { return 0; }                // GTYPE bits of the object

namespace {
CSectorLinks g_DefaultSectorLinks;
}
CSectorLinks* g_SectorLinks = &g_DefaultSectorLinks;

bool SectorOccluded(const D3DXVECTOR3*) { return false; } // IsBoxOccluded

void GetShadowTextureMatrix(D3DXMATRIX* out, const D3DXMATRIX* world) { g_Game.GetShadowTextureMatrix(out, world); }
