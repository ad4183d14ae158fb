// The whole saved game of the current profile: written through a temporary file, and read and checked
// whole before the world is touched.

#include "game/Game.h"

#include "actors/Vehicle.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const char kSaveText[] = "Could't save game!";
constexpr const char kSaveCaption[] = "SaveGame() error!";
constexpr const char kLoadText[] = "Could't load profile!";
constexpr const char kLoadCaption[] = "LoadProfile() error!";
// Counted without the terminating zero, as the length in the file is.
constexpr std::size_t kMaxModelPath = 255;
// The longest file the checks below can take; a longer one is refused before a buffer is sized from it.
constexpr std::size_t kMaxProfileSize = kProfileFixedSize + kMaxModelPath +
                                        kProfileDeformRecordSize * std::size_t{kMaxDeformVertices};

// The game timer as the profile holds it.
struct TimerRecord {
    // Eight fields of four bytes make 32 bytes without padding. The clocks are cast to float on
    // the way in.
    std::int32_t leading;
    std::uint32_t stamp;
    float frameTime, realFrameTime;
    float gameClock, realClock, pausedClock;
    float timeScale;
};
// The loader finds the timer by counting back from the end of the file, so a change of size here
// would shift the camera mode as well. The build stops instead.
static_assert(sizeof(TimerRecord) == kProfileTimerSize);

// Modes 1 to 3 pass through; anything else becomes 2, so a 0, a 4 or a missing camera is saved as
// 2.
int SavedCameraMode(const CWorldCamera* camera)
{
    const int mode = camera ? camera->previousMode : 2;
    return mode >= 1 && mode <= 3 ? mode : 2;
}

// It carries the arguments through the untyped context pointer of WriteProfileFile. The car is
// borrowed, not owned.
struct SaveContext {
    CVehicle* car;
    std::int32_t cameraMode;
};

// The order written is the file format: name, a zero, statistics, path length, path, car block,
// camera mode, timer, HUD history. CheckProfileBytes and LoadProfile rely on it, so a change here
// needs the same change there.
int WriteProfile(FileHandle file, void* context)
{
    const auto* c = static_cast<SaveContext*>(context);
    // The block goes out as one item, so a result of 1 means all of it was written.
    const auto put = [&](const void* data, std::size_t size) { return g_Files.Write(data, size, 1, file) == 1; };
    const std::int32_t saved = 0;
    // The length leaves out the terminator, but the write below adds it: a path of 20 characters
    // stores 20 and then 21 bytes.
    const std::int32_t n = static_cast<std::int32_t>(std::strlen(c->car->modelPath));
    TimerRecord timer{g_GameTimer.leading,
                      g_GameTimer.stamp,
                      g_GameTimer.frameTime,
                      g_GameTimer.realFrameTime,
                      static_cast<float>(g_GameTimer.gameClock),
                      static_cast<float>(g_GameTimer.realClock),
                      static_cast<float>(g_GameTimer.pausedClock),
                      g_GameTimer.timeScale};
    if (!put(g_PlayerName, kPlayerNameSize) || !put(&saved, 4) || !put(&g_PlayerStats, sizeof g_PlayerStats) ||
        !put(&n, 4) || !put(c->car->modelPath, static_cast<std::size_t>(n) + 1))
        return 0;
    c->car->WriteState(file);
    if (!put(&c->cameraMode, 4) || !put(&timer, sizeof timer))
        return 0;
    CGame::SaveHudState(file);
    return 1; // the car and HUD writes are caught by the stream's error flag
}

bool Finite(float v) { return std::isfinite(v); }

// The checks of the whole file that need no car; the car block is checked by the car itself.
const char* CheckProfileBytes(const std::vector<std::uint8_t>& bytes, std::string* model, std::uint32_t* records)
{
    // Each size test comes before the first read that depends on it, so a short file is refused
    // and never read past its end.
    const std::size_t size = bytes.size();
    if (size < kProfileHeaderSize + kProfileStatsSize + 4)
        return "too short";
    std::int32_t n;
    std::memcpy(&n, bytes.data() + 72, 4);
    // The length is tested while still signed; a negative one turned into a size would become
    // huge.
    if (n < 1 || n > static_cast<std::int32_t>(kMaxModelPath))
        return "the car's model path length is out of range";
    // The path starts at byte 76. With a length of 20 its terminator is byte 96 and the car block
    // starts at byte 97.
    const std::size_t pathEnd = 76 + static_cast<std::size_t>(n);
    if (size < pathEnd + 1 + kProfileCarHeadSize)
        return "too short";
    // No zero may come earlier either, so the string's length equals the stored one and
    // readCarBlock skips to the right byte.
    if (bytes[pathEnd] != 0 || std::memchr(bytes.data() + 76, 0, static_cast<std::size_t>(n)))
        return "the car's model path is not terminated where its length says";
    model->assign(reinterpret_cast<const char*>(bytes.data() + 76), static_cast<std::size_t>(n));
    if (!IsProfileCarModel(model->c_str()))
        return "the car's model path names no known car";
    // The last four bytes of the car head count the deform records. The count is bounded first,
    // then the size must match exactly, which makes the offsets taken from the file's end valid.
    std::memcpy(records, bytes.data() + pathEnd + 1 + kProfileCarHeadSize - 4, 4);
    if (*records > kMaxDeformVertices ||
        size != kProfileFixedSize + static_cast<std::size_t>(n) + kProfileDeformRecordSize * *records)
        return "its size does not match its blocks";
    PlayerStats stats;
    std::memcpy(&stats, bytes.data() + kProfileHeaderSize, sizeof stats);
    if (!Finite(stats.playTime) || !Finite(stats.injuryCaused) || !Finite(stats.wantedLevel) ||
        !Finite(stats.bustedTimer))
        return "a statistics value is not a number";
    // The history is the last block and the timer lies just before it. Only the game clock is
    // checked because it is the only timer value LoadProfile restores.
    TimerRecord timer;
    std::memcpy(&timer, bytes.data() + size - kProfileHistorySize - kProfileTimerSize, sizeof timer);
    if (!Finite(timer.gameClock) || timer.gameClock < 0.0f)
        return "the game clock is not a number";
    return nullptr;
}

} // namespace

void CGame::SaveGame()
{
    if (!g_PlayerCar)
        return;
    if (g_CurrentProfile < 0) {
        // A game whose profile could not be created: the first save it misses says so, the others keep quiet.
        const std::string why = TakeUnsavedNotice();
        if (!why.empty())
            ShowMessageBox(("This game will not be saved: " + why + ".").c_str(), kSaveCaption, 0x30);
        return;
    }
    // Profiles count from 0 and their files from 1, so profile 0 is saved as number 1.
    SaveContext context{g_PlayerCar, SavedCameraMode(currentCamera)};
    std::string why;
    if (!WriteProfileFile(g_CurrentProfile + 1, WriteProfile, &context, &why)) {
        WriteFailureLog("Saving failed, the last save stays: %s", why.c_str());
        ShowMessageBox(kSaveText, kSaveCaption, 0x30);
    }
}

// Returns 1 once the saved game is in place and 0 otherwise. Every refusal comes before
// UnloadWorld, so a bad file leaves the running game as it was.
int CGame::LoadProfile()
{
    if (g_CurrentProfile < 0)
        return 0;
    const std::string path = ProfilePath(g_CurrentProfile + 1);
    const auto refuse = [&](const std::string& why) {
        WriteFailureLog("Profile refused: %s", (path + ": " + why).c_str());
        ShowMessageBox(kLoadText, kLoadCaption, 0);
        return 0;
    };

    std::uint32_t size = 0;
    // Cleared so that the reason given for a failed open is not left over from an earlier call.
    errno = 0;
    const FileHandle file = g_Files.Open(path.c_str(), kFileKindBinary, &size);
    if (file == -1)
        return refuse(SystemErrorText(errno));
    if (size > kMaxProfileSize) {
        g_Files.Close(file);
        return refuse("longer than any profile");
    }
    std::vector<std::uint8_t> bytes(size);
    // An empty file skips the read and is then refused as too short.
    const std::size_t got = size ? g_Files.Read(bytes.data(), 1, size, file) : 0;
    g_Files.Close(file);
    if (got != size)
        return refuse("it cannot be read whole");
    std::string model;
    std::uint32_t records = 0;
    if (const char* why = CheckProfileBytes(bytes, &model, &records))
        return refuse(why);

    // The car block is checked by a scratch car of the saved model, loaded beside the running world.
    const auto readCarBlock = [&](CVehicle* car) {
        // ReadState takes an open file, not memory, so the file is opened again. The 77 bytes are
        // the 76 before the path plus its terminator.
        const FileHandle again = g_Files.Open(path.c_str(), kFileKindBinary);
        std::vector<std::uint8_t> skip(77 + model.size());
        const bool positioned = again != -1 && g_Files.Read(skip.data(), 1, skip.size(), again) == skip.size();
        const int taken = positioned && car->ReadState(again);
        if (again != -1)
            g_Files.Close(again);
        return taken;
    };
    {
        auto* scratch = new CVehicle();
        const int loaded = scratch->Load(model.c_str());
        const int taken = loaded && readCarBlock(scratch);
        scratch->Release();
        delete scratch;
        if (!loaded)
            return refuse("its car model does not load");
        if (!taken)
            return refuse("the car block does not fit its model");
    }

    // Everything checked: the world is replaced.
    const std::uint8_t* tail = bytes.data() + bytes.size() - kProfileHistorySize - kProfileTimerSize - 4;
    // The tail holds the four bytes of the camera mode, then the timer, then the history up to the
    // end.
    std::int32_t cameraMode;
    std::memcpy(&cameraMode, tail, 4);
    TimerRecord timer;
    std::memcpy(&timer, tail + 4, sizeof timer);

    UnloadWorld();
    CreateSectors();
    std::memcpy(g_PlayerName, bytes.data(), kPlayerNameSize);
    // The name's bytes are not checked above, so the terminator is forced.
    g_PlayerName[kPlayerNameSize - 1] = 0;
    std::memcpy(&g_PlayerStats, bytes.data() + kProfileHeaderSize, sizeof g_PlayerStats);
    // A pursuit is not resumed: its count, the wanted level and the busted timer start from zero
    // whatever was saved.
    g_PlayerStats.pursuitCount = 0;
    g_PlayerStats.wantedLevel = 0.0f;
    g_PlayerStats.bustedTimer = 0.0f;
    SpawnPlayerCar(model.c_str());
    // The scratch car has already accepted this block for the same model, so the result is not
    // tested again.
    if (g_PlayerCar)
        readCarBlock(g_PlayerCar);
    // The mode was not checked with the rest of the file, so it is brought into range here: a 7
    // becomes 2.
    if (currentCamera)
        currentCamera->previousMode = cameraMode >= 1 && cameraMode <= 3 ? cameraMode : 2;
    // Only the game clock comes back; the real clock runs on.
    g_GameTimer.gameClock = g_GameTimer.pausedClock = timer.gameClock;
    // The saved time scale is not taken over; a loaded game starts at normal speed.
    g_GameTimer.timeScale = 1.0f;
    TakeHudHistory(bytes.data() + bytes.size() - kProfileHistorySize, kProfileHistorySize);
    std::memset(&g_TaxiJob, 0, sizeof g_TaxiJob);
    g_TaxiJob.passenger = nullptr;
    ClearRace();
    // This comes after the saved block is read, so the repair works on the restored car and is not
    // overwritten by it.
    if (g_PlayerCar)
        g_PlayerCar->Repair(1.0f);
    return 1;
}
