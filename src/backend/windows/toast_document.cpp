#include "backend/windows/toast_document.h"

#include <array>

#include "base/markup.h"
#include "services/notification/notification_sound.h"

namespace cvn::backend::windows {

std::string toast_identity(std::string_view executable_folder, std::string_view identifier) {
    if (executable_folder.ends_with("\\target\\debug") || executable_folder.ends_with("\\target\\release")) {
        return std::string(kDevelopmentToastIdentity);
    }
    return std::string(identifier);
}

std::string toast_document(const ToastContent& content, int kernel_major) {
    std::string xml = "<toast duration=\"short\"><visual><binding template=\"";
    xml += kernel_major < 7 ? "ToastText04" : "ToastGeneric";
    xml += "\">";
    const std::array<const std::string*, 3> lines = {&content.title, &content.second_line, &content.body};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        xml += "<text id=\"" + std::to_string(i + 1) + "\">" + base::markup_escaped(*lines[i]) + "</text>";
    }
    xml += "</binding></visual>";
    const platform::NotificationSound sound = services::notification::sound_for(content.sound);
    switch (sound.kind) {
        case platform::NotificationSound::Kind::silent:
            xml += "<audio silent=\"true\"/>";
            break;
        case platform::NotificationSound::Kind::system_default:
            break;
        case platform::NotificationSound::Kind::named:
            xml += "<audio src=\"ms-winsoundevent:Notification.";
            if (services::notification::is_looping_sound(sound.name)) xml += "Looping.";
            xml += sound.name + "\"/>";
            break;
    }
    if (!content.buttons.empty()) {
        xml += "<actions>";
        for (const platform::NotificationButton& button : content.buttons) {
            xml += "<action content=\"" + base::markup_escaped(button.caption) + "\" arguments=\"" +
                   base::markup_escaped(button.id) + "\"/>";
        }
        xml += "</actions>";
    }
    xml += "</toast>";
    return xml;
}

}  // namespace cvn::backend::windows
