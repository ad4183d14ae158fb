#pragma once
// Vertex and index buffers made and filled in one go: create, lock, copy, unlock. On any failure, a failed
// lock included, nothing is kept and null comes back.

#include "platform/d3d9/D3D9.h"

IDirect3DVertexBuffer9* CreateFilledVertexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                                 DWORD fvf, D3DPOOL pool);
IDirect3DIndexBuffer9* CreateFilledIndexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool);
