#pragma once
// Where the main window goes and how small it may get, in physical pixels. Pure arithmetic: the
// caller asks the system for the work area, the DPI and the frame around a client area.

namespace cvn::backend::windows {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

// Logical pixels (96 per inch) at `dpi`, rounded to the nearest pixel.
int physical_pixels(double logical, unsigned dpi);

// The frame a window style adds around its client area: what adjusting an empty client rectangle
// gives (left and top negative).
using Frame = Box;

// The outer rectangle of a window whose client area is `client_width` × `client_height`, centred on
// `work_area`. A window larger than the work area keeps its title bar on screen: it starts at the
// work area's top (and left) edge.
Box centred_window(const Box& work_area, int client_width, int client_height, const Frame& frame);

// The smallest outer size the window may be dragged to, for a client area of at least `min_width` ×
// `min_height` logical pixels; a missing minimum (0) leaves that side to the system.
struct TrackSize {
    int width = 0, height = 0;
    bool operator==(const TrackSize&) const = default;
};
TrackSize minimum_track_size(double min_width, double min_height, unsigned dpi, const Frame& frame);

}  // namespace cvn::backend::windows
