#pragma once
// For the whole-game tests that play the player between frames: the way to the race on offer, from finding it
// to its accepted offer.

#include "actors/RaceInfo.h"
#include "actors/Vehicle.h"
#include "actors/VehicleManager.h"
#include "actors/VehicleManagerLinks.h"
#include "engine/App.h"
#include "game/EventDirector.h"
#include "interface/HUD.h"
#include "tests/WholeGame.h"

#include <cstdint>

// Takes the player's car to the board of a race on offer and accepts the offer with Enter, a step a frame.
// A race dropped before the car was at its board, or an offer that never came, is given up for the next.
class RaceOfferTaker {
public:
    enum Stage { kLooking, kAtBoard, kOffered, kGridReady };

    // found: once a race is found, before the car goes to its board (the test may set the race up).
    template <typename Found>
    Stage Step(unsigned frame, Found found)
    {
        CVehicle* car = g_PlayerCar;
        CVehicleManager& m = g_VehicleManager;
        switch (stage) {
        case kLooking: {
            D3DXVECTOR3 offer;
            if (!car || m.raceRouteCount <= 0 || !m.startMarker || g_Director.event != EVENT_NONE ||
                !StartMarkerOfferPoint(m.startMarker, &offer))
                break;
            found();
            race = g_RaceInfo;
            // The car is put down at the board's offer point and left to settle.
            D3DXVECTOR3 p = offer + D3DXVECTOR3(0.0f, 1.0f, 0.0f), t = p + (m.raceRoute[6] - m.raceRoute[5]);
            car->Respawn(&p, &t);
            Enter(kAtBoard, frame);
            break;
        }
        case kAtBoard:
            if (g_Director.event == EVENT_RACE_OFFER)
                Enter(kOffered, frame);
            else if (frame - stageFrame > 300 || m.raceRouteCount <= 0)
                Enter(kLooking, frame);
            break;
        case kOffered:
            if (g_HUD.raceOfferOpen && g_HUD.raceOfferAlpha >= 1.0f && !g_KeyEnter) {
                ++offers;
                g_KeyEnter = 1; // accept is chosen already
            }
            if (!g_HUD.raceOfferOpen && g_RaceInfo.gridReady)
                Enter(kGridReady, frame);
            break;
        case kGridReady: break;
        }
        return stage;
    }

    Stage stage = kLooking;
    unsigned stageFrame = 0;
    int offers = 0;   // offers shown and accepted
    RaceInfo race{};  // the race as it was found

private:
    void Enter(Stage next, unsigned frame)
    {
        stage = next;
        stageFrame = frame;
    }
};
