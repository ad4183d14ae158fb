#pragma once
// The part of the device state that decides which fixed-function program a draw needs. Everything that only
// feeds a uniform (matrices, colours, fog range, light positions) stays out, so a scene draws with a handful
// of programs; states that cannot influence the result (a stage after the first disabled one, the lights
// while lighting is off) are left zero so they do not split the cache.

#include "platform/d3d9/DeviceState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// What a stage samples: the target its texture has.
enum class StageTextureKind : std::uint8_t { None = 0, Texture2D = 1, Cube = 2 };

enum FixedFunctionFlags : std::uint32_t {
    kFfLighting = 1u << 0,
    kFfSpecular = 1u << 1,   // SPECULARENABLE: the specular colour is added after the stages
    kFfLocalViewer = 1u << 2,
    kFfNormalize = 1u << 3,
    kFfRangeFog = 1u << 4,
    kFfClipPlane0 = 1u << 5,
    kFfFlatShade = 1u << 6,
};

struct FixedFunctionStageKey {
    std::uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    std::uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    std::uint8_t resultArg;
    std::uint8_t texture;        // StageTextureKind
    std::uint8_t texCoordSet;    // TEXCOORDINDEX low bits
    std::uint8_t texCoordMode;   // TEXCOORDINDEX high word: PASSTHRU, CAMERASPACEPOSITION, ...
    std::uint8_t transformCount; // TEXTURETRANSFORMFLAGS count, 0 without a transform
    std::uint8_t projected;
    std::uint8_t pad[2];
};

struct FixedFunctionKey {
    std::uint32_t fvf;
    std::uint32_t flags;
    std::uint8_t lightTypes[kMaxLights]; // D3DLIGHTTYPE of each enabled light, 0 when off
    std::uint8_t diffuseSource, ambientSource, specularSource, emissiveSource; // D3DMCS_ after the vertex check
    std::uint8_t fogMode;    // D3DFOG_ mode in effect, NONE when off
    std::uint8_t alphaFunc;  // D3DCMP_ of the alpha test, 0 when off
    std::uint8_t stageCount; // stages before the first disabled colour operation
    std::uint8_t pad;
    FixedFunctionStageKey stages[kMaxTextureStages];

    bool operator==(const FixedFunctionKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(std::has_unique_object_representations_v<FixedFunctionKey>, "key bytes are compared and hashed");

struct FixedFunctionKeyHash {
    std::size_t operator()(const FixedFunctionKey& key) const;
};

// The key of a draw with the state's FVF and the kinds of the textures bound to the stages.
FixedFunctionKey MakeFixedFunctionKey(const DeviceState& state, const StageTextureKind textures[kMaxTextureStages]);
