/*
 * Runs CD3DRender against the null Direct3D adapter and checks start-up, fallbacks, render
 * targets, lost-device handling and a few small helpers. A test scripts the adapter through the
 * fields of NullD3D9(), such as modes, caps and queued results, then calls the renderer and
 * compares its public fields, the settings globals and the adapter's call log. The script has to
 * be in place before the step that reads it: CreateD3D comes first, CreateDevice second.
 * RenderTest prepares an unstarted renderer and checks for leaks at the end; PresentTest adds a
 * started device for the per-frame tests.
 */
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/FileManager.h"
#include "platform/Backend.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "platform/timer/Timer.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Creation flags expected on the hardware attempts of the fallback test; kMixed is what the
// renderer tries next with the same swap effect.
constexpr DWORD kHardware = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
constexpr DWORD kMixed = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;

// A fresh null adapter that records the device calls these tests read.
void ResetRecordingNullD3D9()
{
    ResetNullD3D9();
    // Calls and the log comparisons below depend on this, so a test that needs a new adapter
    // halfway through calls this function and not ResetNullD3D9 alone.
    NullD3D9().recordCalls = true;
}

// The renderer is built but not started, so a test can still change the adapter and the settings
// before calling Start or the two steps separately.
class RenderTest : public ::testing::Test {
protected:
    // The globals outlive a test, and some tests leave them changed: the failed reset leaves
    // g_Quit at 1. They are therefore put back before the renderer is built.
    void SetUp() override
    {
        ResetRecordingNullD3D9();
        SetAllRenderPassesOn();
        g_EditorMode = 0;
        g_Quit = 0;
        MountShippedTechniques();
        render = std::make_unique<CD3DRender>();
    }
    // Frees first and counts afterwards, so whatever is still alive is a leak. FreeD3DRender has
    // to accept a renderer that was never started, as in the mouse test, and one that the test
    // already freed.
    void TearDown() override
    {
        render->FreeD3DRender();
        EXPECT_EQ(NullD3D9().liveDevices, 0);
        EXPECT_EQ(NullD3D9().liveObjects, 0);
        EXPECT_EQ(CountNullLiveResources(), 0);
        g_Files.Shutdown();
        g_FileManager = 1;
    }
    // Both start steps; true when both succeeded.
    bool Start()
    {
        // The && keeps CreateDevice from running after a failed CreateD3D.
        return render->CreateD3D(1) == 0 && render->CreateDevice(nullptr, 1) == 0;
    }
    // A missing file gives an empty string, so a test that searches it fails on its expectation.
    std::string Ini() const
    {
        std::ifstream in(dir.File("Game.ini"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Compares whole log entries and not just their beginnings: "Present" finds entries that are
    // exactly that, while "CreateTexture" would not find "CreateTexture 512x512".
    int Calls(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(NullD3D9().calls.begin(), NullD3D9().calls.end(),
                                              [&](const std::string& c) { return c == prefix; }));
    }

    // Members are destroyed in reverse order, so the renderer goes while the temporary directory
    // and the null backend are still in place.
    ScopedVideoBackend video{VideoBackend::Null};
    ScopedTempDir dir;
    std::unique_ptr<CD3DRender> render;
};

// The format is fixed, so modes in these tests differ in size and refresh rate only.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz) { return {w, h, hz, D3DFMT_X8R8G8B8}; }

// Six modes share three sizes, so the table holds 640x480, 800x600 and 1024x768. The desktop is
// 800x600, which is why index 1 is expected.
TEST_F(RenderTest, ModeTableFoldsRefreshRatesAndPicksTheDesktopSize)
{
    NullD3D9().modes = {Mode(640, 480, 60), Mode(640, 480, 72), Mode(640, 480, 75), Mode(800, 600, 60),
                        Mode(800, 600, 85), Mode(1024, 768, 60)};
    NullD3D9().desktop = Mode(800, 600, 60);
    ASSERT_EQ(render->CreateD3D(1), 0);
    ASSERT_EQ(render->videoModeCount, 3);
    EXPECT_EQ(render->videoModes[0].Width, 640u);
    EXPECT_EQ(render->videoModes[0].RefreshRate, 60u) << "the first refresh rate of a size stays";
    EXPECT_EQ(render->videoModes[1].RefreshRate, 60u);
    EXPECT_EQ(g_VideoMode, 1);
    EXPECT_NE(Ini().find("Mode=1"), std::string::npos) << "Game.ini is rewritten on a successful start";
}

// The adapter's default modes fill indices 0 to 2, so 2 is the last entry. The chosen index must
// also reach Game.ini, not just g_VideoMode.
TEST_F(RenderTest, ModesOutsideTheTableBecomeTheLastEntry)
{
    struct Case {
        int mode;
        UINT desktopWidth;
        int expected;
    } cases[] = {
        {kDesktopVideoMode, 1280, 2}, // no mode has the desktop size: the largest
        {7, 1024, 2},                 // past the end
        {-3, 1024, 2},                // negative
        {1, 1024, 1},
    };
    for (const Case& c : cases) {
        // Each row starts from a new adapter and ends with FreeD3DRender, so no row sees the
        // desktop size of the one before.
        ResetRecordingNullD3D9();
        // The height follows from a 4:3 shape: 1280 gives 960 and 1024 gives 768.
        NullD3D9().desktop = Mode(c.desktopWidth, c.desktopWidth * 3 / 4, 60);
        // Set again for each row, because CreateD3D replaces an index it cannot use.
        g_VideoMode = c.mode;
        ASSERT_EQ(render->CreateD3D(1), 0);
        EXPECT_EQ(g_VideoMode, c.expected) << "mode " << c.mode;
        EXPECT_NE(Ini().find("Mode=" + std::to_string(c.expected)), std::string::npos);
        render->FreeD3DRender();
    }
}

// The table takes the first 512 sizes in adapter order. Its last entry is index 511 with width 320
// + 511 = 831, and the remaining 88 sizes are left out.
TEST_F(RenderTest, ModeTableHoldsAtMost512Sizes)
{
    NullD3D9().modes.clear();
    // The width changes with each step, so these are 600 different sizes and not refresh rates
    // that would be folded into one entry.
    for (UINT i = 0; i < 600; ++i)
        NullD3D9().modes.push_back(Mode(320 + i, 240, 60));
    ASSERT_EQ(render->CreateD3D(1), 0);
    EXPECT_EQ(render->videoModeCount, CD3DRender::kMaxVideoModes);
    EXPECT_EQ(g_VideoMode, CD3DRender::kMaxVideoModes - 1);
    EXPECT_EQ(render->videoModes[511].Width, 320u + 511);
}

// The adapter accepts R5G6B5 alone, which forces the renderer through its list of candidates until
// it reaches that one.
TEST_F(RenderTest, DeviceFormatIsTheFirstThatPasses)
{
    NullD3D9().deviceFormats = {D3DFMT_R5G6B5};
    ASSERT_EQ(render->CreateD3D(1), 0);
    EXPECT_EQ(render->deviceFormat, D3DFMT_R5G6B5);
    // The numbers are D3DFORMAT values, 23 being D3DFMT_R5G6B5. The whole log is compared, so the
    // order matters, the repeated 22 included, and any further recorded call during CreateD3D
    // would fail the test.
    const std::vector<std::string> expected = {"CheckDeviceType 22", "CheckDeviceType 22", "CheckDeviceType 20",
                                               "CheckDeviceType 23"};
    EXPECT_EQ(NullD3D9().calls, expected);
}

// A failed step has to clean up after itself: the blocks go straight to the next CreateD3D on the
// same renderer, with no FreeD3DRender between them. The first three failures hit CreateD3D, the
// last two CreateDevice.
TEST_F(RenderTest, StartFailuresFreeEverythingAndReport)
{
    NullD3D9().failCreate = true;
    EXPECT_EQ(render->CreateD3D(1), -1);
    ResetRecordingNullD3D9();
    NullD3D9().deviceFormats.clear();
    EXPECT_EQ(render->CreateD3D(1), -1);
    EXPECT_EQ(render->direct3D, nullptr);
    ResetRecordingNullD3D9();
    NullD3D9().modes.clear();
    EXPECT_EQ(render->CreateD3D(1), -1);
    EXPECT_EQ(render->direct3D, nullptr);

    // Missing depth formats do not matter to the first step, so CreateD3D succeeds and the failure
    // shows in CreateDevice, which must then give up the direct3D object made earlier.
    ResetRecordingNullD3D9();
    NullD3D9().depthFormats.clear();
    ASSERT_EQ(render->CreateD3D(1), 0);
    EXPECT_EQ(render->CreateDevice(nullptr, 1), -1);
    EXPECT_EQ(render->direct3D, nullptr);

    ResetRecordingNullD3D9();
    NullD3D9().capsResult = D3DERR_NOTAVAILABLE;
    ASSERT_EQ(render->CreateD3D(1), 0);
    EXPECT_EQ(render->CreateDevice(nullptr, 1), -1);
    EXPECT_EQ(render->direct3D, nullptr);
}

// First means first in the renderer's own order: the adapter lists D16 ahead of D24X8, yet D24X8
// is chosen.
TEST_F(RenderTest, DepthFormatIsTheFirstThatMatches)
{
    NullD3D9().depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    ASSERT_TRUE(Start());
    EXPECT_EQ(render->presentParams.AutoDepthStencilFormat, D3DFMT_D24X8);
}

// Within a swap effect the renderer tries hardware and then mixed vertex processing, and it moves
// from flip to copy to discard. The adapter logs each attempt, and the rows list the expected
// attempts in full.
TEST_F(RenderTest, DeviceCreationFallsBackInItsOrder)
{
    struct Case {
        const char* name;
        UINT maxBackBuffers;
        int failures;
        bool created;
        std::vector<NullCreateAttempt> attempts;
    };
    // In the row with maxBackBuffers 1 no failure is queued. The first try asks for two back
    // buffers, and the retry keeps the flags and the swap effect and asks for one. The copy and
    // discard attempts use a single back buffer throughout.
    const std::vector<Case> cases = {
        {"first try", 3, 0, true, {{kHardware, 2, D3DSWAPEFFECT_FLIP}}},
        {"lowered back-buffer count", 1, 0, true, {{kHardware, 2, D3DSWAPEFFECT_FLIP}, {kHardware, 1, D3DSWAPEFFECT_FLIP}}},
        {"mixed", 3, 1, true, {{kHardware, 2, D3DSWAPEFFECT_FLIP}, {kMixed, 2, D3DSWAPEFFECT_FLIP}}},
        {"copy",
         3,
         3,
         true,
         {{kHardware, 2, D3DSWAPEFFECT_FLIP},
          {kMixed, 2, D3DSWAPEFFECT_FLIP},
          {kHardware, 1, D3DSWAPEFFECT_COPY},
          {kMixed, 1, D3DSWAPEFFECT_COPY}}},
        {"nothing works",
         3,
         6,
         false,
         {{kHardware, 2, D3DSWAPEFFECT_FLIP},
          {kMixed, 2, D3DSWAPEFFECT_FLIP},
          {kHardware, 1, D3DSWAPEFFECT_COPY},
          {kMixed, 1, D3DSWAPEFFECT_COPY},
          {kHardware, 1, D3DSWAPEFFECT_DISCARD},
          {kMixed, 1, D3DSWAPEFFECT_DISCARD}}},
    };
    for (const Case& c : cases) {
        ResetRecordingNullD3D9();
        NullD3D9().maxBackBuffers = c.maxBackBuffers;
        // One queued result is used up per creation attempt, and attempts after the queue is empty
        // succeed. Three failures therefore use up both flip attempts and the hardware copy
        // attempt, and mixed copy works.
        for (int i = 0; i < c.failures; ++i)
            NullD3D9().createResults.push_back(D3DERR_NOTAVAILABLE);
        ASSERT_EQ(render->CreateD3D(1), 0) << c.name;
        const HRESULT hr = render->CreateDevice(nullptr, 1);
        EXPECT_EQ(hr == 0, c.created) << c.name;
        if (!c.created) {
            EXPECT_EQ(hr, D3DERR_NOTAVAILABLE) << "the last code";
            EXPECT_EQ(render->direct3D, nullptr);
        }
        // A reference to the adapter's own list, so it has to be read before the next row resets
        // the adapter.
        const auto& got = NullD3D9().createAttempts;
        // Has to be an ASSERT: the loop below indexes c.attempts by the size of the adapter's
        // list.
        ASSERT_EQ(got.size(), c.attempts.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].flags, c.attempts[i].flags) << c.name << " attempt " << i;
            EXPECT_EQ(got[i].backBufferCount, c.attempts[i].backBufferCount) << c.name << " attempt " << i;
            EXPECT_EQ(got[i].swapEffect, c.attempts[i].swapEffect) << c.name << " attempt " << i;
        }
        render->FreeD3DRender();
    }
}

// Mode 1 of the default adapter is 800x600, the size at which both scales are 1.
TEST_F(RenderTest, PresentParametersFollowTheChosenMode)
{
    g_VideoMode = 1;
    ASSERT_TRUE(Start());
    const D3DPRESENT_PARAMETERS& p = render->presentParams;
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_FLOAT_EQ(render->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(render->scaleY, 1.0f);
    EXPECT_FLOAT_EQ(render->screenWidth, 800.0f);
}

// The scales are the mode's size over 800x600. Mode 2 is 1024x768, giving 1024 / 800 = 1.28 and
// 768 / 600 = 1.28, while editor mode keeps both at 1 for the same mode.
TEST_F(RenderTest, ScalesAreOneInEditorMode)
{
    g_VideoMode = 2;
    g_EditorMode = 1;
    ASSERT_TRUE(Start());
    EXPECT_FLOAT_EQ(render->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(render->scaleY, 1.0f);
    render->FreeD3DRender();
    g_EditorMode = 0;
    // Asks for the same mode as the first start, so the editor flag is the one setting that
    // differs.
    g_VideoMode = 2;
    ASSERT_TRUE(Start());
    EXPECT_FLOAT_EQ(render->scaleX, 1.28f);
    EXPECT_FLOAT_EQ(render->scaleY, 1.28f);
}

// The last row shows that pixel shader 2.0 does not help without vertex shaders: all flags stay 0
// and shadows are turned off. With shaders 1.1 and 1.4, water drops from 2 to 1 and glow and blur
// from 1 to 0, while shadows keep their 3.
TEST_F(RenderTest, ShaderVersionsSetTheFlagsAndLowerTheMaxima)
{
    struct Case {
        DWORD vs, ps;
        int vs11, ps14, sm20;
        int maxWater, maxGlow, maxShadows;
    } cases[] = {
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 1, 1, 1, 2, 1, 3},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), 1, 1, 0, 1, 0, 3},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 1), 1, 0, 0, 1, 0, 3},
        {0, D3DPS_VERSION(2, 0), 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ResetRecordingNullD3D9();
        // Starting the renderer lowers these globals and does not raise them again, so without
        // fresh values the limits of one row would carry over into the next.
        g_MaxShadows = 3;
        g_MaxGlow = g_MaxBlur = 1;
        g_MaxWater = 2;
        g_Shadows = 3;
        g_Glow = g_Blur = 1;
        // Written after the reset, which brings a fresh adapter, and before Start, which reads the
        // caps.
        NullD3D9().caps.VertexShaderVersion = c.vs;
        NullD3D9().caps.PixelShaderVersion = c.ps;
        ASSERT_TRUE(Start());
        EXPECT_EQ(render->shaderVS11, c.vs11);
        EXPECT_EQ(render->shaderPS14, c.ps14);
        EXPECT_EQ(render->shaderSM20, c.sm20);
        EXPECT_EQ(g_MaxWater, c.maxWater);
        EXPECT_EQ(g_MaxGlow, c.maxGlow);
        EXPECT_EQ(g_MaxBlur, c.maxGlow);
        EXPECT_EQ(g_MaxShadows, c.maxShadows);
        // Clamped settings decide which targets exist.
        EXPECT_EQ(render->shadowTargets[0] != nullptr, c.maxShadows > 0);
        EXPECT_EQ(render->glowReady, c.maxGlow);
        EXPECT_EQ(render->blurTexture != nullptr, c.maxGlow > 0);
        EXPECT_EQ(render->perStageConstant, 1);
        render->FreeD3DRender();
    }
}

// Checks what a start with the passes on creates, by counting exact log entries, then looks at one
// shadow target and at the contents of the quad buffer.
TEST_F(RenderTest, TargetsAndBaseResourcesHaveTheirSizes)
{
    ASSERT_TRUE(Start());
    const auto& calls = NullD3D9().calls;
    const auto count = [&](const std::string& s) { return std::count(calls.begin(), calls.end(), s); };
    EXPECT_EQ(count("CreateTexture 512x512"), 2); // reflection and blur
    EXPECT_EQ(count("CreateCubeTexture 256"), 1);
    EXPECT_EQ(count("CreateTexture 1024x1024"), 3);
    EXPECT_EQ(count("CreateDepthStencilSurface 1024x1024"), 1);
    EXPECT_EQ(count("CreateDepthStencilSurface 512x512"), 1);
    EXPECT_EQ(count("CreateTexture 256x256"), 2);
    EXPECT_EQ(count("CreateVertexBuffer 240000"), 1);
    EXPECT_EQ(count("CreateVertexBuffer 60000"), 1);
    EXPECT_EQ(count("CreateIndexBuffer 15000"), 1);
    EXPECT_EQ(count("CreateIndexBuffer 7500"), 1);
    // The full-screen quad: 4 vertices of 5 floats at 4 bytes each make 80 bytes.
    EXPECT_EQ(count("CreateVertexBuffer 80"), 1);

    D3DSURFACE_DESC d{};
    render->shadowTargets[2]->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(render->glowReady, 1);
    EXPECT_EQ(render->blurReady, 1);

    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    ASSERT_EQ(render->quadVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const float* q = static_cast<const float*>(data);
    // Four vertices of x, y, z, u, v. They run top left, bottom left, top right, bottom right,
    // which is triangle strip order over the clip range -1 to 1, with v growing downwards.
    const float expected[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(q[i], expected[i]) << "float " << i;
    render->quadVertexBuffer->Unlock();
    EXPECT_EQ(render->lightMapTexture, -1) << "no texture loader yet";
}

// The ready flags do not promise that the textures exist, so the draw methods have to check the
// textures themselves. The first half makes the glow textures fail, the second turns blur on after
// its target was skipped.
TEST_F(RenderTest, PostEffectsStayReadyAndDrawOnlyWithTheirTextures)
{
    // Hits both glow textures, which are 256 wide. The cube target has the same edge but another
    // resource type, so it is still made.
    NullD3D9().failResource = [](D3DRESOURCETYPE type, UINT w, UINT, DWORD) {
        return type == D3DRTYPE_TEXTURE && w == 256;
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(render->glowReady, 1);
    EXPECT_EQ(render->glowTextures[0], nullptr);
    EXPECT_EQ(render->glowTextures[1], nullptr);
    EXPECT_EQ(render->blurReady, 1);
    NullD3D9().calls.clear();
    render->DrawGlow();
    EXPECT_EQ(Calls("StretchRect"), 0) << "no glow without its textures";
    EXPECT_EQ(g_Glow, 1) << "and the setting stays on";

    // With the hook gone, the missing blurTexture below comes from g_Blur being 0 when the targets
    // are made.
    NullD3D9().failResource = nullptr;
    g_Glow = 0;
    g_Blur = 0;
    render->ReleaseRenderTargets();
    EXPECT_EQ(render->blurReady, 1) << "released targets keep the flags";
    render->CreateRenderTargets();
    EXPECT_EQ(render->blurReady, 1);
    EXPECT_EQ(render->blurTexture, nullptr);
    g_Blur = 1;
    render->motionBlur = 0.5f;
    NullD3D9().calls.clear();
    render->DrawMotionBlur();
    EXPECT_EQ(Calls("StretchRect"), 0) << "a blur turned on after the targets were made waits for them";
    EXPECT_EQ(g_Blur, 1);
}

// Starts the device for tests that work frame by frame with PresentFrame.
class PresentTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // rely on a live device.
        ASSERT_TRUE(Start());
        // Drops the entries of the start, so Calls counts what the frames did.
        NullD3D9().calls.clear();
    }
};

// The first frame learns of the loss from Present. The next two ask TestCooperativeLevel, hear
// that the device is still lost and stop there, which is why Present stays at one call and Reset
// at none.
TEST_F(PresentTest, LostDeviceIsTestedEachFrameAndNothingIsPresented)
{
    NullD3D9().presentResults = {D3DERR_DEVICELOST};
    render->triangleCount[0] = 7;
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(render->deviceLost, 1);
    EXPECT_FALSE(render->BeginScene()) << "nothing draws while the device is lost";
    // One answer for each of the two frames below.
    NullD3D9().cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICELOST};
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(Calls("TestCooperativeLevel"), 2);
    EXPECT_EQ(Calls("Present"), 1);
    EXPECT_EQ(Calls("Reset"), 0);
    EXPECT_NE(render->reflectionTarget, nullptr) << "targets stay until a reset is possible";
}

// D3DERR_DEVICENOTRESET means that the device can be reset now. That PresentFrame resets it,
// rebuilds the targets and returns 0 without presenting; the following frame brings the Present
// count to 2.
TEST_F(PresentTest, ResetRebuildsTheTargetsAndSkipsThatFrame)
{
    NullD3D9().presentResults = {D3DERR_DEVICELOST};
    render->PresentFrame();
    NullD3D9().cooperativeResults = {D3DERR_DEVICENOTRESET};
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(Calls("Reset"), 1);
    EXPECT_EQ(Calls("Present"), 1) << "the frame of the reset is not presented";
    EXPECT_EQ(render->deviceLost, 0);
    EXPECT_NE(render->reflectionTarget, nullptr);
    EXPECT_NE(render->quadVertexBuffer, nullptr);
    EXPECT_EQ(render->glowReady, 1);
    EXPECT_EQ(render->textureId, -1);
    EXPECT_TRUE(render->BeginScene());
    render->EndScene();
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(Calls("Present"), 2);
}

// A reset that reports the device lost again is not an error: the frame returns 0, deviceLost
// stays set and the targets stay released until a later frame tries again.
TEST_F(PresentTest, ResetLostAgainKeepsTheFrameFromDrawing)
{
    NullD3D9().presentResults = {D3DERR_DEVICELOST};
    render->PresentFrame();
    // Two answers but one reset result: the first reset reports the loss, and the second finds the
    // queue empty and succeeds.
    NullD3D9().cooperativeResults = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    NullD3D9().resetResults = {D3DERR_DEVICELOST};
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(render->deviceLost, 1);
    EXPECT_EQ(render->reflectionTarget, nullptr);
    EXPECT_EQ(render->glowTextures[0], nullptr);
    EXPECT_FALSE(render->BeginScene());
    // The next reset works: the device refuses it if anything of the default pool were still held.
    EXPECT_EQ(render->PresentFrame(), 0);
    EXPECT_EQ(Calls("Reset"), 2);
    EXPECT_EQ(render->deviceLost, 0);
    EXPECT_NE(render->reflectionTarget, nullptr);
    EXPECT_EQ(g_Quit, 0);
}

// Unlike a repeated loss, any other reset failure such as E_FAIL is final: PresentFrame returns
// the code, sets g_Quit and prints a message. BeginScene must refuse to draw even though the
// device pointer is still there.
TEST_F(PresentTest, FailedResetEndsTheProgram)
{
    NullD3D9().presentResults = {D3DERR_DEVICELOST};
    render->PresentFrame();
    NullD3D9().cooperativeResults = {D3DERR_DEVICENOTRESET};
    NullD3D9().resetResults = {E_FAIL};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(render->PresentFrame(), E_FAIL);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_Quit, 1);
    EXPECT_NE(err.find("application can't restore it!"), std::string::npos);
    EXPECT_NE(render->device, nullptr) << "the renderer is freed at exit, not under the frame";
    EXPECT_FALSE(render->BeginScene());
}

// Both cases reset successfully and then fail while rebuilding. A missing render target just costs
// its effect, while missing techniques stop the program. The cases share one renderer, so the loop
// puts back what it changes.
TEST_F(PresentTest, AfterAResetOnlyMissingTechniquesEndTheProgram)
{
    const struct Case {
        const char* what;
        bool targetFails, techniquesGone;
    } cases[] = {
        {"the reflection target cannot be made again", true, false},
        {"the technique file is gone", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, because a case that ends the program leaves it at 1.
        g_Quit = 0;
        NullD3D9().presentResults = {D3DERR_DEVICELOST};
        render->PresentFrame();
        NullD3D9().cooperativeResults = {D3DERR_DEVICENOTRESET};
        NullD3D9().failResource = nullptr;
        if (c.targetFails)
            NullD3D9().failResource = [](D3DRESOURCETYPE type, UINT w, UINT, DWORD) {
                // The width of 512 matches the reflection and the blur texture, so both are
                // expected to be null, while the cube target is made.
                return type == D3DRTYPE_TEXTURE && w == 512;
            };
        if (c.techniquesGone)
            g_Files.Shutdown();
        ::testing::internal::CaptureStderr();
        const HRESULT hr = render->PresentFrame();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Removed right after the frame, so resources created later are not refused.
        NullD3D9().failResource = nullptr;
        EXPECT_NE(render->device, nullptr) << "the renderer is freed at exit, not under the frame";
        if (c.techniquesGone) {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(g_Quit, 1);
            EXPECT_NE(err.find("application can't restore it!"), std::string::npos);
            EXPECT_FALSE(render->BeginScene());
            // The files have to be available again before CreateRenderTargets runs.
            g_Files.Init();
            render->CreateRenderTargets(); // the next case starts from a whole renderer
        } else {
            EXPECT_EQ(hr, 0);
            EXPECT_EQ(g_Quit, 0);
            EXPECT_EQ(err, "");
            EXPECT_EQ(render->reflectionTarget, nullptr);
            EXPECT_EQ(render->blurTexture, nullptr) << "the blur's target has the same size";
            EXPECT_NE(render->cubeTarget, nullptr) << "the other targets are made again";
            EXPECT_NE(render->quadVertexBuffer, nullptr);
            EXPECT_NE(render->effect, nullptr);
            EXPECT_TRUE(render->BeginScene()) << "the game goes on without the reflection";
            render->EndScene();
            // Clears the log so the count below covers one frame, without the failed Present that
            // began the case.
            NullD3D9().calls.clear();
            EXPECT_EQ(render->PresentFrame(), 0);
            EXPECT_EQ(Calls("Present"), 1);
        }
    }
}

// A Present failure other than a lost device does not stop the frames: PresentFrame returns 0 and
// clears the triangle counts. The message is printed at the start of a run of failures, so the
// five results give it on frames 1 and 5.
TEST_F(PresentTest, PersistentPresentFailureReportsOnce)
{
    NullD3D9().presentResults = {E_FAIL, E_FAIL, E_FAIL, D3D_OK, E_FAIL};
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        render->triangleCount[1] = 5;
        EXPECT_EQ(render->PresentFrame(), 0);
        EXPECT_EQ(render->triangleCount[1], 0) << "the frame counts as presented";
    }
    // The fourth frame succeeds and ends the run; the fifth fails and starts a new one.
    render->PresentFrame();
    render->PresentFrame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    size_t n = 0;
    // Counts the occurrences by searching again one character past the last hit.
    for (size_t at = err.find("Present frame failed!"); at != std::string::npos;
         at = err.find("Present frame failed!", at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << "once for the run of failures, once more after a success";
}

// The lower bound of 10 shows that there was something to free. Pointers must be null afterwards
// as well, because TearDown calls FreeD3DRender a second time.
TEST_F(RenderTest, FreeReleasesEverythingItMade)
{
    ASSERT_TRUE(Start());
    EXPECT_GT(CountNullLiveResources(), 10);
    render->FreeD3DRender();
    EXPECT_EQ(render->device, nullptr);
    EXPECT_EQ(render->reflectionTarget, nullptr);
    EXPECT_EQ(render->lightSpriteBatch.vertexBuffer, nullptr);
    EXPECT_EQ(CountNullLiveResources(), 0);
    EXPECT_EQ(NullD3D9().liveDevices, 0);
}

// Reads the state held by the null device and not just the renderer's own fields, so a toggle that
// changed a field without calling the device would fail. Toggling the wireframe twice returns to
// solid.
TEST_F(RenderTest, TogglesReachTheDevice)
{
    ASSERT_TRUE(Start());
    const DeviceState* s = GetNullDeviceState(render->device);
    render->ToggleWireframe();
    EXPECT_EQ(s->renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_WIREFRAME));
    render->ToggleWireframe();
    EXPECT_EQ(render->fillMode, D3DFILL_SOLID);
    EXPECT_EQ(s->renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_SOLID));
    render->ToggleFlatShading();
    EXPECT_EQ(s->renderStates[D3DRS_SHADEMODE], static_cast<DWORD>(D3DSHADE_FLAT));
}

// In each view the face's axis must become +z, the viewing direction, and its up vector +y. Face
// 2, for example, looks along +y, so its up vector has to be another axis, here -z. The renderer
// needs no start for this.
TEST_F(RenderTest, CubeFaceViewsLookAlongTheFaceAxes)
{
    const D3DXVECTOR3 axis[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const D3DXVECTOR3 up[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    // Direct3D multiplies row vectors from the left, so each result component uses one column of
    // the matrix. The translation row is left out, because these are directions.
    const auto apply = [](const D3DXMATRIX& m, const D3DXVECTOR3& v) {
        return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                           v.x * m._13 + v.y * m._23 + v.z * m._33);
    };
    for (int f = 0; f < 6; ++f) {
        D3DXMATRIX m;
        ASSERT_EQ(render->GetCubeFaceView(&m, f), &m);
        const D3DXVECTOR3 forward = apply(m, axis[f]);
        const D3DXVECTOR3 upward = apply(m, up[f]);
        EXPECT_NEAR(forward.z, 1.0f, 1e-6f) << "face " << f;
        EXPECT_NEAR(upward.y, 1.0f, 1e-6f) << "face " << f;
        EXPECT_EQ(m._41, 0.0f);
    }
}

// A global, because the time source is a plain function and cannot carry state of its own.
std::uint32_t g_FakeClock = 0;
std::uint32_t FakeClock() { return g_FakeClock; }

// The rate is the number of calls since the last stamp over the elapsed milliseconds. After the
// stamp come 49 calls at +500 ms and one at +1250 ms, so the fiftieth yields 50 * 1000 / 1250 =
// 40. It also stamps again, so the call 500 ms later still returns 40.
TEST_F(RenderTest, FramesPerSecondOverTheLastStamp)
{
    ScopedTimeSource clock(FakeClock);
    g_FakeClock = 1000000;
    render->GetFPS(); // stamps
    g_FakeClock += 500;
    float fps = 0.0f;
    for (int i = 0; i < 49; ++i)
        fps = render->GetFPS();
    const float before = fps;
    g_FakeClock += 750;
    fps = render->GetFPS();
    EXPECT_NEAR(fps, 40.0f, 1e-3f);
    EXPECT_LT(before, 1.0f) << "a call within the second returns the previous value";
    g_FakeClock += 500;
    EXPECT_NEAR(render->GetFPS(), 40.0f, 1e-3f);

    // Started again, the renderer counts from nothing: within a second it shows no rate of the start before.
    render->FreeD3DRender();
    ASSERT_TRUE(Start());
    // Only 100 ms pass, too little for a new rate, so a leftover 40 from before the restart would
    // show here.
    g_FakeClock += 100;
    EXPECT_LT(render->GetFPS(), 1.0f);
}

// 400.9 becomes 400 and 299.5 becomes 299, where rounding would give 401 and 300.
TEST_F(RenderTest, MousePositionIsTruncated)
{
    render->SetMousePos(400.9f, 299.5f);
    EXPECT_EQ(g_MouseX, 400);
    EXPECT_EQ(g_MouseY, 299);
}

} // namespace
