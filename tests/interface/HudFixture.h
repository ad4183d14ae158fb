/*
 * Runs the HUD code in tests with its calls to the rest of the game answered from plain fields and
 * noted in lists. A test sets the answers on TestHud, raises a message or sets the key globals,
 * calls Frame, then checks the HUD's fields, the recorded calls or the drawing. HudTest resets the
 * shared game globals in SetUp, because state left by one test would change the next. Frame
 * empties the null device's draw list before rendering, so Texts and Quads describe the latest
 * frame alone.
 */
#pragma once
// The HUD on the null renderer with the sample data's pictures and font; its neighbours replaced by
// recorders. Texts the HUD draws are read back from the null device's record glyph by glyph.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/RendererSupport.h"
#include "tests/SampleData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TestHud : public CHUD {
public:
    RaceView race;
    std::vector<CVehicle*> police, racers;
    int directorEvent = kEventNone;
    std::vector<std::pair<int, CVehicle*>> startedEvents;
    std::vector<std::string> loadedSounds;
    std::vector<std::string> playedSounds;
    int applauseRestarts = 0, finishedRaces = 0, declines = 0;
    std::vector<float> applauseVolumes;
    bool passengerDown = false, hasPassenger = false;
    D3DXVECTOR3 passenger{0.0f, 0.0f, 0.0f};
    float bodyDeformation = 0.0f, overallDamage = 0.0f;
    // The shops' neighbours: a price per car (else `price`), the repair cost, the work the cars were given.
    std::vector<std::pair<CVehicle*, std::int32_t>> prices;
    std::int32_t price = 0, repairCost = 0;
    struct Work {
        CVehicle* car;
        int mode;
        float fraction;
        int slot;
    };
    std::vector<Work> work;
    int saves = 0, shopHolds = 0, returns = 0, paintTextures = 0;
    std::vector<CVehicle*> shownCars;

protected:
    // Succeeds even with no race set up; a test says whether one runs through race.running.
    bool ReadRace(RaceView* out) override
    {
        *out = race;
        return true;
    }
    int RaceParticipants(CVehicle** out, int capacity) override { return Copy(racers, out, capacity); }
    // The race's end clears the shared race record, as the vehicle manager's does.
    void FinishRace() override
    {
        // The record is wiped during this call, so whatever the result sheet needs from it must be
        // read beforehand.
        ++finishedRaces;
        g_RaceInfo = RaceInfo{};
    }
    int PoliceCars(CVehicle** out, int capacity) override { return Copy(police, out, capacity); }
    int DirectorEvent() override { return directorEvent; }
    void StartDirectorEvent(int event, CVehicle* car) override { startedEvents.push_back({event, car}); }
    // Sounds are tokens that stand for their file names.
    CGameSound* LoadSound(const char* name) override
    {
        // The token is the list size after the push, so the first sound is 1 and no loaded sound
        // gets a null pointer. It is a number in pointer form and must not be dereferenced.
        loadedSounds.push_back(name);
        return reinterpret_cast<CGameSound*>(loadedSounds.size());
    }
    // Tokens own nothing, so there is nothing to free; the names stay listed for later checks.
    void FreeSound(CGameSound*) override {}
    void PlaySound(CGameSound* sound) override
    {
        const auto i = reinterpret_cast<std::size_t>(sound);
        // Undoes the one-based token: 2 gives loadedSounds[1]. A null or out-of-range token is
        // noted as "?" so that the play still shows up in the record.
        playedSounds.push_back(i >= 1 && i <= loadedSounds.size() ? loadedSounds[i - 1] : "?");
    }
    void RestartApplause() override { ++applauseRestarts; }
    void SetApplauseVolume(float percent) override { applauseVolumes.push_back(percent); }
    // The position is written even when the answer is false.
    bool PassengerPosition(D3DXVECTOR3* out) override
    {
        *out = passenger;
        return hasPassenger;
    }
    bool PassengerKnockedDown() override { return passengerDown; }
    void DeclinePassenger() override { ++declines; }
    float BodyDeformation(CVehicle*) override { return bodyDeformation; }
    float OverallDamage(CVehicle*) override { return overallDamage; }
    std::int32_t CarPrice(CVehicle* car, int) override
    {
        // The first entry for a car wins; a car without an entry costs the common price.
        for (const auto& p : prices)
            if (p.first == car)
                return p.second;
        return price;
    }
    std::int32_t CarRepairCost(CVehicle*) override { return repairCost; }
    void StartCarWork(CVehicle* car, int mode, float fraction, int slot) override
    {
        work.push_back({car, mode, fraction, slot});
    }
    void RecreatePaintTexture(CVehicle*) override { ++paintTextures; }
    void ReturnToPlayer() override { ++returns; }
    void ShowTraderCar(CVehicle* car) override { shownCars.push_back(car); }
    void HoldShopCheck() override { ++shopHolds; }
    void SaveGame() override { ++saves; }

private:
    // Returns how many cars were written, not how many exist: three cars with a capacity of two
    // give 2. The rest are dropped without notice.
    static int Copy(const std::vector<CVehicle*>& cars, CVehicle** out, int capacity)
    {
        int n = 0;
        for (CVehicle* car : cars)
            if (n < capacity)
                out[n++] = car;
        return n;
    }
};

struct DrawnText {
    std::string text;
    float x, y; // the first glyph's top-left, back-buffer pixels
    std::uint32_t colour;
};

// A textured screen quad from the record.
struct DrawnQuad {
    // In strip order v[0] and v[3] are opposite corners, which is all the helpers need: x of 10
    // and 30 gives centre 20 and width 20.
    ScreenVertex v[4];
    float CentreX() const { return (v[0].x + v[3].x) * 0.5f; }
    float CentreY() const { return (v[0].y + v[3].y) * 0.5f; }
    float Width() const { return v[3].x - v[0].x; }
};

class HudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_PlayerStats = PlayerStats{};
        g_TaxiJob = TaxiJob{};
        // Starting at 1,000,000 ms leaves room for times in the past: a message shown 100 s ago
        // gets 900,000, still positive.
        g_GameTimer.gameClock = g_GameTimer.realClock = g_GameTimer.pausedClock = 1000000.0;
        g_GameTimer.timeScale = 1.0f;
        g_GameTimer.paused = false;
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 0.0f;
        g_InGame = 1;
        g_Quit = 0;
        ClearKeys();
        g_PlayerCar = nullptr;
        g_Game.currentCamera = nullptr;
        g_Render.motionBlur = 0.0f;
        hud = std::make_unique<TestHud>();
        // Needs the renderer and the sample data, which already exist because they are members
        // built before SetUp runs.
        ASSERT_EQ(hud->Init(), 1);
        ASSERT_GT(hud->font.glyphCount, 0u) << "the sample data's HUD font";
        NullD3D9().recordUserDraws = true;
        // Recording starts after Init with an empty list, so draws from loading or an earlier test
        // are not counted.
        NullD3D9().userDraws.clear();
    }
    void TearDown() override
    {
        hud->Release();
        hud.reset();
        // Tests point this at a car on their own stack, and an ASSERT that leaves early skips
        // their own reset.
        g_PlayerCar = nullptr;
        g_Game.currentCamera = nullptr;
        ClearKeys();
        g_InGame = 1;
        g_GameTimer.timeScale = 1.0f;
        g_GameTimer.paused = false;
    }
    static void ClearKeys()
    {
        g_KeyEnter = g_KeyEscape = g_KeyUp = g_KeyDown = g_KeyLeft = g_KeyRight = 0;
        g_ActDriverInfo = g_ActRacersRating = 0;
    }

    // One HUD frame of `seconds` real and game time.
    void Frame(float seconds)
    {
        // Sets the frame lengths but does not itself advance the clocks.
        g_GameTimer.realFrameTime = g_GameTimer.frameTime = seconds;
        NullD3D9().userDraws.clear();
        hud->Render();
    }

    std::vector<DrawnText> Texts() const
    {
        std::vector<DrawnText> out;
        const CFont& font = hud->font;
        for (const NullUserDraw& d : NullD3D9().userDraws) {
            // Text is recognised by its form: an indexed triangle list of ScreenVertex. Quads
            // looks for strips instead, so the two do not overlap.
            if (d.type != D3DPT_TRIANGLELIST || d.indices.empty() || d.stride != sizeof(ScreenVertex))
                continue;
            const std::size_t n = d.vertices.size() / sizeof(ScreenVertex);
            std::vector<ScreenVertex> v(n);
            std::memcpy(v.data(), d.vertices.data(), n * sizeof(ScreenVertex));
            DrawnText t{"", v.empty() ? 0.0f : v[0].x, v.empty() ? 0.0f : v[0].y, v.empty() ? 0u : v[0].color};
            // Each glyph takes four vertices, and an incomplete last group is skipped: 10 vertices
            // give two glyphs. The character is found by comparing the first corner's texture
            // coordinates exactly with the font's; a quad that matches none adds no character.
            for (std::size_t q = 0; q + 3 < n; q += 4)
                for (std::uint32_t g = 0; g < font.glyphCount; ++g)
                    if (font.glyphs[g].uLeft == v[q].u && font.glyphs[g].vTop == v[q].v) {
                        t.text.push_back(font.glyphs[g].character);
                        break;
                    }
            out.push_back(t);
        }
        return out;
    }
    std::vector<std::string> TextStrings() const
    {
        std::vector<std::string> out;
        for (const DrawnText& t : Texts())
            out.push_back(t.text);
        return out;
    }
    // Two-triangle strips from user memory, optionally only those of one colour.
    std::vector<DrawnQuad> Quads(std::uint32_t colour = 0, bool anyColour = true) const
    {
        std::vector<DrawnQuad> out;
        for (const NullUserDraw& d : NullD3D9().userDraws) {
            // The exact size check guarantees that the copy below fills all four vertices and
            // reads no further.
            if (d.type != D3DPT_TRIANGLESTRIP || d.primitiveCount != 2 || d.vertices.size() != 4 * sizeof(ScreenVertex))
                continue;
            DrawnQuad q;
            std::memcpy(q.v, d.vertices.data(), sizeof q.v);
            if (anyColour || q.v[0].color == colour)
                out.push_back(q);
        }
        return out;
    }

    // Members are destroyed in reverse order, so a HUD goes before the data and renderer it uses.
    ScopedNullRenderer renderer_;
    ScopedSampleData data_;
    std::unique_ptr<TestHud> hud;
};
