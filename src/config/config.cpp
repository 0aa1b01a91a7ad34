/*
 * Builds the program's configuration from built-in values and answers lookups on it. build_config
 * fills one Config in order: the service host makes the start URL, that URL goes to the main
 * window, and the host also shapes the capability tables. A bad start URL is returned as an error,
 * while an icon that fails to decode only leaves the default window icon empty.
 */
#include "config/config.h"

#include <array>
#include <charconv>

#include "config/build_settings.h"
#include "config/identity.h"
#include "config_assets.h"
#include "page_scripts.h"
#include "platform/backend.h"

namespace cvn::config {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

// The label must stay the one the shipped capability grants commands to, or the page in this
// window loses them.
WindowConfig main_window(std::string url) {
    WindowConfig window;
    window.label = "main";
    window.create = true;
    window.url = std::move(url);
    window.title = "corvinelle mail";
    window.width = 1280;
    window.height = 820;
    window.min_width = 380;
    window.min_height = 560;
    window.center = true;
    window.background_color = Rgba{5, 5, 7, 255};
    window.drag_drop_enabled = true;
    window.zoom_hotkeys_enabled = false;
    window.general_autofill_enabled = true;
    return window;
}

std::vector<platform::IconImage> icon_images() {
    return {{16, assets::kIcon16}, {24, assets::kIcon24}, {32, assets::kIcon32},
            {48, assets::kIcon48}, {64, assets::kIcon64}, {256, assets::kIcon256}};
}

std::optional<platform::RgbaImage> default_window_icon(platform::Backend& backend,
                                                       const std::vector<platform::IconImage>& images) {
    // A desktop that gives no metric reports 0, which becomes a request for 32 pixels, one of the
    // stored sizes.
    auto icon = backend.decode_icon(images, large_icon_size(backend.large_icon_metric()));
    if (!icon) return std::nullopt;
    return std::move(*icon);
}

}  // namespace

// Tries the path itself, then with ".html", then as a folder, and last the index key, the one key
// that matches. So "/mail" passes "/mail.html" and "/mail/index.html" and ends at the local page;
// "/" and an empty path match at once.
std::optional<std::string_view> Config::local_asset(std::string_view path) const {
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    const std::string base = "/" + std::string(path);
    for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string(kIndexKey)}) {
        if (candidate == kIndexKey) return assets::kLocalPage;
    }
    return std::nullopt;
}

// The pointer goes into `windows`, so it is good only while that vector is unchanged. Among equal
// labels the first wins.
const WindowConfig* Config::window(std::string_view label) const {
    for (const WindowConfig& w : windows) {
        if (w.label == label) return &w;
    }
    return nullptr;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build part is cut off first because it may hold a dash: "1.2.3+a-b" has build "a-b" and
    // no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = text.substr(plus + 1);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = text.substr(dash + 1);
        text = text.substr(0, dash);
    }
    const char* p = text.data();
    const char* end = text.data() + text.size();
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        // Reading into an unsigned accepts no sign or leading space and reports overflow, so "1.
        // 2.3" and oversized numbers are refused.
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc{} || next == p) return std::nullopt;
        p = next;
    }
    if (p != end) return std::nullopt;
    return version;
}

int large_icon_size(int metric) { return metric < 1 ? 32 : metric; }

Result<Config> build_config(platform::Backend& backend) {
    Config config;
    config.product_name = "corvinelle mail";
    config.version = build::kVersion;
    config.semantic_version = *parse_semantic_version(build::kVersion);  // built-in, always valid
    config.identifier = kIdentifier;
    config.service_host = build::kServiceHost;
    config.package = {.product_name = config.product_name,
                      .version = config.version,
                      .authors = "",
                      .description = "",
                      .package_name = "corvinelle-mail"};
    const std::string start_url = "https://" + config.service_host + "/mail";
    // Configuring rejects a bad host; this stops a build that went around that check.
    auto parsed = base::Url::parse(start_url);
    // Parsing alone is not enough: a host of "a.example/x" still gives a URL, but its path is
    // "/x/mail".
    if (!parsed || parsed->pathname() != "/mail") {
        return fail("the built-in service host \"" + config.service_host + "\" does not make the start URL " +
                    start_url);
    }
    config.start_url = std::move(*parsed);
    // Needs start_url already set, since the window opens its serialized form.
    config.windows.push_back(main_window(config.start_url.href()));
    config.page_api_scripts = {PageScript{scripts::kBridgeCoreApi, false},
                               PageScript{scripts::kServicesNotificationApi, false},
                               PageScript{scripts::kServicesOpenerApi, false}};
    config.bridge_pattern = "brownfield";
    config.capability = shipped_capability(config.service_host, build::kTestCapability);
    config.icon_images = icon_images();
    config.default_window_icon = default_window_icon(backend, config.icon_images);
    // Kept as a view, like the page script texts, so the built-in data must outlive the
    // configuration.
    config.service_ca_pem = assets::kServiceCa;
    return config;
}

}  // namespace cvn::config
