// What the info screens use of components that join later.

#include "engine/Font.h"

// The HUD's font (CHUD::font), once the HUD exists.
CFont* InfoScreenFont() { return nullptr; }
