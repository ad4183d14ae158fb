// The menu's profile list: up to ten profile files (the input cut into parts, part i being
// "Save/ProfileNN.sav" for NN = i + 1; an empty part leaves its file out), listed by their headers, each
// chosen in turn as the menu's current profile and the list and name screens drawn with its name.

#include "fuzz/FuzzSupport.h"

#include "game/PlayerStats.h"
#include "game/Profile.h"
#include "interface/GameMenu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::SetupWithGameData();
    static const int menu = g_Menu.Init();
    (void)menu;
    std::error_code ec;
    std::filesystem::remove_all("Save", ec);
    std::filesystem::create_directory("Save", ec);
    const std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, kProfileSlotCount);
    for (int i = 0; i < kProfileSlotCount; ++i) {
        const fuzz::Bytes& part = parts[static_cast<std::size_t>(i)];
        if (!part.empty())
            fuzz::WriteFile(ProfilePath(i + 1), part.data(), part.size());
    }
    g_Menu.ScanProfiles();
    g_Menu.shown = 1;
    for (int slot = 0; slot < g_Menu.profileCount; ++slot) {
        g_CurrentProfile = g_Menu.SlotFileNumber(slot) - 1;
        g_Menu.LoadProfile();
        for (MenuScreen screen : {MENU_SELECT_PROFILE, MENU_ENTER_NAME}) {
            g_Menu.screen = screen;
            g_Menu.Render();
        }
    }
    g_Menu.shown = 0;
    g_Menu.screen = MENU_CLOSED;
    g_CurrentProfile = -1;
    return 0;
}
