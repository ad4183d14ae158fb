#include "game/PlayerStats.h"

PlayerStats g_PlayerStats{};
