// The screen rectangles a run of draws may have touched, from the vertices and the fixed-function
// transforms: one per group of overlapping draws, unknown where a vertex cannot be placed.

#include "platform/d3d9/DrawBounds.h"
#include "platform/d3d9/FvfLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three packed floats match the D3DFVF_XYZ layout set in SetUp, so an array of these can be handed
// over as raw bytes with sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z;
};

class DrawBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDeviceState(state, 100, 100);
        state.fvf = D3DFVF_XYZ;
        tracker.Begin();
    }
    // Feeds one draw to the tracker. Without indices it passes a null index pointer and the vertex
    // count; with them, the index count. The byte size goes along so that the end of the vertex
    // data is known.
    void Add(const std::vector<Vertex>& v, const std::vector<std::uint16_t>& indices = {})
    {
        tracker.Add(state, reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(Vertex), sizeof(Vertex),
                    indices.empty() ? nullptr : indices.data(),
                    static_cast<UINT>(indices.empty() ? v.size() : indices.size()), 0, 0);
    }
    DeviceState state{};
    DrawBoundsTracker tracker;
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(DrawBoundsTest, ATriangleCoversItsScreenBoxWithAPixelOfSlack)
{
    // Clip space as it is (identity transforms) on a 100 x 100 viewport: x 25..75, y (down) 25..75.
    Add({{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}});
    const DrawnArea a = tracker.End();
    ASSERT_TRUE(a.known);
    EXPECT_TRUE(a.any);
    ASSERT_EQ(a.rects.size(), 1u);
    // 25..75 becomes 24..77: a pixel of slack on both sides, and one more at right and bottom
    // because a RECT excludes those edges.
    EXPECT_TRUE(Same(a.rects[0], {24, 24, 77, 77}));
}

TEST_F(DrawBoundsTest, OverlappingDrawsJoinAndDistantOnesStayApart)
{
    // On screen the first two draws span x 6.25..12.5 and 9.375..18.75, so they overlap and join
    // to 6.25..18.75; rounded outwards with the slack that is 5..21. The third starts at x 87.5,
    // far from both, and keeps its own rectangle.
    Add({{-0.875f, -0.875f, 0.5f}, {-0.75f, -0.875f, 0.5f}, {-0.875f, -0.75f, 0.5f}});
    Add({{-0.8125f, -0.8125f, 0.5f}, {-0.625f, -0.8125f, 0.5f}, {-0.8125f, -0.625f, 0.5f}});
    Add({{0.75f, 0.75f, 0.5f}, {0.875f, 0.75f, 0.5f}, {0.75f, 0.875f, 0.5f}});
    const DrawnArea a = tracker.End();
    ASSERT_TRUE(a.known);
    ASSERT_EQ(a.rects.size(), 2u);
    EXPECT_TRUE(Same(a.rects[0], {5, 80, 21, 96}));
    EXPECT_TRUE(Same(a.rects[1], {86, 5, 96, 15}));
}

TEST_F(DrawBoundsTest, IndexedDrawsTakeOnlyTheVerticesTheirIndicesName)
{
    // Vertex 1 lands near x 95, y 5 and no index names it; if it were counted, the box would reach
    // well past 77 on the right.
    Add({{-0.5f, -0.5f, 0.5f}, {0.9f, 0.9f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}}, {0, 2, 3});
    const DrawnArea a = tracker.End();
    ASSERT_EQ(a.rects.size(), 1u);
    EXPECT_TRUE(Same(a.rects[0], {24, 24, 77, 77}));
}

TEST_F(DrawBoundsTest, AVertexThatCannotBePlacedMakesTheAreaUnknown)
{
    const struct {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        bool behindEye;
    } cases[] = {
        {"index past the buffer", {{0, 0, 0.5f}, {0.1f, 0, 0.5f}, {0, 0.1f, 0.5f}}, {0, 1, 3}, false},
        {"vertex behind the eye", {{0, 0, 0.5f}, {0.1f, 0, 0.5f}, {0, 0.1f, 0.5f}}, {}, true},
    };
    for (const auto& c : cases) {
        // Fresh state and a fresh run for each case; otherwise a changed projection would carry
        // over into the next one.
        SetUp();
        if (c.behindEye)
            state.projection._44 = -1.0f; // w = -1 for every vertex
        Add(c.vertices, c.indices);
        const DrawnArea a = tracker.End();
        EXPECT_FALSE(a.known) << c.name;
        EXPECT_TRUE(a.rects.empty()) << c.name;
    }
}

TEST_F(DrawBoundsTest, NothingDrawnIsKnownAndEmpty)
{
    // SetUp has already called Begin, so this ends a run without draws. End also leaves the
    // tracker switched off.
    const DrawnArea a = tracker.End();
    EXPECT_TRUE(a.known);
    EXPECT_FALSE(a.any);
    EXPECT_TRUE(a.rects.empty());
    EXPECT_FALSE(tracker.On());
}

} // namespace
