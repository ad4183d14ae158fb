#pragma once
// The scripted sequences of the game: the new-game intro with the mechanic's conversation, the short intro
// of a loaded game, the race offer and start, the race end, a shop's entrance, the stunt's slow motion, the
// arrest, a taxi passenger getting in and out, and the return to the menu. One sequence runs at a time;
// other components read `event` to hold back while it does.

#include <cstdint>

class CVehicle;
class CGameSound;
class CHuman;
class CSceneObject;
class CWorldCamera;
struct D3DXVECTOR3;

enum GameEvent : std::int32_t {
    EVENT_NONE = 0,
    EVENT_NEW_GAME = 10,
    EVENT_CONTINUE = 11,
    EVENT_RACE_OFFER = 20,
    EVENT_RACE_END = 30,
    EVENT_SHOP = 40,
    EVENT_STUNT = 50,
    EVENT_BUSTED = 60,
    EVENT_TAXI_BOARD = 70,
    EVENT_TAXI_LEAVE = 71,
    EVENT_EXIT = 90,
};

// The intro reads its route up to this point (the car is put down at 52..54, the route is cut at 66).
constexpr std::uint32_t kIntroRoutePoints = 67;
constexpr float kRaceOfferCooldown = 5.0f;

class CEventDirector {
public:
    GameEvent event = EVENT_NONE;
    std::int32_t step = 0;
    std::uint32_t stepStart = 0;
    float stepDuration = 0.0f;
    CVehicle* subject = nullptr;
    void* secondary = nullptr;
    CGameSound* sound = nullptr;

    CEventDirector() = default;
    virtual ~CEventDirector() = default;
    CEventDirector(const CEventDirector&) = delete;
    CEventDirector& operator=(const CEventDirector&) = delete;

    void StartEvent(std::int32_t id, CVehicle* car, void* other);
    int Reset();
    void Update();
    // World unload and shutdown: nothing runs, the sound is freed, the taxi marker forgotten.
    void Clear();
    // A pedestrian about to be deleted is let go (the intro's people).
    static void ForgetHuman(const CHuman* human);

protected:
    // What a sequence waits on and what it moves (game/EventDirectorLinks.cpp); virtual so tests can drive
    // a sequence with their own clock and panels.
    virtual std::uint32_t GameClock();
    virtual std::uint32_t RealClock();
    virtual int RaceOfferOpen();
    virtual int RaceOfferAccepted();
    virtual int RaceResultsConfirmed();
    virtual int DialogOpen();
    virtual int MessageVisible();
    virtual int IsCarKnown(CVehicle* car); // still in the car list
    virtual int CarLanded(CVehicle* car);  // all four wheels on the ground
    virtual void FadeOut(float seconds, int audio);
    virtual void FadeIn(float seconds, int audio);
    virtual void CameraBackToCar(CVehicle* car, int updateOffsets);
    virtual void CameraOrbitRaceOffer(CVehicle* car);
    virtual void CameraOrbitRaceEnd(CVehicle* car);
    virtual void CameraStunt(CVehicle* car);
    virtual void CameraArrest(CVehicle* car);
    virtual void GiveControl(CVehicle* car);
    virtual void ParkCar(CVehicle* car);
    virtual void ResetCarControls(CVehicle* car);
    virtual void RightStuntCar(CVehicle* car);
    virtual void SetTimeScale(float scale);
    virtual void SetMotionBlur(float amount);
    virtual void ShowRaceOffer(int open);
    virtual void ShowRaceResults(int open);
    virtual void ShowMessage(int id, float seconds, const float colour[4], float scale);
    virtual void SetOfferCooldown(float seconds);
    virtual void SetupRaceGrid();
    virtual void StartRace();
    virtual int RaceRunning();
    virtual int CarRacePlace(CVehicle* car);
    virtual void SetCarRacePlace(CVehicle* car, int place);
    virtual void FinishRace();
    virtual void ReleaseRacers();
    virtual void RemovePoliceCars();
    virtual void SpawnSpectators();
    virtual void DisperseSpectators();
    virtual void PlayVoice(int category);
    virtual void SetMusic(int on);
    virtual void SaveGame();
    virtual void UnloadWorld();
    virtual void ResumeTimer();
    virtual void ShowMainMenu();
    // The intro and the loaded game's start (game/EventDirectorIntro.cpp).
    virtual void StartIntro(CVehicle* car);          // step 0: timer, paint, place, route, damage, camera
    virtual int IntroRouteLength(CVehicle* car);      // the car's route count
    virtual int IntroRouteIndex(CVehicle* car);
    virtual void IntroPlaceMechanic(CVehicle* car);   // step 2
    virtual void IntroHoldRoute(CVehicle* car);       // step 3, every frame
    virtual int IntroCarArrived(CVehicle* car);       // step 3's condition
    virtual void IntroPlaceDriver();                  // step 4
    virtual void IntroFreeCamera();                   // step 5
    virtual void IntroShowLine(int line);             // steps 7..19
    virtual void IntroEnd(CVehicle* car);             // step 20
    virtual void StartContinue(CVehicle* car);
    virtual void ContinueEnd(CVehicle* car);
    virtual void EnterShop(CVehicle* car, void* shop);
    virtual void RespawnOnRoad(CVehicle* car);
    virtual void ClearWanted();
    virtual void PlayGetInCar();
    virtual void FreeSound();
    virtual int TaxiPassengerPresent();
    virtual void TaxiBoard();
    virtual void TaxiLeave();

private:
    // The neighbours the intro and the links share (game/EventDirectorLinks.cpp): the current camera (null
    // without one), a car's position, one of the intro's people standing in a tint row of g_HumanTints, a
    // road route from the lane nearest start (facing heading) to the road nearest goal, the landscape
    // streamed in at once, the HUD's conversation, and the street emptied of pedestrians.
    static CWorldCamera* Camera();
    static D3DXVECTOR3 CarPosition(const CVehicle* car);
    static CHuman* AddIntroPerson(const D3DXVECTOR3& position, const D3DXVECTOR3& lookAt, int tint);
    static int FindRoadRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& heading, const D3DXVECTOR3& goal,
                             D3DXVECTOR3* out, std::uint32_t capacity, std::uint32_t* count);
    static void StreamLandscape();
    static void ShowDialog(int line, CHuman* speaker, const char* caption, float seconds);
    static void RemoveAllHumans();

    void NextStep(int next);
    void End();
    float StepSeconds();
    void UpdateNewGame();
    void UpdateContinue();
    void UpdateRaceOffer();
    void UpdateRaceEnd();
    void UpdateShop();
    void UpdateStunt();
    void UpdateBusted();
    void UpdateTaxi(int boarding);
    void UpdateExit();
    int soundPlayed = 0;
};

extern CEventDirector g_Director;
// The intro's two people (placed by game/EventDirectorIntro.cpp) and the taxi destination marker
// (game/EventDirectorLinks.cpp).
extern CHuman* g_IntroMechanic;
extern CHuman* g_IntroDriver;
extern CSceneObject* g_TaxiMarker;
