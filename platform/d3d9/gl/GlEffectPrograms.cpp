/*
 * Assembles GLSL text for each program pass of a technique file, links it in up to sixteen
 * variants of fog and alpha test, and keeps their uniforms current. Build links the plain variant
 * of each program pass at once; Use links another the first time a draw asks for it. Upload merely
 * records where the values are and advances a counter, and the next Use of a variant copies them
 * into its uniforms if that variant is behind. All of this, destruction included, issues GL calls,
 * so the context must be current, and Build must precede Pass and Upload.
 */
#include "platform/d3d9/gl/GlEffectPrograms.h"

#include "platform/d3d9/gl/GlProgram.h"

#include <epoxy/gl.h>

#include <cstdio>

namespace {

// D3DCMP_NEVER .. D3DCMP_GREATEREQUAL; ALWAYS needs no test.
constexpr DWORD kAlphaFuncCount = 8;
// Slots 0 to 7 are the variants without fog and 8 to 15 those with it; within each half the slot
// is the D3DCMP_ value, and 0 means no test.
constexpr int kVariantCount = 2 * static_cast<int>(kAlphaFuncCount);

std::string ParameterUniforms(const std::vector<EffectParamDecl>& parameters)
{
    std::string s;
    for (const EffectParamDecl& p : parameters) {
        const char* type = nullptr;
        switch (p.type) {
        case EffectParamType::Matrix: type = "mat4"; break;
        case EffectParamType::Vector: type = "vec4"; break;
        case EffectParamType::Float: type = "float"; break;
        // This continues the parameter loop, not the switch, so a texture parameter gets no
        // uniform here; the pass's samplers are declared separately.
        case EffectParamType::Texture: continue;
        }
        s += std::string("uniform ") + type + " " + p.name;
        if (p.count > 1)
            s += "[" + std::to_string(p.count) + "]";
        s += ";\n";
    }
    return s;
}

std::string FragmentDeclarations(const std::vector<EffectParamDecl>& parameters, const EffectPassDecl& pass)
{
    std::string s = "#version 330 core\n";
    s += kGlslConstantsBlock;
    s += ParameterUniforms(parameters);
    for (const EffectSamplerDecl& smp : pass.samplers)
        s += std::string("uniform ") + (smp.cube ? "samplerCube " : "sampler2D ") + smp.name + ";\n";
    s += "out vec4 fragColor;\n";
    return s;
}

// The device's fog (factor 1: no fog) and alpha test on the program's colour, as the variant has them.
std::string OutputFunction(bool fog, DWORD alphaFunc)
{
    static const char* const kCompare[kAlphaFuncCount] = {"", "", "<", "==", "<=", ">", "!=", ">="};
    std::string s = "void corvanta_Output(vec4 c, float fog)\n{\n";
    // Fog changes only rgb, so the alpha test below sees the alpha the program wrote. A factor of
    // 0 gives pure fog colour.
    if (fog)
        s += "    c.rgb = mix(corvanta_FogColor.rgb, c.rgb, clamp(fog, 0.0, 1.0));\n";
    // Alpha is rounded to a whole step of 0..255 before comparing, which makes == and !=
    // meaningful: 0.5 becomes floor(127.5 + 0.5) = 128. The reference in corvanta_AlphaTest.y must
    // therefore be on the same 0..255 scale. The test is negated because the function names the
    // condition for keeping a pixel.
    if (alphaFunc == D3DCMP_NEVER)
        s += "    discard;\n";
    else if (alphaFunc > D3DCMP_NEVER && alphaFunc < kAlphaFuncCount)
        s += std::string("    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n    if (!(a ") +
             kCompare[alphaFunc] + " corvanta_AlphaTest.y)) discard;\n";
    s += "    fragColor = c;\n}\n";
    return s;
}

// D3DCMP_ALWAYS (8) falls outside the range and maps to 0, sharing the variant without a test. Fog
// with D3DCMP_GREATER (5) gives 8 + 5 = 13.
int VariantIndex(bool fog, DWORD alphaFunc)
{
    return (fog ? static_cast<int>(kAlphaFuncCount) : 0) + static_cast<int>(alphaFunc < kAlphaFuncCount ? alphaFunc : 0);
}

} // namespace

std::string EffectVertexPrelude(const TechniqueFile& file, const EffectPassDecl&)
{
    std::string s = "#version 330 core\n";
    s += kGlslConstantsBlock;
    s += "layout(location = 0) in vec4 aPosition;\nlayout(location = 1) in vec3 aNormal;\n"
         "layout(location = 2) in vec4 aDiffuse;\nlayout(location = 3) in vec4 aSpecular;\n";
    // Texture coordinate set t sits at location 4 + t, so the sets fill 4 to 11. Fixed locations
    // let one vertex array layout serve every pass and variant.
    for (int t = 0; t < 8; ++t)
        s += "layout(location = " + std::to_string(4 + t) + ") in vec4 aTex" + std::to_string(t) + ";\n";
    s += ParameterUniforms(file.parameters);
    // Clip space as Direct3D has it (depth 0..1, y up) to GL's.
    s += "vec4 corvanta_Position(vec4 clip)\n{\n    clip.z = clip.z * 2.0 - clip.w;\n"
         "    clip.y *= corvanta_Flip.x;\n    return clip;\n}\n";
    return s;
}

// Joins the same two pieces that Link puts before a pass's fragment source, so a change to either
// reaches both.
std::string EffectFragmentPrelude(const TechniqueFile& file, const EffectPassDecl& pass, bool fog, DWORD alphaFunc)
{
    return FragmentDeclarations(file.parameters, pass) + OutputFunction(fog, alphaFunc);
}

class GlEffectPrograms::PassPrograms final : public GlEffectPass {
public:
    PassPrograms(const std::vector<EffectParamDecl>& parameters, std::string name, std::string vertex,
                 std::string fragmentHead, std::string fragmentBody, std::vector<EffectSamplerDecl> samplers)
        : parameters_(parameters), name_(std::move(name)), vertex_(std::move(vertex)),
          fragmentHead_(std::move(fragmentHead)), fragmentBody_(std::move(fragmentBody)),
          samplers_(std::move(samplers))
    {
    }

    ~PassPrograms() override
    {
        for (const Variant& v : variants_)
            if (v.program)
                glDeleteProgram(v.program);
    }

    // False with the compiler's text when the variant does not link.
    bool Link(int index, std::string* log)
    {
        Variant& v = variants_[index];
        // Undoes VariantIndex: 13 is at least 8, so fog is on, and 13 % 8 = 5 is the alpha
        // function.
        const bool fog = index >= static_cast<int>(kAlphaFuncCount);
        const DWORD alphaFunc = static_cast<DWORD>(index % static_cast<int>(kAlphaFuncCount));
        v.program = LinkGlProgram(vertex_, fragmentHead_ + OutputFunction(fog, alphaFunc) + fragmentBody_, log);
        // Set even when linking fails, so that Use does not compile and report a broken variant
        // again on every draw.
        v.tried = true;
        if (!v.program)
            return false;
        // glUniform1i writes to the current program, so it must be bound first. Sampler units are
        // program state and never change here, so setting them once per link is enough.
        glUseProgram(v.program);
        v.locations.clear();
        // Textures get a -1 placeholder to keep locations_ indices in step with parameters_. For
        // an array, the plain name yields the location of its first element.
        for (const EffectParamDecl& param : parameters_)
            v.locations.push_back(param.type == EffectParamType::Texture ? -1
                                                                          : glGetUniformLocation(v.program, param.name.c_str()));
        for (const EffectSamplerDecl& smp : samplers_) {
            const GLint loc = glGetUniformLocation(v.program, smp.name.c_str());
            if (loc >= 0)
                glUniform1i(loc, smp.unit);
        }
        // Generations start at 1, so 0 marks the new program as stale and forces an upload once
        // values exist.
        v.uploaded = 0;
        return true;
    }

    void SetValues(const std::vector<EffectParamValue>& values)
    {
        // Keeps only the address. After editing the vector in place the caller must call this
        // again, since variants compare the generation and not the contents.
        values_ = &values;
        ++generation_;
    }

    unsigned Use(bool fog, DWORD alphaFunc) override
    {
        Variant& v = variants_[VariantIndex(fog, alphaFunc)];
        if (!v.program && !v.tried) {
            std::string log;
            if (!Link(VariantIndex(fog, alphaFunc), &log))
                std::fprintf(stderr, "%s (fog %d, alpha test %u):\n%s", name_.c_str(), fog ? 1 : 0,
                             static_cast<unsigned>(alphaFunc), log.c_str());
        }
        if (!v.program)
            return 0;
        glUseProgram(v.program);
        // Each variant has its own uniforms and so its own generation: after one SetValues, two
        // variants in use each upload once, and further draws skip it.
        if (values_ && v.uploaded != generation_) {
            Upload(v);
            v.uploaded = generation_;
        }
        return v.program;
    }

private:
    struct Variant {
        unsigned program = 0;
        bool tried = false;
        std::vector<int> locations; // per parameter, -1 when unused
        std::uint64_t uploaded = 0; // the generation of values its uniforms hold
    };

    void Upload(const Variant& v) const
    {
        const std::vector<EffectParamValue>& values = *values_;
        // Locations, declarations and values are matched by position, so values must follow the
        // order of the file's parameters. A shorter list leaves the remaining uniforms as they
        // were.
        for (std::size_t i = 0; i < parameters_.size() && i < v.locations.size() && i < values.size(); ++i) {
            const int loc = v.locations[i];
            if (loc < 0)
                continue;
            const EffectParamDecl& decl = parameters_[i];
            const float* f = values[i].values.data();
            switch (decl.type) {
            // With GL_FALSE the floats go up in stored order, each four forming one GLSL column.
            // The vector must hold 16 * count of them, as GL reads that many unchecked.
            case EffectParamType::Matrix: glUniformMatrix4fv(loc, decl.count, GL_FALSE, f); break;
            case EffectParamType::Vector: glUniform4fv(loc, decl.count, f); break;
            case EffectParamType::Float: glUniform1fv(loc, decl.count, f); break;
            case EffectParamType::Texture: break;
            }
        }
    }

    // Refers to the owning GlEffectPrograms' copy, so a pass must not outlive its owner.
    const std::vector<EffectParamDecl>& parameters_;
    std::string name_, vertex_, fragmentHead_, fragmentBody_;
    std::vector<EffectSamplerDecl> samplers_;
    Variant variants_[kVariantCount];
    const std::vector<EffectParamValue>* values_ = nullptr;
    std::uint64_t generation_ = 1;
};

// Defined here, where PassPrograms is complete, because destroying the unique_ptrs needs its full
// type.
GlEffectPrograms::GlEffectPrograms() = default;
GlEffectPrograms::~GlEffectPrograms() = default;

bool GlEffectPrograms::Build(const TechniqueFile& file, std::string* log)
{
    parameters_ = file.parameters;
    passes_.clear();
    passes_.resize(file.techniques.size());
    for (std::size_t t = 0; t < file.techniques.size(); ++t) {
        const EffectTechniqueDecl& technique = file.techniques[t];
        passes_[t].resize(technique.passes.size());
        for (std::size_t p = 0; p < technique.passes.size(); ++p) {
            const EffectPassDecl& decl = technique.passes[p];
            // The slot stays null, which keeps pass indices equal to those in the file and makes
            // Pass return null for fixed function.
            if (decl.fixedFunction)
                continue;
            const std::string name = technique.name + ", pass " + std::to_string(p);
            // The #line directives restart the compiler's numbering after the generated prelude,
            // so errors cite lines of the technique file.
            auto pass = std::make_unique<PassPrograms>(
                parameters_, name,
                EffectVertexPrelude(file, decl) + "#line " + std::to_string(decl.vertexLine) + "\n" + decl.vertexSource,
                FragmentDeclarations(parameters_, decl),
                "#line " + std::to_string(decl.fragmentLine) + "\n" + decl.fragmentSource, decl.samplers);
            std::string passLog;
            // log is written only on failure and must not be null then. Passes linked earlier stay
            // in place, while this one and later ones remain null.
            if (!pass->Link(VariantIndex(false, 0), &passLog)) {
                *log = name + ":\n" + passLog;
                glUseProgram(0);
                return false;
            }
            passes_[t][p] = std::move(pass);
        }
    }
    glUseProgram(0);
    return true;
}

GlEffectPass* GlEffectPrograms::Pass(int technique, int pass) const
{
    if (technique < 0 || static_cast<std::size_t>(technique) >= passes_.size())
        return nullptr;
    const auto& t = passes_[static_cast<std::size_t>(technique)];
    if (pass < 0 || static_cast<std::size_t>(pass) >= t.size())
        return nullptr;
    return t[static_cast<std::size_t>(pass)].get();
}

// An index out of range or a fixed-function pass yields null, and the call does nothing.
void GlEffectPrograms::Upload(int technique, int pass, const std::vector<EffectParamValue>& values) const
{
    if (auto* p = static_cast<PassPrograms*>(Pass(technique, pass)))
        p->SetValues(values);
}
