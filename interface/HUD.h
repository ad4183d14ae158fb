#pragma once
// The in-game head-up display: the speed bar and the round map, the race and taxi panels, the wanted and
// arrest bars, the car's systems, the 3D direction arrow, the driver information ('I') and the racers
// rating (Tab), the message box with its history, the conversation bubble and the question bar (the pause
// bar and the passenger offer), the race offer and result sheet and the shop panels, and the cursor.
// Everything is placed in the virtual 800 x 600 screen.

#include "engine/FileManager.h"
#include "engine/Font.h"
#include "interface/Cursor.h"
#include "interface/SpriteQuad.h"
#include "platform/d3dx9/D3DX9Math.h"

#include <cstdint>

class CGameSound;
class CSceneObject;
class CStaticObject;
class CVehicle;
struct PlayerStats;

// A message box request; the id is also the row of the message texts.
enum HudMessage : std::int32_t {
    MSG_HIDE = -1,
    MSG_RACE_DAMAGE = 0,
    MSG_CRIMINAL_RISING = 1,
    MSG_CRIMINAL_EXCEEDED = 2,
    MSG_ARRESTED = 3,
    MSG_TRICK_BONUS = 4,
    MSG_POLICE_CAR_DEACTIVATED = 5,
    MSG_CONTROLS_HELP = 6,
    MSG_MAP_LEGEND = 7,
    MSG_PASSENGER_HINT = 8,
    MSG_PASSENGER_DELIVERED = 9,
    MSG_CONGRATULATIONS = 10,
};

constexpr int kHudMessageCount = 11;   // rows of the message texts
constexpr int kHudHistorySize = 32;    // entries of the saved history per array
constexpr int kHudMaxLines = 32;
constexpr int kHudLineSize = 128;
constexpr int kHudTextRowSize = 512;
constexpr int kHudDialogCount = 13;
constexpr int kHudQuestionRows = 6;
constexpr int kHudQuestionRowSize = 128;
constexpr int kRivalCount = 30;
constexpr int kRacerNameLists = 2;
constexpr int kRacerNamesPerList = 64;
constexpr int kRacerNameSize = 64;
constexpr int kRivalCarNameSize = 32;
constexpr int kRivalCarCount = 8;
constexpr int kStatsRowCount = 13;
constexpr int kStatsTextSize = 128;
constexpr std::int32_t kTopReputation = 144; // first place of the racers rating
constexpr std::uint32_t kHudHistoryBytes = 2 * kHudHistorySize * 4;

// Director events the HUD starts or waits on.
constexpr int kEventNone = 0;
constexpr int kEventTaxiBoard = 70;
constexpr int kEventTaxiLeave = 71;
constexpr int kEventExit = 90;

extern char g_MessageTexts[kHudMessageCount][kHudTextRowSize];
extern const char g_DialogTexts[kHudDialogCount][kHudTextRowSize];
extern char g_QuestionBarTexts[kHudQuestionRows][kHudQuestionRowSize];
extern const char g_RivalCarNames[kRivalCarCount][kRivalCarNameSize];

// The driver-information texts, rebuilt every half second while the panel is open.
struct PlayerStatsTexts {
    char rows[kStatsRowCount][kStatsTextSize]; // name, play time, place, money, six counters, car, age, damage
    float rowColours[kStatsRowCount][4];
    float bars[6]; // power, acceleration, handling without damage, then with it (0.05..1)
};
extern PlayerStatsTexts g_PlayerStatsTexts;

// The rating place (1..30) and the player's table row (0..29) of a reputation.
int RatingPlace(std::int32_t reputation);
int RatingRow(std::int32_t reputation);
// A game-side float as a whole number that int32 can hold: NaN gives 0, the rest is truncated and clamped.
std::int32_t ClampToInt(double value);
// a + b held inside int32.
std::int32_t AddClamped(std::int32_t a, std::int64_t b);

// The work shop's state between visits.
struct ShopState {
    std::int32_t selection = 0;
    std::int32_t part = 0; // upgrade part 0..3, or paint colour slot 0..1
    char texts[5][128] = {};
    std::int32_t hue[2] = {0, 0};
    std::int32_t shade[2] = {10, 10};
    std::int32_t finish = 0;
    std::int32_t repairCost = 0;
    float repairDamage = 0.0f;
    float repairFraction = 0.0f;
    float savedColour[4] = {};
    std::int32_t paintChanged = 0; // a palette value was changed since the colour page opened
};
extern ShopState g_ShopState;

// The auto trader's state.
struct TraderState {
    std::int32_t selection = 0;
    std::int32_t carIndex = 0;
    std::int32_t price = 0;
    std::int32_t budget = 0;
    CVehicle* ownCar = nullptr;
    char texts[2][128] = {};
};
extern TraderState g_TraderState;

constexpr int kShopPageCount = 6;
constexpr int kShopPageEntries = 6;
constexpr int kTraderPageEntries = 8;
extern const char g_ShopPages[2 * kShopPageCount][kShopPageEntries][64];
extern char g_TraderPages[2 * 2][kTraderPageEntries][64];

// Shop maths. Upgrade price of a part (0..3) to a level (1..3) for a car of that price.
std::int32_t UpgradePrice(std::int32_t carPrice, int part, int level);
// Money taken by a repair of that cost with that money, and the share of the damage it pays for (0..1); a
// repair that costs nothing (dents alone) is whole.
std::int32_t RepairCharge(std::int32_t cost, std::int32_t money, float* fraction);
// The paint colour of a hue (0..100) and a shade (0..19); alpha 1.
void ShopPaintColour(int hue, int shade, float out[4]);
// The row the level page's Up (dir -1) or Down (+1) selects from row `from` for a part at that level: only the
// next level and BACK can be chosen, and a finished part leaves only BACK.
int LevelPageRow(int partLevel, int from, int dir);

// Splits text at "/" into lines of at most kHudLineSize - 1 characters; with a font and a scale above 0 a
// line also breaks at its last blank once it reaches maxWidth at that scale. Returns the line count.
int SplitHudText(const char* text, const CFont* font, float scale, float maxWidth, char (*lines)[kHudLineSize],
                 int maxLines);

// A race's outcome as the result sheet books it.
constexpr int kResultRows = 7;
struct RaceOutcome {
    std::int32_t money;   // the change, prize included
    std::int32_t points;  // reputation
    std::int32_t bonuses; // the no-cars-hit and no-pedestrians-hit bonuses earned
};
// place 0-based, -1 when the player left the race.
RaceOutcome ComputeRaceOutcome(int place, int difficulty, const std::int32_t prizes[3], std::int32_t carsHit,
                               std::int32_t pedestriansHit, float injury);
struct RaceResultSheet {
    char labels[kResultRows][64];
    std::int32_t place;
    char values[kResultRows][10];
    char comments[kResultRows][20];
    std::int32_t money;
    float rowAnim[kResultRows][3];
    std::int32_t carsHit, pedestriansHit, points, bonuses;
};
extern RaceResultSheet g_RaceResult;

class CHUD {
public:
    CFont font;
    // Speed bar.
    std::int32_t speedBarTexture = -1, speedArrowTexture = -1;
    SpriteQuad speedBarQuad, speedArrowQuad;
    // Map.
    std::int32_t worldMapTexture = -1, mapFrameTexture = -1, iconTexture = -1, spriteTexture = -1;
    SpriteQuad worldMapQuad, mapFrameQuad, iconQuad[5], spriteQuad;
    ScreenVertex mapDisc[33]{}; // the centre, then 32 rim vertices (the last repeats the first)
    // Car systems.
    std::int32_t systemsTexture = -1;
    SpriteQuad systemsQuad[7];
    float systemsBodyColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float systemsTimer = 0.0f;
    // Race offer and results.
    std::int32_t offerTextures[2] = {-1, -1}, resultsTexture = -1;
    SpriteQuad offerQuads[2], resultsQuad;
    std::int32_t raceOfferOpen = 0, raceOfferAnswer = 0, raceResultsOpen = 0, raceResultsConfirmed = 0;
    float raceOfferAlpha = 0.0f, raceResultsAlpha = 0.0f, raceResultsTime = 0.0f;
    CGameSound* soundRating = nullptr;
    // Racers rating.
    std::int32_t ratingTexture = -1;
    SpriteQuad ratingQuad;
    std::int32_t ratingOpen = 0;
    float ratingAlpha = 0.0f, ratingTime = 0.0f;
    char racerNames[kRacerNameLists][kRacerNamesPerList][kRacerNameSize] = {};
    char rivalNames[kRivalCount][kRacerNameSize] = {};
    char rivalCars[kRivalCount][kRivalCarNameSize] = {};
    std::int32_t rivalPoints[kRivalCount] = {};
    // Driver information.
    std::int32_t balanceTexture = -1;
    SpriteQuad balanceQuad;
    std::int32_t driverInfoOpen = 0;
    float driverInfoAlpha = 0.0f, statsTimer = 0.0f;
    // Question bar.
    std::int32_t requestTexture = -1;
    SpriteQuad requestQuad;
    std::int32_t questionBarState = -1, questionBarPrevious = -1, questionBarVisible = 0;
    float questionBarAlpha = 0.0f;
    std::int32_t questionBarCameraMoved = 0, questionBarSelection = 0;
    // Message box.
    std::int32_t infoTexture = -1;
    SpriteQuad infoQuad;
    std::int32_t messageVisible = 0;
    float messageAlpha = 0.0f, messageElapsed = 0.0f;
    HudMessage messageId = MSG_HIDE;
    char messageLines[kHudMaxLines][kHudLineSize] = {};
    std::int32_t messageLineCount = 0;
    float messageLineColours[kHudMaxLines][4];
    float messageLineScales[kHudMaxLines] = {};
    std::int32_t messageShownCount[kHudHistorySize] = {};
    std::int32_t messageLastShown[kHudHistorySize] = {};
    float messageSeconds = 0.0f;
    // Conversation box.
    std::int32_t dialogOpen = 0;
    float dialogAlpha = 0.0f, dialogElapsed = 0.0f;
    std::int32_t dialogId = -1;
    CStaticObject* dialogSpeaker = nullptr;
    char dialogLines[kHudMaxLines][kHudLineSize] = {};
    char dialogCaption[64] = {};
    std::int32_t dialogLineCount = 0;
    float dialogSeconds = 0.0f, dialogWidth = 0.0f, dialogHeight = 0.0f;
    // Work shop and auto trader.
    std::int32_t workShopTexture = -1, avtoShopTexture = -1;
    SpriteQuad workShopQuad, avtoShopQuad;
    std::int32_t workShopOpen = 0, avtoShopOpen = 0;
    float workShopAlpha = 0.0f, avtoShopAlpha = 0.0f;
    std::int32_t workShopPage = 0, avtoShopPage = 0;
    CSceneObject* avtoShopDealer = nullptr;
    // Sounds.
    CGameSound* soundHover = nullptr;
    CGameSound* soundPress = nullptr;
    CGameSound* soundRepair = nullptr;
    CGameSound* soundPaint = nullptr;
    CGameSound* soundError = nullptr;
    CGameSound* soundMoney = nullptr;
    // Direction arrow.
    CSceneObject* directArrow = nullptr;
    float arrowTarget[3] = {};
    float arrowSpare[3] = {};
    // Extra quads.
    SpriteQuad systemsStripQuad, glowQuad, bigIconQuad;
    CCursor cursor;

    CHUD();
    virtual ~CHUD() = default;
    CHUD(const CHUD&) = delete;
    CHUD& operator=(const CHUD&) = delete;

    int Init();
    void Release();
    void Render();
    // The message history block of a profile.
    void SaveState(FileHandle file);
    // A block that is short or out of range resets the history; 1 when the block was taken.
    int LoadState(FileHandle file);
    // The history block checked and taken from bytes; 0 (history reset) when it is unusable.
    int TakeHistory(const std::uint8_t* bytes, std::size_t size);
    // No message shown yet: a new game starts with a history of its own.
    void ClearHistory();
    // A pedestrian or car leaves the world: the conversation and the passenger offer let go of it. Whoever
    // deletes a car or a pedestrian calls this first.
    void ForgetObject(const CStaticObject* object);

    // Messages, conversation and question bar.
    void ShowMessage(int id, float seconds, const float colour[4], float scale);
    void DrawMessage();
    void ShowDialog(int id, CStaticObject* speaker, const char* caption, float seconds);
    void DrawDialog();
    void SetQuestionBar(int state);
    void DrawQuestionBar();

    // Driving panels and tables.
    void DrawSpeedPanel();
    void DrawCarSystems(float x, float y, float alpha);
    void DrawDirectArrow();
    void DrawDriverInfo();
    void UpdatePlayerStats();
    void DrawRacersRating();
    // A world point's place on the map for the player car at (carX, carZ).
    static void MapPoint(float carX, float carZ, float x, float z, float* mapX, float* mapY);

    // The race offer and result sheet and the shop panels fill these in when they land; the pause bar's
    // race termination opens the sheet through ShowRaceResults.
    void ShowRaceOffer(int open);
    void DrawRaceOffer();
    // 1 computes the sheet and opens it, 0 closes it and books its money and points.
    void ShowRaceResults(int open);
    void DrawRaceResults();
    void SetWorkShop(int open);
    void DrawWorkShop();
    void SetAvtoShop(CSceneObject* dealer);
    void DrawAvtoShop();
    void DrawCarComparison(float left, float right, float top, CVehicle* car);

    // What the HUD reads of a race (interface/HUDLinks.cpp).
    struct RaceView {
        int offered = 0;  // a race is offered and not yet running
        int running = 0;
        int timed = 0;
        float elapsed = 0.0f;
        float targetTimes[3] = {};
        float routeLength = 0.0f;
        int racerCount = 0;
        D3DXVECTOR3 start{0.0f, 0.0f, 0.0f}, finish{0.0f, 0.0f, 0.0f};
    };

protected:
    // The neighbours it calls (interface/HUDLinks.cpp); virtual so tests can stand in for them.
    virtual bool ReadRace(RaceView* out);
    virtual int RaceParticipants(CVehicle** out, int capacity);
    virtual void FinishRace();
    virtual int PoliceCars(CVehicle** out, int capacity);
    virtual int DirectorEvent();
    virtual void StartDirectorEvent(int event, CVehicle* car);
    virtual CGameSound* LoadSound(const char* name);
    virtual void FreeSound(CGameSound* sound);
    virtual void PlaySound(CGameSound* sound);
    virtual void RestartApplause();
    virtual void SetApplauseVolume(float percent);
    virtual bool PassengerPosition(D3DXVECTOR3* out);
    virtual bool PassengerKnockedDown();
    virtual void DeclinePassenger();
    virtual float BodyDeformation(CVehicle* car);
    virtual float OverallDamage(CVehicle* car);
    virtual void RenderInfoScreens();
    virtual int BackHiderTexture();
    // The shops' neighbours: prices, the car's work behaviours, the car list, the dealer's cars, the
    // camera's return to the player, the shop check and the save.
    virtual std::int32_t CarPrice(CVehicle* car, int applyDamage);
    virtual std::int32_t CarRepairCost(CVehicle* car);
    virtual void StartCarWork(CVehicle* car, int mode, float repairFraction, int paintSlot);
    virtual void UpgradeCar(CVehicle* car, int part);
    virtual void RecreatePaintTexture(CVehicle* car);
    virtual bool SwapPlayerCar(CSceneObject* dealer, CVehicle* bought); // false: nothing changed hands
    virtual void SetDealerCarsActive(CSceneObject* dealer, int on);
    virtual void ReturnToPlayer();
    virtual void ShowTraderCar(CVehicle* car);
    virtual void HoldShopCheck();
    virtual void SaveGame();

private:
    // The map's and the race sheet's reads of the landscape, the scene objects and the vehicle manager
    // (interface/HUDLinks.cpp).
    static float WorldSize();
    // The work shops' (0) or the traders' (1) places on the map: their count, the points in *points.
    static std::uint32_t ShopPoints(int traders, const float (**points)[3]);
    static int RaceRouteCount();
    static const PlayerStats& RaceStartStats(); // the player's stats when the race started

    void LoadPicture(std::int32_t* id, const char* name);
    void ReadRacerNames();
    void FillRivals();
    void DrawMapSymbols(CVehicle* car, const RaceView& race);
    void DrawRacePanel(CVehicle* car, const RaceView& race);
    void DrawTaxiBill();
    void DrawWantedBars();
    void ResumeAfterMessage();
    int SelectableFrom() const;
    void CloseRating();
    void ShopEnter();
    void ShopEscape();
    void ApplyPaint();
    void OpenRepairPage();
    void OpenLevelPage(int part);
    void TraderEnter();
    void TraderEscape();
    void TraderMove(int step);
    void DrawShopEntries(const char (*entries)[64], int n, float scale, int align, float offset, int selected,
                         float alpha, const std::uint32_t* colours);
    void DrawPalette(float alpha);
};

extern CHUD g_HUD;
