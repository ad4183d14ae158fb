// The technique file reader and the effect built from it, swept with damaged versions of valid files (a
// small one with every kind of line, and the shipped shaderless file): parsing returns on every one, and an
// effect that is made can have every parameter set and every pass begun.

#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/TechniqueFile.h"

#include "tests/CorruptionSweep.h"
#include "tests/TestDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Damage can only reach code that the valid text exercises, so this holds each parameter type,
// counted and uncounted, both sampler kinds, a pass with programs and a fixed one. A new kind of
// line in the format belongs here too.
const char* const kSmallFile = "corvanta-techniques 1\n"
                               "# a comment\n"
                               "parameter matWorld matrix\n"
                               "parameter Tint vector\n"
                               "parameter Lights vector 3\n"
                               "parameter Fade float 2\n"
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
                               "endtechnique\n";

// A file that cannot be opened gives an empty vector, which the test checks for before sweeping;
// otherwise it would run on nothing.
std::vector<std::uint8_t> ShippedFile()
{
    std::ifstream in(std::string(CORVANTA_SOURCE_DIR) + "/data/Misc/RenderTechniques_00.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads the bytes twice, once directly to learn the declared names and once through the effect,
// then drives the effect by those names. A failed assertion here leaves only this function, so the
// sweep goes on to its next damaged file.
void UseEffect(IDirect3DDevice9* device, const std::vector<std::uint8_t>& bytes, const std::string& what)
{
    TechniqueFile file;
    std::string error;
    const bool parsed = ParseTechniqueFile(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &file, &error);
    if (!parsed) {
        EXPECT_FALSE(error.empty()) << what;
    } else {
        // The lambda gathers the passes of all techniques into one vector. The loop keeps that
        // returned temporary alive until it ends, so the references into it stay valid.
        for (const EffectPassDecl& pass : [&] {
                 std::vector<EffectPassDecl> all;
                 for (const EffectTechniqueDecl& t : file.techniques)
                     all.insert(all.end(), t.passes.begin(), t.passes.end());
                 return all;
             }())
            for (const EffectSamplerDecl& s : pass.samplers) {
                ASSERT_TRUE(s.unit >= 0 && s.unit < 8) << what;
                // Only the upper bound is checked, since -1 is a valid index for a sampler on the
                // device's own texture. The cast matters: compared with an unsigned size, -1 would
                // become a huge number and fail.
                ASSERT_LT(s.parameter, static_cast<int>(file.parameters.size())) << what;
            }
        for (const EffectParamDecl& p : file.parameters)
            ASSERT_TRUE(p.count >= 1 && p.count <= kMaxEffectParamCount) << what;
    }

    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, bytes.data(), static_cast<UINT>(bytes.size()), nullptr, nullptr, 0,
                                        nullptr, &effect, &errors);
    if (errors)
        errors->Release();
    // Failing is a proper outcome for damaged input, even for text the reader accepted, but it
    // must leave no effect behind.
    if (FAILED(hr)) {
        EXPECT_EQ(effect, nullptr) << what;
        return;
    }
    ASSERT_TRUE(parsed) << what << ": an effect from a file the reader refused";
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // One vector more than the largest array a file may declare, so the array call below runs past
    // the end of every parameter.
    const D3DXVECTOR4 v[kMaxEffectParamCount + 1] = {};
    // Every setter is tried on each parameter whatever its type, so most calls do not fit. Their
    // results are ignored on purpose: a refusal is fine, a crash or a stray write is what the
    // sweep looks for.
    for (const EffectParamDecl& p : file.parameters) {
        effect->SetMatrix(p.name.c_str(), &identity);
        effect->SetVector(p.name.c_str(), &v[0]);
        effect->SetVectorArray(p.name.c_str(), v, kMaxEffectParamCount + 1);
        // The index equals the count and so is one past the last element: Lights, with 3, is asked
        // for Lights[3].
        effect->SetFloat((p.name + "[" + std::to_string(p.count) + "]").c_str(), 1.0f);
        effect->SetTexture(p.name.c_str(), nullptr);
    }
    for (const EffectTechniqueDecl& t : file.techniques) {
        if (FAILED(effect->SetTechnique(t.name.c_str())))
            continue;
        UINT passes = 0;
        effect->Begin(&passes, 0);
        // The loop goes one pass too far, so a technique with one pass is asked for passes 0 and
        // 1. If Begin fails, passes stays 0 and BeginPass is still tried once without an open
        // technique.
        for (UINT i = 0; i <= passes; ++i) {
            effect->BeginPass(i);
            effect->CommitChanges();
            effect->EndPass();
        }
        effect->End();
    }
    effect->Release();
}

TEST(TechniqueFileCorruption, DamagedFilesNeverBreakTheReaderOrTheEffect)
{
    ScopedNullDevice device;
    // The length excludes the terminator, so the undamaged bytes contain no zero that the reader
    // would refuse.
    const std::vector<std::uint8_t> small(kSmallFile, kSmallFile + std::char_traits<char>::length(kSmallFile));
    const std::vector<std::uint8_t> shipped = ShippedFile();
    ASSERT_FALSE(shipped.empty());
    for (const auto* valid : {&small, &shipped}) {
        const std::string name = valid == &small ? "small" : "shipped";
        const CorruptionSweep sweep(*valid);
        // Every damaged copy comes through this callback with a description of the damage, and the
        // file's name is put before it so that a failure tells which file and which change caused
        // it.
        const CorruptionSweep::Visit use = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
            UseEffect(device.get(), bytes, name + ", " + what);
        };
        sweep.Truncations(use, 120);
        sweep.ByteChanges(use, 40);
        sweep.TextNumbers(use, 20);
        sweep.TextLines(use, 25);
    }
}

} // namespace
