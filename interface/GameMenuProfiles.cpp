// The profile list and the name entry. A slot remembers the file it was listed from; the current profile
// is addressed by its file number (g_CurrentProfile + 1), so a gap left by a deletion never makes a slot
// load or save another profile's file.

#include "interface/GameMenu.h"

#include "engine/App.h"
#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/Primitives2D.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "game/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr D3DCOLOR kBlack = D3DCOLOR_ARGB(255, 0, 0, 0);

// Callback for WriteProfileFile; returns 1 only if the whole header was written. The newProfile
// mark is what later makes LoadProfile keep CONTINUE disabled.
int WriteNewHeader(std::int32_t file, void*)
{
    ProfileHeader header{};
    std::memcpy(header.playerName, g_PlayerName, sizeof header.playerName);
    header.newProfile = 1;
    return g_Files.Write(&header, sizeof header, 1, file) == 1;
}

} // namespace

// The limit is profileCount rather than the array size, because ScanProfiles does not clear old
// file names beyond the end of the list.
int CGameMenu::SlotFileNumber(int slot) const
{
    return slot >= 0 && slot < profileCount ? ProfileNumberOfName(profileFileNames[slot]) : 0;
}

// Rebuilds the list from the files in Save and makes its first profile the current one. A missing
// folder sets the error code, so the loop does not run and the list stays empty with DONE
// disabled.
void CGameMenu::ScanProfiles()
{
    for (CMenuButton& b : profileButtons) {
        std::snprintf(b.text, sizeof b.text, "-");
        b.enabled = 0;
    }
    profileCount = 0;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it("Save", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_directory(error) && ProfileNumberOfName(name.c_str()))
            names.push_back(name);
    }
    // The directory iterator promises no order. Sorting keeps the slots steady from scan to scan
    // and decides which files are listed when there are more than the slots can hold.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (profileCount == kMenuProfileSlots)
            break;
        ProfileHeader header;
        const FileHandle file = g_Files.Open(("Save/" + name).c_str(), kFileKindBinary);
        if (file == -1)
            continue;
        g_Files.Close(file);
        ReadProfileHeader(("Save/" + name).c_str(), &header); // a short header still lists its name
        CMenuButton& slot = profileButtons[profileCount];
        std::snprintf(slot.text, sizeof slot.text, "%s", header.playerName);
        slot.enabled = 1;
        std::snprintf(profileFileNames[profileCount], sizeof profileFileNames[0], "%s", name.c_str());
        ++profileCount;
    }
    doneProfileButton.enabled = profileCount > 0;
    // g_CurrentProfile is the file number less one, so a first slot holding file 3 gives 2; -1
    // means no profile.
    g_CurrentProfile = profileCount > 0 ? SlotFileNumber(0) - 1 : -1;
    NoteUnsavedGame({}); // a failed creation's note spoke of the game after it, not of what is picked now
}

// Takes only the player's name and the new-profile mark from the current file; the game itself is
// loaded when the start sequence finishes. If the file does not open, the name and CONTINUE stay
// as they were.
void CGameMenu::LoadProfile()
{
    if (g_CurrentProfile < 0)
        return;
    const std::string path = ProfilePath(g_CurrentProfile + 1);
    // Cleared so that the log does not report an error left by an earlier call.
    errno = 0;
    const FileHandle file = g_Files.Open(path.c_str(), kFileKindBinary);
    if (file == -1) {
        WriteFailureLog("Cannot read the profile %s", (path + ": " + SystemErrorText(errno)).c_str());
        ShowMessageBox("Could't load profile!", "LoadProfile() error!", 0);
        return;
    }
    g_Files.Close(file);
    ProfileHeader header;
    // A header that cannot be read whole counts as a new profile.
    const int whole = ReadProfileHeader(path.c_str(), &header);
    std::memcpy(g_PlayerName, header.playerName, sizeof header.playerName);
    continueButton.enabled = whole && header.newProfile == 0;
}

// Creates a file under the lowest free number, so with 1, 2 and 4 taken the new one is 3. The
// profile becomes current only after the write has succeeded.
void CGameMenu::CreateNewProfile()
{
    // The profile picked on the list belongs to another player: after a failed creation no profile is
    // current, so nothing this player does is saved over that player's file.
    const auto fail = [this](const std::string& why) {
        WriteFailureLog("Cannot create a profile: %s", why.c_str());
        g_CurrentProfile = -1;
        continueButton.enabled = 0;
        NoteUnsavedGame("no profile could be created (" + why + ")");
        ShowMessageBox("Could't create new profile!", "CreateNewProfile() error!", 0x30);
    };
    int number = 0;
    for (int n = 1; n <= kProfileSlotCount && !number; ++n) {
        std::error_code error;
        const bool taken = std::filesystem::exists(ProfilePath(n), error);
        // If it cannot be told whether the file exists, creation stops rather than risk writing
        // over a profile.
        if (error) {
            fail(ProfilePath(n) + ": " + error.message());
            return;
        }
        if (!taken)
            number = n;
    }
    if (!number) {
        fail("all ten profiles are taken");
        return;
    }
    std::string why;
    if (!WriteProfileFile(number, WriteNewHeader, nullptr, &why)) {
        fail(why);
        return;
    }
    g_CurrentProfile = number - 1;
    NoteUnsavedGame({});
    // Only the count grows here; the slot's text and file name are filled in by the next
    // ScanProfiles.
    ++profileCount;
    continueButton.enabled = 0;
    SaveConfig();
}

// Finds the slot by file number, not by position, and removes the file it was listed from. The
// rescan then selects the first profile left.
void CGameMenu::DeleteProfile()
{
    if (g_CurrentProfile < 0)
        return;
    for (int i = 0; i < profileCount; ++i)
        if (SlotFileNumber(i) == g_CurrentProfile + 1)
            g_Files.RemoveFile(("Save/" + std::string(profileFileNames[i])).c_str());
    ScanProfiles();
}

void CGameMenu::UpdateProfileScreen()
{
    for (int i = 0; i < kMenuProfileSlots; ++i)
        if (profileButtons[i].WasClicked() && SlotFileNumber(i))
            g_CurrentProfile = SlotFileNumber(i) - 1;
    if (doneProfileButton.WasClicked() && g_CurrentProfile != -1) {
        LoadProfile();
        SetMenuState(MENU_MAIN);
        return;
    }
    if (newProfileButton.WasClicked()) {
        SetMenuState(MENU_ENTER_NAME);
        return;
    }
    if (deleteProfileButton.WasClicked())
        DeleteProfile();
}

void CGameMenu::UpdateNameScreen()
{
    const std::size_t length = std::strlen(g_PlayerName);
    if (g_TextEntryState == TEXT_ENTRY_TYPING) {
        // At most 15 characters are accepted, which puts the terminator at index 15. The width is
        // tested before the character is added, so the last one may carry the name past 300.
        if (g_TypedChar != 0 && font.FindGlyph(g_TypedChar) != CFont::kNoGlyph && length < 15 &&
            font.GetTextWidth(g_PlayerName, 0.75f, 0) < 300.0f) {
            g_PlayerName[length] = g_TypedChar;
            g_PlayerName[length + 1] = 0;
        }
        g_TypedChar = 0;
    }
    if (g_TextEntryState == TEXT_ENTRY_BACKSPACE) {
        if (const std::size_t n = std::strlen(g_PlayerName))
            g_PlayerName[n - 1] = 0;
        // Back to typing after one deletion, so each backspace removes one character.
        g_TextEntryState = TEXT_ENTRY_TYPING;
    } else if (g_TextEntryState == TEXT_ENTRY_ESCAPE) {
        g_TextEntryState = TEXT_ENTRY_TYPING;
    }
    doneNameButton.enabled = g_PlayerName[0] != 0;
    if (doneNameButton.WasClicked() && g_PlayerName[0]) {
        g_TextEntryState = TEXT_ENTRY_NONE;
        g_TypedChar = 0;
        // The main screen follows even if creation failed; no profile is current then and CONTINUE
        // is disabled.
        CreateNewProfile();
        SetMenuState(MENU_MAIN);
        return;
    }
    // Without profiles there is no way back, as the profile screen would send the player here
    // again.
    if (profileCount != 0 && (backButton.WasClicked() || g_KeyEscape)) {
        g_KeyEscape = 0;
        g_TextEntryState = TEXT_ENTRY_NONE;
        g_TypedChar = 0;
        SetMenuState(MENU_SELECT_PROFILE);
    }
}

void CGameMenu::DrawProfileScreen()
{
    const char* heading = "SELECT PROFILE:";
    font.PrintGlowText(600.0f - font.GetTextWidth(heading, 0.6f, 0) / 2.0f, 195.0f, heading,
                       D3DCOLOR_ARGB(255, 255, 255, 204), kBlack, 0.6f);
    for (int i = 0; i < kMenuProfileSlots; ++i) {
        CMenuButton& slot = profileButtons[i];
        slot.Draw();
        // The enabled test matters when g_CurrentProfile is -1: the sum is then 0, which is also
        // the file number of an empty slot.
        const bool current = slot.enabled && SlotFileNumber(i) == g_CurrentProfile + 1;
        const D3DCOLOR bar = current ? D3DCOLOR_ARGB(255, 100, 100, 0) : D3DCOLOR_ARGB(255, 50, 0, 0);
        const D3DCOLOR none = D3DCOLOR_ARGB(255, 0, 0, 0);
        // The bar is two mirrored halves meeting at the slot's centre. Black adds nothing in
        // additive drawing, so the colour fades out 150 to either side.
        DrawAdditiveRectGradient(slot.x - 150.0f, slot.y - 10.0f, slot.x, slot.y + 10.0f, none, none, bar, bar, -1);
        DrawAdditiveRectGradient(slot.x, slot.y - 10.0f, slot.x + 150.0f, slot.y + 10.0f, bar, bar, none, none, -1);
    }
    doneProfileButton.Draw();
    newProfileButton.Draw();
    deleteProfileButton.Draw();
}

void CGameMenu::DrawNameScreen()
{
    const char* heading = "ENTER YOUR NAME:";
    font.PrintGlowText(600.0f - font.GetTextWidth(heading, 0.6f, 0) / 2.0f, 295.0f, heading,
                       D3DCOLOR_ARGB(255, 255, 255, 204), kBlack, 0.6f);
    DrawRect(420.0f, 335.0f, 780.0f, 420.0f, D3DCOLOR_ARGB(128, 0, 0, 0), -1);
    DrawRectFrame(420.0f, 335.0f, 780.0f, 420.0f, D3DCOLOR_ARGB(255, 255, 128, 0));
    const float w = font.GetTextWidth(g_PlayerName, 0.75f, 0);
    font.PrintGlowText(600.0f - w / 2.0f, 360.0f, g_PlayerName, D3DCOLOR_ARGB(255, 255, 128, 0), kBlack, 0.75f);
    // The caret's brightness climbs from 55 to 254 every half second and drops back. It stands 10
    // to the right of the centred name, whose end lies at 600 + w / 2.
    const int v = 55 + static_cast<int>(static_cast<float>(g_GameTimer.RealMark() % 500u) * 0.4f);
    DrawBevelRect(610.0f + w / 2.0f, 370.0f, 620.0f + w / 2.0f, 390.0f, D3DCOLOR_ARGB(255, v, v, 0));
    doneNameButton.Draw();
    if (profileCount != 0)
        backButton.Draw();
}
