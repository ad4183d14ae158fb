/*
 * Turns the text of a technique file into an effect object that holds parameter values and binds
 * passes for drawing. D3DXCreateEffect parses the bytes, builds the programs when the device is a
 * GL one, and moves both into a CEffect. Setters store into arrays that run parallel to the parsed
 * parameter list, and while a pass is active they also push the change to the device or the
 * program. Calls nest as Begin, BeginPass, draws, EndPass, End; the textures a pass replaces are
 * put back at End unless the caller asked for no saving.
 */
#include "platform/d3dx9/Effect.h"

#include "platform/d3d9/gl/GlEffectPrograms.h"
#include "platform/d3d9/gl/GlResources.h"
#include "platform/d3dx9/TechniqueFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

class CBuffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit CBuffer(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};

// Copies the text with its terminating zero, so "abc" takes 4 bytes. Null when the buffer object
// can't be allocated.
ID3DXBuffer* TextBuffer(const std::string& text)
{
    auto* buffer = new (std::nothrow) CBuffer(static_cast<DWORD>(text.size() + 1));
    if (buffer)
        std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
    return buffer;
}

// Textures fall to 0: their slot in values_ stays empty, which keeps its index equal to the
// parameter's index.
int FloatsPerElement(EffectParamType type)
{
    switch (type) {
    case EffectParamType::Matrix: return 16;
    case EffectParamType::Vector: return 4;
    case EffectParamType::Float: return 1;
    default: return 0;
    }
}

// An active pass (pass_ >= 0) implies began_. The programs in gl_ are addressed by the same
// technique and pass indices as file_.
class CEffect final : public RefCounted<ID3DXEffect> {
public:
    CEffect(IDirect3DDevice9* device, TechniqueFile file, std::unique_ptr<GlEffectPrograms> gl)
        : device_(device), file_(std::move(file)), gl_(std::move(gl))
    {
        // The reference keeps the device alive until the destructor has unbound and freed
        // everything that needs it.
        if (device_)
            device_->AddRef();
        values_.resize(file_.parameters.size());
        textures_.assign(file_.parameters.size(), nullptr);
        for (std::size_t i = 0; i < file_.parameters.size(); ++i)
            values_[i].values.assign(static_cast<std::size_t>(file_.parameters[i].count) *
                                         static_cast<std::size_t>(FloatsPerElement(file_.parameters[i].type)),
                                     0.0f);
    }

    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Parameters = static_cast<UINT>(file_.parameters.size());
        desc->Techniques = static_cast<UINT>(file_.techniques.size());
        return D3D_OK;
    }

    HRESULT SetTechnique(D3DXHANDLE name) override
    {
        // A null name is caught here because the lookup takes a std::string, which must not be
        // built from a null pointer.
        const int t = name ? FindEffectTechnique(file_, name) : -1;
        if (t < 0)
            return D3DERR_INVALIDCALL;
        technique_ = t;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override
    {
        // Index 0, the starting technique, exists because the parser refuses a file without
        // techniques. The returned pointer is into file_, so it lasts as long as the effect.
        return file_.techniques[static_cast<std::size_t>(technique_)].name.c_str();
    }

    D3DXHANDLE GetTechniqueByName(const char* name) override
    {
        const int t = name ? FindEffectTechnique(file_, name) : -1;
        return t < 0 ? nullptr : file_.techniques[static_cast<std::size_t>(t)].name.c_str();
    }

    // A handle is the parameter's own name inside file_, so passing it back to a setter looks it
    // up again. The parent handle is ignored.
    D3DXHANDLE GetParameterByName(D3DXHANDLE, const char* name) override
    {
        const int p = name ? FindEffectParameter(file_, name) : -1;
        return p < 0 ? nullptr : file_.parameters[static_cast<std::size_t>(p)].name.c_str();
    }

    HRESULT Begin(UINT* passes, DWORD flags) override
    {
        if (began_)
            return D3DERR_INVALIDCALL;
        began_ = true;
        // With the flag set, BeginPass saves nothing and End leaves the effect's textures bound.
        saveState_ = (flags & D3DXFX_DONOTSAVESTATE) == 0;
        if (passes)
            *passes = static_cast<UINT>(Technique().passes.size());
        return D3D_OK;
    }

    HRESULT BeginPass(UINT pass) override
    {
        // One pass at a time: EndPass must come before the next BeginPass.
        if (!began_ || pass_ >= 0 || pass >= Technique().passes.size())
            return D3DERR_INVALIDCALL;
        pass_ = static_cast<int>(pass);
        for (const EffectSamplerDecl& s : Pass().samplers) {
            // A sampler whose name matched no parameter has index -1; its unit keeps whatever is
            // bound.
            if (s.parameter < 0)
                continue;
            // Saved once per Begin. If two passes use unit 0, the first saves the caller's
            // texture; without the taken mark the second would overwrite it with the first pass's
            // own.
            if (saveState_ && !saved_[s.unit].taken) {
                saved_[s.unit].taken = true;
                // GetTexture hands over a reference, which RestoreTextures releases.
                device_->GetTexture(static_cast<DWORD>(s.unit), &saved_[s.unit].texture);
            }
            device_->SetTexture(static_cast<DWORD>(s.unit), textures_[static_cast<std::size_t>(s.parameter)]);
        }
        // gl_ is null on a device that isn't GL; the pass then binds textures alone.
        if (gl_) {
            SetGlEffectPass(device_, gl_->Pass(technique_, pass_));
            gl_->Upload(technique_, pass_, values_);
        }
        return D3D_OK;
    }

    // Setters already upload during a pass, so this sends the current values_ once more.
    HRESULT CommitChanges() override
    {
        if (pass_ < 0)
            return D3DERR_INVALIDCALL;
        if (gl_)
            gl_->Upload(technique_, pass_, values_);
        return D3D_OK;
    }

    HRESULT EndPass() override
    {
        if (pass_ < 0)
            return D3DERR_INVALIDCALL;
        pass_ = -1;
        if (gl_)
            SetGlEffectPass(device_, nullptr);
        return D3D_OK;
    }

    HRESULT End() override
    {
        if (!began_)
            return D3DERR_INVALIDCALL;
        // A pass left open is closed first, while its state is still valid, so the program doesn't
        // stay bound after End.
        if (pass_ >= 0)
            EndPass();
        began_ = false;
        RestoreTextures();
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE name, const D3DXMATRIX* m) override
    {
        return m ? SetFloats(name, &m->_11, 16) : D3DERR_INVALIDCALL;
    }
    HRESULT SetVector(D3DXHANDLE name, const D3DXVECTOR4* v) override
    {
        return v ? SetFloats(name, &v->x, 4) : D3DERR_INVALIDCALL;
    }
    HRESULT SetVectorArray(D3DXHANDLE name, const D3DXVECTOR4* v, UINT count) override
    {
        // The upper limit also bounds the temporary copy below.
        if (!v || count == 0 || count > kMaxEffectParamCount)
            return D3DERR_INVALIDCALL;
        std::vector<float> flat(static_cast<std::size_t>(count) * 4);
        for (UINT i = 0; i < count; ++i)
            std::memcpy(&flat[i * 4], &v[i].x, sizeof(float) * 4);
        return SetFloats(name, flat.data(), flat.size());
    }
    HRESULT SetFloat(D3DXHANDLE name, float value) override { return SetFloats(name, &value, 1); }

    HRESULT SetTexture(D3DXHANDLE name, IDirect3DBaseTexture9* texture) override
    {
        const Ref r = Resolve(name);
        if (r.param < 0 || Decl(r.param).type != EffectParamType::Texture)
            return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9*& held = textures_[static_cast<std::size_t>(r.param)];
        // Taking the new reference before dropping the old one keeps the texture alive when the
        // same one is set again.
        if (texture)
            texture->AddRef();
        if (held)
            held->Release();
        held = texture;
        // BeginPass has already bound the previous texture, so an active pass needs each sampler
        // that uses this parameter rebound now.
        if (pass_ >= 0)
            for (const EffectSamplerDecl& s : Pass().samplers)
                if (s.parameter == r.param)
                    device_->SetTexture(static_cast<DWORD>(s.unit), texture);
        return D3D_OK;
    }

    HRESULT GetMatrix(D3DXHANDLE name, D3DXMATRIX* m) override { return m ? GetFloats(name, &m->_11, 16) : D3DERR_INVALIDCALL; }
    HRESULT GetVector(D3DXHANDLE name, D3DXVECTOR4* v) override { return v ? GetFloats(name, &v->x, 4) : D3DERR_INVALIDCALL; }
    // The caller receives its own reference and must release it; an unset parameter yields null
    // with D3D_OK.
    HRESULT GetTexture(D3DXHANDLE name, IDirect3DBaseTexture9** texture) override
    {
        const Ref r = Resolve(name);
        if (!texture || r.param < 0 || Decl(r.param).type != EffectParamType::Texture)
            return D3DERR_INVALIDCALL;
        *texture = textures_[static_cast<std::size_t>(r.param)];
        if (*texture)
            (*texture)->AddRef();
        return D3D_OK;
    }

    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    struct Ref {
        int param = -1;
        int element = 0;
    };
    struct SavedTexture {
        bool taken = false;
        IDirect3DBaseTexture9* texture = nullptr;
    };

    // The order matters: unbind the program while gl_ still owns it, restore and release textures
    // while the device is held, and release the device last. Saved textures also go back when the
    // effect dies between Begin and End.
    ~CEffect() override
    {
        if (pass_ >= 0 && gl_)
            SetGlEffectPass(device_, nullptr);
        RestoreTextures();
        for (IDirect3DBaseTexture9* t : textures_)
            if (t)
                t->Release();
        if (gl_) {
            // GL deletes objects in the current context, so this device's context is selected
            // before the programs go.
            MakeGlDeviceCurrent(device_);
            gl_.reset();
        }
        if (device_)
            device_->Release();
    }

    const EffectTechniqueDecl& Technique() const { return file_.techniques[static_cast<std::size_t>(technique_)]; }
    const EffectPassDecl& Pass() const { return Technique().passes[static_cast<std::size_t>(pass_)]; }
    const EffectParamDecl& Decl(int p) const { return file_.parameters[static_cast<std::size_t>(p)]; }

    // "name" or "name[i]".
    Ref Resolve(D3DXHANDLE handle) const
    {
        // Starts with param -1, so each early return means "not found".
        Ref r;
        if (!handle)
            return r;
        std::string name = handle;
        const std::size_t open = name.find('[');
        if (open != std::string::npos) {
            // Refuses empty brackets and more than three digits, which keeps the number far from
            // overflow. For "m[12]" open is 1 and the size 5: the part from the bracket on is 4
            // characters, within the limit of 5, and the loop reads 1, then 12.
            if (name.back() != ']' || open + 2 > name.size() - 1 || name.size() - open > 5)
                return r;
            int element = 0;
            for (std::size_t i = open + 1; i + 1 < name.size(); ++i) {
                if (name[i] < '0' || name[i] > '9')
                    return r;
                element = element * 10 + (name[i] - '0');
            }
            name.resize(open);
            r.element = element;
        }
        r.param = FindEffectParameter(file_, name);
        // An index past the array counts as an unknown name, so callers need to test param alone.
        if (r.param >= 0 && r.element >= Decl(r.param).count)
            r.param = -1;
        return r;
    }

    // Writes from the addressed element on, as many floats as the caller gave and the parameter holds.
    HRESULT SetFloats(D3DXHANDLE name, const float* data, std::size_t count)
    {
        const Ref r = Resolve(name);
        if (r.param < 0 || Decl(r.param).type == EffectParamType::Texture)
            return D3DERR_INVALIDCALL;
        std::vector<float>& dest = values_[static_cast<std::size_t>(r.param)].values;
        const std::size_t start = static_cast<std::size_t>(r.element) * static_cast<std::size_t>(FloatsPerElement(Decl(r.param).type));
        // Resolve has checked the element against the count, so start lies inside dest and the
        // subtraction can't wrap. Three vectors (12 floats) written to element 2 of a 4-vector
        // array start at 8 of 16, so 8 floats are copied and the third vector is dropped.
        const std::size_t n = std::min(count, dest.size() - start);
        std::memcpy(dest.data() + start, data, n * sizeof(float));
        if (pass_ >= 0 && gl_)
            gl_->Upload(technique_, pass_, values_);
        return D3D_OK;
    }

    HRESULT GetFloats(D3DXHANDLE name, float* out, std::size_t count) const
    {
        const Ref r = Resolve(name);
        if (r.param < 0 || Decl(r.param).type == EffectParamType::Texture)
            return D3DERR_INVALIDCALL;
        const std::vector<float>& src = values_[static_cast<std::size_t>(r.param)].values;
        const std::size_t start = static_cast<std::size_t>(r.element) * static_cast<std::size_t>(FloatsPerElement(Decl(r.param).type));
        // Floats the parameter doesn't have read as zero: GetMatrix on a single vector gives 4
        // stored values and 12 zeros.
        std::fill(out, out + count, 0.0f);
        std::memcpy(out, src.data() + start, std::min(count, src.size() - start) * sizeof(float));
        return D3D_OK;
    }

    void RestoreTextures()
    {
        for (int unit = 0; unit < kMaxTextureStages; ++unit) {
            SavedTexture& s = saved_[unit];
            if (!s.taken)
                continue;
            // A null saved texture is restored too, since it means the unit was empty before the
            // effect used it.
            device_->SetTexture(static_cast<DWORD>(unit), s.texture);
            if (s.texture)
                s.texture->Release();
            // Clearing the slot makes a second call harmless and lets the next Begin save afresh.
            s = SavedTexture{};
        }
    }

    IDirect3DDevice9* device_;
    TechniqueFile file_;
    std::unique_ptr<GlEffectPrograms> gl_;
    std::vector<EffectParamValue> values_;
    // One slot per parameter, null for those that aren't textures or aren't set; each non-null
    // entry owns a reference.
    std::vector<IDirect3DBaseTexture9*> textures_;
    SavedTexture saved_[kMaxTextureStages];
    int technique_ = 0;
    int pass_ = -1;
    bool began_ = false;
    bool saveState_ = true;
};

} // namespace

// The bytes start as zero; the caller fills them through GetBufferPointer.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = new (std::nothrow) CBuffer(size);
    return *buffer ? D3D_OK : E_OUTOFMEMORY;
}

// Both outputs are cleared before anything can fail. The macros, include handler, flags and pool
// have no effect.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO*, ID3DXInclude*,
                         DWORD, ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    if (errors)
        *errors = nullptr;
    if (!effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || !data || length == 0)
        return D3DERR_INVALIDCALL;

    TechniqueFile file;
    std::string log;
    if (!ParseTechniqueFile(static_cast<const char*>(data), length, &file, &log)) {
        if (errors)
            *errors = TextBuffer(log);
        return E_FAIL;
    }
    std::unique_ptr<GlEffectPrograms> gl;
    if (IsGlDevice(device)) {
        // The programs are built in this device's context, so it must be current before Build.
        MakeGlDeviceCurrent(device);
        gl = std::make_unique<GlEffectPrograms>();
        if (!gl->Build(file, &log)) {
            if (errors)
                *errors = TextBuffer(log);
            return E_FAIL;
        }
    }
    *effect = new (std::nothrow) CEffect(device, std::move(file), std::move(gl));
    return *effect ? D3D_OK : E_OUTOFMEMORY;
}
