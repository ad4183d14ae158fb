// The driving panels: where the map puts the car, the shops and the police, where the direction arrow
// points, the statistics texts and the racers rating with its one-time reward.

#include "tests/interface/HudFixture.h"
#include "world/Landscape.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Renders HUD frames on a null Direct3D device and checks the recorded quads, fans and texts
// against numbers worked out by hand. HudDrivingTest puts a car and a near chase camera at one
// spot; a test then changes shop, police, race, taxi or clock state, draws, and picks symbols out
// of the recorded draws by their colour. The arrow tests call DrawDirectArrow directly and read
// the arrow's world matrix or its stored target. The statistics tests wind the stats timer
// forward, call UpdatePlayerStats and compare the text rows. Much of this state is global, so
// tests set what they depend on first.
constexpr float kCarX = 100.0f, kCarZ = -200.0f;

// Writes the heading into the forward row (_31, _33) and the matching right-hand vector into row
// 1: (1, 0) gives right (0, -1), and the default (0, 1) leaves the rotation at identity. The
// heading must have length 1, because nothing here normalises it.
void PlaceCar(CVehicle* car, float x, float z, float headingX = 0.0f, float headingZ = 1.0f)
{
    D3DXMatrixIdentity(&car->world);
    car->world._31 = headingX;
    car->world._33 = headingZ;
    car->world._11 = headingZ;
    car->world._13 = -headingX;
    car->world._41 = x;
    car->world._43 = z;
}

class HudDrivingTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        PlaceCar(&car_, kCarX, kCarZ);
        g_PlayerCar = &car_;
        // The eye sits 8 behind the car and 3 up, looking along +z as the car does by default.
        const D3DXVECTOR3 eye(kCarX, 3.0f, kCarZ - 8.0f), at(kCarX, 1.0f, kCarZ);
        camera_.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 0.2f, 600.0f, 0);
        // The driving panels depend on this mode: with a transition camera the same frame draws
        // neither the player's arrow nor any text.
        camera_.mode = CWorldCamera::kModeNearChase;
        g_Game.currentCamera = &camera_;
        // The shop point lists are global, so their counts are kept and then zeroed. A test sees
        // only the points it adds itself.
        shopCounts_[0] = g_SceneObjectManager.workShopPointCount;
        shopCounts_[1] = g_SceneObjectManager.traderPointCount;
        g_SceneObjectManager.workShopPointCount = g_SceneObjectManager.traderPointCount = 0;
    }
    void TearDown() override
    {
        g_SceneObjectManager.workShopPointCount = shopCounts_[0];
        g_SceneObjectManager.traderPointCount = shopCounts_[1];
        camera_.ReleaseFont();
        HudTest::TearDown();
    }
    // Packs the colour as opaque ARGB, so (0, 155, 0) looks for 0xFF009B00. Symbols are told apart
    // by colour alone.
    std::vector<DrawnQuad> QuadsOf(int r, int g, int b) const
    {
        return Quads(0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                         static_cast<std::uint32_t>(b),
                     false);
    }

    CVehicle car_;
    CWorldCamera camera_;
    std::uint32_t shopCounts_[2] = {};
};

// Offsets are world units with +z to the north, while map positions are screen pixels with y
// growing downwards. The map position is not read when drawn is false.
struct ShopCase {
    const char* what;
    float dx, dz;     // from the car
    bool drawn;
    float mapX, mapY; // the symbol's centre
};

class HudShopSymbols : public HudDrivingTest, public ::testing::WithParamInterface<ShopCase> {};

TEST_P(HudShopSymbols, SitWhereTheMapProjectsThem)
{
    const ShopCase& c = GetParam();
    const float point[3] = {kCarX + c.dx, 0.0f, kCarZ + c.dz};
    ASSERT_EQ(g_SceneObjectManager.AddWorkShopPoint(point), 1);
    Frame(0.0f);
    const std::vector<DrawnQuad> shops = QuadsOf(0, 155, 0);
    // The set-up emptied the list, so one added point gives one quad or none. The assert also
    // protects the shops[0] reads below.
    ASSERT_EQ(shops.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
        EXPECT_NEAR(shops[0].CentreX(), c.mapX, 0.01f);
        EXPECT_NEAR(shops[0].CentreY(), c.mapY, 0.01f);
        EXPECT_NEAR(shops[0].Width(), 16.0f, 0.01f);
    }
}

// The map centre is pixel (90, 515), with 0.288 pixels a unit across and 0.272 down, so 100 east
// lands at x 118.8 and 100 north at y 487.8. Past 240 units a shop is held on the rim: 300 east is
// drawn as 240, at x 159.12. At 330 it is dropped altogether.
INSTANTIATE_TEST_SUITE_P(
    Distances, HudShopSymbols,
    ::testing::Values(ShopCase{"east", 100.0f, 0.0f, true, 90.0f + 28.8f, 515.0f},
                      ShopCase{"north", 0.0f, 100.0f, true, 90.0f, 515.0f - 27.2f},
                      ShopCase{"far_east_on_the_rim", 300.0f, 0.0f, true, 90.0f + 240.0f * 0.288f, 515.0f},
                      ShopCase{"far_south_on_the_rim", 0.0f, -300.0f, true, 90.0f, 515.0f + 240.0f * 0.272f},
                      ShopCase{"beyond_the_map", 330.0f, 0.0f, false, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<ShopCase>& info) { return std::string(info.param.what); });

// Both points lie 50 east of the car, well inside the map, so only the running race can keep them
// off it.
TEST_F(HudDrivingTest, NoShopsDuringARace)
{
    const float point[3] = {kCarX + 50.0f, 0.0f, kCarZ};
    g_SceneObjectManager.AddWorkShopPoint(point);
    g_SceneObjectManager.AddTraderPoint(point);
    hud->race.running = 1;
    Frame(0.0f);
    EXPECT_TRUE(QuadsOf(0, 155, 0).empty());
    EXPECT_TRUE(QuadsOf(100, 100, 200).empty());
}

TEST_F(HudDrivingTest, PlayerArrowAndPoliceCars)
{
    CVehicle patrol, chaser, far;
    PlaceCar(&patrol, kCarX - 50.0f, kCarZ - 50.0f);
    PlaceCar(&chaser, kCarX + 20.0f, kCarZ + 40.0f);
    // At 300 units a shop is still held on the rim, but a police car at 250 is not drawn at all:
    // police symbols are not pulled in to the edge.
    PlaceCar(&far, kCarX + 250.0f, kCarZ);
    patrol.aiMode = AI_TRAFFIC;
    chaser.aiMode = AI_CHASE;
    hud->police = {&patrol, &chaser, &far};
    g_GameTimer.gameClock = 1000300.0; // the flashing phase

    Frame(0.0f);
    const std::vector<DrawnQuad> player = QuadsOf(255, 255, 128);
    ASSERT_EQ(player.size(), 1u);
    EXPECT_NEAR(player[0].CentreX(), 90.0f, 0.01f);
    // The arrow's centre is one pixel lower than the 515 from which shops and police are measured.
    EXPECT_NEAR(player[0].CentreY(), 516.0f, 0.01f);
    // Facing +z the arrow's nose (the texture's top edge) points up the map.
    EXPECT_LT(player[0].v[0].y, player[0].v[1].y);

    const std::vector<DrawnQuad> blue = QuadsOf(0, 0, 255), red = QuadsOf(255, 0, 0);
    ASSERT_EQ(blue.size(), 1u) << "the car 250 away is off the map";
    // 50 west and 50 south of the player gives 90 - 14.4 = 75.6 across and 515 + 13.6 = 528.6
    // down.
    EXPECT_NEAR(blue[0].CentreX(), 90.0f - 50.0f * 0.288f, 0.01f);
    EXPECT_NEAR(blue[0].CentreY(), 515.0f + 50.0f * 0.272f, 0.01f);
    EXPECT_NEAR(blue[0].Width(), 8.0f, 0.01f);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_NEAR(red[0].CentreX(), 90.0f + 20.0f * 0.288f, 0.01f);
    EXPECT_NEAR(red[0].CentreY(), 515.0f - 40.0f * 0.272f, 0.01f);
    EXPECT_NEAR(red[0].Width(), 12.0f, 0.01f);

    g_GameTimer.gameClock = 1000100.0; // between flashes the chaser is blue and small
    Frame(0.0f);
    // The patrol car stays blue in both phases, so the second blue quad is the chaser. Only the
    // clock has changed since the last frame.
    EXPECT_EQ(QuadsOf(0, 0, 255).size(), 2u);
    EXPECT_TRUE(QuadsOf(255, 0, 0).empty());
}

TEST_F(HudDrivingTest, NothingWithoutADrivingView)
{
    camera_.mode = CWorldCamera::kModeTransition;
    Frame(0.0f);
    EXPECT_TRUE(QuadsOf(255, 255, 128).empty());
    EXPECT_TRUE(Texts().empty());
}

// The disc's texture coordinates come from dividing by the world size, so with a size of 0 no disc
// may be drawn. The checks are EXPECTs, which do not leave the test, so the saved size is put back
// even after a failure.
TEST_F(HudDrivingTest, MapDiscNeedsAWorld)
{
    const float size = g_Landscape.worldSize;
    g_Landscape.worldSize = 0.0f;
    Frame(0.0f);
    int fans = 0;
    for (const NullUserDraw& d : NullD3D9().userDraws)
        fans += d.type == D3DPT_TRIANGLEFAN;
    EXPECT_EQ(fans, 0);
    g_Landscape.worldSize = 2400.0f;
    Frame(0.0f);
    fans = 0;
    for (const NullUserDraw& d : NullD3D9().userDraws)
        if (d.type == D3DPT_TRIANGLEFAN) {
            ++fans;
            // A fan of 31 triangles has 33 vertices: the centre, which comes first, and 32 on the
            // rim.
            EXPECT_EQ(d.primitiveCount, 31u);
            ScreenVertex centre;
            std::memcpy(&centre, d.vertices.data(), sizeof centre);
            // The player's own place on the world texture is the disc's centre: u = 100 / 2400 +
            // 0.5 = 0.541667. v runs against z, so z = -200 gives 0.5 + 0.083333 = 0.583333.
            EXPECT_NEAR(centre.u, kCarX / 2400.0f + 0.5f, 1e-5f);
            EXPECT_NEAR(centre.v, 0.5f - kCarZ / 2400.0f, 1e-5f);
        }
    EXPECT_EQ(fans, 1);
    g_Landscape.worldSize = size;
}

// The dial turns 270 degrees for 190 km/h, so the stop at 180 is about 255.8 degrees. Unclamped,
// 250 would turn the needle to about 355 degrees; both speeds must give the same angle.
TEST_F(HudDrivingTest, SpeedNeedleStopsAt180)
{
    for (float speed : {180.0f, 250.0f}) {
        car_.speedKmh = speed;
        Frame(0.0f);
        const std::vector<DrawnQuad> white = QuadsOf(255, 255, 255);
        ASSERT_FALSE(white.empty());
        // The speed needle is the white quad centred on the dial.
        const DrawnQuad& n = white.back();
        const float angle = std::atan2(n.v[2].y - n.v[0].y, n.v[2].x - n.v[0].x);
        // atan2 answers between -pi and pi, so the expected 4.464 radians is brought into that
        // range first, as about -1.819.
        EXPECT_NEAR(angle, std::remainder(180.0f / 190.0f * 1.5f * 3.14159265f, 2.0f * 3.14159265f), 1e-3f);
    }
    const std::vector<std::string> texts = TextStrings();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "250"), texts.end()) << "the figure is not clamped";
}

struct ArrowCase {
    const char* what;
    bool taxi;
    float speed;
    int expectedIndex; // race route point the arrow aims at, -1 for the taxi destination
};

// Each case makes a single DrawDirectArrow call, so the arrow aims straight at its target without
// smoothing from an earlier one.
class HudArrowTable : public HudDrivingTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(HudArrowTable, PointsAtItsTarget)
{
    const ArrowCase& c = GetParam();
    ASSERT_NE(hud->directArrow, nullptr) << "the sample arrow loads";
    // 40 points leave the route's end well beyond point 16, so the fast case meets the look-ahead
    // limit and not the end of the route.
    car_.routeCount = 40;
    for (std::uint32_t i = 0; i < car_.routeCount; ++i)
        car_.route[i] = D3DXVECTOR3(kCarX + 10.0f * static_cast<float>(i), 0.0f, kCarZ + 30.0f);
    car_.speedKmh = c.speed;
    D3DXVECTOR3 target;
    if (c.taxi) {
        g_TaxiJob.active = 1;
        // The destination is 100 units away on the ground, far enough for the arrow to be drawn;
        // at 10 units it is left alone.
        g_TaxiJob.destination[0] = kCarX - 80.0f;
        g_TaxiJob.destination[1] = 2.0f;
        g_TaxiJob.destination[2] = kCarZ + 60.0f;
        target = D3DXVECTOR3(g_TaxiJob.destination);
    } else {
        hud->race.running = 1;
        target = car_.route[c.expectedIndex];
    }
    hud->DrawDirectArrow();
    const D3DXMATRIX& m = hud->directArrow->world;
    // Row 4 of the world matrix is the position and row 3 the forward direction, the same layout
    // PlaceCar writes.
    const D3DXVECTOR3 position(m._41, m._42, m._43), forward(m._31, m._32, m._33);
    D3DXVECTOR3 expected;
    // The arrow hangs at a fixed place in view space, 0.375 up and 0.5 ahead of the eye. The
    // inverse view matrix carries that point into the world.
    const D3DXVECTOR3 local(0.0f, 0.375f, 0.5f);
    D3DXVec3TransformCoord(&expected, &local, &camera_.invView);
    EXPECT_NEAR(position.x, expected.x, 1e-4f);
    EXPECT_NEAR(position.y, expected.y, 1e-4f);
    EXPECT_NEAR(position.z, expected.z, 1e-4f);
    // The direction is taken from the arrow itself, not from the car, and the forward row must
    // have unit length.
    D3DXVECTOR3 to = target - position;
    const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    EXPECT_NEAR(forward.x, to.x / length, 1e-4f);
    EXPECT_NEAR(forward.y, to.y / length, 1e-4f);
    EXPECT_NEAR(forward.z, to.z / length, 1e-4f);
}

// The faster the car, the further along the route the arrow looks: point 1 when standing, point 10
// at 75 km/h, and never past point 16.
INSTANTIATE_TEST_SUITE_P(Targets, HudArrowTable,
                         ::testing::Values(ArrowCase{"taxi_destination", true, 50.0f, -1},
                                           ArrowCase{"race_standing", false, 0.0f, 1},
                                           ArrowCase{"race_at_75", false, 75.0f, 10},
                                           ArrowCase{"race_fast_looks_at_most_16_ahead", false, 400.0f, 16}),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) { return std::string(info.param.what); });

TEST_F(HudDrivingTest, ArrowTargetFollowsTheRouteSmoothly)
{
    car_.routeCount = 3;
    car_.route[1] = D3DXVECTOR3(kCarX, 0.0f, kCarZ + 20.0f);
    hud->race.running = 1;
    hud->DrawDirectArrow();
    EXPECT_EQ(hud->arrowTarget[2], kCarZ + 20.0f) << "the first target is taken as it is";
    car_.route[1] = D3DXVECTOR3(kCarX, 0.0f, kCarZ + 40.0f);
    g_GameTimer.frameTime = 0.1f;
    hud->DrawDirectArrow();
    // The target moved by 20 units and one frame of 0.1 s closes half of that gap, so the stored z
    // stands at 30 past the car.
    EXPECT_NEAR(hud->arrowTarget[2], kCarZ + 30.0f, 1e-3f);
}

// ShowRaceResults is the only HUD call between the two draws. If the old target survived,
// smoothing would leave the aim halfway, at +25 in x and -10 in z, instead of exactly on the new
// point.
TEST_F(HudDrivingTest, AfterARaceTheNextRaceAimsAtItsOwnTargetAtOnce)
{
    car_.routeCount = 3;
    car_.route[1] = D3DXVECTOR3(kCarX, 0.0f, kCarZ + 20.0f);
    hud->race.running = 1;
    hud->DrawDirectArrow();
    hud->race.running = 0;
    hud->ShowRaceResults(1);
    // The next race leads the other way.
    car_.route[1] = D3DXVECTOR3(kCarX + 50.0f, 0.0f, kCarZ - 40.0f);
    hud->race.running = 1;
    g_GameTimer.frameTime = 0.1f;
    hud->DrawDirectArrow();
    EXPECT_EQ(hud->arrowTarget[0], kCarX + 50.0f);
    EXPECT_EQ(hud->arrowTarget[2], kCarZ - 40.0f);
}

TEST_F(HudDrivingTest, NoArrowNearTheTaxiDestination)
{
    g_TaxiJob.active = 1;
    g_TaxiJob.destination[0] = kCarX + 10.0f;
    g_TaxiJob.destination[2] = kCarZ;
    // A marker value: if DrawDirectArrow placed the arrow for a destination only 10 units away, it
    // would overwrite this.
    hud->directArrow->world._41 = 12345.0f;
    hud->DrawDirectArrow();
    EXPECT_EQ(hud->directArrow->world._41, 12345.0f);
}

// The row counts from 0 at the top of the table, and the place text is the row plus one, with
// "-st" after every number.
struct StatsCase {
    std::int32_t reputation;
    const char* place;
    int row;
};

class HudRatingRows : public HudTest, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(HudRatingRows, PlaceTextAndTableRow)
{
    const StatsCase& c = GetParam();
    g_PlayerStats.reputation = c.reputation;
    // Well past the half-second refresh interval, so the call below rebuilds the texts at once.
    hud->statsTimer = 10.0f;
    hud->UpdatePlayerStats();
    EXPECT_STREQ(g_PlayerStatsTexts.rows[2], c.place);
    EXPECT_EQ(RatingRow(c.reputation), c.row);

    // The table shows the player on that row, the rival of each row above it and the one before below it.
    hud->ratingOpen = 1;
    Frame(0.5f);
    int playerRows = 0;
    for (const DrawnText& t : Texts()) {
        // Rows are 14.3 pixels apart from y = 128, so row 15 is at 342.5. Rounding turns the
        // position back into a row number.
        const int row = static_cast<int>(std::lround((t.y - 128.0f) / 14.3f));
        // Only the column at x = 585 holds the names; the other texts of the frame are skipped.
        if (t.x != 585.0f)
            continue;
        if (t.text == "Player") {
            ++playerRows;
            EXPECT_EQ(row, c.row);
        } else if (row < c.row) {
            EXPECT_EQ(t.text, hud->rivalNames[row]) << row;
        } else {
            // The player takes up a row, so rivals below it are shifted by one: with the player on
            // row 15, row 16 shows rival 15.
            EXPECT_EQ(t.text, hud->rivalNames[row - 1]) << row;
        }
    }
    EXPECT_EQ(playerRows, 1);
}

// 143 and 144 stand on either side of the step to first place. -20 and 5000 show that the row is
// held between 29 and 0.
INSTANTIATE_TEST_SUITE_P(Reputations, HudRatingRows,
                         ::testing::Values(StatsCase{-20, "30-st", 29}, StatsCase{0, "30-st", 29},
                                           StatsCase{72, "16-st", 15}, StatsCase{143, "2-st", 1},
                                           StatsCase{144, "1-st", 0}, StatsCase{5000, "1-st", 0}));

TEST_F(HudTest, StatisticsTextsRefreshEveryHalfSecond)
{
    g_PlayerStats.money = 1234;
    // 90061 = 86400 + 3600 + 60 + 1, which reads as one day, one hour and one minute; the odd
    // second is dropped.
    g_PlayerStats.playTime = 90061.0f;
    g_PlayerStats.finesTotal = 750;
    g_PlayerStats.injuryCaused = 12.6f;
    hud->statsTimer = 0.0f;
    g_GameTimer.frameTime = 0.3f;
    hud->UpdatePlayerStats();
    EXPECT_STRNE(g_PlayerStatsTexts.rows[3], "1234$") << "not yet half a second";
    // The second 0.3 s brings the timer to 0.6, past the half second, and the rows are rewritten.
    hud->UpdatePlayerStats();
    EXPECT_STREQ(g_PlayerStatsTexts.rows[0], g_PlayerName);
    EXPECT_STREQ(g_PlayerStatsTexts.rows[1], "1d 1h 1m");
    EXPECT_STREQ(g_PlayerStatsTexts.rows[3], "1234$");
    EXPECT_STREQ(g_PlayerStatsTexts.rows[7], "750$");
    EXPECT_STREQ(g_PlayerStatsTexts.rows[9], "13");
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // The huge play time after it must still fit its text row.
    g_PlayerStats.money = -2147483647 - 1;
    g_PlayerStats.playTime = 3e38f;
    hud->statsTimer = 1.0f;
    hud->UpdatePlayerStats();
    EXPECT_STREQ(g_PlayerStatsTexts.rows[3], "-2147483648$");
    EXPECT_LT(std::strlen(g_PlayerStatsTexts.rows[1]), static_cast<std::size_t>(kStatsTextSize));
}

TEST_F(HudTest, CarRowsAndBarsWithAndWithoutItsDamage)
{
    CVehicle car;
    std::snprintf(car.info.name, sizeof car.info.name, "%s", "Meridian");
    car.info.ownedTime = 3720.0f;
    car.maxEngineForceBase = 3300.0f;
    car.accelerationBase = 2.75f;
    car.steeringSpeedBase = 2.0f;
    car.engineDamage = 0.5f;
    g_PlayerCar = &car;
    hud->overallDamage = 0.25f;
    hud->statsTimer = 1.0f;
    hud->UpdatePlayerStats();
    const PlayerStatsTexts& t = g_PlayerStatsTexts;
    EXPECT_STREQ(t.rows[10], "Meridian");
    EXPECT_STREQ(t.rows[11], "0d 1h 2m ");
    EXPECT_STREQ(t.rows[12], "25%");
    EXPECT_FLOAT_EQ(t.rowColours[12][0], 1.0f);
    EXPECT_FLOAT_EQ(t.rowColours[12][1], 0.0f);
    // Bars 0 to 2 use the base values: (3300 - 750) / 4250 = 0.6, (2.75 - 0.5) / 4.5 = 0.5 and
    // (2.0 - 0.5) / 4.5 = 0.333.
    EXPECT_NEAR(t.bars[0], 0.6f, 1e-5f);
    EXPECT_NEAR(t.bars[1], 0.5f, 1e-5f);
    EXPECT_NEAR(t.bars[2], 1.5f / 4.5f, 1e-5f);
    // Bars 3 to 5 use the damaged car: at engine damage 0.5 the force falls to 2475 and the
    // acceleration to 2.3375, while the steering keeps its value.
    EXPECT_NEAR(t.bars[3], (2475.0f - 750.0f) / 4250.0f, 1e-5f);
    EXPECT_NEAR(t.bars[4], (2.3375f - 0.5f) / 4.5f, 1e-5f);
    EXPECT_NEAR(t.bars[5], 1.5f / 4.5f, 1e-5f);
    EXPECT_NEAR(car.maxEngineForce, 2475.0f, 1e-3f) << "the car is left in its damaged state";
    g_PlayerCar = nullptr;
}

// The HUD clears the key flags it acts on, so one press opens the panel once and the Enter that
// closes it is used up.
TEST_F(HudTest, DriverInfoOpensWithIAndClosesWithEnter)
{
    g_ActDriverInfo = 1;
    Frame(0.6f);
    EXPECT_EQ(hud->driverInfoOpen, 1);
    EXPECT_EQ(g_ActDriverInfo, 0);
    Frame(0.6f);
    const std::vector<std::string> texts = TextStrings();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Player"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "30-st"), texts.end());
    g_KeyEnter = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->driverInfoOpen, 0);
    EXPECT_EQ(g_KeyEnter, 0);
}

// Reputation 150 is above the 144 needed for the top row. Two rounds of opening and closing must
// add 50000 once: 10 becomes 50010 and stays there.
TEST_F(HudTest, ClosingTheRatingAtTheTopPaysTheRewardOnce)
{
    g_PlayerStats.reputation = 150;
    g_PlayerStats.money = 10;
    for (int round = 0; round < 2; ++round) {
        g_ActRacersRating = 1;
        Frame(0.1f);
        ASSERT_EQ(hud->ratingOpen, 1);
        g_ActRacersRating = 1;
        Frame(0.1f);
        ASSERT_EQ(hud->ratingOpen, 0);
        // Takes the congratulations off the screen before the next round.
        hud->ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
    }
    EXPECT_EQ(g_PlayerStats.money, 50010);
    EXPECT_EQ(hud->messageShownCount[MSG_CONGRATULATIONS], 1);

    // Below the top the table closes without a word, also when it times out.
    hud->messageShownCount[MSG_CONGRATULATIONS] = 0;
    g_PlayerStats.reputation = 100;
    g_ActRacersRating = 1;
    Frame(0.1f);
    // 21 frames of half a second make 10.5 s without a key, enough for the table to close by
    // itself.
    for (int i = 0; i < 21; ++i)
        Frame(0.5f);
    EXPECT_EQ(hud->ratingOpen, 0);
    EXPECT_EQ(g_PlayerStats.money, 50010);
}

} // namespace
