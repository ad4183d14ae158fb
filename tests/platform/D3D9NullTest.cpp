/*
 * Exercises a Direct3D 9 device that keeps its state in memory, so that code using it can run and
 * be examined without a display. Each fixture test gets a fresh 320x240 device, drives it through
 * the ordinary interfaces, and then inspects either the returned codes or the device's recorded
 * calls and state. The switches and logs are shared through NullD3D9(), so they are reset before
 * the device is created. After each fixture test, no device or resource may be left alive, which
 * makes every one of them a check on reference counts too.
 */
#include "platform/Backend.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because the controls are global, and recording has to be on before
        // Direct3DCreate9 for the log to include the creation.
        ResetNullD3D9();
        NullD3D9().recordCalls = true;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 320;
        p.BackBufferHeight = 240;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // The parameters are kept in the fixture because a test can change them and hand them to
        // Reset later.
        params = p;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an assertion in SetUp fails, and device is still null if
        // CreateDevice was refused.
        if (device)
            device->Release();
        d3d->Release();
        // A test that forgets a Release fails here, after its own body has passed.
        EXPECT_EQ(NullD3D9().liveDevices, 0);
        EXPECT_EQ(CountNullLiveResources(), 0);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the null backend is
    // selected for the whole life of the device.
    ScopedVideoBackend video{VideoBackend::Null};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

TEST_F(NullDeviceTest, BuffersKeepWhatWasWrittenAndRefuseLocksOutside)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    // Discard is fine on a managed buffer.
    ASSERT_EQ(vb->Lock(16, 8, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, "abcdefgh", 8);
    // The refused call must not end the first lock, since the Unlock that follows still has to
    // succeed.
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL) << "a second lock while locked";
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Offset 0 with size 0 locks the whole buffer, so the bytes written through the partial lock
    // are now found at offset 16.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(static_cast<char*>(data) + 16, "abcdefgh", 8), 0);
    vb->Unlock();
    // 60 + 8 = 68 runs past the 64 bytes. The next call starts outside the buffer and is refused
    // even though its size is 0.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(65, 0, &data, 0), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // Only 16-bit indices are accepted; with them, the 12 bytes hold six.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 12u);
    ib->Release();
}

TEST_F(NullDeviceTest, TextureLevelsAndFacesKeepTheirContents)
{
    IDirect3DTexture9* tex = nullptr;
    // A level count of 0 asks for the full mipmap chain. The width halves through 64, 32, 16, 8,
    // 4, 2, 1, while the height stops at 1 from level 4 on.
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 7u); // 64x16 down to 1x1
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(6, &d);
    EXPECT_EQ(d.Width, 1u);
    EXPECT_EQ(d.Height, 1u);

    D3DLOCKED_RECT r{};
    const RECT part{4, 2, 8, 4};
    ASSERT_EQ(tex->LockRect(1, &r, &part, 0), D3D_OK);
    // Level 1 is 32 pixels wide, and the pitch is that of the whole level even though the locked
    // part is only 4 pixels wide.
    EXPECT_EQ(r.Pitch, 32 * 4);
    // pBits points at the top left pixel of the locked rectangle, here column 4 of row 2, not at
    // the start of the level.
    static_cast<std::uint32_t*>(r.pBits)[0] = 0xFF112233u;
    tex->UnlockRect(1);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level), D3D_OK);
    ASSERT_EQ(level->LockRect(&r, nullptr, 0), D3D_OK);
    // Row 2, column 4 of a 32-pixel row is index 2 * 32 + 4 = 68. Reading it through the surface
    // shows that both interfaces reach the same pixels.
    EXPECT_EQ(static_cast<std::uint32_t*>(r.pBits)[2 * 32 + 4], 0xFF112233u);
    level->UnlockRect();
    // The level shares the texture's count: the texture lives while the surface is held.
    EXPECT_EQ(tex->Release(), 1u);
    // The shared count was 2 after GetSurfaceLevel and 1 after the texture's own Release, so this
    // call drops the last reference.
    EXPECT_EQ(level->Release(), 0u);

    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    ASSERT_EQ(dxt->LockRect(0, &r, nullptr, 0), D3D_OK);
    // Compressed rows are counted in 4x4 blocks: 16 pixels make 16 / 4 = 4 blocks.
    EXPECT_EQ(r.Pitch, 4 * 8) << "four blocks of 8 bytes a block row";
    dxt->UnlockRect(0);
    dxt->Release();

    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &r, nullptr, 0), D3D_OK);
        // Each face gets its own value, so faces sharing storage would show up.
        // D3DCUBEMAP_FACE_NEGATIVE_Y is face 3, hence the 0x103 read back below.
        static_cast<std::uint32_t*>(r.pBits)[0] = 0x100u + f;
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
    }
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(r.pBits)[0], 0x103u);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    cube->Release();
}

TEST_F(NullDeviceTest, RenderTargetsSetTheViewportAndAreNotLockable)
{
    IDirect3DTexture9* target = nullptr;
    EXPECT_EQ(device->CreateTexture(128, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &target,
                                    nullptr),
              D3DERR_INVALIDCALL)
        << "targets live in the default pool";
    ASSERT_EQ(device->CreateTexture(128, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    D3DLOCKED_RECT r{};
    // Being in the default pool is not enough; a render target texture refuses locks even so.
    EXPECT_EQ(target->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* surface = nullptr;
    // GetRenderTarget adds a reference. Holding the back buffer lets the test bind it again later,
    // and the reference has to be released at the end.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    target->GetSurfaceLevel(0, &surface);
    // An odd viewport is set first, so that the switch to the full 128x64 of the target can be
    // seen.
    const D3DVIEWPORT9 small{10, 10, 20, 20, 0.0f, 1.0f};
    device->SetViewport(&small);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 v{};
    device->GetViewport(&v);
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Width, 128u);
    EXPECT_EQ(v.Height, 64u);
    surface->Release();
    target->Release(); // the device still holds the target
    // Binding the back buffer again drops the device's reference to the old target, which was its
    // last, and sets the viewport to the full 320x240.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    device->GetViewport(&v);
    EXPECT_EQ(v.Width, 320u);
    EXPECT_EQ(v.Height, 240u);
    back->Release();
    // The back buffer and the automatic depth surface are still in use by the device, but they
    // must not appear in this count.
    EXPECT_EQ(CountNullLiveResources(), 0);
}

TEST_F(NullDeviceTest, ReleasedResourcesLeaveNoBindingsBehind)
{
    IDirect3DTexture9* tex = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
    device->CreateVertexBuffer(60, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr);
    device->SetTexture(3, tex);
    // A stride of 12 bytes is three floats, so 60 bytes hold five vertices, enough for the one
    // triangle drawn.
    device->SetStreamSource(0, vb, 0, 12);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // A bound texture or vertex buffer is not kept alive by the device, unlike a render target.
    // The final Release also clears the slot, so no dangling pointer stays behind and the next
    // draw is refused for lack of a stream.
    tex->Release();
    vb->Release();
    EXPECT_EQ(GetNullDeviceState(device)->textures[3], nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(NullDeviceTest, ResetRefusedWhileDefaultPoolResourcesLive)
{
    IDirect3DSurface9* depth = nullptr;
    // Depth surfaces made this way live in the default pool, and Direct3D 9 demands that such
    // resources are released before Reset. The device's own automatic depth surface does not block
    // it.
    ASSERT_EQ(device->CreateDepthStencilSurface(1024, 1024, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                                nullptr),
              D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    depth->Release();
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    // Reset applies the changed size, so the viewport follows to 640 wide. The render states must
    // hold their defaults afterwards, and the default cull mode is D3DCULL_CCW.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    D3DVIEWPORT9 v{};
    device->GetViewport(&v);
    EXPECT_EQ(v.Width, 640u);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(NullDeviceTest, ScriptedResultsAreReturnedOnceEach)
{
    // Each list is a queue that is used up from the front, one entry a call, and an empty queue
    // means D3D_OK. Lost followed by not reset is the sequence an application sees while it
    // recovers a device.
    NullD3D9().cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    NullD3D9().presentResults = {D3DERR_DEVICELOST};
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The failed Present is counted along with the successful one.
    EXPECT_EQ(CountNullCalls("Present"), 2);
}

// The game runs headless for hours: nothing is kept unless asked for, and what is asked for stops growing.
TEST_F(NullDeviceTest, RecordsOnlyWhenAskedAndNeverPastTheLimit)
{
    NullD3D9().recordCalls = false;
    NullD3D9().calls.clear(); // the device's creation
    // Three vertices of 16 bytes each, since D3DFVF_XYZRHW is four floats.
    const std::uint8_t vertices[3 * 16] = {};
    for (int i = 0; i < 100; ++i) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetFVF(D3DFVF_XYZRHW);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16);
    }
    EXPECT_TRUE(NullD3D9().calls.empty());
    EXPECT_TRUE(NullD3D9().stateCalls.empty());
    EXPECT_TRUE(NullD3D9().userDraws.empty());

    // The three logs have separate switches, and SetUp turns on only the one for calls.
    NullD3D9().recordCalls = NullD3D9().recordStates = NullD3D9().recordUserDraws = true;
    const std::size_t limit = NullD3D9Control::kRecordLimit;
    // Ten rounds more than the limit, so each log has to stop exactly at it while the device goes
    // on accepting calls.
    for (std::size_t i = 0; i < limit + 10; ++i) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16);
    }
    EXPECT_EQ(NullD3D9().calls.size(), limit);
    EXPECT_EQ(NullD3D9().stateCalls.size(), limit);
    EXPECT_EQ(NullD3D9().userDraws.size(), limit);
}

TEST_F(NullDeviceTest, ShaderConstantsOutsideTheRegisterFileAreRefused)
{
    // Sixteen floats are four registers of four components, enough to back the largest count
    // passed below.
    const float four[16] = {1, 2, 3, 4};
    EXPECT_EQ(device->SetVertexShaderConstantF(255, four, 1), D3D_OK);
    // The vertex registers end at 255, so one register starting there fits and two do not. The
    // same rule refuses pixel registers 31 to 34.
    EXPECT_EQ(device->SetVertexShaderConstantF(255, four, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantF(31, four, 4), D3DERR_INVALIDCALL);
    // In 32 bits, 0xFFFFFFFF + 2 wraps round to 1, so a check that merely adds start and count
    // would let this through.
    EXPECT_EQ(device->SetPixelShaderConstantF(0xFFFFFFFFu, four, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(GetNullDeviceState(device)->vsConstantsF[255][3], 4.0f);
}

TEST_F(NullDeviceTest, StateCallsAreRecordedOnRequest)
{
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // SetUp has already turned on recordCalls, which shows that state calls depend on their own
    // switch.
    EXPECT_EQ(CountNullStateCalls(NullStateCall::RenderState), 0) << "off by default";
    NullD3D9().recordStates = true;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Setting the same value again is logged as well, so tests can detect redundant state changes.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // With a second argument only that state is counted. Without it, all three recorded render
    // states count, but neither the sampler call nor the earlier unrecorded one.
    EXPECT_EQ(CountNullStateCalls(NullStateCall::RenderState, D3DRS_ZENABLE), 2);
    EXPECT_EQ(CountNullStateCalls(NullStateCall::RenderState), 3);
    ASSERT_EQ(NullD3D9().stateCalls.back().kind, NullStateCall::SamplerState);
    // For a sampler call, index holds the sampler number, here 1.
    EXPECT_EQ(NullD3D9().stateCalls.back().index, 1u);
    EXPECT_EQ(NullD3D9().stateCalls.back().value, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(GetNullDeviceState(device)->renderStates[D3DRS_ZENABLE], static_cast<DWORD>(TRUE));
}

// Uses no fixture because no device is ever created, so it selects the backend and resets the
// controls itself.
TEST(NullDirect3D, RefusesOtherSdkVersionsAndFailsOnRequest)
{
    ScopedVideoBackend video(VideoBackend::Null);
    ResetNullD3D9();
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // The version is now the right one, so the null result comes from the switch alone and callers
    // can be tested on their failure path.
    NullD3D9().failCreate = true;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

} // namespace
