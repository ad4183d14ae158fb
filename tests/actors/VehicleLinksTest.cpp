// The car's questions about the road, answered by the route grid.

#include "actors/Vehicle.h"

#include "tests/world/RouteFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VehicleLinksRoad, ReturnToTheRoadFindsTheNearestLaneAndItsLinks)
{
    // A lane along row 300, columns 100 to 120; the car stands in a field ten cells north of column 110.
    ScopedTextRouteGrid grid({std::string(21, 'L')}, 300, 100);
    ASSERT_TRUE(grid.loaded());
    CVehicle car;
    D3DXVECTOR3 waypoint, links[8];
    int linkCount = -1;
    ASSERT_EQ(car.FindNearestRoadCell(ScopedTextRouteGrid::Centre(290, 110), 200, &waypoint, links, 8, &linkCount),
              1);
    const D3DXVECTOR3 lane = ScopedTextRouteGrid::Centre(300, 110);
    EXPECT_EQ(waypoint, lane);
    ASSERT_EQ(linkCount, 2);
    EXPECT_EQ(links[0], ScopedTextRouteGrid::Centre(300, 109));
    EXPECT_EQ(links[1], ScopedTextRouteGrid::Centre(300, 111));
    // The link list is cut at the caller's capacity.
    ASSERT_EQ(car.FindNearestRoadCell(ScopedTextRouteGrid::Centre(290, 110), 200, &waypoint, links, 1, &linkCount),
              1);
    EXPECT_EQ(linkCount, 1);
    // Too few rings to reach the lane.
    EXPECT_EQ(car.FindNearestRoadCell(ScopedTextRouteGrid::Centre(290, 110), 5, &waypoint, links, 8, &linkCount), 0);
    EXPECT_EQ(linkCount, 0);
}

TEST(VehicleLinksRoad, AnEmptyWorldHasNoRoad)
{
    ClearRouteWorld();
    CVehicle car;
    D3DXVECTOR3 waypoint, links[8];
    int linkCount = -1;
    EXPECT_EQ(car.FindNearestRoadCell(D3DXVECTOR3(0.0f, 0.0f, 0.0f), 200, &waypoint, links, 8, &linkCount), 0);
    EXPECT_EQ(linkCount, 0);
}

} // namespace
