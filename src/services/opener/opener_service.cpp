/*
 * Serves the page commands that open a URL, open a path or show items in their folders, and lets
 * native code open a link through open_outside. attach must run first: it stores the backend and
 * the scopes, and until then commands are rejected. Opening goes through a scope check and then
 * launch, which answers when the launcher reports back. Reveal requests are limited per document,
 * queued in state shared with the worker, and served one at a time: paths are checked on the
 * worker, and the file manager is called on the main thread.
 */
#include "services/opener/opener_service.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/application.h"
#include "base/file_path.h"
#include "base/json.h"
#include "bridge/command_args.h"
#include "page_scripts.h"
#include "services/opener/item_paths.h"
#include "services/opener/mail_link.h"
#include "services/opener/reveal.h"
#include "webview/local_scheme.h"

namespace cvn::services {
namespace {

constexpr std::string_view kNotReady = "the link opener is not ready";

// Uses the overload that reports through an error code, so a current folder that has been deleted
// or cannot be read becomes a Result error and not an exception.
Result<std::string> current_folder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return fail(error.message(), error.value());
    return base::path_to_utf8(folder);
}

// Anything that is there counts, a dangling link too: it is an item of its folder. A failure to
// look (a folder on the way that may not be searched) counts as not there.
bool item_exists(const std::string& path) {
    // A missing path sets the error code as well, so this one test covers both "not there" and
    // "could not look". symlink_status does not follow the link itself.
    std::error_code error;
    (void)std::filesystem::symlink_status(base::path_from_utf8(path), error);
    return !error;
}

}  // namespace

std::string link_click_script(std::string_view service_host) {
    std::string origin = "https://" + std::string(service_host);
    if (origin.ends_with(":443")) origin.resize(origin.size() - 4);
    base::JsonArray origins{base::JsonValue(std::move(origin)),
                            base::JsonValue(std::string(webview::kLocalScheme) + "://localhost")};
    // The list goes through the JSON writer so that quotes or backslashes in a host end up escaped
    // inside the script.
    std::string script = "const ownOrigins = " + base::to_json(base::JsonValue(std::move(origins))) + ";\n";
    script += scripts::kServicesOpenerLinkClick;
    return script;
}

// A code of 0 means there is no system error number to show. Message "denied" with code 5 gives
// "denied (os error 5)".
std::string launch_failure_text(const Error& error) {
    std::string text = error.message;
    if (error.code != 0) text += " (os error " + std::to_string(error.code) + ")";
    return text;
}

// The handlers capture `this`, so the service must stay at its address for as long as the plugin
// can call them.
OpenerService::OpenerService()
    : plugin_(name(),
              {
                  {"open_url",
                   [this](auto invocation, auto resolver) { open_url(std::move(invocation), std::move(resolver)); }},
                  {"open_path",
                   [this](auto invocation, auto resolver) { open_path(std::move(invocation), std::move(resolver)); }},
                  {"reveal_item_in_dir",
                   [this](auto invocation, auto resolver) {
                       reveal_item_in_dir(std::move(invocation), std::move(resolver));
                   }},
              }) {}

Result<void> OpenerService::initialise(app::Application& app) {
    attach(app.backend(), app.config().capability, app.config().service_host);
    return {};
}

// Setting backend_ is what makes the commands ready. The scopes are parsed once here, so later
// changes to `capability` have no effect until attach runs again.
void OpenerService::attach(platform::Backend& backend, const config::CapabilityTables& capability,
                           std::string_view service_host) {
    backend_ = &backend;
    page_script_ = link_click_script(service_host);
    url_scope_ = opener_scope(capability, "open_url");
    path_scope_ = opener_scope(capability, "open_path");
}

void OpenerService::open_url(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto url = args.required<std::string>("url");
    if (!url) return resolver.reject(url.error().message);
    auto with = args.optional<std::string>("with");
    if (!with) return resolver.reject(with.error().message);
    if (!backend_) return resolver.reject(std::string(kNotReady));
    auto admitted = url_to_open(url_scope_, *url, *with);
    if (!admitted) return resolver.reject(admitted.error().message);
    // The program named by `with` is for the scope alone: the user's default handler opens it.
    launch(std::move(*admitted), std::move(resolver));
}

// True means the URL was admitted and handed to the launcher, not that it opened: without a
// resolver a later failure goes unreported. Passing no program means that only entries with an
// absent or true "app" can match.
bool OpenerService::open_outside(std::string_view url) {
    if (!backend_) return false;
    auto admitted = url_to_open(url_scope_, url, std::nullopt);
    if (!admitted) return false;
    launch(std::move(*admitted), std::nullopt);
    return true;
}

// `stopped` is set before the worker is stopped, so a task finishing meanwhile cannot start
// another call. The lock is released first because that task's `finished` needs the same mutex.
void OpenerService::release() {
    {
        const std::scoped_lock lock(reveals_->mutex);
        reveals_->stopped = true;
        reveals_->waiting.clear();
    }
    worker_.stop();
}

void OpenerService::reveal_item_in_dir(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto paths = args.required<std::vector<std::string>>("paths");
    if (!paths) return resolver.reject(paths.error().message);
    if (!backend_) return resolver.reject(std::string(kNotReady));
    {
        const std::scoped_lock lock(reveals_->mutex);
        auto& budgets = reveals_->budgets;
        auto found = std::ranges::find_if(
            budgets, [&](const Reveals::Budget& budget) { return budget.page.same_document(invocation.page); });
        // The document's budget is taken out of the list and put back at the end, which keeps the
        // list ordered by last use. A document seen for the first time starts with a fresh bucket.
        Reveals::Budget budget = found != budgets.end()
                                     ? std::move(*found)
                                     : Reveals::Budget{invocation.page, base::TokenBucket(kRevealBurst, kRevealRefill)};
        if (found != budgets.end()) budgets.erase(found);
        // The token is spent before the queue length is looked at, so a call turned away because
        // the queue is full still counts against its document.
        const bool within = budget.bucket.take(clock_());
        budgets.push_back(std::move(budget));
        // Drops the document that has gone longest without a call; should it call again, it starts
        // with a fresh budget.
        if (budgets.size() > kRevealBudgetDocuments) budgets.pop_front();
        if (!within) return resolver.reject(std::string(kRevealTooOftenText));
        if (reveals_->waiting.size() >= kMaxWaitingReveals) return resolver.reject(std::string(kRevealBusyText));
        reveals_->waiting.push_back({std::move(*paths), std::move(resolver)});
    }
    // Called after the lock is released, because serve_next takes the same mutex.
    serve_next(reveals_, backend_, worker_);
}

// Takes everything as arguments and not from the service, and the tasks hold `reveals` by shared
// pointer, so the queue outlives whichever of them ends last.
void OpenerService::serve_next(const std::shared_ptr<Reveals>& reveals, platform::Backend* backend,
                               BlockingWorker& worker) {
    std::optional<Reveals::Call> call;
    {
        const std::scoped_lock lock(reveals->mutex);
        // While a call is being served the new one just waits: `finished` comes back here and
        // picks it up. Setting `serving` under the same lock keeps two callers from both starting
        // a call.
        if (reveals->serving || reveals->stopped || reveals->waiting.empty()) return;
        reveals->serving = true;
        call.emplace(std::move(reveals->waiting.front()));
        reveals->waiting.pop_front();
    }
    // Answers the call, then lets the next one go. The worker outlives every task it runs.
    auto finished = [reveals, backend, &worker] {
        {
            const std::scoped_lock lock(reveals->mutex);
            reveals->serving = false;
        }
        serve_next(reveals, backend, worker);
    };
    // Looking at the file system may block; only the file manager's requests are made on the main thread.
    worker.post([backend, call = std::move(*call), finished]() mutable {
        // Read when the call's turn comes, so relative paths are taken from the current folder at
        // that moment and not at the time of the request.
        auto folder = current_folder();
        // A failure to get the folder is put into the same Result as a failed plan, leaving one
        // place that rejects.
        auto groups = folder ? plan_reveal(call.paths, *folder, item_exists)
                             : Result<std::vector<RevealGroup>>(std::unexpected(folder.error()));
        if (!groups) {
            call.resolver.reject(groups.error().message);
            // Needed on the failure path too; without it `serving` would stay true and the calls
            // behind this one would wait forever.
            return finished();
        }
        backend->post_to_main([backend, groups = std::move(*groups), resolver = call.resolver, finished]() mutable {
            reveal_groups(backend->file_manager(), backend->launcher(), std::move(groups),
                          [resolver, finished]() mutable {
                              // The page is answered only once reveal_groups reports back, and
                              // only then may the next call start, so requests to the file manager
                              // do not overlap.
                              resolver.resolve(nullptr);
                              finished();
                          });
        });
    });
}

void OpenerService::open_path(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto path = args.required<std::string>("path");
    if (!path) return resolver.reject(path.error().message);
    auto with = args.optional<std::string>("with");
    if (!with) return resolver.reject(with.error().message);
    if (!backend_) return resolver.reject(std::string(kNotReady));
    if (auto allowed = check_path(path_scope_, *path, *with); !allowed) return resolver.reject(allowed.error().message);
    // Whether the path exists is not asked here, unlike for reveals; the page gets whatever error
    // the launcher reports.
    auto folder = current_folder();
    if (!folder) return resolver.reject(folder.error().message);
    auto absolute = make_absolute(*path, *folder);
    if (!absolute) return resolver.reject(absolute.error().message);
    // The launcher takes URIs, so a path leaves through the same launch as a link, with spaces and
    // other special bytes encoded.
    auto uri = file_uri(*absolute);
    if (!uri) return resolver.reject(uri.error().message);
    launch(std::move(*uri), std::move(resolver));
}

// Callers must have checked backend_, which is used here without a test. The resolver moves into
// the callback and lives there until the launcher answers; open_outside passes none, so its result
// is dropped.
void OpenerService::launch(std::string uri, std::optional<bridge::Resolver> resolver) {
    backend_->launcher().open_default(std::move(uri), [resolver = std::move(resolver)](Result<void> launched) mutable {
        if (!resolver) return;
        if (launched) {
            resolver->resolve(nullptr);
        } else {
            resolver->reject(launch_failure_text(launched.error()));
        }
    });
}

}  // namespace cvn::services
