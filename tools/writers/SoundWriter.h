#pragma once
// Sound files of the sample data: 16-bit PCM WAV, and the synthesised sounds the game plays (engines,
// horns, sirens, skids, impacts, cries, crowds, police radio, interface sounds, music and ambience). Every
// sound is a mono 22,050 Hz float signal in -1..1 until it is written; each is deterministic from its seed.

#include <cstdint>
#include <vector>

namespace datagen {

inline constexpr int kSoundRate = 22050;

using Signal = std::vector<float>;

// RIFF/WAVE, PCM, 16 bits, the given channel count (interleaved samples), clipped to -1..1.
std::vector<std::uint8_t> WriteWav(const Signal& samples, int rate = kSoundRate, int channels = 1);

// Engine kind 0..7: one second of a running engine that loops without a seam (every component repeats a
// whole number of times in the second), with clear harmonics so it still sounds like an engine when pitched
// from 0.65 to 1.75 times.
Signal SynthEngine(int kind);
// Car horns (variant 0..7) and the two police sirens (variant 0 wail, 1 yelp).
Signal SynthHorn(int variant);
Signal SynthSiren(int variant);
// Tyre squeal on filtered noise; a crash thump with debris.
Signal SynthSkid(int variant);
Signal SynthImpact(int variant);
// A short cry, male (0) or female (1).
Signal SynthCry(int sex, int variant);
// Crowds: applause, booing, cheering.
Signal SynthApplause(int variant);
Signal SynthBooing(int variant);
Signal SynthCheering(int variant);
// Police radio chatter between squelch beeps.
Signal SynthPoliceRadio(int variant);

enum class UiSound { Hover, Press, Repair, Paint, Error, Money, Rating, GetInCar, StartLogo };
Signal SynthUiSound(UiSound sound);

// A short procedural piece of whole bars that ends where it can start again.
Signal SynthMusic(int track);
// Street ambience: busy or quiet, by day or by night.
Signal SynthAmbience(int busy, int night);

// Peak and RMS of a signal, for tests and for levelling.
float PeakOf(const Signal& s);
float RmsOf(const Signal& s);

} // namespace datagen
