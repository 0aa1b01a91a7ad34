#include "services/opener/opener_service.h"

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

Result<std::string> current_folder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return fail(error.message(), error.value());
    return base::path_to_utf8(folder);
}

// Anything that is there counts, a dangling link too: it is an item of its folder. A failure to
// look (a folder on the way that may not be searched) counts as not there.
bool item_exists(const std::string& path) {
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
    std::string script = "const ownOrigins = " + base::to_json(base::JsonValue(std::move(origins))) + ";\n";
    script += scripts::kServicesOpenerLinkClick;
    return script;
}

std::string launch_failure_text(const Error& error) {
    std::string text = error.message;
    if (error.code != 0) text += " (os error " + std::to_string(error.code) + ")";
    return text;
}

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
    if (auto allowed = check_url(url_scope_, *url, *with); !allowed) return resolver.reject(allowed.error().message);
    // The program named by `with` is for the scope alone: the user's default handler opens it.
    launch(without_mail_attachments(*url), std::move(resolver));
}

bool OpenerService::open_outside(std::string_view url) {
    if (!backend_ || !check_url(url_scope_, url, std::nullopt)) return false;
    launch(without_mail_attachments(url), std::nullopt);
    return true;
}

void OpenerService::reveal_item_in_dir(bridge::Invocation invocation, bridge::Resolver resolver) {
    const bridge::CommandArgs args(invocation.command, invocation.request.payload);
    auto paths = args.required<std::vector<std::string>>("paths");
    if (!paths) return resolver.reject(paths.error().message);
    if (!backend_) return resolver.reject(std::string(kNotReady));
    platform::Backend* backend = backend_;
    // Looking at the file system may block; only the file manager's requests are made on the main thread.
    worker_.post([backend, paths = std::move(*paths), resolver]() mutable {
        auto folder = current_folder();
        auto groups = folder ? plan_reveal(paths, *folder, item_exists)
                             : Result<std::vector<RevealGroup>>(std::unexpected(folder.error()));
        if (!groups) return resolver.reject(groups.error().message);
        if (groups->empty()) return resolver.resolve(nullptr);
        backend->post_to_main([backend, groups = std::move(*groups), resolver]() mutable {
            auto left = std::make_shared<std::size_t>(groups.size());
            for (RevealGroup& group : groups) {
                reveal_group(backend->file_manager(), backend->launcher(), std::move(group),
                             [left, resolver]() mutable {
                                 if (--*left == 0) resolver.resolve(nullptr);
                             });
            }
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
    auto folder = current_folder();
    if (!folder) return resolver.reject(folder.error().message);
    auto absolute = make_absolute(*path, *folder);
    if (!absolute) return resolver.reject(absolute.error().message);
    auto uri = file_uri(*absolute);
    if (!uri) return resolver.reject(uri.error().message);
    launch(std::move(*uri), std::move(resolver));
}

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
