/*
 * Loads a bitmap font from a character list, a texture and a mask, and draws strings with it as
 * textured quads. Load cuts the mask into glyph rectangles and pairs them in reading order with
 * the characters of the list. Printing looks up each character, fills the shared vertices array
 * and sends the whole string in one draw call. The print methods return the x where the text
 * ended, so calls can be chained along a line.
 */
#include "engine/Font.h"

#include "engine/BufferUpload.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kFontCaption = "Font error!";
constexpr const char* kNoCharacters = "Init chars enumeration error!";
constexpr const char* kNoMask = "Open mask file error!";
constexpr std::uint8_t kBackground = 0xFF;
constexpr float kFontRhw = 2.0f;
// Shares of the widest glyph: when that is 20 wide, UpdateAdvance sets a fixed advance of 11 and a
// spacing of 2.
constexpr float kFixedCell = 0.55f;
constexpr float kSpacing = 0.1f;

// The whole file from the World archive (or the loose tree), or false.
bool ReadFontFile(const char* path, std::vector<std::uint8_t>* bytes)
{
    std::uint32_t size = 0;
    const FileHandle h = g_Files.Open(path, kFileKindWorld, &size);
    if (h == -1)
        return false;
    bool read = false;
    // Catching a failed allocation here lets the handle still be closed, and the caller sees an
    // ordinary failed read.
    try {
        bytes->resize(size);
        read = size == 0 || g_Files.Read(bytes->data(), 1, size, h) == size;
    } catch (const std::bad_alloc&) {
    }
    g_Files.Close(h);
    return read;
}

} // namespace

CFont::CFont()
{
    folder[0] = '\0';
    textureId = -1;
    ClearGlyphs();
    // The index pattern is the same for every string, so it is written once; each quad takes six
    // indices and four vertices.
    for (int q = 0; q < kMaxCharacters; ++q)
        WriteQuadIndices(indices + q * 6, q);
    for (ScreenVertex& v : vertices)
        v = {0.0f, 0.0f, 0.0f, kFontRhw, 0u, 0.0f, 0.0f};
}

void CFont::ClearGlyphs()
{
    characterCount = 0;
    glyphCount = 0;
    std::memset(characters, 0, sizeof characters);
    std::memset(glyphs, 0, sizeof glyphs);
    // With no byte mapped to a glyph, text prints nothing until a Load succeeds.
    for (std::uint16_t& g : glyphMap)
        g = kNoGlyph;
    glyphHeight = fixedAdvance = spacing = 0.0f;
}

void CFont::Load(const char* folderPath)
{
    if (!folderPath)
        return;
    // A font loaded again gives up its old texture first.
    Release();
    std::snprintf(folder, sizeof folder, "%s", folderPath);
    // The extra 16 bytes hold the slash, the longest file name used here and the terminator.
    char path[sizeof folder + 16];

    std::vector<std::uint8_t> bytes;
    std::snprintf(path, sizeof path, "%s/Main.dat", folder);
    if (!ReadFontFile(path, &bytes)) {
        ShowMessageBox(kNoCharacters, kFontCaption, 0);
        return;
    }
    if (!bytes.empty()) // an empty list gives no characters; memcpy must not see its null data
        std::memcpy(characters, bytes.data(), bytes.size() < kMaxCharacters ? bytes.size() : kMaxCharacters);
    // Release has zeroed the array, so a shorter list is already terminated. A zero byte inside
    // the file ends the list there.
    characterCount = static_cast<std::uint32_t>(std::strlen(characters));

    std::snprintf(path, sizeof path, "%s/Main.dds", folder);
    textureId = g_Render.LoadTexture(path, 1, D3DPOOL_MANAGED);
    // The bitmap is tried only when the DDS file fails. If both fail the id stays -1 and the
    // glyphs are still measured.
    if (textureId == -1) {
        std::snprintf(path, sizeof path, "%s/Main.bmp", folder);
        textureId = g_Render.LoadTexture(path, 1, D3DPOOL_MANAGED);
    }

    std::snprintf(path, sizeof path, "%s/Mask.dat", folder);
    if (!ReadFontFile(path, &bytes)) {
        ShowMessageBox(kNoMask, kFontCaption, 0);
        ClearGlyphs();
        return;
    }
    // The mask is taken as a square with one byte per texel: 65536 bytes give a side of 256. Bytes
    // beyond n * n are ignored.
    const size_t n = static_cast<size_t>(std::sqrt(static_cast<double>(bytes.size())));
    const std::uint8_t* mask = bytes.data();

    // Glyph height: column 1 of the first band holds glyph texels down to the band's end. A mask whose
    // column 1 starts on background gives bands one row apart, of height 0.
    size_t height = 0;
    // Example: column 1 holds glyph texels in rows 1 to 8 and background in row 9, so k stops at 9
    // and the height is 8. The bands below then start at rows 1, 10 and 19.
    for (size_t k = 1; k < n; ++k)
        if (mask[k * n + 1] == kBackground) {
            height = k - 1;
            break;
        }
    glyphHeight = static_cast<float>(height);

    // Only a band's first row is read, so a last band cut by the mask's bottom edge is cut all the same.
    const float texels = static_cast<float>(n);
    std::uint32_t f = 0;
    // Row 0 and column 0 are skipped as a border. The scan stops once each listed character has a
    // glyph, so extra shapes in the mask are ignored.
    for (size_t g = 1; g < n && f < characterCount; g += height + 1) {
        const std::uint8_t* row = mask + g * n;
        for (size_t p = 1; p < n && f < characterCount; ++p) {
            if (row[p] == kBackground)
                continue;
            size_t j = 0;
            // A glyph is one unbroken run in the band's first row, so neighbours need at least one
            // background texel between them. A run of 12 from column 5 in a mask of side 256 gets
            // u from 5/256 to 17/256 and a width of 11.
            while (p + j < n && row[p + j] != kBackground)
                ++j;
            glyphs[f] = {static_cast<float>(p) / texels,
                         static_cast<float>(g) / texels,
                         static_cast<float>(p + j) / texels,
                         static_cast<float>(g + height) / texels,
                         static_cast<float>(j) - 1.0f,
                         glyphHeight - 1.0f,
                         characters[f]};
            ++f;
            // Lands on the background texel that ended the run; the loop's own step then passes
            // it.
            p += j;
        }
    }
    glyphCount = f;
    // Reads the glyph widths, so glyphCount must be set before.
    UpdateAdvance();
    // A character listed twice keeps its first glyph. The cast makes bytes above 127 match their
    // index where char is signed.
    for (int c = 0; c < 256; ++c)
        for (std::uint32_t i = 0; i < glyphCount; ++i)
            if (static_cast<unsigned char>(glyphs[i].character) == c) {
                glyphMap[c] = static_cast<std::uint16_t>(i);
                break;
            }
}

float CFont::UpdateAdvance()
{
    float widest = 0.0f;
    for (std::uint32_t i = 0; i < glyphCount; ++i)
        if (glyphs[i].width > widest)
            widest = glyphs[i].width;
    fixedAdvance = kFixedCell * widest;
    spacing = kSpacing * widest;
    return spacing;
}

float CFont::PrintTextGradient(float x, float y, const char* text, D3DCOLOR top, D3DCOLOR bottom, float size,
                               int fixed)
{
    if (!text || !text[0])
        return x;
    const size_t length = std::strlen(text);
    // Characters beyond kMaxDrawn are neither drawn nor counted in the returned x.
    const size_t n = length < static_cast<size_t>(kMaxDrawn) ? length : kMaxDrawn;
    const float sx = g_Render.scaleX, sy = g_Render.scaleY;
    int quads = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::uint16_t index = FindGlyph(text[i]);
        // A character without a glyph takes up no room.
        if (index == kNoGlyph)
            continue;
        const Glyph& g = glyphs[index];
        float left = x, right = x + g.width * size;
        // Centres the glyph in its cell: with an advance of 11, a width of 7 and size 1 it spans x
        // + 2 to x + 9. A glyph wider than the cell sticks out equally on both sides.
        if (fixed) {
            left = x + (fixedAdvance - g.width) * 0.5f * size;
            right = x + (fixedAdvance + g.width) * 0.5f * size;
        }
        // Only the corners are scaled to the screen; x stays in the caller's units, and so does
        // the result.
        const float t = y * sy, b = (y + g.height * size) * sy, l = left * sx, r = right * sx;
        ScreenVertex* v = vertices + quads * 4;
        // Corner order is top left, bottom left, top right, bottom right, and the indices from
        // WriteQuadIndices have to suit it.
        v[0] = {l, t, 0.0f, kFontRhw, top, g.uLeft, g.vTop};
        v[1] = {l, b, 0.0f, kFontRhw, bottom, g.uLeft, g.vBottom};
        v[2] = {r, t, 0.0f, kFontRhw, top, g.uRight, g.vTop};
        v[3] = {r, b, 0.0f, kFontRhw, bottom, g.uRight, g.vBottom};
        ++quads;
        x += (fixed ? fixedAdvance : g.width + spacing) * size;
    }
    // The advance is returned without a device too, so layout does not depend on drawing.
    if (quads == 0 || !g_Render.device)
        return x;
    // These states are set for each string and not put back here, so code drawing afterwards must
    // set its own.
    g_Render.SetLighting(0);
    g_Render.SetZEnable(0);
    g_Render.BindTexture(textureId, 1, 0, 0);
    g_Render.device->SetFVF(kScreenVertexFvf);
    // The call takes its data straight from memory and is done with it on return, so the next
    // string may overwrite vertices.
    g_Render.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(quads * 4),
                                            static_cast<UINT>(quads * 2), indices, D3DFMT_INDEX16, vertices,
                                            sizeof(ScreenVertex));
    g_Render.AddTriangleCount(quads * 2);
    return x;
}

float CFont::PrintText(float x, float y, const char* text, D3DCOLOR colour, float size, int fixed)
{
    return PrintTextGradient(x, y, text, colour, colour, size, fixed);
}

float CFont::PrintGlowText(float x, float y, const char* text, D3DCOLOR colour, D3DCOLOR glow, float size)
{
    if (!text)
        return x;
    const size_t length = std::strlen(text);
    const size_t n = length < static_cast<size_t>(kMaxDrawn) ? length : kMaxDrawn;
    float at = x;
    // Steps exactly as the proportional print does, so each disc is centred on its letter. All
    // discs are drawn before the text, which therefore lies on top.
    for (size_t i = 0; i < n; ++i) {
        const std::uint16_t index = FindGlyph(text[i]);
        if (index == kNoGlyph)
            continue;
        const Glyph& g = glyphs[index];
        // A space moves the position on but gets no disc.
        if (g.character != ' ')
            DrawDisc(at + g.width * size * 0.5f, y + glyphHeight * size * 0.5f + 1.0f, 0.6f * glyphHeight * size,
                     glow, glow & 0x00FFFFFFu, 1.0f, 1.0f, nullptr);
        at += (g.width + spacing) * size;
    }
    return PrintTextGradient(x, y, text, colour, colour, size, 0);
}

float CFont::GetTextWidth(const char* text, float size, int fixed) const
{
    if (!text)
        return 0.0f;
    float width = 0.0f;
    for (const char* c = text; *c; ++c) {
        const std::uint16_t index = FindGlyph(*c);
        // The spacing after the last character is included, as in the x that printing returns:
        // widths 10 and 6 with spacing 1 at size 2 give (11 + 7) * 2 = 36. Unlike printing, this
        // does not stop at kMaxDrawn.
        if (index != kNoGlyph)
            width += fixed ? fixedAdvance : glyphs[index].width + spacing;
    }
    return width * size;
}

void CFont::Release()
{
    g_Render.ReleaseTexture(textureId);
    // Forgets the id, so another Release or a Load does not hand the same texture back twice.
    textureId = -1;
    ClearGlyphs();
}
