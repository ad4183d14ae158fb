/*
 * Cars and pedestrians at chosen camera distances borrow sounds from the global audio manager, and
 * the tests check which slot names which owner and which plays the device recorded. Each test
 * begins with the pool sounds added and the manager started, and the cars it makes live as long as
 * the fixture. Lending happens in the Take and Play calls, while Update() starts engines and takes
 * back slots whose sound has ended or whose owner is too far away. A test about a finished sound
 * therefore calls Advance() first and then Update().
 */
#include "tests/audio/AudioFixture.h"

#include "actors/Vehicle.h"

#include <filesystem>
#include <memory>

namespace {

class AudioPoolsTest : public AudioFixture {
protected:
    // Slots identify an owner by its address, so each car is held through a pointer: it stays
    // where it is when the vector grows.
    std::vector<std::unique_ptr<CVehicle>> cars;

    void SetUp() override
    {
        // The pool sounds have to exist before Start(), because a manager started without them has
        // nothing to lend.
        AudioFixture::SetUp();
        AddPoolSounds();
        Start();
    }
    void TearDown() override
    {
        // The cars are destroyed with the fixture, after the base TearDown(). Clearing their sound
        // pointers first keeps them from holding on to sounds of a manager that is being taken
        // down.
        for (auto& car : cars)
            car->engineSound = car->skidSound = car->hornSound = nullptr;
        AudioFixture::TearDown();
    }
    CVehicle* Car(float distance, VehicleRole role = ROLE_TRAFFIC)
    {
        cars.push_back(std::make_unique<CVehicle>());
        CVehicle* car = cars.back().get();
        car->cameraDistance = distance;
        car->role = role;
        // The distance doubles as the x coordinate, so a recorded play can be matched to its car:
        // Car(20.0f) must sound at x = 20.
        car->centre[0] = distance;
        return car;
    }
    // Owners are compared by address. A result of 0 means that nothing in this pool is lent to the
    // owner.
    static int Owned(const SoundSlot* slots, int count, const CStaticObject* owner)
    {
        int n = 0;
        for (int i = 0; i < count; ++i)
            n += slots[i].owner == owner ? 1 : 0;
        return n;
    }
};

TEST_F(AudioPoolsTest, EnginesAreLentPerKindAndOnlyNearTheCamera)
{
    // Ten instances of a kind, the first free one each time.
    for (int i = 0; i < kEnginesPerKind; ++i) {
        CVehicle* car = Car(10.0f);
        EXPECT_EQ(g_AudioManager.TakeEngineSound(2, car), g_AudioManager.engines[2][i].sound);
    }
    // Kind 2 is used up while kind 3 still lends, so the kinds do not share instances. The range
    // for engines includes its limit: 50.0 gets a sound, 50.5 does not.
    EXPECT_EQ(g_AudioManager.TakeEngineSound(2, Car(10.0f)), nullptr);
    EXPECT_NE(g_AudioManager.TakeEngineSound(3, Car(10.0f)), nullptr);
    EXPECT_NE(g_AudioManager.TakeEngineSound(3, Car(50.0f)), nullptr);
    EXPECT_EQ(g_AudioManager.TakeEngineSound(3, Car(50.5f)), nullptr);
    // Valid kinds run from 0 to kEngineKinds - 1; the values just outside give null instead of
    // indexing past the table.
    EXPECT_EQ(g_AudioManager.TakeEngineSound(-1, Car(1.0f)), nullptr);
    EXPECT_EQ(g_AudioManager.TakeEngineSound(kEngineKinds, Car(1.0f)), nullptr);

    // Handing one back frees its slot for the next car.
    CVehicle* first = cars[0].get();
    // The loop above did not store the returned sounds in the cars. The pointer is set here so
    // that the null check below shows the release clearing the car's side as well as the slot's.
    first->engineSound = g_AudioManager.engines[2][0].sound;
    g_AudioManager.ReleaseEngineSound(2, first);
    EXPECT_EQ(first->engineSound, nullptr);
    EXPECT_EQ(g_AudioManager.engines[2][0].owner, nullptr);
    // The other slots of kind 2 are still held, so the new car can only get slot 0.
    EXPECT_EQ(g_AudioManager.TakeEngineSound(2, Car(5.0f)), g_AudioManager.engines[2][0].sound);
}

TEST_F(AudioPoolsTest, AnEngineFollowsItsCarAndIsLostBeyondTheRange)
{
    CVehicle* car = Car(20.0f);
    car->engineSound = g_AudioManager.TakeEngineSound(0, car);
    ASSERT_NE(car->engineSound, nullptr);
    // Volume and frequency are set after the slot was taken and still appear in the recorded play,
    // so the engine starts in Update() with the car's current values. The fraction of the
    // frequency is dropped: 30000.7 plays at 30000.
    car->engineVolume = 85.0f;
    car->engineFrequency = 30000.7f;
    g_AudioManager.Update();
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].name, "Data/Audio/E01.wav");
    EXPECT_EQ(Plays()[0].loop, 1);
    EXPECT_EQ(Plays()[0].frequency, 30000u);
    EXPECT_EQ(Plays()[0].volume, SoundAttenuation(85.0f, 100, 100.0f));
    EXPECT_FLOAT_EQ(Plays()[0].position.x, 20.0f);
    g_AudioManager.Update();
    EXPECT_EQ(Plays().size(), 1u); // still looping: not started again

    // Just past the lending limit, one Update() has to undo all three parts of the loan: the car's
    // pointer, the slot's owner and the playing sound.
    car->cameraDistance = 50.5f;
    g_AudioManager.Update();
    EXPECT_EQ(car->engineSound, nullptr);
    EXPECT_EQ(Owned(g_AudioManager.engines[0], kEnginesPerKind, car), 0);
    EXPECT_EQ(g_AudioManager.engines[0][0].sound->IsPlaying(), 0);
}

TEST_F(AudioPoolsTest, ImpactsTakeTheSlotsInTurnAndABusySlotMakesNoSound)
{
    CVehicle* car = Car(10.0f);
    g_GameTimer.gameClock = 123456.0;
    for (int i = 0; i < kImpactSlots; ++i)
        g_AudioManager.PlayImpact(90.0f, car);
    ASSERT_EQ(Plays().size(), static_cast<std::size_t>(kImpactSlots));
    EXPECT_EQ(Plays()[0].name, "Data/Audio/Imp01.wav");
    EXPECT_EQ(Plays()[19].name, "Data/Audio/Imp20.wav");
    EXPECT_EQ(Plays()[0].volume, SoundAttenuation(90.0f, 100, 100.0f));
    EXPECT_EQ(car->lastImpactTime, 123456u);
    // After the last slot the index wraps round to 0, which sets up the busy case that follows.
    EXPECT_EQ(g_AudioManager.impactIndex, 0);
    // Every slot still sounds: the next impact finds slot 0 playing.
    g_AudioManager.PlayImpact(90.0f, car);
    EXPECT_EQ(Plays().size(), static_cast<std::size_t>(kImpactSlots));
    // A busy slot ends the attempt: no other slot is searched, and the index stays put instead of
    // moving on to 1.
    EXPECT_EQ(g_AudioManager.impactIndex, 0);
    // Far away nothing is lent.
    Advance(1000);
    // Impacts leave their limit out, unlike engines: 50.0 is refused and 49.0 is played. The
    // refused call must not add a play, so the count rises by one over both calls.
    g_AudioManager.PlayImpact(90.0f, Car(50.0f));
    EXPECT_EQ(Plays().size(), static_cast<std::size_t>(kImpactSlots));
    g_AudioManager.PlayImpact(90.0f, Car(49.0f));
    EXPECT_EQ(Plays().size(), static_cast<std::size_t>(kImpactSlots) + 1);
}

TEST_F(AudioPoolsTest, PoliceSirensAlternateAndOtherHornsCycleTheFirstEight)
{
    std::vector<std::string> police, others;
    for (int i = 0; i < 4; ++i) {
        // Emptying the record before each honk makes entry 0 the horn that this call chose.
        g_AudioManager.device->ClearRecord();
        ASSERT_NE(g_AudioManager.PlayHorn(Car(5.0f, ROLE_POLICE)), nullptr);
        police.push_back(Plays().at(0).name);
        g_AudioManager.StopAll(); // let the slot go so the next car may take it
    }
    // Nine honks are one more than the cycle, so others[8] shows the return to the first horn. The
    // sirens before them did not move this cycle, since others[0] is still Hrn01.
    for (int i = 0; i < 9; ++i) {
        g_AudioManager.device->ClearRecord();
        ASSERT_NE(g_AudioManager.PlayHorn(Car(5.0f)), nullptr);
        others.push_back(Plays().at(0).name);
        g_AudioManager.StopAll();
    }
    EXPECT_EQ(police, (std::vector<std::string>{"Data/Audio/Hrn10.wav", "Data/Audio/Hrn11.wav", "Data/Audio/Hrn10.wav",
                                                "Data/Audio/Hrn11.wav"}));
    EXPECT_EQ(others.front(), "Data/Audio/Hrn01.wav");
    EXPECT_EQ(others[7], "Data/Audio/Hrn08.wav");
    EXPECT_EQ(others[8], "Data/Audio/Hrn01.wav");
}

TEST_F(AudioPoolsTest, OneShotsAreReturnedWhenTheyEndOrTheOwnerLeaves)
{
    CVehicle* car = Car(10.0f);
    // The caller stores the returned horn in the car; Update() later clears that pointer along
    // with the slot.
    car->hornSound = g_AudioManager.PlayHorn(car);
    ASSERT_NE(car->hornSound, nullptr);
    CVehicle* skidder = Car(10.0f);
    ASSERT_NE(g_AudioManager.PlaySkid(skidder), nullptr);
    CStaticObject pedestrian;
    pedestrian.cameraDistance = 49.0f;
    // The first argument picks the pool: 1 lends from femaleCries, 0 from maleCries. A cry at 49.0
    // is lent and one at 50.0 is refused, as with impacts.
    g_AudioManager.PlayCry(1, &pedestrian);
    EXPECT_EQ(Owned(g_AudioManager.femaleCries, kCrySlots, &pedestrian), 1);
    CStaticObject farPedestrian;
    farPedestrian.cameraDistance = 50.0f;
    g_AudioManager.PlayCry(0, &farPedestrian);
    EXPECT_EQ(Owned(g_AudioManager.maleCries, kCrySlots, &farPedestrian), 0);

    // The owner walks off: its cry goes at once.
    pedestrian.cameraDistance = 80.0f;
    g_AudioManager.Update();
    EXPECT_EQ(Owned(g_AudioManager.femaleCries, kCrySlots, &pedestrian), 0);
    // The same Update() leaves the horn alone, because its car is still at distance 10 and the
    // sound has not ended.
    EXPECT_EQ(Owned(g_AudioManager.horns, kHornSlots, car), 1);

    // The horn ends: its slot is free and the car may honk again.
    Advance(1000);
    g_AudioManager.Update();
    EXPECT_EQ(Owned(g_AudioManager.horns, kHornSlots, car), 0);
    EXPECT_EQ(car->hornSound, nullptr);
    EXPECT_EQ(Owned(g_AudioManager.skids, kSkidSlots, skidder), 0);
}

TEST_F(AudioPoolsTest, ReleasingAnOwnerFreesEverySlotItHeld)
{
    CVehicle* car = Car(10.0f);
    car->engineSound = g_AudioManager.TakeEngineSound(5, car);
    g_AudioManager.PlayImpact(100.0f, car);
    g_AudioManager.PlaySkid(car);
    g_AudioManager.PlayHorn(car);
    // Each pool has its own release call, and no Update() runs here, so the slots must be free as
    // soon as the calls return.
    g_AudioManager.ReleaseEngineSound(5, car);
    g_AudioManager.ReleaseImpactSounds(car);
    g_AudioManager.ReleaseSkidSounds(car);
    g_AudioManager.ReleaseHornSounds(car);
    EXPECT_EQ(car->engineSound, nullptr);
    EXPECT_EQ(Owned(g_AudioManager.engines[5], kEnginesPerKind, car), 0);
    EXPECT_EQ(Owned(g_AudioManager.impacts, kImpactSlots, car), 0);
    EXPECT_EQ(Owned(g_AudioManager.skids, kSkidSlots, car), 0);
    EXPECT_EQ(Owned(g_AudioManager.horns, kHornSlots, car), 0);
    // The impact had not played out, so the release has to stop the sound and not just forget the
    // owner.
    EXPECT_EQ(g_AudioManager.impacts[0].sound->IsPlaying(), 0);
}

TEST_F(AudioPoolsTest, MissingPoolFilesLeaveSlotsThatAreNeverLent)
{
    // The fixture has already started a manager with sounds. It is released and replaced by a
    // fresh one, and the archive is removed between closing and reopening the file system, so that
    // Init() finds no pool sounds.
    g_AudioManager.Release();
    g_AudioManager = CAudioManager();
    g_Files.Shutdown();
    std::filesystem::remove("Data/SD.pak");
    g_Files.Init();
    // Missing sounds do not make the start fail: Init() still returns 0.
    ASSERT_EQ(g_AudioManager.Init(nullptr), 0);
    CVehicle* car = Car(1.0f);
    EXPECT_EQ(g_AudioManager.TakeEngineSound(0, car), nullptr);
    EXPECT_EQ(g_AudioManager.PlayHorn(car), nullptr);
    EXPECT_EQ(g_AudioManager.PlaySkid(car), nullptr);
    // Nothing is checked after these two calls; they only have to get through slots that hold no
    // sound.
    g_AudioManager.PlayImpact(100.0f, car);
    g_AudioManager.Update();
}

TEST_F(AudioPoolsTest, VoicesPlayOnceAndFreeTheirSlotWhenDone)
{
    // The voice files are added while no manager is running, so the Start() below already sees
    // them.
    g_AudioManager.Release();
    g_AudioManager = CAudioManager();
    g_Files.Shutdown();
    for (int i = 1; i <= 12; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Data/Audio/Plc%02d.wav", i);
        AddLoose(name, 0.5f);
        if (i <= 5) {
            std::snprintf(name, sizeof(name), "Data/Audio/App%02d.wav", i);
            AddLoose(name, 0.5f);
        }
    }
    Start();
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 1);
    CGameSound* applause = g_AudioManager.voices[VOICE_APPLAUSE];
    ASSERT_NE(applause, nullptr);
    EXPECT_EQ(applause->buffer->volume, SoundAttenuation(90.0f, 100, 100.0f));
    g_AudioManager.PlayVoice(VOICE_APPLAUSE, 1); // busy: nothing
    EXPECT_EQ(g_AudioManager.voices[VOICE_APPLAUSE], applause);
    g_AudioManager.SetVoiceVolume(VOICE_APPLAUSE, 30.0f);
    EXPECT_EQ(applause->buffer->volume, SoundAttenuation(30.0f, 100, 100.0f));

    g_AudioManager.PlayVoice(VOICE_POLICE_RADIO, 1);
    CGameSound* radio = g_AudioManager.voices[VOICE_POLICE_RADIO];
    ASSERT_NE(radio, nullptr);
    // The radio's volume and pitch are checked as ranges, not as fixed values. The frequency may
    // rise by up to a quarter: a base of 20000 allows 20000 to 25000.
    EXPECT_GE(radio->buffer->volume, SoundAttenuation(70.0f, 100, 100.0f));
    EXPECT_LE(radio->buffer->volume, SoundAttenuation(90.0f, 100, 100.0f));
    EXPECT_GE(radio->buffer->GetFrequency(), radio->baseFrequency);
    EXPECT_LE(radio->buffer->GetFrequency(), radio->baseFrequency * 5 / 4);

    // A second argument of 0 ends the voice and empties its entry at once, without waiting for
    // Update().
    g_AudioManager.PlayVoice(VOICE_POLICE_RADIO, 0);
    EXPECT_EQ(g_AudioManager.voices[VOICE_POLICE_RADIO], nullptr);
    Advance(600);
    // The applause has played out by now, and its entry is emptied by this call.
    g_AudioManager.Update();
    EXPECT_EQ(g_AudioManager.voices[VOICE_APPLAUSE], nullptr);
    // Missing files leave the slot empty.
    g_AudioManager.PlayVoice(VOICE_BOOING, 1);
    EXPECT_EQ(g_AudioManager.voices[VOICE_BOOING], nullptr);
}

} // namespace
