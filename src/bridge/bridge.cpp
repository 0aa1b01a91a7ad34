#include "bridge/bridge.h"

#include <utility>
#include <vector>

#include "base/json.h"
#include "base/tokens.h"
#include "base/url.h"
#include "bridge/callback_script.h"
#include "bridge/command_id.h"
#include "bridge/invoke_message.h"
#include "bridge/page_outbox.h"
#include "bridge/scheme_request.h"
#include "page_scripts.h"
#include "platform/window.h"

namespace cvn::bridge {
namespace {

constexpr std::string_view kKeyToken = "__CVN_INVOKE_KEY__";
// The store's channel number under which a drop's files wait. A page's own channel could carry the
// same number by chance, one in 2^32, and then only lose data of its own to its own drops.
constexpr std::uint32_t kDropChannel = 0xFFFFFFFF;

// Page-controlled text in a diagnostic, quoted so it stays on one line.
std::string quoted(std::string_view text, std::size_t limit = 200) {
    std::string out;
    base::append_json_string(out, text.substr(0, limit));
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace

std::string world_script(std::string_view key) {
    std::string literal;
    base::append_json_string(literal, key);
    return base::fill_tokens(scripts::kBridgeWorld, {{kKeyToken, literal}});
}

Bridge::Bridge(const config::CapabilityTables& tables, std::string invoke_key, BridgeHost host)
    : invoke_key_(std::move(invoke_key)),
      host_(std::move(host)),
      outbox_(std::make_shared<PageOutbox>(host_.post_to_main)),
      channels_(std::make_shared<ChannelStore>(host_.fill_random)),
      plugins_([this] {
          PluginDirectory directory;
          builtins_.add_to(directory);
          for (const Plugin* plugin : host_.plugins) directory.add(*plugin);
          return directory;
      }()),
      gate_(tables, plugins_),
      origins_(std::vector<std::string>(std::begin(kLocalSchemes), std::end(kLocalSchemes)), host_.scheme_urls) {}

platform::BridgeScripts Bridge::scripts() const {
    platform::BridgeScripts parts;
    parts.world = world_script(invoke_key_);
    parts.invoke = scripts::kBridgeInvoke;
    parts.pattern_declaration = scripts::kBridgePattern;
    parts.pattern_dispatch = scripts::kBridgeDispatch;
    parts.core = scripts::kBridgeCore;
    parts.event_dispatch = scripts::kBridgeEventDispatch;
    parts.builtin_plugins = builtin_plugin_scripts(host_.paths);
    return parts;
}

bool Bridge::key_matches(std::string_view key) const {
    // Compared in full every time, so the time taken tells nothing about the key.
    if (key.size() != invoke_key_.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        difference |= static_cast<unsigned char>(key[i] ^ invoke_key_[i]);
    }
    return difference == 0;
}

void Bridge::hold_unanswered(platform::Responder respond, InvokeRequest request,
                             const std::shared_ptr<platform::WebView>& view) {
    unanswered_.push_back(std::move(respond));
    if (unanswered_.size() > kMaxUnanswered) unanswered_.pop_front();
    dispatch(std::move(request), view, {});  // only tells of the drop
}

platform::HeadOutcome Bridge::on_request_head(const platform::HttpRequest& head, platform::PendingBody body,
                                             const std::weak_ptr<platform::WebView>& view,
                                             const platform::Responder& respond) {
    const auto web_view = view.lock();
    auto checked = check_scheme_head(head, body, web_view != nullptr);
    if (auto* answer = std::get_if<platform::HttpResponse>(&checked)) {
        respond(std::move(*answer));
        return platform::HeadOutcome::done;
    }
    // A page without the key gets nothing read, let alone answered.
    auto& invoke = std::get<SchemeHead>(checked).invoke;
    if (!key_matches(invoke.invoke_key)) {
        hold_unanswered(respond, std::move(invoke), web_view);
        return platform::HeadOutcome::done;
    }
    return platform::HeadOutcome::read_body;
}

void Bridge::on_request(platform::HttpRequest request, std::weak_ptr<platform::WebView> view,
                        platform::Responder respond) {
    const auto web_view = view.lock();
    auto checked = check_scheme_request(std::move(request), web_view != nullptr);
    if (auto* answer = std::get_if<platform::HttpResponse>(&checked)) {
        respond(std::move(*answer));
        return;
    }
    auto& invoke = std::get<InvokeRequest>(checked);
    if (!key_matches(invoke.invoke_key)) {
        hold_unanswered(std::move(respond), std::move(invoke), web_view);
        return;
    }
    // The responder may be called from any thread and takes the answer to the main thread itself.
    dispatch(std::move(invoke), web_view, [respond = std::move(respond)](InvokeResponse answer) {
        respond(answer_response(std::move(answer)));
    });
}

void Bridge::on_message(std::string text, platform::MessageSource source, std::weak_ptr<platform::WebView> view,
                        platform::MessageReply reply) {
    const auto web_view = view.lock();
    if (!web_view) return;
    // Classified by the document's origin, which a sandboxed document cannot share with its URL.
    auto message = parse_invoke_message(text, source.origin);
    if (!message) {
        reply(message_refusal(message.error().message));
        return;
    }
    message->top_frame = source.top_frame;
    const std::uint32_t success = message->callback;
    const std::uint32_t failure = message->error;
    dispatch(std::move(*message), web_view, [reply = std::move(reply), success, failure](InvokeResponse answer) {
        reply(message_answer(answer.ok ? success : failure, answer.value));
    });
}

std::optional<std::string> Bridge::offer_dropped_files(std::vector<platform::DroppedFile> files, int x, int y,
                                                       const std::weak_ptr<platform::WebView>& view) {
    const auto web_view = view.lock();
    if (!web_view || files.empty()) return std::nullopt;
    // The fetch comes from the document's own top frame with its own origin; a document whose
    // origin is not its URL's (a sandboxed one) fetches nothing, and one of an opaque origin,
    // which every other opaque one shares in name, is given nothing.
    const auto url = base::Url::parse(web_view->url());
    if (!url) return std::nullopt;
    std::string origin = url->origin();
    if (origin == "null") return std::nullopt;
    const PageHandle owner(view, std::move(origin), web_view->document(), true, outbox_);
    // What an earlier drop left unfetched, on a frame or a page that never took it, goes first.
    channels_->drop_channel(owner, kDropChannel);
    base::JsonArray listed;
    for (platform::DroppedFile& file : files) {
        const std::size_t size = file.bytes.size();
        auto id = channels_->put(owner, kDropChannel, Bytes(std::move(file.bytes)), size);
        if (!id) {
            channels_->drop_channel(owner, kDropChannel);
            return std::nullopt;
        }
        listed.emplace_back(base::JsonObject{{"id", base::JsonValue(std::to_string(*id))},
                                             {"name", base::JsonValue(std::move(file.name))},
                                             {"type", base::JsonValue(std::move(file.type))},
                                             {"lastModified", base::JsonValue(static_cast<double>(file.last_modified))},
                                             {"size", base::JsonValue(static_cast<double>(size))}});
    }
    return "window.__CVN_BRIDGE_WORLD__.dropFiles(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           base::to_json(base::JsonValue(std::move(listed))) + ")";
}

// The requests carry their document's origin alone. A request from the top document of that origin
// is classified by the document's URL, which the web view knows, so that grants may name paths;
// any other keeps its origin, an opaque one included.
const std::string& Bridge::page_url(const InvokeRequest& request, const platform::WebView& view) {
    if (!request.top_frame) return request.origin;
    std::string url = view.url();
    if (url.empty()) return request.origin;
    if (url != view_url_) {
        const auto parsed = base::Url::parse(url);
        view_origin_ = parsed ? parsed->origin() : std::string();
        view_url_ = std::move(url);
    }
    // A sandboxed document's origin is opaque whatever its URL says.
    return view_origin_ != "null" && view_origin_ == request.origin ? view_url_ : request.origin;
}

void Bridge::dispatch(InvokeRequest request, const std::shared_ptr<platform::WebView>& view, Deliver deliver) {
    if (!key_matches(request.invoke_key)) {
        // Never answered. The line names the command and the origin only: the key received may
        // hold this process's key (the engine joins a page's header of the same name to ours).
        if (host_.diagnostic) {
            host_.diagnostic("corvinelle-mail: dropped bridge request " + quoted(request.command) + " from " +
                             quoted(request.origin) + ": its invoke key is not this process's key");
        }
        return;
    }
    const RequestOrigin& origin = origins_.classify(page_url(request, *view));
    // This system's web views carry the label of the window that hosts them.
    const std::string_view webview_label = view->label();
    const std::string window_label(webview_label);
    Resolver resolver(std::move(deliver));
    const GateDecision decision =
        gate_.decide(AccessQuery{request.command, window_label, webview_label, origin});
    if (const auto* refusal = std::get_if<Refusal>(&decision)) {
        resolver.reject(refusal->text);
        return;
    }
    if (const auto* application = std::get_if<ApplicationDispatch>(&decision)) {
        // No application commands exist; the handler declines every one.
        resolver.reject(command_not_found_text(application->command));
        return;
    }
    const auto& target = std::get<PluginDispatch>(decision);
    PageHandle page(view, request.origin, view->document(), request.top_frame, outbox_, request.transport);
    Invocation invocation{std::move(request),         std::string(target.plugin->name()), std::string(target.command->name),
                          window_label,               std::string(webview_label),        target.entries,
                          std::move(page),            channels_};
    target.command->run(std::move(invocation), std::move(resolver));
}

}  // namespace cvn::bridge
