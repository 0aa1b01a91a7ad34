// A posted bridge message as a page can shape it, from arbitrary bytes, classified as coming from
// an ordinary and an opaque origin. It must parse or be refused with a description, and what it
// carries must read and answer without a fault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_args.h"
#include "bridge/invoke_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view origin : {"https://mail.corvinelle.example", "null"}) {
        const auto message = cvn::bridge::parse_invoke_message(text, origin);
        if (!message) {
            (void)cvn::bridge::message_refusal(message.error().message);
            continue;
        }
        const cvn::bridge::CommandArgs args("notify", message->payload);
        (void)args.required<std::string>("title");
        (void)args.optional<std::uint32_t>("id");
        (void)args.optional<std::vector<std::string>>("paths");
        (void)args.optional<cvn::base::JsonValue>("options");
        (void)cvn::bridge::message_answer(message->callback, message->payload);
    }
    return 0;
}
