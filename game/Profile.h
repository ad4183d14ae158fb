#pragma once
// The player's profile files "Save/ProfileNN.sav": the header the profile list writes and reads, and the
// whole saved game (CGame::SaveGame, CGame::LoadProfile in game/GameProfile.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kProfileSlotCount = 10;
constexpr std::size_t kProfileHeaderSize = 20;
constexpr std::size_t kProfileStatsSize = 52;
constexpr std::size_t kProfileCarHeadSize = 156;
constexpr std::size_t kProfileDeformRecordSize = 40;
constexpr std::size_t kProfileTimerSize = 32;
constexpr std::size_t kProfileHistorySize = 256;
// Everything but the path's n characters and the k deformation records.
constexpr std::size_t kProfileFixedSize = kProfileHeaderSize + kProfileStatsSize + 4 + 1 + kProfileCarHeadSize + 4 +
                                          kProfileTimerSize + kProfileHistorySize;
static_assert(kProfileFixedSize == 525);

struct ProfileHeader {
    char playerName[16];
    std::int32_t newProfile; // 1 while no game has been saved to it
};
static_assert(sizeof(ProfileHeader) == kProfileHeaderSize);

// Index of the current profile slot, -1 none.
extern std::int32_t g_CurrentProfile;

// "Save/ProfileNN.sav" for a file number 1..99.
std::string ProfilePath(int number);
// The file number of a name of the form "ProfileNN.sav" (01..10), else 0.
int ProfileNumberOfName(const char* name);
// 1 when the path names one of the player's car models.
int IsProfileCarModel(const char* path);
// The header of a profile file; 0 when it cannot be read whole. The name is always terminated.
int ReadProfileHeader(const char* path, ProfileHeader* header);
// Writes a file through "<path>.tmp", checked, flushed and renamed over the old one; on any failure the old
// file stays as it was and 0 is returned, with the system's error number in *error when it is given. The
// writer returns 0 when one of its writes failed.
int WriteFileSafely(const char* path, int (*writer)(std::int32_t file, void* context), void* context,
                    int* error = nullptr);
// Writes profile file number 1..10 through WriteFileSafely, making the Save folder first. 0 on failure, with
// *why (when given) naming what could not be written and the system's reason.
int WriteProfileFile(int number, int (*writer)(std::int32_t file, void* context), void* context, std::string* why);

// After a profile could not be created the game goes on without one. Why is kept here until the first save
// that cannot be made takes it to tell the player (once); empty when there is nothing to tell.
void NoteUnsavedGame(const std::string& why);
std::string TakeUnsavedNotice();
