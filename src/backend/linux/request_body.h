#pragma once
// Reading a request's body off the stream the engine hands over: on the main loop, within bounds.

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "backend/linux/glib_ptr.h"
#include "platform/http_exchange.h"
#include "webview/body_budget.h"

namespace cvn::backend::linux {

// Request bodies above this are refused with 413 rather than held in memory.
inline constexpr std::size_t kMaxRequestBody = std::size_t{256} * 1024 * 1024;
// What the bodies being read for one web view may hold at once: as much as the largest body, so a
// page makes the process hold no more by sending many, and that body still goes through when
// nothing else is being read. A request past it gets 503.
inline constexpr std::size_t kMaxBodiesInFlight = kMaxRequestBody;

// Reads what `stream` has, without blocking, onto the end of `body`, which holds no more than
// `limit` bytes (the engine hands request bodies over as such a stream). Returns the number of
// bytes read, 0 at the end, or -1 with `error` set (G_IO_ERROR_WOULD_BLOCK when nothing is there
// yet). Never reads more than one byte past `limit`, which is enough to tell a body that is too large.
gssize read_available(GPollableInputStream* stream, std::string& body, std::size_t limit, GError** error);

// The length of what is left in `stream` when it can tell without reading (a memory stream).
std::optional<std::size_t> known_length(GInputStream* stream);

// The whole body, or the answer that refuses its request.
using BodyOutcome = std::expected<std::string, platform::HttpResponse>;

// Reads `stream` to its end in slices on the main loop, so a large upload never stalls the window.
// A body over `limit` is refused with 413, one the view's share in `claim` has no room for with 503;
// when the length is known, before anything is read, otherwise once one byte past is read, and
// nothing more is read after. The claim grows with the body and is given back before `done` is
// called, once, on the main thread (before this returns when the stream has it all at hand).
void read_body(GObjectPtr<GInputStream> stream, std::size_t limit, webview::BodyBudget::Claim claim,
               std::function<void(BodyOutcome)> done);

}  // namespace cvn::backend::linux
