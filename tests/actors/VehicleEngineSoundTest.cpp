// The engine sound of the driving model: pitch and level from speed, gear and throttle, carried to the
// pooled sound by the audio update.

#include "actors/Vehicle.h"
#include "tests/audio/AudioFixture.h"

#include <cmath>

namespace {

// Steps a bare car's engine at set speeds and throttles and checks the frequency and volume that
// result, on the car and in the pooled sound. SetUp starts the audio first and then fills in the
// car's fields by hand, with no model loaded. Each test goes through Drive, which sets the global
// frame time and calls UpdateEngine; the pool test also runs the audio manager's Update.
class VehicleEngineSoundTest : public AudioFixture {
protected:
    CVehicle car;

    void SetUp() override
    {
        AudioFixture::SetUp();
        AddPoolSounds();
        Start();
        car.engineSoundKind = 3;
        car.cameraDistance = 10.0f;
        car.maxEngineForce = 1e9f;
        car.power = 200.0f;
        car.physicsEnabled = 0;
    }
    void TearDown() override
    {
        // The car is a fixture member and outlives this call, so it lets go of the pool's sound
        // before the audio is torn down.
        car.engineSound = nullptr;
        AudioFixture::TearDown();
    }
    // Engine steps with the throttle held at the given speed.
    void Drive(float speed, float throttle, float seconds, float step = 0.05f)
    {
        g_GameTimer.frameTime = step;
        for (float t = 0.0f; t < seconds; t += step) {
            // Both inputs are written for every step, since a step can leave the throttle at 0, as
            // the audio-off test shows.
            car.speedKmh = speed;
            car.throttle = throttle;
            car.UpdateEngine();
        }
    }
};

struct EngineCase {
    const char* what;
    float speed, throttle, power, engineForce;
    float level; // the expected engine level 0..1
};

const EngineCase kEngineCases[] = {
    {"idle without throttle", 30, 0, 200, 0, 0.0f},
    {"first gear", 10, 2000, 200, 0, 0.025f + 0.5f},
    {"second gear", 30, 2000, 200, 0, 0.075f + 0.5f},
    {"revving at a standstill", 0.5f, 2000, 200, 600, 1.0f},
    {"top of the range", 130, 2000, 200, 0, 1.0f},
    {"no power sounds by its gear alone", 30, 2000, 0, 0, 0.5f},
    {"a tiny power too", 30, 2000, 1e-12f, 0, 0.5f},
};

TEST_F(VehicleEngineSoundTest, PitchAndLevelFollowSpeedAndGear)
{
    for (const EngineCase& c : kEngineCases) {
        SCOPED_TRACE(c.what);
        // Taking the sound anew makes the first step start at the base frequency, whatever pitch
        // the previous row ended on.
        g_AudioManager.ReleaseEngineSound(car.engineSoundKind, &car);
        car.power = c.power;
        car.engineForce = c.engineForce;
        Drive(c.speed, c.throttle, 0.05f);
        ASSERT_NE(car.engineSound, nullptr);
        const float base = static_cast<float>(car.engineSound->baseFrequency);
        EXPECT_FLOAT_EQ(car.engineFrequency, base);
        Drive(c.speed, c.throttle, 2.0f);
        EXPECT_TRUE(std::isfinite(car.engineFrequency));
        EXPECT_NEAR(car.engineFrequency, (c.level * 0.75f + 1.0f) * base, 1.0f);
        EXPECT_NEAR(car.engineVolume, c.level * 30.0f + 70.0f, 1e-3f);
    }
}

TEST_F(VehicleEngineSoundTest, TheGearChangeDropsAtOnceAndThePitchRisesSmoothly)
{
    Drive(39.0f, 2000, 2.0f); // high in second gear
    ASSERT_NE(car.engineSound, nullptr);
    const float base = static_cast<float>(car.engineSound->baseFrequency);
    const float high = car.engineFrequency;
    EXPECT_GT(high, 1.7f * base);
    Drive(41.0f, 2000, 0.016f, 0.016f); // into third
    const float low = car.engineFrequency;
    EXPECT_LT(low, 1.2f * base);
    // Rising is bounded by 40000 Hz a second.
    Drive(59.0f, 2000, 0.05f);
    EXPECT_NEAR(car.engineFrequency - low, 40000.0f * 0.05f, 1.0f);
}

TEST_F(VehicleEngineSoundTest, ThePoolPlaysTheEngineAtTheCarsPitchAndLosesItFarAway)
{
    Drive(30.0f, 2000, 2.0f);
    ASSERT_NE(car.engineSound, nullptr);
    g_AudioManager.Update();
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].name, "Data/Audio/E04.wav");
    EXPECT_EQ(Plays()[0].loop, 1);
    EXPECT_EQ(Plays()[0].frequency, static_cast<DWORD>(car.engineFrequency));
    EXPECT_EQ(Plays()[0].volume, SoundAttenuation(car.engineVolume, 100, 100.0f));

    car.cameraDistance = 50.0f;
    Drive(30.0f, 2000, 0.05f);
    EXPECT_EQ(car.engineSound, nullptr);
    // The limit itself is already too far: 50 loses the sound, 49 takes one again.
    car.cameraDistance = 49.0f;
    Drive(30.0f, 2000, 0.05f);
    EXPECT_EQ(car.engineSound, g_AudioManager.engines[3][0].sound);
}

TEST_F(VehicleEngineSoundTest, WithAudioOffTheCarTakesNoSound)
{
    g_Audio = 0;
    Drive(30.0f, 2000, 0.2f);
    EXPECT_EQ(car.engineSound, nullptr);
    EXPECT_EQ(car.throttle, 0.0f);
    g_Audio = 1;
}

} // namespace
