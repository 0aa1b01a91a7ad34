#pragma once
// The event system: pages listen to named events and emit them, and the native side emits its
// built-in ones. Listeners live in two places: here, in a table of who listens to what from which
// document, and in the listening document, which keeps each listener's handler. An emission finds
// the matching listeners here and sends each document one script naming its listeners.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "bridge/invocation.h"

namespace cvn::bridge {

inline constexpr std::string_view kEventNameRuleText =
    "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
// Names of the native side's own events start with this.
inline constexpr std::string_view kBuiltinEventPrefix = "cvn://";
// The page's listener store and its dispatch function, under these global names.
inline constexpr std::string_view kListenersObjectName = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kListenersFunctionName = "__internal_unstable_listeners_function_id__";
// The web view reaches only a page's top document, so a frame could listen but never hear.
inline constexpr std::string_view kFrameListenerText = "event listeners can only be added by a top-level document";
// A document that keeps adding listeners is stopped here rather than growing the table for ever.
inline constexpr std::size_t kMaxListenersPerDocument = 4096;
inline constexpr std::string_view kTooManyListenersText = "too many event listeners in this document";

// ASCII letters, digits, '-', '/', ':' and '_'; at least one of them.
bool valid_event_name(std::string_view name);
// Fails with the rule's text followed by the name.
Result<void> check_event_name(std::string_view name);

// Whom an event is addressed to, or what a listener listens on.
struct EventTarget {
    enum class Kind { any, any_label, app, window, webview, webview_window };
    Kind kind = Kind::any;
    std::string label;  // the labelled kinds only
    bool operator==(const EventTarget&) const = default;
};

// {"kind": "Any"}, {"kind": "AnyLabel", "label": ...}, {"kind": "App"}, {"kind": "Window", "label": ...},
// {"kind": "Webview", "label": ...} or {"kind": "WebviewWindow", "label": ...}.
Result<void> decode_arg(const base::JsonValue& value, EventTarget& out);
base::JsonValue target_json(const EventTarget& target);

// Whether an event addressed to `target` reaches the pages of the web view `webview_label` in the
// window `window_label`. The application is no web view: App reaches none.
bool target_reaches(const EventTarget& target, std::string_view window_label, std::string_view webview_label);
// Whether a listener that listens on `listened` hears an event addressed to `addressed`: one of
// them is Any, or both name the same label in kinds that can mean the same thing.
bool listener_hears(const EventTarget& listened, const EventTarget& addressed);

// The script that records a listener in its document's store.
std::string listen_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                          std::uint32_t handler);
// The script that hands one emission to a document's dispatch function, for the listeners `ids`.
// `event` must be a valid name.
std::string emit_script(std::string_view event, const base::JsonValue& payload, std::span<const std::uint32_t> ids);

// Where a listener was added: its document and the labels of the web view and window showing it.
struct ListenerPage {
    PageHandle page;
    std::string window_label;
    std::string webview_label;
};

// One document to send an emission to, and which of its listeners hear it, oldest first.
struct Delivery {
    PageHandle page;
    std::vector<std::uint32_t> ids;
};

// Every listener of every document. Safe from any thread except where a function says otherwise.
class ListenerTable {
public:
    // Main thread: records the listener and gives it a new identifier, never 0. Fails for a frame
    // and for a document that already has kMaxListenersPerDocument listeners. Now and then it
    // first forgets the listeners of documents that are gone, so a page that reloads again and
    // again does not grow the table.
    Result<std::uint32_t> add(std::string event, EventTarget target, ListenerPage where);
    // Removes the listener if `by` is the document that added it; false when nothing was removed.
    bool remove(std::string_view event, std::uint32_t id, const PageHandle& by);
    // The documents to send an emission of `event` to: with `to`, only listeners on pages that
    // `to` reaches and that hear it; without, every listener of `event`.
    std::vector<Delivery> deliveries(std::string_view event, const EventTarget* to) const;
    std::size_t size() const;

private:
    struct Listener {
        std::uint32_t id;
        std::string event;
        EventTarget target;
        ListenerPage where;
    };

    static constexpr std::size_t kFirstCheck = 64;
    void forget_gone_documents();

    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;  // in the order they were added
    std::uint32_t last_id_ = 0;
    std::size_t next_check_ = kFirstCheck;  // the size at which gone documents are looked for
};

// Emission on top of the table. Safe from any thread: the scripts reach their documents through
// their page handles, on the main thread.
class EventSystem {
public:
    ListenerTable& listeners() { return listeners_; }
    // To every listener of `event`.
    void emit(std::string_view event, const base::JsonValue& payload) const;
    // To the listeners that `target` reaches and that hear it.
    void emit_to(const EventTarget& target, std::string_view event, const base::JsonValue& payload) const;

private:
    void send(std::string_view event, const base::JsonValue& payload, const std::vector<Delivery>& deliveries) const;

    ListenerTable listeners_;
};

}  // namespace cvn::bridge
