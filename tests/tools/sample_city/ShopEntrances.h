#pragma once
// The shops of the sample city's object plan and their entrances, where the shop check takes a standing car in
// and where leaving a shop puts the car: point 0 of each shop mesh's list 9, kShopEntranceAhead past its front,
// the car facing the street along the shop's forward axis.

#include "tools/sample_city/CityObjects.h"
#include "tools/sample_city/SampleCity.h"
#include "tools/writers/LandscapeWriter.h"

#include <cmath>
#include <string>
#include <vector>

struct ShopEntrance {
    std::string path;
    const datagen::CityObjectKind* kind;
    float shopX, shopZ;
    float fx, fz; // the shop's forward axis, towards the street
    float x, z;   // the entrance
};

inline std::vector<ShopEntrance> ShopEntrances(const datagen::SampleCity& city)
{
    std::vector<ShopEntrance> out;
    for (const auto& sector : datagen::PlaceCityObjects(city))
        for (const datagen::PlacedObject& o : sector) {
            const bool trader = o.path == datagen::kCityTrader.path;
            if (!trader && o.path != datagen::kCityWorkShop.path)
                continue;
            ShopEntrance e;
            e.path = o.path;
            e.kind = trader ? &datagen::kCityTrader : &datagen::kCityWorkShop;
            e.shopX = o.position[0];
            e.shopZ = o.position[2];
            const float fx = o.target[0] - o.position[0], fz = o.target[2] - o.position[2], n = std::hypot(fx, fz);
            e.fx = fx / n;
            e.fz = fz / n;
            const float ahead = e.kind->halfDepth + datagen::kShopEntranceAhead;
            e.x = e.shopX + e.fx * ahead;
            e.z = e.shopZ + e.fz * ahead;
            out.push_back(e);
        }
    return out;
}
