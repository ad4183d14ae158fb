// The message box's acceptance and bookings, its line breaking, the conversation bubble and the question
// bar's keys, fades and texts.

#include "tests/TestSupport.h"
#include "tests/interface/HudFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// One request to ShowMessage: the state before it, whether it is taken, and the player's totals
// afterwards. A refused request must leave all three totals as they were.
struct MessageCase {
    const char* what;
    int id;
    int shownBefore;
    float secondsSinceLast; // negative: never shown
    bool otherVisible;
    std::int32_t money;
    float wanted;
    std::int32_t pursuit;
    float fare;
    bool accepted;
    std::int32_t moneyAfter;
    std::int32_t finesAfter;
    std::int32_t earningsAfter;
};

// Every row gets its own fixture, so counts and bookings do not carry over from row to row.
class HudMessageTable : public HudTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HudMessageTable, AcceptsAndBooks)
{
    const MessageCase& c = GetParam();
    g_PlayerStats.money = c.money;
    g_PlayerStats.wantedLevel = c.wanted;
    g_PlayerStats.pursuitCount = c.pursuit;
    g_TaxiJob.fareCountdown = c.fare;
    hud->messageShownCount[c.id] = c.shownBefore;
    // Turns an age into a clock time in milliseconds: 25 s before 1,000,000 is 975,000. A negative
    // age leaves the value Init gave.
    if (c.secondsSinceLast >= 0.0f)
        hud->messageLastShown[c.id] =
            static_cast<std::int32_t>(g_GameTimer.gameClock - static_cast<double>(c.secondsSinceLast) * 1000.0);
    if (c.otherVisible) {
        // Rows with another message up also show that this one books no money itself: with 1000
        // before, the refused arrest still expects 1000.
        hud->ShowMessage(MSG_POLICE_CAR_DEACTIVATED, 5.0f, kWhite, 0.4f);
        ASSERT_EQ(hud->messageId, MSG_POLICE_CAR_DEACTIVATED);
    }
    // Read after the other message was raised, so the comparison below covers the tested request
    // alone.
    const std::int32_t lastBefore = hud->messageLastShown[c.id];

    hud->ShowMessage(c.id, 5.0f, kWhite, 0.375f);

    // One comparison serves both outcomes: an accepted row needs this id on show, a refused row
    // needs that not to be so.
    EXPECT_EQ(hud->messageId == c.id && hud->messageVisible == 1, c.accepted);
    // A refused request must not use up one of the limited showings, nor, as checked next, restart
    // the waiting time.
    EXPECT_EQ(hud->messageShownCount[c.id], c.shownBefore + (c.accepted ? 1 : 0));
    if (!c.accepted) {
        EXPECT_EQ(hud->messageLastShown[c.id], lastBefore);
    }
    EXPECT_EQ(g_PlayerStats.money, c.moneyAfter);
    EXPECT_EQ(g_PlayerStats.finesTotal, c.finesAfter);
    EXPECT_EQ(g_PlayerStats.earningsTotal, c.earningsAfter);
}

// Money stops at this limit instead of wrapping. Ten below it, the congratulations payment ends
// exactly on it, and a fare of 1e30, which has no defined conversion to a 32-bit integer, must
// also give it.
constexpr std::int32_t kMax = INT_MAX;

// Waiting time and count are separate limits: message 1 is refused after 10 s, taken after 25 s,
// and refused after three showings however long ago. A fine cannot exceed the money held: level
// 1.5 takes 750 from 1000, level 1.0 takes just the 300 there is, and a debt of 50 becomes zero
// with no fine. The trick bonus is 500, or 1500 with a pursuit count of two. The congratulations
// money does not count as earnings.
INSTANTIATE_TEST_SUITE_P(
    Requests, HudMessageTable,
    ::testing::Values(
        MessageCase{"criminal rising, first time", 1, 0, -1, false, 0, 0, 0, 0, true, 0, 0, 0},
        MessageCase{"criminal rising 10 s after", 1, 1, 10, false, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"criminal rising 25 s after", 1, 2, 25, false, 0, 0, 0, 0, true, 0, 0, 0},
        MessageCase{"criminal rising a fourth time", 1, 3, 100, false, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"criminal exceeded 19 s after", 2, 0, 19, false, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"map legend third time", 7, 2, 1, false, 0, 0, 0, 0, true, 0, 0, 0},
        MessageCase{"map legend fourth time", 7, 3, 100, false, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"passenger hint fourth time", 8, 3, 100, false, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"controls help while another shows", 6, 0, -1, true, 0, 0, 0, 0, false, 0, 0, 0},
        MessageCase{"arrest without money", 3, 0, -1, false, 0, 2.0f, 0, 0, true, 0, 0, 0},
        MessageCase{"arrest in debt", 3, 0, -1, false, -50, 2.0f, 0, 0, true, 0, 0, 0},
        MessageCase{"arrest fine above the money", 3, 0, -1, false, 300, 1.0f, 0, 0, true, 0, 300, 0},
        MessageCase{"arrest fine", 3, 0, -1, false, 1000, 1.5f, 0, 0, true, 250, 750, 0},
        MessageCase{"arrest while another shows", 3, 0, -1, true, 1000, 1.5f, 0, 0, false, 1000, 0, 0},
        MessageCase{"trick bonus 59 s after", 4, 1, 59, false, 100, 0, 0, 0, false, 100, 0, 0},
        MessageCase{"trick bonus", 4, 1, 61, false, 100, 0, 0, 0, true, 600, 0, 500},
        MessageCase{"trick bonus in a pursuit of two", 4, 0, -1, false, 0, 0, 2, 0, true, 1500, 0, 1500},
        MessageCase{"trick bonus while another shows", 4, 0, -1, true, 0, 0, 2, 0, false, 0, 0, 0},
        MessageCase{"fare", 9, 0, -1, false, 10, 0, 0, 250.7f, true, 260, 0, 250},
        MessageCase{"fare while another shows", 9, 0, -1, true, 10, 0, 0, 250.7f, false, 10, 0, 0},
        MessageCase{"fare of a broken countdown", 9, 0, -1, false, 10, 0, 0, 1e30f, true, kMax, 0, kMax},
        MessageCase{"congratulations replace what shows", 10, 0, -1, true, 5, 0, 0, 0, true, 50005, 0, 0},
        MessageCase{"congratulations a second time", 10, 1, 100, false, 5, 0, 0, 0, false, 5, 0, 0},
        MessageCase{"congratulations near the money limit", 10, 0, -1, false, kMax - 10, 0, 0, 0, true, kMax, 0, 0}),
    NameFromWhat());

TEST_F(HudTest, ArrestAndFareRowsCarryTheirAmounts)
{
    g_PlayerStats.money = 1000;
    // Wanted level 1.5 against 1000 in hand gives the 750 expected in the third line.
    g_PlayerStats.wantedLevel = 1.5f;
    hud->ShowMessage(MSG_ARRESTED, 5.0f, kWhite, 0.375f);
    ASSERT_EQ(hud->messageLineCount, 4);
    EXPECT_STREQ(hud->messageLines[0], "YOU are ARRESTED!");
    EXPECT_STREQ(hud->messageLines[1], "Amount of the fine:");
    EXPECT_STREQ(hud->messageLines[2], "750$");
    EXPECT_FLOAT_EQ(hud->messageLineScales[2], 0.75f);
    // The white passed in would give 1.0 here.
    EXPECT_FLOAT_EQ(hud->messageLineColours[0][1], 0.3f) << "the arrest keeps its own colours";

    // The arrest box must be closed first, because a fare message is refused while another one
    // shows.
    hud->ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
    // The fraction is cut off, not rounded, so 84.9 reads as 84.
    g_TaxiJob.fareCountdown = 84.9f;
    hud->ShowMessage(MSG_PASSENGER_DELIVERED, 5.0f, kWhite, 0.375f);
    ASSERT_EQ(hud->messageLineCount, 5);
    EXPECT_STREQ(hud->messageLines[3], "84$");
    // Stops the test here if nothing was played, since back() on an empty vector is undefined.
    ASSERT_FALSE(hud->playedSounds.empty());
    EXPECT_EQ(hud->playedSounds.back(), "Data/Audio/Bt/Mny.wav");
}

TEST_F(HudTest, MessageBoxDrawsItsLinesAndClosesOnEnter)
{
    hud->ShowMessage(MSG_POLICE_CAR_DEACTIVATED, 5.0f, kWhite, 0.4f);
    Frame(0.1f);
    // The box is still fading in after 0.1 s; this frame takes it past that. The texts are read
    // from this frame alone.
    Frame(0.3f);
    const std::vector<std::string> drawn = TextStrings();
    const std::vector<std::string> expected = {"The police car", "was deactivated!", "Bonus:", "200$", "  ",
                                               "Reputation points +1"};
    EXPECT_EQ(drawn, expected);
    g_KeyEnter = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->messageVisible, 0);
    // The key is used up by closing the box, so the same press cannot also act on something else
    // in a later frame.
    EXPECT_EQ(g_KeyEnter, 0);
    EXPECT_EQ(hud->playedSounds.back(), "Data/Audio/Bt/Bt_Pr.wav");
}

TEST_F(HudTest, AWorldStoppingMessageHoldsTheGameUntilItCloses)
{
    hud->ShowMessage(MSG_CRIMINAL_RISING, 2.0f, kWhite, 0.375f);
    Frame(0.1f);
    EXPECT_EQ(g_InGame, 1) << "still fading in";
    Frame(0.3f);
    EXPECT_EQ(g_InGame, 0);
    EXPECT_EQ(g_GameTimer.timeScale, 0.0f);
    // The frames add up to 1.4 s here, short of the two seconds asked for; the next one brings
    // them to 2.4 s.
    Frame(1.0f);
    EXPECT_EQ(g_InGame, 0);
    Frame(1.0f); // past its two seconds
    EXPECT_EQ(hud->messageVisible, 0);
    EXPECT_EQ(g_InGame, 1);
    // Closing must undo both halves of the stop, the in-game flag and the time scale.
    EXPECT_EQ(g_GameTimer.timeScale, 1.0f);
}

struct SplitCase {
    const char* what;
    std::string text;
    float scale;
    std::vector<std::string> lines; // empty: checked by the rules below instead
};

class HudSplitTable : public HudTest, public ::testing::WithParamInterface<SplitCase> {};

// Rows with expected lines are compared exactly. The others depend on the font's glyph widths, so
// they are held to general rules: size, width and no lost characters.
TEST_P(HudSplitTable, BreaksAtSlashesAndBlanks)
{
    const SplitCase& c = GetParam();
    char lines[kHudMaxLines][kHudLineSize];
    const int n = SplitHudText(c.text.c_str(), &hud->font, c.scale, 340.0f, lines, kHudMaxLines);
    // Each row of the buffer is read as a C string, so every returned line must be terminated.
    std::vector<std::string> got(lines, lines + n);
    if (!c.lines.empty()) {
        EXPECT_EQ(got, c.lines);
        return;
    }
    // Every line fits its row and the width; nothing but the break characters is lost.
    ASSERT_LE(n, kHudMaxLines);
    std::string joined;
    for (const std::string& line : got) {
        // Strictly less, because the row also holds the terminating zero.
        EXPECT_LT(line.size(), static_cast<std::size_t>(kHudLineSize));
        // A line without a blank is exempt from the width, since a single long word has no blank
        // to break at. A scale of zero turns the width check off, leaving slashes and the row size
        // as the reasons to break.
        if (c.scale > 0.0f && line.find(' ') != std::string::npos) {
            EXPECT_LT(hud->font.GetTextWidth(line.c_str(), c.scale, 0), 340.0f) << line;
        }
        joined += line;
    }
    // Slashes and blanks are removed from the source but only blanks from the result, so a slash
    // left in a line makes the comparison fail.
    std::string source;
    for (char ch : c.text)
        if (ch != '/' && ch != ' ')
            source += ch;
    std::string kept;
    for (char ch : joined)
        if (ch != ' ')
            kept += ch;
    // A full buffer may mean that the end of the text was dropped: forty "line/" segments stop at
    // 32 lines. The characters are compared only below that limit.
    if (n < kHudMaxLines) {
        EXPECT_EQ(kept, source);
    }
}

// Two slashes in a row keep an empty line between them, while a slash at the very end adds none.
// Spacer blanks survive as a line of their own, which messages use for a gap. The last four rows
// give no lines and go through the general rules.
INSTANTIATE_TEST_SUITE_P(
    Texts, HudSplitTable,
    ::testing::Values(
        SplitCase{"slashes only without a scale", "Gas : up arrow/Brake : down arrow", 0.0f,
                  {"Gas : up arrow", "Brake : down arrow"}},
        SplitCase{"a trailing slash adds no line", "You are arrested!/", 0.0f, {"You are arrested!"}},
        SplitCase{"an empty segment is an empty line", "a//b", 0.0f, {"a", "", "b"}},
        SplitCase{"blanks of a spacer line stay", "x/  /y", 0.0f, {"x", "  ", "y"}},
        SplitCase{"long lines wrap at their last blank", std::string(g_MessageTexts[1]), 1.5f, {}},
        SplitCase{"one long word is cut inside its row", std::string(300, 'w'), 0.0f, {}},
        SplitCase{"one long word with a scale", std::string(300, 'w'), 0.375f, {}},
        SplitCase{"more than 32 lines stop at 32", [] {
                      std::string s;
                      for (int i = 0; i < 40; ++i)
                          s += "line/";
                      return s;
                  }(),
                  0.0f, {}}),
    NameFromWhat());

TEST_F(HudTest, WrappedMessageLinesStayInsideTheBox)
{
    // Four times the 0.375 used by other tests, so that segments which are short at that size have
    // to wrap.
    hud->ShowMessage(MSG_CRIMINAL_RISING, 5.0f, kWhite, 1.5f);
    EXPECT_GT(hud->messageLineCount, 7) << "the seven segments break further at this size";
    for (int i = 0; i < hud->messageLineCount; ++i)
        EXPECT_LT(hud->font.GetTextWidth(hud->messageLines[i], 1.5f, 0), 340.0f) << hud->messageLines[i];
}

TEST_F(HudTest, PauseBarOpensWithEscAndActsOnlyAtFullAlpha)
{
    g_KeyEscape = 1;
    Frame(0.1f);
    EXPECT_EQ(g_KeyEscape, 0);
    EXPECT_EQ(hud->questionBarState, 0);
    EXPECT_EQ(hud->questionBarVisible, 1);
    EXPECT_EQ(g_InGame, 0);
    EXPECT_EQ(g_GameTimer.timeScale, 0.0f);
    // The bar opens on CONTINUE, so Enter alone resumes the game.
    EXPECT_EQ(hud->questionBarSelection, 2);

    // Still fading in: the keys wait.
    g_KeyUp = 1;
    g_KeyEnter = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 2);
    EXPECT_EQ(g_KeyUp, 1);
    EXPECT_EQ(g_KeyEnter, 1);
    // Keys that were not used stay set, and these would act as soon as the bar is fully visible.
    g_KeyUp = g_KeyEnter = 0;

    Frame(0.5f);
    ASSERT_EQ(hud->questionBarAlpha, 1.0f);
    // The rows keep their numbers when the first is hidden: SAVE AND EXIT is still 1 and CONTINUE
    // still 2.
    const std::vector<std::string> rows = {"SAVE AND EXIT", "CONTINUE"};
    EXPECT_EQ(TextStrings(), rows) << "without a race or a fare the first row is left out";

    g_KeyUp = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 1);
    EXPECT_EQ(hud->playedSounds.back(), "Data/Audio/Bt/Bt_In.wav");
    g_KeyUp = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 1) << "the hidden first row cannot be chosen";
    EXPECT_EQ(g_KeyUp, 1) << "a key that moved nothing stays set";
    // The unused Up must be released by hand, or it would be pressed together with Down.
    g_KeyUp = 0;
    g_KeyDown = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 2);

    g_KeyEnter = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarState, -1);
    EXPECT_EQ(hud->questionBarVisible, 0);
    EXPECT_EQ(g_InGame, 1);
    EXPECT_EQ(g_GameTimer.timeScale, 1.0f);
}

TEST_F(HudTest, EscClosesThePauseBarAgainButNotDuringADirectorSequence)
{
    g_KeyEscape = 1;
    Frame(0.1f);
    // Esc closes the bar after a single 0.1 s frame, while it is still fading in; unlike the
    // arrows and Enter it does not wait for full alpha.
    g_KeyEscape = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarState, -1);
    EXPECT_EQ(g_InGame, 1);

    hud->directorEvent = 40;
    g_KeyEscape = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarState, -1);
    // During a sequence the key is neither acted on nor cleared.
    EXPECT_EQ(g_KeyEscape, 1);
}

struct PauseRowCase {
    const char* what;
    bool race, taxi;
    std::vector<std::string> rows;
};

class HudPauseRows : public HudTest, public ::testing::WithParamInterface<PauseRowCase> {};

// When a race and a fare run together, the row names the passenger, as the last case shows.
TEST_P(HudPauseRows, FirstRowNamesWhatRuns)
{
    const PauseRowCase& c = GetParam();
    hud->race.running = c.race;
    g_TaxiJob.active = c.taxi;
    hud->SetQuestionBar(0);
    // The bar starts transparent; two half-second frames bring it to full alpha before its rows
    // are read.
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_EQ(TextStrings(), c.rows);
}

// The case names are single words and serve directly as test names, which may hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, HudPauseRows,
    ::testing::Values(PauseRowCase{"race", true, false, {"TERMINATE RACE", "SAVE AND EXIT", "CONTINUE"}},
                      PauseRowCase{"fare", false, true, {"GET OUT PASSENGER", "SAVE AND EXIT", "CONTINUE"}},
                      PauseRowCase{"both", true, true, {"GET OUT PASSENGER", "SAVE AND EXIT", "CONTINUE"}}),
    [](const ::testing::TestParamInfo<PauseRowCase>& info) { return std::string(info.param.what); });

TEST_F(HudTest, TerminatingARaceFinishesItAndAFareEndsIt)
{
    CVehicle car;
    g_PlayerCar = &car;
    hud->race.running = 1;
    // FinishRace on the test HUD clears this record, so the "Time: " label below can appear only
    // if the timed flag was read before that call. The 42 s must not show, because a race that was
    // left has no result.
    g_RaceInfo = RaceInfo{};
    g_RaceInfo.timed = 1;
    g_RaceInfo.elapsed = 42.0f;
    g_TaxiJob.active = 1;
    hud->SetQuestionBar(0);
    Frame(0.5f);
    Frame(0.5f);
    // Two presses go from CONTINUE (2) past SAVE AND EXIT (1) to row 0, which can be reached
    // because something is running.
    g_KeyUp = 1;
    Frame(0.1f);
    g_KeyUp = 1;
    Frame(0.1f);
    ASSERT_EQ(hud->questionBarSelection, 0);
    g_KeyEnter = 1;
    Frame(0.1f);
    // One Enter ends both activities: the race finishes with place -1 and the results open, and
    // the fare becomes inactive with a leave event.
    EXPECT_EQ(hud->finishedRaces, 1);
    EXPECT_EQ(car.info.racePlace, -1);
    EXPECT_EQ(hud->raceResultsOpen, 1);
    EXPECT_STREQ(g_RaceResult.labels[0], "Time: ") << "the sheet still knows the race was timed";
    EXPECT_STREQ(g_RaceResult.values[0], "");
    EXPECT_STREQ(g_RaceResult.comments[0], "LEFT");
    EXPECT_EQ(g_TaxiJob.active, 0);
    ASSERT_EQ(hud->startedEvents.size(), 1u);
    EXPECT_EQ(hud->startedEvents[0].first, kEventTaxiLeave);
    EXPECT_EQ(g_InGame, 1);
    // Cleared before the car goes out of scope; TearDown would run too late for that.
    g_PlayerCar = nullptr;
}

TEST_F(HudTest, SaveAndExitHandsOverToTheDirectorOrQuits)
{
    // Kept and put back at the end, because the fixture does not reset this global.
    const int menu = g_GameMenu;
    for (int withMenu : {1, 0}) {
        g_GameMenu = withMenu;
        g_Quit = 0;
        hud->startedEvents.clear();
        hud->SetQuestionBar(0);
        Frame(0.5f);
        Frame(0.5f);
        // One press moves from CONTINUE to SAVE AND EXIT.
        g_KeyUp = 1;
        Frame(0.1f);
        g_KeyEnter = 1;
        Frame(0.1f);
        if (withMenu) {
            ASSERT_EQ(hud->startedEvents.size(), 1u);
            EXPECT_EQ(hud->startedEvents[0].first, kEventExit);
            EXPECT_EQ(hud->questionBarState, -1);
            EXPECT_EQ(g_InGame, 0) << "the game stays stopped for the exit sequence";
        } else {
            EXPECT_EQ(g_Quit, 1);
            // Quitting is checked by its flag alone, so the bar is closed by hand.
            hud->SetQuestionBar(-1);
        }
    }
    g_GameMenu = menu;
}

TEST_F(HudTest, PassengerOfferAsksWithTheFareAndBoardsOrDeclines)
{
    CVehicle car;
    g_PlayerCar = &car;
    car.controller = CONTROL_PLAYER;
    g_TaxiJob.offeredFare = 120.9f;
    hud->SetQuestionBar(1);
    // The car is held by taking control from the player and setting the handbrake; both must be
    // undone when the offer is declined.
    EXPECT_EQ(car.controller, CONTROL_NONE) << "the car stops while the offer stands";
    EXPECT_EQ(car.handbrake, 1);
    Frame(0.5f);
    Frame(0.5f);
    // The question takes row 0, so the answers are 1 and 2. The fare is cut to whole units, 120.9
    // to 120.
    const std::vector<std::string> rows = {"DELIVER PASSENGER for 120$?", "YES, OF COURSE!", "LET ON FOOT GOES..."};
    EXPECT_EQ(TextStrings(), rows);
    g_KeyUp = 1;
    Frame(0.1f);
    // The second press finds no answer above row 1 and must leave the selection there.
    g_KeyUp = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 1) << "the question itself is not an answer";

    // Declined: the passenger asks again later and the car is the player's again.
    g_KeyUp = 0;
    g_KeyDown = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarSelection, 2);
    g_KeyEnter = 1;
    Frame(0.1f);
    EXPECT_EQ(hud->declines, 1);
    EXPECT_EQ(car.controller, CONTROL_PLAYER);
    EXPECT_EQ(car.handbrake, 0);
    EXPECT_EQ(g_InGame, 1) << "the offer never stopped the game";

    // A second offer on the same HUD: the single event counted below also proves that declining
    // started none, and the decline count must stay at 1.
    hud->SetQuestionBar(1);
    Frame(0.5f);
    Frame(0.5f);
    g_KeyUp = 1;
    Frame(0.1f);
    g_KeyEnter = 1;
    Frame(0.1f);
    ASSERT_EQ(hud->startedEvents.size(), 1u);
    EXPECT_EQ(hud->startedEvents[0].first, kEventTaxiBoard);
    EXPECT_EQ(hud->questionBarState, -1);
    EXPECT_EQ(hud->declines, 1);
    g_PlayerCar = nullptr;
}

TEST_F(HudTest, KnockedDownPassengerClosesTheOfferAsDeclined)
{
    hud->SetQuestionBar(1);
    Frame(0.5f);
    Frame(0.5f);
    // No key is pressed; the next frame alone must notice the fall and close the offer.
    hud->passengerDown = true;
    Frame(0.1f);
    EXPECT_EQ(hud->questionBarState, -1);
    EXPECT_EQ(hud->declines, 1);
}

TEST_F(HudTest, ARemovedSpeakerOrPassengerIsLetGo)
{
    CStaticObject speaker;
    hud->ShowDialog(3, &speaker, "Mechanic", 10.0f);
    ASSERT_EQ(hud->dialogOpen, 1);
    EXPECT_EQ(hud->dialogLineCount, 3);
    // The bubble keeps a plain pointer to its speaker, so removing the object must clear the
    // pointer and close the bubble before another frame uses it.
    hud->ForgetObject(&speaker);
    EXPECT_EQ(hud->dialogSpeaker, nullptr);
    EXPECT_EQ(hud->dialogOpen, 0);
    Frame(0.1f); // nothing left to project

    // The object serves as a passenger by its address alone. It is no CHuman, so nothing may read
    // it as one, and no frame is rendered while it is set.
    auto* passenger = reinterpret_cast<CHuman*>(&speaker);
    g_TaxiJob.passenger = passenger;
    hud->SetQuestionBar(1);
    hud->ForgetObject(&speaker); // the passenger is that object
    EXPECT_EQ(g_TaxiJob.passenger, nullptr);
    EXPECT_EQ(hud->questionBarState, -1);
}

TEST_F(HudTest, ConversationBubbleSizesToItsLines)
{
    CStaticObject speaker;
    hud->ShowDialog(4, &speaker, "Mechanic", 10.0f);
    EXPECT_EQ(hud->dialogLineCount, 8);
    // The height counts one text row more than the eight lines, plus a fixed 40.
    EXPECT_EQ(hud->dialogHeight, hud->font.GetTextHeight(0.35f) * 9.0f + 40.0f);
    hud->ShowDialog(5, &speaker, "Player", 10.0f);
    EXPECT_EQ(hud->dialogId, 4) << "refused while a bubble is open";
    // Id -1 closes the bubble and needs no speaker or name.
    hud->ShowDialog(-1, nullptr, nullptr, 0.0f);
    EXPECT_EQ(hud->dialogOpen, 0);
}

} // namespace
