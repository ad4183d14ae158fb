/*
 * Sets up, draws and tears down the head-up display, and keeps the message history that goes into
 * a profile. Init loads the pictures, sounds, arrow model and name lists into one CHUD object, and
 * the drawing methods later work from those members. Render is the per-frame entry: it draws the
 * 3D arrow, switches the device to flat 2D drawing and then calls the panels in a fixed order.
 * Release gives back what Init loaded. SaveState, LoadState and TakeHistory move the two history
 * arrays as one fixed-size block, and small helpers turn reputation into a rating place and clamp
 * numbers to int32.
 */
#include "interface/HUD.h"

#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "game/GameTimer.h"
#include "world/SceneObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Constructing this global touches neither the renderer nor the files; Init does the loading, so
// it has to run before the first Render.
CHUD g_HUD;

// The unused tail of each row is zero-filled, so FillRivals can copy whole rows of
// kRivalCarNameSize bytes. A name may have at most 31 characters.
const char g_RivalCarNames[kRivalCarCount][kRivalCarNameSize] = {
    "Galant S500", "Clio NSX", "Rover H1200", "Cosmo R200", "Thunder-1960", "Accord Z8", "Alpha GRX8", "Uber Atom-2000",
};

namespace {

constexpr const char kFontFolder[] = "Data/Interface/Fonts/Game 01";
constexpr float kFontSpacingFactor = -1.25f;
constexpr const char kRacerNamesFile[] = "Data/Misc/RacersName.obj";
// This length plus its terminator must stay within kRacerNameSize, because ReadRacerNames copies
// the name into a row of that size without a further check.
constexpr int kRacerNameChars = 15;
constexpr int kSkipLineSize = 255;
constexpr int kRacerHeaderLines = 3;
constexpr std::int32_t kMaxHistoryCount = 1 << 20; // far beyond any per-profile limit the messages use

// Map disc: centre and radii in the virtual screen.
constexpr float kMapCentreX = 90.0f, kMapCentreY = 516.0f;
constexpr float kMapRadiusX = 75.15f, kMapRadiusY = 70.975f;
constexpr std::uint32_t kMapDiscColour = 0x80FFFFFFu;

constexpr const char kArrowModel[] = "Data/Interface/Elements/DirectArrow/Main.obj";

struct QuadSetup {
    SpriteQuad CHUD::*quad;
    std::int32_t CHUD::*texture;
    float x0, y0, width, height, size;
};

} // namespace

// Clamps reputation to 0..144, then spreads it over 29 steps with integer division, which rounds
// the place towards 30. Reputation 0 gives 30; 100 gives 30 - 2900 / 144 = 30 - 20 = 10; 143 gives
// 2, so first place needs the full 144. With the clamp, the product stays far inside int32.
int RatingPlace(std::int32_t reputation)
{
    const std::int32_t points = reputation < kTopReputation ? (reputation > 0 ? reputation : 0) : kTopReputation;
    return 30 - points * 29 / kTopReputation;
}

int RatingRow(std::int32_t reputation) { return RatingPlace(reputation) - 1; }

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. Both int32 limits are exact in a double, so the comparisons lose nothing.
std::int32_t ClampToInt(double value)
{
    // NaN is the one value that differs from itself. It has to be caught first, since it would
    // fail both range tests below and reach the cast.
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The sum is formed in 64 bits so that it can pass the int32 range before being clamped:
// 2147483647 plus 1 stays 2147483647 instead of wrapping to a negative number.
std::int32_t AddClamped(std::int32_t a, std::int64_t b)
{
    return ClampToInt(static_cast<double>(static_cast<std::int64_t>(a) + b));
}

CHUD::CHUD()
{
    // The line colours have no initialiser in the class, so they start as opaque white here.
    for (auto& c : messageLineColours)
        c[0] = c[1] = c[2] = c[3] = 1.0f;
    cursor.visible = 0;
    cursor.texture = -1;
}

// A failed load is logged and leaves -1 in the id, which Release takes as nothing to free. Init
// goes on without the picture.
void CHUD::LoadPicture(std::int32_t* id, const char* name)
{
    *id = g_Render.LoadTexture(name, 1, D3DPOOL_MANAGED);
    if (*id == -1)
        WriteDebugLogText("HUD: the picture %s is missing; it is left out", name);
}

// Always returns 1: a missing picture, name file or arrow model does not stop the start. Each
// SetRegion takes the texture id as it is at that moment, so a picture must be loaded before its
// quads are set.
int CHUD::Init()
{
    font.Load(kFontFolder);
    // The advance is asked for after Load, since it depends on the font that was just read.
    font.spacing = kFontSpacingFactor * font.UpdateAdvance();

    LoadPicture(&speedBarTexture, "Data/Interface/HUD/SpeedBar/Main.dds");
    LoadPicture(&speedArrowTexture, "Data/Interface/HUD/SpeedBar/Arrow.dds");
    LoadPicture(&mapFrameTexture, "Data/Interface/HUD/MapBar/Main.dds");
    LoadPicture(&worldMapTexture, "Data/Landscape/WorldMap.bmp");
    LoadPicture(&iconTexture, "Data/Interface/HUD/Icons/Icons.dds");
    LoadPicture(&spriteTexture, "Data/Interface/HUD/Icons/Sprites.dds");
    speedBarQuad.SetRegion(speedBarTexture, 0.1f, 0.1f, 254.9f, 254.9f, 256.0f);
    speedArrowQuad.SetRegion(speedArrowTexture, 0.1f, 0.1f, 254.9f, 254.9f, 256.0f);
    worldMapQuad.SetRegion(worldMapTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    mapFrameQuad.SetRegion(mapFrameTexture, 0.1f, 0.1f, 254.9f, 254.9f, 256.0f);
    const float iconCells[5][2] = {{0, 0}, {32, 0}, {64, 32}, {0, 32}, {32, 32}};
    for (int i = 0; i < 5; ++i)
        iconQuad[i].SetRegion(iconTexture, iconCells[i][0], iconCells[i][1], 31.0f, 31.0f, 128.0f);
    spriteQuad.SetRegion(spriteTexture, 128.0f, 0.0f, 127.0f, 255.0f, 256.0f);

    // The disc bakes in the screen scales of init time.
    const float sx = g_Render.scaleX, sy = g_Render.scaleY;
    mapDisc[0] = {kMapCentreX * sx, kMapCentreY * sy, 0.0f, 1.0f, kMapDiscColour, 0.0f, 0.0f};
    // 32 rim points are spaced by 31 steps, so k = 1 lies at angle 0 and k = 32 at a full turn,
    // which closes the rim. Point 1 is at (90 + 75.15, 516) = (165.15, 516) before the screen
    // scales. The negative angle walks the rim upwards first, as y grows downwards on the screen.
    for (int k = 1; k <= 32; ++k) {
        const float a = -2.0f * 3.14159265f * static_cast<float>(k - 1) / 31.0f;
        mapDisc[k] = {(kMapRadiusX * std::cos(a) + kMapCentreX) * sx, (kMapRadiusY * std::sin(a) + kMapCentreY) * sy,
                      0.0f, 1.0f, kMapDiscColour, 0.0f, 0.0f};
    }

    LoadPicture(&systemsTexture, "Data/Interface/HUD/Systems/Systems.dds");
    // The 256-texel sheet is split in thirds of 85.333, and a cell is one texel less, 84.333. The
    // sixth entry spans two rows: 2 * 85.333 - 1 is about 169.667.
    const float third = 85.333f, twoThirds = 170.667f, cell = 84.333f;
    const float systems[7][4] = {{0, 0, cell, cell},           {third, 0, cell, cell},
                                 {twoThirds, 0, cell, cell},   {0, third, cell, cell},
                                 {third, third, cell, cell},   {twoThirds, third, cell, 169.667f},
                                 {128.0f, twoThirds, 41.667f, cell}};
    for (int i = 0; i < 7; ++i)
        systemsQuad[i].SetRegion(systemsTexture, systems[i][0], systems[i][1], systems[i][2], systems[i][3], 256.0f);
    systemsBodyColour[0] = 0.0f;
    systemsBodyColour[1] = 1.0f;
    systemsBodyColour[2] = 0.0f;
    systemsBodyColour[3] = 1.0f;
    systemsTimer = 0.0f;

    LoadPicture(&offerTextures[0], "Data/Interface/Elements/RaceAskBar/AskBar1_EN.dds");
    LoadPicture(&offerTextures[1], "Data/Interface/Elements/RaceAskBar/AskBar2_EN.dds");
    LoadPicture(&resultsTexture, "Data/Interface/Elements/ResultBar/ResultBar_EN.dds");
    for (int i = 0; i < 2; ++i) {
        offerQuads[i].SetRegion(offerTextures[i], 0.0f, 0.0f, 511.0f, 1023.0f, 512.0f);
        // The region is 1023 high but only one sheet size, 512, can be passed, so the texture
        // coordinates are overwritten to span the whole picture. This must follow SetRegion.
        // Vertices 0 and 1 are the left edge, 0 and 2 the top.
        offerQuads[i].vertices[0].u = offerQuads[i].vertices[1].u = 0.0f;
        offerQuads[i].vertices[2].u = offerQuads[i].vertices[3].u = 1.0f;
        offerQuads[i].vertices[0].v = offerQuads[i].vertices[2].v = 0.0f;
        offerQuads[i].vertices[1].v = offerQuads[i].vertices[3].v = 1.0f;
    }
    resultsQuad.SetRegion(resultsTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    raceOfferOpen = raceOfferAnswer = raceResultsOpen = raceResultsConfirmed = 0;
    raceOfferAlpha = raceResultsAlpha = raceResultsTime = 0.0f;
    soundRating = LoadSound("Data/Audio/Bt/RRS.wav");

    LoadPicture(&ratingTexture, "Data/Interface/Elements/RacerRatingBar/RacerRatingBar_EN.dds");
    ratingQuad.SetRegion(ratingTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    ratingOpen = 0;
    ratingAlpha = ratingTime = 0.0f;
    // The tables are cleared before reading because ReadRacerNames returns early when its file
    // cannot be opened; names, cars and points then stay empty and zero.
    std::memset(racerNames, 0, sizeof racerNames);
    std::memset(rivalNames, 0, sizeof rivalNames);
    std::memset(rivalCars, 0, sizeof rivalCars);
    std::memset(rivalPoints, 0, sizeof rivalPoints);
    ReadRacerNames();

    LoadPicture(&balanceTexture, "Data/Interface/Elements/BalanceBar/BalanceBar_EN.dds");
    balanceQuad.SetRegion(balanceTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    driverInfoOpen = 0;
    driverInfoAlpha = statsTimer = 0.0f;
    LoadPicture(&requestTexture, "Data/Interface/Elements/RequestBar/RequestBar_EN.dds");
    requestQuad.SetRegion(requestTexture, 0.0f, 0.0f, 255.0f, 255.0f, 256.0f);
    questionBarState = questionBarPrevious = -1;
    questionBarVisible = questionBarCameraMoved = questionBarSelection = 0;
    questionBarAlpha = 0.0f;
    LoadPicture(&infoTexture, "Data/Interface/Elements/InfoBar/InfoBar_EN.dds");
    infoQuad.SetRegion(infoTexture, 0.0f, 0.0f, 255.0f, 255.0f, 256.0f);
    messageVisible = 0;
    messageAlpha = 0.0f;
    messageId = MSG_HIDE;
    // Starts with no message counted as shown; a profile's own history replaces this later through
    // LoadState.
    ClearHistory();
    dialogOpen = 0;
    dialogAlpha = dialogElapsed = 0.0f;
    dialogId = -1;
    dialogSpeaker = nullptr;
    std::memset(dialogLines, 0, sizeof dialogLines);
    dialogLineCount = 0;
    dialogSeconds = 0.0f;

    LoadPicture(&workShopTexture, "Data/Interface/Elements/ShopsBar/WorkShopBar_EN.dds");
    LoadPicture(&avtoShopTexture, "Data/Interface/Elements/ShopsBar/AvtoShopBar_EN.dds");
    workShopQuad.SetRegion(workShopTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    avtoShopQuad.SetRegion(avtoShopTexture, 0.0f, 0.0f, 511.0f, 511.0f, 512.0f);
    avtoShopOpen = avtoShopPage = 0;
    avtoShopAlpha = 0.0f;

    soundHover = LoadSound("Data/Audio/Bt/Bt_In.wav");
    soundPress = LoadSound("Data/Audio/Bt/Bt_Pr.wav");
    soundRepair = LoadSound("Data/Audio/Bt/Rpr.wav");
    soundPaint = LoadSound("Data/Audio/Bt/Pnt.wav");
    soundError = LoadSound("Data/Audio/Bt/Err.wav");
    soundMoney = LoadSound("Data/Audio/Bt/Mny.wav");

    directArrow = new CSceneObject();
    // The qualified name calls the base class's Load directly, bypassing any override. On failure
    // the pointer becomes null, which Release checks before freeing.
    if (directArrow->CStaticObject::Load(kArrowModel, 1, -1, -1) == -1) {
        directArrow->Release();
        delete directArrow;
        directArrow = nullptr;
    } else {
        D3DMATERIAL9& m = directArrow->material;
        m.Diffuse = m.Ambient = m.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        m.Power = 16.0f;
        directArrow->visible = 1;
    }
    for (int i = 0; i < 3; ++i)
        arrowTarget[i] = arrowSpare[i] = 0.0f;

    // These quads share pictures loaded above, so they add no ids to free. The glow quad borrows
    // the renderer's light map, which Release leaves alone.
    systemsStripQuad.SetRegion(systemsTexture, 0.0f, twoThirds, 127.0f, 41.667f, 256.0f);
    glowQuad.SetRegion(g_Render.lightMapTexture, 128.0f, 128.0f, 127.0f, 127.0f, 256.0f);
    bigIconQuad.SetRegion(iconTexture, 0.0f, 64.0f, 63.0f, 63.0f, 128.0f);

    cursor.Init();
    return 1;
}

// Each list is three header lines followed by 64 entries. Only the first 15 characters of an entry
// are its name, with trailing blanks cut: a name of 3 letters padded to 15 shrinks to n = 3 and is
// copied as 4 bytes. The rivals are drawn only after both lists are in.
void CHUD::ReadRacerNames()
{
    const FileHandle file = g_Files.Open(kRacerNamesFile, kFileKindObjects);
    if (file == -1)
        return;
    char line[kSkipLineSize];
    for (int list = 0; list < kRacerNameLists; ++list) {
        for (int h = 0; h < kRacerHeaderLines; ++h)
            g_Files.GetLine(line, kSkipLineSize, file);
        for (int entry = 0; entry < kRacerNamesPerList; ++entry) {
            char name[kRacerNameChars + 1];
            g_Files.GetLine(name, sizeof name, file);
            std::size_t n = std::strlen(name);
            while (n > 0 && name[n - 1] == ' ')
                name[--n] = '\0';
            std::memcpy(racerNames[list][entry], name, n + 1);
            g_Files.GetLine(line, kSkipLineSize, file); // the rest of the entry's line
        }
    }
    g_Files.Close(file);
    FillRivals();
}

// Names and cars are picked at random and independently, so the same one may appear in several
// rows. Points are not random: they fall by 5 per row, 144, 139, 134 and so on, which keeps the
// table sorted from the top.
void CHUD::FillRivals()
{
    for (int i = 0; i < kRivalCount; ++i) {
        const int list = std::rand() % kRacerNameLists;
        const int entry = std::rand() % kRacerNamesPerList;
        std::memcpy(rivalNames[i], racerNames[list][entry], kRacerNameSize);
        std::memcpy(rivalCars[i], g_RivalCarNames[std::rand() % kRivalCarCount], kRivalCarNameSize);
        rivalPoints[i] = kTopReputation - 5 * i;
    }
}

// Ids go back to -1 and pointers to null as they are freed, so a repeated call does not free these
// resources twice. A picture or sound added to Init must be added to the lists here as well.
void CHUD::Release()
{
    font.Release();
    std::int32_t* textures[] = {&speedBarTexture, &speedArrowTexture, &worldMapTexture, &mapFrameTexture,
                                &iconTexture,     &spriteTexture,     &systemsTexture,  &offerTextures[0],
                                &offerTextures[1], &resultsTexture,   &ratingTexture,   &balanceTexture,
                                &requestTexture,  &infoTexture,       &workShopTexture, &avtoShopTexture};
    for (std::int32_t* id : textures) {
        if (*id != -1)
            g_Render.ReleaseTexture(*id);
        *id = -1;
    }
    CGameSound** sounds[] = {&soundRating, &soundHover, &soundPress, &soundRepair,
                             &soundPaint,  &soundError, &soundMoney};
    for (CGameSound** s : sounds) {
        if (*s)
            FreeSound(*s);
        *s = nullptr;
    }
    if (directArrow) {
        directArrow->Release();
        delete directArrow;
        directArrow = nullptr;
    }
    cursor.Release();
}

void CHUD::Render()
{
    // The arrow is a 3D model, so it is drawn before depth testing and lighting are switched off
    // below.
    DrawDirectArrow();

    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(0);
    g_Render.SetZWrite(0);
    g_Render.SetLighting(0);
    g_Render.SetAlphaBlend(0);
    // One and zero make the source replace the target, a known opaque starting point for the
    // panels.
    g_Render.SetBlendFunc(D3DBLEND_ONE, D3DBLEND_ZERO);
    if (g_Render.device) {
        // The pictures are texture times vertex colour on one stage, whatever the scene passes left.
        g_Render.SetColorStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetColorStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.SetAlphaStage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
        g_Render.device->SetFVF(kScreenVertexFvf);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The world matrix is reset so that no transform from the arrow or the scene carries over.
        g_Render.device->SetTransform(D3DTS_WORLD, &identity);
    }

    // The map arrows are mirrored quads; no HUD quad may be culled.
    g_Render.SaveCullMode();
    g_Render.SetCullMode(D3DCULL_NONE);
    // While the question bar is visible, the other panels are not called at all. The flag is read
    // before DrawQuestionBar runs, so a change made there affects the panels from the next frame.
    if (!questionBarVisible) {
        DrawSpeedPanel();
        DrawDriverInfo();
        DrawRaceOffer();
        DrawRaceResults();
        DrawRacersRating();
        DrawMessage();
        DrawDialog();
        DrawWorkShop();
        DrawAvtoShop();
    }
    DrawQuestionBar();
    // Only the cull mode is put back; the fog, depth and lighting switches set above are not
    // restored here.
    g_Render.RestoreCullMode();
    RenderInfoScreens();
}

// Writes 32 counts and then 32 times, 4 bytes each, 256 bytes in all. TakeHistory depends on this
// order and size.
void CHUD::SaveState(FileHandle file)
{
    g_Files.Write(messageShownCount, sizeof messageShownCount, 1, file);
    g_Files.Write(messageLastShown, sizeof messageLastShown, 1, file);
}

void CHUD::ClearHistory()
{
    std::memset(messageShownCount, 0, sizeof messageShownCount);
    std::memset(messageLastShown, 0, sizeof messageLastShown);
}

int CHUD::LoadState(FileHandle file)
{
    std::uint8_t bytes[kHudHistoryBytes];
    // With an element size of 1 the result counts bytes, so a truncated block shows up as fewer
    // than kHudHistoryBytes and is refused by TakeHistory.
    const std::size_t got = g_Files.Read(bytes, 1, sizeof bytes, file);
    return TakeHistory(bytes, got);
}

int CHUD::TakeHistory(const std::uint8_t* bytes, std::size_t size)
{
    // The block is unpacked into local copies, so the members never hold a half-checked history:
    // they receive either the whole block or zeros.
    std::int32_t counts[kHudHistorySize], times[kHudHistorySize];
    bool usable = bytes && size == kHudHistoryBytes;
    if (usable) {
        std::memcpy(counts, bytes, sizeof counts);
        std::memcpy(times, bytes + sizeof counts, sizeof times);
        // No message can have been shown later than the current game time. The game clock must
        // therefore be restored before this call, or valid times would look like the future and
        // reset the history.
        const std::uint32_t clock = g_GameTimer.GameMark();
        // One bad entry ends the loop and rejects the whole block. Times are tested for being
        // negative before the cast to unsigned, which would turn -1 into a huge value.
        for (int i = 0; i < kHudHistorySize && usable; ++i)
            usable = counts[i] >= 0 && counts[i] <= kMaxHistoryCount && times[i] >= 0 &&
                     static_cast<std::uint32_t>(times[i]) <= clock;
    }
    if (!usable) {
        WriteDebugLogText("HUD: the message history of the profile is damaged; it starts afresh");
        ClearHistory();
        return 0;
    }
    std::memcpy(messageShownCount, counts, sizeof counts);
    std::memcpy(messageLastShown, times, sizeof times);
    return 1;
}
