/*
 * Reduces the device state to the bytes that select a fixed-function program, and hashes those
 * bytes for a lookup. MakeFixedFunctionKey starts from an all-zero key and fills a field only
 * where the state can matter, so two draws that differ only in an ignored state get equal keys.
 * The helpers above it decide which arguments an operation reads and whether the vertices really
 * carry a colour.
 */
#include "platform/d3d9/gl/FixedFunctionKey.h"

#include "platform/d3d9/FvfLayout.h"

namespace {

bool UsesArg0(DWORD op) { return op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP; }
bool UsesArg1(DWORD op) { return op != D3DTOP_SELECTARG2 && op != D3DTOP_DISABLE; }
bool UsesArg2(DWORD op) { return op != D3DTOP_SELECTARG1 && op != D3DTOP_DISABLE; }

bool ArgIsTexture(std::uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Operations that read the texture's alpha even when no argument names the texture.
bool OpReadsTexture(DWORD op) { return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM; }

// Keeps the selector and the complement (0x10) and alpha-replicate (0x20) modifiers, so a
// complemented texture argument stays 0x12.
std::uint8_t Arg(DWORD value) { return static_cast<std::uint8_t>(value & 0x3Fu); }

std::uint8_t MaterialSource(const DeviceState& s, D3DRENDERSTATETYPE rs, const FvfLayout& layout)
{
    const DWORD src = s.renderStates[rs];
    // With vertex colours off the source states have no effect, so they all collapse to MATERIAL
    // and cannot split the cache.
    if (!s.renderStates[D3DRS_COLORVERTEX])
        return D3DMCS_MATERIAL;
    // A colour the vertices do not carry falls back to the material.
    if (src == D3DMCS_COLOR1 && layout.diffuseOffset >= 0)
        return D3DMCS_COLOR1;
    if (src == D3DMCS_COLOR2 && layout.specularOffset >= 0)
        return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}

} // namespace

std::size_t FixedFunctionKeyHash::operator()(const FixedFunctionKey& key) const
{
    // FNV-1a over the key bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    std::uint64_t h = 1469598103934665603ull;
    // The loop runs over the pad bytes too, so equal keys hash alike only because
    // MakeFixedFunctionKey zeroes them.
    for (std::size_t i = 0; i < sizeof key; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

FixedFunctionKey MakeFixedFunctionKey(const DeviceState& s, const StageTextureKind textures[kMaxTextureStages])
{
    FixedFunctionKey key;
    // Clears padding as well as fields, since equality and the hash read the whole object.
    // Whatever is skipped below stays zero.
    std::memset(&key, 0, sizeof key);
    const FvfLayout layout = DescribeFvf(s.fvf);
    const DWORD* rs = s.renderStates;
    key.fvf = s.fvf;

    // Pre-transformed vertices are already in screen space, so they are never lit, even with
    // LIGHTING on.
    const bool lit = rs[D3DRS_LIGHTING] && !layout.pretransformed;
    if (lit) {
        key.flags |= kFfLighting;
        if (rs[D3DRS_LOCALVIEWER])
            key.flags |= kFfLocalViewer;
        if (rs[D3DRS_NORMALIZENORMALS])
            key.flags |= kFfNormalize;
        // The slot of a light counts: lights 0 and 2 enabled give another key than lights 0 and 1,
        // even when their types match.
        for (int i = 0; i < kMaxLights; ++i)
            key.lightTypes[i] = s.lightEnabled[i] ? static_cast<std::uint8_t>(s.lights[i].Type) : 0;
        key.diffuseSource = MaterialSource(s, D3DRS_DIFFUSEMATERIALSOURCE, layout);
        key.ambientSource = MaterialSource(s, D3DRS_AMBIENTMATERIALSOURCE, layout);
        key.specularSource = MaterialSource(s, D3DRS_SPECULARMATERIALSOURCE, layout);
        key.emissiveSource = MaterialSource(s, D3DRS_EMISSIVEMATERIALSOURCE, layout);
    }
    // Without lighting the vertices are the only source of a specular colour, so the flag needs
    // one of the two.
    if (rs[D3DRS_SPECULARENABLE] && (lit || layout.specularOffset >= 0))
        key.flags |= kFfSpecular;

    if (rs[D3DRS_FOGENABLE]) {
        if (layout.pretransformed) {
            // Pre-transformed vertices carry their fog factor in the specular alpha.
            if (layout.specularOffset >= 0)
                key.fogMode = D3DFOG_LINEAR;
        } else {
            // The table mode wins over the vertex mode: table NONE with vertex LINEAR gives
            // LINEAR. A value above LINEAR ends as 0, which is NONE.
            const DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
            key.fogMode = mode <= D3DFOG_LINEAR ? static_cast<std::uint8_t>(mode) : 0;
            if (key.fogMode != D3DFOG_NONE && rs[D3DRS_RANGEFOGENABLE])
                key.flags |= kFfRangeFog;
        }
    }
    // ALWAYS rejects no pixel, so it gets the same key as a disabled test.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER &&
        rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS)
        key.alphaFunc = static_cast<std::uint8_t>(rs[D3DRS_ALPHAFUNC]);
    if ((rs[D3DRS_CLIPPLANEENABLE] & D3DCLIPPLANE0) && !layout.pretransformed)
        key.flags |= kFfClipPlane0;
    if (rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT)
        key.flags |= kFfFlatShade;

    for (int st = 0; st < kMaxTextureStages; ++st) {
        const DWORD* ts = s.textureStages[st];
        const DWORD colorOp = ts[D3DTSS_COLOROP];
        // The first disabled or unknown colour operation ends the cascade. With stages 0 and 1
        // active and stage 2 disabled, stageCount is 2 and stages 2 and up stay zero.
        if (colorOp == D3DTOP_DISABLE || colorOp == 0 || colorOp > D3DTOP_LERP)
            break;
        FixedFunctionStageKey& k = key.stages[st];
        k.colorOp = static_cast<std::uint8_t>(colorOp);
        k.colorArg0 = UsesArg0(colorOp) ? Arg(ts[D3DTSS_COLORARG0]) : 0;
        k.colorArg1 = UsesArg1(colorOp) ? Arg(ts[D3DTSS_COLORARG1]) : 0;
        k.colorArg2 = UsesArg2(colorOp) ? Arg(ts[D3DTSS_COLORARG2]) : 0;
        DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        // An unknown alpha operation does not end the cascade; it becomes DISABLE, for which the
        // helpers keep no argument.
        if (alphaOp == 0 || alphaOp > D3DTOP_LERP)
            alphaOp = D3DTOP_DISABLE;
        k.alphaOp = static_cast<std::uint8_t>(alphaOp);
        k.alphaArg0 = UsesArg0(alphaOp) ? Arg(ts[D3DTSS_ALPHAARG0]) : 0;
        k.alphaArg1 = UsesArg1(alphaOp) ? Arg(ts[D3DTSS_ALPHAARG1]) : 0;
        k.alphaArg2 = UsesArg2(alphaOp) ? Arg(ts[D3DTSS_ALPHAARG2]) : 0;
        k.resultArg = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;

        // Arguments the operation ignores were stored as 0, which selects the diffuse colour, so
        // they cannot count as texture reads here.
        const bool samples = ArgIsTexture(k.colorArg0) || ArgIsTexture(k.colorArg1) || ArgIsTexture(k.colorArg2) ||
                             ArgIsTexture(k.alphaArg0) || ArgIsTexture(k.alphaArg1) || ArgIsTexture(k.alphaArg2) ||
                             OpReadsTexture(colorOp) || OpReadsTexture(alphaOp);
        if (samples && textures[st] != StageTextureKind::None) {
            k.texture = static_cast<std::uint8_t>(textures[st]);
            // The low bits pick the coordinate set and the high word the generation mode:
            // 0x00020001 gives set 1 and mode 2, camera-space position.
            const DWORD tci = ts[D3DTSS_TEXCOORDINDEX];
            k.texCoordSet = static_cast<std::uint8_t>(tci & 7u);
            const DWORD mode = tci & 0xFFFF0000u;
            k.texCoordMode = mode <= D3DTSS_TCI_SPHEREMAP ? static_cast<std::uint8_t>(mode >> 16) : 0;
            if (layout.pretransformed)
                k.texCoordMode = 0; // nothing to generate from without camera space
            const DWORD ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            // The count sits in the low byte and the projected flag above it: 0x103 gives count 3
            // and projected 1. Projection divides by the last coordinate, so it needs at least
            // two.
            const DWORD count = ttff & 0xFFu;
            k.transformCount = count <= D3DTTFF_COUNT4 ? static_cast<std::uint8_t>(count) : 0;
            k.projected = (ttff & D3DTTFF_PROJECTED) && k.transformCount >= 2 ? 1 : 0;
        }
        key.stageCount = static_cast<std::uint8_t>(st + 1);
    }
    return key;
}
