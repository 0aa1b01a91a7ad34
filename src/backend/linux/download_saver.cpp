#include "backend/linux/download_saver.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "backend/linux/callback_guard.h"
#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kSavingKey = "cvn-saving";

// One download, from its start to its end; lives as long as the engine's download object.
struct Saving {
    std::shared_ptr<platform::DownloadHandler> handler;
    std::string suggested;
    std::string folder;
    std::optional<platform::DownloadTarget> target;
    bool failed = false;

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
};

void say(const std::string& line) {
    std::fprintf(stderr, "corvinelle-mail: %s\n", line.c_str());
    std::fflush(stderr);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    guarded("a download's destination", [&] {
        saving->suggested = suggested_filename != nullptr ? suggested_filename : "";
        auto folder = download_folder();
        if (!folder) {
            say("cannot save a download: " + folder.error().message);
            webkit_download_cancel(download);
            return;
        }
        auto target = saving->handler->start(saving->suggested);
        if (!target) {
            say("cannot save a download: " + target.error().message);
            webkit_download_cancel(download);
            return;
        }
        saving->folder = std::move(*folder);
        saving->target = std::move(*target);
        const GCharPtr uri(g_filename_to_uri(saving->temporary_path().c_str(), nullptr, nullptr));
        if (!uri) {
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
    guarded("a failed download", [&] {
        saving->failed = true;
        saving->remove_files();
        say(std::string("a download failed: ") + (error != nullptr ? error->message : "no reason given"));
        saving->handler->failed(saving->target ? saving->target->name : saving->suggested);
    });
}

void on_finished(WebKitDownload* /*download*/, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    guarded("a finished download", [&] {
        if (saving->failed || !saving->target) return;
        const std::string temporary = saving->temporary_path();
        auto name = saving->handler->complete(*saving->target, saving->folder, [&](const std::string& candidate) {
            return rename_without_replacing(temporary, saving->folder + "/" + candidate);
        });
        if (!name) {
            say("cannot save a download: " + name.error().message);
            saving->remove_files();
        }
    });
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
    const auto& handler = *static_cast<std::shared_ptr<platform::DownloadHandler>*>(data);
    guarded("a download", [&] {
        if (!handler) {
            webkit_download_cancel(download);
            return;
        }
        // The handlers' data goes with the download object, so none of them outlives it.
        auto* saving = new Saving{.handler = handler, .suggested = {}, .folder = {}, .target = {}, .failed = false};
        g_object_set_data_full(G_OBJECT(download), kSavingKey, saving,
                               [](gpointer p) { delete static_cast<Saving*>(p); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saving);
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), saving);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), saving);
    });
}

}  // namespace

Result<std::string> download_folder() {
    const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string folder = configured != nullptr ? configured : std::string(g_get_home_dir()) + "/Downloads";
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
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

void save_downloads(WebKitWebContext* context, std::shared_ptr<platform::DownloadHandler> handler) {
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started),
        new std::shared_ptr<platform::DownloadHandler>(std::move(handler)),
        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<platform::DownloadHandler>*>(p); },
        GConnectFlags{});
}

}  // namespace cvn::backend::linux
