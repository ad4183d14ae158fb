// Which device states select a fixed-function program: the cache must split on what changes the program
// and on nothing else.

#include "platform/d3d9/gl/FixedFunctionGenerator.h"
#include "platform/d3d9/gl/FixedFunctionKey.h"

#include <gtest/gtest.h>

namespace {

// Starts each test from one known state: a lit vertex format with one texture set and a 2D texture
// on stage 0 alone. Tests change state or kinds in place and compare the keys made before and
// after.
class FixedFunctionKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDeviceState(state, 800, 600);
        state.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
        for (auto& k : kinds)
            k = StageTextureKind::None;
        kinds[0] = StageTextureKind::Texture2D;
    }
    // Builds the key afresh from the current state and kinds on each call, so a key kept earlier,
    // such as base, does not follow later changes.
    FixedFunctionKey Key() const { return MakeFixedFunctionKey(state, kinds); }

    DeviceState state;
    StageTextureKind kinds[kMaxTextureStages];
};

// The changes pile up and are compared once at the end, so a mismatch tells that one of these
// values reached the key but not which one.
TEST_F(FixedFunctionKeys, ValuesThatOnlyFeedUniformsShareAProgram)
{
    const FixedFunctionKey base = Key();
    state.renderStates[D3DRS_TEXTUREFACTOR] = 0x12345678u;
    state.renderStates[D3DRS_FOGCOLOR] = 0xFF00FF00u;
    state.renderStates[D3DRS_AMBIENT] = 0xFF202020u;
    state.renderStates[D3DRS_ALPHAREF] = 77;
    state.world._41 = 5.0f;
    state.material.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    state.lights[0].Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    state.renderStates[D3DRS_ZENABLE] = FALSE; // GL state, not program state
    state.renderStates[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    EXPECT_EQ(Key(), base);
}

TEST_F(FixedFunctionKeys, StatesThatCannotMatterAreLeftOut)
{
    // No change to stage 2 or to the second alpha argument is undone, so the later comparisons
    // with base cover them too.
    const FixedFunctionKey base = Key();
    // Stage 2 after the disabled stage 1.
    state.textureStages[2][D3DTSS_COLOROP] = D3DTOP_ADD;
    // The second argument of a select-first operation.
    state.textureStages[0][D3DTSS_ALPHAARG2] = D3DTA_TFACTOR;
    // Lights while lighting is off.
    state.renderStates[D3DRS_LIGHTING] = FALSE;
    // Lighting itself may change the key, so the light changes are measured against a key taken
    // with lighting already off, not against base.
    const FixedFunctionKey unlit = Key();
    state.lightEnabled[3] = TRUE;
    state.lights[3].Type = D3DLIGHT_SPOT;
    EXPECT_EQ(Key(), unlit);
    // Light 3 is disabled again but keeps its spot type. Equality with base therefore also shows
    // that the type of a disabled light does not count once lighting is back on.
    state.renderStates[D3DRS_LIGHTING] = TRUE;
    state.lightEnabled[3] = FALSE;
    EXPECT_EQ(Key(), base);
    // A texture transform on a stage without a texture.
    state.textureStages[1][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3;
    EXPECT_EQ(Key(), base);
}

TEST_F(FixedFunctionKeys, StatesThatChangeTheProgramSplitTheCache)
{
    const FixedFunctionKey base = Key();
    // Each row names one change and carries it as a function without captures, which is what lets
    // a lambda convert to the plain function pointer. A new state that alters the generated
    // program needs a row here.
    const struct {
        const char* what;
        void (*change)(DeviceState&, StageTextureKind*);
    } cases[] = {
        {"colour op", [](DeviceState& s, StageTextureKind*) { s.textureStages[0][D3DTSS_COLOROP] = D3DTOP_ADD; }},
        {"complement", [](DeviceState& s, StageTextureKind*) { s.textureStages[0][D3DTSS_COLORARG1] |= D3DTA_COMPLEMENT; }},
        {"result temp", [](DeviceState& s, StageTextureKind*) { s.textureStages[0][D3DTSS_RESULTARG] = D3DTA_TEMP; }},
        {"cube texture", [](DeviceState&, StageTextureKind* k) { k[0] = StageTextureKind::Cube; }},
        {"no texture", [](DeviceState&, StageTextureKind* k) { k[0] = StageTextureKind::None; }},
        {"coordinate source",
         [](DeviceState& s, StageTextureKind*) { s.textureStages[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION; }},
        {"projected transform",
         [](DeviceState& s, StageTextureKind*) {
             s.textureStages[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT4 | D3DTTFF_PROJECTED;
         }},
        {"second stage", [](DeviceState& s, StageTextureKind*) { s.textureStages[1][D3DTSS_COLOROP] = D3DTOP_MODULATE; }},
        {"light on", [](DeviceState& s, StageTextureKind*) { s.lightEnabled[2] = TRUE; }},
        {"fog", [](DeviceState& s, StageTextureKind*) {
             // Fog is switched on together with a vertex mode, as the enable flag alone does not
             // choose a fog formula.
             s.renderStates[D3DRS_FOGENABLE] = TRUE;
             s.renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
         }},
        {"alpha test", [](DeviceState& s, StageTextureKind*) {
             s.renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
             s.renderStates[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
         }},
        {"clip plane", [](DeviceState& s, StageTextureKind*) { s.renderStates[D3DRS_CLIPPLANEENABLE] = D3DCLIPPLANE0; }},
        {"flat", [](DeviceState& s, StageTextureKind*) { s.renderStates[D3DRS_SHADEMODE] = D3DSHADE_FLAT; }},
        {"vertex colours", [](DeviceState& s, StageTextureKind*) { s.fvf |= D3DFVF_DIFFUSE; }},
        {"specular", [](DeviceState& s, StageTextureKind*) { s.renderStates[D3DRS_SPECULARENABLE] = TRUE; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // State and kinds are both put back after each case, so every key differs from base by one
        // row's change only. The kinds are a plain array, which cannot be assigned, hence the
        // element copies.
        DeviceState saved = state;
        StageTextureKind savedKinds[kMaxTextureStages];
        std::copy(kinds, kinds + kMaxTextureStages, savedKinds);
        c.change(state, kinds);
        EXPECT_FALSE(Key() == base);
        // Unequal keys may share a hash without breaking a hash map, so this asks for more than
        // correctness: a field that equality compares but the hash leaves out would show up here
        // as a collision.
        EXPECT_NE(FixedFunctionKeyHash{}(Key()), FixedFunctionKeyHash{}(base));
        state = saved;
        std::copy(savedKinds, savedKinds + kMaxTextureStages, kinds);
    }
}

TEST_F(FixedFunctionKeys, VertexColoursThatAreMissingFallBackToTheMaterial)
{
    // COLOR1 asks for the vertex diffuse; without one in the format the material takes its place.
    state.renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    EXPECT_EQ(Key().diffuseSource, D3DMCS_MATERIAL);
    // The source state is still COLOR1 from above. Adding the colour to the format is enough to
    // turn the key from the material to the vertex.
    state.fvf |= D3DFVF_DIFFUSE;
    EXPECT_EQ(Key().diffuseSource, D3DMCS_COLOR1);
    // With COLORVERTEX off the material is used even though the format now carries a diffuse
    // colour and the source still asks for it.
    state.renderStates[D3DRS_COLORVERTEX] = FALSE;
    EXPECT_EQ(Key().diffuseSource, D3DMCS_MATERIAL);
}

TEST_F(FixedFunctionKeys, PreTransformedVerticesAreNeverLitOrClipped)
{
    // XYZRHW positions are already in screen space, past the transform where lighting and clip
    // planes apply. Light 0 and plane 0 are switched on below to show that the key drops both.
    state.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    state.lightEnabled[0] = TRUE;
    state.renderStates[D3DRS_CLIPPLANEENABLE] = D3DCLIPPLANE0;
    const FixedFunctionKey key = Key();
    EXPECT_EQ(key.flags & (kFfLighting | kFfClipPlane0), 0u);
    // The light's type must be cleared along with the flag; otherwise pretransformed draws that
    // differ only in their unused lights would get separate programs.
    EXPECT_EQ(key.lightTypes[0], 0);
}

} // namespace
