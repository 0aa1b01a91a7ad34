/*
 * Opens a URI with the user's default handler and reports the result once, later, from the main
 * loop. The caller's callback travels through GIO as a heap object that the completion function
 * takes back and frees. A GLib failure is turned into the core's error type, with an errno value
 * where the spawn error has one.
 */
#include "backend/linux/default_launcher.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "backend/linux/callback_guard.h"
#include "backend/linux/engine_environment.h"
#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

// GLib documents each spawn error as the errno value that execve() or fork() gave.
int spawn_errno(int code) {
    // Codes without a case, such as G_SPAWN_ERROR_CHDIR, give 0, meaning that no errno is known.
    switch (code) {
        case G_SPAWN_ERROR_FORK:
            return ENOMEM;
        case G_SPAWN_ERROR_ACCES:
            return EACCES;
        case G_SPAWN_ERROR_PERM:
            return EPERM;
        case G_SPAWN_ERROR_TOO_BIG:
            return E2BIG;
        case G_SPAWN_ERROR_NOEXEC:
            return ENOEXEC;
        case G_SPAWN_ERROR_NAMETOOLONG:
            return ENAMETOOLONG;
        case G_SPAWN_ERROR_NOENT:
            return ENOENT;
        case G_SPAWN_ERROR_NOMEM:
            return ENOMEM;
        case G_SPAWN_ERROR_NOTDIR:
            return ENOTDIR;
        case G_SPAWN_ERROR_LOOP:
            return ELOOP;
        case G_SPAWN_ERROR_TXTBUSY:
            return ETXTBSY;
        case G_SPAWN_ERROR_IO:
            return EIO;
        case G_SPAWN_ERROR_NFILE:
            return ENFILE;
        case G_SPAWN_ERROR_MFILE:
            return EMFILE;
        case G_SPAWN_ERROR_INVAL:
            return EINVAL;
        case G_SPAWN_ERROR_ISDIR:
            return EISDIR;
        case G_SPAWN_ERROR_LIBBAD:
            return ELIBBAD;
        default:
            return 0;
    }
}

int errno_of(const GError* error) {
    // Codes are numbered afresh in each error domain, so the domain has to match before the code
    // means anything. `error` must not be null; launch_error sees to that.
    if (error->domain == G_SPAWN_ERROR) return spawn_errno(error->code);
    return 0;
}

struct PendingLaunch {
    platform::LaunchDone done;
};

void launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    // Owned from the first line, so the callback is freed whichever way this function ends.
    std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
    GErrorPtr error;
    const bool ok = g_app_info_launch_default_for_uri_finish(result, error.out());
    guarded("default handler launch", [&] {
        // An empty callback means that the caller does not want the result.
        if (!pending->done) return;
        if (ok) {
            pending->done({});
        } else {
            pending->done(std::unexpected(launch_error(error.get())));
        }
    });
}

class GioLauncher final : public platform::Launcher {
public:
    void open_default(std::string uri, platform::LaunchDone done) override {
        GObjectPtr<GAppLaunchContext> context;
        if (GdkDisplay* display = gdk_display_get_default()) {
            // The returned context is a new reference, hence adopt. Without a display a plain
            // context serves, since the launch does not depend on one.
            context =
                GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
        } else {
            context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
        }
        // Has to come before the launch, because the handler is started with the environment held
        // by the context.
        give_back_user_environment(context.get());
        auto pending = std::make_unique<PendingLaunch>(PendingLaunch{std::move(done)});
        // release() passes ownership to `launched`, which GIO calls once, on failure too.
        g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, launched, pending.release());
    }
};

}  // namespace

Error launch_error(const GError* error) {
    if (!error) return Error("the launch failed for no reason given");
    return Error(error->message ? error->message : "", errno_of(error));
}

platform::Launcher& default_launcher() {
    static GioLauncher launcher;
    return launcher;
}

}  // namespace cvn::backend::linux
