// The work shop (repair, upgrades, paint) and the auto trader (browse the display cars, compare, exchange).

#include "interface/HUD.h"
#include "interface/HUDColour.h"

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "world/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Runs two full-screen shop menus, each a small state machine of pages and a selected row kept in
// a global state struct plus the CHUD page fields. Once per call, DrawWorkShop and DrawAvtoShop
// advance the fade, draw the current page, and then, when the menu is open and fully faded in,
// consume the pending key flags. Enter and Escape go to ShopEnter/ShopEscape or
// TraderEnter/TraderEscape, which change page, start work on the car and move money. Page openers
// format prices into the state's texts ahead of drawing, so the numbers on screen are those from
// when the page or car was selected. Leaving from a main page returns to the player, closes the
// menu through its Set method and then saves.
ShopState g_ShopState;
TraderState g_TraderState;

// The first index is the page number, and the row positions must agree with the kPage tables and
// with the row numbers tested in ShopEnter. The empty rows of the colour page hold the places
// where DrawPalette puts its bars.
const char g_ShopPages[2 * kShopPageCount][kShopPageEntries][64] = {
    {"REPAIR", "UPGRADE", "PAINT", "EXIT"},
    {"DAMAGES:", "COST of REPAIR:", "YOU MONEY:", "TO REPAIR:", "BACK"},
    {"ENGINE", "TRANSMISSION", "CHASSIS", "TIRES", "BACK"},
    {"UPGRADE", "INITIAL", "ADVANCED", "PROFESSIONAL", "BACK", "YOUR MONEY"},
    {"FIRST COLOR", "SECOND COLOR", "BACK"},
    {"", "", "", "DONE"},
    // Second-language copies, never shown.
    {"\xd0\xc5\xcc\xce\xcd\xd2", "\xd2\xde\xcd\xc8\xcd\xc3", "\xcf\xce\xca\xd0\xc0\xd1\xca\xc0", "\xc2\xdb\xd5\xce\xc4"},
    {"\xcf\xce\xc2\xd0\xc5\xc6\xc4\xc5\xcd\xc8\xdf:", "\xd1\xd2\xce\xc8\xcc\xce\xd1\xd2\xdc:", "\xc4\xc5\xcd\xdc\xc3\xc8:",
     "\xd0\xc5\xcc\xce\xcd\xd2:", "\xcd\xc0\xc7\xc0\xc4"},
    {"\xc4\xc2\xc8\xc3\xc0\xd2\xc5\xcb\xdc", "\xd2\xd0\xc0\xcd\xd1\xcc\xc8\xd1\xd1\xc8\xdf", "\xd8\xc0\xd1\xd1\xc8",
     "\xd8\xc8\xcd\xdb", "\xcd\xc0\xc7\xc0\xc4"},
    {"\xd2\xde\xcd\xc8\xcd\xc3", "\xcd\xc0\xd7\xc0\xcb\xdc\xcd\xdb\xc9", "\xd1\xd0\xc5\xc4\xcd\xc8\xc9",
     "\xcf\xd0\xce\xd4\xc8", "\xcd\xc0\xc7\xc0\xc4", "\xc4\xc5\xcd\xdc\xc3\xc8"},
    {"\xcf\xc5\xd0\xc2\xdb\xc9 \xd6\xc2\xc5\xd2", "\xc2\xd2\xce\xd0\xce\xc9 \xd6\xc2\xc5\xd2", "\xcd\xc0\xc7\xc0\xc4"},
    {"", "", "", "\xc3\xce\xd2\xce\xc2\xce"},
};

// Not const, because entry 6 of page 1 is rewritten while browsing: TraderMove puts either
// "CHANGE" or the short-money text there, and DrawAvtoShop reads that text back to learn whether
// the shown car can be afforded.
char g_TraderPages[2 * 2][kTraderPageEntries][64] = {
    {"CHANGE AUTO", "COMPLETE"},
    {"", "", "", "", "", "", "CHANGE", "BACK"},
    {"\xd1\xcc\xc5\xcd\xc8\xd2\xdc \xc0\xc2\xd2\xce", "\xc2\xdb\xd5\xce\xc4"},
    {"", "", "", "", "", "", "\xd1\xcc\xc5\xcd\xc8\xd2\xdc", "\xcd\xc0\xc7\xc0\xc4"},
};

namespace {

constexpr int kPageMain = 0, kPageRepair = 1, kPageUpgrade = 2, kPageLevel = 3, kPagePaint = 4, kPageColour = 5;
// Entries drawn per page, which can be more than can be selected. The level page draws six, but
// its cursor range is 1 to 4: row 0 is the heading and row 5 the money label.
constexpr int kPageEntryCount[kShopPageCount] = {4, 5, 5, 6, 3, 4};
constexpr int kPageFirst[kShopPageCount] = {0, 3, 0, 1, 0, 0};
// The last selectable row is also the way out of the page: ShopEnter hands it to ShopEscape before
// looking at the page. A row added after it would need this table changed too.
constexpr int kPageLast[kShopPageCount] = {3, 4, 4, 4, 2, 3};
constexpr float kPageOffset[kShopPageCount] = {0.0f, -5.0f, -10.0f, 0.0f, 0.0f, 0.0f};
constexpr float kPageScale[kShopPageCount] = {0.4f, 0.35f, 0.4f, 0.35f, 0.4f, 0.5f};
// Tenths of the part factors: engine, transmission, chassis, tires.
constexpr std::int64_t kPartFactorTenths[4] = {14, 12, 8, 6};
constexpr int kLevelBack = 4;
// The hue circle has six segments between seven corner colours. The last corner repeats the first
// so that the circle closes and segment + 1 is a valid index for segment 5.
constexpr float kPalette[7][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
constexpr const char* kFinishNames[3] = {"-DULL-", "-METALLIC-", "-CHROME-"};
// A car's paintFinish is kFinishBase + kFinishStep * finish, so finishes 0, 1 and 2 are stored as
// 48, 104 and 160. ShopEnter inverts this when the colour page opens.
constexpr int kFinishBase = 48, kFinishStep = 56;
constexpr const char* kShortMoney = "COMES SHORT MONEY!";

// The clamp makes the fade land on exactly 0 or 1, which the callers depend on: they stop drawing
// at 0 and accept keys only once alpha is no longer below 1. A full fade takes half a unit of
// realFrameTime.
float FadeTowards(float alpha, bool open)
{
    const float step = 2.0f * g_GameTimer.realFrameTime;
    return std::clamp(alpha + (open ? step : -step), 0.0f, 1.0f);
}

// Stepping past one end lands on the other end, however far past it was. That suits the single
// steps used here but is not a modulo.
int Wrap(int value, int first, int last)
{
    if (value < first)
        return last;
    if (value > last)
        return first;
    return value;
}

// Clears the flag as it reports it, so one press acts once and is not seen again on the next frame
// or by the other menu.
bool Take(int& key)
{
    if (!key)
        return false;
    key = 0;
    return true;
}

std::int32_t ClampMoney(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

float EntryStep(int n) { return 128.0f / static_cast<float>(n + 1); }

} // namespace

// For example, a car priced 10000 with part 0 and level 2 costs 10000 * 2 * 14 / 40 = 7000. The
// division by 40 joins the quarter with the tenths of the factor, and it comes last so that just
// one truncation happens. Parts outside 0..3 or levels outside 1..3 give 0, which a caller must
// not take for a real offer.
std::int32_t UpgradePrice(std::int32_t carPrice, int part, int level)
{
    if (part < 0 || part > 3 || level < 1 || level > 3)
        return 0;
    // price x 0.25 x level x factor, in whole numbers so that no rounding or overflow creeps in.
    return ClampMoney(static_cast<std::int64_t>(carPrice) * level * kPartFactorTenths[part] / 40);
}

// Returns what the player pays now and, through fraction, the share of the repair it buys. With
// cost 400 and money 100 the charge is 100 and the fraction 0.25. Zero or negative money against a
// positive cost gives charge 0 and fraction 0, which ShopEnter treats as a refusal. The fraction
// pointer may be null.
std::int32_t RepairCharge(std::int32_t cost, std::int32_t money, float* fraction)
{
    // Dents alone cost nothing, and nothing to pay is never short: such a car is repaired whole.
    float f = 1.0f;
    std::int32_t charge = 0;
    if (cost > 0) {
        charge = std::clamp(money, 0, cost);
        f = money < cost ? static_cast<float>(static_cast<double>(charge) / cost) : 1.0f;
    }
    if (fraction)
        *fraction = f;
    return charge;
}

void ShopPaintColour(int hue, int shade, float out[4])
{
    // The factor 5.99 rather than 6 keeps t at or below 599, so hue 100 still falls inside segment
    // 5. Hue 50 gives t = 299.5, segment 2 and fraction 0.995, which is nearly all the way from
    // blue to cyan.
    const float t = static_cast<float>(std::clamp(hue, 0, 100)) * 5.99f;
    const int segment = std::clamp(static_cast<int>(t / 100.0f), 0, 5);
    const float fraction = (t - 100.0f * static_cast<float>(segment)) / 100.0f;
    const int s = std::clamp(shade, 0, 19);
    for (int c = 0; c < 3; ++c) {
        float v = kPalette[segment][c] + (kPalette[segment + 1][c] - kPalette[segment][c]) * fraction;
        // Shades 0 to 9 scale the hue up from black, and 10 to 19 add white to it. Shades 9 and 10
        // both give the pure hue, 0 is black and 19 is white.
        v = s < 10 ? v * static_cast<float>(s) / 9.0f : v + static_cast<float>(s - 10) / 9.0f;
        out[c] = std::clamp(v, 0.0f, 1.0f);
    }
    out[3] = 1.0f;
}

// Picks the next cursor row on the level page, where only the level after the installed one and
// BACK can be chosen. With level 1 installed, moving up from BACK passes row 3 and stops at 2;
// moving down wraps to 1 and then stops at 2. A fully upgraded part leaves BACK alone.
int LevelPageRow(int partLevel, int from, int dir)
{
    const int next = std::clamp(partLevel, 0, 3) + 1;
    if (next > 3)
        return kLevelBack;
    // The move walks on past the rows that cannot be chosen, wrapping at the page's ends, so either arrow
    // goes from the next level to BACK and back.
    const int first = kPageFirst[kPageLevel], last = kPageLast[kPageLevel];
    int row = from;
    // Bounding the walk by the number of rows guarantees that it ends whatever row it was started
    // from.
    for (int rows = last - first + 1; rows > 0; --rows) {
        row = Wrap(row + (dir < 0 ? -1 : 1), first, last);
        if (row == next || row == kLevelBack)
            return row;
    }
    return kLevelBack;
}

// ---- Work shop -------------------------------------------------------------------------------------------

void CHUD::SetWorkShop(int open)
{
    // A repeated call with the same value must do nothing: opening again would overwrite
    // savedColour with paint already changed during this visit.
    if (open == workShopOpen)
        return;
    workShopOpen = open;
    workShopPage = kPageMain;
    CVehicle* car = g_PlayerCar;
    ShopState& s = g_ShopState;
    if (open) {
        // Taken before any page can touch the paint, because the colour page writes its preview
        // straight into the car. The comparison on closing needs the colours the car arrived with.
        if (car)
            std::memcpy(s.savedColour, car->paintColour1, sizeof s.savedColour);
        s.selection = 0;
        return;
    }
    // A car that leaves with a different colour loses its wanted level. The bytes are compared, so
    // repainting it to the very same colour does not count, and neither does a visit with no car.
    if (car && std::memcmp(s.savedColour, car->paintColour1, sizeof s.savedColour) != 0)
        g_PlayerStats.wantedLevel = 0.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ShowMessage(MSG_MAP_LEGEND, 10.0f, white, 0.35f);
}

void CHUD::DrawShopEntries(const char (*entries)[64], int n, float scale, int align, float offset, int selected,
                           float alpha, const std::uint32_t* colours)
{
    const float h = font.GetTextHeight(scale);
    const float step = EntryStep(n);
    for (int i = 0; i < n; ++i) {
        const float y = 450.0f + step * static_cast<float>(i + 1) - h * 0.5f;
        const float w = font.GetTextWidth(entries[i], scale, 0);
        // A nonzero align makes the text end at 400 + offset, leaving the right half of the panel
        // for values or pictures; otherwise the text is centred on 400.
        const float x = align ? 400.0f + offset - w : 400.0f - w * 0.5f;
        // The width test also protects the division by radius below, since an empty entry would
        // give a radius of zero.
        if (i == selected && w > 0.0f) {
            const int c = static_cast<int>(alpha * 0.6f * 255.0f);
            const float radius = 0.75f * w;
            DrawGlowDisc(x + w * 0.5f, y + h * 0.5f, radius, Argb(255, c, c, 0), 0xFF000000u, 1.0f,
                         0.25f * h / radius);
        }
        font.PrintText(x, y, entries[i], colours[i], scale, 0);
    }
}

void CHUD::DrawPalette(float alpha)
{
    const ShopState& s = g_ShopState;
    const int a = static_cast<int>(alpha * 255.0f);
    const int slot = std::clamp(s.part, 0, 1);
    const float step = EntryStep(kPageEntryCount[kPageColour]);
    // Bars are 16 high, so taking 8 from the row centre lines them up with the "DONE" entry that
    // DrawShopEntries places using the same four-row spacing.
    const auto rowTop = [&](int row) { return 450.0f + step * static_cast<float>(row + 1) - 8.0f; };
    // Hue circle.
    float top = rowTop(0);
    for (int k = 0; k < 6; ++k) {
        const float left = 280.0f + 40.0f * static_cast<float>(k);
        const std::uint32_t c0 = Argb(kPalette[k], a), c1 = Argb(kPalette[k + 1], a);
        DrawRectGradient(left, top, left + 40.0f, top + 16.0f, c0, c0, c1, c1, -1);
    }
    // All three rows span 240 units from x = 280: 100 hue steps of 2.4, 20 shades of 12 and 3
    // finishes of 80. Changing a value range means changing these widths and the limits in
    // DrawWorkShop together.
    const float hx = 2.4f * static_cast<float>(s.hue[slot]);
    DrawRectFrame(278.0f + hx, top - 2.0f, 282.0f + hx, top + 18.0f, Argb(a, 255, 255, 255));
    // Shades of the hue.
    top = rowTop(1);
    for (int k = 0; k < 20; ++k) {
        float c[4];
        ShopPaintColour(s.hue[slot], k, c);
        const float left = 280.0f + 12.0f * static_cast<float>(k);
        DrawRect(left, top, left + 10.0f, top + 16.0f, Argb(c, a), -1);
    }
    const float sx = 12.0f * static_cast<float>(s.shade[slot]);
    DrawRectFrame(278.0f + sx, top - 2.0f, 292.0f + sx, top + 18.0f, Argb(a, 255, 255, 255));
    // Finishes.
    top = rowTop(2);
    const float h = font.GetTextHeight(0.3f);
    for (int f = 0; f < 3; ++f) {
        const float cx = 320.0f + 80.0f * static_cast<float>(f);
        if (f == s.finish && s.selection == 2) {
            const int c = static_cast<int>(alpha * 0.6f * 255.0f);
            DrawGlowDisc(cx, top + 8.0f, 50.0f, Argb(255, c, c, 0), 0xFF000000u, 1.0f, 0.25f * h / 50.0f);
        }
        font.PrintText(cx - font.GetTextWidth(kFinishNames[f], 0.3f, 0) * 0.5f, top + 8.0f - h * 0.5f,
                       kFinishNames[f], Argb(a, 255, 153, 51), 0.3f, 0);
    }
    const float fx = 80.0f * static_cast<float>(s.finish);
    DrawRectFrame(280.0f + fx, top - 2.0f, 360.0f + fx, top + 18.0f, Argb(a, 255, 255, 255));
    // The row cursor: the palette rows have no text for the glow to sit under.
    if (s.selection >= 0 && s.selection <= 2) {
        const float y = rowTop(s.selection);
        DrawRectFrame(272.0f, y - 4.0f, 528.0f, y + 20.0f, Argb(a / 2, 255, 204, 127));
    }
}

void CHUD::DrawWorkShop()
{
    // The fade runs before the early return, so a closed menu goes on being drawn until it has
    // faded out.
    workShopAlpha = FadeTowards(workShopAlpha, workShopOpen != 0);
    if (!workShopOpen && workShopAlpha <= 0.0f)
        return;
    ShopState& s = g_ShopState;
    CVehicle* car = g_PlayerCar;
    // Taken once for the whole call. Key handling below still works on the page that was drawn,
    // even though ShopEnter and ShopEscape may change workShopPage.
    const int page = std::clamp(static_cast<int>(workShopPage), 0, kShopPageCount - 1);
    const int a = static_cast<int>(workShopAlpha * 255.0f);
    DrawRect(-1.0f, -1.0f, 801.0f, 601.0f, Argb(static_cast<int>(workShopAlpha * 254.0f), 0, 0, 0),
             BackHiderTexture());
    if (workShopTexture != -1)
        workShopQuad.Draw(220.0f, 400.0f, 580.0f, 630.0f, Argb(a, 255, 255, 255));

    const int n = kPageEntryCount[page];
    std::uint32_t colours[kShopPageEntries];
    for (int i = 0; i < n; ++i) {
        const bool value = (page == kPageRepair && i <= 2) || (page == kPageLevel && (i == 0 || i == 5));
        colours[i] = i == kPageLast[page] ? Argb(a, 153, 76, 25) : value ? Argb(a, 255, 204, 127) : Argb(a, 255, 153, 51);
    }
    if (page == kPageLevel)
        colours[4] = Argb(a, 153, 76, 25); // "BACK"; "YOUR MONEY" after it is a label
    const float scale = kPageScale[page];
    const bool right = page >= kPageRepair && page <= kPageLevel;
    DrawShopEntries(g_ShopPages[page], n, scale, right ? 1 : 0, kPageOffset[page], s.selection, workShopAlpha, colours);

    const float h = font.GetTextHeight(scale);
    const float step = EntryStep(n);
    const auto rowY = [&](int i) { return 450.0f + step * static_cast<float>(i + 1) - h * 0.5f; };
    if (page == kPageRepair) {
        for (int i = 0; i < 4; ++i)
            font.PrintText(405.0f, rowY(i), s.texts[i], Argb(a, 255, 255, 255), scale, 0);
        DrawCarSystems(470.0f, 460.0f, workShopAlpha * 0.5f);
    } else if (page == kPageUpgrade) {
        // Cells 1..4 of the systems picture (engine, gearbox, suspension, tyre) are quads 0..3.
        if (s.selection >= 0 && s.selection <= 3)
            systemsQuad[s.selection].Draw(450.0f, 480.0f, 530.0f, 550.0f, Argb(a, 255, 255, 255));
    } else if (page == kPageLevel) {
        systemsQuad[std::clamp(s.part, 0, 3)].Draw(450.0f, 480.0f, 530.0f, 550.0f, Argb(a, 255, 255, 255));
        // texts is indexed by level here, so slots 1 to 3 sit beside rows 1 to 3, while the money
        // in slot 4 belongs to row 5. OpenLevelPage fills them in this layout.
        for (int i = 1; i <= 3; ++i)
            font.PrintText(410.0f, rowY(i), s.texts[i], Argb(a, 255, 255, 255), scale, 0);
        font.PrintText(410.0f, rowY(5), s.texts[4], Argb(a, 255, 255, 255), scale, 0);
    } else if (page == kPageColour) {
        DrawPalette(workShopAlpha);
        // Only a changed value repaints the car, so opening the page and backing out leaves it as it was.
        if (car && s.paintChanged) {
            const int slot = std::clamp(s.part, 0, 1);
            float colour[4];
            ShopPaintColour(s.hue[slot], s.shade[slot], colour);
            float* target = slot == 0 ? car->paintColour1 : car->paintColour2;
            // The comparison stops the paint texture from being rebuilt on each frame the page is
            // shown. It is rebuilt for the first colour only; the second is just copied into the
            // car.
            if (std::memcmp(colour, target, sizeof colour) != 0) {
                std::memcpy(target, colour, sizeof colour);
                if (slot == 0)
                    RecreatePaintTexture(car);
            }
        }
    }

    // Keys are neither acted on nor cleared during a fade, so this menu leaves a press made in
    // that time pending.
    if (!workShopOpen || workShopAlpha < 1.0f)
        return;
    if (g_KeyUp || g_KeyDown) {
        // Down wins if both flags are set, and both are cleared so that the losing one does not
        // move the cursor on the next frame.
        const int dir = g_KeyDown ? 1 : -1;
        g_KeyUp = g_KeyDown = 0;
        PlaySound(soundHover);
        if (page == kPageLevel && car)
            s.selection = LevelPageRow(car->upgradeLevels[std::clamp(s.part, 0, 3)], s.selection, dir);
        else
            s.selection = Wrap(s.selection + dir, kPageFirst[page], kPageLast[page]);
    }
    if (page == kPageColour && (g_KeyLeft || g_KeyRight)) {
        const int dir = g_KeyRight ? 1 : -1;
        g_KeyLeft = g_KeyRight = 0;
        const int slot = std::clamp(s.part, 0, 1);
        int* value = s.selection == 0 ? &s.hue[slot] : s.selection == 1 ? &s.shade[slot] : s.selection == 2 ? &s.finish : nullptr;
        const int limit = s.selection == 0 ? 100 : s.selection == 1 ? 19 : 2;
        // Unlike the row cursor, values stop at their ends instead of wrapping, and a step beyond
        // the limit makes no sound. On "DONE" value is null and the arrows have no effect.
        if (value && *value + dir >= 0 && *value + dir <= limit) {
            *value += dir;
            PlaySound(soundPress);
            if (s.selection == 2) {
                // The finish goes to the car at once and leaves paintChanged alone, so changing
                // just the finish starts no paint work in ApplyPaint.
                if (car)
                    car->paintFinish = kFinishBase + kFinishStep * s.finish;
            } else {
                s.paintChanged = 1;
            }
        }
    }
    if (Take(g_KeyEnter)) {
        PlaySound(soundPress);
        ShopEnter();
    } else if (Take(g_KeyEscape)) {
        ShopEscape();
    }
}

void CHUD::OpenRepairPage()
{
    ShopState& s = g_ShopState;
    CVehicle* car = g_PlayerCar;
    // While a repair is running, the stored cost and damage are kept. ShopEnter has already
    // reduced them to what was left unpaid, and measuring a half-repaired car would give figures
    // that are still moving.
    if (car && car->aiMode != AI_REPAIR) {
        s.repairCost = std::max(CarRepairCost(car), 0);
        s.repairDamage = std::clamp(OverallDamage(car), 0.0f, 1.0f) * 100.0f;
    }
    const std::int32_t money = g_PlayerStats.money;
    float share = 0.0f;
    RepairCharge(s.repairCost, money, &share);
    // The part of the damage that the money covers, in percentage points: damage 40% with cost 400
    // and money 100 shows "10.0%".
    const float covered = s.repairDamage * share;
    std::snprintf(s.texts[0], sizeof s.texts[0], "%.1f%%", s.repairDamage);
    std::snprintf(s.texts[1], sizeof s.texts[1], "%d$", s.repairCost);
    std::snprintf(s.texts[2], sizeof s.texts[2], "%d$", money);
    std::snprintf(s.texts[3], sizeof s.texts[3], "%.1f%%", covered);
    workShopPage = kPageRepair;
    s.selection = 3;
}

// Levels up to the installed one read "INSTALLED", the next one shows its price and later ones are
// dashed out, because levels are bought one at a time. Without a car the level counts as 3, so
// nothing is offered.
void CHUD::OpenLevelPage(int part)
{
    ShopState& s = g_ShopState;
    CVehicle* car = g_PlayerCar;
    s.part = std::clamp(part, 0, 3);
    const int level = car ? std::clamp(car->upgradeLevels[s.part], 0, 3) : 3;
    const std::int32_t price = car ? CarPrice(car, 0) : 0;
    for (int L = 1; L <= 3; ++L) {
        if (L <= level)
            std::snprintf(s.texts[L], sizeof s.texts[L], "INSTALLED");
        else if (L == level + 1)
            std::snprintf(s.texts[L], sizeof s.texts[L], "%d$", UpgradePrice(price, s.part, L));
        else
            std::snprintf(s.texts[L], sizeof s.texts[L], "----");
    }
    std::snprintf(s.texts[4], sizeof s.texts[4], "%d$", g_PlayerStats.money);
    workShopPage = kPageLevel;
    // The cursor starts on BACK, so a second Enter leaves the page instead of buying.
    s.selection = kLevelBack;
}

// Reached by both Enter and Escape on the colour page, so leaving either way keeps the colour. The
// preview has been writing it into the car; this starts the paint work for the chosen slot and
// returns the cursor to that slot's row.
void CHUD::ApplyPaint()
{
    ShopState& s = g_ShopState;
    if (s.paintChanged && g_PlayerCar) {
        StartCarWork(g_PlayerCar, AI_PAINT, 0.0f, std::clamp(s.part, 0, 1));
        PlaySound(soundPaint);
    }
    s.paintChanged = 0;
    workShopPage = kPagePaint;
    s.selection = std::clamp(s.part, 0, 1);
}

void CHUD::ShopEnter()
{
    ShopState& s = g_ShopState;
    CVehicle* car = g_PlayerCar;
    const int page = workShopPage;
    if (s.selection == kPageLast[page]) {
        ShopEscape();
        return;
    }
    switch (page) {
    case kPageMain:
        if (s.selection == 0) {
            OpenRepairPage();
        } else {
            workShopPage = s.selection == 1 ? kPageUpgrade : kPagePaint;
            s.selection = 0;
        }
        break;
    case kPageRepair: {
        // A repair in progress is not charged a second time; Enter just goes back to the main
        // page.
        if (car && car->aiMode == AI_REPAIR) {
            workShopPage = kPageMain;
            break;
        }
        float f = 0.0f;
        const std::int32_t charge = RepairCharge(s.repairCost, g_PlayerStats.money, &f);
        // A positive fraction with zero charge is valid: damage that costs nothing is repaired
        // free. No money against a real cost, or a car with no damage, ends in the error sound.
        if (car && f > 0.0f && s.repairDamage > 0.0f) {
            StartCarWork(car, AI_REPAIR, f, 0);
            PlaySound(soundRepair);
            g_PlayerStats.money = ClampMoney(static_cast<std::int64_t>(g_PlayerStats.money) - charge);
            // Keeps the unpaid remainder for OpenRepairPage to show while the work runs. Paying
            // 100 of 400 on 40% damage leaves a cost of 300 and 30%.
            s.repairCost -= charge;
            s.repairDamage *= 1.0f - f;
        } else {
            PlaySound(soundError);
        }
        workShopPage = kPageMain;
        s.selection = 0;
        break;
    }
    case kPageUpgrade:
        OpenLevelPage(s.selection);
        break;
    case kPageLevel: {
        const int part = std::clamp(s.part, 0, 3);
        const int level = car ? car->upgradeLevels[part] : 3;
        // Accepts just the row directly above the installed level, whatever the cursor says, so a
        // level can be neither skipped nor bought twice.
        if (car && level < 3 && s.selection == level + 1) {
            const std::int32_t price = UpgradePrice(CarPrice(car, 0), part, level + 1);
            if (g_PlayerStats.money >= price) {
                StartCarWork(car, AI_REPAIR, 0.0f, 0);
                PlaySound(soundRepair);
                UpgradeCar(car, part);
                g_PlayerStats.money = ClampMoney(static_cast<std::int64_t>(g_PlayerStats.money) - price);
            } else {
                PlaySound(soundError);
            }
        } else {
            PlaySound(soundError);
        }
        workShopPage = kPageUpgrade;
        s.selection = part;
        break;
    }
    case kPagePaint:
        s.part = s.selection;
        workShopPage = kPageColour;
        // The sliders are not set from the car's colour here, so the flag must start clear;
        // otherwise the first frame of the page would repaint the car with whatever hue and shade
        // they last held.
        s.paintChanged = 0;
        if (car)
            s.finish = std::clamp((car->paintFinish - kFinishBase) / kFinishStep, 0, 2);
        break;
    case kPageColour:
        ApplyPaint();
        break;
    default:
        break;
    }
}

// Goes up one page and is also where ShopEnter sends a page's last row, so both keys leave in the
// same way. From the main page it closes the shop, and SetWorkShop runs before SaveGame so that
// its wanted-level decision is made by the time of the save.
void CHUD::ShopEscape()
{
    ShopState& s = g_ShopState;
    PlaySound(soundPress);
    switch (workShopPage) {
    case kPageMain:
        ReturnToPlayer();
        HoldShopCheck();
        SetWorkShop(0);
        SaveGame();
        break;
    case kPageLevel:
        workShopPage = kPageUpgrade;
        s.selection = std::clamp(s.part, 0, 3);
        break;
    case kPageColour:
        ApplyPaint();
        break;
    default:
        workShopPage = kPageMain;
        s.selection = 0;
        break;
    }
}

// ---- Auto trader -----------------------------------------------------------------------------------------

void CHUD::SetAvtoShop(CSceneObject* dealer)
{
    if (dealer == avtoShopDealer)
        return;
    TraderState& t = g_TraderState;
    if (dealer) {
        SetDealerCarsActive(dealer, 1);
        t.ownCar = g_PlayerCar;
        avtoShopOpen = 1;
        t.selection = 0;
    } else {
        if (avtoShopDealer)
            SetDealerCarsActive(avtoShopDealer, 0);
        // ownCar was noted on opening, so a different player car now means that an exchange took
        // place.
        if (g_PlayerCar != t.ownCar)
            g_PlayerStats.wantedLevel = 0.0f;
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        ShowMessage(MSG_MAP_LEGEND, 10.0f, white, 0.35f);
        avtoShopOpen = 0;
        t.ownCar = nullptr;
    }
    avtoShopPage = 0;
    avtoShopDealer = dealer;
}

void CHUD::DrawCarComparison(float left, float right, float top, CVehicle* car)
{
    if (!car)
        return;
    const int a = static_cast<int>(avtoShopAlpha * 255.0f);
    const float line = font.GetTextHeight(0.3f);
    const float middle = (left + right) * 0.5f;
    const bool own = car == g_PlayerCar;
    const auto centred = [&](const char* text, float y, std::uint32_t colour) {
        font.PrintText(middle - font.GetTextWidth(text, 0.3f, 0) * 0.5f, y, text, colour, 0.3f, 0);
    };
    centred(own ? "YOUR AUTO" : "NEW AUTO", top, Argb(a, 255, 255, 55));
    // The extra zeroed byte ends the string even if the name fills its whole array.
    char name[sizeof car->info.name + 1] = {};
    std::memcpy(name, car->info.name, sizeof car->info.name);
    centred(name, top + line, Argb(a, 255, 155, 55));
    float bars[6];
    if (own) {
        std::memcpy(bars, g_PlayerStatsTexts.bars, sizeof bars);
    } else {
        // Bars 0 to 2 come from pass 0 and 3 to 5 from pass 1, drawn below as the whole and the
        // damaged value. Each figure is mapped from its range to 0..1, so a force of 2875 gives
        // (2875 - 750) / 4250 = 0.5, and the floor of 0.025 keeps a sliver visible.
        for (int pass = 0; pass < 2; ++pass) {
            car->UpdatePerformance(pass);
            bars[pass * 3 + 0] = std::clamp((car->maxEngineForce - 750.0f) / 4250.0f, 0.025f, 1.0f);
            bars[pass * 3 + 1] = std::clamp((car->acceleration - 0.5f) / 4.5f, 0.025f, 1.0f);
            bars[pass * 3 + 2] = std::clamp((car->steeringSpeed + car->lowering - 0.5f) / 4.5f, 0.025f, 1.0f);
        }
    }
    const char* labels[3] = {"SPEED:", "POWER:", "CONTROL:"};
    for (int b = 0; b < 3; ++b) {
        const float y = top + line * static_cast<float>(2 + b);
        font.PrintText(left, y, labels[b], Argb(a, 125, 125, 0), 0.225f, 0);
        // A plain frame: the bevel's halo outlines crowd a bar only a line high.
        const float barTop = y + 1.0f, barBottom = y + line - 1.0f;
        DrawRectFrame(left + 60.0f, barTop, right, barBottom, Argb(a / 2, 255, 200, 100));
        const float width = right - left - 64.0f;
        // std::clamp lets a NaN through, so values that are not finite are drawn as empty bars
        // rather than passed on as coordinates.
        const float whole = std::isfinite(bars[b]) ? bars[b] : 0.0f;
        const float damaged = std::isfinite(bars[b + 3]) ? bars[b + 3] : 0.0f;
        // The whole value is drawn first and the damaged one over it, so the red that stays
        // visible is the performance lost.
        if (whole > damaged)
            DrawRect(left + 62.0f, barTop + 2.0f, left + 62.0f + width * whole, barBottom - 2.0f, Argb(a, 155, 0, 0), -1);
        DrawRect(left + 62.0f, barTop + 2.0f, left + 62.0f + width * damaged, barBottom - 2.0f, Argb(a, 155, 100, 0), -1);
    }
    const float y = top + line * 5.0f;
    const char* label = own ? "ACCOUNT:" : "COST:";
    font.PrintText(middle - font.GetTextWidth(label, 0.3f, 0), y, label, Argb(a, 155, 155, 55), 0.3f, 0);
    // For the player's own car this is the budget, the car's value plus cash, and not the cash
    // alone.
    font.PrintText(middle, y, g_TraderState.texts[own ? 0 : 1], Argb(a, 255, 255, 55), 0.375f, 0);
}

void CHUD::DrawAvtoShop()
{
    avtoShopAlpha = FadeTowards(avtoShopAlpha, avtoShopOpen != 0);
    if (!avtoShopOpen && avtoShopAlpha <= 0.0f)
        return;
    TraderState& t = g_TraderState;
    const int page = avtoShopPage == 1 ? 1 : 0;
    const int a = static_cast<int>(avtoShopAlpha * 255.0f);
    DrawRect(-1.0f, -1.0f, 801.0f, 601.0f, Argb(static_cast<int>(avtoShopAlpha * 254.0f), 0, 0, 0),
             BackHiderTexture());
    if (avtoShopTexture != -1)
        avtoShopQuad.Draw(220.0f, 400.0f, 580.0f, 630.0f, Argb(a, 255, 255, 255));

    const int n = page == 0 ? 2 : kTraderPageEntries;
    const float scale = page == 0 ? 0.5f : 0.4f;
    std::uint32_t colours[kTraderPageEntries] = {};
    const bool shortMoney = std::strcmp(g_TraderPages[1][6], kShortMoney) == 0;
    if (page == 0) {
        colours[0] = Argb(a, 255, 153, 51);
        colours[1] = Argb(a, 153, 76, 25);
    } else {
        colours[6] = shortMoney ? Argb(a, 255, 76, 76) : Argb(a, 255, 153, 51);
        colours[7] = Argb(a, 153, 76, 25);
    }
    DrawShopEntries(g_TraderPages[page], n, scale, 0, 0.0f, t.selection, avtoShopAlpha, colours);
    CVehicle* shown = nullptr;
    CSceneObject* dealer = avtoShopDealer;
    if (dealer && t.carIndex >= 0 && static_cast<std::uint32_t>(t.carIndex) < dealer->displayCarCount)
        shown = dealer->displayCars[t.carIndex];
    if (page == 1) {
        DrawCarComparison(265.0f, 390.0f, 450.0f, g_PlayerCar);
        if (shown)
            DrawCarComparison(410.0f, 535.0f, 450.0f, shown);
    }

    if (!avtoShopOpen || avtoShopAlpha < 1.0f)
        return;
    if (g_KeyUp || g_KeyDown) {
        const int dir = g_KeyDown ? 1 : -1;
        g_KeyUp = g_KeyDown = 0;
        PlaySound(soundHover);
        // When money is short the range shrinks to 7..7, which pins the cursor to BACK and keeps
        // "CHANGE" out of reach.
        const int first = page == 0 ? 0 : shortMoney ? 7 : 6;
        t.selection = Wrap(t.selection + dir, first, page == 0 ? 1 : 7);
    }
    if (page == 1 && (g_KeyLeft || g_KeyRight)) {
        const int dir = g_KeyRight ? 1 : -1;
        g_KeyLeft = g_KeyRight = 0;
        PlaySound(soundHover);
        TraderMove(dir);
    }
    if (Take(g_KeyEnter)) {
        PlaySound(soundPress);
        TraderEnter();
    } else if (Take(g_KeyEscape)) {
        TraderEscape();
    }
}

// Shows the neighbouring display car and prices it against the budget, so t.budget must be set
// before the call. Moves past either end are ignored, with no wrapping. The cursor jumps to row 6
// for an affordable car and to BACK otherwise.
void CHUD::TraderMove(int step)
{
    TraderState& t = g_TraderState;
    CSceneObject* dealer = avtoShopDealer;
    const int count = dealer ? static_cast<int>(std::min<std::uint32_t>(dealer->displayCarCount, kMaxDisplayCars)) : 0;
    const int index = t.carIndex + step;
    if (index < 0 || index >= count)
        return;
    t.carIndex = index;
    CVehicle* car = dealer->displayCars[index];
    // An empty slot still becomes the current index, but the price and texts stay as they were;
    // TraderEnter refuses to buy from such a slot.
    if (!car)
        return;
    ShowTraderCar(car);
    t.price = std::max(CarPrice(car, 1), 0);
    std::snprintf(t.texts[1], sizeof t.texts[1], " %d$", t.price);
    if (t.budget >= t.price) {
        std::snprintf(g_TraderPages[1][6], sizeof g_TraderPages[1][6], "CHANGE");
        t.selection = 6;
    } else {
        std::snprintf(g_TraderPages[1][6], sizeof g_TraderPages[1][6], "%s", kShortMoney);
        t.selection = 7;
    }
}

void CHUD::TraderEnter()
{
    TraderState& t = g_TraderState;
    CSceneObject* dealer = avtoShopDealer;
    if (avtoShopPage == 0) {
        if (t.selection != 0) {
            TraderEscape();
            return;
        }
        // A dealer with no cars has nothing to change to.
        if (!dealer || dealer->displayCarCount == 0 || !g_PlayerCar) {
            PlaySound(soundError);
            return;
        }
        // Done before the comparison page opens, because DrawCarComparison copies the own car's
        // bars from g_PlayerStatsTexts instead of working them out.
        statsTimer = 1.0f;
        UpdatePlayerStats();
        avtoShopPage = 1;
        t.selection = 7;
        // The old car counts as payment: one worth 8000 plus 3000 in cash gives a budget of 11000.
        // Taking a 9000 car then leaves 2000, since the budget less the price replaces the money
        // outright.
        t.budget = AddClamped(std::max(CarPrice(g_PlayerCar, 1), 0), g_PlayerStats.money);
        std::snprintf(t.texts[0], sizeof t.texts[0], " %d$", t.budget);
        // The first car is shown as by a Left press from the second, with its sound.
        t.carIndex = 1;
        // Text and price start out as unaffordable in case the first slot is empty, when
        // TraderMove returns without setting them.
        std::snprintf(g_TraderPages[1][6], sizeof g_TraderPages[1][6], "%s", kShortMoney);
        t.price = INT32_MAX;
        PlaySound(soundHover);
        TraderMove(-1);
        return;
    }
    if (t.selection != 6) {
        TraderEscape();
        return;
    }
    if (!dealer || t.carIndex < 0 || static_cast<std::uint32_t>(t.carIndex) >= dealer->displayCarCount)
        return;
    CVehicle* bought = dealer->displayCars[t.carIndex];
    if (!bought || t.budget < t.price)
        return;
    // The swap comes before the payment, so a failed exchange leaves the money as it was.
    if (!SwapPlayerCar(dealer, bought)) {
        PlaySound(soundError);
        return;
    }
    g_PlayerStats.money = ClampMoney(static_cast<std::int64_t>(t.budget) - t.price);
    g_PlayerStats.wantedLevel = 0.0f;
    // The page is still 1 here, so this goes back to the trader's main page and does not leave the
    // trader.
    TraderEscape();
}

// From the comparison page it ends the display of the shown car and returns to the main page. From
// the main page it leaves the trader, closing it before the save so that the wanted level is
// settled first.
void CHUD::TraderEscape()
{
    TraderState& t = g_TraderState;
    PlaySound(soundPress);
    if (avtoShopPage == 0) {
        ReturnToPlayer();
        HoldShopCheck();
        SetAvtoShop(nullptr);
        SaveGame();
        return;
    }
    ShowTraderCar(nullptr);
    avtoShopPage = 0;
    t.selection = 0;
}
