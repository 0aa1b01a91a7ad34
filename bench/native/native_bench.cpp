// What the native side pays per request, apart from the engine: the gate's decision, a command's
// argument decoding, the answer's two forms, the page URL's parse and the remote pattern's test.
//
//   native_bench                   times each operation: "time NAME" and the nanoseconds per call
//                                  of each round
//   native_bench OPERATION COUNT   runs one operation COUNT times and nothing else, for counting
//                                  its instructions under callgrind (./run does both)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "base/url_pattern.h"
#include "bridge/builtin_plugins.h"
#include "bridge/command_args.h"
#include "bridge/invoke_message.h"
#include "bridge/plugin.h"
#include "bridge/request_gate.h"
#include "bridge/scheme_request.h"
#include "config/capability.h"
#include "services/notification/notification_service.h"
#include "services/opener/opener_service.h"

namespace {

using namespace cvn;

constexpr std::string_view kHost = "mail.corvinelle.example";
constexpr std::string_view kPageUrl = "https://mail.corvinelle.example/mail/inbox?page=2#m-42";

// Keeps the compiler from dropping a result it can see is unused.
template <class T>
void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// Everything the operations read, made once, as the program has it after start-up.
struct Fixture {
    config::CapabilityTables tables = config::shipped_capability(kHost);
    bridge::BuiltinPlugins builtins;
    services::NotificationService notification;
    services::OpenerService opener;
    bridge::PluginDirectory plugins = [this] {
        bridge::PluginDirectory directory;
        builtins.add_to(directory);
        directory.add(*notification.plugin());
        directory.add(*opener.plugin());
        return directory;
    }();
    bridge::RequestGate gate{tables, plugins};
    bridge::RequestOrigin origin =
        bridge::classify_origin(kPageUrl, {"cvn", "ipc"}, bridge::SchemeUrlForm::custom_scheme);
    bridge::InvokeBody payload = *base::parse_json(R"({"url":"https://example.org/a?b=c","with":null})");
    base::JsonValue answer = base::JsonValue(base::JsonObject{{"granted", true}, {"id", 42}});
    base::UrlPattern pattern = *base::remote_context_pattern("https://mail.corvinelle.example/*");
    base::Url url = *base::Url::parse(kPageUrl);
    // A posted message of 64 KiB as the page's half writes it, its payload an array of numbers.
    std::string message = [] {
        std::string text = R"({"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":[)";
        while (text.size() < 64 * 1024) text += "1,";
        text += R"(1],"options":{},"__cvnInvokeKey":"0123456789abcdefghij"})";
        return text;
    }();
    bridge::RequestOrigin opaque =
        bridge::classify_origin("null", {"cvn", "ipc"}, bridge::SchemeUrlForm::custom_scheme);
};

struct Operation {
    const char* name;
    std::function<void(Fixture&)> call;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        {"gate",
         [](Fixture& f) {
             keep(f.gate.decide({"plugin:opener|open_url", "main", "main", f.origin}));
         }},
        {"args",
         [](Fixture& f) {
             const bridge::CommandArgs args("open_url", f.payload);
             keep(args.required<std::string>("url"));
             keep(args.optional<std::string>("with"));
         }},
        {"answer_scheme",
         [](Fixture& f) {
             keep(bridge::answer_response({true, f.answer}));
         }},
        {"answer_message", [](Fixture& f) { keep(bridge::message_answer(4294967295u, f.answer)); }},
        {"url_parse", [](Fixture&) { keep(base::Url::parse(kPageUrl)); }},
        {"pattern_test", [](Fixture& f) { keep(f.pattern.test(f.url)); }},
        // A refused message from a sandboxed frame: what is read of it before the gate refuses it,
        // and what reading it whole first would cost.
        {"message_refused",
         [](Fixture& f) {
             bridge::InvokeMessageReader reader(f.message, "null");
             const auto head = reader.read_head();
             keep(f.gate.decide({(*head)->command, "main", "main", f.opaque}));
         }},
        {"message_whole",
         [](Fixture& f) {
             keep(bridge::parse_invoke_message(f.message, "null"));
             keep(f.gate.decide({"plugin:notification|notify", "main", "main", f.opaque}));
         }},
    };
    return all;
}

int time_all(Fixture& f) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 15;
    for (const Operation& op : operations()) {
        // Enough calls a round for about 20 ms, found on a warm-up.
        int count = 1000;
        for (;;) {
            const auto started = Clock::now();
            for (int i = 0; i < count; ++i) op.call(f);
            if (Clock::now() - started > std::chrono::milliseconds(20) || count > 100'000'000) break;
            count *= 4;
        }
        std::vector<double> per_call;
        for (int round = 0; round < kRounds; ++round) {
            const auto started = Clock::now();
            for (int i = 0; i < count; ++i) op.call(f);
            const std::chrono::duration<double, std::nano> took = Clock::now() - started;
            per_call.push_back(took.count() / count);
        }
        std::printf("time %s", op.name);
        for (const double ns : per_call) std::printf(" %.6g", ns);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture;
    // A fixture that no longer gives the outcomes the program has would measure something else.
    const auto decision = fixture.gate.decide({"plugin:opener|open_url", "main", "main", fixture.origin});
    if (!std::holds_alternative<bridge::PluginDispatch>(decision) || !fixture.pattern.test(fixture.url)) {
        std::fprintf(stderr, "native_bench: the service page is not granted open_url\n");
        return 2;
    }
    if (argc == 1) return time_all(fixture);
    if (argc != 3) {
        std::fprintf(stderr, "usage: native_bench [OPERATION COUNT]\n");
        return 2;
    }
    const std::string_view name = argv[1];
    const long count = std::atol(argv[2]);
    for (const Operation& op : operations()) {
        if (name != op.name) continue;
        for (long i = 0; i < count; ++i) op.call(fixture);
        return 0;
    }
    std::fprintf(stderr, "native_bench: no operation %s\n", argv[1]);
    return 2;
}
