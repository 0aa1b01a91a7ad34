#pragma once
// Which navigations of the window's top document go ahead. The engine does not say which frame
// started a navigation, only whether a person's action did and, through the Referer it sends, the
// origin of the document that asked (when that document lets it be sent). A frame of another
// origin is refused the top document unless a person's click or key press started it; the top
// document itself (and a frame of its own origin) may go anywhere. The program's own local pages
// may be gone to and left by anyone: they show nothing of anyone else and lead back to the service.

#include <optional>
#include <string>
#include <string_view>

namespace cvn::webview {

enum class NavigationKind { link, form, back_forward, reload, other };

struct TopNavigation {
    bool started_by_application = false;  // the program's own load (the start page, "Back to ...")
    NavigationKind kind = NavigationKind::other;
    bool user_gesture = false;
    // The origin the Referer names; nothing when none was sent (a data: frame, a no-referrer
    // policy, the program's own loads).
    std::optional<std::string> requester_origin;
    std::string top_origin;   // of the document the window shows now; empty before the first one
    std::string destination;  // where it goes
};

enum class TopNavigationVerdict { allowed, refused };

class TopNavigationRule {
public:
    explicit TopNavigationRule(std::string service_origin) : service_origin_(std::move(service_origin)) {}
    TopNavigationVerdict decide(const TopNavigation& navigation) const;

private:
    std::string service_origin_;
};

// The origin of a top document at `url` as the rule compares it: its origin, the program's local
// pages' own ("cvn://localhost", which the URL standard leaves opaque), and empty for an opaque one.
std::string top_document_origin(std::string_view url);

// The origin a Referer header names: its URL's origin, or nothing when the text is no URL with one.
std::optional<std::string> referrer_origin(std::string_view referer);

}  // namespace cvn::webview
