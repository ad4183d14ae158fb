/*
 * Holds the zeroed player record and fare, and the default name.
 */
#include "game/PlayerStats.h"

PlayerStats g_PlayerStats{};
TaxiJob g_TaxiJob{};
char g_PlayerName[kPlayerNameSize] = "Player";
