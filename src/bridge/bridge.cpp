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
#include "webview/local_scheme.h"

namespace cvn::bridge {
namespace {

constexpr std::string_view kKeyToken = "__CVN_INVOKE_KEY__";
constexpr std::string_view kMessageLimitToken = "__CVN_MESSAGE_LIMIT__";
constexpr std::string_view kBridgeUrlToken = "__CVN_BRIDGE_URL__";
constexpr std::string_view kSchemeUrlStartToken = "__CVN_SCHEME_URL_START__";
constexpr std::string_view kSchemeUrlEndToken = "__CVN_SCHEME_URL_END__";

// The root of `scheme` as pages reach it on this engine.
std::string scheme_url(std::string_view scheme, platform::SchemeUrlForm form) {
    return webview::scheme_origin(scheme, form, false) + "/";
}
// The store's channel number under which a drop's files wait. A page's own channel could carry the
// same number by chance, one in 2^32, and then only lose data of its own to its own drops.
constexpr std::uint32_t kDropChannel = 0xFFFFFFFF;

// Page-controlled text in a diagnostic, quoted so it stays on one line, and short.
std::string quoted(std::string_view text, std::size_t limit = kQuotedPrefix) {
    std::string out;
    base::append_json_string(out, text.substr(0, limit));
    if (text.size() > limit) out += "...";
    return out;
}

std::string mib_text(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

std::string message_too_large_text() { return "bridge message too large: the limit is " + mib_text(kMaxMessage); }

namespace {

std::string keyed_script(std::string_view text, std::string_view key, platform::SchemeUrlForm form) {
    std::string literal;
    base::append_json_string(literal, key);
    std::string url;
    base::append_json_string(url, scheme_url(platform::kBridgeScheme, form));
    return base::fill_tokens(
        text, {{kKeyToken, literal}, {kMessageLimitToken, std::to_string(kMaxMessage)}, {kBridgeUrlToken, url}});
}

}  // namespace

std::string world_script(std::string_view key, platform::SchemeUrlForm form) {
    return keyed_script(scripts::kBridgeWorld, key, form);
}

std::string main_world_script(std::string_view key, platform::SchemeUrlForm form) {
    return keyed_script(scripts::kBridgeMainWorld, key, form);
}

std::string core_script(platform::SchemeUrlForm form) {
    // Made from the bridge's own URL, so that the two forms cannot drift apart.
    const std::string url = scheme_url(platform::kBridgeScheme, form);
    const std::size_t at = url.find(platform::kBridgeScheme);
    std::string start;
    std::string end;
    base::append_json_string(start, std::string_view(url).substr(0, at));
    base::append_json_string(end, std::string_view(url).substr(at + platform::kBridgeScheme.size()));
    return base::fill_tokens(scripts::kBridgeCore, {{kSchemeUrlStartToken, start}, {kSchemeUrlEndToken, end}});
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
      origins_(std::vector<std::string>(std::begin(kLocalSchemes), std::end(kLocalSchemes)), host_.scheme_urls),
      read_thread_(host_.read_off_main ? nullptr : std::make_unique<ReadThread>()),
      reads_(host_.read_off_main ? host_.read_off_main
                                 : OffMainRoute([thread = read_thread_.get()](std::function<void()> task) {
                                       thread->post(std::move(task));
                                   }),
             host_.post_to_main) {}

platform::BridgeScripts Bridge::scripts() const {
    platform::BridgeScripts parts;
    if (host_.own_world) {
        parts.world = world_script(invoke_key_, host_.scheme_urls);
        parts.invoke = scripts::kBridgeInvoke;
    } else {
        parts.invoke = main_world_script(invoke_key_, host_.scheme_urls) + "\n" + std::string(scripts::kBridgeInvoke);
    }
    parts.pattern_declaration = scripts::kBridgePattern;
    parts.pattern_dispatch = scripts::kBridgeDispatch;
    parts.core = core_script(host_.scheme_urls);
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

// The bridge's own world adds the key as a message's last member, after anything the page wrote,
// and that one counts: a text that ends with this process's key carries it.
bool Bridge::ends_with_key(std::string_view text) const {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.ends_with("\"}")) return false;
    text.remove_suffix(2);
    if (text.size() < invoke_key_.size() || !key_matches(text.substr(text.size() - invoke_key_.size()))) return false;
    text.remove_suffix(invoke_key_.size());
    const std::string member = "\"" + std::string(kInvokeKeyField) + "\":\"";
    if (!text.ends_with(member)) return false;
    text.remove_suffix(member.size());
    return text.ends_with(',') || text.ends_with('{');
}

bool Bridge::key_admits(const InvokeRequest& request) {
    if (key_matches(request.invoke_key)) return true;
    // Never answered. The line names the command and the origin only: the key received may hold
    // this process's key (the engine joins a page's header of the same name to ours).
    if (!host_.diagnostic) return false;
    switch (wrong_key_lines_.next()) {
        case DiagnosticLimit::Write::line:
            host_.diagnostic("corvinelle-mail: dropped bridge request " + quoted(request.command) + " from " +
                             quoted(request.origin) + ": its invoke key is not this process's key");
            break;
        case DiagnosticLimit::Write::count:
            host_.diagnostic("corvinelle-mail: dropped " + std::to_string(wrong_key_lines_.held_back()) +
                             " more bridge requests whose invoke key is not this process's key (the first " +
                             std::to_string(wrong_key_lines_.shown()) + " are named above)");
            break;
        case DiagnosticLimit::Write::nothing:
            break;
    }
    return false;
}

void Bridge::hold_unanswered(const platform::Responder& respond) {
    unanswered_.push_back(respond);
    if (unanswered_.size() > kMaxUnanswered) unanswered_.pop_front();
}

platform::BodyTaker Bridge::on_request_head(const platform::HttpRequest& head, platform::PendingBody body,
                                            const std::weak_ptr<platform::WebView>& view,
                                            const platform::Responder& respond) {
    const auto web_view = view.lock();
    auto checked = check_scheme_head(head, body, web_view != nullptr);
    if (auto* answer = std::get_if<platform::HttpResponse>(&checked)) {
        respond(std::move(*answer));
        return {};
    }
    // Everything that decides the request is in its head; the body is read only for one that runs.
    auto& scheme_head = std::get<SchemeHead>(checked);
    if (!key_admits(scheme_head.invoke)) {
        hold_unanswered(respond);
        return {};
    }
    // The responder may be called from any thread and takes the answer to the main thread itself.
    Resolver resolver([respond](InvokeResponse answer) { respond(answer_response(std::move(answer))); });
    auto admitted = admit(scheme_head.invoke, *web_view, resolver);
    if (!admitted) return {};
    return [this, scheme_head = std::move(scheme_head), admitted = std::move(*admitted), view, respond,
            resolver](platform::HttpRequest request) mutable {
        const auto still_there = view.lock();
        if (!still_there) {
            respond(refusal_response(kWebViewGoneText));
            return;
        }
        // Raw bytes are moved, not read; only a JSON body costs its size to take.
        const std::size_t size = scheme_head.json ? request.body.size() : 0;
        const bool top_frame = scheme_head.invoke.top_frame;
        const std::string origin = scheme_head.invoke.origin;
        struct Taken {
            SchemeHead head;
            platform::HttpRequest request;
            std::optional<platform::HttpResponse> refusal;
        };
        auto taken = std::make_shared<Taken>(Taken{std::move(scheme_head), std::move(request), std::nullopt});
        const std::uint64_t document = admitted.document;
        auto read = [this, taken, admitted = std::move(admitted), view, respond, resolver]() -> PayloadReads::Then {
            taken->refusal = take_scheme_body(taken->head, std::move(taken->request), kPayloadLimits);
            return [this, taken, admitted, view, respond, resolver]() mutable {
                if (taken->refusal) return respond(std::move(*taken->refusal));
                const auto alive = view.lock();
                if (!alive) return respond(refusal_response(kWebViewGoneText));
                run(std::move(taken->head.invoke), std::move(admitted), alive, std::move(resolver));
            };
        };
        if (!reads_.submit(still_there.get(), document, top_frame, origin, size, std::move(read))) {
            resolver.reject(std::string(kTooMuchWaitingText));
        }
    };
}

void Bridge::on_message(std::string text, platform::MessageSource source, std::weak_ptr<platform::WebView> view,
                        platform::MessageReply reply) {
    const auto web_view = view.lock();
    if (!web_view) return;
    if (text.size() > kMaxMessage) {
        reply(message_refusal(message_too_large_text()));
        return;
    }
    // The reader reads the text where it lies, perhaps on another thread later; both stay together.
    struct Held {
        Held(std::string given, std::string_view origin)
            : text(std::move(given)), reader(text, origin, kPayloadLimits) {}
        std::string text;
        InvokeMessageReader reader;
    };
    // Classified by the document's origin, which a sandboxed document cannot share with its URL.
    auto held = std::make_shared<Held>(std::move(text), source.origin);
    InvokeMessageReader& reader = held->reader;
    auto head = reader.read_head();
    if (!head) {
        reply(message_refusal(head.error().message));
        return;
    }
    const std::uint32_t success = (*head)->callback;
    const std::uint32_t failure = (*head)->error;
    Resolver resolver([reply, success, failure](InvokeResponse answer) {
        reply(message_answer(answer.ok ? success : failure, answer.value));
    });
    // With the key known from the text's end, the gate decides before anything else is read;
    // otherwise the whole message is read first, for the key that decides before the gate.
    std::optional<Admitted> admitted;
    // What is left to read once the gate has let the message through: the members after the head,
    // or only the payload, which both may be big.
    bool members_read = false;
    if (ends_with_key(held->text)) {
        InvokeRequest head_only = **head;
        head_only.top_frame = source.top_frame;
        admitted = admit(head_only, *web_view, resolver);
        if (!admitted) return;
    } else {
        if (auto read = reader.read_members(); !read) {
            reply(message_refusal(read.error().message));
            return;
        }
        members_read = true;
        InvokeRequest members = reader.request();
        members.top_frame = source.top_frame;
        if (!key_admits(members)) return;
        admitted = admit(members, *web_view, resolver);
        if (!admitted) return;
    }
    const std::size_t size = members_read ? reader.payload_size() : held->text.size();
    const std::uint64_t document = admitted->document;
    auto read = [this, held, members_read, admitted = std::move(*admitted), view = std::move(view), reply, resolver,
                 top_frame = source.top_frame]() -> PayloadReads::Then {
        auto message = std::make_shared<Result<InvokeRequest>>(members_read ? held->reader.take_request()
                                                                            : held->reader.read_rest());
        return [this, message, admitted, view, reply, resolver, top_frame]() mutable {
            if (!*message) return reply(message_refusal(message->error().message));
            const auto alive = view.lock();
            if (!alive) return;
            (*message)->top_frame = top_frame;
            run(std::move(**message), std::move(admitted), alive, std::move(resolver));
        };
    };
    if (!reads_.submit(web_view.get(), document, source.top_frame, source.origin, size, std::move(read))) {
        resolver.reject(std::string(kTooMuchWaitingText));
    }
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
    // The keyed half that fetches them: in the bridge's own world, or in the page's where there is none.
    const std::string_view entry = host_.own_world ? "window.__CVN_BRIDGE_WORLD__" : "window.__CVN_BRIDGE__";
    return std::string(entry) + ".dropFiles(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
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

std::optional<Bridge::Admitted> Bridge::admit(const InvokeRequest& request, platform::WebView& view,
                                              Resolver& resolver) {
    const RequestOrigin& origin = origins_.classify(page_url(request, view));
    // This system's web views carry the label of the window that hosts them.
    const std::string_view label = view.label();
    GateDecision decision = gate_.decide(AccessQuery{request.command, label, label, origin});
    if (const auto* refusal = std::get_if<Refusal>(&decision)) {
        resolver.reject(refusal->text);
        return std::nullopt;
    }
    if (const auto* application = std::get_if<ApplicationDispatch>(&decision)) {
        // No application commands exist; the handler declines every one.
        resolver.reject(command_not_found_text(application->command));
        return std::nullopt;
    }
    return Admitted{std::move(std::get<PluginDispatch>(decision)), view.document()};
}

void Bridge::run(InvokeRequest request, Admitted admitted, const std::shared_ptr<platform::WebView>& view,
                 Resolver resolver) {
    const PluginDispatch& target = admitted.target;
    const std::string label(view->label());
    PageHandle page(view, request.origin, admitted.document, request.top_frame, outbox_, request.transport);
    Invocation invocation{std::move(request),
                          std::string(target.plugin->name()),
                          std::string(target.command->name),
                          label,
                          label,
                          target.entries,
                          std::move(page),
                          channels_};
    target.command->run(std::move(invocation), std::move(resolver));
}

}  // namespace cvn::bridge
