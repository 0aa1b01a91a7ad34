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

// `asked`: what the engine reports the page asked for. `parent`: the window it was opened from,
// when known.
PopupRect popup_geometry(const PopupRect& asked, const std::optional<PopupRect>& parent, int default_width,
                         int default_height);

}  // namespace cvn::webview
