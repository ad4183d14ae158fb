#pragma once
// Vertex and index buffers made and filled in one go: create, lock, copy, unlock. On any failure, a failed
// lock included, nothing is kept and null comes back. And the index pattern of a list of quads.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

IDirect3DVertexBuffer9* CreateFilledVertexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                                 DWORD fvf, D3DPOOL pool, DWORD lockFlags = 0);
IDirect3DIndexBuffer9* CreateFilledIndexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool);

// The two triangles of quad q of a quad list, whose corners are vertices 4q .. 4q + 3 with the first and the
// last opposite: 6 indices at out.
void WriteQuadIndices(std::uint16_t* out, int quad);
