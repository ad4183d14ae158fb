// What the info screens use of other components.

#include "interface/HUD.h"

// The invitations are written in the HUD's font.
CFont* InfoScreenFont() { return &g_HUD.font; }
