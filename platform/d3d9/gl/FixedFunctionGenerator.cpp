/*
 * Writes GLSL 3.30 vertex and fragment shaders that reproduce the Direct3D fixed-function pipeline
 * for one key. The vertex shader handles transform, lighting, fog factor and texture coordinates;
 * the fragment shader runs the texture stages in order, then specular, fog and alpha test. Choices
 * held in the key are settled while the text is built, whereas values such as matrices and colours
 * stay uniforms. The two shaders meet through vDiffuse, vSpecular, vFog and vTexN, so both must
 * declare these under the same conditions.
 */
#include "platform/d3d9/gl/FixedFunctionGenerator.h"

#include "platform/d3d9/FvfLayout.h"

#include <string>

namespace {

std::string N(int i) { return std::to_string(i); }

// Indexed by the D3DCMPFUNC value, from 2 for less to 7 for greater or equal. FragmentShader
// handles D3DCMP_NEVER without the table.
const char* const kCompare[] = {"", "", "<", "==", "<=", ">", "!=", ">=", ""};

// Arguments as full vec4 expressions with the modifier bits applied.
std::string ArgExpr(std::uint8_t arg, int stage)
{
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = "tex"; break;
    case D3DTA_TFACTOR: v = "uTextureFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    case D3DTA_CONSTANT: v = "uStageConstant[" + N(stage) + "]"; break;
    default: v = "current"; break;
    }
    // Replication comes before the complement, so a texture argument with both bits becomes
    // (vec4(1.0) - vec4(tex.a)). The outer parentheses let OpExpr append a channel suffix to the
    // whole expression.
    if (arg & D3DTA_ALPHAREPLICATE)
        v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        v = "(vec4(1.0) - " + v + ")";
    return v;
}

// One stage operation on arguments x (arg1), y (arg2), z (arg0) for the channels in sw (".rgb" or ".a").
std::string OpExpr(std::uint8_t op, const std::string& x, const std::string& y, const std::string& z,
                   const std::string& sw)
{
    // Upper case names carry the channel suffix. The lower case ones stay whole for operations
    // that need the alpha of an argument while working on colour.
    const std::string X = x + sw, Y = y + sw, Z = z + sw;
    // The factor weights arg1: at 1 the result is arg1, at 0 it is arg2.
    const auto blend = [&](const std::string& f) { return "mix(" + Y + ", " + X + ", " + f + ")"; };
    switch (op) {
    case D3DTOP_SELECTARG1: return X;
    case D3DTOP_SELECTARG2: return Y;
    case D3DTOP_MODULATE: return X + " * " + Y;
    case D3DTOP_MODULATE2X: return X + " * " + Y + " * 2.0";
    case D3DTOP_MODULATE4X: return X + " * " + Y + " * 4.0";
    case D3DTOP_ADD: return X + " + " + Y;
    case D3DTOP_ADDSIGNED: return X + " + " + Y + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + X + " + " + Y + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return X + " - " + Y;
    case D3DTOP_ADDSMOOTH: return X + " + " + Y + " - " + X + " * " + Y;
    case D3DTOP_BLENDDIFFUSEALPHA: return blend("diffuse.a");
    case D3DTOP_BLENDTEXTUREALPHA: return blend("tex.a");
    case D3DTOP_BLENDFACTORALPHA: return blend("uTextureFactor.a");
    case D3DTOP_BLENDCURRENTALPHA: return blend("current.a");
    // Arg1 is added unscaled because its colour is taken as already multiplied by the texture
    // alpha.
    case D3DTOP_BLENDTEXTUREALPHAPM: return X + " + " + Y + " * (1.0 - tex.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return X + " + " + x + ".a * " + Y;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return X + " * " + Y + " + " + x + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + x + ".a) * " + Y + " + " + X;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + X + ") * " + Y + " + " + x + ".a";
    case D3DTOP_DOTPRODUCT3:
        // Subtracting 0.5 and scaling by 4 equals expanding both arguments from 0..1 to -1..1. Two
        // copies of (0.5, 0.5, 1.0) give 0.25 * 4 = 1. The result is a scalar, so the colour form
        // is widened to a vec3.
        return "dot(" + x + ".rgb - 0.5, " + y + ".rgb - 0.5) * 4.0" + (sw == ".rgb" ? std::string(" * vec3(1.0)") : "");
    case D3DTOP_MULTIPLYADD: return Z + " + " + X + " * " + Y;
    case D3DTOP_LERP: return Z + " * " + X + " + (1.0 - " + Z + ") * " + Y;
    default: return X; // PREMODULATE and the bump-mapping operations: the first argument
    }
}

// Returns an expression over locals of the generated main, such as normal, viewPos and eyeDir, so
// it may only be placed after their declarations.
std::string TexCoordSource(const FixedFunctionStageKey& k, const FvfLayout& layout)
{
    // The key holds the generation mode shifted down by 16 bits, and the case labels are shifted
    // to match.
    switch (k.texCoordMode) {
    case D3DTSS_TCI_CAMERASPACENORMAL >> 16: return "vec4(normal, 1.0)";
    case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: return "vec4(viewPos, 1.0)";
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16: return "vec4(reflect(eyeDir, normal), 1.0)";
    case D3DTSS_TCI_SPHEREMAP >> 16:
        return "sphereMap(reflect(eyeDir, normal))";
    default: break;
    }
    const int set = k.texCoordSet;
    // A set the vertex lacks has no aTex attribute declared, so naming it would stop the shader
    // compiling; a constant stands in.
    if (set >= layout.texCoordCount)
        return "vec4(0.0, 0.0, 0.0, 1.0)";
    const std::string a = "aTex" + N(set);
    // Missing components: 1 in the first, 0 after, so a 2D transform takes its translation from row 3.
    switch (layout.texCoordFloats[set]) {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    default: return a;
    }
}

// The two vertex colours are locals that VertexShader declares in each program, with a constant
// when the vertex has none, so these names are valid for any format.
std::string MaterialColor(std::uint8_t source, const char* material)
{
    if (source == D3DMCS_COLOR1)
        return "vertDiffuse";
    if (source == D3DMCS_COLOR2)
        return "vertSpecular";
    return material;
}

std::string VertexShader(const FixedFunctionKey& key, const FvfLayout& layout)
{
    const bool lit = key.flags & kFfLighting;
    const bool flat = key.flags & kFfFlatShade;
    const char* interp = flat ? "flat out" : "out";
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 aPosition;\n";
    // Optional attributes are declared only if the layout has them, but at fixed locations. The
    // code that binds vertex arrays has to use the same numbers.
    if (layout.normalOffset >= 0)
        s += "layout(location = 1) in vec3 aNormal;\n";
    if (layout.diffuseOffset >= 0)
        s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (layout.specularOffset >= 0)
        s += "layout(location = 3) in vec4 aSpecular;\n";
    for (int t = 0; t < layout.texCoordCount; ++t)
        s += "layout(location = " + N(kAttribTexCoord0 + t) + ") in vec4 aTex" + N(t) + ";\n";
    s += "uniform mat4 uWorld, uWorldView, uProjection;\nuniform mat3 uNormalMatrix;\nuniform mat4 uTexMatrix[8];\n"
         "uniform vec4 uViewport;\nuniform float uFlipY;\n"
         "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\nuniform float uMatPower;\n"
         "uniform vec4 uAmbient;\n"
         "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8], uLightAtten[8];\n"
         "uniform vec3 uLightPosition[8], uLightDirection[8], uLightSpot[8];\n"
         "uniform vec3 uFogParams;\nuniform vec4 uClipPlane0;\n";
    // GLSL 3.30 wants the same interpolation qualifier on both sides, so the flat choice here must
    // agree with FragmentShader. Fog stays interpolated even under flat shading.
    s += std::string(interp) + " vec4 vDiffuse;\n" + interp + " vec4 vSpecular;\nout float vFog;\n";
    for (int st = 0; st < key.stageCount; ++st)
        if (key.stages[st].texture)
            s += "out vec4 vTex" + N(st) + ";\n";
    // The reflection (0, 0, 1) gives m = 4 and the map centre (0.5, 0.5). For (0, 0, -1) m is
    // zero, and the centre is returned rather than dividing by it.
    s += "vec4 sphereMap(vec3 r)\n{\n    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
         "    return m > 0.0 ? vec4(r.x / m + 0.5, r.y / m + 0.5, 1.0, 0.0) : vec4(0.5, 0.5, 1.0, 0.0);\n}\n";
    // 1 / (a0 + a1 d + a2 d^2), with all-zero attenuation treated as none rather than divided by.
    s += "float attenuation(vec4 a, float d)\n{\n    float den = a.y + a.z * d + a.w * d * d;\n"
         "    return den > 1e-6 ? 1.0 / den : 1.0;\n}\n";
    s += "void main()\n{\n";
    // Multiplying by w cancels GL's later divide, so the position stays put while w still drives
    // perspective-correct interpolation. With a viewport at 0 and 640 wide, pixel 0 lands at 0.5 /
    // 640 * 2 - 1, about -0.998. Y is subtracted from 1 because screen rows run downwards.
    if (layout.pretransformed) {
        // Screen pixels with Direct3D's pixel centres at whole coordinates; rhw gives perspective back.
        s += "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "    vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                    1.0 - (aPosition.y + 0.5 - uViewport.y) / uViewport.w * 2.0);\n"
             "    gl_Position = vec4(ndc * w, (aPosition.z * 2.0 - 1.0) * w, w);\n"
             "    vec3 viewPos = vec3(0.0);\n";
    } else {
        s += "    vec4 viewPos4 = uWorldView * vec4(aPosition.xyz, 1.0);\n"
             "    vec3 viewPos = viewPos4.xyz;\n"
             "    vec4 clip = uProjection * viewPos4;\n"
             "    clip.z = clip.z * 2.0 - clip.w; // depth 0..1 to GL's -1..1\n"
             "    gl_Position = clip;\n";
        // The plane is tested against the world-space position, so uClipPlane0 must be given in
        // world space. GL ignores the distance unless GL_CLIP_DISTANCE0 is enabled.
        if (key.flags & kFfClipPlane0)
            s += "    gl_ClipDistance[0] = dot(uClipPlane0, uWorld * vec4(aPosition.xyz, 1.0));\n";
    }
    // A value of -1 mirrors the picture vertically and also reverses triangle winding, so the
    // front-face setting has to agree with it.
    s += "    gl_Position.y *= uFlipY;\n";
    // Later code uses normal in any case, so it is declared as zero when the vertex has none or is
    // already transformed.
    if (layout.normalOffset >= 0 && !layout.pretransformed) {
        s += "    vec3 normal = uNormalMatrix * aNormal;\n";
        // Without this flag, a scaling matrix leaves normals longer or shorter and changes the
        // lighting. A zero normal is kept to avoid dividing by zero.
        if (key.flags & kFfNormalize)
            s += "    float nlen = length(normal);\n    if (nlen > 0.0) normal /= nlen;\n";
    } else {
        s += "    vec3 normal = vec3(0.0);\n";
    }
    // eyeDir points from the eye to the vertex. Unlit shaders also take the true direction, as
    // reflection coordinates may need it; lit ones without the local viewer use the constant view
    // axis.
    s += (key.flags & kFfLocalViewer) || !lit ? "    vec3 eyeDir = length(viewPos) > 0.0 ? normalize(viewPos) : vec3(0.0, 0.0, 1.0);\n"
                                              : "    vec3 eyeDir = vec3(0.0, 0.0, 1.0);\n";
    // A missing diffuse colour counts as opaque white and a missing specular as zero.
    s += std::string("    vec4 vertDiffuse = ") + (layout.diffuseOffset >= 0 ? "aDiffuse" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 vertSpecular = ") + (layout.specularOffset >= 0 ? "aSpecular" : "vec4(0.0)") + ";\n";
    if (lit) {
        s += "    vec4 md = " + MaterialColor(key.diffuseSource, "uMatDiffuse") + ";\n";
        s += "    vec4 ma = " + MaterialColor(key.ambientSource, "uMatAmbient") + ";\n";
        s += "    vec4 ms = " + MaterialColor(key.specularSource, "uMatSpecular") + ";\n";
        s += "    vec4 me = " + MaterialColor(key.emissiveSource, "uMatEmissive") + ";\n";
        s += "    vec3 ambient = uAmbient.rgb, diffuse = vec3(0.0), specular = vec3(0.0);\n";
        // The loop is unrolled into the text: type 0 emits nothing, and each light gets its own
        // block so that names like L and att can repeat.
        for (int i = 0; i < kMaxLights; ++i) {
            const int type = key.lightTypes[i];
            if (!type)
                continue;
            const std::string I = "[" + N(i) + "]";
            s += "    {\n        vec3 L;\n        float att = 1.0;\n";
            if (type == D3DLIGHT_DIRECTIONAL) {
                // L points towards the light, hence the sign. The direction is not normalised
                // here, so the uniform must hold a unit vector in the same view space as the
                // normal.
                s += "        L = -uLightDirection" + I + ";\n";
            } else {
                // uLightAtten holds the range in x and the three coefficients in y, z and w.
                // Beyond the range att is 0, which removes the light's ambient part as well.
                s += "        vec3 toLight = uLightPosition" + I + " - viewPos;\n"
                     "        float dist = length(toLight);\n"
                     "        L = dist > 0.0 ? toLight / dist : vec3(0.0, 0.0, -1.0);\n"
                     "        att = dist <= uLightAtten" + I + ".x ? attenuation(uLightAtten" + I + ", dist) : 0.0;\n";
                // rho is the cosine between the spot axis and the ray to the vertex; x and y are
                // the inner and outer limits and z the falloff exponent. With limits 0.9 and 0.7
                // and exponent 1, a rho of 0.8 gives 0.1 / 0.2 = 0.5.
                if (type == D3DLIGHT_SPOT) {
                    s += "        float rho = dot(-L, uLightDirection" + I + ");\n"
                         "        vec3 sp = uLightSpot" + I + ";\n"
                         "        float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : pow((rho - sp.y) / max(sp.x - sp.y, 1e-6), sp.z));\n"
                         "        att *= spot;\n";
                }
            }
            s += "        ambient += uLightAmbient" + I + ".rgb * att;\n"
                 "        float nl = max(dot(normal, L), 0.0);\n"
                 "        diffuse += uLightDiffuse" + I + ".rgb * nl * att;\n";
            // Subtracting eyeDir adds the direction back to the eye, which makes H the half
            // vector. Power 0 is handled apart because pow(0, 0) is undefined in GLSL.
            if (key.flags & kFfSpecular) {
                s += "        if (nl > 0.0) {\n"
                     "            vec3 H = normalize(L - eyeDir);\n"
                     "            float nh = max(dot(normal, H), 0.0);\n"
                     "            specular += uLightSpecular" + I + ".rgb * (uMatPower > 0.0 ? pow(nh, uMatPower) : 1.0) * att;\n"
                     "        }\n";
            }
            s += "    }\n";
        }
        // The ambient sum started from uAmbient, so the material's ambient scales global and light
        // ambient together. Alpha comes straight from the material source and is not lit.
        s += "    vDiffuse = vec4(clamp(me.rgb + ma.rgb * ambient + md.rgb * diffuse, 0.0, 1.0), md.a);\n"
             "    vSpecular = vec4(clamp(ms.rgb * specular, 0.0, 1.0), ms.a);\n";
    } else {
        s += "    vDiffuse = vertDiffuse;\n    vSpecular = vertSpecular;\n";
    }
    // vFog is the share of the surface colour that remains: 1 means no fog, 0 full fog.
    switch (key.fogMode) {
    case D3DFOG_NONE: s += "    vFog = 1.0;\n"; break;
    default:
        // Transformed vertices have no view position to measure from, so their fog factor is read
        // from the specular alpha.
        if (layout.pretransformed) {
            s += "    vFog = vertSpecular.a;\n";
            break;
        }
        s += (key.flags & kFfRangeFog) ? "    float fogDist = length(viewPos);\n" : "    float fogDist = abs(viewPos.z);\n";
        // uFogParams holds start, end and density. Start 10, end 50 and distance 20 give (50 - 20)
        // / 40 = 0.75. Equal start and end become a hard step instead of a division by zero.
        if (key.fogMode == D3DFOG_LINEAR)
            s += "    float fogSpan = uFogParams.y - uFogParams.x;\n"
                 "    vFog = fogSpan != 0.0 ? clamp((uFogParams.y - fogDist) / fogSpan, 0.0, 1.0)\n"
                 "                          : (fogDist < uFogParams.y ? 1.0 : 0.0);\n";
        else if (key.fogMode == D3DFOG_EXP)
            s += "    vFog = clamp(exp(-uFogParams.z * fogDist), 0.0, 1.0);\n";
        else
            s += "    vFog = clamp(exp(-(uFogParams.z * fogDist) * (uFogParams.z * fogDist)), 0.0, 1.0);\n";
        break;
    }
    for (int st = 0; st < key.stageCount; ++st) {
        const FixedFunctionStageKey& k = key.stages[st];
        if (!k.texture)
            continue;
        const std::string src = TexCoordSource(k, layout);
        // The matrix is chosen by stage, not by coordinate set, so two stages can transform the
        // same set differently.
        if (k.transformCount)
            s += "    vTex" + N(st) + " = uTexMatrix[" + N(st) + "] * " + src + ";\n";
        else
            s += "    vTex" + N(st) + " = " + src + ";\n";
    }
    s += "}\n";
    return s;
}

std::string FragmentShader(const FixedFunctionKey& key)
{
    // The declarations below mirror the outputs of VertexShader, including the skip for stages
    // without a texture.
    const char* interp = (key.flags & kFfFlatShade) ? "flat in" : "in";
    std::string s = "#version 330 core\n";
    s += std::string(interp) + " vec4 vDiffuse;\n" + interp + " vec4 vSpecular;\nin float vFog;\n";
    for (int st = 0; st < key.stageCount; ++st) {
        const FixedFunctionStageKey& k = key.stages[st];
        if (!k.texture)
            continue;
        s += "in vec4 vTex" + N(st) + ";\n";
        s += std::string("uniform ") + (k.texture == static_cast<std::uint8_t>(StageTextureKind::Cube) ? "samplerCube" : "sampler2D") +
             " uTex" + N(st) + ";\n";
    }
    s += "uniform vec4 uTextureFactor;\nuniform vec4 uStageConstant[8];\nuniform vec4 uFogColor;\n"
         "uniform float uAlphaRef;\nout vec4 fragColor;\n";
    // current starts as the diffuse colour, so a first stage that reads it gets diffuse.
    s += "void main()\n{\n    vec4 diffuse = vDiffuse, specular = vSpecular;\n"
         "    vec4 current = diffuse, temp = vec4(0.0), tex = vec4(1.0);\n";
    for (int st = 0; st < key.stageCount; ++st) {
        const FixedFunctionStageKey& k = key.stages[st];
        const std::string S = N(st);
        s += "    // stage " + S + "\n";
        if (k.texture) {
            const std::string v = "vTex" + S;
            const bool cube = k.texture == static_cast<std::uint8_t>(StageTextureKind::Cube);
            std::string coord;
            // Projection divides by the last component the transform produced. With a count of 2,
            // (2, 4) becomes (0.5, 1); with 3, (2, 4, 8) becomes (0.25, 0.5).
            if (k.projected) {
                const char* last = k.transformCount == 2 ? ".y" : (k.transformCount == 3 ? ".z" : ".w");
                coord = cube ? v + ".xyz / " + v + last : v + ".xy / " + v + last;
            } else {
                coord = cube ? v + ".xyz" : v + ".xy";
            }
            s += "    tex = texture(uTex" + S + ", " + coord + ");\n";
        } else {
            // tex is reset so that the stage does not see the previous stage's texel.
            s += "    tex = vec4(1.0); // no texture on the stage\n";
        }
        const std::string result = k.resultArg == D3DTA_TEMP ? "temp" : "current";
        // Colour and alpha are both computed into locals before the result is written, so the
        // alpha operation still reads the values from before this stage.
        s += "    {\n        vec3 c = " +
             OpExpr(k.colorOp, ArgExpr(k.colorArg1, st), ArgExpr(k.colorArg2, st), ArgExpr(k.colorArg0, st), ".rgb") +
             ";\n";
        // The dot product fills alpha too, and the stage's alpha operation is ignored.
        if (k.colorOp == D3DTOP_DOTPRODUCT3)
            s += "        float a = c.r;\n";
        else if (k.alphaOp == D3DTOP_DISABLE)
            s += "        float a = current.a;\n";
        else
            s += "        float a = " +
                 OpExpr(k.alphaOp, ArgExpr(k.alphaArg1, st), ArgExpr(k.alphaArg2, st), ArgExpr(k.alphaArg0, st), ".a") +
                 ";\n";
        // Clamping after each stage keeps overshoot from reaching the next: MODULATE2X of 0.8 and
        // 0.8 gives 1.28, stored as 1.
        s += "        " + result + " = clamp(vec4(c, a), 0.0, 1.0);\n    }\n";
    }
    // Specular is added after the last stage and before fog, so fog covers highlights too. Both
    // leave alpha alone for the test below.
    if (key.flags & kFfSpecular)
        s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    if (key.fogMode != D3DFOG_NONE)
        s += "    current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n";
    // Function 0 means no test. Otherwise alpha is rounded to a whole step of 255, 0.5 becoming
    // 128, so uAlphaRef must be on the 0 to 255 scale.
    if (key.alphaFunc == D3DCMP_NEVER)
        s += "    discard;\n";
    else if (key.alphaFunc)
        s += std::string("    if (!(floor(current.a * 255.0 + 0.5) ") + kCompare[key.alphaFunc] + " uAlphaRef)) discard;\n";
    s += "    fragColor = current;\n}\n";
    return s;
}

} // namespace

GlslProgramSource GenerateFixedFunctionProgram(const FixedFunctionKey& key)
{
    // Only the vertex shader needs the layout; the fragment shader depends on the key alone.
    const FvfLayout layout = DescribeFvf(key.fvf);
    return {VertexShader(key, layout), FragmentShader(key)};
}
