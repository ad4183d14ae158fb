// The renderer's calls into other components: scene lights, info screens and the mesh cache. Each is called
// from here only.

#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MeshContainer.h"
#include "world/InfoScreen.h"

void CD3DRender::EnableSceneLights() { g_LightManager.EnableAll(); }
void CD3DRender::DisableSceneLights() { g_LightManager.DisableAll(); }
void CD3DRender::RestoreInfoScreenTargets() { g_InfoScreenManager.RestoreTargets(); }
void CD3DRender::ReleaseInfoScreenTargets() { g_InfoScreenManager.ReleaseTargets(); }
void CD3DRender::ReleaseMeshCache() { g_MeshContainer.Release(); }
void CD3DRender::RestoreSceneFogColor() { g_LightManager.RestoreFogColor(); }
