// The pools of 3D sounds lent to cars and pedestrians near the camera, and the four voice slots.

#include "audio/AudioManager.h"

#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "game/GameTimer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One row of the load table: a pool, its size and the printf pattern that turns a slot number into
// a file name.
struct PoolFiles {
    SoundSlot* slots;
    int count;
    const char* stem;
};

// The rand() factor rand() % 101 × step + low, as the pools pick pitches and levels.
float RandomFactor(float step, float low) { return static_cast<float>(std::rand() % 101) * step + low; }

// Exactly 50 units is already too far to start a one-shot, while UpdatePools drops a playing one
// only beyond 50.
bool Near(const CStaticObject* owner) { return owner->cameraDistance < kPoolMaxDistance; }

// Position, velocity and volume are set before Play, so a borrowed sound does not start with the
// values of its last owner.
void PlayAt(CGameSound* sound, const CStaticObject* owner, int withVelocity, float volume)
{
    sound->SetPosition(owner->centre);
    if (withVelocity)
        sound->SetVelocity(owner->linearVelocity);
    sound->SetVolume(volume);
    sound->Play(0);
}

// Scales the sound's base frequency rather than its current one, so repeated loans don't add up. A
// base of 44100 with factor 0.9 gives 39690.
void Pitch(CGameSound* sound, float factor)
{
    sound->SetFrequency(static_cast<std::uint32_t>(static_cast<float>(sound->baseFrequency) * factor));
}

} // namespace

void CAudioManager::ClearPoolIndexes()
{
    cryIndex = impactIndex = skidIndex = hornIndex = 0;
    policeHornIndex = kPoliceHornFirst;
}

// Fills every pool with sounds that stay loaded between loans. A file that fails to load leaves a
// null sound in its slot, which is why the Play and Take methods test for it.
void CAudioManager::LoadSoundBanks()
{
    const PoolFiles pools[] = {
        {maleCries, kCrySlots, "Data/Audio/MS%02d.wav"}, {femaleCries, kCrySlots, "Data/Audio/FS%02d.wav"},
        {impacts, kImpactSlots, "Data/Audio/Imp%02d.wav"}, {skids, kSkidSlots, "Data/Audio/WhS%02d.wav"},
        {horns, kHornSlots, "Data/Audio/Hrn%02d.wav"},
    };
    ClearPoolIndexes();
    char name[64];
    for (const PoolFiles& pool : pools)
        for (int i = 0; i < pool.count; ++i) {
            // File numbers start at 1, so slot 0 of maleCries loads MS01.wav.
            std::snprintf(name, sizeof(name), pool.stem, i + 1);
            pool.slots[i] = {LoadSound(name, SOUND_3D, kPoolMinDistance, kPoolMaxDistance), nullptr};
        }
    for (int k = 0; k < kEngineKinds; ++k) {
        std::snprintf(name, sizeof(name), "Data/Audio/E%02d.wav", k + 1);
        // All ten slots of a kind load the same file, so up to ten cars with that engine can sound
        // at once.
        for (SoundSlot& slot : engines[k])
            slot = {LoadSound(name, SOUND_3D, kPoolMinDistance, kPoolMaxDistance), nullptr};
    }
}

// Unlike FreeSlot, this gives up the sounds themselves, so the pools stay silent until
// LoadSoundBanks runs again.
void CAudioManager::FreeSoundBanks()
{
    auto freePool = [this](SoundSlot* slots, int count) {
        for (int i = 0; i < count; ++i) {
            FreeSound(&slots[i].sound);
            slots[i].owner = nullptr;
        }
    };
    freePool(maleCries, kCrySlots);
    freePool(femaleCries, kCrySlots);
    freePool(impacts, kImpactSlots);
    freePool(skids, kSkidSlots);
    freePool(horns, kHornSlots);
    for (SoundSlot* kind : engines)
        freePool(kind, kEnginesPerKind);
    ClearPoolIndexes();
}

// Ends a loan: the sound is stopped but stays loaded for the next owner.
void CAudioManager::FreeSlot(SoundSlot& slot)
{
    if (slot.sound)
        slot.sound->Stop();
    slot.owner = nullptr;
}

// Both sexes share cryIndex. If the slot in turn is still playing, the cry is dropped and the
// index stays put, so the next call tries the same number.
void CAudioManager::PlayCry(int sex, CStaticObject* pedestrian)
{
    if (!g_Audio || !pedestrian)
        return;
    SoundSlot& slot = (sex == 0 ? maleCries : femaleCries)[cryIndex];
    if (!slot.sound || slot.sound->IsPlaying() || !Near(pedestrian))
        return;
    slot.owner = pedestrian;
    // Pitch factor from 0.9 to 1.525, and below a volume from 80 to 100.
    Pitch(slot.sound, RandomFactor(0.00625f, 0.9f));
    PlayAt(slot.sound, pedestrian, 0, RandomFactor(0.2f, 80.0f));
    cryIndex = cryIndex >= kCrySlots - 1 ? 0 : cryIndex + 1;
}

void CAudioManager::PlayImpact(float volume, CStaticObject* car)
{
    if (!g_Audio || !car)
        return;
    SoundSlot& slot = impacts[impactIndex];
    if (!slot.sound || slot.sound->IsPlaying() || !Near(car))
        return;
    slot.owner = car;
    // Stamped only when the impact is really played, not when it was too far away or the slot was
    // busy.
    car->lastImpactTime = g_GameTimer.GameMark();
    Pitch(slot.sound, RandomFactor(0.005f, 0.75f));
    PlayAt(slot.sound, car, 1, volume);
    impactIndex = impactIndex >= kImpactSlots - 1 ? 0 : impactIndex + 1;
}

// The returned sound is on loan. UpdatePools takes it back when it ends or the car gets too far
// away.
CGameSound* CAudioManager::PlaySkid(CVehicle* car)
{
    if (!g_Audio || !car)
        return nullptr;
    SoundSlot& slot = skids[skidIndex];
    if (!slot.sound || slot.sound->IsPlaying() || !Near(car))
        return nullptr;
    slot.owner = car;
    PlayAt(slot.sound, car, 0, 100.0f);
    skidIndex = skidIndex >= kSkidSlots - 1 ? 0 : skidIndex + 1;
    return slot.sound;
}

// Police cars alternate between slots 9 and 10, other cars cycle through 0 to 7. Unlike the other
// pools, the index moves on even when the horn is not played, so a busy slot is skipped on the
// next call.
CGameSound* CAudioManager::PlayHorn(CVehicle* car)
{
    if (!g_Audio || !car)
        return nullptr;
    const bool police = car->role == ROLE_POLICE;
    int index;
    if (police) {
        index = policeHornIndex;
        policeHornIndex = index > kPoliceHornFirst ? kPoliceHornFirst : index + 1;
    } else {
        index = hornIndex;
        hornIndex = index > 6 ? 0 : index + 1;
    }
    SoundSlot& slot = horns[index];
    if (!slot.sound || slot.sound->IsPlaying() || !Near(car))
        return nullptr;
    if (police)
        Pitch(slot.sound, RandomFactor(0.005f, 0.65f));
    slot.owner = car;
    PlayAt(slot.sound, car, 1, 100.0f);
    return slot.sound;
}

// Only reserves a slot by setting its owner. The sound is placed, tuned and started by the next
// UpdatePools. Returns null when all ten slots of the kind are lent or the car is beyond 50 units.
CGameSound* CAudioManager::TakeEngineSound(int kind, CVehicle* car)
{
    if (!g_Audio || !car || kind < 0 || kind >= kEngineKinds || car->cameraDistance > kPoolMaxDistance)
        return nullptr;
    // A slot whose file is missing is never lent.
    for (SoundSlot& slot : engines[kind])
        if (!slot.owner && slot.sound) {
            slot.owner = car;
            return slot.sound;
        }
    return nullptr;
}

void CAudioManager::ReleaseEngineSound(int kind, CVehicle* car)
{
    if (!car)
        return;
    // A valid kind is required, but all kinds are searched, so every engine slot the car holds is
    // given back.
    if (g_Audio && kind >= 0 && kind < kEngineKinds)
        for (SoundSlot* slots : engines)
            for (int i = 0; i < kEnginesPerKind; ++i)
                if (slots[i].owner == car)
                    FreeSlot(slots[i]);
    // Cleared even with audio off, so the car doesn't keep a sound it no longer owns.
    car->engineSound = nullptr;
}

void CAudioManager::ReleaseImpactSounds(CStaticObject* owner)
{
    if (!g_Audio || !owner)
        return;
    for (SoundSlot& slot : impacts)
        if (slot.owner == owner)
            FreeSlot(slot);
}

// One car may hold several skid slots at once, so the loop doesn't stop at the first match.
void CAudioManager::ReleaseSkidSounds(CVehicle* car)
{
    if (!g_Audio || !car)
        return;
    for (SoundSlot& slot : skids)
        if (slot.owner == car)
            FreeSlot(slot);
}

void CAudioManager::ReleaseHornSounds(CVehicle* car)
{
    if (!g_Audio || !car)
        return;
    for (SoundSlot& slot : horns)
        if (slot.owner == car)
            FreeSlot(slot);
}

// The sex must be the one given to PlayCry, since only that pool is searched.
void CAudioManager::ReleaseCrySounds(int sex, CStaticObject* pedestrian)
{
    if (!g_Audio || !pedestrian)
        return;
    for (SoundSlot& slot : sex == 0 ? maleCries : femaleCries)
        if (slot.owner == pedestrian)
            FreeSlot(slot);
}

// Moves lent sounds along with their owners and ends loans that are over. It reads through the
// owner pointers, so an owner must give back its slots through the Release methods before it is
// destroyed.
void CAudioManager::UpdatePools()
{
    // Pedestrians' cries and cars' impacts, skids and horns follow their owner while they play.
    auto followOneShots = [this](SoundSlot* slots, int count, int withVelocity, int horn) {
        for (int i = 0; i < count; ++i) {
            SoundSlot& slot = slots[i];
            if (!slot.owner)
                continue;
            // The cast holds because only PlayHorn sets owners in this pool, and it takes a
            // CVehicle.
            CVehicle* car = horn ? static_cast<CVehicle*>(slot.owner) : nullptr;
            const bool far = slot.owner->cameraDistance > kPoolMaxDistance;
            if (!far && slot.sound && slot.sound->IsPlaying()) {
                slot.sound->SetPosition(slot.owner->centre);
                if (withVelocity)
                    slot.sound->SetVelocity(slot.owner->linearVelocity);
                continue;
            }
            // The car's pointer is dropped before the slot is freed, or the car could go on
            // steering a horn lent to someone else. The comparison spares a newer horn from
            // another slot.
            if (car && car->hornSound == slot.sound)
                car->hornSound = nullptr;
            FreeSlot(slot);
        }
    };
    followOneShots(maleCries, kCrySlots, 0, 0);
    followOneShots(femaleCries, kCrySlots, 0, 0);
    followOneShots(impacts, kImpactSlots, 1, 0);
    followOneShots(skids, kSkidSlots, 0, 0);
    followOneShots(horns, kHornSlots, 1, 1);

    for (SoundSlot* slots : engines)
        for (int i = 0; i < kEnginesPerKind; ++i) {
            SoundSlot& slot = slots[i];
            if (!slot.owner)
                continue;
            CVehicle* car = static_cast<CVehicle*>(slot.owner);
            if (car->cameraDistance > kPoolMaxDistance) {
                if (car->engineSound == slot.sound)
                    car->engineSound = nullptr;
                FreeSlot(slot);
                continue;
            }
            // Needs no null test, because TakeEngineSound lends only slots that have a sound.
            CGameSound* sound = slot.sound;
            sound->SetPosition(car->centre);
            sound->SetVelocity(car->linearVelocity);
            sound->SetVolume(car->engineVolume);
            // Converting a negative float to an unsigned integer is undefined in C++, so the
            // frequency is held at 0 or above first.
            sound->SetFrequency(static_cast<std::uint32_t>(std::max(car->engineFrequency, 0.0f)));
            // Starts a newly lent engine, and restarts one that has stopped, this time looping.
            if (!sound->IsPlaying())
                sound->Play(1);
        }
}

// Ends all pool loans but keeps the pool sounds loaded, while music and ambient tracks are freed.
// Voices are not touched.
void CAudioManager::StopAll()
{
    if (!g_Audio)
        return;
    auto stopPool = [this](SoundSlot* slots, int count) {
        for (int i = 0; i < count; ++i)
            FreeSlot(slots[i]);
    };
    stopPool(maleCries, kCrySlots);
    stopPool(femaleCries, kCrySlots);
    stopPool(impacts, kImpactSlots);
    stopPool(skids, kSkidSlots);
    stopPool(horns, kHornSlots);
    for (SoundSlot* kind : engines)
        stopPool(kind, kEnginesPerKind);
    // Without this, the next UpdateMusic would see an empty slot and pick a new random track.
    // ambienceOn is left alone, so UpdateAmbience may start its tracks again.
    musicOn = 0;
    FreeSound(&music);
    FreeSound(&ambientSounds[0]);
    FreeSound(&ambientSounds[1]);
}

// --- voices -------------------------------------------------------------------------------------------

namespace {
// Indexed by VoiceCategory, so the order must match that enum.
constexpr const char* kVoiceFiles[4] = {"Data/Audio/App%02d.wav", "Data/Audio/Foo%02d.wav", "Data/Audio/Yea%02d.wav",
                                        "Data/Audio/Plc%02d.wav"};
} // namespace

// Sets the pointers to null without freeing them, so voices already loaded must go through
// FreeVoices first.
void CAudioManager::InitVoices()
{
    for (CGameSound*& v : voices)
        v = nullptr;
    // How many numbered files each category picks from: 01 to 05 here, 01 to 12 for the police
    // radio.
    voiceVariants[0] = voiceVariants[1] = voiceVariants[2] = 5;
    voiceVariants[3] = 12;
}

// A nonzero start plays a random variant, and zero stops and frees the voice. Each category holds
// one voice at a time.
void CAudioManager::PlayVoice(int category, int start)
{
    if (!g_Audio || category < 0 || category > 3)
        return;
    CGameSound*& slot = voices[category];
    if (!start) {
        if (slot)
            slot->Stop();
        FreeSound(&slot);
        return;
    }
    // A voice already in its slot is left to finish; the request is dropped, not queued.
    if (slot || voiceVariants[category] <= 0)
        return;
    char name[64];
    std::snprintf(name, sizeof(name), kVoiceFiles[category], std::rand() % voiceVariants[category] + 1);
    slot = LoadSound(name, SOUND_STEREO_MUSIC, 1.0f, 10.0f);
    if (!slot)
        return;
    if (category == VOICE_POLICE_RADIO) {
        // Volume from 70 to 90 and pitch factor from 1.0 to 1.25, so repeated radio calls sound
        // less alike.
        slot->SetVolume(RandomFactor(0.2f, 70.0f));
        Pitch(slot, RandomFactor(0.0025f, 1.0f));
    } else {
        slot->SetVolume(90.0f);
    }
    slot->Play(0);
}

void CAudioManager::SetVoiceVolume(int category, float percent)
{
    if (!g_Audio || category < 0 || category > 3 || !voices[category])
        return;
    voices[category]->SetVolume(percent);
}

// Freeing a finished voice empties its slot, and only then can PlayVoice start another in that
// category.
void CAudioManager::UpdateVoices()
{
    for (CGameSound*& v : voices)
        if (v && !v->IsPlaying()) {
            v->Stop();
            // v is a reference to the array entry, so FreeSound nulls the slot itself.
            FreeSound(&v);
        }
}

void CAudioManager::FreeVoices()
{
    for (CGameSound*& v : voices)
        FreeSound(&v);
}
