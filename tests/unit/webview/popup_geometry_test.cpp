// The size and place of a window the page opens, from what the engine reports of it.

#include "webview/popup_geometry.h"

#include <gtest/gtest.h>

namespace cvn::webview {
namespace {

TEST(PopupGeometry, TakesWhatThePageAskedElseTheDefaultCentredOnItsWindow) {
    const PopupRect parent{300, 100, 1280, 820};
    struct Case {
        PopupRect asked;
        std::optional<PopupRect> parent;
        PopupRect placed;
    };
    const Case cases[] = {
        // Nothing asked (a "_blank" link without an opener): the engine's floor in the corner.
        {{0, 0, 100, 100}, parent, {300, 100, 1280, 820}},
        {{0, 0, 0, 0}, parent, {300, 100, 1280, 820}},
        {{0, 0, 500, 400}, parent, {690, 310, 500, 400}},
        {{40, 60, 500, 400}, parent, {40, 60, 500, 400}},
        {{0, 7, 100, 100}, parent, {0, 7, 1280, 820}},
        // A window wider than it may be tall keeps the width it asked for.
        {{0, 0, 500, 100}, parent, {690, 460, 500, 100}},
        // One past the floor, either way, is a size the page asked for.
        {{0, 0, 101, 100}, parent, {889, 460, 101, 100}},
        {{0, 0, 100, 101}, parent, {890, 459, 100, 101}},
        {{0, 0, 100, 100}, std::nullopt, {0, 0, 1280, 820}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popup_geometry(c.asked, c.parent, 1280, 820), c.placed)
            << c.asked.x << "," << c.asked.y << " " << c.asked.width << "x" << c.asked.height;
    }
}

}  // namespace
}  // namespace cvn::webview
