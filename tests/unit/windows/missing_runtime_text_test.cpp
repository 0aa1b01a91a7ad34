/*
 * Pins the wording of the dialog for a missing WebView2 Runtime: its title, the body as plain text
 * and the body with a link. The two bodies are written out separately, so a change of wording has
 * to be made in both expectations.
 */
#include "backend/windows/missing_runtime_text.h"

#include <gtest/gtest.h>

namespace cvn::backend::windows {
namespace {

TEST(MissingRuntimeText, TheDialogSaysExactlyThis) {
    EXPECT_EQ(kMissingRuntimeTitle, "Error");
    // The plain form carries the bare address and no markup, so it can be shown where links are
    // not supported.
    EXPECT_EQ(missing_runtime_plain_text(),
              "Could not find the WebView2 Runtime.\n"
              "\n"
              "Make sure it is installed or download it from "
              "https://developer.microsoft.com/en-us/microsoft-edge/webview2/\n"
              "\n"
              "You may have it installed on another user account, but it is not available for this one.");
    // The link's text is its target.
    EXPECT_EQ(missing_runtime_content(),
              "Could not find the WebView2 Runtime.\n"
              "\n"
              "Make sure it is installed or download it from "
              "<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
              "https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n"
              "\n"
              "You may have it installed on another user account, but it is not available for this one.");
}

}  // namespace
}  // namespace cvn::backend::windows
