// The render-state cache, the default states, texture binding, technique loading and the post-effect
// registers, on the null device.

#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "platform/d3dx9/Effect.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Render and sampler states carry floats as raw bits in a DWORD, so the bits are copied rather
// than converted. The bits 0x40000000 read back as 2.0f, where a cast would give 1073741824.0f.
float FloatOf(DWORD bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string SourceDir() { return CORVANTA_SOURCE_DIR; }

// Returns the whole technique file byte for byte. A file that cannot be opened raises no error
// here and gives an empty string.
std::string SourceTechniqueFile(const std::string& level)
{
    std::ifstream in(SourceDir() + "/data/Misc/RenderTechniques_" + level + ".dat", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RenderStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the set-up before the renderer exists when there is no device, which is why
        // TearDown has to check render_ before using it.
        ASSERT_NE(device_.get(), nullptr);
        render_ = std::make_unique<CD3DRender>();
        render_->device = device_.get();
        render_->SetDefaultStates();
        // Recording starts after the defaults have been sent, and the list is cleared as well, so
        // each test counts from zero with the renderer in its default state.
        NullD3D9().recordStates = true;
        ClearCounts();
    }

    void TearDown() override
    {
        // The effect is released while the renderer still has its device. The pointer is then
        // cleared, since the device belongs to the fixture's ScopedNullDevice and the renderer
        // only borrows it.
        if (render_) {
            render_->ReleaseEffect();
            render_->device = nullptr;
        }
        // WriteTechniqueFile switches to loose files through globals that outlive the test, so the
        // mode is put back for whatever runs next.
        g_FileManager = 1;
        g_Files.Shutdown();
    }

    const DeviceState& State() const { return device_.State(); }

    // What reached the device since the last ClearCounts.
    static void ClearCounts() { NullD3D9().stateCalls.clear(); }
    static int RenderStateCalls(D3DRENDERSTATETYPE state)
    {
        return CountNullStateCalls(NullStateCall::RenderState, static_cast<long>(state));
    }
    static int TextureCalls(DWORD stage)
    {
        // Counts the calls made for the stage, whatever was bound: binding null adds one just as a
        // real texture does.
        int n = 0;
        for (const NullStateCall& c : NullD3D9().stateCalls)
            n += c.kind == NullStateCall::Texture && c.index == stage;
        return n;
    }

    // Loose technique files in a private directory, read through the file system as the game does.
    void WriteTechniqueFile(const std::string& level, const std::string& text)
    {
        // The paths are relative, so a caller creates its ScopedTempDir first and keeps it alive
        // while the file is in use.
        fs::create_directories("Data/Misc");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the file manager starts.
        std::ofstream("Data/Misc/RenderTechniques_" + level + ".dat", std::ios::binary) << text;
        g_FileManager = 0;
        g_Files.Init();
    }

    // Declared before render_ so that it is destroyed after it: members go in reverse order, and
    // the renderer must not outlive its device.
    ScopedNullDevice device_;
    std::unique_ptr<CD3DRender> render_;
};

TEST_F(RenderStates, RepeatedSetsReachTheDeviceOnceUntilTheDefaultsResetTheCache)
{
    struct Case {
        const char* what;
        D3DRENDERSTATETYPE state;
        // A lambda without captures converts to this plain function pointer, so the renderer has
        // to be passed in as an argument.
        void (*set)(CD3DRender&);
    };
    const Case cases[] = {
        {"z write", D3DRS_ZWRITEENABLE, [](CD3DRender& r) { r.SetZWrite(1); }},
        {"z enable", D3DRS_ZENABLE, [](CD3DRender& r) { r.SetZEnable(1); }},
        {"lighting", D3DRS_LIGHTING, [](CD3DRender& r) { r.SetLighting(1); }},
        {"alpha blend", D3DRS_ALPHABLENDENABLE, [](CD3DRender& r) { r.SetAlphaBlend(1); }},
        {"fog", D3DRS_FOGENABLE, [](CD3DRender& r) { r.SetFogEnable(1); }},
        {"cull", D3DRS_CULLMODE, [](CD3DRender& r) { r.SetCullMode(D3DCULL_NONE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearCounts();
        // The first set must get through even where the device already holds the value: alpha
        // blending is TRUE after the defaults, yet setting it to 1 still counts one call. The
        // defaults leave the cache unknown rather than equal to the device. The second set finds
        // the value cached and adds nothing.
        c.set(*render_);
        c.set(*render_);
        EXPECT_EQ(RenderStateCalls(c.state), 1);
        render_->SetDefaultStates();
        // SetDefaultStates sends states of its own, which would otherwise be counted along with
        // the set that follows.
        ClearCounts();
        c.set(*render_);
        EXPECT_EQ(RenderStateCalls(c.state), 1);
    }
}

TEST_F(RenderStates, BlendSourceAndDestinationAreCachedApart)
{
    render_->SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
    ClearCounts();
    // Only the destination differs from the cached pair ONE and ZERO, so the source sends nothing
    // and the destination one call. With a single cache entry for the pair, both would be sent
    // again.
    render_->SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ONE);
    EXPECT_EQ(RenderStateCalls(D3DRS_SRCBLEND), 0);
    EXPECT_EQ(RenderStateCalls(D3DRS_DESTBLEND), 1);
    EXPECT_EQ(State().renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ONE));
}

TEST_F(RenderStates, SavedCullModeIsRestoredEvenWhenTheCacheAgrees)
{
    render_->SetCullMode(D3DCULL_CCW);
    render_->SaveCullMode();
    render_->SetCullMode(D3DCULL_NONE);
    render_->RestoreCullMode();
    EXPECT_EQ(render_->cullMode, D3DCULL_CCW);
    EXPECT_EQ(State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    ClearCounts();
    // The cache already holds CCW from the first restore, so SetCullMode would skip this value.
    // RestoreCullMode must send it regardless, which covers a device whose cull mode was changed
    // without the cache knowing.
    render_->RestoreCullMode();
    EXPECT_EQ(RenderStateCalls(D3DRS_CULLMODE), 1);
}

TEST_F(RenderStates, DefaultStateList)
{
    // Gives the z-write cache a known value first, so that the -1 expected at the end can come
    // only from the reset.
    render_->SetZWrite(0);
    render_->SetDefaultStates();
    const DeviceState& s = State();
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } expected[] = {
        {D3DRS_AMBIENT, 0xFF000000u},       {D3DRS_CULLMODE, D3DCULL_CW},         {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},    {D3DRS_FILLMODE, D3DFILL_SOLID},      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_LASTPIXEL, TRUE},            {D3DRS_DITHERENABLE, TRUE},           {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_NORMALIZENORMALS, TRUE},     {D3DRS_LOCALVIEWER, TRUE},            {D3DRS_ALPHAREF, 128},
        {D3DRS_ALPHATESTENABLE, FALSE},     {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_FOGCOLOR, 0xFF000000u},      {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_FOGENABLE, FALSE},
        // The white material without specular switches specular off again.
        {D3DRS_SPECULARENABLE, FALSE},
    };
    for (const auto& e : expected)
        EXPECT_EQ(s.renderStates[e.state], e.value) << "render state " << e.state;
    // The fog distances are floats stored as bits. Fog starts at half the camera's far distance
    // and ends at the far distance itself: a far distance of 1000 would give 500 and 1000.
    EXPECT_FLOAT_EQ(FloatOf(s.renderStates[D3DRS_FOGSTART]), g_CameraFar * 0.5f);
    EXPECT_FLOAT_EQ(FloatOf(s.renderStates[D3DRS_FOGEND]), g_CameraFar);
    for (int stage = 0; stage < 7; ++stage) {
        SCOPED_TRACE(stage);
        const DWORD* ts = s.textureStages[stage];
        // Stage 0 multiplies texture and current colour, and the later stages are off. Their
        // arguments are still expected to be filled in, so switching on a stage's operation later
        // starts from known inputs.
        const DWORD op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        EXPECT_EQ(ts[D3DTSS_COLOROP], op);
        EXPECT_EQ(ts[D3DTSS_ALPHAOP], op);
        EXPECT_EQ(ts[D3DTSS_TEXCOORDINDEX], 0u);
        EXPECT_EQ(ts[D3DTSS_COLORARG0], D3DTA_TEMP);
        EXPECT_EQ(ts[D3DTSS_COLORARG1], D3DTA_TEXTURE);
        EXPECT_EQ(ts[D3DTSS_COLORARG2], D3DTA_CURRENT);
        EXPECT_EQ(ts[D3DTSS_ALPHAARG0], D3DTA_TEMP);
        EXPECT_EQ(ts[D3DTSS_RESULTARG], D3DTA_CURRENT);
        const DWORD* ss = s.samplers[stage];
        EXPECT_EQ(ss[D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(ss[D3DSAMP_MIPFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(ss[D3DSAMP_ADDRESSV], static_cast<DWORD>(D3DTADDRESS_WRAP));
        EXPECT_EQ(ss[D3DSAMP_BORDERCOLOR], 0xFF000000u);
        EXPECT_EQ(ss[D3DSAMP_MIPMAPLODBIAS], 0u);
    }
    EXPECT_EQ(s.material.Diffuse.a, 1.0f);
    EXPECT_EQ(s.material.Ambient.g, 1.0f);
    EXPECT_EQ(s.material.Power, 0.0f);
    // In textureId and zWrite, -1 stands for "not known", which makes the next setter go to the
    // device. The saved cull mode starts as the default CW, so a restore with no save before it
    // returns to the default.
    EXPECT_EQ(render_->textureId, -1);
    EXPECT_EQ(render_->savedCullMode, D3DCULL_CW);
    EXPECT_EQ(render_->zWrite, -1);
}

TEST_F(RenderStates, MaterialSpecularDecidesSpecularEnable)
{
    D3DMATERIAL9 m{};
    // Blue is the one channel set, and it is small: a test of red alone, or one that rounded 0.1
    // down to zero, would leave specular off.
    m.Specular = {0.0f, 0.0f, 0.1f, 0.0f};
    render_->SetMaterial(&m);
    EXPECT_EQ(State().renderStates[D3DRS_SPECULARENABLE], static_cast<DWORD>(TRUE));
    m.Specular = {0.0f, 0.0f, 0.0f, 1.0f}; // alpha alone does not count
    render_->SetMaterial(&m);
    EXPECT_EQ(State().renderStates[D3DRS_SPECULARENABLE], static_cast<DWORD>(FALSE));
}

TEST_F(RenderStates, StageAndSamplerSettersPutEachArgumentInItsPlace)
{
    // After stage and operation, both setters take argument 1, argument 2 and then argument 0, so
    // argument 0 comes last of the three despite its number. The colour setter takes the result
    // register after that; the alpha setter has no such parameter.
    render_->SetColorStage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_TEMP, D3DTA_TEMP);
    render_->SetAlphaStage(1, D3DTOP_MULTIPLYADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_SPECULAR);
    const DWORD* ts = State().textureStages[1];
    EXPECT_EQ(ts[D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(ts[D3DTSS_COLORARG1], D3DTA_CURRENT);
    EXPECT_EQ(ts[D3DTSS_COLORARG2], D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    EXPECT_EQ(ts[D3DTSS_COLORARG0], D3DTA_TEMP);
    EXPECT_EQ(ts[D3DTSS_RESULTARG], D3DTA_TEMP);
    EXPECT_EQ(ts[D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_MULTIPLYADD));
    EXPECT_EQ(ts[D3DTSS_ALPHAARG1], D3DTA_DIFFUSE);
    EXPECT_EQ(ts[D3DTSS_ALPHAARG2], D3DTA_TFACTOR);
    EXPECT_EQ(ts[D3DTSS_ALPHAARG0], D3DTA_SPECULAR);

    // A stage of -1 addresses samplers 0 and 1 together, not the whole set: sampler 2 keeps its
    // default of zero. A stage from 0 up addresses that sampler alone, as the -1.0f on sampler 3
    // shows.
    render_->SetMipBias(2.0f, -1);
    render_->SetMipBias(-1.0f, 3);
    EXPECT_FLOAT_EQ(FloatOf(State().samplers[0][D3DSAMP_MIPMAPLODBIAS]), 2.0f);
    EXPECT_FLOAT_EQ(FloatOf(State().samplers[1][D3DSAMP_MIPMAPLODBIAS]), 2.0f);
    EXPECT_EQ(State().samplers[2][D3DSAMP_MIPMAPLODBIAS], 0u);
    EXPECT_FLOAT_EQ(FloatOf(State().samplers[3][D3DSAMP_MIPMAPLODBIAS]), -1.0f);
}

TEST_F(RenderStates, StageZeroSkipsTheSameIdButOtherStagesDoNot)
{
    // The parameters are id, blending rule, stage and force flag. The second call repeats the id
    // cached for stage 0 and is skipped, so the count stays at 1 until the forced call makes it 2.
    render_->BindTexture(5, 0, 0, 0);
    render_->BindTexture(5, 0, 0, 0);
    EXPECT_EQ(TextureCalls(0), 1);
    EXPECT_EQ(render_->textureId, 5);
    render_->BindTexture(5, 0, 0, 1); // forced
    EXPECT_EQ(TextureCalls(0), 2);

    // The cached id describes stage 0 alone. On stage 1 both calls reach the device, and textureId
    // must stay 5: storing 7 there would make a later bind of 7 to stage 0 be skipped wrongly.
    render_->BindTexture(7, 0, 1, 0);
    render_->BindTexture(7, 0, 1, 0);
    EXPECT_EQ(TextureCalls(1), 2);
    EXPECT_EQ(render_->textureId, 5);

    // Anything that puts another texture on stage 0 behind the id forgets it.
    render_->BindTextureObject(nullptr, 0, 0);
    EXPECT_EQ(render_->textureId, -1);
    // The null bind was the third call on stage 0. As it also reset the id to -1, binding 5 again
    // is not skipped and makes the fourth.
    render_->BindTexture(5, 0, 0, 0);
    EXPECT_EQ(TextureCalls(0), 4);
}

TEST_F(RenderStates, BindingSetsTheBlendingOfItsRule)
{
    // The id equals the cached -1, so the blending rule has to be applied whether or not the
    // texture itself needs binding. Rule 1 blends by source alpha. Rule 0 switches blending off
    // and also sets the factors to ONE and ZERO, so no alpha factors are left behind.
    render_->BindTexture(-1, 1, 0, 0);
    EXPECT_EQ(State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(State().renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State().renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    render_->BindTexture(-1, 0, 0, 0);
    EXPECT_EQ(State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(State().renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(State().renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ZERO));
}

TEST_F(RenderStates, WireframeBindsNoTexturesAndSwitchesBlendingOff)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(render_->device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Both stages are filled directly on the device, so finding them empty later proves that the
    // renderer cleared them.
    render_->device->SetTexture(0, texture);
    render_->device->SetTexture(1, texture);
    // The renderer's own field decides here. It is set directly, so the device's fill state stays
    // solid and has no part in the result.
    render_->fillMode = D3DFILL_WIREFRAME;

    render_->BindTextureObject(texture, 1, 1);
    EXPECT_EQ(State().textures[0], nullptr) << "stage 0 goes empty whatever the stage asked for";
    EXPECT_EQ(State().textures[1], nullptr);
    EXPECT_EQ(State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));

    // Rule 1 would normally switch blending on; wireframe overrides it. The id is not remembered
    // either, as otherwise a bind of 5 after returning to solid fill would be skipped with stage 0
    // still empty.
    render_->BindTexture(5, 1, 0, 0);
    EXPECT_EQ(State().textures[0], nullptr);
    EXPECT_EQ(render_->textureId, -1);
    EXPECT_EQ(State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));

    ScopedTempDir dir;
    WriteTechniqueFile("20", SourceTechniqueFile("20"));
    render_->shaderSM20 = 1;
    ASSERT_EQ(render_->LoadRenderTechniques(), 0);
    render_->SetEffectTexture("texBaseMap1", texture);
    // A non-null marker that is never dereferenced or released. If GetTexture left the variable
    // untouched, the check for null would fail instead of passing by luck.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    render_->effect->GetTexture("texBaseMap1", &bound);
    EXPECT_EQ(bound, nullptr);
    texture->Release();
}

TEST_F(RenderStates, TechniqueFileFollowsTheShaderLevel)
{
    struct Case {
        int vs11, ps14, sm20;
        const char* level;
    };
    // The highest level whose flag is set wins: with all three set the file is "20", without sm20
    // it is "14", with vs11 alone "11", and with none "00".
    const Case cases[] = {{1, 1, 1, "20"}, {1, 1, 0, "14"}, {1, 0, 0, "11"}, {0, 0, 0, "00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A fresh directory for each case, so the file written for the previous level cannot
        // satisfy this one.
        ScopedTempDir dir;
        // Only the level's own file exists: any other choice fails to load.
        WriteTechniqueFile(c.level, SourceTechniqueFile(c.level));
        render_->shaderVS11 = c.vs11;
        render_->shaderPS14 = c.ps14;
        render_->shaderSM20 = c.sm20;
        EXPECT_EQ(render_->LoadRenderTechniques(), 0);
        EXPECT_NE(render_->effect, nullptr);
        // Clears the effect between cases; a leftover one would let the next non-null check pass
        // without a successful load.
        render_->ReleaseEffect();
    }
    ScopedTempDir empty;
    // The flags are still those of the last case, so the loader looks for the "00" file and finds
    // an empty directory.
    g_FileManager = 0;
    g_Files.Init();
    EXPECT_EQ(render_->LoadRenderTechniques(), E_FAIL);
}

TEST_F(RenderStates, BrokenTechniqueFileFailsWithoutFreeingTheRenderer)
{
    ScopedTempDir dir;
    // The text breaks off inside the pass. The file can be found and read, so the failure comes
    // from its content, unlike the absent file of the test above.
    WriteTechniqueFile("20", "corvanta-techniques 1\ntechnique techGlowScreen\n  pass\n");
    render_->shaderSM20 = 1;
    // The failure message goes to stderr. Capture must start before the load and be collected
    // right after it, or the text would not be available to the check.
    testing::internal::CaptureStderr();
    const HRESULT hr = render_->LoadRenderTechniques();
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(render_->effect, nullptr);
    EXPECT_NE(render_->device, nullptr); // the caller decides to free, once
    EXPECT_NE(shown.find("Create render techniques failed!"), std::string::npos) << shown;
}

TEST_F(RenderStates, ReloadedTechniquesTakeTheTechniqueAndTheCubeAgain)
{
    ScopedTempDir dir;
    WriteTechniqueFile("20", SourceTechniqueFile("20"));
    render_->shaderSM20 = 1;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(render_->device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // Set before the load, because the effect has to receive the cube from the renderer: the test
    // never passes it to the effect itself.
    render_->envCubeTexture = cube;
    ASSERT_EQ(render_->LoadRenderTechniques(), 0);
    render_->SetTechnique("techWaterSurface", 0);
    EXPECT_STREQ(render_->effect->GetCurrentTechnique(), "techWaterSurface");

    // As after a device reset: the effect is made anew.
    render_->ReleaseEffect();
    ASSERT_EQ(render_->LoadRenderTechniques(), 0);
    // The same name as before the reload. A renderer that still remembered it as current would
    // skip the call, and the new effect would stay on another technique.
    render_->SetTechnique("techWaterSurface", 0);
    EXPECT_STREQ(render_->effect->GetCurrentTechnique(), "techWaterSurface");
    IDirect3DBaseTexture9* bound = nullptr;
    render_->effect->GetTexture("texCubeMap1", &bound);
    EXPECT_EQ(bound, cube);
    // GetTexture hands out a reference of its own, which has to be given back in addition to the
    // one from creation.
    if (bound)
        bound->Release();
    // The effect goes first because it holds the cube, then the renderer's pointer is cleared, and
    // the last release drops the reference this test got when creating it.
    render_->ReleaseEffect();
    render_->envCubeTexture = nullptr;
    cube->Release();
}

TEST_F(RenderStates, FogRangeReachesDeviceAndEffectAndIsRestored)
{
    ScopedTempDir dir;
    WriteTechniqueFile("20", SourceTechniqueFile("20"));
    render_->shaderSM20 = 1;
    ASSERT_EQ(render_->LoadRenderTechniques(), 0);
    // The range 10 to 20 is saved, overwritten by 1 to 2 and restored. Device and effect are both
    // checked because fixed-function drawing reads the render states while shaders read FogParam,
    // laid out as start, end, 0, 1.
    render_->SetFogRange(10.0f, 20.0f);
    render_->SaveFogRange();
    render_->SetFogRange(1.0f, 2.0f);
    render_->RestoreFogRange();
    EXPECT_FLOAT_EQ(FloatOf(State().renderStates[D3DRS_FOGSTART]), 10.0f);
    EXPECT_FLOAT_EQ(FloatOf(State().renderStates[D3DRS_FOGEND]), 20.0f);
    D3DXVECTOR4 param;
    render_->effect->GetVector("FogParam", &param);
    EXPECT_EQ(param, D3DXVECTOR4(10.0f, 20.0f, 0.0f, 1.0f));
}

TEST_F(RenderStates, PostEffectsWriteTheirRegistersAndNothingBeyond)
{
    ScopedTempDir dir;
    WriteTechniqueFile("20", SourceTechniqueFile("20"));
    render_->shaderSM20 = 1;
    ASSERT_EQ(render_->LoadRenderTechniques(), 0);
    IDirect3DDevice9* d = render_->device;
    ASSERT_EQ(d->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                               &render_->blurTexture, nullptr),
              D3D_OK);
    // 80 bytes hold the four corners of a quad: each vertex is three position floats and two
    // texture coordinates, 20 bytes.
    ASSERT_EQ(d->CreateVertexBuffer(80, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &render_->quadVertexBuffer, nullptr),
              D3D_OK);
    // Fills the first eight registers of both shader kinds with nines, so a register that a draw
    // does not write still shows 9 afterwards.
    const float junk[8][4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9},
                              {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    d->SetVertexShaderConstantF(0, &junk[0][0], 8);
    d->SetPixelShaderConstantF(0, &junk[0][0], 8);
    // g_Blur is a global setting, so its value is kept and put back after the draw.
    const int blur = g_Blur;
    g_Blur = 1;
    render_->blurReady = 1;
    render_->motionBlur = 0.5f;
    render_->DrawMotionBlur();
    g_Blur = blur;
    // A reference to the live device state, not a snapshot: the checks after DrawSmoothSurface
    // read what that later draw left behind.
    const DeviceState& s = State();
    // Comes to -0.004. The same product is expected in x of vertex register 0 and in y of pixel
    // register 1.
    const float m = 0.5f * -0.008f;
    EXPECT_FLOAT_EQ(s.vsConstantsF[0][0], m);
    EXPECT_FLOAT_EQ(s.vsConstantsF[0][3], 0.0f);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(s.vsConstantsF[r][0], 0.0f) << "c" << r;
    EXPECT_EQ(s.vsConstantsF[4][0], 9.0f); // four registers, not more
    EXPECT_FLOAT_EQ(s.psConstantsF[0][0], 3.0f);
    EXPECT_FLOAT_EQ(s.psConstantsF[1][1], m);
    EXPECT_EQ(s.psConstantsF[2][0], 0.0f);
    EXPECT_EQ(s.psConstantsF[4][0], 9.0f);
    EXPECT_STREQ(render_->technique, "techMotionBlur");
    EXPECT_EQ(s.samplers[0][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
    // The effect puts its own texture on stage 0, so the cached id must be forgotten or the next
    // bind of that id would be skipped.
    EXPECT_EQ(render_->textureId, -1);

    render_->DrawSmoothSurface(render_->blurTexture, nullptr, 0.004f, 0.25f);
    const float o = 0.004f;
    // With o = 0.004 the four pairs are (0.002, -0.002), (-0.002, 0.002), (0.006, 0.002) and
    // (0.002, 0.006). They belong in vertex registers 32 to 35, apart from the low registers used
    // by the motion blur.
    const float offsets[4][2] = {{0.5f * o, -0.5f * o}, {-0.5f * o, 0.5f * o}, {1.5f * o, 0.5f * o}, {0.5f * o, 1.5f * o}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(s.vsConstantsF[32 + r][0], offsets[r][0]);
        EXPECT_FLOAT_EQ(s.vsConstantsF[32 + r][1], offsets[r][1]);
    }
    EXPECT_FLOAT_EQ(s.psConstantsF[0][0], 0.25f);
    EXPECT_EQ(s.psConstantsF[0][3], 0.0f);
    // The one source texture is bound to all four stages, matching the four offsets.
    for (int st = 0; st < 4; ++st)
        EXPECT_EQ(s.textures[st], render_->blurTexture);
    EXPECT_STREQ(render_->technique, "techSmoothSurface");

    render_->blurTexture->Release();
    render_->quadVertexBuffer->Release();
    // The renderer's pointers are cleared after the release so that its destruction does not meet
    // freed objects.
    render_->blurTexture = nullptr;
    render_->quadVertexBuffer = nullptr;
}

TEST_F(RenderStates, FailedFrameCopyTurnsTheBlurOffForGood)
{
    IDirect3DDevice9* d = render_->device;
    ASSERT_EQ(d->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                               &render_->blurTexture, nullptr),
              D3D_OK);
    ScopedTempDir dir; // SaveConfig writes Game.ini here
    // Queues one failure for the device's next StretchRect, the copy of the frame into the blur
    // texture.
    NullD3D9().stretchResults.push_back(D3DERR_INVALIDCALL);
    const int blur = g_Blur;
    g_Blur = 1;
    render_->blurReady = 1;
    render_->motionBlur = 0.5f;
    render_->DrawMotionBlur();
    // Switching off the setting itself, rather than skipping one frame, keeps later frames from
    // trying the copy again.
    EXPECT_EQ(g_Blur, 0);
    g_Blur = blur;
    render_->blurTexture->Release();
    render_->blurTexture = nullptr;
}

} // namespace
