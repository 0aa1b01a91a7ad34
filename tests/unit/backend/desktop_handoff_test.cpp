// How GLib's errors from launching a default handler and from the file manager's bus call reach
// the core.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "backend/linux/default_launcher.h"
#include "backend/linux/file_manager_client.h"
#include "backend/linux/outside_navigation.h"

namespace cvn::backend::linux {
namespace {

TEST(DesktopHandoff, LaunchErrorsCarryAnErrnoOnlyWhereGlibHasOne) {
    struct Case {
        GQuark domain;
        int code;
        // Expected code, where 0 means no errno. Two of the spawn codes have a counterpart, ENOENT
        // and EACCES; G_IO_ERROR_NOT_FOUND must stay 0 even though ENOENT looks close to it.
        int os_error;
    };
    const Case cases[] = {
        {G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, ENOENT}, {G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES, EACCES},
        {G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, 0},     {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, 0},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "the system's words");
        const Error made = launch_error(error);
        // Freed before the checks, so made must hold its own copy of the message, not a pointer
        // into the GError.
        g_error_free(error);
        EXPECT_EQ(made.message, "the system's words");
        EXPECT_EQ(made.code, c.os_error) << c.code;
    }
}

TEST(DesktopHandoff, OnlyAnAbsentFileManagerCountsAsNone) {
    using Outcome = platform::ShowItemsOutcome;
    struct Case {
        GQuark domain;
        int code;
        Outcome outcome;
    };
    // A closed connection counts as no file manager, just as an unknown or unowned name does. No
    // reply and a timeout count as failed, for silence does not show that nobody is there.
    const Case cases[] = {
        {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, Outcome::no_file_manager},
        {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, Outcome::no_file_manager},
        {G_IO_ERROR, G_IO_ERROR_CLOSED, Outcome::no_file_manager},
        {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, Outcome::failed},
        {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, Outcome::failed},
        {G_DBUS_ERROR, G_DBUS_ERROR_FAILED, Outcome::failed},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, Outcome::failed},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "x");
        EXPECT_EQ(show_items_failure(error), c.outcome) << c.code;
        g_error_free(error);
    }
}

TEST(DesktopHandoff, OnlySchemesTheEngineCannotShowGoOutside) {
    for (const char* shown : {"https://x/", "HTTP://x", "about:blank", "data:text/html,x", "blob:https://x/1",
                              "file:///tmp/x", "cvn://localhost/", "webkit-pdfjs-viewer://pdfjs/web/viewer.html"}) {
        EXPECT_TRUE(engine_shows(shown)) << shown;
    }
    for (const char* outside : {"mailto:a@b", "MAILTO:a@b", "tel:1", "ftp://x/", "sms:1", "x-unknown:y"}) {
        EXPECT_FALSE(engine_shows(outside)) << outside;
    }
}

}  // namespace
}  // namespace cvn::backend::linux
