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
