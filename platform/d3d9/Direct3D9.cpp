// Direct3DCreate9: the backend chosen at start.

#include "platform/Backend.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlDirect3D.h"
#include "platform/d3d9/null/NullD3D9.h"

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // A caller built against another SDK version gets null, before any backend is made.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return GetVideoBackend() == VideoBackend::Null ? CreateNullDirect3D() : CreateGlDirect3D();
}

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count)
{
    // Checked first because strips and fans add a constant: zero triangles would otherwise ask for
    // 2 vertices.
    if (count == 0)
        return 0;
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    // Each triangle after the first adds one vertex, so 4 triangles take 6.
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}
