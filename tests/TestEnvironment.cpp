// Headless tests run on the null backends unless the caller chose otherwise.
#include <cstdlib>

namespace {
const bool g_NullBackends = [] {
    setenv("CORVANTA_VIDEO", "null", 0);
    setenv("CORVANTA_AUDIO", "null", 0);
    return true;
}();
} // namespace

// Every test starts from the settings the program starts with: a test that sets one for itself (the loose-file
// reader, the editor mode, the menu) does not change what the next one finds.
#include "engine/Config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {
int* const kSettings[] = {&g_VideoMode,   &g_Distance,      &g_Details,     &g_Traffic,     &g_Shadows,
                          &g_Glow,        &g_Blur,          &g_Water,       &g_Reflect,     &g_Windowed,
                          &g_Audio,       &g_MasterVolume,  &g_MusicVolume, &g_EffectsVolume, &g_FileManager,
                          &g_BmpToJpg,    &g_GameMenu,      &g_DebugOut,    &g_DebugLog,    &g_EditorMode,
                          &g_MaxDistance, &g_MaxDetails,    &g_MaxTraffic,  &g_MaxShadows,  &g_MaxGlow,
                          &g_MaxBlur,     &g_MaxWater,      &g_MaxReflect};

class StartSettings : public testing::EmptyTestEventListener {
public:
    StartSettings()
    {
        std::transform(std::begin(kSettings), std::end(kSettings), values_, [](const int* s) { return *s; });
        std::transform(std::begin(g_KeyBindings), std::end(g_KeyBindings), keys_,
                       [](const KeyBinding& b) { return b.key; });
    }
    void OnTestStart(const testing::TestInfo&) override
    {
        for (std::size_t i = 0; i < std::size(kSettings); ++i)
            *kSettings[i] = values_[i];
        for (int i = 0; i < kKeyBindingCount; ++i)
            g_KeyBindings[i].key = keys_[i];
    }

private:
    int values_[std::size(kSettings)];
    int keys_[kKeyBindingCount];
};

const bool g_StartSettings = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StartSettings);
    return true;
}();
} // namespace

// Every test starts from the shared game records, the application's state and input flags and the null adapter
// as the program starts with them: a test that plays a profile, books money, holds a key down or scripts a failed
// device does not hand the next one a player's name, a balance, a throttle or a renderer that cannot start.
#include "actors/RaceInfo.h"
#include "engine/App.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "platform/d3d9/null/NullD3D9.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace {

class StartValue {
public:
    virtual ~StartValue() = default;
    virtual void Take() = 0;
    virtual void PutBack() const = 0;
};

template <class T>
class StartValueOf : public StartValue {
public:
    explicit StartValueOf(T& variable) : variable_(variable) {}
    void Take() override { Copy(variable_, value_); }
    void PutBack() const override { Copy(value_, variable_); }

private:
    static void Copy(const T& from, T& to)
    {
        if constexpr (std::is_array_v<T>)
            std::copy(std::begin(from), std::end(from), std::begin(to));
        else
            to = from;
    }
    T& variable_;
    T value_{};
};

template <class... T>
std::vector<std::unique_ptr<StartValue>> StartValues(T&... variables)
{
    std::vector<std::unique_ptr<StartValue>> values;
    (values.push_back(std::make_unique<StartValueOf<T>>(variables)), ...);
    return values;
}

class StartRecords : public testing::EmptyTestEventListener {
public:
    // Taken once every static of the program is made.
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        for (const auto& v : values_)
            v->Take();
    }
    void OnTestStart(const testing::TestInfo&) override
    {
        for (const auto& v : values_)
            v->PutBack();
        // The null adapter too: no failure scripted, no record kept, the modes it starts with.
        ResetNullD3D9();
    }

private:
    std::vector<std::unique_ptr<StartValue>> values_ =
        StartValues(g_PlayerStats, g_TaxiJob, g_RaceInfo, g_CurrentProfile, g_PlayerName, g_AppActive, g_Quit, g_InGame,
                    g_DrawStaticObjects, g_KeyF1, g_KeyEscape, g_KeyShift, g_KeyCtrl, g_KeyTab, g_KeyEnter, g_KeySpace,
                    g_KeyLeft, g_KeyRight, g_KeyUp, g_KeyDown, g_KeyA, g_KeyZ, g_KeyPageUp, g_KeyPageDown, g_KeyInsert,
                    g_KeyDelete, g_ActGas, g_ActBrake, g_ActTurnLeft, g_ActTurnRight, g_ActHandBrake, g_ActSwitchView,
                    g_ActBackView, g_ActReturnToRoad, g_ActDriverInfo, g_ActRacersRating, g_MouseX, g_MouseY,
                    g_MouseLeftDown, g_TextEntryState, g_TypedChar);
};

const bool g_StartRecords = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StartRecords);
    return true;
}();
} // namespace
