// The HUD as a whole: its rival table from the racers' name file, the saved message history, the cursor
// pulse, and a HUD whose pictures are missing.

#include "tests/interface/HudFixture.h"
#include "tests/TestSupport.h"
#include "world/SceneObject.h"
#include "tools/writers/DataDirectoryWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An id of -1 marks a picture that did not load, the same value the test without pictures expects,
// so one failed load among those listed is enough to fail here.
TEST_F(HudTest, EveryPictureOfTheSampleDataLoads)
{
    const std::int32_t ids[] = {hud->speedBarTexture, hud->speedArrowTexture, hud->worldMapTexture,
                                hud->mapFrameTexture, hud->iconTexture,       hud->spriteTexture,
                                hud->systemsTexture,  hud->offerTextures[0],  hud->offerTextures[1],
                                hud->resultsTexture,  hud->ratingTexture,     hud->balanceTexture,
                                hud->requestTexture,  hud->infoTexture,       hud->workShopTexture,
                                hud->avtoShopTexture, hud->cursor.texture};
    for (std::int32_t id : ids)
        EXPECT_NE(id, -1);
    // This has to be an assertion that stops the test, since the next line reads through the
    // pointer.
    ASSERT_NE(hud->directArrow, nullptr);
    EXPECT_NE(hud->directArrow->textureIds[0], -1);
    EXPECT_EQ(hud->loadedSounds.size(), 7u);
}

TEST_F(HudTest, RivalsComeFromTheNameListsWithFallingPoints)
{
    // Points fall by 5 a place: 144 for slot 0, 139 for slot 1, and 144 - 145 = -1 for slot 29, so
    // the series is not held at zero. Names must have 1 to 15 characters and no trailing space.
    for (int i = 0; i < kRivalCount; ++i) {
        EXPECT_EQ(hud->rivalPoints[i], 144 - 5 * i);
        const std::size_t n = std::strlen(hud->rivalNames[i]);
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, 15u);
        EXPECT_NE(hud->rivalNames[i][n - 1], ' ');
        // The car is compared by its text, so any entry of g_RivalCarNames will do, whichever
        // rival has it.
        bool known = false;
        for (const auto& car : g_RivalCarNames)
            known = known || std::strcmp(car, hud->rivalCars[i]) == 0;
        EXPECT_TRUE(known) << hud->rivalCars[i];
    }
    EXPECT_EQ(hud->rivalPoints[29], -1);
    EXPECT_STREQ(hud->racerNames[0][0], "Red Fox");
    EXPECT_STREQ(hud->racerNames[1][63], "Alex Novak");
}

TEST_F(HudTest, HistoryRoundTripsAndABadBlockStartsAfresh)
{
    hud->messageShownCount[1] = 3;
    hud->messageLastShown[1] = 999000;
    hud->messageShownCount[10] = 1;
    // The block is two runs of 32 int32 values, counts first and times from byte 128. Message 1
    // thus has its count at byte 4 and its time at byte 132.
    std::vector<std::uint8_t> block(kHudHistoryBytes);
    std::memcpy(block.data(), hud->messageShownCount, 128);
    std::memcpy(block.data() + 128, hud->messageLastShown, 128);

    TestHud other;
    EXPECT_EQ(other.TakeHistory(block.data(), block.size()), 1);
    EXPECT_EQ(other.messageShownCount[1], 3);
    EXPECT_EQ(other.messageLastShown[1], 999000);
    EXPECT_EQ(other.messageShownCount[10], 1);

    struct Bad {
        const char* what;
        std::size_t size;
        // Slots count through both runs: 2 is the count of message 2, and 32 + 2 is its time, at
        // byte 34 * 4 = 136.
        int index;        // int32 slot to spoil, -1 none
        std::int32_t value;
    };
    const Bad bad[] = {
        {"short", kHudHistoryBytes - 1, -1, 0},
        {"empty", 0, -1, 0},
        {"negative count", kHudHistoryBytes, 2, -1},
        {"huge count", kHudHistoryBytes, 2, 0x7FFFFFFF},
        {"negative time", kHudHistoryBytes, 32 + 2, -5},
        {"time after the clock", kHudHistoryBytes, 32 + 2, 2000000000},
    };
    for (const Bad& b : bad) {
        // Each case spoils its own copy, so exactly one thing is wrong with it. The short and
        // empty cases leave the bytes alone and only pass a smaller size.
        std::vector<std::uint8_t> spoilt = block;
        if (b.index >= 0)
            std::memcpy(spoilt.data() + b.index * 4, &b.value, 4);
        TestHud h;
        // A count set beforehand shows that a refused block clears the history already held,
        // rather than leaving it as it was.
        h.messageShownCount[4] = 7;
        EXPECT_EQ(h.TakeHistory(spoilt.data(), b.size), 0) << b.what;
        for (int i = 0; i < kHudHistorySize; ++i) {
            EXPECT_EQ(h.messageShownCount[i], 0) << b.what;
            EXPECT_EQ(h.messageLastShown[i], 0) << b.what;
        }
    }
}

TEST_F(HudTest, HistoryBlockThroughAFile)
{
    ScopedTempDir dir;
    g_FileManager = 0;
    hud->messageShownCount[7] = 2;
    hud->messageLastShown[7] = 5000;
    FileHandle out = g_Files.OpenForWrite("history.bin", kFileKindBinary);
    ASSERT_NE(out, -1);
    hud->SaveState(out);
    // The file is closed before it is opened again for reading, and a second HUD does the loading,
    // so the values can only have come through the file.
    g_Files.Close(out);
    TestHud other;
    FileHandle in = g_Files.Open("history.bin", kFileKindBinary);
    ASSERT_NE(in, -1);
    EXPECT_EQ(other.LoadState(in), 1);
    g_Files.Close(in);
    EXPECT_EQ(other.messageShownCount[7], 2);
    EXPECT_EQ(other.messageLastShown[7], 5000);
    g_FileManager = 1;
}

TEST(Cursor, PulsesInSizeAndColour)
{
    // Equal results at 210 and 240 ms, and at 450 and 480, pin down that the pulse moves in steps.
    // Alpha and red stay at FF while green and blue drop, to 82 and 05 at 2450 ms, and the colour
    // is white again at 4999.
    const struct {
        std::uint32_t ms;
        float size;
        std::uint32_t colour;
    } cases[] = {
        {0, 32.0f, 0xFFFFFFFFu},    {210, 35.5f, 0xFFFFF4EAu},  {240, 35.5f, 0xFFFFF4EAu},
        {450, 32.0f, 0xFFFFE8D1u},  {480, 32.0f, 0xFFFFE8D1u},  {2450, 32.5f, 0xFFFF8205u},
        {2500, 33.5f, 0xFFFF8205u}, {4999, 35.0f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(CCursor::SizeAt(c.ms), c.size) << c.ms;
        EXPECT_EQ(CCursor::ColourAt(c.ms), c.colour) << c.ms;
    }
}

// Without any of its pictures the HUD still runs and draws no untextured sheets over the view (the small
// bars and frames it always draws itself are no pictures).
TEST(HudWithoutPictures, SkipsEveryMissingPicture)
{
    ScopedNullRenderer renderer;
    ScopedTempDir dir;
    datagen::DataDirectoryWriter out(dir.path());
    // The writer finishes with nothing added to it, so Init finds neither pictures nor a name file
    // and must still return 1.
    ASSERT_TRUE(out.Finish());
    g_FileManager = 1;
    g_Files.Init();
    auto hud = std::make_unique<TestHud>();
    ASSERT_EQ(hud->Init(), 1);
    EXPECT_EQ(hud->speedBarTexture, -1);
    EXPECT_EQ(hud->directArrow, nullptr);
    EXPECT_EQ(hud->rivalNames[0][0], '\0') << "no name file: empty rivals";
    // Slot 29 would hold -1 had the table been filled; 0 shows that it was left empty.
    EXPECT_EQ(hud->rivalPoints[29], 0);

    // A player car, a chase camera, a pursuit and two open panels are set up so that Render has
    // HUD parts to draw, and a missing quad is not merely due to an idle HUD.
    CVehicle car;
    g_PlayerCar = &car;
    CWorldCamera camera;
    const D3DXVECTOR3 eye(0.0f, 3.0f, -8.0f), at(0.0f, 0.0f, 0.0f);
    camera.Init(&eye, &at, 1.5707963f, 4.0f / 3.0f, 0.2f, 600.0f, 0);
    camera.mode = CWorldCamera::kModeNearChase;
    g_Game.currentCamera = &camera;
    g_PlayerStats.pursuitCount = 1;
    g_PlayerStats.wantedLevel = 0.5f;
    hud->ratingOpen = hud->driverInfoOpen = 1;
    NullD3D9().recordUserDraws = true;
    // Draws recorded so far are dropped, leaving only those of the Render call below.
    NullD3D9().userDraws.clear();
    g_GameTimer.realFrameTime = g_GameTimer.frameTime = 0.5f;
    hud->Render();
    int strips = 0;
    for (const NullUserDraw& d : NullD3D9().userDraws)
        if (d.type == D3DPT_TRIANGLESTRIP && d.primitiveCount == 2) {
            // Two triangles in a strip make a quad of four vertices, with 0 and 3 at opposite
            // corners. A quad is passed over only if both sides are under 40: 30 by 10 is skipped,
            // 200 by 10 is reported.
            ScreenVertex v[4];
            std::memcpy(v, d.vertices.data(), sizeof v);
            if (v[3].x - v[0].x < 40.0f && v[3].y - v[0].y < 40.0f)
                continue;
            ADD_FAILURE() << "a quad at " << v[0].x << "," << v[0].y << " - " << v[3].x << "," << v[3].y;
            ++strips;
        }
    EXPECT_EQ(strips, 0);
    // The car and camera are locals, so the globals must let go of them before the test returns.
    // The player's stats are reset for the tests that follow.
    g_PlayerCar = nullptr;
    g_Game.currentCamera = nullptr;
    camera.ReleaseFont();
    hud->Release();
    g_Files.Shutdown();
    g_PlayerStats = PlayerStats{};
}

} // namespace
