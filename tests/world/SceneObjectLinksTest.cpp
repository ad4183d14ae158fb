// The scene objects' links to the player's car: they see it while it exists, and the shops only while the
// player drives it.

#include "actors/Vehicle.h"
#include "world/SceneObject.h"
#include "world/SceneObjectManager.h"

#include <gtest/gtest.h>

namespace {

class LinkedManager : public CSceneObjectManager {
public:
    using CSceneObjectManager::ReadPlayerCar;
    using CSceneObjectManager::ShopCar;
};

TEST(SceneObjectLinks, ThePlayerCarIsSeenWhileItExists)
{
    CVehicle car;
    car.centre[0] = 10.0f;
    car.centre[1] = 2.0f;
    car.centre[2] = -30.0f;
    car.speedKmh = 42.0f;
    LinkedManager manager;
    struct Case {
        const char* what;
        bool exists;
        VehicleController controller;
        bool centreSeen, shopsSee;
    };
    const Case cases[] = {
        {"no player car", false, CONTROL_PLAYER, false, false},
        {"driven by the player", true, CONTROL_PLAYER, true, true},
        {"taken out of the player's hands", true, CONTROL_NONE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car.controller = c.controller;
        // The car object lives through all the rows, so the global pointer alone stands for its
        // existence. In the first row the controller is CONTROL_PLAYER and still nothing is seen,
        // because the pointer is null.
        g_PlayerCar = c.exists ? &car : nullptr;
        float centre[3] = {};
        EXPECT_EQ(GetPlayerCarCentre(centre), c.centreSeen);
        if (c.centreSeen) {
            EXPECT_FLOAT_EQ(centre[2], -30.0f);
        }
        // Zeroed for each row, so the 10 and 42 expected below can only have been written by this
        // row's ReadPlayerCar.
        LinkedManager::ShopCar shop{};
        EXPECT_EQ(manager.ReadPlayerCar(&shop), c.shopsSee);
        if (c.shopsSee) {
            EXPECT_FLOAT_EQ(shop.centre[0], 10.0f);
            EXPECT_FLOAT_EQ(shop.speedKmh, 42.0f);
        }
    }
    // The pointer refers to a local of this test and must be cleared before car is destroyed, or
    // later tests would read a dead object.
    g_PlayerCar = nullptr;
}

} // namespace
