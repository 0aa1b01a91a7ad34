#include "bridge/events.h"

#include <algorithm>
#include <utility>

#include "base/tokens.h"
#include "bridge/callback_script.h"
#include "page_scripts.h"

namespace cvn::bridge {
namespace {

using Kind = EventTarget::Kind;

struct KindName {
    Kind kind;
    std::string_view name;
    bool labelled;
};

// Serves both directions: decode_arg searches it by name and kind_of by kind. Every Kind needs a
// row, because kind_of dereferences the search result without checking for the end.
constexpr KindName kKinds[] = {
    {Kind::any, "Any", false},      {Kind::any_label, "AnyLabel", true}, {Kind::app, "App", false},
    {Kind::window, "Window", true}, {Kind::webview, "Webview", true},    {Kind::webview_window, "WebviewWindow", true},
};

const KindName& kind_of(Kind kind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const KindName& k) { return k.kind == kind; });
}

// Quotes the text as JSON first and then makes the result fit for a script, so the quotes are part
// of what is returned.
std::string json_string(std::string_view text) {
    std::string out;
    base::append_json_string(out, text);
    return script_safe_json(out);
}

}  // namespace

// Only ASCII letters, digits and the four listed marks pass. The bytes of a UTF-8 accented letter
// fall outside these ranges, so such a name is refused.
bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Result<void> check_event_name(std::string_view name) {
    if (!valid_event_name(name)) return fail(std::string(kEventNameRuleText) + std::string(name));
    return {};
}

// The overload CommandArgs picks when a command asks for an EventTarget. The result is built in a
// local and assigned to out at the end, so a failure leaves out as it was.
Result<void> decode_arg(const base::JsonValue& value, EventTarget& out) {
    constexpr std::string_view kExpected =
        "expected a target: an object with kind Any, AnyLabel, App, Window, Webview or WebviewWindow";
    if (!value.is_object()) return fail(std::string(kExpected));
    const base::JsonValue* kind = value.find("kind");
    if (kind == nullptr || !kind->is_string()) return fail(std::string(kExpected));
    const auto* known = std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [&](const KindName& k) { return k.name == kind->as_string(); });
    if (known == std::end(kKinds)) {
        return fail("unknown target kind " + base::to_json(*kind) + ", " + std::string(kExpected));
    }
    EventTarget target{known->kind, {}};
    // A label given with an unlabelled kind is ignored rather than refused, so
    // {"kind":"App","label":"x"} decodes with an empty label.
    if (known->labelled) {
        const base::JsonValue* label = value.find("label");
        if (label == nullptr || !label->is_string()) {
            return fail("a target of kind " + std::string(known->name) + " needs a string label");
        }
        target.label = label->as_string();
    }
    out = std::move(target);
    return {};
}

// Writes the form that decode_arg reads, leaving out the label for kinds that have none.
base::JsonValue target_json(const EventTarget& target) {
    const KindName& kind = kind_of(target.kind);
    base::JsonObject object{{"kind", base::JsonValue(std::string(kind.name))}};
    if (kind.labelled) object.emplace_back("label", base::JsonValue(target.label));
    return base::JsonValue(std::move(object));
}

// Judges by where the listener's page lives, not by what it listens for. For a page in window
// "main" and web view "side", Window "main" and AnyLabel "side" reach it, but WebviewWindow "main"
// does not, since that needs both labels to match. A target of kind App reaches no page.
bool target_reaches(const EventTarget& target, std::string_view window_label, std::string_view webview_label) {
    switch (target.kind) {
        case Kind::any:
            return true;
        case Kind::any_label:
            return target.label == window_label || target.label == webview_label;
        case Kind::app:
            return false;
        case Kind::window:
            return target.label == window_label;
        case Kind::webview:
            return target.label == webview_label;
        case Kind::webview_window:
            return target.label == window_label && target.label == webview_label;
    }
    return false;
}

// Judges by what the listener asked for, and gives the same answer with the arguments swapped. A
// listener on Window "main" hears WebviewWindow "main" and AnyLabel "main", but not Webview "main"
// or Window "side".
bool listener_hears(const EventTarget& listened, const EventTarget& addressed) {
    if (listened.kind == Kind::any || addressed.kind == Kind::any) return true;
    if (listened.kind == Kind::app || addressed.kind == Kind::app) return listened.kind == addressed.kind;
    if (listened.label != addressed.label) return false;
    // Both labelled. A label alone matches every labelled kind; a web view window is both a window
    // and a web view.
    const auto either = [&](Kind kind) { return listened.kind == kind || addressed.kind == kind; };
    return listened.kind == addressed.kind || either(Kind::any_label) || either(Kind::webview_window);
}

std::string listen_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                          std::uint32_t handler) {
    const std::string id = std::to_string(event_id);
    const std::string handler_id = std::to_string(handler);
    const std::string target_text = script_safe_json(base::to_json(target_json(target)));
    return base::fill_tokens(scripts::kBridgeEventListen, {{"__CVN_EVENT__", json_string(event)},
                                                           {"__CVN_EVENT_ID__", id},
                                                           {"__CVN_TARGET__", target_text},
                                                           {"__CVN_HANDLER__", handler_id}});
}

std::string emit_script(std::string_view event, const base::JsonValue& payload, std::span<const std::uint32_t> ids) {
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) list += ',';
        list += std::to_string(ids[i]);
    }
    list += ']';
    const std::string payload_text = script_safe_json(base::to_json(payload));
    return base::fill_tokens(scripts::kBridgeEventEmit,
                             {{"__CVN_EVENT__", event}, {"__CVN_PAYLOAD__", payload_text}, {"__CVN_IDS__", list}});
}

Result<std::uint32_t> ListenerTable::add(std::string event, EventTarget target, ListenerPage where) {
    if (!where.page.reachable()) return fail(std::string(kFrameListenerText));
    // Must come before the lock below: it takes the same mutex, which is not recursive.
    forget_gone_documents();
    const std::lock_guard lock(mutex_);
    // The cap counts listeners of one document across all events, so one page cannot use up
    // another's share.
    const auto same = std::count_if(listeners_.begin(), listeners_.end(),
                                    [&](const Listener& l) { return l.where.page.same_document(where.page); });
    if (static_cast<std::size_t>(same) >= kMaxListenersPerDocument) return fail(std::string(kTooManyListenersText));
    // The counter wraps from 4294967295 to 0, and the second increment then gives 1, so zero is
    // never handed out.
    if (++last_id_ == 0) ++last_id_;
    listeners_.push_back(Listener{last_id_, std::move(event), std::move(target), std::move(where)});
    return last_id_;
}

// Works in three steps: copy identifiers and pages under the lock, test the pages without it, then
// lock again to erase. Erasing goes by identifier because the table may have changed in between,
// which would make positions or iterators stale.
void ListenerTable::forget_gone_documents() {
    // Once the table has doubled since the last time, so a listener costs the same on average
    // however many there are.
    std::vector<std::pair<std::uint32_t, PageHandle>> pages;
    {
        const std::lock_guard lock(mutex_);
        if (listeners_.size() < next_check_) return;
        for (const Listener& listener : listeners_) pages.emplace_back(listener.id, listener.where.page);
    }
    // Asked outside the lock: reachability asks the web view.
    std::vector<std::uint32_t> gone;
    for (const auto& [id, page] : pages) {
        if (!page.reachable()) gone.push_back(id);
    }
    // binary_search needs sorted input, and table order stops being ascending once identifiers
    // wrap.
    std::sort(gone.begin(), gone.end());
    const std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return std::binary_search(gone.begin(), gone.end(), l.id); });
    // The next sweep waits for twice the survivors: with 500 left it runs at 1000, unless
    // kFirstCheck is larger. This keeps small tables from being swept on each add.
    next_check_ = std::max(kFirstCheck, 2 * listeners_.size());
}

// The identifier, the event and the document must all match. The result tells whether a listener
// was removed.
bool ListenerTable::remove(std::string_view event, std::uint32_t id, const PageHandle& by) {
    const std::lock_guard lock(mutex_);
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.id == id && l.event == event && l.where.page.same_document(by);
           }) != 0;
}

// A null to means a plain emission, which skips both target tests and takes each listener of the
// event. Documents appear in the order of their first matching listener, and identifiers within
// one keep table order.
std::vector<Delivery> ListenerTable::deliveries(std::string_view event, const EventTarget* to) const {
    std::vector<Delivery> out;
    const std::lock_guard lock(mutex_);
    for (const Listener& listener : listeners_) {
        if (listener.event != event) continue;
        if (to != nullptr && (!target_reaches(*to, listener.where.window_label, listener.where.webview_label) ||
                              !listener_hears(listener.target, *to))) {
            continue;
        }
        const auto delivery = std::find_if(
            out.begin(), out.end(), [&](const Delivery& d) { return d.page.same_document(listener.where.page); });
        if (delivery == out.end()) {
            // A document enters the list together with its first identifier, so no delivery has an
            // empty list.
            out.push_back(Delivery{listener.where.page, {listener.id}});
        } else {
            delivery->ids.push_back(listener.id);
        }
    }
    return out;
}

std::size_t ListenerTable::size() const {
    const std::lock_guard lock(mutex_);
    return listeners_.size();
}

void EventSystem::emit(std::string_view event, const base::JsonValue& payload) const {
    send(event, payload, listeners_.deliveries(event, nullptr));
}

void EventSystem::emit_to(const EventTarget& target, std::string_view event, const base::JsonValue& payload) const {
    send(event, payload, listeners_.deliveries(event, &target));
}

// Works on the copy that deliveries returned, so the table's lock is not held while pages are sent
// to. A listener removed in the meantime may still be named in a script.
void EventSystem::send(std::string_view event, const base::JsonValue& payload,
                       const std::vector<Delivery>& deliveries) const {
    // The script is built per document because the identifiers differ, though the event and
    // payload are the same.
    for (const Delivery& delivery : deliveries) delivery.page.send(emit_script(event, payload, delivery.ids));
}

}  // namespace cvn::bridge
