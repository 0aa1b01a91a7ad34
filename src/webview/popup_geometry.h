#pragma once
// Where a window the page opens goes, and how large it is.

#include <optional>

namespace cvn::webview {

struct PopupRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PopupRect&) const = default;
};

// The engine reports every new window's size at least 100 × 100 and its place at 0, 0 when the
// page asked for neither, which would make a window too small to use in the screen's corner.
inline constexpr int kEngineSmallestPopup = 100;

// `asked`: what the engine reports for the new window. A size larger than the engine's smallest
// one is taken as asked, else the default size; a place other than 0, 0 is taken as asked, else
// the window is centred on `parent` (the window it was opened from), when that is known.
PopupRect popup_geometry(const PopupRect& asked, const std::optional<PopupRect>& parent, int default_width,
                         int default_height);

}  // namespace cvn::webview
