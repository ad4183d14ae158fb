// Light-sprite and ground-light batches, the per-pass triangle counters, and what the 2D primitives hand
// the device: their vertices, their blending and their counts.

#include "engine/Config.h"
#include "engine/PassFlags.h"
#include "engine/Primitives2D.h"
#include "platform/d3dx9/Effect.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct PassFlagsReset {
    ~PassFlagsReset() { g_WaterPass = g_CubeMapPass = g_ShadowPass = 0; }
};

std::vector<ScreenVertex> ScreenVertices(const NullUserDraw& d)
{
    std::vector<ScreenVertex> v(d.vertices.size() / sizeof(ScreenVertex));
    std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(ScreenVertex));
    return v;
}

TEST(RenderBatch, IndicesAreOffsetByTheVerticesAlreadyHeld)
{
    ScopedNullRenderer renderer;
    g_Render.BeginBatches();
    std::vector<std::uint8_t> vertices(8 * 48, 0x11);
    const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    g_Render.AddLightSprites(vertices.data(), quad, 8, 0);
    g_Render.AddLightSprites(vertices.data(), quad, 4, 6);
    ASSERT_EQ(g_Render.lightSpriteBatch.vertexCount, 12);
    ASSERT_EQ(g_Render.lightSpriteBatch.indexCount, 6);
    const std::uint16_t expected[6] = {8, 9, 10, 10, 9, 11};
    EXPECT_EQ(std::memcmp(g_Render.lightSpriteBatch.lockedIndices, expected, sizeof expected), 0);
    g_Render.EndBatches();
    EXPECT_EQ(g_Render.lightSpriteBatch.lockedVertices, nullptr);
}

TEST(RenderBatch, CapacityBounds)
{
    ScopedNullRenderer renderer;
    std::vector<std::uint8_t> vertices(5000 * 48);
    std::vector<std::uint16_t> indices(7500);
    struct Case {
        const char* what;
        bool sprites;
        std::uint32_t nv, ni; // one addition, repeated
        int additions;
        int expectedVertices, expectedIndices;
    } const cases[] = {
        // 17 x 216 = 3672 indices; the 18th would pass 3750.
        {"ground lights by indices", false, 49, 216, 18, 17 * 49, 17 * 216},
        {"sprite vertices stay below the capacity", true, 4999, 0, 2, 4999, 0},
        {"sprite vertices reaching the capacity", true, 5000, 0, 1, 0, 0},
        {"sprite indices may reach the capacity", true, 4, 7500, 2, 4, 7500},
        {"ground vertices reaching the capacity", false, 1250, 0, 2, 1250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Render.BeginBatches();
        for (int i = 0; i < c.additions; ++i)
            if (c.sprites)
                g_Render.AddLightSprites(vertices.data(), indices.data(), c.nv, c.ni);
            else
                g_Render.AddGroundLights(vertices.data(), indices.data(), c.nv, c.ni);
        const VertexBatch& b = c.sprites ? g_Render.lightSpriteBatch : g_Render.groundLightBatch;
        EXPECT_EQ(b.vertexCount, c.expectedVertices);
        EXPECT_EQ(b.indexCount, c.expectedIndices);
        g_Render.EndBatches();
    }
}

TEST(RenderBatch, ARefusedAdditionLeavesRoomForOneThatFitsAndIsReportedOnce)
{
    ScopedNullRenderer renderer;
    std::vector<std::uint8_t> vertices(4990 * 48);
    std::vector<std::uint16_t> indices(6, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        g_Render.BeginBatches();
        g_Render.AddLightSprites(vertices.data(), indices.data(), 4990, 6);
        g_Render.AddLightSprites(vertices.data(), indices.data(), 20, 6); // does not fit
        g_Render.AddLightSprites(vertices.data(), indices.data(), 4, 6);  // fits after the refusal
        g_Render.AddLightSprites(vertices.data(), indices.data(), 6, 6);  // 5000 would reach the capacity
        EXPECT_EQ(g_Render.lightSpriteBatch.vertexCount, 4994);
        EXPECT_EQ(g_Render.lightSpriteBatch.indexCount, 12);
        const std::uint16_t offset[6] = {4990, 4990, 4990, 4990, 4990, 4990};
        EXPECT_EQ(std::memcmp(g_Render.lightSpriteBatch.lockedIndices + 6, offset, sizeof offset), 0);
        EXPECT_EQ(g_Render.lightSpriteBatch.refused, 2);
        g_Render.EndBatches();
        EXPECT_EQ(g_Render.lightSpriteBatch.refused, 0);
        EXPECT_EQ(g_Render.lightSpriteBatch.refusalReported, 1) << "the log names it once, not every pass";
    }
    g_Render.BeginBatches();
    g_Render.AddLightSprites(vertices.data(), indices.data(), 4, 6);
    EXPECT_EQ(g_Render.lightSpriteBatch.vertexCount, 4) << "the next pass starts empty";
    g_Render.EndBatches();
}

TEST(RenderBatch, UnlockedBatchesRefuseAndDrawsCountTheirPass)
{
    ScopedNullRenderer renderer;
    NullD3D9().recordCalls = true;
    PassFlagsReset reset;
    std::vector<std::uint8_t> vertices(4 * 48);
    const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    g_Render.AddGroundLights(vertices.data(), quad, 4, 6);
    EXPECT_EQ(g_Render.groundLightBatch.vertexCount, 0) << "before BeginBatches";

    g_Render.BeginBatches();
    g_Render.AddGroundLights(vertices.data(), quad, 4, 6);
    g_Render.AddGroundLights(vertices.data(), quad, 4, 6);
    g_Render.EndBatches();
    g_Render.AddGroundLights(vertices.data(), quad, 4, 6);
    EXPECT_EQ(g_Render.groundLightBatch.vertexCount, 8) << "after EndBatches";

    g_WaterPass = 1;
    g_CubeMapPass = 1;
    const int draws = CountNullCalls("DrawIndexedPrimitive");
    g_Render.DrawGroundLights();
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), draws + 1);
    EXPECT_EQ(g_Render.triangleCount[1], 4) << "the water counter, even with the cube flag set";
    EXPECT_EQ(g_Render.triangleCount[0] + g_Render.triangleCount[2] + g_Render.triangleCount[3], 0);
    EXPECT_EQ(renderer.RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(renderer.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));

    g_WaterPass = 0;
    g_Render.AddTriangleCount(5);
    g_CubeMapPass = 0;
    g_ShadowPass = 1;
    g_Render.AddTriangleCount(7);
    g_ShadowPass = 0;
    g_Render.AddTriangleCount(9);
    EXPECT_EQ(g_Render.triangleCount[2], 5);
    EXPECT_EQ(g_Render.triangleCount[3], 7);
    EXPECT_EQ(g_Render.triangleCount[0], 9);

    // Without a vertex shader (and an effect) the sprites are not drawn.
    g_Render.BeginBatches();
    g_Render.AddLightSprites(vertices.data(), quad, 4, 6);
    g_Render.EndBatches();
    g_Render.DrawLightSprites();
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), draws + 1);
}

TEST(RenderBatch, LightSpritesThroughTheEffect)
{
    ScopedNullRenderer renderer;
    NullD3D9().recordCalls = true;
    std::ifstream in(std::string(CORVANTA_SOURCE_DIR) + "/data/Misc/RenderTechniques_11.dat", std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(D3DXCreateEffect(renderer.device(), file.data(), static_cast<UINT>(file.size()), nullptr, nullptr, 0,
                               nullptr, &g_Render.effect, nullptr),
              D3D_OK);
    g_Render.shaderVS11 = 1;
    g_Render.SetCullMode(D3DCULL_CCW);
    g_Render.SaveCullMode();
    std::vector<std::uint8_t> vertices(8 * 48);
    const std::uint16_t quads[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    g_Render.BeginBatches();
    g_Render.AddLightSprites(vertices.data(), quads, 8, 12);
    g_Render.EndBatches();
    const int draws = CountNullCalls("DrawIndexedPrimitive");
    g_Render.DrawLightSprites();
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), draws + 1);
    EXPECT_STREQ(g_Render.technique, "techDirectLights");
    EXPECT_EQ(g_Render.triangleCount[0], 4);
    EXPECT_EQ(renderer.RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW)) << "the saved cull mode";
    EXPECT_EQ(renderer.RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(renderer.RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(renderer.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    g_Render.ReleaseEffect();
}

TEST(Primitives2D, BevelFrameOutlineAndHalos)
{
    ScopedNullRenderer renderer;
    NullD3D9().recordUserDraws = true;
    g_Render.scaleX = 2.0f;
    g_Render.scaleY = 0.5f;
    DrawBevelFrame(100, 100, 200, 160, 0xFF204080u, 5);
    ASSERT_EQ(NullD3D9().userDraws.size(), 3u);
    EXPECT_EQ(g_Render.triangleCount[0], 18);
    // Pixels: L 200, T 50, R 400, B 80.
    const float expected[9][2] = {{205, 50}, {200, 55}, {200, 75}, {205, 80}, {395, 80},
                                  {400, 75}, {400, 55}, {395, 50}, {205, 50}};
    const auto outline = ScreenVertices(NullD3D9().userDraws[0]);
    EXPECT_EQ(NullD3D9().userDraws[0].type, D3DPT_LINESTRIP);
    EXPECT_EQ(NullD3D9().userDraws[0].primitiveCount, 8u);
    EXPECT_EQ(NullD3D9().userDraws[0].fvf, kScreenVertexFvf);
    ASSERT_EQ(outline.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(outline[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(outline[i].y, expected[i][1]) << i;
        EXPECT_EQ(outline[i].color, 0xFF204080u);
    }
    const auto halo = ScreenVertices(NullD3D9().userDraws[2]);
    EXPECT_FLOAT_EQ(halo[0].x, 198.5f + 6.0f);
    EXPECT_FLOAT_EQ(halo[0].y, 48.5f);
    EXPECT_FLOAT_EQ(halo[4].x, 401.5f - 6.0f);
    EXPECT_EQ(halo[0].color, 0x7F204080u);
    EXPECT_EQ(renderer.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderer.RenderState(D3DRS_ZENABLE), 0u);

    // Another cut: one outline, coordinates as pixels.
    NullD3D9().userDraws.clear();
    DrawBevelFrame(10, 10, 50, 50, 0xFFFFFFFFu, 3);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    EXPECT_FLOAT_EQ(ScreenVertices(NullD3D9().userDraws[0])[0].x, 13.0f);
    EXPECT_EQ(g_Render.triangleCount[0], 24);
}

TEST(Primitives2D, StretchedDiscIsAnEllipse)
{
    ScopedTempDir dir;
    LoadConfig("Game.ini"); // builds the disc template
    ScopedNullRenderer renderer;
    NullD3D9().recordUserDraws = true;
    DrawDisc(400, 300, 10, 0xFFFFFFFFu, 0x00FFFFFFu, 2.0f, 1.0f, nullptr);
    ASSERT_EQ(NullD3D9().userDraws.size(), 1u);
    const NullUserDraw& d = NullD3D9().userDraws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(d.primitiveCount, 15u);
    const auto v = ScreenVertices(d);
    ASSERT_EQ(v.size(), 17u);
    // Every rim point on the ellipse with half-axes 20 (x) and 10 (y).
    for (int i = 1; i < 17; ++i) {
        const float a = (v[i].x - 400.0f) / 20.0f, b = (v[i].y - 300.0f) / 10.0f;
        EXPECT_NEAR(a * a + b * b, 1.0f, 1e-4f) << i;
        EXPECT_EQ(v[i].color, 0x00FFFFFFu);
    }
    EXPECT_FLOAT_EQ(v[0].x, 400.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[1].x, 420.0f) << "the rim starts at angle 0";
    EXPECT_EQ(g_Render.triangleCount[0], 15);
    EXPECT_EQ(renderer.RenderState(D3DRS_ALPHABLENDENABLE), 1u) << "the rim is translucent";
}

TEST(Primitives2D, BlendingRule)
{
    ScopedNullRenderer renderer;
    struct Case {
        const char* what;
        D3DCOLOR colour;
        bool additive;
        bool wireframe;
        DWORD alphaBlend, src, dest;
    } const cases[] = {
        {"opaque", 0xFF808080u, false, false, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
        {"translucent", 0x80808080u, false, false, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"additive", 0xFF808080u, true, false, 1, D3DBLEND_ONE, D3DBLEND_ONE},
        {"translucent in wireframe", 0x80808080u, false, true, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Render.fillMode = c.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
        if (c.additive)
            DrawAdditiveRect(0, 0, 10, 10, c.colour, -1);
        else
            DrawRect(0, 0, 10, 10, c.colour, -1);
        EXPECT_EQ(renderer.RenderState(D3DRS_ALPHABLENDENABLE), c.alphaBlend);
        if (!c.wireframe) {
            EXPECT_EQ(renderer.RenderState(D3DRS_SRCBLEND), c.src);
            EXPECT_EQ(renderer.RenderState(D3DRS_DESTBLEND), c.dest);
        }
        EXPECT_EQ(renderer.RenderState(D3DRS_FOGENABLE), 0u);
        EXPECT_EQ(renderer.RenderState(D3DRS_LIGHTING), 0u);
        EXPECT_EQ(g_Render.textureId, -1);
    }
    g_Render.fillMode = D3DFILL_SOLID;
    EXPECT_EQ(g_Render.triangleCount[0], 8);
}

TEST(Primitives2D, RectangleAndWorldQuadVertices)
{
    ScopedNullRenderer renderer;
    NullD3D9().recordUserDraws = true;
    g_Render.scaleX = 1.28f;
    g_Render.scaleY = 1.28f;
    DrawRectGradient(100, 50, 300, 150, 0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, -1);
    const D3DXVECTOR3 corners[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    g_Render.SetZEnable(1);
    DrawWorldQuad(corners, 0x80FFFFFFu, -1);
    ASSERT_EQ(NullD3D9().userDraws.size(), 2u);
    const auto rect = ScreenVertices(NullD3D9().userDraws[0]);
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_FLOAT_EQ(rect[0].x, 128.0f);
    EXPECT_FLOAT_EQ(rect[1].y, 192.0f);
    EXPECT_FLOAT_EQ(rect[3].x, 384.0f);
    EXPECT_EQ(rect[1].color, 0xFF000002u);
    EXPECT_EQ(rect[2].color, 0xFF000003u);
    EXPECT_FLOAT_EQ(rect[3].u, 0.999f);
    EXPECT_FLOAT_EQ(rect[0].rhw, 1.0f);

    const NullUserDraw& quad = NullD3D9().userDraws[1];
    EXPECT_EQ(quad.fvf, kWorldVertexFvf);
    EXPECT_EQ(quad.stride, 24u);
    WorldVertex w[4];
    std::memcpy(w, quad.vertices.data(), sizeof w);
    EXPECT_FLOAT_EQ(w[3].z, 1.0f);
    EXPECT_FLOAT_EQ(w[1].v, 1.0f);
    EXPECT_EQ(renderer.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderer.RenderState(D3DRS_ZENABLE), 1u) << "world primitives leave the depth test alone";
}

} // namespace
