// The link opener's decoding and checks on arbitrary input: the text before the first line feed is
// taken as a URL, a mail link and a path; the rest as a command's JSON arguments, read as
// open_url's and reveal_item_in_dir's. Each check must hold its own promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "bridge/command_args.h"
#include "config/capability.h"
#include "services/opener/item_paths.h"
#include "services/opener/mail_link.h"
#include "services/opener/opener_scope.h"

namespace {

using namespace cvn;

void require(bool holds) {
    if (!holds) std::abort();
}

bool starts_with_any(std::string_view text) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

void check_url_text(const services::OpenerScope& shipped, std::string_view url,
                    const std::optional<std::string>& with) {
    const auto decided = services::check_url(shipped, url, with);
    // The shipped scope admits exactly the four prefixes, and never a program to open with.
    require(decided.has_value() == (starts_with_any(url) && !with));
    if (!decided) require(decided.error().message == services::url_refusal_text(url, with));

    const std::string sent = services::without_mail_attachments(url);
    // Removing twice removes nothing more, and what is not a mail link passes unchanged.
    require(services::without_mail_attachments(sent) == sent);
    bool mail = url.size() >= 7;
    for (std::size_t i = 0; mail && i < 7; ++i) mail = (url[i] | 0x20) == "mailto:"[i];
    if (!mail) require(sent == url);
    require(sent.size() <= url.size());
}

void check_path_text(std::string_view path) {
    auto absolute = services::make_absolute(path, "/home/u");
    if (!absolute) return;
    const std::string& a = *absolute;
    require(!a.empty() && a.front() == '/');
    require(a == "/" || a.back() != '/');
    require(a.find("//") == std::string::npos && a.find("/./") == std::string::npos &&
            a.find("/../") == std::string::npos && !a.ends_with("/.") && !a.ends_with("/.."));
    auto uri = services::file_uri(a);
    require(uri.has_value());
    for (char c : uri->substr(7)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/' || c == '%';
        require(plain);
    }
    auto parent = services::parent_folder(a);
    require(parent.has_value() == (a != "/"));
    if (parent) require(a.starts_with(*parent) && *parent != a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    static const config::CapabilityTables tables = config::shipped_capability("mail.corvinelle.example");
    static const services::OpenerScope shipped = services::opener_scope(tables, "open_url");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line = input.find('\n');
    const std::string_view text = input.substr(0, line);
    check_url_text(shipped, text, std::nullopt);
    check_path_text(text);
    (void)services::parse_scope_entry(text);
    if (line == std::string_view::npos) return 0;

    auto payload = base::parse_json(input.substr(line + 1), 64);
    if (!payload) return 0;
    const bridge::InvokeBody body = std::move(*payload);
    const bridge::CommandArgs url_args("open_url", body);
    auto url = url_args.required<std::string>("url");
    auto with = url_args.optional<std::string>("with");
    if (url && with) check_url_text(shipped, *url, *with);

    const bridge::CommandArgs reveal_args("reveal_item_in_dir", body);
    if (auto paths = reveal_args.required<std::vector<std::string>>("paths")) {
        for (const std::string& path : *paths) check_path_text(path);
        // Whatever exists (here: paths of even length), every item is in exactly one group.
        auto groups = services::plan_reveal(*paths, "/home/u", [](const std::string& p) { return p.size() % 2 == 0; });
        if (groups) {
            std::size_t items = 0;
            for (const auto& group : *groups) {
                require(!group.item_uris.empty());
                for (const std::string& item : group.item_uris)
                    require(item.starts_with(group.folder_uri + "/") || group.folder_uri == "file:///");
                items += group.item_uris.size();
            }
            require(items == paths->size());
        }
    }
    return 0;
}
