// The race offer's mini-map (the world map in the square around the race, the route band, the start and the
// finish) and the result sheet's fade: the applause that follows it and the direction arrow that the next
// race aims afresh.

#include "actors/VehicleManager.h"
#include "tests/interface/HudFixture.h"
#include "world/Landscape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kCentreX = 300.0f, kCentreZ = -600.0f, kRadius = 170.0f; // the square spans 200 either way
constexpr std::uint32_t kBand = 0x5CC89600u;                             // alpha 92, (200, 150, 0)

std::uint32_t Opaque(int r, int g, int b)
{
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

class RaceOfferTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        g_RaceInfo = RaceInfo{};
        savedRouteCount_ = g_VehicleManager.raceRouteCount;
        savedWorldSize_ = g_Landscape.worldSize;
        g_Landscape.worldSize = 2400.0f;
    }
    void TearDown() override
    {
        g_RaceInfo = RaceInfo{};
        g_VehicleManager.raceRouteCount = savedRouteCount_;
        g_Landscape.worldSize = savedWorldSize_;
        NullD3D9().recordStates = false;
        NullD3D9().stateCalls.clear();
        HudTest::TearDown();
    }

    // A route of count points running east through the centre, its first and last point where given.
    void Offer(int count, int timed, const D3DXVECTOR3& start, const D3DXVECTOR3& finish)
    {
        route_.assign(static_cast<std::size_t>(count), D3DXVECTOR3(kCentreX, 0.0f, kCentreZ));
        for (int i = 0; i < count; ++i)
            route_[static_cast<std::size_t>(i)].x = kCentreX - 150.0f + 300.0f * static_cast<float>(i) / count;
        route_.front() = start;
        route_.back() = finish;
        RaceInfo& r = g_RaceInfo;
        r.timed = timed;
        r.route = route_.data();
        r.centre[0] = kCentreX;
        r.centre[2] = kCentreZ;
        r.radius = kRadius;
        BuildMiniMapStrip(&r, route_.data(), count, 1.0f, 1.0f);
        g_VehicleManager.raceRouteCount = count;
        hud->ShowRaceOffer(1);
        Frame(1.0f); // fully in
    }
    int IndexOfQuad(std::uint32_t colour) const
    {
        const auto& draws = NullD3D9().userDraws;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const NullUserDraw& d = draws[i];
            if (d.type == D3DPT_TRIANGLESTRIP && d.primitiveCount == 2 &&
                d.vertices.size() == 4 * sizeof(ScreenVertex)) {
                ScreenVertex v;
                std::memcpy(&v, d.vertices.data(), sizeof v);
                if (v.color == colour)
                    return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<D3DXVECTOR3> route_;
    int savedRouteCount_ = 0;
    float savedWorldSize_ = 0.0f;
};

TEST_F(RaceOfferTest, MiniMapShowsTheWorldMapAroundTheRaceOnItsBlackBox)
{
    NullD3D9().recordStates = true;
    NullD3D9().stateCalls.clear();
    Offer(30, 0, D3DXVECTOR3(kCentreX - 100.0f, 0.0f, kCentreZ), D3DXVECTOR3(kCentreX + 100.0f, 0.0f, kCentreZ));
    const int map = IndexOfQuad(Opaque(128, 64, 64));
    ASSERT_GE(map, 0) << "the world map is drawn in its tint";
    DrawnQuad q;
    std::memcpy(q.v, NullD3D9().userDraws[static_cast<std::size_t>(map)].vertices.data(), sizeof q.v);
    EXPECT_FLOAT_EQ(q.v[0].x, 70.0f);
    EXPECT_FLOAT_EQ(q.v[0].y, 272.0f);
    EXPECT_FLOAT_EQ(q.v[3].x, 230.0f);
    EXPECT_FLOAT_EQ(q.v[3].y, 415.0f);
    // 200 either way of (300, -600) in a world of 2400: u 0.625 -+ 1/12, v 0.75 -+ 1/12.
    EXPECT_NEAR(q.v[0].u, 0.541667f, 1e-5f);
    EXPECT_NEAR(q.v[3].u, 0.708333f, 1e-5f);
    EXPECT_NEAR(q.v[0].v, 0.666667f, 1e-5f);
    EXPECT_NEAR(q.v[3].v, 0.833333f, 1e-5f);
    EXPECT_EQ(q.v[1].u, q.v[0].u);
    EXPECT_EQ(q.v[1].v, q.v[3].v);
    EXPECT_EQ(q.v[2].u, q.v[3].u);
    EXPECT_EQ(q.v[2].v, q.v[0].v);

    // The black box is under the map: drawn before it.
    int box = -1;
    const auto& draws = NullD3D9().userDraws;
    for (std::size_t i = 0; i < draws.size() && box < 0; ++i) {
        ScreenVertex v;
        std::memcpy(&v, draws[i].vertices.data(), sizeof v);
        if (draws[i].type == D3DPT_TRIANGLESTRIP && draws[i].primitiveCount == 6 && v.color == Opaque(0, 0, 0) &&
            v.x == 66.0f)
            box = static_cast<int>(i);
    }
    ASSERT_GE(box, 0);
    EXPECT_LT(box, map);

    // Past the world's edge the map shows its border, not the other side: BORDER while it draws, WRAP after.
    int borders = 0;
    for (const NullStateCall& c : NullD3D9().stateCalls)
        if (c.kind == NullStateCall::SamplerState && c.index == 0 &&
            (c.type == D3DSAMP_ADDRESSU || c.type == D3DSAMP_ADDRESSV) && c.value == D3DTADDRESS_BORDER)
            ++borders;
    EXPECT_EQ(borders, 2);
    const DeviceState* state = GetNullDeviceState(renderer_.device());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->samplers[0][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(state->samplers[0][D3DSAMP_ADDRESSV], static_cast<DWORD>(D3DTADDRESS_WRAP));
}

TEST_F(RaceOfferTest, StartAndFinishFlagsStandOnTheMiniMap)
{
    struct Case {
        const char* what;
        int timed;
        std::uint32_t startColour;
    } const cases[] = {
        {"street race: a yellow start", 0, Opaque(255, 255, 0)},
        {"timed race: a blue start", 1, Opaque(100, 100, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start 100 west of the centre; the finish far to the south-east, kept in the square's corner.
        Offer(30, c.timed, D3DXVECTOR3(kCentreX - 100.0f, 0.0f, kCentreZ),
              D3DXVECTOR3(kCentreX + 400.0f, 0.0f, kCentreZ - 400.0f));
        const std::vector<DrawnQuad> starts = Quads(c.startColour, false);
        const std::vector<DrawnQuad> finishes = Quads(Opaque(155, 255, 0), false);
        ASSERT_EQ(starts.size(), 1u);
        ASSERT_EQ(finishes.size(), 1u);
        const float flagU = 32.5f / 128.0f; // the icon cell (32, 0)
        EXPECT_FLOAT_EQ(starts[0].v[0].u, flagU);
        EXPECT_FLOAT_EQ(finishes[0].v[0].u, flagU);
        EXPECT_FLOAT_EQ(starts[0].v[0].x, 107.0f);
        EXPECT_FLOAT_EQ(starts[0].v[0].y, 326.0f);
        EXPECT_FLOAT_EQ(starts[0].v[3].x, 127.0f);
        EXPECT_FLOAT_EQ(starts[0].v[3].y, 346.0f);
        EXPECT_FLOAT_EQ(finishes[0].v[0].x, 207.0f);
        EXPECT_FLOAT_EQ(finishes[0].v[0].y, 397.0f);
        EXPECT_FLOAT_EQ(finishes[0].v[3].x, 227.0f);
        EXPECT_FLOAT_EQ(finishes[0].v[3].y, 417.0f);
        g_KeyEscape = 1;
        Frame(1.0f); // declined and faded out
        Frame(1.0f);
    }
}

TEST_F(RaceOfferTest, RouteBandUsesOnlyTheRecordsOfTheRoute)
{
    struct Case {
        int count, triangles;
    } const cases[] = {{6, 2}, {7, 2}, {8, 2}, {9, 4}, {10, 4}, {61, 38}, {kMaxRoutePoints, 2 * kMiniMapRecords - 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Offer(c.count, 0, D3DXVECTOR3(kCentreX - 150.0f, 0.0f, kCentreZ),
              D3DXVECTOR3(kCentreX + 150.0f, 0.0f, kCentreZ));
        int bands = 0;
        for (const NullUserDraw& d : NullD3D9().userDraws) {
            std::vector<ScreenVertex> v(d.vertices.size() / sizeof(ScreenVertex));
            std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(ScreenVertex));
            if (d.type != D3DPT_TRIANGLESTRIP || v.empty() || v[0].color != kBand)
                continue;
            ++bands;
            EXPECT_EQ(d.primitiveCount, static_cast<UINT>(c.triangles));
            for (const ScreenVertex& p : v)
                EXPECT_EQ(p.rhw, 1.0f) << "a record past the route is all zero";
        }
        EXPECT_EQ(bands, 1);
    }
}

TEST_F(HudTest, ApplauseFadesWithTheSheetOfAPodiumPlace)
{
    struct Case {
        int place;
        std::vector<float> volumes; // in the two frames after Enter
    } const cases[] = {{0, {72.0f, 54.0f}}, {2, {72.0f, 54.0f}}, {3, {}}, {-1, {}}};
    CVehicle car;
    g_PlayerCar = &car;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        car.info.racePlace = c.place;
        hud->ShowRaceResults(1);
        Frame(2.0f);
        Frame(0.5f);
        EXPECT_TRUE(hud->applauseVolumes.empty()) << "the sheet in full view leaves the applause alone";
        g_KeyEnter = 1;
        Frame(0.1f);
        Frame(0.1f);
        Frame(0.1f);
        ASSERT_EQ(hud->applauseVolumes.size(), c.volumes.size());
        for (std::size_t i = 0; i < c.volumes.size(); ++i)
            EXPECT_NEAR(hud->applauseVolumes[i], c.volumes[i], 1e-3f);
        Frame(1.0f);
        hud->applauseVolumes.clear();
    }
    g_PlayerCar = nullptr;
}

// The sheet's keys are its own as long as it shows, its half second of fading out included: a second press
// there does not close the racers rating that closing the sheet opened; once the sheet is gone it does.
TEST_F(HudTest, APressWhileTheSheetFadesOutIsTheSheets)
{
    CVehicle car;
    car.info.racePlace = 0;
    g_PlayerCar = &car;
    for (int* key : {&g_KeyEnter, &g_KeyEscape}) {
        SCOPED_TRACE(key == &g_KeyEnter ? "Enter" : "Esc");
        hud->ShowRaceResults(1);
        Frame(2.0f);
        g_KeyEnter = 1;
        Frame(0.1f);
        ASSERT_EQ(hud->raceResultsOpen, 0);
        ASSERT_EQ(hud->ratingOpen, 1) << "closing the sheet opens the racers rating";
        ASSERT_GT(hud->raceResultsAlpha, 0.0f);
        hud->playedSounds.clear();
        *key = 1;
        Frame(0.1f);
        EXPECT_GT(hud->raceResultsAlpha, 0.0f) << "still fading out";
        EXPECT_EQ(*key, 0) << "the sheet took the press";
        EXPECT_EQ(std::count(hud->playedSounds.begin(), hud->playedSounds.end(), "Data/Audio/Bt/Bt_Pr.wav"), 1);
        EXPECT_EQ(hud->raceResultsConfirmed, 1);
        EXPECT_EQ(hud->ratingOpen, 1) << "the rating stays";
        Frame(1.0f); // the sheet has gone
        *key = 1;
        Frame(0.1f);
        EXPECT_EQ(hud->ratingOpen, 0) << "now the press is the rating's";
        Frame(1.0f);
    }
    g_PlayerCar = nullptr;
}

} // namespace
