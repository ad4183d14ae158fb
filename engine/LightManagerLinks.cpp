// The light manager's calls into other components: the player's car. Each is called from here only.

#include "engine/LightManager.h"

#include "actors/Vehicle.h"

// The scene-light entry the player car's lamps drive (its headlight section hands it over at night), or -1.
int CLightManager::PlayerCarHeadlight() { return g_PlayerCar ? g_PlayerCar->lightIndex : -1; }
