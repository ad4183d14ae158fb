/*
 * Synthesises effects, crowds, interface sounds, music and ambience as float samples, and packs
 * samples into 16-bit PCM WAV bytes. The Synth functions share one path: Voiced, Bell or Noise
 * makes raw material, Biquad colours it, Envelope or an exponential decay shapes it, MixInto
 * layers it, and Normalize or LevelTo sets the final level. Functions that need randomness seed
 * their own Rng from a base number plus their arguments. Draws are consumed in sequence, so
 * adding, removing or lengthening one noise source changes everything drawn after it.
 */
#include "tools/writers/SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDt = 1.0f / kSoundRate;

// Lowest byte first, as WAV requires: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the characters without the terminating zero, so a four-letter chunk name takes exactly
// four bytes.
void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (; *tag; ++tag)
        out.push_back(static_cast<std::uint8_t>(*tag));
}

// A small deterministic generator; each sound seeds its own.
class Rng {
public:
    // A xorshift state of zero would stay zero for good; the added constant keeps seed 0 away from
    // it, and the multiplication spreads neighbouring seeds apart.
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216, just
    // under 1.
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; } // 0..1
    float Noise() { return Unit() * 2.0f - 1.0f; }
    float Range(float a, float b) { return a + (b - a) * Unit(); }

private:
    std::uint32_t state_;
};

// RBJ biquad.
class Biquad {
public:
    static Biquad BandPass(float hz, float q) { return Make(hz, q, 0); }
    static Biquad LowPass(float hz, float q = 0.7071f) { return Make(hz, q, 1); }
    static Biquad HighPass(float hz, float q = 0.7071f) { return Make(hz, q, 2); }
    // Each call advances the filter's memory by one sample, so one object must see one signal, in
    // order. Separate signals or parallel bands need separate objects.
    float operator()(float x)
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value has to be moved before the newer one overwrites its source.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void Run(Signal& s)
    {
        for (float& v : s)
            v = (*this)(v);
    }

private:
    // The default coefficients pass the input through unchanged; the four history values start at
    // zero, as if silence came before.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad Make(float hz, float q, int kind)
    {
        Biquad f;
        // The frequency is held to 0.45 of the sample rate, short of the half-rate limit where
        // sin(w), and with it alpha, reaches zero.
        const float w = kTwoPi * std::min(hz, kSoundRate * 0.45f) / kSoundRate;
        const float alpha = std::sin(w) / (2.0f * q);
        const float c = std::cos(w);
        float b0 = 0, b1 = 0, b2 = 0;
        // The band-pass has a gain of 1 at its centre, the low-pass 1 at zero hertz and the
        // high-pass 1 at half the sample rate.
        if (kind == 0) {
            b0 = alpha;
            b2 = -alpha;
        } else if (kind == 1) {
            b0 = b2 = (1 - c) / 2;
            b1 = 1 - c;
        } else {
            b0 = b2 = (1 + c) / 2;
            b1 = -(1 + c);
        }
        // Dividing by a0 here lets the per-sample formula leave it out.
        const float a0 = 1 + alpha;
        f.b0 = b0 / a0;
        f.b1 = b1 / a0;
        f.b2 = b2 / a0;
        f.a1 = -2 * c / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
};

Signal Silence(float seconds) { return Signal(static_cast<std::size_t>(seconds * kSoundRate), 0.0f); }

void Normalize(Signal& s, float peak)
{
    // A silent or empty signal has a peak of zero and is left as it is, which avoids dividing by
    // zero.
    const float p = PeakOf(s);
    if (p > 0.0f)
        for (float& v : s)
            v *= peak / p;
}

// Scales to an RMS level; peaks above `ceiling` are rounded off softly rather than clipped.
void LevelTo(Signal& s, float rms, float ceiling)
{
    const float r = RmsOf(s);
    if (r <= 0.0f)
        return;
    for (float& v : s) {
        v *= rms / r;
        if (std::fabs(v) > 0.5f * ceiling) {
            // Below half the ceiling samples pass unchanged; above it tanh squeezes them into the
            // remaining half. With ceiling 0.9 the knee is 0.45, so a scaled sample of 0.9 has
            // over = 1 and becomes 0.45 + 0.45 * 0.76, about 0.79. The final RMS therefore lands
            // slightly under the target when peaks are bent.
            const float knee = 0.5f * ceiling;
            const float over = (std::fabs(v) - knee) / knee;
            v = std::copysign(knee + knee * std::tanh(over), v);
        }
    }
}

// Linear fade in and out at the ends (seconds).
void FadeEnds(Signal& s, float in, float out)
{
    const std::size_t n = s.size();
    // Fade lengths are capped at the signal's length, so short clips stay in bounds. A zero length
    // skips its loop and its division. Where the two fades overlap, both factors apply.
    const std::size_t a = std::min(n, static_cast<std::size_t>(in * kSoundRate));
    const std::size_t r = std::min(n, static_cast<std::size_t>(out * kSoundRate));
    for (std::size_t i = 0; i < a; ++i)
        s[i] *= static_cast<float>(i) / static_cast<float>(a);
    for (std::size_t i = 0; i < r; ++i)
        s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(r);
}

// The destination keeps its length: whatever runs past its end is dropped, and a negative start
// time counts as zero.
void MixInto(Signal& dst, const Signal& src, float at, float gain)
{
    const std::size_t start = static_cast<std::size_t>(std::max(at, 0.0f) * kSoundRate);
    for (std::size_t i = 0; i < src.size() && start + i < dst.size(); ++i)
        dst[start + i] += src[i] * gain;
}

// A band-limited sawtooth-like tone with a frequency contour: harmonics up to `ceiling` Hz, 1/h^tilt.
Signal Voiced(float seconds, float ceiling, float tilt, const auto& frequencyAt)
{
    Signal s = Silence(seconds);
    // Entry 0 is a filler so that harmonic h can be looked up at index h.
    std::vector<float> rolloff(1, 1.0f); // h^tilt for harmonic h, the same for every sample
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        const float f = frequencyAt(t);
        // Adding up frequency step by step keeps the wave continuous while the pitch moves;
        // computing the phase as frequency times t would make it jump during sweeps.
        phase += f * kDt;
        // Dropping whole cycles keeps the float precise and does not disturb the harmonics, since
        // each is a whole multiple of the phase.
        phase -= std::floor(phase);
        // Harmonics fade out over the last fifth below the ceiling, so a sweep never switches one on at once.
        const int harmonics = std::max(1, static_cast<int>(ceiling / std::max(f, 1.0f)));
        // The table grows only when a lower pitch lets more harmonics fit, so pow is not repeated
        // for each sample.
        while (static_cast<int>(rolloff.size()) <= harmonics)
            rolloff.push_back(std::pow(static_cast<float>(rolloff.size()), tilt));
        float v = 0.0f;
        for (int h = 1; h <= harmonics; ++h) {
            // At 340 Hz under a 5000 Hz ceiling there are 14 harmonics: the 11th, at 3740 Hz, is
            // at full strength, the 12th gets 0.92 and the 14th, at 4760 Hz, gets 0.24. The
            // fundamental is exempt, so a tone above the ceiling still sounds.
            const float taper = h == 1 ? 1.0f : std::min(1.0f, (ceiling - f * static_cast<float>(h)) / (0.2f * ceiling));
            v += taper * std::sin(kTwoPi * phase * static_cast<float>(h)) / rolloff[static_cast<std::size_t>(h)];
        }
        s[i] = v;
    }
    return s;
}

// Attack, hold and release envelope over the signal.
void Envelope(Signal& s, float attack, float release)
{
    const float total = static_cast<float>(s.size()) * kDt;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        float e = 1.0f;
        if (t < attack)
            e = t / attack;
        // When a clip is shorter than attack plus release, the smaller of the two ramps wins, so
        // neither end starts or stops abruptly.
        if (total - t < release)
            e = std::min(e, (total - t) / release);
        s[i] *= std::max(e, 0.0f);
    }
}

// A vowel: a voiced tone through formant band-passes.
Signal Vowel(float seconds, const auto& frequencyAt, std::initializer_list<float> formants, float q)
{
    // The formant filters run side by side on the same source and their outputs are summed. In
    // series, each narrow band would remove what the others let through.
    Signal source = Voiced(seconds, 5000.0f, 1.0f, frequencyAt);
    Signal out(source.size(), 0.0f);
    for (float f : formants) {
        // A new filter for each formant, because each needs its own history.
        Biquad band = Biquad::BandPass(f, q);
        for (std::size_t i = 0; i < source.size(); ++i)
            out[i] += band(source[i]);
    }
    return out;
}

// Takes one draw per sample, so the length of the noise decides where later draws in the same
// stream begin.
Signal Noise(float seconds, Rng& rng)
{
    Signal s = Silence(seconds);
    for (float& v : s)
        v = rng.Noise();
    return s;
}

// An exponentially decaying sine with inharmonic partials: bells, coins, chimes.
Signal Bell(float hz, float seconds, float decay)
{
    Signal s = Silence(seconds);
    // Ratios that are not whole numbers give the metallic colour; Voiced, with its whole
    // multiples, cannot produce it.
    const float partials[] = {1.0f, 2.76f, 5.4f};
    const float gains[] = {1.0f, 0.4f, 0.15f};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        float v = 0.0f;
        for (int p = 0; p < 3; ++p)
            v += gains[p] * std::sin(kTwoPi * hz * partials[p] * t) * std::exp(-t / (decay / partials[p]));
        // Higher partials die sooner: with decay 0.25 the 5.4 partial has a time constant of about
        // 0.046 s. The 2 ms ramp softens the strike.
        s[i] = v * std::min(1.0f, t / 0.002f);
    }
    return s;
}

// Note 69 is 440 Hz and 12 notes make an octave, so note 60 comes out near 261.6 Hz.
float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

} // namespace

float PeakOf(const Signal& s)
{
    float p = 0.0f;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

float RmsOf(const Signal& s)
{
    // Summed in double, so that small squares are not lost against a large running total in long
    // clips.
    double sum = 0.0;
    for (float v : s)
        sum += static_cast<double>(v) * v;
    return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

// Samples are written in the order given, so for more than one channel they must already be
// interleaved.
std::vector<std::uint8_t> WriteWav(const Signal& samples, int rate, int channels)
{
    std::vector<std::uint8_t> out;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: the 44 header bytes less 8 make 36.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVEfmt ");
    // A format block of 16 bytes, followed by format code 1 for plain PCM.
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(channels));
    PutU32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame; both use two bytes per sample and must agree with
    // the 16-bit depth written next.
    PutU32(out, static_cast<std::uint32_t>(rate * channels * 2));
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (float v : samples) {
        // Clamping comes before scaling because a value beyond 1 would not fit 16 bits. Full scale
        // maps to 32767 and -32767.
        const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        PutU16(out, static_cast<std::uint16_t>(q));
    }
    return out;
}

Signal SynthEngine(int kind)
{
    // Whole hertz over exactly one second: every partial and the noise's envelope repeat seamlessly.
    static constexpr int kBase[8] = {32, 36, 40, 44, 48, 52, 30, 56};
    // Only the table index is clamped; the seed, the tilt and the noise band below use the kind as
    // given.
    const int f0 = kBase[std::clamp(kind, 0, 7)];
    Rng rng(100 + static_cast<std::uint32_t>(kind));
    Signal s = Silence(1.0f);
    // Random starting phases keep the 16 partials from all peaking at the same instant. They are
    // drawn before the noise, from the same stream.
    float phases[16];
    for (float& p : phases)
        p = rng.Unit();
    const float tilt = 0.8f + 0.1f * static_cast<float>(kind % 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        float v = 0.0f;
        for (int h = 1; h <= 16; ++h) {
            // Even harmonics carry the firing of a four-cylinder engine.
            const float a = (h % 2 == 0 ? 1.0f : 0.45f) / std::pow(static_cast<float>(h), tilt);
            v += a * std::sin(kTwoPi * (static_cast<float>(f0 * h) * t + phases[h - 1]));
        }
        // The loudness modulation also runs at f0, a whole number of cycles in the second, so it
        // closes at the loop point too.
        s[i] = v * (1.0f + 0.25f * std::sin(kTwoPi * static_cast<float>(f0) * t));
    }
    // Combustion noise pulsing with the firing; filtered circularly so the loop has no seam.
    Signal noise = Noise(1.0f, rng);
    Biquad band = Biquad::BandPass(900.0f + 60.0f * static_cast<float>(kind), 0.8f);
    // The first pass discards its output and only fills the filter's history with the end of the
    // noise. The second pass then starts as if the loop had already been playing.
    for (float v : noise)
        band(v);
    for (float& v : noise)
        v = band(v);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        // The absolute sine peaks twice per f0 cycle, so a 32 Hz base gives 64 bursts a second, in
        // step with the second harmonic. The fourth power narrows them into pulses.
        const float pulse = std::pow(std::fabs(std::sin(kPi * 2.0f * static_cast<float>(f0) * t)), 4.0f);
        s[i] += noise[i] * pulse * 0.9f;
    }
    Normalize(s, 0.7f);
    return s;
}

Signal SynthHorn(int variant)
{
    const float f1 = 340.0f + 30.0f * static_cast<float>(variant);
    // A ratio of 1.26 is close to four semitones, a major third.
    const float f2 = f1 * 1.26f;
    const float seconds = 0.45f + 0.06f * static_cast<float>(variant % 4);
    Signal a = Voiced(seconds, 5000.0f, 1.0f, [&](float) { return f1; });
    Signal b = Voiced(seconds, 5000.0f, 1.0f, [&](float) { return f2; });
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    Biquad body = Biquad::BandPass(1800.0f, 0.9f);
    Signal bright = a;
    body.Run(bright);
    // The dry chord stays at about a third beneath the band around 1800 Hz, which keeps some body
    // under the bright part.
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = 0.35f * a[i] + bright[i];
    Envelope(a, 0.012f, 0.05f);
    Normalize(a, 0.7f);
    return a;
}

Signal SynthSiren(int variant)
{
    // Odd variants yelp and even ones wail. The yelp is a triangle from 750 to 1300 Hz and back
    // every 0.2 s, eight whole times in 1.6 s. The wail makes one smooth rise from 650 to 1200 Hz
    // and back, so either kind ends on the pitch it began with.
    const bool yelp = variant % 2 == 1;
    const float seconds = yelp ? 1.6f : 2.0f;
    Signal s = Voiced(seconds, 4000.0f, 1.6f, [&](float t) {
        if (yelp) {
            const float x = std::fmod(t, 0.2f) / 0.2f;
            return 750.0f + 550.0f * (x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x);
        }
        return 650.0f + 550.0f * (0.5f - 0.5f * std::cos(kTwoPi * t / seconds));
    });
    Envelope(s, 0.02f, 0.03f);
    Normalize(s, 0.7f);
    return s;
}

Signal SynthSkid(int variant)
{
    Rng rng(200 + static_cast<std::uint32_t>(variant));
    const float seconds = 0.8f + 0.05f * static_cast<float>(variant % 5);
    const float f = 850.0f + 45.0f * static_cast<float>(variant);
    // Two slow wobbles at unrelated rates, 3 % at 6.5 Hz and 2 % at 1.3 Hz, keep the squeal from
    // sounding like a steady tone.
    Signal squeal = Voiced(seconds, 4000.0f, 1.8f, [&](float t) {
        return f * (1.0f + 0.03f * std::sin(kTwoPi * 6.5f * t) + 0.02f * std::sin(kTwoPi * 1.3f * t));
    });
    Signal hiss = Noise(seconds, rng);
    Biquad band = Biquad::BandPass(2600.0f, 1.5f);
    band.Run(hiss);
    // Both signals were made from the same duration, so one index fits both.
    for (std::size_t i = 0; i < squeal.size(); ++i)
        squeal[i] = 0.55f * squeal[i] + 1.6f * hiss[i];
    Envelope(squeal, 0.03f, 0.15f);
    Normalize(squeal, 0.65f);
    return squeal;
}

Signal SynthImpact(int variant)
{
    Rng rng(300 + static_cast<std::uint32_t>(variant));
    const float seconds = 0.5f;
    Signal s = Silence(seconds);
    Signal crunch = Noise(seconds, rng);
    Biquad low = Biquad::LowPass(2500.0f + 100.0f * static_cast<float>(variant % 7));
    low.Run(crunch);
    const float metal[3] = {523.0f, 1187.0f, 1733.0f};
    const float detune = 1.0f + 0.03f * static_cast<float>(variant);
    float thumpPhase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        // The thump drops from 125 Hz towards 45 Hz with a 40 ms time constant. The phase is
        // accumulated so that the falling pitch stays smooth.
        thumpPhase += (45.0f + 80.0f * std::exp(-t / 0.04f)) * kDt;
        float v = std::sin(kTwoPi * thumpPhase) * std::exp(-t / 0.09f);
        v += 0.8f * crunch[i] * std::exp(-t / 0.05f);
        for (float m : metal)
            v += 0.12f * std::sin(kTwoPi * m * detune * t) * std::exp(-t / 0.14f);
        s[i] = v * std::min(1.0f, t / 0.001f);
    }
    // Debris: a few late clicks.
    for (int k = 0; k < 6; ++k) {
        // The latest click starts at 0.35 s and lasts 6 ms, well inside the half second.
        const float at = rng.Range(0.06f, 0.35f);
        Signal click = Noise(0.006f, rng);
        Envelope(click, 0.0005f, 0.005f);
        MixInto(s, click, at, 0.25f);
    }
    Envelope(s, 0.0005f, 0.05f);
    Normalize(s, 0.75f);
    return s;
}

Signal SynthCry(int sex, int variant)
{
    // Zero selects the lower voice: variant 2 gives 148 Hz for sex 0 and 268 Hz otherwise.
    const float base = (sex == 0 ? 130.0f : 240.0f) + (sex == 0 ? 9.0f : 14.0f) * static_cast<float>(variant);
    const float seconds = 0.55f + 0.04f * static_cast<float>(variant);
    // The pitch arches to 1.4 times the base halfway through and returns by the end; the same
    // choice of sex also moves the first two formants.
    Signal s = Vowel(
        seconds, [&](float t) { return base * (1.0f + 0.4f * std::sin(kPi * t / seconds)); },
        {sex == 0 ? 750.0f : 900.0f, sex == 0 ? 1150.0f : 1350.0f, 2600.0f}, 6.0f);
    Envelope(s, 0.03f, 0.2f);
    Normalize(s, 0.7f);
    return s;
}

namespace {
Signal Claps(float seconds, float perSecond, Rng& rng)
{
    Signal s = Silence(seconds);
    const int count = static_cast<int>(seconds * perSecond);
    for (int k = 0; k < count; ++k) {
        Signal clap = Noise(0.02f, rng);
        for (std::size_t i = 0; i < clap.size(); ++i)
            clap[i] *= std::exp(-static_cast<float>(i) * kDt / 0.006f);
        // The latest start leaves room for a whole 20 ms clap before the end.
        MixInto(s, clap, rng.Range(0.0f, seconds - 0.02f), rng.Range(0.3f, 1.0f));
    }
    // One filter over the finished mix does the work of filtering each clap separately, because
    // the filter is linear.
    Biquad band = Biquad::BandPass(1600.0f, 0.7f);
    band.Run(s);
    return s;
}

Signal Crowd(float seconds, int voices, float low, float high, std::initializer_list<float> formants, float rise,
             Rng& rng)
{
    Signal s = Silence(seconds);
    for (int v = 0; v < voices; ++v) {
        const float f0 = rng.Range(low, high);
        const float start = rng.Range(0.0f, 0.4f);
        // Voices start and stop up to 0.4 s apart, so a 2.5 s crowd holds voices of 1.7 to 2.5 s
        // and swells and thins at its ends.
        const float length = seconds - start - rng.Range(0.0f, 0.4f);
        const float wobble = rng.Range(4.0f, 6.5f);
        // A positive rise arches each voice upwards and a negative one sags it; booing passes
        // -0.08, cheering 0.25. The sum is left unscaled for the caller to level.
        Signal voice = Vowel(
            length,
            [&](float t) {
                return f0 * (1.0f + rise * std::sin(kPi * t / length) + 0.02f * std::sin(kTwoPi * wobble * t));
            },
            formants, 5.0f);
        Envelope(voice, 0.15f, 0.5f);
        MixInto(s, voice, start, 1.0f);
    }
    return s;
}
} // namespace

Signal SynthApplause(int variant)
{
    Rng rng(400 + static_cast<std::uint32_t>(variant));
    Signal s = Claps(3.0f, 70.0f + 10.0f * static_cast<float>(variant), rng);
    FadeEnds(s, 0.25f, 0.9f);
    // Levelled by RMS because a chance pile-up of claps would otherwise set the peak, and with it
    // the loudness of the whole clip.
    LevelTo(s, 0.16f, 0.9f);
    return s;
}

Signal SynthBooing(int variant)
{
    Rng rng(500 + static_cast<std::uint32_t>(variant));
    Signal s = Crowd(2.5f, 8, 95.0f, 170.0f, {320.0f, 800.0f}, -0.08f, rng);
    FadeEnds(s, 0.1f, 0.4f);
    Normalize(s, 0.7f);
    return s;
}

Signal SynthCheering(int variant)
{
    Rng rng(600 + static_cast<std::uint32_t>(variant));
    Signal s = Crowd(2.5f, 8, 200.0f, 360.0f, {700.0f, 1700.0f, 2600.0f}, 0.25f, rng);
    // The voices are brought to a known peak first, so that the clap gain of 3 means the same
    // balance for each variant.
    Normalize(s, 1.0f);
    MixInto(s, Claps(2.5f, 50.0f, rng), 0.0f, 3.0f);
    FadeEnds(s, 0.1f, 0.4f);
    LevelTo(s, 0.15f, 0.9f);
    return s;
}

Signal SynthPoliceRadio(int variant)
{
    Rng rng(700 + static_cast<std::uint32_t>(variant));
    const float seconds = 1.2f + 0.07f * static_cast<float>(variant);
    Signal s = Silence(seconds);
    // Speech-like bursts: a buzzy voice and noise, cut into syllables.
    const float f0 = rng.Range(105.0f, 140.0f);
    Signal voice = Voiced(seconds, 3000.0f, 0.8f, [&](float t) { return f0 * (1.0f + 0.1f * std::sin(kTwoPi * 2.1f * t)); });
    Signal hiss = Noise(seconds, rng);
    float syllable = rng.Range(4.0f, 6.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) * kDt;
        // Negative half-waves become silence, which makes the gaps between syllables. The inner
        // sine shifts their timing so that they do not fall at an even pace.
        const float gate = std::max(0.0f, std::sin(kTwoPi * syllable * t + 0.7f * std::sin(kTwoPi * 1.7f * t)));
        // Speech is confined to 0.12 s after the start until 0.15 s before the end, leaving room
        // for the beep and the closing burst. The faint hiss runs throughout.
        s[i] = (0.6f * voice[i] + 0.5f * hiss[i]) * gate * (t > 0.12f && t < seconds - 0.15f ? 1.0f : 0.0f) +
               0.08f * hiss[i];
    }
    Biquad high = Biquad::HighPass(400.0f), low = Biquad::LowPass(2800.0f);
    // The two filters leave a narrow radio band of roughly 400 to 2800 Hz. The beep and burst are
    // mixed in afterwards and bypass them.
    high.Run(s);
    low.Run(s);
    // The squelch beep before and the noise burst after.
    Signal beep = Voiced(0.08f, 3000.0f, 3.0f, [](float) { return 1000.0f; });
    Envelope(beep, 0.005f, 0.01f);
    MixInto(s, beep, 0.01f, 0.3f);
    Signal tail = Noise(0.1f, rng);
    Envelope(tail, 0.005f, 0.05f);
    MixInto(s, tail, seconds - 0.12f, 0.3f);
    LevelTo(s, 0.12f, 0.85f);
    return s;
}

Signal SynthUiSound(UiSound sound)
{
    Rng rng(800 + static_cast<std::uint32_t>(sound));
    // A value without a case leaves this empty, and the closing Envelope and Normalize then have
    // nothing to change.
    Signal s;
    switch (sound) {
    case UiSound::Hover:
        s = Bell(1400.0f, 0.08f, 0.03f);
        break;
    case UiSound::Press:
        // The pitch falls from 900 Hz to about 660 Hz over the 0.08 s.
        s = Voiced(0.08f, 4000.0f, 2.0f, [](float t) { return 900.0f - 3000.0f * t; });
        Envelope(s, 0.002f, 0.05f);
        break;
    case UiSound::Repair:
        s = Silence(0.6f);
        for (int k = 0; k < 8; ++k) {
            Signal click = Noise(0.012f, rng);
            Biquad band = Biquad::BandPass(3000.0f, 2.0f);
            band.Run(click);
            Envelope(click, 0.0005f, 0.01f);
            // The eight clicks are 70 ms apart; the last starts at 0.51 s and fits the 0.6 s
            // buffer.
            MixInto(s, click, 0.02f + 0.07f * static_cast<float>(k), 1.0f);
        }
        break;
    case UiSound::Paint: {
        s = Noise(0.7f, rng);
        Biquad high = Biquad::HighPass(3000.0f);
        high.Run(s);
        Envelope(s, 0.05f, 0.2f);
        break;
    }
    case UiSound::Error:
        s = Voiced(0.32f, 3000.0f, 1.0f, [](float) { return 180.0f; });
        // Silencing 0.13 to 0.18 s splits the tone into two buzzes.
        for (std::size_t i = 0; i < s.size(); ++i)
            if (static_cast<float>(i) * kDt > 0.13f && static_cast<float>(i) * kDt < 0.18f)
                s[i] = 0.0f;
        Envelope(s, 0.005f, 0.02f);
        break;
    case UiSound::Money:
        s = Bell(1568.0f, 0.5f, 0.25f);
        // The second, higher bell enters after 80 ms and ends at 0.48 s, just inside the first
        // one's 0.5 s.
        MixInto(s, Bell(2093.0f, 0.4f, 0.2f), 0.08f, 0.8f);
        break;
    case UiSound::Rating:
        s = Bell(1800.0f, 0.04f, 0.01f);
        break;
    case UiSound::GetInCar: {
        s = Silence(0.6f);
        Signal thump = Voiced(0.25f, 400.0f, 1.0f, [](float t) { return 70.0f + 40.0f * std::exp(-t / 0.03f); });
        for (std::size_t i = 0; i < thump.size(); ++i)
            thump[i] *= std::exp(-static_cast<float>(i) * kDt / 0.07f);
        MixInto(s, thump, 0.05f, 1.0f);
        Signal latch = Noise(0.015f, rng);
        Biquad band = Biquad::BandPass(2500.0f, 3.0f);
        band.Run(latch);
        Envelope(latch, 0.0005f, 0.012f);
        MixInto(s, latch, 0.04f, 1.5f);
        break;
    }
    case UiSound::StartLogo: {
        s = Silence(3.2f);
        const float notes[] = {60, 64, 67, 72, 76};
        // A rising major chord: the fifth note starts at 0.72 s and rings for 2.4 s, ending at
        // 3.12 s of the 3.2 s buffer.
        for (int k = 0; k < 5; ++k)
            MixInto(s, Bell(MidiHz(notes[k]), 2.4f, 0.9f), 0.18f * static_cast<float>(k), 0.6f);
        break;
    }
    }
    // Bells are cut off at their set length while still ringing, so this short release rounds off
    // their end.
    Envelope(s, 0.001f, 0.01f);
    Normalize(s, 0.7f);
    return s;
}

Signal SynthMusic(int track)
{
    // Drums and melody share this stream, so changing the length of a snare or hat also changes
    // the tune.
    Rng rng(900 + static_cast<std::uint32_t>(track));
    const float bpm = 100.0f + 6.0f * static_cast<float>(track % 8);
    const float beat = 60.0f / bpm;
    constexpr int kBars = 8;
    // Eight bars of four beats: track 0 at 100 bpm has 0.6 s beats and lasts 19.2 s.
    const float seconds = kBars * 4 * beat;
    Signal s = Silence(seconds);
    // Steps of 5 modulo 12 visit all twelve roots before repeating, so neighbouring tracks get
    // different keys.
    const float root = 45.0f + static_cast<float>((track * 5) % 12);
    const bool minor = track % 2 == 1;
    // Semitone offsets of the seven scale steps; minor lowers the third, sixth and seventh by one.
    const int scale[7] = {0, 2, minor ? 3 : 4, 5, 7, minor ? 8 : 9, minor ? 10 : 11};
    static constexpr int kProgressions[4][4] = {{0, 5, 3, 4}, {0, 3, 4, 4}, {0, 4, 5, 3}, {5, 3, 0, 4}};
    const int* progression = kProgressions[track % 4];
    // Turns a scale step counted from zero into semitones, adding an octave for each seven steps:
    // step 9 in major is scale[2] + 12 = 16. The steps passed here run from 0 to 9.
    auto degree = [&](int d) { return static_cast<float>(scale[((d % 7) + 7) % 7] + 12 * (d / 7)); };

    for (int bar = 0; bar < kBars; ++bar) {
        const int chord = progression[bar % 4];
        const float barStart = static_cast<float>(bar * 4) * beat;
        // Pad: the triad held over the bar, fading before the next.
        for (int k = 0; k < 3; ++k) {
            // Taking every second scale step stacks thirds, so the triad stays in key: chord 0
            // gives 0, 4, 7 in major and 0, 3, 7 in minor.
            const float hz = MidiHz(root + 12.0f + degree(chord + 2 * k));
            Signal pad = Voiced(4.0f * beat, 2500.0f, 2.0f, [&](float) { return hz; });
            Envelope(pad, 0.3f * beat, 1.0f * beat);
            MixInto(s, pad, barStart, 0.05f);
        }
        for (int b = 0; b < 4; ++b) {
            const float at = barStart + static_cast<float>(b) * beat;
            // Bass on every beat.
            const float bassHz = MidiHz(root - 12.0f + degree(chord) + (b == 3 ? 7.0f : 0.0f));
            Signal bass = Voiced(0.9f * beat, 1200.0f, 1.3f, [&](float) { return bassHz; });
            for (std::size_t i = 0; i < bass.size(); ++i)
                bass[i] *= std::exp(-static_cast<float>(i) * kDt / (0.35f * beat));
            Envelope(bass, 0.005f, 0.05f);
            MixInto(s, bass, at, 0.22f);
            // Kick on 1 and 3, snare on 2 and 4, hats on the eighths.
            if (b % 2 == 0) {
                Signal kick = Voiced(0.25f, 300.0f, 1.0f, [](float t) { return 50.0f + 90.0f * std::exp(-t / 0.02f); });
                for (std::size_t i = 0; i < kick.size(); ++i)
                    kick[i] *= std::exp(-static_cast<float>(i) * kDt / 0.08f);
                Envelope(kick, 0.001f, 0.02f);
                MixInto(s, kick, at, 0.5f);
            } else {
                Signal snare = Noise(0.18f, rng);
                Biquad band = Biquad::BandPass(1800.0f, 0.6f);
                band.Run(snare);
                for (std::size_t i = 0; i < snare.size(); ++i)
                    snare[i] *= std::exp(-static_cast<float>(i) * kDt / 0.05f);
                MixInto(s, snare, at, 0.6f);
            }
            for (int h = 0; h < 2; ++h) {
                Signal hat = Noise(0.04f, rng);
                Biquad high = Biquad::HighPass(6000.0f);
                high.Run(hat);
                for (std::size_t i = 0; i < hat.size(); ++i)
                    hat[i] *= std::exp(-static_cast<float>(i) * kDt / 0.012f);
                MixInto(s, hat, at + 0.5f * beat * static_cast<float>(h), 0.25f);
            }
            // Melody in eighths, chord tones on the beat, rests now and then; the last bar rests at its end.
            for (int e = 0; e < 2; ++e) {
                // The random test stands first so that its draw is consumed even for the forced
                // rests.
                if (rng.Unit() < 0.25f || (bar == kBars - 1 && b == 3))
                    continue;
                // On the beat the step is chord plus 0, 2 or 4, a note of the triad; off the beat
                // it may be any of the five steps from the chord's root upwards.
                const int step = e == 0 ? chord + 2 * static_cast<int>(rng.Next() % 3) : chord + static_cast<int>(rng.Next() % 5);
                const float hz = MidiHz(root + 24.0f + degree(step));
                Signal note = Voiced(0.48f * beat, 4000.0f, 1.5f, [&](float t) {
                    return hz * (1.0f + 0.006f * std::sin(kTwoPi * 5.5f * t));
                });
                Envelope(note, 0.01f, 0.15f * beat);
                MixInto(s, note, at + 0.5f * beat * static_cast<float>(e), 0.12f);
            }
        }
    }
    FadeEnds(s, 0.005f, 0.05f);
    LevelTo(s, 0.13f, 0.85f);
    return s;
}

Signal SynthAmbience(int busy, int night)
{
    // With both arguments 0 or 1, the four combinations get four different seeds.
    Rng rng(1000 + static_cast<std::uint32_t>(busy * 2 + night));
    const float seconds = 12.0f;
    Signal s = Silence(seconds);
    if (busy) {
        // The rumble of traffic with cars passing by, and by day a distant horn.
        Signal rumble = Noise(seconds, rng);
        // Two equal low-passes in series cut off more steeply than one; they are separate objects
        // because each keeps its own history.
        Biquad low = Biquad::LowPass(180.0f), low2 = Biquad::LowPass(180.0f);
        low.Run(rumble);
        low2.Run(rumble);
        Signal hum = Noise(seconds, rng);
        Biquad band = Biquad::BandPass(500.0f, 0.8f);
        band.Run(hum);
        const int passes = night ? 4 : 10;
        std::vector<std::pair<float, float>> cars;
        for (int k = 0; k < passes; ++k)
            cars.push_back({rng.Range(0.5f, seconds - 0.5f), rng.Range(0.6f, 1.6f)});
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float t = static_cast<float>(i) * kDt;
            // Each car adds a bell-shaped bump around its passing time, and overlapping cars add
            // up. With width 1 the bump is down to about 0.04 one second away, over a base level
            // that is lower at night.
            float swell = night ? 0.3f : 0.6f;
            for (const auto& [at, width] : cars)
                swell += std::exp(-(t - at) * (t - at) / (width * width * 0.3f));
            s[i] = rumble[i] * 6.0f * swell + hum[i] * 0.3f * swell;
        }
        if (!night) {
            // The first horn is dulled by a low-pass to sound far away; the second relies on its
            // lower gain alone.
            Signal horn = SynthHorn(3);
            Biquad far = Biquad::LowPass(1200.0f);
            far.Run(horn);
            MixInto(s, horn, 4.3f, 0.15f);
            MixInto(s, SynthHorn(6), 9.1f, 0.1f);
        }
    } else {
        // Wind, and birds by day or crickets by night.
        Signal wind = Noise(seconds, rng);
        Biquad low = Biquad::LowPass(400.0f);
        low.Run(wind);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float t = static_cast<float>(i) * kDt;
            // The gusts swing the wind between 0.2 and 1.0 of its level about every 7.7 s.
            s[i] = wind[i] * (0.6f + 0.4f * std::sin(kTwoPi * 0.13f * t)) * (night ? 1.0f : 1.5f);
        }
        if (!night) {
            for (int k = 0; k < 14; ++k) {
                const float at = rng.Range(0.3f, seconds - 1.0f);
                const float f = rng.Range(3000.0f, 4800.0f);
                for (int c = 0; c < 3; ++c) {
                    // Each chirp climbs 630 Hz in its 70 ms; three of them, 0.1 s apart, make one
                    // bird call.
                    Signal chirp = Voiced(0.07f, 9000.0f, 3.0f, [&](float t) { return f + 9000.0f * t; });
                    Envelope(chirp, 0.01f, 0.03f);
                    MixInto(s, chirp, at + 0.1f * static_cast<float>(c), 0.08f);
                }
            }
        } else {
            // Each cricket call is four 20 ms pulses 35 ms apart, followed by a random pause that
            // keeps the calls from sounding mechanical.
            for (float at = 0.2f; at < seconds - 0.5f; at += rng.Range(0.5f, 0.9f))
                for (int c = 0; c < 4; ++c) {
                    Signal chirp = Voiced(0.02f, 9000.0f, 3.0f, [](float) { return 4500.0f; });
                    Envelope(chirp, 0.003f, 0.008f);
                    MixInto(s, chirp, at + 0.035f * static_cast<float>(c), 0.05f);
                }
        }
    }
    FadeEnds(s, 0.3f, 0.3f);
    // Scaled after the fades, so the measured peak is the final one. At 0.45 it sits below the
    // 0.65 to 0.75 peaks of the effects.
    Normalize(s, 0.45f);
    return s;
}

} // namespace datagen
