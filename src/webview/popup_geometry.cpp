/*
 * Settles the size first and the place second, because centring works from the final size.
 */
#include "webview/popup_geometry.h"

namespace cvn::webview {

PopupRect popup_geometry(const PopupRect& asked, const std::optional<PopupRect>& parent, int default_width,
                         int default_height) {
    PopupRect placed{0, 0, default_width, default_height};
    // One side above 100 is enough: 100 × 300 is taken whole, while 100 × 100 gives the default
    // size.
    if (asked.width > kEngineSmallestPopup || asked.height > kEngineSmallestPopup) {
        placed.width = asked.width;
        placed.height = asked.height;
    }
    if (asked.x != 0 || asked.y != 0) {
        placed.x = asked.x;
        placed.y = asked.y;
    } else if (parent) {
        placed.x = parent->x + (parent->width - placed.width) / 2;
        placed.y = parent->y + (parent->height - placed.height) / 2;
    }
    return placed;
}

}  // namespace cvn::webview
