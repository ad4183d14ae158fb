// The director's sequences driven by a clock and panels of the test's own: each case names the calls a
// sequence must have made by a given time.

#include "game/EventDirector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives the event director without a game: the subclass answers its questions from plain fields
// and records many of its commands by name in `calls`. A case starts an event, lets Run advance
// both clocks and call Update frame by frame, and changes fields such as offerOpen to play the
// part of the player. Checks then look at the event, the step and the order of the recorded calls.
// Some overrides feed back into the fields, so a panel or dialog that the director opens stays
// open until the case closes it.
class TestDirector : public CEventDirector {
public:
    std::uint32_t gameMs = 60000, realMs = 60000;
    int offerOpen = 0, offerAccepted = 0, resultsConfirmed = 0, dialogOpen = 0, messageVisible = 0;
    int carKnown = 1, landed = 0, raceRunning = 0, racePlace = 0, routeLength = 100, passenger = 1;
    float timeScale = 1.0f, cooldown = 0.0f;
    std::vector<std::string> calls;
    std::vector<int> lines;

    bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
    // A name that was never recorded yields calls.size(), which is greater than any real index. A
    // check that one call precedes another can therefore pass when the later call is missing, so
    // presence has to be checked as well.
    std::size_t IndexOf(const std::string& name) const
    {
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin());
    }
    // Frames of 16 ms of game time (real time runs scaled back up).
    void Run(float seconds, float scale = 1.0f)
    {
        // The step count is rounded up: one second takes 63 frames, or 1008 ms. A length of 0.016
        // gives exactly one frame.
        for (float t = 0.0f; t < seconds; t += 0.016f) {
            // The scaled step is cut to whole milliseconds: at a scale of 0.4, 6.4 becomes 6,
            // while the real clock still gains 16. Both clocks move before Update, so the director
            // sees the new time.
            gameMs += static_cast<std::uint32_t>(16.0f * scale);
            realMs += 16;
            Update();
        }
    }

protected:
    std::uint32_t GameClock() override { return gameMs; }
    std::uint32_t RealClock() override { return realMs; }
    int RaceOfferOpen() override { return offerOpen; }
    int RaceOfferAccepted() override { return offerAccepted; }
    int RaceResultsConfirmed() override { return resultsConfirmed; }
    int DialogOpen() override { return dialogOpen; }
    int MessageVisible() override { return messageVisible; }
    int IsCarKnown(CVehicle*) override { return carKnown; }
    int CarLanded(CVehicle*) override { return landed; }
    void FadeOut(float, int) override { calls.push_back("fade out"); }
    void FadeIn(float, int) override { calls.push_back("fade in"); }
    void CameraBackToCar(CVehicle*, int) override { calls.push_back("camera back"); }
    void CameraOrbitRaceOffer(CVehicle*) override {}
    void CameraOrbitRaceEnd(CVehicle*) override {}
    void CameraStunt(CVehicle*) override {}
    void CameraArrest(CVehicle*) override {}
    void GiveControl(CVehicle*) override { calls.push_back("control"); }
    void ParkCar(CVehicle*) override {}
    void ResetCarControls(CVehicle*) override {}
    void RightStuntCar(CVehicle*) override {}
    void SetTimeScale(float s) override { timeScale = s; }
    void SetMotionBlur(float) override {}
    void ShowRaceOffer(int) override { calls.push_back("offer"); offerOpen = 1; }
    void ShowRaceResults(int) override { calls.push_back("results"); }
    void ShowMessage(int, float, const float*, float) override { calls.push_back("message"); }
    void SetOfferCooldown(float s) override { cooldown = s; }
    // The game time is part of the name, so a case can read back when the call was made.
    void SetupRaceGrid() override { calls.push_back("grid@" + std::to_string(gameMs)); }
    void StartRace() override { calls.push_back("start@" + std::to_string(gameMs)); }
    int RaceRunning() override { return raceRunning; }
    int CarRacePlace(CVehicle*) override { return racePlace; }
    // The place is stored as well as recorded, because FinishRace puts the stored value in its own
    // entry. That entry shows the place as it stood when the race was finished.
    void SetCarRacePlace(CVehicle*, int place) override { racePlace = place; calls.push_back("place " + std::to_string(place)); }
    void FinishRace() override { calls.push_back("finish with place " + std::to_string(racePlace)); }
    void ReleaseRacers() override {}
    void RemovePoliceCars() override {}
    void SpawnSpectators() override {}
    void DisperseSpectators() override {}
    void PlayVoice(int) override {}
    void SetMusic(int) override {}
    void SaveGame() override { calls.push_back("save"); }
    void UnloadWorld() override { calls.push_back("unload"); }
    void ResumeTimer() override {}
    void ShowMainMenu() override { calls.push_back("menu"); }
    void StartIntro(CVehicle*) override { calls.push_back("intro"); }
    int IntroRouteLength(CVehicle*) override { return routeLength; }
    int IntroRouteIndex(CVehicle*) override { return 31; } // past the crash site
    void IntroPlaceMechanic(CVehicle*) override {}
    void IntroHoldRoute(CVehicle*) override {}
    int IntroCarArrived(CVehicle*) override { return 1; }
    void IntroPlaceDriver() override {}
    void IntroFreeCamera() override {}
    void IntroShowLine(int line) override { lines.push_back(line); dialogOpen = 1; }
    void IntroEnd(CVehicle*) override { calls.push_back("intro end"); }
    void StartContinue(CVehicle*) override {}
    void ContinueEnd(CVehicle*) override { calls.push_back("control"); }
    void EnterShop(CVehicle*, void*) override {}
    void RespawnOnRoad(CVehicle*) override { calls.push_back("respawn"); }
    void ClearWanted() override {}
    void PlayGetInCar() override { calls.push_back("get in sound"); }
    void FreeSound() override {}
    int TaxiPassengerPresent() override { return passenger; }
    void TaxiBoard() override { calls.push_back("board"); }
    void TaxiLeave() override { calls.push_back("leave"); }
};

CVehicle* const kCar = reinterpret_cast<CVehicle*>(0x1000); // never dereferenced by the test director

TEST(EventDirector, DeclinedOfferGivesControlBackAndHoldsOffersForFiveSeconds)
{
    TestDirector d;
    d.StartEvent(EVENT_RACE_OFFER, kCar, nullptr);
    d.Run(1.0f);
    EXPECT_TRUE(d.Called("offer"));
    EXPECT_EQ(d.event, EVENT_RACE_OFFER) << "waits while the panel is open";
    // Closing the panel without accepting is a refusal, and a single update is enough to end the
    // event.
    d.offerOpen = 0;
    d.offerAccepted = 0;
    d.Update();
    EXPECT_EQ(d.event, EVENT_NONE);
    EXPECT_TRUE(d.Called("camera back"));
    EXPECT_TRUE(d.Called("control"));
    EXPECT_FLOAT_EQ(d.cooldown, 5.0f);
}

TEST(EventDirector, AcceptedOfferBuildsTheGridAtOneSecondAndStartsAtEight)
{
    TestDirector d;
    d.StartEvent(EVENT_RACE_OFFER, kCar, nullptr);
    d.Update();
    d.Run(2.0f); // the player takes a while to answer
    d.offerOpen = 0;
    d.offerAccepted = 1;
    d.Update();
    // Update does not move the clock, so this is the very time at which the director saw the
    // answer.
    const std::uint32_t answer = d.gameMs;
    d.Run(10.0f);
    EXPECT_EQ(d.event, EVENT_NONE);
    std::uint32_t grid = 0, start = 0;
    for (const std::string& c : d.calls) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; substr then skips the five characters of "grid@".
        if (c.rfind("grid@", 0) == 0)
            grid = static_cast<std::uint32_t>(std::stoul(c.substr(5)));
        if (c.rfind("start@", 0) == 0)
            start = static_cast<std::uint32_t>(std::stoul(c.substr(6)));
    }
    EXPECT_GE(grid - answer, 1000u);
    // With 16 ms frames the first one at or past a second comes at 1008 ms, and 8000 ms is exactly
    // 500 frames. Had a call never been made, its time would stay 0 and the unsigned difference
    // would wrap to a huge value and fail here.
    EXPECT_LT(grid - answer, 1020u);
    EXPECT_GE(start - answer, 8000u);
    EXPECT_LT(start - answer, 8020u);
    EXPECT_LT(d.IndexOf("grid@" + std::to_string(grid)), d.IndexOf("start@" + std::to_string(start)));
}

TEST(EventDirector, AStuntThatNeverLandsEndsAfterFifteenSecondsOfRealTime)
{
    TestDirector d;
    d.StartEvent(EVENT_STUNT, kCar, nullptr);
    d.Update();
    EXPECT_FLOAT_EQ(d.timeScale, 0.4f);
    // The car never reports a landing, so the time limit alone can end the flight. In these 14.5 s
    // of real time the game clock gains only about 5.4 s, which keeps the two clocks apart: a
    // limit read from game time would not be reached by the next run.
    d.Run(14.5f, 0.4f);
    EXPECT_EQ(d.step, 1) << "still flying after 14.5 s of real time";
    d.Run(0.6f, 0.4f);
    EXPECT_EQ(d.step, 2);
    // This makes 163 frames of 6 ms, or 978 ms of game time. The few frames already run since the
    // real-time limit passed bring the total just over one second.
    d.Run(2.6f, 0.4f); // the landing's second of game time
    EXPECT_EQ(d.event, EVENT_NONE);
    EXPECT_FLOAT_EQ(d.timeScale, 1.0f);
}

TEST(EventDirector, ExitSavesBeforeItUnloads)
{
    TestDirector d;
    d.StartEvent(EVENT_EXIT, nullptr, nullptr);
    d.Run(1.5f);
    EXPECT_EQ(d.event, EVENT_NONE);
    // Both calls must be present before their order means anything, since a missing "unload" would
    // make the comparison below pass.
    ASSERT_TRUE(d.Called("save"));
    ASSERT_TRUE(d.Called("unload"));
    EXPECT_LT(d.IndexOf("save"), d.IndexOf("unload"));
    EXPECT_TRUE(d.Called("menu"));
}

// An arrest or a shop during a race ends it as lost: the place is -1 before the race counts its result, and
// the sheet is filled while the race (a timed race's kind and time) is still there to read.
TEST(EventDirector, AnArrestOrAShopDuringARaceLosesItBeforeTheResultIsCounted)
{
    for (const std::int32_t event : {EVENT_BUSTED, EVENT_SHOP}) {
        TestDirector d;
        d.raceRunning = 1;
        d.racePlace = 0; // leading
        d.StartEvent(event, kCar, nullptr);
        d.Run(1.2f);
        d.messageVisible = 0;
        d.Run(1.2f);
        EXPECT_EQ(d.event, EVENT_NONE) << event;
        ASSERT_TRUE(d.Called("finish with place -1")) << event;
        ASSERT_TRUE(d.Called("results")) << event;
        // The sheet has to come before the finish, and the -1 in the finish entry shows that the
        // place was changed before FinishRace ran.
        EXPECT_LT(d.IndexOf("results"), d.IndexOf("finish with place -1")) << event;
        // Both sides are true or false together: an arrest puts the car back on the road, while a
        // shop visit must not.
        EXPECT_EQ(d.Called("respawn"), event == EVENT_BUSTED) << event;
    }
}

TEST(EventDirector, TheIntroConversationAlternatesThirteenLinesThenHandsOver)
{
    TestDirector d;
    d.StartEvent(EVENT_NEW_GAME, kCar, nullptr);
    // The frame limit stops a conversation that hangs. Each pass runs one frame and then closes
    // the dialog, because IntroShowLine opens it again for every line and the director waits for
    // it to close.
    for (int frame = 0; frame < 2000 && d.event != EVENT_NONE; ++frame) {
        d.Run(0.016f);
        d.dialogOpen = 0; // the player closes each box at once
    }
    EXPECT_EQ(d.event, EVENT_NONE);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Comparing the whole list catches a line that is skipped, repeated or out of order.
    EXPECT_EQ(d.lines, expected);
    EXPECT_TRUE(d.Called("intro end"));
}

TEST(EventDirector, SequencesWithoutTheirSubjectEndCleanly)
{
    struct Case {
        const char* what;
        std::int32_t event;
        int known, routeLength, passenger;
        // A null pointer here means that the sequence merely has to end; otherwise the named call
        // must have been made on the way out.
        const char* mustCall;
    };
    const Case cases[] = {
        {"continue without a car", EVENT_CONTINUE, 0, 100, 1, nullptr},
        {"race offer with the car removed", EVENT_RACE_OFFER, 0, 100, 1, nullptr},
        {"intro whose route is too short", EVENT_NEW_GAME, 1, 20, 1, "intro end"},
        {"passenger knocked down before boarding", EVENT_TAXI_BOARD, 1, 100, 0, "control"},
    };
    for (const Case& c : cases) {
        TestDirector d;
        d.carKnown = c.known;
        d.routeLength = c.routeLength;
        d.passenger = c.passenger;
        d.StartEvent(c.event, kCar, nullptr);
        d.Run(3.0f);
        EXPECT_EQ(d.event, EVENT_NONE) << c.what;
        if (c.mustCall) {
            EXPECT_TRUE(d.Called(c.mustCall)) << c.what;
        }
        // This holds for every row, but matters most for the missing passenger: control goes back
        // to the player without anybody boarding.
        EXPECT_FALSE(d.Called("board")) << c.what;
    }
}

TEST(EventDirector, TheGetInSoundPlaysOnceEvenWhenItNeverLoads)
{
    TestDirector d;
    d.StartEvent(EVENT_TAXI_LEAVE, kCar, nullptr);
    d.Run(3.0f);
    // The override only records the request and gives no sign that a sound has started, so a
    // director that asked again each frame would raise this count well above one during the three
    // seconds.
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "get in sound"), 1);
    EXPECT_TRUE(d.Called("leave"));
}

} // namespace
