// Every test leaves the platform's test hooks and the game's roots as it found them. One that does not fails
// by name, and what it left is put back, so the tests after it start as they would in a process of their own.
// Both test programs run this check; each compares with what it had set once its statics were made (the GL
// program keeps the message boxes in a record of its own from the start).
#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What a check found left: empty when nothing.
std::string Flag(bool left) { return left ? "set" : ""; }

std::string MeshNames()
{
    std::string names;
    for (const MeshRecord* r = g_MeshContainer.head; r; r = r->next)
        names += (names.empty() ? "" : ", ") + std::string(r->name);
    return names;
}

std::string TextureNames()
{
    std::string names;
    for (int i = 0; i < CTextureManager::kMaxTextures; ++i)
        if (g_Render.textures.textures[i])
            names += (names.empty() ? "" : ", ") + std::string(g_Render.textures.names[i]);
    return names;
}

std::string NullObjectsAlive()
{
    const NullD3D9Control& c = NullD3D9();
    if (c.liveDevices == 0 && c.liveObjects == 0)
        return "";
    return std::to_string(c.liveDevices) + " devices, " + std::to_string(c.liveObjects) + " Direct3D objects";
}

class NothingLeftBehind : public testing::EmptyTestEventListener {
public:
    // Read once every static of the program is made.
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        boxes_ = GetMessageBoxRecordForTesting();
        video_ = GetVideoBackend();
        audio_ = GetAudioBackend();
        script_ = GetInputScriptPath();
        store_ = GetRegistryStoreForTesting();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        const struct {
            const char* what;
            std::function<std::string()> left;
            std::function<void()> putBack;
        } checks[] = {
            {"another message box record", [this] { return Flag(GetMessageBoxRecordForTesting() != boxes_); },
             [this] { RecordMessageBoxesForTesting(boxes_); }},
            {"its own clock", [] { return Flag(GetTimeSourceForTesting() != nullptr); },
             [] { SetTimeSourceForTesting(nullptr); }},
            {"another video backend", [this] { return Flag(GetVideoBackend() != video_); },
             [this] { SetVideoBackendForTesting(video_); }},
            {"another audio backend", [this] { return Flag(GetAudioBackend() != audio_); },
             [this] { SetAudioBackendForTesting(audio_); }},
            {"another input script", [this] { return script_ != GetInputScriptPath() ? GetInputScriptPath() : ""; },
             [this] { SetInputScriptPathForTesting(script_.c_str()); }},
            {"another start counter store",
             [this] { return store_ != GetRegistryStoreForTesting() ? GetRegistryStoreForTesting() : ""; },
             [this] { SetRegistryStoreForTesting(store_.c_str()); }},
            {"the game's main window named", [] { return Flag(g_MainWindow != nullptr); },
             [] { g_MainWindow = nullptr; }},
            {"a device in the renderer", [] { return Flag(g_Render.device != nullptr); },
             [] { g_Render.device = nullptr; }},
            {"the game's current camera named", [] { return Flag(g_Game.currentCamera != nullptr); },
             [] { g_Game.currentCamera = nullptr; }},
            {"the physics world", [] { return Flag(g_Game.dynamicsWorld != nullptr); },
             [] {
                 while (g_Game.dynamicsWorld)
                     g_Game.ReleasePhysics();
             }},
            {"a player car named", [] { return Flag(g_PlayerCar != nullptr); }, [] { g_PlayerCar = nullptr; }},
            // Kept meshes and textures hold the device they were made on, and a later test would find them.
            {"meshes in the mesh cache", MeshNames, [] { g_MeshContainer.Release(); }},
            {"textures in the renderer", TextureNames, [] { g_Render.ReleaseAllTextures(); }},
            // What is left alive is forgotten, not released: something of the test may still hold it.
            {"a null device or Direct3D object alive", NullObjectsAlive,
             [] { NullD3D9().liveDevices = NullD3D9().liveObjects = 0; }},
        };
        for (const auto& c : checks)
            if (const std::string left = c.left(); !left.empty()) {
                ADD_FAILURE() << "the test left " << c.what << " behind (" << left << ")";
                c.putBack();
            }
    }

private:
    std::vector<ShownMessageBox>* boxes_ = nullptr;
    VideoBackend video_ = VideoBackend::Null;
    AudioBackend audio_ = AudioBackend::Null;
    std::string script_, store_;
};

const bool g_NothingLeftBehind = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new NothingLeftBehind);
    return true;
}();
} // namespace
