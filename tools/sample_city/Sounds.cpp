/*
 * Synthesises the game's sounds and stores each as a WAV. The short ones go into the SD archive
 * through AddSd, music and ambience become loose files, and a text list naming the ambient tracks
 * comes last. One ok flag runs through all the loops, so the first failed write skips all later
 * synthesis and returns false. File numbers start at 1, while the synth functions take the same
 * index counted from 0.
 */
#include "tools/sample_city/SampleContent.h"

#include "tools/writers/SoundWriter.h"

#include <cstdio>
#include <string>

namespace sample {

namespace {

// The stem is itself the printf format, so it must hold exactly one int conversion:
// "Data/Audio/E%02d.wav" with 8 gives "Data/Audio/E08.wav". A result over 95 characters would be
// cut short.
std::string Numbered(const char* stem, int n)
{
    char name[96];
    std::snprintf(name, sizeof(name), stem, n);
    return name;
}

bool AddSd(datagen::DataDirectoryWriter& out, const std::string& name, const datagen::Signal& s)
{
    return out.Add(datagen::Archive::SD, name, datagen::WriteWav(s));
}

// Pads the label to 32 characters so that the count starts in the 33rd: "Day tracks:" is 11
// characters, followed by 21 spaces and the number. A longer label would push the number to the
// right.
std::string Line(const char* label, int count)
{
    char line[64];
    std::snprintf(line, sizeof(line), "%-32s%d\n", label, count);
    return line;
}

} // namespace

bool AddSounds(datagen::DataDirectoryWriter& out)
{
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/MS%02d.wav", i + 1), datagen::SynthCry(0, i)) &&
             AddSd(out, Numbered("Data/Audio/FS%02d.wav", i + 1), datagen::SynthCry(1, i)) &&
             AddSd(out, Numbered("Data/Audio/App%02d.wav", i + 1), datagen::SynthApplause(i)) &&
             AddSd(out, Numbered("Data/Audio/Foo%02d.wav", i + 1), datagen::SynthBooing(i)) &&
             AddSd(out, Numbered("Data/Audio/Yea%02d.wav", i + 1), datagen::SynthCheering(i));
    for (int i = 0; i < 20 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/Imp%02d.wav", i + 1), datagen::SynthImpact(i));
    for (int i = 0; i < 14 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/WhS%02d.wav", i + 1), datagen::SynthSkid(i));
    // Horns 1..8 for every car, 9 spare, 10 and 11 the police sirens.
    for (int i = 0; i < 11 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/Hrn%02d.wav", i + 1),
                   i < 9 ? datagen::SynthHorn(i) : datagen::SynthSiren(i - 9));
    for (int i = 0; i < 8 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/E%02d.wav", i + 1), datagen::SynthEngine(i));
    for (int i = 0; i < 12 && ok; ++i)
        ok = AddSd(out, Numbered("Data/Audio/Plc%02d.wav", i + 1), datagen::SynthPoliceRadio(i));

    using datagen::UiSound;
    const std::pair<const char*, UiSound> ui[] = {
        {"Data/Audio/Bt/Bt_In.wav", UiSound::Hover},  {"Data/Audio/Bt/Bt_Pr.wav", UiSound::Press},
        {"Data/Audio/Bt/Rpr.wav", UiSound::Repair},   {"Data/Audio/Bt/Pnt.wav", UiSound::Paint},
        {"Data/Audio/Bt/Err.wav", UiSound::Error},    {"Data/Audio/Bt/Mny.wav", UiSound::Money},
        {"Data/Audio/Bt/RRS.wav", UiSound::Rating},   {"Data/Audio/GetInCar.wav", UiSound::GetInCar},
        {"Data/Audio/Start logo.wav", UiSound::StartLogo},
    };
    // This loop has no ok in its condition and visits every entry, but after a failure the &&
    // skips both synthesis and writing.
    for (const auto& [name, sound] : ui)
        ok = ok && AddSd(out, name, datagen::SynthUiSound(sound));

    // Music and ambience are long: loose files only.
    for (int i = 0; i < 8 && ok; ++i)
        ok = out.WriteLoose(Numbered("Data/Audio/MusTrks/TrR%02d.wav", i + 1), datagen::WriteWav(datagen::SynthMusic(i)));
    // Indexed [list][night]: busy then quiet, day then night. The track files and the list text
    // both take their names from here, so they stay in step.
    const char* ambient[2][2] = {{"Data/Audio/AmbTrks/BusyDay01.wav", "Data/Audio/AmbTrks/BusyNight01.wav"},
                                 {"Data/Audio/AmbTrks/QuietDay01.wav", "Data/Audio/AmbTrks/QuietNight01.wav"}};
    for (int list = 0; list < 2 && ok; ++list)
        for (int night = 0; night < 2 && ok; ++night)
            ok = out.WriteLoose(ambient[list][night], datagen::WriteWav(datagen::SynthAmbience(list == 0, night)));
    // Leaving here keeps the list from naming a track that was not written.
    if (!ok)
        return false;

    // Each list: a four-line head whose last line holds the day count, the day names, the night count and
    // the night names.
    std::string data = "// Ambient tracks\n//\n";
    // The first head's two opening lines are already in data, so just the second list adds its
    // own. Each count of 1 must match the number of names after it.
    for (int list = 0; list < 2; ++list) {
        if (list == 1)
            data += "//\n//\n";
        data += list == 0 ? "// Busy streets\n" : "// Quiet streets\n";
        data += Line("Day tracks:", 1) + ambient[list][0] + "\n";
        data += Line("Night tracks:", 1) + ambient[list][1] + "\n";
    }
    return out.AddText(datagen::Archive::Objects, "Data/Audio/AmbTrks/AmbientData.obj", data);
}

} // namespace sample
