/*
 * Asks the desktop's file manager, over the session bus, to show a list of items, and reports how
 * that went. Each request lives in its own heap object that passes through two asynchronous steps,
 * getting the bus and then the reply to the call, so requests may overlap without sharing state.
 * Whichever step ends the request reports the outcome and frees the object.
 */
#include "backend/linux/file_manager_client.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/linux/callback_guard.h"
#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

struct PendingShow {
    std::vector<std::string> uris;
    std::function<void(platform::ShowItemsOutcome)> done;

    // An empty `done` is allowed; the outcome is then dropped.
    void finish(platform::ShowItemsOutcome outcome) {
        guarded("file manager answer", [&] {
            if (done) done(outcome);
        });
    }
};

void answered(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership released when the call was made, so the request is freed on return.
    std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
    GErrorPtr error;
    // The reply's content is not used: having one at all means the call was accepted.
    auto reply = GVariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    pending->finish(reply ? platform::ShowItemsOutcome::requested : show_items_failure(error.get()));
}

void got_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (!bus) {
        pending->finish(platform::ShowItemsOutcome::no_file_manager);
        return;
    }
    // In "(ass)" the "as" takes this builder and the last "s" the empty string. g_variant_new
    // consumes the builder, and the call takes the floating result, so neither is freed here.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& uri : pending->uris) g_variant_builder_add(&uris, "s", uri.c_str());
    // No startup id: the file manager raises its window under its own focus rules.
    g_dbus_connection_call(bus.get(), kName, kPath, kName, "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answered, pending.release());
}

class BusFileManager final : public platform::FileManager {
public:
    void show_items(std::vector<std::string> item_uris, std::function<void(platform::ShowItemsOutcome)> done) override {
        // Moved to the heap because this function returns before the bus is there.
        auto pending = std::make_unique<PendingShow>(PendingShow{std::move(item_uris), std::move(done)});
        // The bus is looked up for every call, so a file manager that comes or goes is seen at once.
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, got_bus, pending.release());
    }
};

}  // namespace

// A null error counts as `failed`, as does one outside the three codes, such as a timeout.
platform::ShowItemsOutcome show_items_failure(const GError* error) {
    if (error && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                  g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))) {
        return platform::ShowItemsOutcome::no_file_manager;
    }
    return platform::ShowItemsOutcome::failed;
}

platform::FileManager& session_file_manager() {
    static BusFileManager manager;
    return manager;
}

}  // namespace cvn::backend::linux
