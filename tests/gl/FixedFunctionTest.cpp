// The fixed-function emulation and the shipped techniques, checked by reading pixels back from the GL
// device.

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/gl/GlDrawPath.h"
#include "platform/d3d9/gl/GlFixedFunctionCache.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/d3dx9/Effect.h"
#include "tests/gl/GlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Width and height of the target. The pixel positions in the cases assume 64: 32 is the middle,
// while 8 and 56 lie well inside the left and right halves.
constexpr UINT kSize = 64;

// Render states are passed as DWORDs, so a float such as the fog start goes in as its bit pattern:
// 1.0f becomes 0x3F800000. Copying the bytes avoids the undefined behaviour of a pointer cast.
DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Runs its cases on one 64 x 64 device shared by the whole suite. SetUp puts the common states
// back and clears the target, a case draws a few vertices straight from memory, and ExpectColor
// reads the result back. States that SetUp does not touch, such as lights, clip planes, shade mode
// and texture coordinate generation, carry over to the next case, so a case that changes one must
// put it back itself.
class FixedFunctionGl : public ::testing::Test {
protected:
    // If Init fails, the assertion returns before device_ is set, and the check in SetUp then
    // fails the cases one by one instead of letting them use a null device.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(gl_.Init("FixedFunctionTest", kSize, kSize, false), 1);
        device_ = gl_.device();
        ASSERT_TRUE(IsGlDevice(device_));
    }

    // TechniqueGl inherits this pair and is a suite of its own, so the same static device is set
    // up and released again for it.
    static void TearDownTestSuite()
    {
        gl_.Release();
        device_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(device_, nullptr);
        // A fresh state for every case: the defaults, no lighting unless the case asks.
        for (int i = 0; i < 8; ++i)
            device_->SetTexture(static_cast<DWORD>(i), nullptr);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        for (DWORD st = 0; st < 8; ++st) {
            // At stage 0 D3DTA_CURRENT means the diffuse colour. Stage 0 multiplies it by the
            // texture and passes its alpha on unchanged, and the disabled stage 1 ends the chain.
            // The cases without a texture expect the plain vertex or lit colour from this setup.
            device_->SetTextureStageState(st, D3DTSS_COLOROP, st == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            device_->SetTextureStageState(st, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device_->SetTextureStageState(st, D3DTSS_COLORARG2, D3DTA_CURRENT);
            device_->SetTextureStageState(st, D3DTSS_ALPHAOP, st == 0 ? D3DTOP_SELECTARG2 : D3DTOP_DISABLE);
            device_->SetTextureStageState(st, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            // Needed after a case that sent a stage's result to the temp register; otherwise the
            // next case would lose that stage's colour.
            device_->SetTextureStageState(st, D3DTSS_RESULTARG, D3DTA_CURRENT);
        }
        // With three identity matrices a vertex position is already a clip-space position: x and y
        // run from -1 to 1 and z from 0 to 1.
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &identity);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }

    // Pixel (x, y) of the back buffer, y from the top.
    static Rgb Pixel(int x, int y)
    {
        // Each call reads the whole back buffer again. When nothing could be read, the result is
        // -1 in each channel, a value that no real pixel has.
        const BackBufferPixels frame = ReadBackBuffer(device_);
        return frame.pixels.empty() ? Rgb{-1, -1, -1} : frame.At(x, y);
    }

    // The colours are given from 0 to 1 and compared on the scale of 0 to 255. With the default
    // tolerance an expected 0.5, which is 127.5, accepts 125 to 130.
    static void ExpectColor(int x, int y, float r, float g, float b, int tolerance = 3)
    {
        const Rgb p = Pixel(x, y);
        EXPECT_NEAR(p.r, r * 255.0f, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(p.g, g * 255.0f, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(p.b, b * 255.0f, tolerance) << "blue at " << x << "," << y;
    }

    // A 2 x 2 texture: texels given as 0xAARRGGBB, top row first.
    static IDirect3DTexture9* Texture2x2(const D3DCOLOR texels[4])
    {
        IDirect3DTexture9* t = nullptr;
        // A failure comes back as null for the caller to assert on. On success the caller owns the
        // texture and must release it.
        if (device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK)
            return nullptr;
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        // A row is two texels of four bytes, so 8 bytes are copied, while the target advances by
        // Pitch, which may be larger.
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<unsigned char*>(lr.pBits) + y * lr.Pitch, &texels[y * 2], 8);
        t->UnlockRect(0);
        return t;
    }

    // The member order must match the vertex format set in DrawScreenQuad: position with rhw,
    // colour, one pair of texture coordinates. The position is in pixels and skips the transforms
    // and the lighting.
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };

    // The whole target as a pre-transformed quad in one colour.
    static void DrawScreenQuad(D3DCOLOR color, float x0 = 0.0f, float x1 = kSize)
    {
        const float s = static_cast<float>(kSize);
        // Strip order: top left, top right, bottom left, bottom right. The quad is as high as the
        // target, and x0 and x1 choose its columns. The texture spans the quad whatever its width.
        const ScreenVertex quad[4] = {{x0, 0, 0.5f, 1, color, 0, 0},
                                      {x1, 0, 0.5f, 1, color, 1, 0},
                                      {x0, s, 0.5f, 1, color, 0, 1},
                                      {x1, s, 0.5f, 1, color, 1, 1}};
        device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }

    // Static, because the suite-level functions that fill them have no fixture object to work on.
    static GlTestDevice gl_;
    static IDirect3DDevice9* device_;
};

GlTestDevice FixedFunctionGl::gl_;
IDirect3DDevice9* FixedFunctionGl::device_ = nullptr;

TEST_F(FixedFunctionGl, DirectionalLightOnAQuadMatchesTheLightingEquation)
{
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    // Facing the eye (normal towards -z); the light comes in at 60 degrees, so N.L = 0.5.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.8f, 0.6f, 1.0f};
    light.Ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    // The direction is the way the light travels, so the equation uses its opposite: (0, 0.866,
    // -0.5) against the normal (0, 0, -1) gives 0.5.
    light.Direction = {0.0f, -0.8660254f, 0.5f};
    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    material.Ambient = {0.2f, 0.4f, 0.0f, 1.0f};
    material.Emissive = {0.05f, 0.0f, 0.0f, 1.0f};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    // Lights stay enabled from case to case, so the other seven are switched off before measuring
    // one.
    for (DWORD i = 1; i < 8; ++i)
        device_->LightEnable(i, FALSE);
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->LightEnable(0, FALSE);

    // The global ambient 0x40 as a fraction, about 0.251. Red is then 0.05 + 0.2 x 0.351 + 0.25 =
    // 0.370, or 94 of 255. Green is 0.140 + 0.1 = 0.240, or 61, and blue is 0.3, or 76.5, as its
    // material has no ambient part.
    const float ga = 64.0f / 255.0f;
    // emissive + ambient material x (global + light ambient) + diffuse material x light diffuse x N.L
    ExpectColor(32, 32, 0.05f + 0.2f * (ga + 0.1f) + 0.5f * 1.0f * 0.5f, 0.4f * (ga + 0.1f) + 0.25f * 0.8f * 0.5f,
                1.0f * 0.6f * 0.5f);
}

TEST_F(FixedFunctionGl, PointLightAttenuationAndRange)
{
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    // The light is at the origin and the corners at (±1, ±1, 0.5), so each distance is the square
    // root of 2.25, which is 1.5. Equal corners give one flat colour, and the middle pixel shows
    // the value of the corners.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    // White ambient material lets the global ambient through unchanged, so the out of range case
    // expects that ambient level and not black.
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    for (DWORD i = 1; i < 8; ++i)
        device_->LightEnable(i, FALSE);
    // Lit per vertex, as Direct3D does: every corner is 1.5 from the light, with N.L = 0.5 / 1.5.
    const float nl = 1.0f / 3.0f;
    // The factor is N.L divided by a0 + a1 x d + a2 x d x d, with d = 1.5. For the linear and
    // quadratic case that is 0.333 / (1.5 + 9) = 0.032. A constant of 2 halves it to 0.167, and a
    // range of 1.4 falls short of the corners, which leaves 0.
    const struct {
        const char* what;
        float range, a0, a1, a2, factor;
    } cases[] = {
        {"no attenuation given: none, not a division by zero", 10.0f, 0.0f, 0.0f, 0.0f, nl},
        {"constant attenuation", 10.0f, 2.0f, 0.0f, 0.0f, nl * 0.5f},
        {"linear and quadratic attenuation", 10.0f, 0.0f, 1.0f, 4.0f, nl / (1.5f + 4.0f * 2.25f)},
        {"out of range", 1.4f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    const float ga = 32.0f / 255.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Position = {0.0f, 0.0f, 0.0f};
        light.Range = c.range;
        light.Attenuation0 = c.a0, light.Attenuation1 = c.a1, light.Attenuation2 = c.a2;
        device_->SetLight(0, &light);
        device_->LightEnable(0, TRUE);
        // The cases share one target, so the picture of the case before must go first; otherwise a
        // draw that failed to show could pass on old pixels.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        ExpectColor(32, 32, ga + 0.8f * c.factor, ga + 0.6f * c.factor, ga + 0.4f * c.factor);
    }
    device_->LightEnable(0, FALSE);
}

TEST_F(FixedFunctionGl, SpotLightConeAndFalloff)
{
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    D3DMATERIAL9 material{};
    material.Diffuse = {0.9f, 0.9f, 0.9f, 1.0f};
    device_->SetMaterial(&material);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0xFF000000u);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // The case uses light 7, the last of the eight that the fixture's cases deal with, and
    // switches the other seven off.
    for (DWORD i = 0; i < 7; ++i)
        device_->LightEnable(i, FALSE);
    // Each corner sees the light at rho = cos(angle off the axis) = 1/3, with N.L = 1/3 as well.
    const float rho = 1.0f / 3.0f;
    // Between the cones the factor is (rho - cosHalfPhi) / (cosHalfTheta - cosHalfPhi) raised to
    // the falloff. With 1.0 and 0.0 that is rho itself, 1/3, and with falloff 2 it is 1/9. In the
    // first case rho is above the inner cosine 0.3, and in the second it is below the outer cosine
    // 0.5.
    const struct {
        const char* what;
        float cosHalfTheta, cosHalfPhi, falloff, spot;
    } cases[] = {
        {"inside the inner cone", 0.3f, 0.1f, 1.0f, 1.0f},
        {"outside the outer cone", 0.9f, 0.5f, 1.0f, 0.0f},
        {"between the cones, falloff 1", 1.0f, 0.0f, 1.0f, rho},
        {"between the cones, falloff 2", 1.0f, 0.0f, 2.0f, rho * rho},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_SPOT;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        light.Range = 100.0f;
        light.Attenuation0 = 1.0f;
        // Theta and Phi are whole cone angles, while the table holds cosines of half angles, so
        // the arc cosine is doubled.
        light.Theta = 2.0f * std::acos(c.cosHalfTheta);
        light.Phi = 2.0f * std::acos(c.cosHalfPhi);
        light.Falloff = c.falloff;
        device_->SetLight(7, &light);
        device_->LightEnable(7, TRUE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        // Diffuse material x N.L x spot factor; rho stands in for N.L because both are 1/3. The
        // expected levels are 76.5 inside, 0 outside, 25.5 with falloff 1 and 8.5 with falloff 2.
        // There is no ambient light, so outside is black.
        const float v = 0.9f * rho * c.spot;
        ExpectColor(32, 32, v, v, v);
    }
    device_->LightEnable(7, FALSE);
}

TEST_F(FixedFunctionGl, EffectCompileErrorsComeBackInTheErrorBuffer)
{
    // The text is well formed and its fragment part is complete; the one error is the undeclared
    // name in the vertex part. So the failure comes from compiling the shader and not from reading
    // the file.
    const char file[] = "corvanta-techniques 1\n"
                        "technique techBroken\n"
                        "  pass\n"
                        "    vertex\n"
                        "void main() { gl_Position = undefinedThing; }\n"
                        "    endvertex\n"
                        "    fragment\n"
                        "void main() { fragColor = vec4(1.0); }\n"
                        "    endfragment\n"
                        "  endpass\n"
                        "endtechnique\n";
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // sizeof counts the terminating zero of the string, so one is subtracted to pass the text
    // alone.
    EXPECT_TRUE(FAILED(D3DXCreateEffect(device_, file, sizeof file - 1, nullptr, nullptr, 0, nullptr, &effect, &errors)));
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    const std::string log = static_cast<const char*>(errors->GetBufferPointer());
    // The log must name the technique as well as the compiler's complaint, so that a broken one
    // can be found in a file that holds several.
    EXPECT_NE(log.find("techBroken"), std::string::npos) << log;
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;
    // The caller owns the error buffer.
    errors->Release();
}

TEST_F(FixedFunctionGl, ModulateOfTextureAndDiffuseKeepsTheTexelLayout)
{
    const D3DCOLOR texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    IDirect3DTexture9* t = Texture2x2(texels);
    ASSERT_NE(t, nullptr);
    device_->SetTexture(0, t);
    // Point sampling without mipmaps keeps a sample to one texel; with filtering, neighbouring
    // texels would mix into the colours checked below.
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    DrawScreenQuad(0xFF808080u);
    // Unbound before the release, so that the device does not go on using a texture the test has
    // given up.
    device_->SetTexture(0, nullptr);
    t->Release();
    // The diffuse colour 0x80 as a fraction. A full texel channel times this gives 128, and an
    // empty one stays 0, so each corner shows its own texel at half strength.
    const float h = 128.0f / 255.0f;
    ExpectColor(8, 8, h, 0, 0);    // top left texel
    ExpectColor(56, 8, 0, h, 0);   // top right
    ExpectColor(8, 56, 0, 0, h);   // bottom left
    ExpectColor(56, 56, h, h, h);  // bottom right
}

TEST_F(FixedFunctionGl, PreTransformedQuadCoversExactlyItsPixels)
{
    // Direct3D's pixel centres sit on whole coordinates: a quad from x = 0 to 16 covers columns 0..15.
    DrawScreenQuad(0xFFFFFFFFu, 0.0f, 16.0f);
    // Column 15 has its centre inside the quad. The centre of column 16 lies exactly on the right
    // edge, which the fill rule leaves to a neighbouring quad.
    ExpectColor(15, 32, 1, 1, 1);
    ExpectColor(16, 32, 0, 0, 0);
}

TEST_F(FixedFunctionGl, TempRegisterAndMultiplyAdd)
{
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204060u);
    // stage 0: temp := texture factor; stage 1: current := diffuse; stage 2: temp + current x constant
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // Without the temp register as target, stage 1 would overwrite the texture factor before stage
    // 2 could add it.
    device_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Multiply-add takes its addend from argument 0 and multiplies arguments 1 and 2.
    device_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
    device_->SetTextureStageState(2, D3DTSS_COLORARG0, D3DTA_TEMP);
    device_->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device_->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CONSTANT);
    // The constant belongs to this stage alone and is separate from the texture factor set above.
    device_->SetTextureStageState(2, D3DTSS_CONSTANT, 0xFF808080u);
    DrawScreenQuad(0xFF800040u);
    // In levels of 255 the factor is (32, 64, 96) and the diffuse colour (128, 0, 64). Red becomes
    // 32 + 128 x 0.502 = 96, green stays 64 because its diffuse part is 0, and blue becomes 96 +
    // 64 x 0.502 = 128.
    const float c = 128.0f / 255.0f;
    ExpectColor(32, 32, 32.0f / 255 + c * c, 64.0f / 255, 96.0f / 255 + 64.0f / 255 * c);
}

TEST_F(FixedFunctionGl, ComplementedArgumentAndAddSmooth)
{
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
    DrawScreenQuad(0xFF4080C0u);
    // Add-smooth is a + b - a x b, here with b = 1 - a from the complement flag. An input of 64
    // gives 1 - 0.251 x 0.749 = 0.812, or 207; 128 gives 191 and 192 gives 208. If the complement
    // were ignored, 64 would give 0.439 instead.
    const auto smooth = [](float a) { return a + (1 - a) - a * (1 - a); };
    ExpectColor(32, 32, smooth(64.0f / 255), smooth(128.0f / 255), smooth(192.0f / 255));
}

TEST_F(FixedFunctionGl, LinearFogAtAKnownDepth)
{
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const D3DCOLOR c = 0xFFFF0000u;
    const Vertex quad[4] = {{-1, 1, 0.25f, c}, {1, 1, 0.25f, c}, {-1, -1, 0.25f, c}, {1, -1, 0.25f, c}};
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // With range fog off, the fog uses the depth z and not the distance to the eye. The view is
    // the identity, so that depth is the vertices' own 0.25 across the whole quad.
    device_->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    // These two states take floats, so they go through Bits; a plain conversion of 1.0f would pass
    // the integer 1.
    device_->SetRenderState(D3DRS_FOGSTART, Bits(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, Bits(1.0f));
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Fog factor (end - z) / (end - start) = 0.75 of the vertex colour.
    ExpectColor(32, 32, 0.75f, 0.0f, 0.25f);
}

TEST_F(FixedFunctionGl, AlphaTestDropsPixelsBelowTheReference)
{
    // The two halves have alpha 127 and 128 against a reference of 128, one level on either side
    // of the limit. Stage 0 hands the vertex alpha through, and blending is off, so alpha decides
    // whether a pixel is written but not its colour.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawScreenQuad(0x7FFFFFFFu, 0.0f, 32.0f);
    DrawScreenQuad(0x80FFFFFFu, 32.0f, 64.0f);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ExpectColor(16, 32, 0, 0, 0);
    ExpectColor(48, 32, 1, 1, 1);
}

TEST_F(FixedFunctionGl, CullModeCullsTheWindingItNames)
{
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // Clockwise on screen (y up in clip space: top left, top right, bottom left... as a list).
    const Vertex clockwise[3] = {{-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The state names the winding that is thrown away, so this setting keeps the clockwise
    // triangle.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(Vertex));
    ExpectColor(8, 8, 1, 1, 1);
    // Without this clear the white triangle of the first draw would still be there, and the check
    // for black would fail.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(Vertex));
    ExpectColor(8, 8, 0, 0, 0);
}

TEST_F(FixedFunctionGl, ProjectedCameraSpaceCoordinatesLookUpTheScreen)
{
    // As the water does: coordinates from the camera-space position through a 4-component projected
    // transform that maps the screen onto the texture; the matrix is doubled so the division shows.
    const D3DCOLOR texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    IDirect3DTexture9* t = Texture2x2(texels);
    ASSERT_NE(t, nullptr);
    D3DMATRIX m{};
    // For a row vector (x, y, z, 1) this gives u = x + 1, v = 1 - y and w = 2. Divided by w, x
    // from -1 to 1 becomes 0 to 1, and y = 1, the top of the screen, becomes v = 0, the top row of
    // the texture.
    m._11 = 1.0f, m._22 = -1.0f, m._33 = 2.0f, m._41 = 1.0f, m._42 = 1.0f, m._44 = 2.0f;
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    // The vertices carry no texture coordinates; the stage makes them from the position in camera
    // space.
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
    device_->SetTexture(0, t);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const D3DCOLOR w = 0xFFFFFFFFu;
    const Vertex quad[4] = {{-1, 1, 0.5f, w}, {1, 1, 0.5f, w}, {-1, -1, 0.5f, w}, {1, -1, 0.5f, w}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    // SetUp does not reset these two stage states, so they are put back here; otherwise the next
    // textured case would still generate its coordinates.
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device_->SetTexture(0, nullptr);
    t->Release();
    ExpectColor(8, 8, 1, 0, 0);
    ExpectColor(56, 8, 0, 1, 0);
    ExpectColor(8, 56, 0, 0, 1);
    ExpectColor(56, 56, 1, 1, 1);
}

TEST_F(FixedFunctionGl, ClipPlaneZeroCutsInWorldSpace)
{
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const D3DCOLOR w = 0xFFFFFFFFu;
    const Vertex quad[4] = {{-1, 1, 0.5f, w}, {1, 1, 0.5f, w}, {-1, -1, 0.5f, w}, {1, -1, 0.5f, w}};
    // Raised by 0.5 through the world matrix; the plane y = 0 of the world keeps what is above it.
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._42 = 0.5f;
    device_->SetTransform(D3DTS_WORLD, &world);
    // The raised quad spans y from -0.5 to 1.5 in the world and so covers the target down to the
    // lower quarter. Row 40 would be white without the plane, and row 28 would be cut if the plane
    // were applied to the quad's own coordinates.
    const float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    device_->SetClipPlane(0, plane);
    // The state is a mask with one bit for each plane, so setting it to 0 below switches plane 0
    // off again.
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    ExpectColor(32, 28, 1, 1, 1); // world y 0.11 (the quad's own y -0.39): kept
    ExpectColor(32, 40, 0, 0, 0); // world y -0.27: cut
}

TEST_F(FixedFunctionGl, FlatShadingTakesTheFirstVertexColour)
{
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // The three samples below lie towards different corners, which smooth shading would tint
    // differently. OpenGL by default takes the flat colour from the last vertex, which would turn
    // them blue instead of red.
    const Vertex triangle[3] = {{-1, 1, 0.5f, 0xFFFF0000u}, {1, 1, 0.5f, 0xFF00FF00u}, {-1, -1, 0.5f, 0xFF0000FFu}};
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    // SetUp leaves the shade mode alone, so smooth shading is put back here for the cases that
    // follow.
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    ExpectColor(4, 4, 1, 0, 0);
    ExpectColor(40, 4, 1, 0, 0);
    ExpectColor(4, 40, 1, 0, 0);
}

TEST_F(FixedFunctionGl, ReflectionVectorLooksUpTheCubeFaceBehindTheEye)
{
    // Each face one colour; a quad facing the eye reflects the view straight back, onto the -Z face.
    const D3DCOLOR faces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // The faces are numbered +X, -X, +Y, -Y, +Z, -Z, so the colour at index 5, magenta, goes onto
    // the -Z face.
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                std::memcpy(static_cast<unsigned char*>(lr.pBits) + y * lr.Pitch + x * 4, &faces[f], 4);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
    }
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    // The reflection of a ray along +z off a surface facing -z points to -z again. Selecting
    // argument 1 shows the looked-up texel alone, without the diffuse colour, so magenta is
    // expected unchanged.
    device_->SetTexture(0, cube);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTexture(0, nullptr);
    cube->Release();
    ExpectColor(32, 32, 1, 0, 1);
}

TEST_F(FixedFunctionGl, RepeatedDrawsOfOneStateCompileOnce)
{
    const GlFixedFunctionCache* cache = GetGlFixedFunctionCache(GetGlDrawPath(device_));
    ASSERT_NE(cache, nullptr);
    DrawScreenQuad(0xFF808080u);
    // Counted after one draw, because that draw may have to compile the program for this state.
    // From then on the count must stand still.
    const unsigned long long compiled = cache->CompileCount();
    for (int i = 0; i < 20; ++i)
        DrawScreenQuad(D3DCOLOR_ARGB(255, i * 10, 0, 0)); // colours are vertex data, not program state
    EXPECT_EQ(cache->CompileCount(), compiled);
    // An empty error text rules out that the count stood still because compiling failed.
    EXPECT_TRUE(cache->LastError().empty()) << cache->LastError();
}

// ---- the shipped techniques ----

std::string SourceDir() { return CORVANTA_SOURCE_DIR; }

std::string ReadTechniqueFile(const char* name)
{
    // Opened as binary, so the bytes reach the effect loader as they are on disk. A file that
    // cannot be opened gives an empty string, which the caller has to check.
    std::ifstream in(SourceDir() + "/data/Misc/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds a technique file name as parameter to the shared device fixture, so the test below runs
// once for each file listed in the instantiation.
class TechniqueGl : public FixedFunctionGl, public ::testing::WithParamInterface<const char*> {};

TEST_P(TechniqueGl, EveryTechniqueCompilesAndDraws)
{
    const std::string file = ReadTechniqueFile(GetParam());
    ASSERT_FALSE(file.empty());
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device_, file.data(), static_cast<UINT>(file.size()), nullptr, nullptr, 0,
                                        nullptr, &effect, &errors);
    ASSERT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // White textures on the first four stages and on both named parameters keep a technique from
    // coming out black for want of an image.
    const D3DCOLOR white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    IDirect3DTexture9* t = Texture2x2(white);
    D3DXMATRIX identity;
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    const D3DXVECTOR4 eye(0.0f, 0.0f, -1.0f, 1.0f);
    effect->SetMatrix("matViewProj", &identity);
    effect->SetMatrix("matWorld", &identity);
    effect->SetMatrix("matWorldViewProj", &identity);
    effect->SetVector("EyePos", &eye);
    const D3DXVECTOR4 fog(100.0f, 200.0f, 0.0f, 1.0f), fade(52.5f, 105.0f, 0.0f, 0.0f);
    effect->SetVector("FogParam", &fog);
    effect->SetVector("AlphaFactor", &fade);
    const D3DXVECTOR4 ambient(0.5f, 0.5f, 0.5f, 1.0f);
    effect->SetVector("GlobalAmbient", &ambient);
    const D3DXVECTOR4 water(0.2f, 0.5f, 0.6f, 1.0f);
    effect->SetVector("WaterColor", &water);
    effect->SetTexture("texBaseMap1", t);
    effect->SetTexture("texBaseMap2", t);
    // Four small offsets, one register each from 32 on, for the smoothing technique; the weight
    // goes into pixel register 0. Four weights of 0.25 add up to 1, so the white input keeps its
    // brightness.
    const float smooth[4][4] = {{0.001f, 0, 0, 0}, {0, 0.001f, 0, 0}, {-0.001f, 0, 0, 0}, {0, -0.001f, 0, 0}};
    device_->SetVertexShaderConstantF(32, &smooth[0][0], 4);
    const float weight[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    device_->SetPixelShaderConstantF(0, weight, 1);
    for (int st = 0; st < 4; ++st)
        device_->SetTexture(static_cast<DWORD>(st), t);

    // This layout and the two after it must match, member for member, the vertex format set before
    // their draw; the device reads the vertices as raw bytes in steps of sizeof.
    struct LightVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v, cx, cy, cz, ax, ay, az;
    };
    struct WaterVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
        float u0, v0, u1, v1;
    };
    struct QuadVertex {
        float x, y, z, u, v;
    };
    const LightVertex sprite[4] = {{-1, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0.5f, 0, 1, 0},
                                   {1, 1, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0.5f, 0, 1, 0},
                                   {-1, -1, 0, 0xFFFFFFFFu, 0, 1, 0, 0, 0.5f, 0, 1, 0},
                                   {1, -1, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0.5f, 0, 1, 0}};
    // Grass: offsets from the ground point (set 1) below the middle, standing up along set 2.
    const LightVertex grass[4] = {{-1, 2, 0, 0xFFFFFFFFu, 0, 0, 0, -1, 0.5f, 0, 1, 0},
                                  {1, 2, 0, 0xFFFFFFFFu, 1, 0, 0, -1, 0.5f, 0, 1, 0},
                                  {-1, 0, 0, 0xFFFFFFFFu, 0, 1, 0, -1, 0.5f, 0, 1, 0},
                                  {1, 0, 0, 0xFFFFFFFFu, 1, 1, 0, -1, 0.5f, 0, 1, 0}};
    const WaterVertex surface[4] = {{-1, 1, 0.5f, 0, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
                                    {1, 1, 0.5f, 0, 1, 0, 0xFFFFFFFFu, 1, 0, 1, 0},
                                    {-1, -1, 0.5f, 0, 1, 0, 0xFFFFFFFFu, 0, 1, 0, 1},
                                    {1, -1, 0.5f, 0, 1, 0, 0xFFFFFFFFu, 1, 1, 1, 1}};
    // Strip order here runs down the left side and then down the right side.
    const QuadVertex screen[4] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};

    // Each of the four files has to contain all six names, because a failure of SetTechnique ends
    // the test.
    const char* const names[] = {"techDirectLights", "techDirectVertex", "techWaterSurface",
                                 "techGlowScreen",   "techMotionBlur",   "techSmoothSurface"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(effect->SetTechnique(name), D3D_OK);
        UINT passes = 0;
        effect->Begin(&passes, 0);
        ASSERT_GE(passes, 1u);
        // One pass is drawn, even if the technique has more. The textures, registers and
        // parameters were all set before it begins.
        effect->BeginPass(0);
        const std::string n = name;
        // Techniques read different vertex data, so the name chooses the vertices and their
        // format. The last branch serves the three that draw a plain screen quad.
        if (n == "techDirectLights") {
            device_->SetFVF(0x140342);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, sprite, sizeof(LightVertex));
        } else if (n == "techDirectVertex") {
            device_->SetFVF(0x140342);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, grass, sizeof(LightVertex));
        } else if (n == "techWaterSurface") {
            device_->SetFVF(0x252);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, surface, sizeof(WaterVertex));
        } else {
            device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(QuadVertex));
        }
        effect->EndPass();
        effect->End();
        const Rgb p = Pixel(32, 32);
        // For this file a black middle pixel is accepted; the test then shows that its techniques
        // load, begin and draw, not what they look like.
        const bool fixed = std::string(GetParam()) == "RenderTechniques_00.dat";
        if (!fixed) {
            EXPECT_GT(p.r + p.g + p.b, 0) << "nothing drawn";
        }
    }
    // The stages let go of the white texture before it is released.
    for (int st = 0; st < 4; ++st)
        device_->SetTexture(static_cast<DWORD>(st), nullptr);
    effect->Release();
    t->Release();
}

INSTANTIATE_TEST_SUITE_P(ShaderLevels, TechniqueGl,
                         ::testing::Values("RenderTechniques_20.dat", "RenderTechniques_14.dat",
                                           "RenderTechniques_11.dat", "RenderTechniques_00.dat"));

TEST_F(FixedFunctionGl, SmoothingAveragesFourTapsByTheWeightRegister)
{
    const std::string file = ReadTechniqueFile("RenderTechniques_20.dat");
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device_, file.data(), static_cast<UINT>(file.size()), nullptr, nullptr, 0, nullptr,
                               &effect, nullptr),
              D3D_OK);
    const D3DCOLOR grey[4] = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    IDirect3DTexture9* t = Texture2x2(grey);
    for (int st = 0; st < 4; ++st)
        device_->SetTexture(static_cast<DWORD>(st), t);
    // With all offsets at zero the four taps read the same place, and the texture is one even
    // grey, so the result depends on the weights alone.
    const float offsets[4][4] = {};
    device_->SetVertexShaderConstantF(32, &offsets[0][0], 4);
    // Half the usual 0.25. Four taps add up to 0.5 and turn the grey 128 into 64; if the register
    // were ignored and a plain average taken, the result would be 128.
    const float weight[4] = {0.125f, 0.125f, 0.125f, 0.0f};
    device_->SetPixelShaderConstantF(0, weight, 1);
    struct QuadVertex {
        float x, y, z, u, v;
    };
    const QuadVertex screen[4] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    effect->SetTechnique("techSmoothSurface");
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(QuadVertex));
    effect->EndPass();
    effect->End();
    // 4 taps x 128/255 x 0.125
    ExpectColor(32, 32, 0.5f * 128.0f / 255.0f, 0.5f * 128.0f / 255.0f, 0.5f * 128.0f / 255.0f);
    for (int st = 0; st < 4; ++st)
        device_->SetTexture(static_cast<DWORD>(st), nullptr);
    t->Release();
    effect->Release();
}

} // namespace

namespace {

// An effect pass's output takes the device's fog and alpha test, whichever of them is on at each draw of
// the pass, with the parameters set before the pass began.
TEST_F(FixedFunctionGl, EffectOutputTakesTheFogAndAlphaTestOfEachDraw)
{
    // The pass multiplies the vertex colour by Tint and hands it on with a fixed 0.25. In the
    // expected colours that number is the share of its own colour a pixel keeps when fog is on.
    const char file[] = "corvanta-techniques 1\n"
                        "parameter Tint vector\n"
                        "technique techTinted\n"
                        "  pass\n"
                        "    vertex\n"
                        "out vec4 vColor;\n"
                        "void main() { gl_Position = corvanta_Position(vec4(aPosition.xyz, 1.0)); vColor = aDiffuse; }\n"
                        "    endvertex\n"
                        "    fragment\n"
                        "in vec4 vColor;\n"
                        "void main() { corvanta_Output(vColor * Tint, 0.25); }\n"
                        "    endfragment\n"
                        "  endpass\n"
                        "endtechnique\n";
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device_, file, sizeof file - 1, nullptr, nullptr, 0, nullptr, &effect, nullptr), D3D_OK);
    // Halves green to about 128 and leaves the alpha alone, so the alpha test still sees the
    // vertex values 0x7F and 0x80.
    const D3DXVECTOR4 tint(1.0f, 0.5f, 1.0f, 1.0f);
    effect->SetVector("Tint", &tint);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);

    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // Left half alpha 0x7F, right half 0x80; white, tinted to magenta-ish.
    const auto half = [](float x0, float x1, D3DCOLOR c) {
        return std::vector<Vertex>{{x0, 1, 0.5f, c}, {x1, 1, 0.5f, c}, {x0, -1, 0.5f, c}, {x1, -1, 0.5f, c}};
    };
    const auto left = half(-1.0f, 0.0f, 0x7FFFFFFFu), right = half(0.0f, 1.0f, 0x80FFFFFFu);
    // With fog, a quarter of the tinted colour mixes with three quarters of blue: red 255 x 0.25 =
    // 64, green 128 x 0.25 = 32, and blue stays 255.
    const Rgb black{0, 0, 0}, tinted{255, 128, 255}, fogged{64, 32, 255};
    // One combination of fog and alpha test with the colour expected in each half. Direct3D's
    // comparison codes start at 1, which leaves 0 free to mean that the test is off.
    struct Case {
        const char* name;
        bool fog;
        DWORD alphaFunc; // 0: no test
        DWORD ref;
        Rgb left, right;
    };
    // The references lie at or next to the two alphas, so a comparison that is off by one level
    // changes a half. The last case repeats the first to show that the fog and test of the earlier
    // draws leave nothing behind.
    const Case cases[] = {
        {"neither", false, 0, 0, tinted, tinted},
        {"fog", true, 0, 0, fogged, fogged},
        {"greater or equal", false, D3DCMP_GREATEREQUAL, 0x80, black, tinted},
        {"less", false, D3DCMP_LESS, 0x80, tinted, black},
        {"equal", false, D3DCMP_EQUAL, 0x7F, tinted, black},
        {"not equal", false, D3DCMP_NOTEQUAL, 0x7F, black, tinted},
        {"never", false, D3DCMP_NEVER, 0x00, black, black},
        {"always", false, D3DCMP_ALWAYS, 0xFF, tinted, tinted},
        {"fog and greater", true, D3DCMP_GREATER, 0x7F, black, fogged},
        {"neither again", false, 0, 0, tinted, tinted},
    };
    effect->SetTechnique("techTinted");
    UINT passes = 0;
    // The pass is opened once, before the loop, and closed after it. The render states change
    // while it is open, so a draw has to pick up the state of that moment and not the one from
    // BeginPass.
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A half that the alpha test drops keeps this black, which is what the cases expect there.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device_->SetRenderState(D3DRS_FOGENABLE, c.fog);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != 0);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc ? c.alphaFunc : static_cast<DWORD>(D3DCMP_ALWAYS));
        device_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right.data(), sizeof(Vertex)), D3D_OK);
        ExpectColor(16, 32, c.left.r / 255.0f, c.left.g / 255.0f, c.left.b / 255.0f, 2);
        ExpectColor(48, 32, c.right.r / 255.0f, c.right.g / 255.0f, c.right.b / 255.0f, 2);
    }
    effect->EndPass();
    effect->End();
    // Put back after the pass has ended, so that the device is left without fog and alpha test.
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    effect->Release();
}

} // namespace
