// The race offer with its accept and decline, and the result sheet that books a race's money and points.

#include "interface/HUD.h"
#include "interface/HUDColour.h"

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Takes a race from its offer to the booking of its result. DrawRaceOffer leaves the player's
// choice in raceOfferAnswer when it closes. ShowRaceResults(1) compares the statistics with those
// at the start, lets ComputeRaceOutcome work out the money and points, and fills g_RaceResult,
// which DrawRaceResults then reveals row by row. Nothing reaches the player's account until
// ShowRaceResults(0) closes the sheet, by timeout, by key or because a new offer appears.
constexpr const char* kDifficultyWords[3] = {"EASY", "MEDIUM", "HARD"};
// Picked with the same clamped difficulty index as the difficulty words, so a harder timed race
// also reads as heavier traffic.
constexpr const char* kTrafficWords[3] = {"LIGHT", "MEDIUM", "HEAVY"};
// The order fixes the meaning of each row in values and comments; a timed race replaces the first
// label.
constexpr const char* kResultLabels[kResultRows] = {"Place: ",        "Road incidence: ",   "Suffered pedestrians: ",
                                                    "Bodily injury: ", "Car damages: ",      "Reputation points: ",
                                                    "Score changing:    "};
constexpr float kResultsSeconds = 8.0f;
} // namespace

RaceResultSheet g_RaceResult{};

// Works from its arguments alone. A winner at difficulty 1 with no cars hit, two pedestrians hit
// and injury 5.5 gets 4 points; 100 - 100 - 55 leaves -55, and a prize of 500 makes it 445.
RaceOutcome ComputeRaceOutcome(int place, int difficulty, const std::int32_t prizes[3], std::int32_t carsHit,
                               std::int32_t pedestriansHit, float injury)
{
    RaceOutcome out{};
    // -1 stands for a race that was left: no bonuses, prize or points, though the penalties still
    // apply.
    const bool left = place == -1;
    const bool podium = place >= 0 && place <= 2;
    // Counts from zero, so third place is 2: at difficulty 2 it earns 3 points and a win earns 5.
    out.points = podium ? std::max(difficulty + 3 - place, 0) : 0;
    // Summed as double so that large counts cannot overflow before the clamp to an integer.
    double money = 0.0;
    if (carsHit == 0 && !left) {
        money += 100.0;
        ++out.bonuses;
    }
    if (pedestriansHit == 0 && !left) {
        money += 100.0;
        ++out.bonuses;
    }
    money -= 50.0 * pedestriansHit;
    // Injury below 1 costs nothing; from there the full amount is charged, not just the part above
    // 1.
    if (injury >= 1.0f)
        money -= 10.0 * injury;
    out.money = ClampToInt(money);
    // Place is used as an index only after the podium test has limited it to 0 to 2.
    if (podium)
        out.money = AddClamped(out.money, prizes[place]);
    return out;
}

// Starts with accept selected. An open result sheet is closed first, which books its money and
// points before the new race, and a visible message is hidden.
void CHUD::ShowRaceOffer(int open)
{
    raceOfferOpen = open;
    raceOfferAnswer = 1;
    if (raceResultsOpen)
        ShowRaceResults(0);
    if (messageVisible)
        ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
}

void CHUD::ShowRaceResults(int open)
{
    // Cleared on every call, even one that changes nothing, so callers that confirm the sheet must
    // set it afterwards.
    raceResultsConfirmed = 0;
    // Asking for the current state again does nothing more, which keeps a repeated close from
    // booking the result twice.
    if ((open != 0) == (raceResultsOpen != 0))
        return;
    RaceResultSheet& r = g_RaceResult;
    if (!open) {
        raceResultsOpen = 0;
        // Penalties can empty the account but not push it below zero.
        g_PlayerStats.money = std::max(AddClamped(g_PlayerStats.money, r.money), 0);
        g_PlayerStats.reputation = AddClamped(g_PlayerStats.reputation, r.points);
        g_PlayerStats.finesTotal = AddClamped(g_PlayerStats.finesTotal, 20LL * r.pedestriansHit);
        g_PlayerStats.earningsTotal = AddClamped(g_PlayerStats.earningsTotal, 20LL * r.bonuses);
        // The rating follows the sheet; one already open keeps its running time.
        if (!ratingOpen) {
            ratingOpen = 1;
            ratingTime = 0.0f;
        }
        // The booked amounts are cleared, but the place stays because the applause fade still
        // reads it.
        r.money = r.points = r.carsHit = r.pedestriansHit = r.bonuses = 0;
        return;
    }
    raceResultsOpen = 1;
    CVehicle* car = g_PlayerCar;
    const float overall = car ? OverallDamage(car) * 100.0f : 0.0f;
    // Damage gained in this race, in percent points: 35 now and 20 at the start give 15. It must
    // be taken before the next lines store the new starting value.
    const int damagePoints = car ? static_cast<int>(overall - car->info.raceStartDamage) : 0;
    if (car)
        car->info.raceStartDamage = overall;
    const PlayerStats& atStart = RaceStartStats();
    // The statistics run on through the whole game, so the race's own share is the difference from
    // its start.
    r.carsHit = g_PlayerStats.carsHit - atStart.carsHit;
    r.pedestriansHit = g_PlayerStats.pedestriansHit - atStart.pedestriansHit;
    const float injury = g_PlayerStats.injuryCaused - atStart.injuryCaused;
    // Without a car the race counts as left.
    r.place = car ? car->info.racePlace : -1;
    const std::int32_t prizes[3] = {g_RaceInfo.prize1, g_RaceInfo.prize2, g_RaceInfo.prize3};
    const RaceOutcome o = ComputeRaceOutcome(r.place, g_RaceInfo.difficulty, prizes, r.carsHit, r.pedestriansHit, injury);
    r.money = o.money;
    r.points = o.points;
    r.bonuses = o.bonuses;
    const bool left = r.place == -1;
    const bool podium = r.place >= 0 && r.place <= 2;
    // Clears the previous race's texts, since several rows below are filled only under a
    // condition.
    std::memset(r.values, 0, sizeof r.values);
    std::memset(r.comments, 0, sizeof r.comments);
    for (int i = 0; i < kResultRows; ++i)
        std::snprintf(r.labels[i], sizeof r.labels[i], "%s", kResultLabels[i]);
    // Has to come after the loop, which has just written the ordinary label.
    if (g_RaceInfo.timed)
        std::snprintf(r.labels[0], sizeof r.labels[0], "Time: ");
    if (!left) {
        if (g_RaceInfo.timed)
            std::snprintf(r.values[0], sizeof r.values[0], "%.02f", static_cast<double>(g_RaceInfo.elapsed));
        else
            std::snprintf(r.values[0], sizeof r.values[0], "%d-st: ", std::clamp(r.place + 1, 0, 99));
    }
    if (left)
        std::snprintf(r.comments[0], sizeof r.comments[0], "LEFT");
    else if (podium)
        std::snprintf(r.comments[0], sizeof r.comments[0], "(bonus +%d$)", prizes[r.place]);
    // The amounts in these remarks repeat the rates in ComputeRaceOutcome and must change together
    // with them.
    std::snprintf(r.values[1], sizeof r.values[1], "%d", r.carsHit);
    if (r.carsHit == 0 && !left)
        std::snprintf(r.comments[1], sizeof r.comments[1], "(bonus +100$)");
    std::snprintf(r.values[2], sizeof r.values[2], "%d", r.pedestriansHit);
    if (r.pedestriansHit > 0)
        std::snprintf(r.comments[2], sizeof r.comments[2], "(penalty -%d$)", ClampToInt(50.0 * r.pedestriansHit));
    else if (!left)
        std::snprintf(r.comments[2], sizeof r.comments[2], "(bonus +100$)");
    std::snprintf(r.values[3], sizeof r.values[3], "%d", ClampToInt(injury));
    if (injury >= 1.0f)
        std::snprintf(r.comments[3], sizeof r.comments[3], "(treatment -%d$)", ClampToInt(10.0 * injury));
    std::snprintf(r.values[4], sizeof r.values[4], "%d%%", damagePoints);
    std::snprintf(r.comments[4], sizeof r.comments[4], "(overall %d%%)", ClampToInt(overall));
    std::snprintf(r.values[5], sizeof r.values[5], "+%d", r.points);
    std::snprintf(r.values[6], sizeof r.values[6], "%+d$", r.money);
    // A sum of eight digits or more is cut to the row.
    const int overallMoney = std::max(AddClamped(g_PlayerStats.money, r.money), 0);
    if (std::snprintf(r.comments[6], sizeof r.comments[6], " (overall %d$)", overallMoney) < 0)
        r.comments[6][0] = '\0';
    // Zero marks a row as not yet shown, which restarts both its animation and its sound.
    std::memset(r.rowAnim, 0, sizeof r.rowAnim);
    // The next race's arrow starts at its own target, not swinging over from this race's.
    for (float& c : arrowTarget)
        c = 0.0f;
    raceResultsTime = 0.0f;
}

void CHUD::DrawRaceOffer()
{
    const float step = 2.0f * g_GameTimer.frameTime;
    // Half a second for a full fade, counted even while there is no route to show.
    raceOfferAlpha = std::clamp(raceOfferAlpha + (raceOfferOpen ? step : -step), 0.0f, 1.0f);
    const RaceInfo& race = g_RaceInfo;
    // Without a route nothing is drawn and no key is read, so the offer cannot be answered.
    if ((!raceOfferOpen && raceOfferAlpha <= 0.0f) || !race.route)
        return;
    const int a = static_cast<int>(raceOfferAlpha * 255.0f);
    offerQuads[race.timed ? 1 : 0].Draw(0.0f, 0.0f, 300.0f, 600.0f, Argb(a, 255, 255, 255));
    const std::uint32_t value = Argb(a, 255, 155, 100);
    char text[64];
    // Ends the text at x = 262 whatever its width.
    const auto right = [&](float y, const char* s) { font.PrintText(262.0f - font.GetTextWidth(s, 0.4f, 0), y, s, value, 0.4f, 0); };
    std::snprintf(text, sizeof text, "%d%%", race.maxDamage);
    font.PrintText(217.0f, 124.0f, text, Argb(a, 200, 160, 70), 0.4f, 0);
    const std::int32_t prizes[3] = {race.prize1, race.prize2, race.prize3};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(text, sizeof text, "%d$", prizes[i]);
        right(175.0f + 20.0f * static_cast<float>(i), text);
    }
    if (race.timed) {
        const float times[3] = {race.targetTime1, race.targetTime2, race.targetTime3};
        const int greens[3] = {200, 150, 100};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(text, sizeof text, "<%.02fsec", static_cast<double>(times[i]));
            font.PrintText(115.0f, 179.0f + 20.0f * static_cast<float>(i), text, Argb(a, 250, greens[i], 0), 0.32f, 0);
        }
    }
    std::snprintf(text, sizeof text, "%.02f km", static_cast<double>(race.routeLength) * 0.001);
    right(457.0f, text);
    // Keeps an out of range difficulty inside the word tables.
    const int d = std::clamp(race.difficulty, 0, 2);
    right(477.0f, kDifficultyWords[d]);
    if (race.timed) {
        right(497.0f, kTrafficWords[d]);
    } else {
        std::snprintf(text, sizeof text, "%d", race.racerCount);
        right(497.0f, text);
    }
    // The mini-map: the world map in the square around the race's centre, outside the map only its border.
    const float span = race.radius + 30.0f;
    const float worldSize = WorldSize();
    IDirect3DDevice9* device = g_Render.device;
    const bool map = worldSize > 0.0f && worldMapTexture != -1 && device;
    if (map) {
        // With a world size of 4000 and a span of 400 this is 0.1, so a race centred on the origin
        // shows u and v from 0.4 to 0.6. Vertices 0 and 1 form the left side, 0 and 2 the top.
        const float r = span / worldSize;
        const float u = race.centre[0] / worldSize + 0.5f, v = 0.5f - race.centre[2] / worldSize;
        ScreenVertex* q = worldMapQuad.vertices;
        q[0].u = q[1].u = u - r;
        q[2].u = q[3].u = u + r;
        q[0].v = q[2].v = v - r;
        q[1].v = q[3].v = v + r;
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    }
    DrawBevelRect(66.0f, 268.0f, 234.0f, 419.0f, Argb(a, 0, 0, 0));
    DrawBevelFrame(66.0f, 268.0f, 234.0f, 419.0f, Argb(a, 155, 75, 75), 5);
    if (map) {
        worldMapQuad.Draw(70.0f, 272.0f, 230.0f, 415.0f, Argb(a, 128, 64, 64));
        // Undoes the border addressing set above; both changes hang on the same condition, so they
        // stay paired.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // The route strip, two vertices for every third point, once the panel is fully in. A route of 3k + 1
    // points has k records: the strip never reaches the zeroed ones after them.
    const int count = std::min(RaceRouteCount(), kMaxRoutePoints);
    const int records = std::min(count / 3, kMiniMapRecords);
    // Two vertices per record make 2n - 2 triangles: 10 points give 3 records, 6 vertices and 4
    // triangles. One record alone forms no triangle.
    if (raceOfferAlpha >= 1.0f && records >= 2)
        DrawScreenStrip(&race.miniMapStrip[0].a, 2 * records - 2);
    // The start and the finish on the mini-map, kept inside its square.
    if (count > 0 && span > 0.0f && iconTexture != -1) {
        const auto mark = [&](const D3DXVECTOR3& p, std::uint32_t colour) {
            // The span covers 80 pixels to each side of 150. The limits leave room for the icon,
            // which reaches 17 pixels right of its point and 18 above it.
            const float x = std::clamp((p.x - race.centre[0]) / span * 80.0f + 150.0f, 70.0f, 210.0f);
            const float y = std::clamp(344.0f - (p.z - race.centre[2]) / span * 72.0f, 292.0f, 415.0f);
            iconQuad[1].Draw(x - 3.0f, y - 18.0f, x + 17.0f, y + 2.0f, colour);
        };
        mark(race.route[0], race.timed ? Argb(a, 100, 100, 255) : Argb(a, 255, 255, 0));
        mark(race.route[count - 1], Argb(a, 155, 255, 0));
    }
    // Swings between 0.5 and 1 in a 500 tick cycle, so the glow behind the choice dims but does
    // not go out.
    double t = std::fmod(g_GameTimer.gameClock, 500.0) * 0.002 + 0.5;
    if (t > 1.0)
        t = 2.0 - t;
    // Accept is on the right and decline on the left, matching the arrow keys below.
    const float x = raceOfferAnswer == 1 ? 210.0f : 90.0f;
    DrawGlowDisc(x, 547.0f, 70.0f, Argb(a, static_cast<int>(0.6 * t * 255.0), static_cast<int>(0.4 * t * 255.0), 0),
                 Argb(0, 0, 0, 0), 1.0f, 0.25f);

    if (g_KeyLeft) {
        g_KeyLeft = 0;
        raceOfferAnswer = 0;
        if (soundHover)
            PlaySound(soundHover);
    }
    if (g_KeyRight) {
        g_KeyRight = 0;
        raceOfferAnswer = 1;
        if (soundHover)
            PlaySound(soundHover);
    }
    // Read after the arrow keys, so a choice made in the same frame counts.
    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        // Escape declines whichever side is selected.
        if (g_KeyEscape)
            raceOfferAnswer = 0;
        CVehicle* car = g_PlayerCar;
        // Compared in whole percent with the fraction dropped, so 30.9 still passes a limit of 30.
        // Too much damage turns acceptance into a decline and tells the player why.
        if (raceOfferAnswer == 1 && car && static_cast<int>(OverallDamage(car) * 100.0f) > race.maxDamage) {
            const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
            ShowMessage(MSG_RACE_DAMAGE, 5.0f, orange, 0.375f);
            raceOfferAnswer = 0;
        }
        // Closing leaves raceOfferAnswer as it stands, so the choice can still be read afterwards.
        raceOfferOpen = 0;
        g_KeyEnter = g_KeyEscape = 0;
    }
}

void CHUD::DrawRaceResults()
{
    const float dt = g_GameTimer.frameTime;
    // Two seconds to appear but half a second to go.
    raceResultsAlpha = std::clamp(raceResultsAlpha + (raceResultsOpen ? 0.5f * dt : -2.0f * dt), 0.0f, 1.0f);
    if (!raceResultsOpen && raceResultsAlpha <= 0.0f)
        return;
    RaceResultSheet& r = g_RaceResult;
    // The sheet's time and keys run while it is drawn, its fade-out included: a second press meant for the
    // sheet is not passed on to the rating table that its close opens.
    raceResultsTime += dt;
    if (raceResultsTime > kResultsSeconds) {
        ShowRaceResults(0);
        // Set after the call, which clears it. During the fade-out the call changes nothing else.
        raceResultsConfirmed = 1;
    }
    // The applause of a place on the podium fades out with the sheet.
    if (!raceResultsOpen && r.place >= 0 && r.place <= 2)
        SetApplauseVolume(raceResultsAlpha * 90.0f);
    resultsQuad.Draw(185.0f, 10.0f, 615.0f, 265.0f, Argb(static_cast<int>(raceResultsAlpha * 255.0f), 255, 255, 255));
    for (int row = 0; row < kResultRows; ++row) {
        // A row waits until the remark of the row above has finished, so the sheet fills from top
        // to bottom.
        if (row > 0 && r.rowAnim[row - 1][2] < 2.0f)
            break;
        // Progress of the row's label, value and remark, each running from 0 to 2 in turn.
        float* p = r.rowAnim[row];
        // Still zero only before the row's first step, so its sound marks the row's appearance.
        // The last row adds the money sound if the race earned something.
        if (p[0] == 0.0f) {
            if (soundRating)
                PlaySound(soundRating);
            if (row == kResultRows - 1 && r.money > 0 && soundMoney)
                PlaySound(soundMoney);
        }
        // Ten per second: a part is fully in at 1, after 0.1 seconds, and rests until 2 before the
        // next starts. A row takes about 0.6 seconds, so seven rows need a little over four of the
        // sheet's eight.
        const float grow = 10.0f * dt;
        if (p[0] < 2.0f)
            p[0] = std::min(p[0] + grow, 2.0f);
        else if (p[1] < 2.0f)
            p[1] = std::min(p[1] + grow, 2.0f);
        else
            p[2] = std::min(p[2] + grow, 2.0f);
        const int brightness = row == 0 || row == kResultRows - 1 ? 255 : 183;
        // Rows are 16 pixels apart; the first is raised by 5 and the last lowered by 22 to y =
        // 188, which sets the total apart.
        const float y = 70.0f + 16.0f * static_cast<float>(row) + (row == 0 ? -5.0f : row == kResultRows - 1 ? 22.0f : 0.0f);
        const auto alphaOf = [&](float q) { return static_cast<int>(brightness * raceResultsAlpha * std::min(q, 1.0f)); };
        // Shrinks from 4.4 to 0.4 as the part fades in, so the text seems to drop onto the sheet.
        const auto scaleOf = [](float q) { return 4.4f - 4.0f * std::min(q, 1.0f); };
        float s = scaleOf(p[0]);
        // The label ends at 400, the value is centred on 415 and the remark starts at 440. Widths
        // are measured at the current scale, so the columns hold while the text shrinks.
        font.PrintText(400.0f - font.GetTextWidth(r.labels[row], s, 0), y, r.labels[row], Argb(alphaOf(p[0]), 200, 150, 100), s, 0);
        s = scaleOf(p[1]);
        font.PrintText(415.0f - font.GetTextWidth(r.values[row], s, 0) * 0.5f, y, r.values[row], Argb(alphaOf(p[1]), 255, 255, 255), s, 0);
        s = scaleOf(p[2]);
        font.PrintText(440.0f, y, r.comments[row], Argb(alphaOf(p[2]), 255, 155, 55), s, 0);
    }
    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        // Books the result if the sheet is still open; the confirmation follows because this call
        // clears it.
        ShowRaceResults(0);
        raceResultsConfirmed = 1;
        g_KeyEnter = g_KeyEscape = 0;
    }
}
