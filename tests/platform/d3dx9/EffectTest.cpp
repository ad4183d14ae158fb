// The technique-file reader and the effect's parameters and passes, on the null device.

#include "platform/d3d9/null/NullD3D9.h"
#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/TechniqueFile.h"
#include "tests/TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char* const kSmallFile = "corvanta-techniques 1\n"
                               "# a comment\n"
                               "parameter matWorld matrix\n"
                               "parameter Tint vector\n"
                               "parameter Lights vector 3\n"
                               "parameter texBase texture\n"
                               "technique techA\n"
                               "  pass\n"
                               "    sampler 2 2d texBase\n"
                               "    sampler 0 cube Stage0\n"
                               "    vertex\n"
                               "void main() { gl_Position = vec4(0.0); }\n"
                               "    endvertex\n"
                               "    fragment\n"
                               "void main() { fragColor = Tint; }\n"
                               "    endfragment\n"
                               "  endpass\n"
                               "endtechnique\n"
                               "technique techB\n"
                               "  pass fixed\n"
                               "  endpass\n"
                               "  pass fixed\n"
                               "  endpass\n"
                               "endtechnique\n";

TEST(TechniqueFile, ReadsParametersTechniquesPassesAndSamplers)
{
    TechniqueFile file;
    std::string error;
    ASSERT_TRUE(ParseTechniqueFile(kSmallFile, std::strlen(kSmallFile), &file, &error)) << error;
    ASSERT_EQ(file.parameters.size(), 4u);
    EXPECT_EQ(file.parameters[2].count, 3);
    EXPECT_EQ(file.parameters[3].type, EffectParamType::Texture);
    ASSERT_EQ(file.techniques.size(), 2u);
    const EffectPassDecl& pass = file.techniques[0].passes[0];
    ASSERT_EQ(pass.samplers.size(), 2u);
    // Samplers keep the order of the file, not of their units: the first one is on unit 2 and
    // points at parameter 3, texBase.
    EXPECT_EQ(pass.samplers[0].parameter, 3);
    EXPECT_EQ(pass.samplers[0].unit, 2);
    // Stage0 names no declared parameter, so the index is -1, which marks a sampler that takes
    // whatever texture the device has on that stage.
    EXPECT_EQ(pass.samplers[1].parameter, -1);
    EXPECT_TRUE(pass.samplers[1].cube);
    EXPECT_EQ(pass.vertexSource, "void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_EQ(pass.vertexLine, 12);
    EXPECT_EQ(file.techniques[1].passes.size(), 2u);
    EXPECT_TRUE(file.techniques[1].passes[1].fixedFunction);
}

TEST(TechniqueFile, RefusesDamagedFilesNamingTheLine)
{
    const std::string head = "corvanta-techniques 1\nparameter texBase texture\nparameter Tint vector\n";
    const std::string pass = "  pass\n    vertex\nx\n    endvertex\n    fragment\ny\n    endfragment\n  endpass\n";
    const struct {
        const char* what;
        std::string text;
        const char* line;
    } cases[] = {
        {"empty", "", "line 1"},
        {"another format", "shader file 2\n", "line 1"},
        {"no technique", head, "line 4"},
        {"unclosed program", head + "technique t\n  pass\n    vertex\nx\n", "line 8"},
        {"unclosed technique", head + "technique t\n" + pass, "line 13"},
        {"pass without fragment", head + "technique t\n  pass\n    vertex\nx\n    endvertex\n  endpass\nendtechnique\n",
         "line 9"},
        {"technique without pass", head + "technique t\nendtechnique\n", "line 5"},
        {"twice the technique", head + "technique t\n" + pass + "endtechnique\ntechnique t\n", "line 14"},
        {"twice the parameter", head + "parameter Tint vector\n", "line 4"},
        {"unknown type", "corvanta-techniques 1\nparameter x quaternion\n", "line 2"},
        {"bad count", "corvanta-techniques 1\nparameter x vector 999\n", "line 2"},
        {"sampler unit", head + "technique t\n  pass\n    sampler 8 2d texBase\n", "line 6"},
        {"sampler on a vector", head + "technique t\n  pass\n    sampler 0 2d Tint\n", "line 6"},
        {"sampler twice", head + "technique t\n  pass\n    sampler 0 2d a\n    sampler 0 2d b\n", "line 7"},
        {"zero byte", std::string("corvanta-techniques 1\n\0", 23), "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TechniqueFile file;
        std::string error;
        EXPECT_FALSE(ParseTechniqueFile(c.text.data(), c.text.size(), &file, &error));
        // A search from the back that may start only at position 0 matches only a prefix, so the
        // message has to begin with the line number.
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    }
}

// Builds an effect from kSmallFile on the null device for each test. The effect is released in
// TearDown, before the members are destroyed, so it never outlives the device it was made on.
class EffectNull : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = nullDevice_.get();
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(D3DXCreateEffect(device_, kSmallFile, static_cast<UINT>(std::strlen(kSmallFile)), nullptr, nullptr, 0,
                                   nullptr, &effect_, nullptr),
                  D3D_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when there may be no effect yet.
        if (effect_)
            effect_->Release();
    }

    ScopedNullDevice nullDevice_;
    IDirect3DDevice9* device_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
};

TEST_F(EffectNull, UnknownNamesChangeNothing)
{
    const D3DXVECTOR4 v(1, 2, 3, 4);
    D3DXMATRIX m;
    m._11 = 5.0f;
    EXPECT_EQ(effect_->SetVector("NoSuchThing", &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect_->SetMatrix("NoSuchThing", &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect_->SetTexture("NoSuchThing", nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect_->SetTechnique("techNone"), D3DERR_INVALIDCALL);
    // A refused name leaves the current technique alone. None has been chosen here, so it is still
    // the first one in the file.
    EXPECT_STREQ(effect_->GetCurrentTechnique(), "techA");
    // Lights has three elements, so the last valid index is 2.
    EXPECT_EQ(effect_->SetVector("Lights[3]", &v), D3DERR_INVALIDCALL); // past the array
    EXPECT_EQ(effect_->SetVector("texBase", &v), D3DERR_INVALIDCALL);   // not a number
    D3DXVECTOR4 tint;
    effect_->GetVector("Tint", &tint);
    // Tint was never set, and a parameter reads as zero until it is.
    EXPECT_EQ(tint, D3DXVECTOR4(0, 0, 0, 0));
}

TEST_F(EffectNull, ParametersKeepWhatIsSetElementByElement)
{
    const D3DXVECTOR4 a(1, 2, 3, 4), b(5, 6, 7, 8);
    effect_->SetVector("Lights[2]", &a);
    effect_->SetVector("Lights", &b); // the first element
    D3DXVECTOR4 out;
    effect_->GetVector("Lights[2]", &out);
    EXPECT_EQ(out, a);
    effect_->GetVector("Lights[0]", &out);
    EXPECT_EQ(out, b);
    // Lights has room for two values from element 1 on: many[0] and many[1] land in elements 1 and
    // 2, and the other three are dropped.
    const D3DXVECTOR4 many[5] = {a, a, a, b, b};
    effect_->SetVectorArray("Lights[1]", many, 5); // cut at the end of the array
    effect_->GetVector("Lights[2]", &out);
    EXPECT_EQ(out, a);
    D3DXMATRIX m;
    m._43 = 7.0f;
    effect_->SetMatrix("matWorld", &m);
    D3DXMATRIX back;
    effect_->GetMatrix("matWorld", &back);
    EXPECT_EQ(back._43, 7.0f);
}

TEST_F(EffectNull, PassesBindTheirTexturesAndEndRestoresTheStage)
{
    IDirect3DTexture9* mine = nullptr;
    IDirect3DTexture9* before = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mine, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before, nullptr), D3D_OK);
    effect_->SetTexture("texBase", mine);
    // Unit 2 is the one techA's pass binds texBase to. Filling it beforehand gives End something
    // to restore.
    device_->SetTexture(2, before);
    UINT passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // A second Begin is refused until End, and techA has a single pass, so index 1 is refused as
    // well. Neither failure may disturb the open technique, as BeginPass(0) must still work.
    EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect_->BeginPass(1), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect_->BeginPass(0), D3D_OK);
    // This refers to the device's live state, not a copy, so the same name shows the stage both
    // during the pass and after End.
    const DeviceState& s = *GetNullDeviceState(device_);
    EXPECT_EQ(s.textures[2], mine);
    EXPECT_EQ(s.textures[0], nullptr); // a stage sampler leaves the device's own texture
    effect_->EndPass();
    effect_->End();
    EXPECT_EQ(s.textures[2], before);

    // The effect holds what it was given until it lets go.
    mine->AddRef();
    // Release returns the count that is left: the test's own reference and the effect's make 2. A
    // stage still holding the texture after End would make it 3.
    EXPECT_EQ(mine->Release(), 2u);
    effect_->SetTexture("texBase", nullptr);
    // Setting null gave up the effect's reference, so the test's was the last one and the count
    // falls to 0.
    EXPECT_EQ(mine->Release(), 0u);
    // The stage is emptied before the test lets go of the texture, so the device is not left
    // pointing at a destroyed one.
    device_->SetTexture(2, nullptr);
    before->Release();
}

TEST_F(EffectNull, CreationFailuresLeaveNoEffectAndExplainThemselves)
{
    // A pointer that is not null at the start shows that a failed creation writes null to it,
    // rather than leaving it as it was.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    ID3DXBuffer* errors = nullptr;
    const char bad[] = "corvanta-techniques 1\ntechnique t\n";
    // The length leaves out the terminator. With it the text would contain a zero byte, which the
    // reader refuses for its own reason, and the unclosed technique would not be what is tested.
    EXPECT_TRUE(FAILED(D3DXCreateEffect(device_, bad, sizeof bad - 1, nullptr, nullptr, 0, nullptr, &effect, &errors)));
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("line"), std::string::npos);
    errors->Release();
    // An empty input is refused as a bad call, and the caller may pass no place for the errors.
    EXPECT_EQ(D3DXCreateEffect(device_, bad, 0, nullptr, nullptr, 0, nullptr, &effect, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
