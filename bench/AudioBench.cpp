// One frame of the audio update with the pools full: 64 cars' engines following their cars, every cry,
// impact, skid and horn slot sounding, music and both ambient tracks playing. Argument 0 runs the null
// device, 1 OpenAL Soft mixing to its null output.

#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "audio/AudioManager.h"
#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "interface/GameMenu.h"
#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "tests/TestSupport.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/SoundWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Simulated milliseconds, moved on by the benchmark loop, so game time per frame does not depend
// on how fast the machine runs.
std::uint32_t g_BenchClock = 1000000;

// Fills the data directory with synthesised sounds under the names the audio code loads. It stops
// at the first failure and returns false, leaving the reason in data.Error().
bool WriteSounds(datagen::DataDirectoryWriter& data)
{
    char name[96];
    const std::pair<const char*, int> pools[] = {{"Data/Audio/MS%02d.wav", 5},  {"Data/Audio/FS%02d.wav", 5},
                                                 {"Data/Audio/Imp%02d.wav", 20}, {"Data/Audio/WhS%02d.wav", 14},
                                                 {"Data/Audio/Hrn%02d.wav", 11}};
    for (const auto& [stem, count] : pools)
        for (int i = 1; i <= count; ++i) {
            // The pool's stem is itself the format string: the first pool with i = 1 gives
            // Data/Audio/MS01.wav. Numbering starts at 1, while the synthesiser variant i % 8
            // wraps, so files 1 and 9 hold the same sound.
            std::snprintf(name, sizeof(name), stem, i);
            if (!data.Add(datagen::Archive::SD, name, datagen::WriteWav(datagen::SynthHorn(i % 8))))
                return false;
        }
    for (int k = 1; k <= 8; ++k) {
        std::snprintf(name, sizeof(name), "Data/Audio/E%02d.wav", k);
        if (!data.Add(datagen::Archive::SD, name, datagen::WriteWav(datagen::SynthEngine(k - 1))))
            return false;
        // Music tracks are written as loose files, unlike the engine sounds above, which go into
        // the SD archive.
        std::snprintf(name, sizeof(name), "Data/Audio/MusTrks/TrR%02d.wav", k);
        if (!data.WriteLoose(name, datagen::WriteWav(datagen::SynthEngine(k - 1))))
            return false;
    }
    const std::string list = "//\n//\n//\nDay                             1\nData/Audio/A.wav\n"
                             "Night                           1\nData/Audio/A.wav\n";
    // The order matters: PackArchives comes last so that it includes every entry added before it,
    // and && skips it when an earlier step failed.
    return data.WriteLoose("Data/Audio/A.wav", datagen::WriteWav(datagen::SynthAmbience(1, 0))) &&
           data.AddText(datagen::Archive::Objects, kAmbientDataFile, list + list) && data.PackArchives();
}

void BM_AudioUpdateFullPools(benchmark::State& state)
{
    const ScopedTempDir dir;
    datagen::DataDirectoryWriter data("");
    // Leaving here needs no cleanup, because no global has been changed yet.
    if (!WriteSounds(data)) {
        state.SkipWithError(data.Error().c_str());
        return;
    }
    // Selects OpenAL Soft's null output, so it must be set before the device is opened. The final
    // 0 keeps a value already present in the environment.
    setenv("ALSOFT_DRIVERS", "null", 0);
    const AudioBackend previousBackend = GetAudioBackend();
    SetAudioBackendForTesting(state.range(0) == 0 ? AudioBackend::Null : AudioBackend::OpenAl);
    SetTimeSourceForTesting([] { return g_BenchClock; });
    g_Audio = 1;
    g_FileManager = 1;
    g_Files.Init();
    std::memset(g_VehicleManager.densityMap, 128, sizeof g_VehicleManager.densityMap); // both ambient tracks play
    CWorldCamera camera;
    CWorldCamera* previousCamera = g_Game.currentCamera;
    g_Game.currentCamera = &camera;
    g_Menu.shown = 0;
    g_GameTimer.frameTime = 0.016f;

    std::vector<std::unique_ptr<CVehicle>> cars;
    std::vector<std::unique_ptr<CStaticObject>> pedestrians;
    // A failed start skips only the measuring; control still reaches the cleanup below, which
    // restores the globals.
    if (g_AudioManager.Init(nullptr) != 0 || !g_AudioManager.device) {
        state.SkipWithError("no sound device");
    } else {
        for (int i = 0; i < 64; ++i) {
            cars.push_back(std::make_unique<CVehicle>());
            CVehicle* car = cars.back().get();
            // Distances run from 5 to 44 and then repeat, so car 40 is as near as car 0.
            car->cameraDistance = 5.0f + static_cast<float>(i % 40);
            car->centre[0] = static_cast<float>(i);
            car->role = i < 4 ? ROLE_POLICE : ROLE_TRAFFIC;
            car->engineSound = g_AudioManager.TakeEngineSound(i % kEngineKinds, car);
            car->engineVolume = 80.0f;
            car->engineFrequency = 30000.0f;
        }
        for (int i = 0; i < 10; ++i) {
            pedestrians.push_back(std::make_unique<CStaticObject>());
            pedestrians.back()->cameraDistance = 10.0f;
        }
        g_AudioManager.SetMusic(1, nullptr, 0, 100);
        int frame = 0;
        for (auto _ : state) {
            // 16 ms matches the frameTime of 0.016 s set above; change the two together. The play
            // calls below lie inside the timed loop, so the result covers them as well as Update.
            g_BenchClock += 16;
            ++frame;
            // Keep every one-shot slot busy: re-lend whatever has finished.
            for (int k = 0; k < kImpactSlots; ++k)
                g_AudioManager.PlayImpact(90.0f, cars[static_cast<std::size_t>(k)].get());
            for (int k = 0; k < kSkidSlots; ++k)
                g_AudioManager.PlaySkid(cars[static_cast<std::size_t>(20 + k)].get());
            // Every fourth slot goes to one of the first cars and the rest to cars from 35 up:
            // slot 8 uses car 2, a police car, and slot 9 uses car 43, in traffic. With 64 cars
            // this indexing holds for up to 30 slots.
            for (int k = 0; k < kHornSlots; ++k)
                g_AudioManager.PlayHorn(cars[static_cast<std::size_t>(k % 4 == 0 ? k / 4 : 34 + k)].get());
            for (int k = 0; k < 10; ++k)
                g_AudioManager.PlayCry(k % 2, pedestrians[static_cast<std::size_t>(k)].get());
            // Each car's pitch swings between 18000 and 34000, shifted by its index, so the
            // engines have different frequencies to apply on each frame.
            for (std::size_t c = 0; c < cars.size(); ++c)
                cars[c]->engineFrequency = 26000.0f + 8000.0f * std::sin(0.01f * static_cast<float>(frame + c));
            g_AudioManager.Update();
        }
    }
    g_AudioManager.Release();
    // Replaces the manager with a fresh one, so that the run for the next argument starts without
    // leftover state.
    g_AudioManager = CAudioManager();
    // The cars outlive the sounds they borrowed and are destroyed only when the function returns,
    // so their pointers are cleared first.
    for (auto& car : cars)
        car->engineSound = car->skidSound = car->hornSound = nullptr;
    g_Files.Shutdown();
    // The camera is a local object; leaving the global pointed at it would dangle after the
    // return.
    g_Game.currentCamera = previousCamera;
    std::memset(g_VehicleManager.densityMap, 0, sizeof g_VehicleManager.densityMap);
    SetTimeSourceForTesting(nullptr);
    SetAudioBackendForTesting(previousBackend);
}
BENCHMARK(BM_AudioUpdateFullPools)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
