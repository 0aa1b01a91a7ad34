#include "backend/linux/download_saver.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "backend/linux/callback_guard.h"
#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

// The key under which a download object owns its Saving.
constexpr const char* kSavingKey = "cvn-saving";

// One download, from its start to its end; lives as long as the engine's download object.
struct Saving {
    std::shared_ptr<platform::DownloadHandler> handler;
    std::uint64_t id = 0;
    std::string suggested;
    std::string folder;
    std::optional<platform::DownloadTarget> target;
    bool ended = false;

    Saving(std::shared_ptr<platform::DownloadHandler> h, std::uint64_t admitted)
        : handler(std::move(h)), id(admitted) {}
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;
    // An engine that dropped the download without a word still ends it, so it stops counting as running.
    ~Saving() {
        guarded("a dropped download", [&] { abandon("the download was dropped"); });
    }

    std::string temporary_path() const { return folder + "/" + target->temporary_name; }
    // What may be left of it in the folder: our temporary file and the engine's own beside it while
    // it writes. The engine removes both when a download fails, but a file that stayed would be a
    // half-written one nobody asked for.
    void remove_files() const {
        if (!target) return;
        const std::string path = temporary_path();
        g_unlink(path.c_str());
        g_unlink((path + ".wkdownload").c_str());
    }
    void abandon(std::string_view reason) {
        if (std::exchange(ended, true)) return;
        remove_files();
        handler->failed(id, target ? target->name : suggested, reason);
    }
};

// Who started the navigations of every web view of the process; a download is told by its URL.
PersonStartedUrls& person_started_urls() {
    static PersonStartedUrls urls;
    return urls;
}

// Before any handler of any web view: what the engine says of a navigation's gesture.
gboolean on_any_decision(GSignalInvocationHint* /*hint*/, guint count, const GValue* values, gpointer /*data*/) {
    if (count < 3) return TRUE;
    guarded("a navigation's starter", [&] {
        const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
        auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr)
            person_started_urls().record(uri, webkit_navigation_action_is_user_gesture(action) != FALSE);
    });
    return TRUE;
}

// A context menu opens only for a person; its download entries download what it was opened on,
// with no navigation of their own.
gboolean on_any_context_menu(GSignalInvocationHint* /*hint*/, guint count, const GValue* values, gpointer /*data*/) {
    if (count < 4) return TRUE;
    guarded("a context menu's links", [&] {
        auto* hit = WEBKIT_HIT_TEST_RESULT(g_value_get_object(&values[3]));
        if (hit == nullptr) return;
        for (const char* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                                webkit_hit_test_result_get_media_uri(hit)}) {
            if (uri != nullptr) person_started_urls().record(uri, true);
        }
    });
    return TRUE;
}

void watch_starters() {
    static bool watching = false;
    if (std::exchange(watching, true)) return;
    const auto type = static_cast<GType>(WEBKIT_TYPE_WEB_VIEW);
    g_type_class_unref(g_type_class_ref(type));  // the signals exist once the class does
    g_signal_add_emission_hook(g_signal_lookup("decide-policy", type), 0, on_any_decision, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("context-menu", type), 0, on_any_context_menu, nullptr, nullptr);
}

std::string request_header(WebKitURIRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return value != nullptr ? value : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    guarded("a download's destination", [&] {
        saving->suggested = suggested_filename != nullptr ? suggested_filename : "";
        auto folder = download_folder();
        if (!folder) {
            saving->abandon(folder.error().message);
            webkit_download_cancel(download);
            return;
        }
        auto target = saving->handler->start(saving->id, saving->suggested);
        if (!target) {
            saving->abandon(target.error().message);
            webkit_download_cancel(download);
            return;
        }
        saving->folder = std::move(*folder);
        saving->target = std::move(*target);
        const GCharPtr uri(g_filename_to_uri(saving->temporary_path().c_str(), nullptr, nullptr));
        if (!uri) {
            saving->abandon("the download folder has no file URI");
            webkit_download_cancel(download);
            return;
        }
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, uri.get());
    });
    return TRUE;
}

void on_failed(WebKitDownload* /*download*/, GError* error, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    guarded("a failed download", [&] { saving->abandon(error != nullptr ? error->message : "no reason given"); });
}

void on_finished(WebKitDownload* /*download*/, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    guarded("a finished download", [&] {
        if (saving->ended || !saving->target) return;
        saving->ended = true;
        const std::string temporary = saving->temporary_path();
        auto name =
            saving->handler->complete(saving->id, *saving->target, saving->folder, [&](const std::string& candidate) {
                return rename_without_replacing(temporary, saving->folder + "/" + candidate);
            });
        if (!name) saving->remove_files();
    });
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
    const auto& handler = *static_cast<std::shared_ptr<platform::DownloadHandler>*>(data);
    guarded("a download", [&] {
        if (!handler) {
            webkit_download_cancel(download);
            return;
        }
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = webkit_uri_request_get_uri(request);
        platform::DownloadRequest facts{.url = uri != nullptr ? uri : "",
                                        .referrer = request_header(request, "Referer"),
                                        .fetch_site = request_header(request, "Sec-Fetch-Site"),
                                        .person_started = false};
        facts.person_started = person_started_urls().take(facts.url);
        auto id = handler->admit(facts);
        if (!id) {
            // Refused before a byte is written; the handler has said why.
            webkit_download_cancel(download);
            return;
        }
        // The handlers' data goes with the download object, so none of them outlives it.
        auto* saving = new Saving(handler, *id);
        g_object_set_data_full(G_OBJECT(download), kSavingKey, saving,
                               [](gpointer p) { delete static_cast<Saving*>(p); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
    });
}

}  // namespace

Result<std::string> download_folder() {
    // Null when the user has no such directory configured. The string belongs to GLib and is
    // copied below.
    const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string folder = configured != nullptr ? configured : std::string(g_get_home_dir()) + "/Downloads";
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        // Saved first, because building the message may change errno.
        const int code = errno;
        return fail("cannot create " + folder + ": " + g_strerror(code), code);
    }
    return folder;
}

Result<platform::NameClaim> rename_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return platform::NameClaim::claimed;
    }
    int code = errno;
    if (code == EEXIST) return platform::NameClaim::taken;
    // A file system without the no-replace rename: a second link fails the same way on a taken name.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        if (link(from.c_str(), to.c_str()) == 0) {
            g_unlink(from.c_str());
            return platform::NameClaim::claimed;
        }
        code = errno;
        if (code == EEXIST) return platform::NameClaim::taken;
    }
    return fail("cannot name " + to + ": " + g_strerror(code), code);
}

void PersonStartedUrls::record(std::string url, bool by_person) {
    std::erase(urls_, url);
    // Only a person's word needs keeping: a URL not kept counts as a script's.
    if (!by_person || url.size() > kMostRememberedUrlBytes) return;
    urls_.push_back(std::move(url));
    if (urls_.size() > kMostRemembered) urls_.pop_front();
}

bool PersonStartedUrls::take(const std::string& url) {
    const auto it = std::find(urls_.begin(), urls_.end(), url);
    if (it == urls_.end()) return false;
    urls_.erase(it);
    return true;
}

void save_downloads(WebKitWebContext* context, std::shared_ptr<platform::DownloadHandler> handler) {
    watch_starters();
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started),
        new std::shared_ptr<platform::DownloadHandler>(std::move(handler)),
        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<platform::DownloadHandler>*>(p); },
        GConnectFlags{});
}

}  // namespace cvn::backend::linux
