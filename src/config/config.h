#pragma once
// The program's whole configuration, built once at start from built-in values and immutable after.
// Safe to read from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/url.h"
#include "config/capability.h"
#include "config/window_config.h"
#include "platform/image.h"

namespace cvn::platform {
class Backend;
}

namespace cvn::config {

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
    bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
    std::string product_name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// One script injected at document start, and whether it is meant for the top frame only
// (the web view injects into every frame regardless).
struct PageScript {
    std::string_view text;
    bool main_frame_only = false;
};

class Config {
public:
    std::string product_name;
    std::string version;
    SemanticVersion semantic_version;
    std::string identifier;
    std::string service_host;
    PackageInfo package;
    std::vector<WindowConfig> windows;
    base::Url start_url;                       // "https://" + service host + "/mail"
    std::vector<PageScript> page_api_scripts;  // core page API, notifications, link opener
    std::optional<std::string> content_security_policy;
    bool freeze_prototype = false;
    std::string bridge_pattern;
    CapabilityTables capability;
    std::optional<platform::RgbaImage> default_window_icon;
    // Every stored size of the icon, smallest first, for the desktop's task list and switcher.
    std::vector<platform::IconImage> icon_images;
    // PEM of an extra certificate authority trusted for the service host only; empty when none.
    std::string_view service_ca_pem;

    // The bytes of the local page stored for a request path, or nothing.
    std::optional<std::string_view> local_asset(std::string_view path) const;

    const WindowConfig* window(std::string_view label) const;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nothing when malformed.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// A large-icon metric below 1 means the desktop gives none; icons are then 32 pixels.
int large_icon_size(int metric);

// Builds the configuration from the built-in values, the default window icon decoded by `backend`
// at the desktop's large-icon size; a missing icon is left absent. A service host that makes no start
// URL "https://HOST/mail" is an error (configuring the build rejects it first), which the caller
// treats as fatal.
Result<Config> build_config(platform::Backend& backend);

}  // namespace cvn::config
