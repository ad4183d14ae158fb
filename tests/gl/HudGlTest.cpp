// The in-game start view on the GL device with and without the HUD: the speed dial and the round map must
// appear at their places in the lower corners, and the view between them must stay as it was.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "tests/gl/GlTestSupport.h"
#include "tools/sample_city/SampleCity.h"
#include "world/Landscape.h"
#include "world/SceneObject.h"
#include "engine/App.h"

#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr UINT kWidth = 400, kHeight = 300;

class HudGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BmpToJpg = 1;
        g_EditorMode = 0;
        g_Distance = 600;
        ASSERT_EQ(gl_.Init("HudGlTest", kWidth, kHeight), 1);
        g_Render.scaleX = static_cast<float>(kWidth) / 800.0f;
        g_Render.scaleY = static_cast<float>(kHeight) / 600.0f;
        // The back buffer's size, as the renderer keeps it (the advert screens restore the view from it).
        g_Render.screenWidth = static_cast<float>(kWidth);
        g_Render.screenHeight = static_cast<float>(kHeight);
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        const D3DXVECTOR3 eye(225.0f, 20.0f, -740.0f), at(225.0f, 20.0f, -700.0f);
        camera_.Init(&eye, &at, 1.5707963f, static_cast<float>(kWidth) / kHeight, g_CameraNear, g_CameraFar, 0);
        camera_.mode = CWorldCamera::kModeNearChase;
        g_Game.currentCamera = &camera_;
        camera_.ApplyView();
        gl_.device()->SetRenderState(D3DRS_AMBIENT, 0xFF909090);
        g_Render.SetFogRange(2000.0f, 3000.0f);
        ASSERT_EQ(g_Landscape.Init(), 1);
        g_Landscape.CreateSectors();
        g_GameTimer.realFrameTime = 0.2f;
        g_Landscape.Update();
        g_Landscape.UpdateVisibility();
        g_Landscape.Update();

        D3DXMatrixIdentity(&car_.world);
        car_.world._41 = 226.0f;
        car_.world._43 = -730.0f;
        g_PlayerCar = &car_;
        hud_ = std::make_unique<CHUD>();
        ASSERT_EQ(hud_->Init(), 1);
    }
    void TearDown() override
    {
        hud_->Release();
        g_PlayerCar = nullptr;
        g_Landscape.Release();
        g_Game.currentCamera = nullptr;
        camera_.ReleaseFont();
        g_Game.ReleasePhysics();
        g_Render.scaleX = g_Render.scaleY = 1.0f;
        gl_.Release();
    }

    BackBufferPixels Frame(bool withHud)
    {
        IDirect3DDevice9* device = gl_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF6080A0, 1.0f, 0);
        device->BeginScene();
        camera_.ApplyView();
        g_Render.SetZEnable(1);
        g_Render.SetZWrite(1);
        g_Landscape.Draw();
        if (withHud)
            hud_->Render();
        device->EndScene();
        return ReadBackBuffer(device);
    }

    ScopedSampleData data_;
    GlTestDevice gl_;
    CWorldCamera camera_;
    CVehicle car_;
    std::unique_ptr<CHUD> hud_;
};

// Share of the pixels inside a rectangle of the virtual screen that differ clearly between two frames.
float ChangedShare(const BackBufferPixels& a, const BackBufferPixels& b, float left, float top, float right,
                   float bottom)
{
    const float sx = static_cast<float>(a.width) / 800.0f, sy = static_cast<float>(a.height) / 600.0f;
    int changed = 0, total = 0;
    for (int y = static_cast<int>(top * sy); y < static_cast<int>(bottom * sy); ++y)
        for (int x = static_cast<int>(left * sx); x < static_cast<int>(right * sx); ++x) {
            const Rgb& p = a.At(x, y);
            const Rgb& q = b.At(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40;
            ++total;
        }
    return total ? static_cast<float>(changed) / static_cast<float>(total) : 0.0f;
}

TEST_F(HudGl, SpeedDialAndMapSitInTheLowerCorners)
{
    const BackBufferPixels plain = Frame(false);
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_start_view.bmp");
    ASSERT_EQ(plain.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    ASSERT_EQ(shown.pixels.size(), plain.pixels.size());

    // The dial's face and scale around its centre (711, 516), the map disc around (90, 516).
    EXPECT_GT(ChangedShare(plain, shown, 650.0f, 460.0f, 770.0f, 580.0f), 0.15f) << "its marks on the dark face";
    EXPECT_GT(ChangedShare(plain, shown, 35.0f, 470.0f, 145.0f, 565.0f), 0.3f);
    // The opposite corners of the lower screen half and the middle of the view stay as they were.
    EXPECT_LT(ChangedShare(plain, shown, 250.0f, 200.0f, 550.0f, 420.0f), 0.01f);
    EXPECT_LT(ChangedShare(plain, shown, 230.0f, 470.0f, 560.0f, 600.0f), 0.01f);
}

} // namespace

namespace {

// The message box's panel shades the view behind it; its text stands out in front.
TEST_F(HudGl, MessageBoxShadesTheViewBehindIt)
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const BackBufferPixels plain = Frame(false);
    hud_->ShowMessage(MSG_CONTROLS_HELP, 10.0f, white, 0.35f);
    g_GameTimer.realFrameTime = 0.3f;
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_message_box.bmp");
    // Inside the box, right of the centred lines: the sky and the buildings lose most of their light.
    const float sx = kWidth / 800.0f, sy = kHeight / 600.0f;
    long before = 0, after = 0;
    for (int y = static_cast<int>(120 * sy); y < static_cast<int>(260 * sy); ++y)
        for (int x = static_cast<int>(500 * sx); x < static_cast<int>(570 * sx); ++x) {
            before += plain.At(x, y).Sum();
            after += shown.At(x, y).Sum();
        }
    EXPECT_LT(after, before / 3);
}

} // namespace

namespace {

// With a fare to drive the arrow floats above the middle of the view, in front of everything.
TEST_F(HudGl, DirectionArrowShowsAboveTheMiddleOfTheView)
{
    ASSERT_NE(hud_->directArrow, nullptr);
    const BackBufferPixels plain = Frame(true);
    g_TaxiJob = TaxiJob{};
    g_TaxiJob.active = 1;
    g_TaxiJob.destination[0] = 300.0f;
    g_TaxiJob.destination[1] = 18.0f;
    g_TaxiJob.destination[2] = -600.0f;
    const BackBufferPixels shown = Frame(true);
    SaveScreenshot(shown, "hud_direction_arrow.bmp");
    g_TaxiJob = TaxiJob{};
    // The camera-space point (0, 0.375, 0.5) with a quarter-turn field of view: 3/4 of the way up.
    EXPECT_GT(ChangedShare(plain, shown, 370.0f, 50.0f, 430.0f, 100.0f), 0.1f);
    EXPECT_LT(ChangedShare(plain, shown, 370.0f, 400.0f, 430.0f, 440.0f), 0.01f);
}

} // namespace

namespace {

// The work shop darkens the view and shows its picture with the menu entries on it; the auto trader's
// comparison page draws both columns on its picture.
TEST_F(HudGl, ShopPanelsDarkenTheViewAndShowTheirEntries)
{
    const BackBufferPixels plain = Frame(false);
    hud_->SetWorkShop(1);
    g_GameTimer.realFrameTime = 0.6f;
    Frame(true);
    const BackBufferPixels shop = Frame(true);
    SaveScreenshot(shop, "hud_work_shop.bmp");
    const float sx = kWidth / 800.0f, sy = kHeight / 600.0f;
    const auto sum = [&](const BackBufferPixels& p, float l, float t, float r, float b) {
        long s = 0;
        for (int y = static_cast<int>(t * sy); y < static_cast<int>(b * sy); ++y)
            for (int x = static_cast<int>(l * sx); x < static_cast<int>(r * sx); ++x)
                s += p.At(x, y).Sum();
        return s;
    };
    EXPECT_LT(sum(shop, 0, 0, 800, 300), sum(plain, 0, 0, 800, 300) / 3) << "the view above is darkened";
    EXPECT_GT(ChangedShare(plain, shop, 340.0f, 450.0f, 460.0f, 560.0f), 0.05f) << "the entries on the picture";

    hud_->SetWorkShop(0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hud_->ShowMessage(MSG_HIDE, 0.0f, white, 1.0f); // the map legend that leaving shows
    Frame(true);
    Frame(true);
    CSceneObject dealer;
    CVehicle shown;
    std::memcpy(shown.info.name, "Falcon GT", 10);
    std::memcpy(car_.info.name, "Meridian", 9);
    dealer.displayCars[0] = &shown;
    dealer.displayCarCount = 1;
    hud_->SetAvtoShop(&dealer);
    Frame(true);
    Frame(true);
    g_KeyEnter = 1;
    Frame(true);
    const BackBufferPixels trader = Frame(true);
    SaveScreenshot(trader, "hud_auto_trader.bmp");
    EXPECT_EQ(hud_->avtoShopPage, 1);
    EXPECT_GT(ChangedShare(plain, trader, 265.0f, 450.0f, 390.0f, 540.0f), 0.05f) << "the own car's column";
    EXPECT_GT(ChangedShare(plain, trader, 410.0f, 450.0f, 535.0f, 540.0f), 0.05f) << "the shown car's column";
    g_KeyEscape = 1;
    Frame(true);
    g_KeyEscape = 1;
    Frame(true);
    EXPECT_EQ(hud_->avtoShopOpen, 0);
    dealer.displayCars[0] = nullptr;
    dealer.displayCarCount = 0;
}

} // namespace

namespace {

// The race offer's mini-map: the sample city's own map picture, tinted, under a route that runs east along a
// street and turns north into another; the band lies on the streets and the two flags stand at its ends.
TEST_F(HudGl, RaceOfferShowsTheStreetsUnderTheRouteAndBothFlags)
{
    const datagen::SampleCity city;
    // Lane lines of the sample city; the 512-texel picture of its 600 cells holds column 386's street with road
    // texels either side of its lane, which is where the band is looked for.
    constexpr int kRow = 490, kFromColumn = 354, kColumn = 386, kToRow = 459;
    std::vector<D3DXVECTOR3> route;
    for (int c = kFromColumn; c <= kColumn; ++c)
        route.emplace_back(datagen::SampleCity::CellCentreX(c), 15.0f, datagen::SampleCity::CellCentreZ(kRow));
    for (int r = kRow - 1; r >= kToRow; --r)
        route.emplace_back(datagen::SampleCity::CellCentreX(kColumn), 15.0f, datagen::SampleCity::CellCentreZ(r));
    ASSERT_EQ(route.size() % 3, 1u) << "a count the band once read one record too far for";
    for (const D3DXVECTOR3& p : route) {
        const int kind = city.Kind(datagen::SampleCity::RowOf(p.z), datagen::SampleCity::ColumnOf(p.x));
        ASSERT_TRUE(kind == 2 || kind == 3) << "the route keeps to the street";
    }
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    for (const D3DXVECTOR3& p : route)
        centre += p;
    centre *= 1.0f / static_cast<float>(route.size());
    float radius = 0.0f;
    for (const D3DXVECTOR3& p : route)
        radius = std::max(radius, std::hypot(p.x - centre.x, p.z - centre.z));
    RaceInfo& race = g_RaceInfo;
    race = RaceInfo{};
    race.route = route.data();
    race.centre[0] = centre.x;
    race.centre[2] = centre.z;
    race.radius = radius;
    race.racerCount = 4;
    const int count = static_cast<int>(route.size());
    BuildMiniMapStrip(&race, route.data(), count, g_Render.scaleX, g_Render.scaleY);
    const int savedCount = g_VehicleManager.raceRouteCount;
    g_VehicleManager.raceRouteCount = count;
    hud_->ShowRaceOffer(1);
    g_GameTimer.frameTime = 0.6f;
    Frame(true);
    const BackBufferPixels shown = Frame(true);
    // The same offer with a route too short for a band: above the mini-map nothing may differ.
    g_VehicleManager.raceRouteCount = 5;
    const BackBufferPixels bandless = Frame(true);
    EXPECT_LT(ChangedShare(bandless, shown, 10.0f, 20.0f, 290.0f, 262.0f), 0.0005f) << "the band stays on the map";
    hud_->ShowRaceOffer(0);
    g_GameTimer.frameTime = 1.0f;
    Frame(true);
    g_GameTimer.frameTime = 0.0f;
    g_VehicleManager.raceRouteCount = savedCount;
    race = RaceInfo{};
    SaveScreenshot(shown, "hud_race_offer.bmp");
    ASSERT_EQ(shown.width, static_cast<int>(kWidth));

    const float span = radius + 30.0f, worldSize = datagen::SampleCity::kWorldSize;
    const float sx = kWidth / 800.0f, sy = kHeight / 600.0f;
    // Where the marks stand (the first and the last route point), in the virtual screen.
    const auto markAt = [&](const D3DXVECTOR3& p, float* x, float* y) {
        *x = std::clamp((p.x - centre.x) / span * 80.0f + 150.0f, 70.0f, 210.0f);
        *y = std::clamp(344.0f - (p.z - centre.z) / span * 72.0f, 292.0f, 415.0f);
    };
    float flags[2][2];
    markAt(route.front(), &flags[0][0], &flags[0][1]);
    markAt(route.back(), &flags[1][0], &flags[1][1]);
    const auto inFlag = [&](float vx, float vy) {
        for (const auto& f : flags)
            if (vx > f[0] - 6.0f && vx < f[0] + 20.0f && vy > f[1] - 21.0f && vy < f[1] + 5.0f)
                return true;
        return false;
    };
    const auto routeDistance = [&](float x, float z) {
        float best = 1e9f;
        for (std::size_t i = 0; i + 1 < route.size(); ++i) {
            const float ax = route[i].x, az = route[i].z, bx = route[i + 1].x, bz = route[i + 1].z;
            const float dx = bx - ax, dz = bz - az, len = dx * dx + dz * dz;
            const float t = len > 0.0f ? std::clamp(((x - ax) * dx + (z - az) * dz) / len, 0.0f, 1.0f) : 0.0f;
            best = std::min(best, std::hypot(x - ax - t * dx, z - az - t * dz));
        }
        return best;
    };

    // The city's map picture as the game's map texture holds it. A texel counts when its neighbours are of its
    // kind: the greys of road and lane, or else its very colour.
    const int side = 512;
    const std::vector<std::uint8_t> picture = datagen::CityWorldMapRgb(city, side);
    const auto grey = [](const std::uint8_t* c) { return c[0] == c[1] && c[1] == c[2] && c[0] < 120; };
    const auto uniformTexel = [&](float x, float z, Rgb* colour) {
        const int tx = static_cast<int>((x / worldSize + 0.5f) * side);
        const int ty = static_cast<int>((0.5f - z / worldSize) * side);
        if (tx < 2 || ty < 2 || tx >= side - 2 || ty >= side - 2)
            return false;
        const std::uint8_t* c = &picture[(static_cast<std::size_t>(ty) * side + tx) * 3];
        const int reach = grey(c) ? 1 : 2;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const std::uint8_t* n = &picture[(static_cast<std::size_t>(ty + dy) * side + tx + dx) * 3];
                if (grey(c) ? !grey(n) : std::memcmp(c, n, 3) != 0)
                    return false;
            }
        *colour = {c[0], c[1], c[2]};
        return true;
    };
    const auto near = [](const Rgb& a, float r, float g, float b) {
        return std::fabs(a.r - r) <= 16.0f && std::fabs(a.g - g) <= 16.0f && std::fabs(a.b - b) <= 16.0f;
    };
    // The band (alpha 92 of (200, 150, 0)) over the map tinted (128, 64, 64).
    constexpr float kBandAlpha = 92.0f / 255.0f;
    int streets = 0, streetsShown = 0, blocks = 0, blocksShown = 0, band = 0, bandOverStreet = 0;
    for (int py = static_cast<int>(275 * sy); py < static_cast<int>(412 * sy); ++py)
        for (int px = static_cast<int>(73 * sx); px < static_cast<int>(227 * sx); ++px) {
            const float vx = (static_cast<float>(px) + 0.5f) / sx, vy = (static_cast<float>(py) + 0.5f) / sy;
            if (inFlag(vx, vy))
                continue;
            const float x = centre.x + (vx - 150.0f) / 80.0f * span, z = centre.z - (vy - 343.5f) / 71.5f * span;
            Rgb texel;
            if (!uniformTexel(x, z, &texel))
                continue;
            const float r = texel.r * 128.0f / 255.0f, g = texel.g * 64.0f / 255.0f, b = texel.b * 64.0f / 255.0f;
            const Rgb& p = shown.At(px, py);
            const float d = routeDistance(x, z);
            const std::uint8_t t[3] = {static_cast<std::uint8_t>(texel.r), static_cast<std::uint8_t>(texel.g),
                                       static_cast<std::uint8_t>(texel.b)};
            const bool street = grey(t);
            if (d < 2.0f && street) {
                ++band;
                bandOverStreet += near(p, kBandAlpha * 200.0f + (1 - kBandAlpha) * r,
                                       kBandAlpha * 150.0f + (1 - kBandAlpha) * g, (1 - kBandAlpha) * b);
            } else if (d > 14.0f) {
                if (street) {
                    ++streets;
                    streetsShown += near(p, r, g, b);
                } else {
                    ++blocks;
                    blocksShown += near(p, r, g, b);
                }
            }
        }
    EXPECT_GT(streets, 30);
    EXPECT_GT(blocks, 300);
    EXPECT_GT(band, 15);
    EXPECT_GE(streetsShown * 10, streets * 9) << "the streets of the map where the city has them";
    EXPECT_GE(blocksShown * 10, blocks * 9) << "and the blocks and parks between them";
    EXPECT_GE(bandOverStreet * 10, band * 9) << "the route's band lies over the street, not over black";

    // The flags: the start in yellow, the finish in (155, 255, 0), each at its own end of the route.
    const auto flagPixels = [&](int which, bool yellow) {
        const float x = flags[which][0], y = flags[which][1];
        int n = 0;
        for (int py = static_cast<int>((y - 18.0f) * sy); py < static_cast<int>((y + 2.0f) * sy); ++py)
            for (int px = static_cast<int>((x - 3.0f) * sx); px < static_cast<int>((x + 17.0f) * sx); ++px) {
                const Rgb& p = shown.At(px, py);
                n += yellow ? (p.r > 200 && p.g > 200 && p.b < 90) : (p.r > 110 && p.r < 200 && p.g > 200 && p.b < 90);
            }
        return n;
    };
    EXPECT_GT(flagPixels(0, true), 5) << "the start flag";
    EXPECT_GT(flagPixels(1, false), 5) << "the finish flag";
    EXPECT_EQ(flagPixels(1, true), 0);
    EXPECT_EQ(flagPixels(0, false), 0);
}

} // namespace
