// The sample city's auto trader fills its three display places with three different models, each with its
// own price, and lets go of them when they are removed.

#include "tests/actors/SampleCarFixture.h"

#include "world/SceneObject.h"

#include <set>
#include <string>

namespace {

class TraderCarsTest : public SampleCarTest {};

TEST_F(TraderCarsTest, ThreeModelsThreePrices)
{
    CSceneObject trader;
    ASSERT_NE(trader.Load("Data/Static/AvtoShops/01/Main.obj", 0), -1);
    const float position[3] = {50.0f, 0.0f, 50.0f}, target[3] = {50.0f, 0.0f, 60.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    trader.Place(position, target, up);
    for (unsigned seed : {1u, 7u, 42u}) {
        std::srand(seed);
        trader.SpawnDealerCars();
        ASSERT_EQ(trader.displayCarCount, 3u) << "seed " << seed;
        std::set<std::string> models;
        std::set<std::int32_t> prices;
        for (std::uint32_t k = 0; k < trader.displayCarCount; ++k) {
            CVehicle* car = trader.displayCars[k];
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(car->shopOwner, &trader);
            models.insert(car->modelPath);
            prices.insert(car->GetPrice(1));
            EXPECT_LT(std::abs(car->world._41 - 50.0f), 20.0f) << "on the trader's forecourt";
        }
        EXPECT_EQ(models.size(), 3u) << "seed " << seed;
        EXPECT_EQ(prices.size(), 3u) << "seed " << seed;
        trader.RemoveDealerCars();
        EXPECT_EQ(trader.displayCarCount, 0u);
    }
    trader.Release();
}

} // namespace
