/*
 * Turns logical sizes into physical ones and adds the frame, so the results are outer sizes.
 */
#include "backend/windows/window_geometry.h"

#include <cmath>

namespace cvn::backend::windows {

// At 144 dpi, 101 logical pixels come to 151.5, which lround takes to 152.
int physical_pixels(double logical, unsigned dpi) {
    return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / 96.0));
}

Box centred_window(const Box& work_area, int client_width, int client_height, const Frame& frame) {
    const int width = client_width + frame.width();
    const int height = client_height + frame.height();
    const int left = work_area.left + (work_area.width() - width) / 2;
    const int top = work_area.top + (work_area.height() - height) / 2;
    // Width 1200 on a work area from 0 to 1000 gives left -100, so x becomes 0 and the right edge
    // overhangs.
    const int x = left < work_area.left ? work_area.left : left;
    const int y = top < work_area.top ? work_area.top : top;
    return {x, y, x + width, y + height};
}

TrackSize minimum_track_size(double min_width, double min_height, unsigned dpi, const Frame& frame) {
    TrackSize size;
    if (min_width > 0) size.width = physical_pixels(min_width, dpi) + frame.width();
    if (min_height > 0) size.height = physical_pixels(min_height, dpi) + frame.height();
    return size;
}

}  // namespace cvn::backend::windows
