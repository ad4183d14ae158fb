// The driving panels: speed bar, mini-map, race and taxi panels, wanted and arrest bars, the car's
// systems, the 3D direction arrow, the driver information and the racers rating.

#include "interface/HUD.h"
#include "interface/HUDColour.h"

#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/LightManager.h"
#include "engine/MathHelpers.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Draws the driving overlay frame by frame from the player's car and the shared game state.
// DrawSpeedPanel leads the driving view: it reads the race state once and hands that same copy to
// the map symbols and the race panel, then adds the taxi bill, the wanted bars and the car's
// systems. The direction arrow, driver information and racers rating are separate entry points.
// The last two are toggled by request flags that they clear themselves, and both keep drawing
// after closing until their fade has run out. Driver information draws from this cached text
// sheet, which UpdatePlayerStats refills at intervals.
PlayerStatsTexts g_PlayerStatsTexts{};

namespace {

constexpr float kPi = 3.14159265f;
// A full dial is 270 degrees, so a needle at half scale turns by 135 degrees.
constexpr float kDialSweep = 1.5f * kPi;
// Screen pixels. The player's own arrow is placed here directly, without going through MapPoint.
constexpr float kMapCentreX = 90.0f, kMapCentreY = 516.0f;
constexpr float kMapShownRadius = 250.0f; // world units around the car on the disc
// World units from the car. Shops up to 325 away are shown, but those past 240 are pulled back to
// 240, so a shop 300 away sits at the rim. Race marks vanish beyond their radius instead of
// sticking to the rim.
constexpr float kSymbolRadius = 240.0f, kShopRadius = 325.0f, kRaceMarkRadius = 212.5f;
// Size of the car list on the stack; the counts returned by the car queries are clamped to it
// before the list is read.
constexpr int kMaxMapCars = 64;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Fades from green through yellow to red. Red rises twice as fast as green falls: k = 0 gives (0,
// 255), k = 0.5 gives (255, 127) and k = 1 gives (255, 0).
std::uint32_t DamageColour(float k, int alpha)
{
    return Argb(alpha, static_cast<int>(std::min(2.0f * k, 1.0f) * 255.0f),
                static_cast<int>(std::clamp(1.0f - k, 0.0f, 1.0f) * 255.0f), 0);
}

// A range test, so it depends on the camera modes from driver to far chase being numbered in a
// row. Without a camera the answer is false, which lets callers use the camera after a true
// result.
bool InDrivingView()
{
    const CWorldCamera* camera = g_Game.currentCamera;
    return camera && camera->mode >= CWorldCamera::kModeDriver && camera->mode <= CWorldCamera::kModeFarChase;
}

// The corners (in vertex order) of a quad turned by angle about (cx, cy), scaled.
void TurnCorners(const float (&local)[4][2], float angle, float scale, float cx, float cy, float out[12])
{
    // With y pointing down on the screen a positive angle turns clockwise: at 90 degrees the local
    // point (0, -8) above the centre moves to (8, 0) on its right.
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const float x = local[i][0], y = local[i][1];
        // Rotation and scale act on the local corner and the centre is added last; adding it
        // earlier would swing the quad around the screen origin.
        out[i * 3] = (x * c - y * s) * scale + cx;
        out[i * 3 + 1] = (x * s + y * c) * scale + cy;
        out[i * 3 + 2] = 0.0f;
    }
}

// Heading of a car on the map: 0 faces map up (+z), growing clockwise.
float MapHeading(const CVehicle* car) { return std::atan2(car->world._31, car->world._33); }

// Pulls a map offset onto the circle of `radius` world units when it lies beyond it.
void PullOntoCircle(float* dx, float* dz, float radius)
{
    const float d = std::sqrt(*dx * *dx + *dz * *dz);
    // The test also keeps the division away from a zero distance. An offset of (300, 400) with
    // radius 250 becomes (150, 200), so the direction is kept.
    if (d > radius) {
        *dx *= radius / d;
        *dz *= radius / d;
    }
}

// x is the middle of the text. The width must be measured with the same scale and fixed setting as
// the print, or the text drifts off centre.
void PrintCentred(CFont& font, float x, float y, const char* text, std::uint32_t colour, float scale, int fixed)
{
    font.PrintText(x - font.GetTextWidth(text, scale, fixed) * 0.5f, y, text, colour, scale, fixed);
}

// The glow version measures without fixed spacing, so x is again the middle of the text.
void PrintGlowCentred(CFont& font, float x, float y, const char* text, std::uint32_t colour, std::uint32_t glow,
                      float scale)
{
    font.PrintGlowText(x - font.GetTextWidth(text, scale, 0) * 0.5f, y, text, colour, glow, scale);
}

} // namespace

// One world unit is 0.288 pixels across and 0.272 down, and z is subtracted because the screen's y
// grows downwards. A point 100 units along +x and +z from the car lands at (118.8, 487.8). Nothing
// is clipped here: callers drop or pull in distant points first.
void CHUD::MapPoint(float carX, float carZ, float x, float z, float* mapX, float* mapY)
{
    *mapX = 90.0f + (x - carX) * 0.004f * 90.0f * 0.8f;
    *mapY = 515.0f - (z - carZ) * 0.004f * 85.0f * 0.8f;
}

// Without a player car or outside the driving cameras the whole group is skipped, wanted bars and
// car systems included. Inside, later draws cover earlier ones, so each background comes before
// its needles, text or symbols.
void CHUD::DrawSpeedPanel()
{
    CVehicle* car = g_PlayerCar;
    if (!car || !InDrivingView())
        return;
    // A texture id of -1 means there is nothing to bind, so that quad is left out while the rest
    // of the panel still draws.
    if (speedBarTexture != -1)
        speedBarQuad.Draw(621.0f, 431.0f, 801.0f, 601.0f, 0x80FFFFFFu);
    // Corners around the dial's pivot, in the vertex order TurnCorners keeps; both needles reuse
    // them and differ in angle, scale and colour.
    const float needle[4][2] = {{-90.0f, -85.0f}, {-90.0f, 85.0f}, {90.0f, -85.0f}, {90.0f, 85.0f}};
    float corners[12];
    if (speedArrowTexture != -1) {
        const float maxForce = car->maxEngineForce;
        // Four fifths of the engine force is shown, held between zero and the maximum. With a
        // maximum of 1000 and a force of 500 the needle shows 400, or 108 degrees. The inner max
        // keeps the upper bound from dropping below the lower one, which std::clamp requires.
        const float value = std::clamp(0.8f * car->engineForce, 0.0f, std::max(maxForce, 0.0f));
        // A car without engine force rests at zero instead of dividing by zero.
        const float power = maxForce > 0.0f ? value / maxForce * kDialSweep : 0.0f;
        // The smaller power needle goes first, so the speed needle lies on top where they cross.
        TurnCorners(needle, power, 0.6f, 711.0f, 516.0f, corners);
        speedArrowQuad.DrawCorners(corners, Argb(255, 128, 128, 0));
        // The needle stops at 180 on a scale whose full sweep is 190, so it ends near 256 degrees;
        // 95 km/h gives 135. Negative speed leaves it at zero.
        const float speed = std::clamp(car->speedKmh, 0.0f, 180.0f);
        TurnCorners(needle, speed / 190.0f * kDialSweep, 1.0f, 711.0f, 516.0f, corners);
        speedArrowQuad.DrawCorners(corners, kWhite);
    }
    char text[32];
    // The number uses the absolute speed, so reversing still reads as a speed while the needle
    // rests. The cap bounds the length of the text.
    std::snprintf(text, sizeof text, "%0.f", std::min(std::fabs(car->speedKmh), 99999.0f));
    PrintCentred(font, 711.0f, 565.0f, text, Argb(255, 200, 100, 0), 0.5f, 1);

    // The mini-map: the disc shows the map around the car.
    const float worldSize = WorldSize();
    const D3DXVECTOR3 at(car->world._41, car->world._42, car->world._43);
    if (worldSize > 0.0f && worldMapTexture != -1 && g_Render.device) {
        // The world's origin lies in the middle of the map texture, and v runs against z. With a
        // world size of 4000, a car at x = 1000, z = 1000 samples (0.75, 0.25).
        const float u = at.x / worldSize + 0.5f, v = 0.5f - at.z / worldSize;
        // Just the texture coordinates change per frame: the disc stays put on the screen while
        // the map slides under it.
        mapDisc[0].u = u;
        mapDisc[0].v = v;
        // The 32 rim vertices are spread over 31 steps, so the last one meets the first and closes
        // the circle. The angles have to follow the same order as the disc's screen positions.
        for (int k = 1; k <= 32; ++k) {
            const float a = -2.0f * kPi * static_cast<float>(k - 1) / 31.0f;
            mapDisc[k].u = u + std::cos(a) * kMapShownRadius / worldSize;
            mapDisc[k].v = v + std::sin(a) * kMapShownRadius / worldSize;
        }
        IDirect3DDevice9* device = g_Render.device;
        g_Render.BindTexture(worldMapTexture, 1, 0, 0);
        // Near the edge of the world the disc reaches outside the texture. Border addressing shows
        // the border colour there instead of repeating the opposite side of the map.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
        device->SetFVF(kScreenVertexFvf);
        // A fan of 31 triangles uses 33 vertices: the centre and the 32 on the rim.
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 31, mapDisc, sizeof(ScreenVertex));
        g_Render.AddTriangleCount(31);
        // Wrapping is put back at once, because the sampler state would otherwise carry over to
        // whatever is drawn next.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // The frame follows the disc so that it covers the disc's edge; the symbols come later and lie
    // over both.
    if (mapFrameTexture != -1)
        mapFrameQuad.Draw(1.0f, 432.0f, 180.0f, 600.0f, 0x80FFFFFFu);

    RaceView race;
    // A failed read may leave the view partly filled, so it is replaced by a default one before
    // two functions depend on it.
    if (!ReadRace(&race))
        race = RaceView{};
    DrawMapSymbols(car, race);
    DrawRacePanel(car, race);
    if (g_TaxiJob.active)
        DrawTaxiBill();
    DrawWantedBars();
    // Half alpha is halved again inside, giving 63 of 255.
    DrawCarSystems(0.0f, 350.0f, 0.5f);
}

// The drawing order is the stacking order: shops, route dots, taxi target, race mark, rivals, the
// player's arrow and finally the police on top.
void CHUD::DrawMapSymbols(CVehicle* car, const RaceView& race)
{
    const float carX = car->world._41, carZ = car->world._43;
    float x, y;
    // Writes the offset from the player's car and returns its length. Height is ignored, so a
    // point on a bridge counts as near as one below it.
    const auto offset = [&](float wx, float wz, float* dx, float* dz) {
        *dx = wx - carX;
        *dz = wz - carZ;
        return std::sqrt(*dx * *dx + *dz * *dz);
    };
    const bool icons = iconTexture != -1;
    // Shops are left out during a race, when the route dots and rivals take the map.
    if (!race.running && icons) {
        const auto drawShops = [&](const float (*points)[3], std::uint32_t count, SpriteQuad& quad, std::uint32_t colour) {
            // The count is also capped by the table's size, so a larger reported count cannot run
            // past it.
            for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(kMaxShopPoints); ++i) {
                float dx, dz;
                if (offset(points[i][0], points[i][2], &dx, &dz) >= kShopRadius)
                    continue;
                PullOntoCircle(&dx, &dz, kSymbolRadius);
                MapPoint(carX, carZ, carX + dx, carZ + dz, &x, &y);
                quad.Draw(x - 8.0f, y - 8.0f, x + 8.0f, y + 8.0f, colour);
            }
        };
        // Filled by each ShopPoints call; with a count of zero the loop does not touch it.
        const float (*points)[3] = nullptr;
        const std::uint32_t workShops = ShopPoints(0, &points);
        drawShops(points, workShops, iconQuad[3], Argb(255, 0, 155, 0));
        const std::uint32_t traders = ShopPoints(1, &points);
        drawShops(points, traders, iconQuad[4], Argb(255, 100, 100, 200));
    }
    if (race.running) {
        // Caps the car's count to the route's capacity before it is used as an index limit.
        const std::uint32_t count = std::min<std::uint32_t>(car->routeCount, kMaxRoutePoints);
        // Starts at the car's current route point, so the part already driven disappears. Every
        // fifth point is drawn: from index 12 with 30 points these are 12, 17, 22 and 27.
        for (std::uint32_t i = car->routeIndex; i < count; i += 5) {
            float dx, dz;
            if (offset(car->route[i].x, car->route[i].z, &dx, &dz) >= kSymbolRadius)
                continue;
            MapPoint(carX, carZ, car->route[i].x, car->route[i].z, &x, &y);
            DrawRectFrame(x - 1.0f, y - 1.0f, x + 1.0f, y + 1.0f, Argb(255, 155, 155, 0));
        }
    }
    const std::uint32_t ms = g_GameTimer.GameMark();
    // On for the second half of a 400 tick cycle. The taxi target and chasing police share it, so
    // they flash in step.
    const bool blink = ms % 400 > 200;
    if (g_TaxiJob.active && blink) {
        float dx, dz;
        // The distance is ignored on purpose of direction: a far destination is pulled to the rim
        // and still shows which way to drive.
        offset(g_TaxiJob.destination[0], g_TaxiJob.destination[2], &dx, &dz);
        PullOntoCircle(&dx, &dz, kSymbolRadius);
        MapPoint(carX, carZ, carX + dx, carZ + dz, &x, &y);
        DrawDisc(x, y, 8.0f, Argb(255, 0, 255, 0), Argb(255, 0, 255, 0), 1.0f, 1.0f, nullptr);
    }
    if (icons && (race.offered || race.running)) {
        // One mark serves both stages: the start while a race is on offer, the finish once it
        // runs. The offer sheet uses the same three colours for its marks.
        const D3DXVECTOR3& mark = race.running ? race.finish : race.start;
        const std::uint32_t colour = race.running ? Argb(255, 155, 255, 0)
                                     : race.timed ? Argb(255, 100, 100, 255)
                                                  : Argb(255, 255, 255, 0);
        float dx, dz;
        if (offset(mark.x, mark.z, &dx, &dz) < kRaceMarkRadius) {
            MapPoint(carX, carZ, mark.x, mark.z, &x, &y);
            // The icon stands up and to the right of its point, which lies 3 pixels from the left
            // edge and 2 above the bottom.
            iconQuad[1].Draw(x - 3.0f, y - 18.0f, x + 17.0f, y + 2.0f, colour);
        }
    }
    // An upright 12 by 16 quad; the 0.75 scale used below makes it 9 by 12 pixels.
    const float arrow[4][2] = {{6.0f, -8.0f}, {6.0f, 8.0f}, {-6.0f, -8.0f}, {-6.0f, 8.0f}};
    float corners[12];
    // Shared by the rivals and the police: the second query overwrites the first, so each list
    // must be drawn before the next is fetched.
    CVehicle* cars[kMaxMapCars];
    if (race.running && icons) {
        const int n = std::clamp(RaceParticipants(cars, kMaxMapCars), 0, kMaxMapCars);
        for (int i = 0; i < n; ++i) {
            // The player's car is among the possible participants and gets its own colour further
            // down.
            if (!cars[i] || cars[i] == car)
                continue;
            float dx, dz;
            if (offset(cars[i]->world._41, cars[i]->world._43, &dx, &dz) >= kSymbolRadius)
                continue;
            MapPoint(carX, carZ, cars[i]->world._41, cars[i]->world._43, &x, &y);
            TurnCorners(arrow, MapHeading(cars[i]), 0.75f, x, y, corners);
            iconQuad[0].DrawCorners(corners, Argb(255, 255, 128, 128));
        }
    }
    if (icons) {
        // The map is centred on the car and does not turn, so this arrow stays in place and shows
        // the heading by rotating.
        TurnCorners(arrow, MapHeading(car), 0.75f, kMapCentreX, kMapCentreY, corners);
        iconQuad[0].DrawCorners(corners, Argb(255, 255, 255, 128));
        const int n = std::clamp(PoliceCars(cars, kMaxMapCars), 0, kMaxMapCars);
        for (int i = 0; i < n; ++i) {
            if (!cars[i])
                continue;
            float dx, dz;
            if (offset(cars[i]->world._41, cars[i]->world._43, &dx, &dz) >= kSymbolRadius)
                continue;
            MapPoint(carX, carZ, cars[i]->world._41, cars[i]->world._43, &x, &y);
            // The previous mode counts too, so a police car that has just switched from chasing to
            // another mode keeps flashing.
            const bool chasing = cars[i]->aiMode == AI_CHASE || cars[i]->previousAIMode == AI_CHASE;
            // A chasing car alternates between a larger red icon and the small blue one that other
            // police cars show all the time.
            if (blink && chasing)
                iconQuad[2].Draw(x - 6.0f, y - 6.0f, x + 6.0f, y + 6.0f, Argb(255, 255, 0, 0));
            else
                iconQuad[2].Draw(x - 4.0f, y - 4.0f, x + 4.0f, y + 4.0f, Argb(255, 0, 0, 255));
        }
    }
}

// Two layouts share the corner: place out of racers for an ordinary race, or elapsed time against
// the targets for a timed one. Both add the share of the route covered.
void CHUD::DrawRacePanel(CVehicle* car, const RaceView& race)
{
    if (!race.running)
        return;
    char text[64];
    if (!race.timed) {
        // Places are stored from zero, so the leader reads "1/".
        std::snprintf(text, sizeof text, "%d/", car->info.racePlace + 1);
        // The right edge of the centred text, where the smaller racer count continues. A width of
        // 40 gives 740.
        const float end = font.GetTextWidth(text, 1.25f, 0) * 0.5f + 720.0f;
        PrintCentred(font, 720.0f, 10.0f, text, Argb(168, 250, 200, 0), 1.25f, 0);
        std::snprintf(text, sizeof text, "%d", race.racerCount);
        font.PrintText(end, 30.0f, text, Argb(168, 200, 150, 0), 0.75f, 0);
    } else {
        const float e = race.elapsed;
        const float* t = race.targetTimes;
        std::uint32_t colour = Argb(168, 100, 200, 0), bright = Argb(168, 150, 250, 0);
        // Tests the slowest target first, which relies on the targets rising. With 60, 70 and 80
        // seconds, an elapsed 75 passes the second but not the third and turns orange; up to 60
        // stays green.
        if (e > t[2]) {
            colour = Argb(168, 200, 0, 0), bright = Argb(168, 250, 0, 0);
        } else if (e > t[1]) {
            colour = Argb(168, 200, 100, 0), bright = Argb(168, 250, 150, 0);
        } else if (e > t[0]) {
            colour = Argb(168, 200, 200, 0), bright = Argb(168, 250, 250, 0);
        }
        if (spriteTexture != -1)
            spriteQuad.Draw(650.0f, -30.0f, 801.0f, 250.0f, colour);
        // Cut, not rounded, so that the fraction can follow in smaller type. Rounding would show
        // 12.75 as 13 beside its own fraction.
        const double whole = std::trunc(std::clamp(static_cast<double>(e), -1e9, 1e9));
        std::snprintf(text, sizeof text, "%.0f", whole);
        const float end = font.GetTextWidth(text, 1.0f, 0) * 0.5f + 720.0f;
        PrintGlowCentred(font, 720.0f, 20.0f, text, bright, Argb(168, 0, 0, 0), 1.0f);
        // Multiplying by 99 keeps the fraction to two digits: 0.999 prints as 99, where a factor
        // of 100 would round up to 100.
        std::snprintf(text, sizeof text, ":%02.0f", (static_cast<double>(e) - whole) * 99.0);
        font.PrintText(end, 30.0f, text, colour, 0.75f, 0);
        // Time left to the slowest target, with its sign: it counts down through zero and turns
        // negative when that target is missed. Subtracting the width aligns it to the right at
        // 780.
        std::snprintf(text, sizeof text, "%+.02f", std::clamp(static_cast<double>(t[2] - e), -1e9, 1e9));
        font.PrintText(780.0f - font.GetTextWidth(text, 0.45f, 1), 65.0f, text, colour, 0.45f, 1);
    }
    if (race.routeLength > 0.0f) {
        // With a route of 2000 and 500 left, 500 / 20 is 25 and the panel reads 75%. The clamp
        // just bounds the text, so values outside 0 to 100 can appear.
        const double covered = 100.0 - car->info.routeDistanceLeft / (race.routeLength * 0.01);
        std::snprintf(text, sizeof text, "%.0f%%", std::clamp(covered, -1e6, 1e6));
        font.PrintText(730.0f, race.timed ? 90.0f : 70.0f, text, Argb(168, 150, 150, 0), 0.75f, 0);
    }
}

// Uses the same corner and sprite as the race panel, coloured by how much of the offered fare
// remains.
void CHUD::DrawTaxiBill()
{
    const std::int32_t f = ClampToInt(g_TaxiJob.fareCountdown);
    const float fare = g_TaxiJob.offeredFare;
    std::uint32_t colour = Argb(168, 100, 200, 0), bright = Argb(168, 150, 250, 0);
    // The lowest band is tested first. For a fare of 200 the limits are 40, 80 and 120, so 70 left
    // is orange and 120 or more stays green.
    if (f < 0.2f * fare) {
        colour = Argb(168, 200, 0, 0), bright = Argb(168, 250, 0, 0);
    } else if (f < 0.4f * fare) {
        colour = Argb(168, 200, 100, 0), bright = Argb(168, 250, 150, 0);
    } else if (f < 0.6f * fare) {
        colour = Argb(168, 200, 200, 0), bright = Argb(168, 250, 250, 0);
    }
    if (spriteTexture != -1)
        spriteQuad.Draw(650.0f, -30.0f, 801.0f, 250.0f, colour);
    PrintGlowCentred(font, 720.0f, 20.0f, "Bill:", colour, Argb(168, 0, 0, 0), 0.6f);
    char text[32];
    std::snprintf(text, sizeof text, "%d$", f);
    PrintCentred(font, 720.0f, 40.0f, text, bright, 1.0f, 0);
}

void CHUD::DrawWantedBars()
{
    const PlayerStats& stats = g_PlayerStats;
    // A value that is not finite counts as zero, since converting NaN to an integer is undefined.
    const float level = std::isfinite(stats.wantedLevel) ? stats.wantedLevel : 0.0f;
    // The factor 10.5 lets the tenth icon light at about 0.953 instead of exactly at 1. A level of
    // 0.5 lights five.
    const int n = static_cast<int>(std::clamp(level * 10.5f, 0.0f, 10.0f));
    // Icons 43 wide stand 18 apart and overlap; going from right to left puts each one over its
    // right neighbour. Unlit ones are drawn as faint black shapes.
    if (iconTexture != -1)
        for (int i = 9; i >= 0; --i) {
            const float left = 10.0f + 18.0f * static_cast<float>(i);
            bigIconQuad.Draw(left, 50.0f, left + 43.0f, 90.0f, i < n ? kWhite : 0x40000000u);
        }
    if (systemsTexture != -1) {
        // Without a pursuit the strip is a dark shape; a pursuit gives it full colour and a moving
        // light.
        if (stats.pursuitCount <= 0) {
            systemsStripQuad.Draw(5.0f, 0.0f, 230.0f, 55.0f, 0x5C000000u);
        } else {
            systemsStripQuad.Draw(5.0f, 0.0f, 230.0f, 55.0f, kWhite);
            if (glowQuad.texture != -1) {
                // A sweep from 0 to 10 and back in 500 ticks. At tick 400 the raw value 16 folds
                // to 4, so the small glow starts at x = 92.
                float p = static_cast<float>(g_GameTimer.GameMark() % 500) * 0.04f;
                if (p > 10.0f)
                    p = 20.0f - p;
                glowQuad.DrawAdditive(18.0f * p + 20.0f, 10.0f, 18.0f * p + 50.0f, 40.0f, kWhite);
                // The large halo shares the small glow's centre and changes from red to blue as
                // the light crosses the middle.
                glowQuad.DrawAdditive(18.0f * p - 20.0f, -30.0f, 18.0f * p + 90.0f, 80.0f,
                                      p > 5.0f ? 0xFF0000FFu : 0xFFFF0000u);
            }
        }
    }
    if (stats.bustedTimer > 0.0f) {
        DrawBevelRect(5.0f, 97.0f, 225.0f, 121.0f, 0xC0000000u);
        const float end = font.PrintText(10.0f, 100.0f, "ARREST:", Argb(255, 250, 50, 0), 0.4f, 0);
        // The bar begins where the label ends and stops at 215, so it adapts to the label's width.
        const float x0 = end + 10.0f;
        // Full when the timer reaches 5; a value of 2 fills 40 percent.
        const float fill = std::min(stats.bustedTimer * 0.2f, 1.0f);
        DrawRect(x0, 103.0f, x0 + (215.0f - x0) * fill, 115.0f, Argb(255, 250, 50, 0), -1);
        DrawRectFrame(x0, 103.0f, 215.0f, 115.0f, Argb(255, 250, 250, 0));
    }
}

// x and y are the top left corner of a 50 by 100 picture. The body goes first, and the engine and
// wheels are laid over it.
void CHUD::DrawCarSystems(float x, float y, float alpha)
{
    CVehicle* car = g_PlayerCar;
    if (!car || systemsTexture == -1)
        return;
    systemsTimer += g_GameTimer.frameTime;
    // The body's deformation is sampled about once a second and its colour kept in between,
    // whereas engine and wheel damage are read on each draw.
    if (systemsTimer >= 1.0f) {
        systemsTimer = 0.0f;
        const float d = std::clamp(BodyDeformation(car), 0.0f, 1.0f);
        // The same green to red ramp as DamageColour, kept as floats because the alpha is added at
        // drawing time.
        systemsBodyColour[0] = std::min(2.0f * d, 1.0f);
        systemsBodyColour[1] = 1.0f - d;
        systemsBodyColour[2] = 0.0f;
    }
    const int a = static_cast<int>(alpha * 0.5f * 255.0f);
    systemsQuad[5].Draw(x, y, x + 50.0f, y + 100.0f, Argb(systemsBodyColour, a));
    systemsQuad[0].Draw(x + 10.0f, y + 10.0f, x + 40.0f, y + 35.0f, DamageColour(car->engineDamage, a));
    // Left and right columns, upper row first. The order must match wheelDamage, and kWheelCount
    // may not exceed these four entries.
    const float wheels[4][2] = {{5.0f, 10.0f}, {35.0f, 10.0f}, {5.0f, 70.0f}, {35.0f, 70.0f}};
    for (int i = 0; i < kWheelCount; ++i)
        systemsQuad[6].Draw(x + wheels[i][0], y + wheels[i][1], x + wheels[i][0] + 10.0f, y + wheels[i][1] + 20.0f,
                            DamageColour(car->wheelDamage[i], a));
}

// Places a small 3D arrow in front of the camera and aims it at the taxi destination or, without a
// fare, at a route point ahead of the car.
void CHUD::DrawDirectArrow()
{
    CVehicle* car = g_PlayerCar;
    CWorldCamera* camera = g_Game.currentCamera;
    // InDrivingView also rejects a missing camera, so invView can be read below.
    if (!car || !directArrow || !InDrivingView())
        return;
    RaceView race;
    const bool racing = ReadRace(&race) && race.running;
    if (!racing && !g_TaxiJob.active)
        return;
    const D3DXVECTOR3 at(car->world._41, car->world._42, car->world._43);
    D3DXVECTOR3 target;
    if (g_TaxiJob.active) {
        target = D3DXVECTOR3(g_TaxiJob.destination);
        const D3DXVECTOR3 d = target - at;
        // Within 16 units, height included, the arrow is hidden, as the car has practically
        // arrived.
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 16.0f)
            return;
    } else {
        const std::uint32_t count = std::min<std::uint32_t>(car->routeCount, kMaxRoutePoints);
        // Needed before count - 1, which would wrap around for an empty route.
        if (count == 0)
            return;
        // Looks further ahead at speed, up to 15 points: 100 km/h gives 13. Reversing counts as
        // standing still.
        const int ahead = std::min(static_cast<int>(std::max(car->speedKmh, 0.0f) * 0.13333f), 15);
        // Near the end of the route the index stops at the last point, so the arrow settles on the
        // finish.
        const std::uint32_t index = std::min<std::uint32_t>(count - 1, car->routeIndex + 1 + ahead);
        const D3DXVECTOR3& point = car->route[index];
        // All zeros mean that no target is set yet, and the arrow takes the point at once.
        // ShowRaceResults zeroes it for the next race.
        if (arrowTarget[0] != 0.0f || arrowTarget[1] != 0.0f || arrowTarget[2] != 0.0f) {
            // Moves a share of the remaining gap per frame, a tenth at 0.02 seconds, so the arrow
            // glides between route points instead of jumping.
            const float k = g_GameTimer.frameTime * 5.0f;
            arrowTarget[0] += (point.x - arrowTarget[0]) * k;
            arrowTarget[1] += (point.y - arrowTarget[1]) * k;
            arrowTarget[2] += (point.z - arrowTarget[2]) * k;
        } else {
            arrowTarget[0] = point.x;
            arrowTarget[1] = point.y;
            arrowTarget[2] = point.z;
        }
        target = D3DXVECTOR3(arrowTarget);
    }
    // A point in camera space, slightly above the middle and half a unit ahead. The inverse view
    // matrix carries it into the world, which keeps the arrow fixed on the screen.
    const D3DXVECTOR3 local(0.0f, 0.375f, 0.5f);
    D3DXVECTOR3 position;
    D3DXVec3TransformCoord(&position, &local, &camera->invView);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    BuildLookMatrix(&directArrow->world, &position, &target, &up);

    // The arrow borrows the car's lights, so it brightens and darkens with its surroundings.
    g_LightManager.ApplyLightSet(&car->lightSet);
    // These states are set before drawing and not put back here. Depth writing lets the arrow's
    // own parts hide one another.
    g_Render.SetFogEnable(0);
    g_Render.SetZEnable(1);
    g_Render.SetZWrite(1);
    g_Render.SetLighting(1);
    g_Render.BindTexture(directArrow->textureIds[0], 0, 0, 0);
    g_Render.SetMaterial(&directArrow->material);
    if (g_Render.device)
        g_Render.device->SetTransform(D3DTS_WORLD, &directArrow->world);
    directArrow->DrawGroup(0);
    directArrow->DrawSections();
}

void CHUD::DrawDriverInfo()
{
    // The request is cleared when read, so one key press toggles the panel once.
    if (g_ActDriverInfo) {
        g_ActDriverInfo = 0;
        driverInfoOpen = !driverInfoOpen;
        // Puts the timer past the refresh interval, so the first frame shows fresh texts instead
        // of those from the last opening.
        if (driverInfoOpen)
            statsTimer = 10.0f;
    }
    const float step = 2.0f * g_GameTimer.frameTime;
    // Fades in or out in half a second.
    driverInfoAlpha = std::clamp(driverInfoAlpha + (driverInfoOpen ? step : -step), 0.0f, 1.0f);
    // Once closed and faded the panel returns before the key test, leaving Enter and Escape to
    // others.
    if (!driverInfoOpen && driverInfoAlpha <= 0.0f)
        return;
    // During the fade-out the last texts stay as they were.
    if (driverInfoOpen)
        UpdatePlayerStats();
    const int a = static_cast<int>(driverInfoAlpha * 255.0f);
    if (balanceTexture != -1)
        balanceQuad.Draw(490.0f, 0.0f, 800.0f, 400.0f, Argb(a, 255, 255, 255));
    const PlayerStatsTexts& t = g_PlayerStatsTexts;
    // One position per text row, in the order UpdatePlayerStats fills them; the six counters are
    // spaced by 14.8 pixels.
    const float places[kStatsRowCount][2] = {
        {570.0f, 65.0f},  {625.0f, 79.0f},  {625.0f, 95.0f},  {625.0f, 110.0f}, {680.0f, 96.0f + 14.8f * 4},
        {680.0f, 96.0f + 14.8f * 5}, {680.0f, 96.0f + 14.8f * 6}, {680.0f, 96.0f + 14.8f * 7},
        {680.0f, 96.0f + 14.8f * 8}, {680.0f, 96.0f + 14.8f * 9}, {570.0f, 274.0f}, {620.0f, 289.0f},
        {620.0f, 304.0f}};
    for (int i = 0; i < kStatsRowCount; ++i)
        font.PrintText(places[i][0], places[i][1], t.rows[i], Argb(t.rowColours[i], a), 0.35f, 0);
    for (int b = 0; b < 3; ++b) {
        const float top = 322.0f + 15.0f * static_cast<float>(b);
        DrawRectFrame(620.0f, top, 760.0f, top + 10.0f, Argb(a, 255, 200, 100));
        // The first three bars hold the undamaged values and the next three the damaged ones. With
        // 0.8 and 0.6 the red bar ends at 730.8 and the orange one over it at 703.6, so the red
        // left visible is the loss.
        const float whole = t.bars[b], damaged = t.bars[b + 3];
        if (whole > damaged)
            DrawRect(622.0f, top + 2.0f, 622.0f + 136.0f * whole, top + 8.0f, Argb(a, 155, 0, 0), -1);
        DrawRect(622.0f, top + 2.0f, 622.0f + 136.0f * damaged, top + 8.0f, Argb(a, 155, 100, 0), -1);
    }
    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        driverInfoOpen = 0;
        // Clearing both keys keeps panels drawn later from acting on the same press.
        g_KeyEnter = g_KeyEscape = 0;
    }
}

void CHUD::UpdatePlayerStats()
{
    statsTimer += g_GameTimer.frameTime;
    // Rebuilds the texts at most twice a second; the time runs only through calls, which come
    // while the panel is open.
    if (statsTimer < 0.5f)
        return;
    statsTimer = 0.0f;
    PlayerStatsTexts& t = g_PlayerStatsTexts;
    const PlayerStats& s = g_PlayerStats;
    // Splits seconds into days, hours and minutes: 90061 gives 1, 1 and 1. Negative times count as
    // zero.
    const auto dhm = [](char* out, const char* format, float seconds) {
        const std::int32_t total = ClampToInt(std::max(seconds, 0.0f));
        std::snprintf(out, kStatsTextSize, format, total / 86400, total % 86400 / 3600, total % 3600 / 60);
    };
    std::snprintf(t.rows[0], kStatsTextSize, "%s", g_PlayerName);
    dhm(t.rows[1], "%dd %dh %dm", s.playTime);
    std::snprintf(t.rows[2], kStatsTextSize, "%d-st", RatingPlace(s.reputation));
    std::snprintf(t.rows[3], kStatsTextSize, "%d$", s.money);
    std::snprintf(t.rows[4], kStatsTextSize, "%d", s.carsHit);
    std::snprintf(t.rows[5], kStatsTextSize, "%d", s.pedestriansHit);
    std::snprintf(t.rows[6], kStatsTextSize, "%d", s.timesArrested);
    std::snprintf(t.rows[7], kStatsTextSize, "%d$", s.finesTotal);
    std::snprintf(t.rows[8], kStatsTextSize, "%d$", s.earningsTotal);
    std::snprintf(t.rows[9], kStatsTextSize, "%.0f",
                  std::isfinite(s.injuryCaused) ? std::clamp(s.injuryCaused, -1e9f, 1e9f) : 0.0f);
    CVehicle* car = g_PlayerCar;
    // Stays zero without a car, so the damage colour below is still defined.
    float damage = 0.0f;
    if (car) {
        std::snprintf(t.rows[10], kStatsTextSize, "%s", car->info.name);
        dhm(t.rows[11], "%dd %dh %dm ", car->info.ownedTime);
        damage = std::clamp(OverallDamage(car), 0.0f, 1.0f);
        std::snprintf(t.rows[12], kStatsTextSize, "%.0f%%", damage * 100.0f);
    } else {
        t.rows[10][0] = t.rows[11][0] = t.rows[12][0] = '\0';
    }
    for (int i = 0; i < kStatsRowCount; ++i) {
        const bool bright = i == 0 || i == 3 || i == 10;
        t.rowColours[i][0] = bright ? 1.0f : 150.0f / 255.0f;
        t.rowColours[i][1] = bright ? 1.0f : 150.0f / 255.0f;
        t.rowColours[i][2] = bright ? 128.0f / 255.0f : 0.0f;
        t.rowColours[i][3] = 1.0f;
    }
    // Replaces the colour the loop has just given this row. Red is full at 12.5 percent damage and
    // green gone at 25, so light damage already stands out; 0.1 gives 0.8 red and 0.6 green.
    t.rowColours[12][0] = std::min(8.0f * damage, 1.0f);
    t.rowColours[12][1] = 1.0f - std::min(4.0f * damage, 1.0f);
    t.rowColours[12][2] = 0.0f;
    if (car) {
        // Pass 0 fills the undamaged bars and pass 1 the damaged ones, reading the car right after
        // each update. Ending on pass 1 matters, because the car keeps the values of the last
        // call.
        for (int pass = 0; pass < 2; ++pass) {
            car->UpdatePerformance(pass);
            float* bar = t.bars + pass * 3;
            // Maps 750 to 5000 onto the bar, so 2875 fills half; the floor of 0.05 keeps a sliver
            // visible.
            bar[0] = std::clamp((car->maxEngineForce - 750.0f) / 4250.0f, 0.05f, 1.0f);
            bar[1] = std::clamp((car->acceleration - 0.5f) / 4.5f, 0.05f, 1.0f);
            bar[2] = std::clamp((car->steeringSpeed + car->lowering - 0.5f) / 4.5f, 0.05f, 1.0f);
        }
    }
}

// The toggle, the timeout and the keys all close through here, so the congratulation for top
// reputation appears whichever way the table goes.
void CHUD::CloseRating()
{
    ratingOpen = 0;
    if (g_PlayerStats.reputation >= kTopReputation)
        ShowMessage(MSG_CONGRATULATIONS, 20.0f, nullptr, 0.0f);
}

void CHUD::DrawRacersRating()
{
    if (g_ActRacersRating) {
        g_ActRacersRating = 0;
        if (ratingOpen) {
            CloseRating();
        } else {
            ratingOpen = 1;
            ratingTime = 0.0f;
        }
    }
    // A quarter of a second for a full fade.
    const float step = 4.0f * g_GameTimer.frameTime;
    ratingAlpha = std::clamp(ratingAlpha + (ratingOpen ? step : -step), 0.0f, 1.0f);
    if (!ratingOpen && ratingAlpha <= 0.0f)
        return;
    ratingTime += g_GameTimer.frameTime;
    // The open test keeps the fade-out from closing the table, and showing the message, a second
    // time.
    if (ratingOpen && ratingTime > 10.0f)
        CloseRating();
    const int a = static_cast<int>(ratingAlpha * 255.0f);
    if (ratingTexture != -1)
        ratingQuad.Draw(520.0f, 0.0f, 800.0f, 600.0f, Argb(a, 255, 255, 255));
    const std::int32_t reputation = g_PlayerStats.reputation;
    const int player = RatingRow(reputation);
    char text[32];
    for (int r = 0; r < kRivalCount; ++r) {
        const float y = 128.0f + 14.3f * static_cast<float>(r);
        const bool mine = r == player;
        if (mine) {
            // Rises to 0.5 and falls back within 1000 ticks, making the bar behind the player's
            // row pulse.
            float t = static_cast<float>(g_GameTimer.GameMark() % 1000) / 1000.0f;
            if (t > 0.5f)
                t = 1.0f - t;
            DrawBevelRect(555.0f, y, 765.0f, y + 14.3f,
                          Argb(a, static_cast<int>((0.2f + 0.4f * t) * 255.0f), static_cast<int>((1.0f + t) * 0.2f * 255.0f), 0));
        }
        std::snprintf(text, sizeof text, "%d", r + 1);
        font.PrintText(560.0f, y, text, mine ? Argb(a, 200, 200, 0) : Argb(a, 100, 100, 0), 0.35f, 0);
        // The player takes one row and pushes the rivals below down by one: with the player in row
        // 3, row 4 shows rival 3. In the player's own row this index is not used, which matters in
        // row 0, where it is -1.
        const int rival = r < player ? r : r - 1;
        const char* name = mine ? g_PlayerName : rivalNames[rival];
        // A player without a car gets an empty name instead of a null pointer.
        const char* carName = mine ? (g_PlayerCar ? g_PlayerCar->info.name : "") : rivalCars[rival];
        font.PrintText(585.0f, y, name, mine ? Argb(a, 250, 150, 0) : Argb(a, 200, 100, 0), 0.3f, 0);
        font.PrintText(675.0f, y, carName, mine ? Argb(a, 200, 150, 0) : Argb(a, 150, 100, 0), 0.3f, 0);
        if (g_DebugOut) {
            std::snprintf(text, sizeof text, "%d", mine ? reputation : rivalPoints[rival]);
            font.PrintText(775.0f, y, text, mine ? Argb(a, 200, 150, 0) : Argb(a, 150, 100, 0), 0.3f, 0);
        }
    }
    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        // A press during the fade-out is still consumed but does not close the table again.
        if (ratingOpen)
            CloseRating();
        g_KeyEnter = g_KeyEscape = 0;
    }
}
