#pragma once
// The landscape's water: one flat surface at the water level, from a vertex buffer over the whole terrain
// grid (alpha by depth and by closeness to the map edge), an index list per sector of the cells that touch
// water, and a coarse 4 x 4 patch per sector for distant and border sectors. Drawn once in the main pass,
// through "techWaterSurface" or fixed-function with 32 animated frames over the projected reflection.
// The landscape owns one and hands it its sectors' water.

#include "platform/d3d9/D3D9.h"
#include "world/LandscapeData.h"

#include <cstdint>
#include <vector>

// The water of one sector; built when it becomes active (a border sector: only the patch, for its life).
struct SectorWater {
    IDirect3DIndexBuffer9* indexBuffer = nullptr; // the wet cells over the global water vertices
    std::int32_t triangleCount = 0;               // waterTriangleCount
    IDirect3DVertexBuffer9* patch = nullptr;      // 4 x 4 vertices

    void Release();
};

// What drawing needs of a sector this frame.
struct WaterSectorView {
    const SectorWater* water = nullptr;
    std::int32_t firstVertex = 0; // its top-left vertex in the global grid
    float distance = 0.0f;        // to the camera point, minus its radius
    bool visible = false;
};

class CLandscapeWater {
public:
    static constexpr int kFrameCount = 32;
    static constexpr int kPatchSide = 4;
    static constexpr int kPatchVertices = kPatchSide * kPatchSide;
    static constexpr int kPatchTriangles = 2 * (kPatchSide - 1) * (kPatchSide - 1);
    static constexpr int kEdgeVertices = 20; // the edge term fades in over this many vertices
    static constexpr float kShallowDepth = 5.9f;
    static constexpr std::uint32_t kGridPatchAlpha = 220, kBorderPatchAlpha = 255;
    static constexpr float kNearFraction = 0.4f; // of the greatest view distance: nearer draws its cells

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;      // (N + 1)^2 water vertices
    IDirect3DIndexBuffer9* patchIndexBuffer = nullptr;   // over one 4 x 4 patch
    std::int32_t frameTextures[kFrameCount]; // -1 when not loaded
    std::int32_t noiseTexture = -1;
    float waterFrame = 0.0f;
    LandscapeGrid grid;
    float level = 0.0f;

    CLandscapeWater();

    // The noise map and the 32 frames.
    int Init();
    // The global vertices and the patch index list, from the altitude grid (stride 600).
    int CreateBuffers(const LandscapeGrid& landscape, const float* altitude);
    void ReleaseBuffers();
    void Release();

    // The wet cells of sector (column, row) into its index buffer; none when it has no water.
    int BuildSectorIndices(SectorWater* water, const float* altitude, int column, int row) const;
    // The sector's patch over its bounds, once (nothing when it exists).
    int BuildWaterPatch(SectorWater* water, int verticesPerSide, std::uint32_t alpha, float minX, float maxX,
                        float minZ, float maxZ) const;

    void Draw(const WaterSectorView* sectors, int count);
    void DrawPatch(const WaterSectorView& sector, bool effectPath) const;

    // The pieces, for the buffers above and for tests.
    static std::uint32_t VertexAlpha(float height, float waterLevel, int row, int column, int cellsPerSide);
    static float EdgeFactor(int row, int column, int cellsPerSide);
    static void FillVertices(SectorMeshVertex* out, const LandscapeGrid& landscape, const float* altitude);
    // Returns the triangle count; indices relative to the sector's first vertex.
    static int CellIndices(std::vector<std::uint16_t>* out, const LandscapeGrid& landscape, const float* altitude,
                           int column, int row);
    static void FillPatch(SectorMeshVertex out[kPatchVertices], const LandscapeGrid& landscape, std::uint32_t alpha,
                          float minX, float maxX, float minZ, float maxZ);
    static void PatchIndices(std::uint16_t out[kPatchTriangles * 3]);
    // Advances the frame counter by scaled seconds; returns the frame to show.
    int AdvanceFrame(float seconds);
};
