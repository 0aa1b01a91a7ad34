#include "backend/windows/window_geometry.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

// What a sizable, captioned window's frame adds at 96 DPI.
constexpr Frame kFrame{-8, -31, 8, 8};

TEST(WindowGeometry, LogicalPixelsScaleWithTheMonitor) {
    struct Case {
        double logical;
        unsigned dpi;
        int physical;
    };
    for (const Case c : {Case{1280, 96, 1280},
                         {820, 96, 820},
                         {1280, 144, 1920},
                         {820, 120, 1025},
                         {380, 192, 760},
                         {560, 192, 1120},
                         {0.5, 96, 1},
                         {0, 144, 0}}) {
        EXPECT_EQ(physical_pixels(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
    }
}

TEST(WindowGeometry, TheClientAreaIsCentredOnTheWorkArea) {
    struct Case {
        Box work_area;
        int width, height;
        Box window;
    };
    const Case cases[] = {
        // A taskbar at the bottom; the frame is outside the client area.
        {{0, 0, 1920, 1040}, 1280, 820, {312, 90, 1608, 949}},
        // A second monitor to the right, its taskbar at the top.
        {{1920, 40, 3840, 1080}, 1280, 820, {2232, 130, 3528, 989}},
        // Exactly as large as the work area.
        {{0, 0, 1296, 859}, 1280, 820, {0, 0, 1296, 859}},
        // Larger: the title bar stays on screen, at the work area's corner.
        {{0, 0, 1024, 738}, 1280, 820, {0, 0, 1296, 859}},
        {{100, 50, 1124, 788}, 1280, 820, {100, 50, 1396, 909}},
    };
    for (const Case& c : cases) {
        const Box window = centred_window(c.work_area, c.width, c.height, kFrame);
        EXPECT_EQ(window, c.window) << c.work_area.left << "," << c.work_area.top;
        EXPECT_EQ(window.width() - kFrame.width(), c.width);
        EXPECT_EQ(window.height() - kFrame.height(), c.height);
    }
}

TEST(WindowGeometry, TheMinimumIsAClientAreaOfLogicalPixels) {
    EXPECT_EQ(minimum_track_size(380, 560, 96, kFrame), (TrackSize{396, 599}));
    // 200 % scaling: 760 × 1120 physical pixels of client area.
    EXPECT_EQ(minimum_track_size(380, 560, 192, kFrame), (TrackSize{776, 1159}));
    // No minimum on a side leaves it to the system.
    EXPECT_EQ(minimum_track_size(0, 560, 96, kFrame), (TrackSize{0, 599}));
    EXPECT_EQ(minimum_track_size(0, 0, 96, kFrame), (TrackSize{0, 0}));
}

}  // namespace
}  // namespace cvn::backend::windows
