// A page's notification request, action types and active list from arbitrary bytes: each reads or
// is refused with a description; a request that reads gives back JSON that reads again to the
// same (once it has its id), and page text never shows as markup in the toast document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/windows/toast_document.h"
#include "base/json.h"
#include "services/notification/notification_data.h"
#include "services/notification/notification_sound.h"

namespace {

namespace notification = cvn::services::notification;
namespace windows = cvn::backend::windows;

std::size_t count(std::string_view text, char c) {
    std::size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)notification::is_offset_date_time(text);

    // Page text in every place the toast document holds it: only the document's own tags remain.
    windows::ToastContent content{.title = std::string(text),
                                  .second_line = "",
                                  .body = std::string(text),
                                  .sound = std::string(text),
                                  .buttons = {{std::string(text), std::string(text)}},
                                  .identity = ""};
    const std::string document = windows::toast_document(content, 10);
    const std::size_t tags = count(document, '<');
    // toast, visual, binding, three texts with their ends, audio or none, actions, action, ends.
    if (tags < 14 || tags > 16 || count(document, '"') % 2 != 0) std::abort();
    (void)notification::sound_for(std::string(text));

    const auto value = cvn::base::parse_json(text, 64);
    if (!value) return 0;
    if (auto read = notification::read_notification(*value)) {
        // As the service gives it back: with the id it drew when there was none.
        if (!read->id) read->id = 0;
        const std::string json = cvn::base::to_json(notification::notification_json(*read));
        const auto again = cvn::base::parse_json(json);
        if (!again) std::abort();
        auto reread = notification::read_notification(*again);
        if (!reread || cvn::base::to_json(notification::notification_json(*reread)) != json) std::abort();
    }
    (void)notification::read_action_types(*value);
    (void)notification::check_active_list(*value);
    return 0;
}
