/*
 * Runs one scripted sequence at a time as a state machine: StartEvent records the id, the car and
 * a second object, and Update passes control to the handler of the running event. A handler does
 * the work of the current step, then moves on once a fade's time has passed, a panel has closed or
 * the car has got far enough. Timed steps measure from stepStart, which NextStep resets and a bare
 * assignment to step leaves alone. A closing step must make its calls on the car before End, which
 * clears subject and secondary.
 */
#include "game/EventDirector.h"

#include "interface/HUD.h"

CEventDirector g_Director;
// ForgetHuman nulls the two people and Clear the marker, so readers of these pointers have to
// expect null.
CHuman* g_IntroMechanic = nullptr;
CHuman* g_IntroDriver = nullptr;
CSceneObject* g_TaxiMarker = nullptr;

namespace {
constexpr float kOrange[4] = {1.0f, 0.75f, 0.25f, 1.0f};
constexpr int kVoiceApplause = 0, kVoiceBooing = 1, kVoiceCheering = 2;
constexpr int kIntroDriveIndex = 30; // the car has left the crash site
constexpr int kIntroFirstLine = 7, kIntroLastStep = 20;
constexpr float kStuntTimeScale = 0.4f;
constexpr float kStuntMaxFlight = 15.0f; // seconds of real time
} // namespace

// Overwrites a running sequence without its closing step and takes the id unchecked. With a null
// car the next Update ends the sequence, unless it is EVENT_EXIT.
void CEventDirector::StartEvent(std::int32_t id, CVehicle* car, void* other)
{
    event = static_cast<GameEvent>(id);
    step = 0;
    stepStart = GameClock();
    stepDuration = 0.0f;
    subject = car;
    secondary = other;
    soundPlayed = 0;
}

int CEventDirector::Reset()
{
    event = EVENT_NONE;
    step = 0;
    stepStart = 0;
    stepDuration = 0.0f;
    subject = nullptr;
    sound = nullptr;
    soundPlayed = 0;
    return 1;
}

void CEventDirector::Clear()
{
    event = EVENT_NONE;
    step = 0;
    stepStart = 0;
    stepDuration = 0.0f;
    subject = nullptr;
    secondary = nullptr;
    FreeSound();
    soundPlayed = 0;
    g_TaxiMarker = nullptr; // the world's objects went with it
}

void CEventDirector::ForgetHuman(const CHuman* human)
{
    if (g_IntroMechanic == human)
        g_IntroMechanic = nullptr;
    if (g_IntroDriver == human)
        g_IntroDriver = nullptr;
}

// Leaves stepDuration alone, as UpdateStunt sets it just before moving to the step that reads it.
void CEventDirector::NextStep(int next)
{
    step = next;
    stepStart = GameClock();
}

void CEventDirector::End()
{
    event = EVENT_NONE;
    step = 0;
    stepStart = GameClock();
    stepDuration = 0.0f;
    subject = nullptr;
    secondary = nullptr;
}

float CEventDirector::StepSeconds()
{
    // The clocks count milliseconds: 3500 - 1000 gives 2.5. Widening to double before subtracting
    // keeps a clock that went back from wrapping; the result is negative and the step goes on
    // waiting.
    return static_cast<float>(static_cast<double>(GameClock()) - static_cast<double>(stepStart)) * 0.001f;
}

void CEventDirector::Update()
{
    if (event == EVENT_NONE)
        return;
    // A sequence about a car that is gone has nothing left to move: it ends (the exit needs no car).
    if (event != EVENT_EXIT && (!subject || !IsCarKnown(subject))) {
        // The stunt's own last step will not run any more, so normal speed comes back here.
        if (event == EVENT_STUNT)
            SetTimeScale(1.0f);
        End();
        return;
    }
    switch (event) {
    case EVENT_NEW_GAME: UpdateNewGame(); break;
    case EVENT_CONTINUE: UpdateContinue(); break;
    case EVENT_RACE_OFFER: UpdateRaceOffer(); break;
    case EVENT_RACE_END: UpdateRaceEnd(); break;
    case EVENT_SHOP: UpdateShop(); break;
    case EVENT_STUNT: UpdateStunt(); break;
    case EVENT_BUSTED: UpdateBusted(); break;
    case EVENT_TAXI_BOARD: UpdateTaxi(1); break;
    case EVENT_TAXI_LEAVE: UpdateTaxi(0); break;
    case EVENT_EXIT: UpdateExit(); break;
    default: break; // unknown ids stay set until replaced
    }
}

// Steps 0 to 5 follow the route and the fades, each wait as long as the fade before it so that
// people are placed in the dark; steps 6 to 19 follow the conversation, and step 20 closes.
void CEventDirector::UpdateNewGame()
{
    switch (step) {
    case 0:
        StartIntro(subject);
        // Without the points the later steps read, the drive could never arrive: go straight to the end.
        if (IntroRouteLength(subject) < static_cast<int>(kIntroRoutePoints)) {
            FadeOut(0.0f, 1);
            NextStep(kIntroLastStep);
            // Back-dating the start makes step 20's two seconds already spent: at clock 5000 it
            // becomes 3000, and the next Update ends the intro. Below 2000 it stops at 0, since
            // the unsigned subtraction would wrap.
            stepStart = stepStart >= 2000 ? stepStart - 2000 : 0; // no wait for a fade that never ran
            return;
        }
        NextStep(1);
        return;
    case 1:
        if (IntroRouteIndex(subject) > kIntroDriveIndex) {
            FadeOut(1.0f, 1);
            NextStep(2);
        }
        return;
    case 2:
        if (StepSeconds() >= 1.0f) {
            IntroPlaceMechanic(subject);
            NextStep(3);
        }
        return;
    case 3:
        IntroHoldRoute(subject);
        if (IntroCarArrived(subject)) {
            FadeOut(2.0f, 1);
            NextStep(4);
        }
        return;
    case 4:
        if (StepSeconds() >= 2.0f) {
            IntroPlaceDriver();
            FadeIn(2.0f, 1);
            NextStep(5);
        }
        return;
    case 5:
        if (StepSeconds() >= 2.0f) {
            IntroFreeCamera();
            NextStep(6);
        }
        return;
    case kIntroLastStep:
        if (StepSeconds() >= 2.0f) {
            IntroEnd(subject);
            End();
        }
        return;
    default:
        if (step > 5 && step < kIntroLastStep && !DialogOpen()) {
            step += 1;
            if (step == kIntroLastStep) {
                FadeOut(2.0f, 1);
                NextStep(kIntroLastStep);
            } else if (step >= kIntroFirstLine) {
                IntroShowLine(step - kIntroFirstLine);
            }
        }
        return;
    }
}

void CEventDirector::UpdateContinue()
{
    if (step == 0) {
        StartContinue(subject);
        NextStep(1);
    } else if (StepSeconds() >= 5.0f) {
        ContinueEnd(subject);
        End();
    }
}

void CEventDirector::UpdateRaceOffer()
{
    switch (step) {
    case 0:
        CameraOrbitRaceOffer(subject);
        ShowRaceOffer(1);
        step = 1; // the grid and the start count from the step's start, which stays
        return;
    case 1:
        if (RaceOfferOpen())
            return;
        if (RaceOfferAccepted()) {
            FadeOut(1.0f, 1);
            NextStep(2);
            return;
        }
        CameraBackToCar(subject, 0);
        SetOfferCooldown(kRaceOfferCooldown);
        GiveControl(subject);
        End();
        return;
    case 2:
        if (StepSeconds() >= 1.0f) {
            SetupRaceGrid();
            SpawnSpectators();
            PlayVoice(kVoiceApplause);
            FadeIn(1.0f, 1);
            // stepStart stays at the moment the offer was accepted, so the race starts 8 seconds
            // after that, about 7 after the grid is set up.
            step = 3;
        }
        return;
    case 3:
        if (StepSeconds() >= 8.0f) {
            StartRace();
            CameraBackToCar(subject, 0);
            GiveControl(subject);
            SetMusic(1);
            End();
        }
        return;
    default: return;
    }
}

void CEventDirector::UpdateRaceEnd()
{
    if (step == 0) {
        CameraOrbitRaceEnd(subject);
        ReleaseRacers();
        ShowRaceResults(1);
        ResetCarControls(subject);
        // A place of 3 or more gets boos and sends the spectators away at once; with 2 or less
        // they stay until the results are confirmed.
        if (CarRacePlace(subject) > 2) {
            DisperseSpectators();
            PlayVoice(kVoiceBooing);
        } else {
            PlayVoice(kVoiceApplause);
        }
        SetMusic(0);
        step = 1;
    } else if (RaceResultsConfirmed()) {
        FinishRace();
        DisperseSpectators();
        CameraBackToCar(subject, 0);
        GiveControl(subject);
        End();
    }
}

void CEventDirector::UpdateShop()
{
    if (step == 0) {
        ParkCar(subject);
        FadeOut(0.5f, 1);
        NextStep(1);
    } else if (StepSeconds() >= 0.5f) {
        if (RaceRunning()) {
            // Entering a shop leaves the race; the sheet reads the race before it is cleared.
            SetCarRacePlace(subject, -1);
            ShowRaceResults(1);
            FinishRace();
        }
        RemovePoliceCars();
        EnterShop(subject, secondary);
        End();
    }
}

void CEventDirector::UpdateStunt()
{
    switch (step) {
    case 0:
        CameraStunt(subject);
        ShowMessage(MSG_TRICK_BONUS, 5.0f, kOrange, 0.375f);
        PlayVoice(kVoiceCheering);
        SetTimeScale(kStuntTimeScale);
        step = 1;
        // Step 1 is timed on the real clock because the game is slowed, so it must not use
        // StepSeconds, which subtracts from the game clock. NextStep(2) puts stepStart back on
        // game time.
        stepStart = RealClock();
        return;
    case 1: {
        SetMotionBlur(1.0f);
        const float flight =
            static_cast<float>(static_cast<double>(RealClock()) - static_cast<double>(stepStart)) * 0.001f;
        // The time limit ends the slow motion for a car that never gets all four wheels down.
        if (CarLanded(subject) || flight >= kStuntMaxFlight) {
            stepDuration = 1.0f;
            NextStep(2);
            return;
        }
        RightStuntCar(subject);
        return;
    }
    case 2:
        SetMotionBlur(1.0f);
        if (StepSeconds() >= stepDuration) {
            CameraBackToCar(subject, 1);
            SetTimeScale(1.0f);
            End();
        }
        return;
    default: return;
    }
}

void CEventDirector::UpdateBusted()
{
    switch (step) {
    case 0:
        ParkCar(subject);
        FadeOut(1.0f, 1);
        NextStep(1);
        return;
    case 1:
        if (StepSeconds() >= 1.0f) {
            ShowMessage(MSG_ARRESTED, 5.0f, kOrange, 0.375f);
            SetMusic(0);
            PlayVoice(kVoiceBooing);
            // An arrest can replace a stunt before its closing step, so the slow motion is undone
            // here.
            SetTimeScale(1.0f);
            CameraArrest(subject);
            FadeIn(1.0f, 1);
            NextStep(2);
        }
        return;
    case 2:
        if (!MessageVisible()) {
            FadeOut(1.0f, 1);
            NextStep(3);
        }
        return;
    case 3:
        if (StepSeconds() >= 1.0f) {
            // An arrested racer has lost: the place is gone before the race counts its result, and the
            // sheet reads the race (a timed one shows its time row) before it is cleared.
            if (RaceRunning()) {
                SetCarRacePlace(subject, -1);
                ShowRaceResults(1);
                FinishRace();
            }
            FadeIn(1.0f, 1);
            ClearWanted();
            RemovePoliceCars();
            GiveControl(subject);
            RespawnOnRoad(subject);
            End();
        }
        return;
    default: return;
    }
}

void CEventDirector::UpdateTaxi(int boarding)
{
    switch (step) {
    case 0:
        if (!boarding)
            ResetCarControls(subject);
        FadeOut(1.0f, 0);
        FreeSound();
        NextStep(1);
        return;
    case 1:
        // Tested before the two-second wait below, so the sound still plays when one long frame
        // jumps from under 1.25 seconds to past 2.
        if (StepSeconds() >= 1.25f && !soundPlayed) {
            soundPlayed = 1; // once, also when the file is missing
            PlayGetInCar();
        }
        if (StepSeconds() < 2.0f)
            return;
        if (boarding) {
            // A passenger knocked down (or gone) before getting in: the fare is off.
            if (!TaxiPassengerPresent()) {
                FadeIn(2.0f, 0);
                GiveControl(subject);
                End();
                return;
            }
            FadeIn(2.0f, 0);
            CameraBackToCar(subject, 0);
            GiveControl(subject);
            TaxiBoard();
            // The player drives again from here, but the event stays set for six more seconds
            // until the hint is shown, and whatever holds back on `event` waits that long too.
            NextStep(2);
        } else {
            TaxiLeave();
            FadeIn(2.0f, 0);
            GiveControl(subject);
            End();
        }
        return;
    case 2:
        if (StepSeconds() >= 6.0f) {
            ShowMessage(MSG_PASSENGER_HINT, 20.0f, kOrange, 0.375f);
            End();
        }
        return;
    default: return;
    }
}

void CEventDirector::UpdateExit()
{
    if (step == 0) {
        // The fade's wait is measured on the game clock, so it would never end while that clock
        // stood still.
        ResumeTimer();
        FadeOut(1.0f, 1);
        NextStep(1);
    } else if (StepSeconds() >= 1.0f) {
        // The save has to come before the unload, while there is still a world to write. The calls
        // after it read neither event nor subject, so they work even if unloading clears the
        // director.
        SaveGame();
        UnloadWorld();
        SetMusic(0);
        ResumeTimer();
        FadeIn(1.0f, 1);
        ShowMainMenu();
        End();
    }
}
