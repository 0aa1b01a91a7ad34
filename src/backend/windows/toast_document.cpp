/*
 * Turns a notification's content into a toast document in two steps: toast_tree builds nested
 * elements holding raw text, and toast_xml writes such a tree out recursively, escaping as it
 * goes. Keeping the tree raw means text is escaped once, at the output. toast_identity separately
 * picks the identity to send under.
 */
#include "backend/windows/toast_document.h"

#include <array>

#include "base/markup.h"
#include "services/notification/notification_sound.h"

namespace cvn::backend::windows {

std::string toast_identity(std::string_view executable_folder, std::string_view identifier) {
    // "C:\app\target\debug" matches; the same path with a trailing backslash or with forward
    // slashes does not.
    if (executable_folder.ends_with("\\target\\debug") || executable_folder.ends_with("\\target\\release")) {
        return std::string(kDevelopmentToastIdentity);
    }
    return std::string(identifier);
}

ToastElement toast_tree(const ToastContent& content, int kernel_major) {
    ToastElement binding{"binding", {{"template", kernel_major < 7 ? "ToastText04" : "ToastGeneric"}}, {}, {}};
    const std::array<const std::string*, 3> lines = {&content.title, &content.second_line, &content.body};
    // All three lines are written even when empty, so the body keeps id 3 whether or not there is
    // a second line.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        binding.children.push_back({"text", {{"id", std::to_string(i + 1)}}, *lines[i], {}});
    }
    ToastElement toast{"toast", {{"duration", "short"}}, {}, {}};
    toast.children.push_back({"visual", {}, {}, {std::move(binding)}});
    const platform::NotificationSound sound = services::notification::sound_for(content.sound);
    switch (sound.kind) {
        case platform::NotificationSound::Kind::silent:
            toast.children.push_back({"audio", {{"silent", "true"}}, {}, {}});
            break;
        case platform::NotificationSound::Kind::system_default:
            // Without an audio element the system plays its own default sound.
            break;
        case platform::NotificationSound::Kind::named: {
            // "Alarm", if is_looping_sound accepts it, becomes
            // "ms-winsoundevent:Notification.Looping.Alarm".
            std::string source = "ms-winsoundevent:Notification.";
            if (services::notification::is_looping_sound(sound.name)) source += "Looping.";
            toast.children.push_back({"audio", {{"src", source + sound.name}}, {}, {}});
            break;
        }
    }
    if (!content.buttons.empty()) {
        ToastElement actions{"actions", {}, {}, {}};
        for (const platform::NotificationButton& button : content.buttons) {
            // The id travels in "arguments" and comes back on activation, which is how a press is
            // matched to its button.
            actions.children.push_back({"action", {{"content", button.caption}, {"arguments", button.id}}, {}, {}});
        }
        toast.children.push_back(std::move(actions));
    }
    return toast;
}

std::string toast_xml(const ToastElement& element) {
    std::string xml = "<" + element.name;
    for (const auto& [name, value] : element.attributes) xml += " " + name + "=\"" + base::markup_escaped(value) + "\"";
    // Only an element with no text at all closes itself; one whose text is present but empty still
    // gets an opening and a closing tag.
    if (!element.text && element.children.empty()) return xml + "/>";
    xml += ">";
    if (element.text) xml += base::markup_escaped(*element.text);
    for (const ToastElement& child : element.children) xml += toast_xml(child);
    return xml + "</" + element.name + ">";
}

}  // namespace cvn::backend::windows
