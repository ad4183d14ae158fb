#include "platform/Backend.h"
#include "platform/timer/Timer.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WindowInternal.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

// While a script plays, the clock is the frame count: it stands still within a frame, however long the frame
// takes, and moves one step from each frame to the next.
TEST(Timer, AScriptedRunsClockMovesAFixedStepAFrame)
{
    ScopedTempDir dir;
    std::ofstream(dir.File("input.txt")) << "3 WM_CLOSE\n";
    std::vector<std::uint32_t> atFrameStart;
    {
        ScopedWindows windows;
        ScopedInputScript script(dir.File("input.txt"));
        for (int frame = 0; frame < 4; ++frame) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            }
            const std::uint32_t now = timeGetTime();
            EXPECT_EQ(timeGetTime(), now);
            atFrameStart.push_back(now);
        }
    }
    EXPECT_EQ(GetScriptedFrameStep(), 0u);
    EXPECT_EQ(atFrameStart, (std::vector<std::uint32_t>{100016, 100032, 100048, 100064}));
}

TEST(Timer, FrameStepValues)
{
    struct Case {
        const char* value;
        unsigned step;
    };
    const Case cases[] = {
        {nullptr, 16}, {"", 16}, {"10", 10}, {"1", 1}, {"1000", 1000},
        {"0", 16}, {"1001", 16}, {"-5", 16}, {"16ms", 16}, {"fast", 16}, {"99999999999999999999", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(ParseFrameStep(c.value), c.step);
    }
}
