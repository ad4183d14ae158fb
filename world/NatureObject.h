#pragma once
// A tree or a stone of a nature field: a static object standing on the terrain, whose world matrix is kept
// as its placement so that its body can be made again. A tree carries the leaf quads built from its mesh's
// point list until its field takes them over.

#include "world/StaticObject.h"

#include <cstdint>

// XYZ | NORMAL | TEX1.
struct LeafVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(LeafVertex) == 32, "the leaves are drawn with 32-byte vertices");
constexpr DWORD kLeafFvf = 0x112;
constexpr int kLeafVerticesPerPoint = 8; // two crossed quads
constexpr int kLeafPointList = 0;

class CNatureObject : public CStaticObject {
public:
    std::int32_t variant = 0;
    LeafVertex* leafVertices = nullptr;
    std::int32_t leafVertexCount = 0;

    // Loads the description and stands the object at point: a tree upright along the ground normal with a
    // random turn, a stone turned at random; a stored matrix is taken as it is. 0 when the file failed.
    int Place(const char* path, int kind, const D3DXVECTOR3& point, const D3DXVECTOR3& normal,
              const D3DXMATRIX* stored);
    // The leaf quads in world space; atlas holds the four cell origins of the leaf texture.
    void BuildLeaves(const float (*atlas)[2]);
    void FreeLeaves();
    void Release();
};
