// The light manager's calls into other components: the player's car and the sky. Each is called from here
// only.

#include "engine/LightManager.h"

#include "actors/Vehicle.h"
#include "world/Sky.h"

// The scene-light entry the player car's lamps drive (its headlight section hands it over at night), or -1.
int CLightManager::PlayerCarHeadlight() { return g_PlayerCar ? g_PlayerCar->lightIndex : -1; }

CLightManager::SkyLight CLightManager::ReadSky()
{
    return {g_Sky.sunFactor,    g_Sky.sunColor,     g_Sky.sunDirection, g_Sky.ambientFactor,
            g_Sky.ambientColor, g_Sky.moonDirection, g_Sky.FogColor()};
}
float CLightManager::NightFactor() { return g_Sky.nightFactor; }
