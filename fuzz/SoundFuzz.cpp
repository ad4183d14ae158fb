// Sound files and the ambient track list: a segment made from the bytes in memory (as archived sounds
// are) and from a loose file (as the music is), played once; and "AmbientData.obj" read by the audio
// manager. The first byte says which the rest is.

#include "fuzz/FuzzSupport.h"

#include "audio/AudioManager.h"
#include "platform/sound/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Setup();
    if (size < 1)
        return 0;
    static CSoundDevice* device = CreateNullSoundDevice();
    if (data[0] & 1) {
        fuzz::WriteFile(kAmbientDataFile, data + 1, size - 1);
        static CAudioManager manager;
        manager.LoadAmbientData();
        return 0;
    }
    if (CSoundSegment* segment = device->LoadSegmentFromMemory(data + 1, size - 1)) {
        if (CSoundPath* path = device->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 2, TRUE)) {
            path->Download(segment);
            device->PlaySegmentEx(segment, path);
            device->StopEx(path);
            path->Unload(segment);
            path->Release();
        }
        device->ReleaseSegment(segment);
    }
    fuzz::WriteFile("Data/Audio/Fuzz.wav", data + 1, size - 1);
    if (CSoundSegment* segment = device->LoadSegmentFromFile("Data/Audio/Fuzz.wav"))
        device->ReleaseSegment(segment);
    return 0;
}
