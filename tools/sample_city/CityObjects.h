#pragma once
// Where the sample city's buildings, props and lamp posts stand: a ring of buildings along the edges of every
// building block with props in the gaps, lamp posts along every sidewalk, benches in the parks, a work shop
// on the intro's garage lot and a few more shops, an advert pillar in every park, jump ramps on a few side
// streets, each sector's objects in its own StaticObjects.obj list.
// The footprints here are the ones the sample meshes are built with.

#include <array>
#include <vector>

// Kept free of the landscape writer's header, whose vertex type clashes with the mesh writer's.
namespace datagen {

class SampleCity;
struct CityBlock;
struct PlacedObject;

// An object's box in its own frame: local +z faces the street.
struct CityObjectKind {
    const char* path;
    float halfWidth;  // x
    float halfDepth;  // z
    float height;
};

inline constexpr CityObjectKind kCityBuildings[] = {
    {"Data/Static/Buildings/01/Main.obj", 6.5f, 6.5f, 18.6f},
    {"Data/Static/Buildings/02/Main.obj", 10.0f, 5.0f, 36.0f},
    {"Data/Static/Buildings/03/Main.obj", 5.0f, 5.0f, 8.0f},
    {"Data/Static/Buildings/04/Main.obj", 12.0f, 8.0f, 10.0f},
    {"Data/Static/Buildings/05/Main.obj", 9.0f, 9.0f, 60.0f},
};
// One warehouse in sixteen carries an advert screen on its roof: the same footprint under another name. Every
// screen of the city is listed from the start, and the game lists at most 128.
inline constexpr CityObjectKind kCityScreenWarehouse = {"Data/Static/Buildings/06/Main.obj", 12.0f, 8.0f, 10.0f};
inline constexpr CityObjectKind kCityWorkShop = {"Data/Static/WorkShops/01/Main.obj", 10.0f, 8.0f, 8.0f};
inline constexpr CityObjectKind kCityTrader = {"Data/Static/AvtoShops/01/Main.obj", 12.0f, 10.0f, 9.0f};
// Entrances: point 0 of list 9, in front of the door on the shop's forecourt, where leaving the shop puts the
// car facing the street: kShopEntranceAhead past the front, and kShopForecourt - kShopEntranceAhead short of
// the sidewalk, so the car stands off the road on level ground with all four wheels. A trader's three display
// places on its own forecourt, inside its footprint, follow.
inline constexpr float kShopEntranceAhead = 9.0f; // beyond the front wall
inline constexpr float kShopForecourt = 13.0f;    // from the block's edge to the shop's front
inline constexpr std::array<float, 3> kTraderDisplayPlaces[3] = {{-6.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 6.0f},
                                                                 {6.0f, 0.0f, 6.0f}};
inline constexpr const char* kCityProps[] = {
    "Data/Static/Props/Bench/Main.obj",  "Data/Static/Props/Crate/Main.obj",   "Data/Static/Props/Barrel/Main.obj",
    "Data/Static/Garbages/01/Main.obj",  "Data/Static/Cafes/01/Main.obj",
};
inline constexpr const char* kCityLampPost = "Data/Static/LampPosts/01/Main.obj";
inline constexpr const char* kCityBench = "Data/Static/Props/Bench/Main.obj";
// An advert pillar at each park's north edge, its screen towards the street.
inline constexpr const char* kCityBillboard = "Data/Static/Billboards/01/Main.obj";

// Jump ramps: a hump across the road, up a 27-degree slope to its lip, a short deck and down again, so a car
// at 60 km/h or more flies off whichever way it comes. Local +z runs over it.
inline constexpr CityObjectKind kCityJumpRamp = {"Data/Static/Ramps/01/Main.obj", 5.5f, 5.0f, 2.04f};
// Where they stand: on a lane cell of a side street near the start, facing along the street, some 80 m of
// straight road from the last crossing, with room to land before the next. The start's own street (column
// 354) and its crossing street behind the start (row 490) stay clear.
struct CityRampPlace {
    int row, column; // the lane cell under its centre
    float fx, fz;    // along the street
};
inline constexpr CityRampPlace kCityJumpRamps[] = {
    {460, 379, 1.0f, 0.0f},  // the first crossing street, east of the start's
    {467, 386, 0.0f, 1.0f},  // the next street east, parallel to the start's
    {435, 335, -1.0f, 0.0f}, // the second crossing street, west of the start's
};

// Per sector, index column + row x sectorsPerSide.
std::vector<std::vector<PlacedObject>> PlaceCityObjects(const SampleCity& city);
// The same from any list of blocks, without the ramps.
std::vector<std::vector<PlacedObject>> PlaceBlockObjects(const SampleCity& city, const std::vector<CityBlock>& blocks);

} // namespace datagen
