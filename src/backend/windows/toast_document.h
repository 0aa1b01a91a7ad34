#pragma once
// The forms a notification is sent in on Windows: the toast document and the identity it is sent
// under. Pure, so that they are tested on every system.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/notifier.h"

namespace cvn::backend::windows {

// The identity a development build run from its build folder sends its toasts under, since no
// shortcut registers the application's own there.
inline constexpr std::string_view kDevelopmentToastIdentity =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

struct ToastContent {
    std::string title;
    std::string second_line;  // always empty on the desktops we serve
    std::string body;
    std::optional<std::string> sound;
    std::vector<platform::NotificationButton> buttons;
    std::string identity;  // the application user model id it is sent under
};

// `executable_folder` ending in "\target\debug" or "\target\release" (exact text) gives the
// development identity, anything else `identifier`.
std::string toast_identity(std::string_view executable_folder, std::string_view identifier);

// One element of the toast document. Page text only ever sits in `text` and attribute values, which
// the system's XML document takes as they are: it is never read as markup.
struct ToastElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in order
    std::optional<std::string> text;                              // element text, when the element holds text
    std::vector<ToastElement> children;
    bool operator==(const ToastElement&) const = default;
};

// The toast document as elements: `kernel_major` below 7 takes the older template.
ToastElement toast_tree(const ToastContent& content, int kernel_major);

// The same document as XML text, page text escaped, in the form the system writes it back.
std::string toast_xml(const ToastElement& element);
inline std::string toast_document(const ToastContent& content, int kernel_major) {
    return toast_xml(toast_tree(content, kernel_major));
}

}  // namespace cvn::backend::windows
