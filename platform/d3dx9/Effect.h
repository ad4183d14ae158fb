#pragma once
// The effect framework: techniques of passes with parameters set by name, created from a technique file's
// bytes (TechniqueFile.h). On the GL device every program pass is compiled at creation and drawn with
// while the pass runs; on the null device the file is parsed and checked and the parameters are kept, so
// tests can read back what the game set. Unknown names change nothing (the call reports
// D3DERR_INVALIDCALL, which the game ignores).

#include "platform/d3d9/D3D9.h"
#include "platform/d3dx9/D3DX9Math.h"

using D3DXHANDLE = const char*;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
class ID3DXInclude;
class ID3DXEffectPool;

// A block of bytes handed out by the library (here: the text of a compile log, zero-terminated).
class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct D3DXEFFECT_DESC {
    UINT Parameters;
    UINT Techniques;
};

constexpr DWORD D3DXFX_DONOTSAVESTATE = 1u << 0;

class ID3DXEffect : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;

    // Begin reports the passes of the current technique; BeginPass binds a pass for the draws that follow.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;

    // Parameters by name; "name[i]" addresses element i of an array parameter.
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

// Creates an effect from a technique file in memory. On failure *effect is null and, when errors is given,
// *errors holds the parser's or compiler's text.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

// A buffer holding a copy of size bytes.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);
