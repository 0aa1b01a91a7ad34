// The native side's own costs per request, one at a time, for bench/native/run:
//
//   native_costs OPERATION COUNT
//
// runs OPERATION COUNT times after one call that warms it up, and prints the nanoseconds per call.
// The runner also runs it under callgrind with two counts: the difference in instructions over
// the difference in calls is the cost of one call, without start-up and set-up.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/url.h"
#include "base/url_pattern.h"
#include "bridge/callback_script.h"
#include "bridge/command_args.h"
#include "bridge/invoke_message.h"
#include "bridge/plugin.h"
#include "bridge/request_gate.h"
#include "config/capability.h"

namespace {

using namespace cvn;

constexpr std::string_view kHost = "mail.corvinelle.example";
constexpr std::string_view kPage = "https://mail.corvinelle.example/mail/inbox?page=2#m-42";
// What a page sends to show a notification, and the kind of answer a command gives.
constexpr std::string_view kNotifyBody =
    R"({"options":{"title":"Proofs for the spring catalogue","body":"Morning! The second round of proofs is up.",)"
    R"("icon":"mail","silent":false}})";

volatile std::size_t sink = 0;

std::map<std::string_view, std::function<void()>> operations() {
    static const auto tables = config::shipped_capability(kHost);
    static const bridge::Plugin notification("notification", {{"notify", {}}, {"is_permission_granted", {}}});
    static const bridge::PluginDirectory plugins{&notification};
    static const bridge::RequestGate gate(tables, plugins);
    static const auto origin = bridge::classify_origin(kPage, {"cvn"}, bridge::SchemeUrlForm::custom_scheme);
    static const auto pattern = base::remote_context_pattern("https://mail.corvinelle.example/*");
    static const base::JsonValue answer = [] {
        base::JsonObject object;
        object.emplace_back("granted", true);
        object.emplace_back("id", 42);
        object.emplace_back("state", "shown");
        return base::JsonValue(std::move(object));
    }();
    return {
        {"gate", [] {
             auto decision = gate.decide({"plugin:notification|notify", "main", "main", origin});
             sink = sink + decision.index();
         }},
        {"decode", [] {
             auto parsed = base::parse_json(kNotifyBody);
             if (!parsed) std::abort();
             const auto* options = parsed->find("options");
             const bridge::InvokeBody body{options != nullptr ? *options : base::JsonValue()};
             const bridge::CommandArgs args("notify", body);
             auto title = args.required<std::string>("title");
             auto text = args.optional<std::string>("body");
             auto silent = args.optional<bool>("silent");
             sink = sink + (title ? title->size() : 0) + (text && *text ? (*text)->size() : 0) + (silent ? 1 : 0);
         }},
        {"answer", [] {
             std::string reply = bridge::message_answer(7, bridge::InvokeBody{answer});
             sink = sink + reply.size();
         }},
        {"answer-script", [] {
             std::string script = bridge::run_callback_script(7, bridge::InvokeBody{answer});
             sink = sink + script.size();
         }},
        {"url", [] {
             auto url = base::Url::parse(kPage);
             sink = sink + (url && pattern && pattern->test(*url) ? 1 : 0);
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const auto all = operations();
    const auto found = argc == 3 ? all.find(argv[1]) : all.end();
    if (found == all.end()) {
        std::fprintf(stderr, "usage: native_costs OPERATION COUNT; OPERATION is one of:");
        for (const auto& [name, _] : all) std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    found->second();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) found->second();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", count > 0 ? spent.count() / static_cast<double>(count) : 0.0);
    return 0;
}
