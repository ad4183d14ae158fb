#pragma once
// The GL backend's Direct3D object; null when no display can be opened.

#include "platform/d3d9/D3D9.h"

IDirect3D9* CreateGlDirect3D();
