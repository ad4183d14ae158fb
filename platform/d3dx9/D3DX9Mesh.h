#pragma once
// Triangle meshes of the utility library: a vertex buffer of one FVF layout and a 16-bit triangle list,
// made, filled through Lock, cloned into another layout or pool, reordered for the vertex cache and drawn.
// Every face belongs to subset 0 (the game's meshes carry no attribute table).

#include "platform/d3d9/D3D9.h"

// Mesh options: where the buffers live. The 32-bit index option is refused: the device draws 16-bit
// indices only.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
constexpr DWORD D3DXMESH_SYSTEMMEM = D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_SYSTEMMEM;
constexpr DWORD D3DXMESH_MANAGED = D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED;
constexpr DWORD D3DXMESH_WRITEONLY = D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY;

// OptimizeInplace flags. Only the vertex-cache reordering changes anything here: with one subset the
// attribute sort is already done, and vertices are never moved or dropped.
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;

// Adjacency entry of an edge with no neighbour.
constexpr DWORD D3DX_NO_NEIGHBOUR = 0xFFFFFFFF;

class ID3DXMesh : public IUnknown {
public:
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    // Each hands out one reference the caller releases.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
    // The whole buffer; flags as for the device's buffers (D3DLOCK_READONLY, D3DLOCK_DISCARD).
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // Same faces and vertices in another layout and pool: fields both layouts have are copied, new ones are
    // zero (a new diffuse colour is opaque white).
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) = 0;
    // Three entries per face: the face across edges (0, 1), (1, 2), (2, 0), or D3DX_NO_NEIGHBOUR. Corners whose
    // positions lie within epsilon in every axis count as one.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
    // Reorders the faces (each keeps its corners and winding); vertices stay where they are. Any of the
    // outputs may be null: adjacencyOut gets the adjacency in the new face order (needs adjacencyIn),
    // faceRemap[new] = old face, vertexRemap[i] = i.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    DWORD* vertexRemap) = 0;
    // Subset 0 is every face; any other subset is empty.
    virtual HRESULT DrawSubset(DWORD attributeId) = 0;
};

// numFaces and numVertices above 0, at most 65536 vertices, a layout with a position.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh);

// Bytes of one vertex of the layout; 0 for a layout without a position.
UINT D3DXGetFVFVertexSize(DWORD fvf);
