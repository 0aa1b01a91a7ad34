// The ownership kit against the real default main context and, for the bus kinds, a private bus of
// the test's own. Every warning or critical GLib logs fails the test: giving back what was already
// given back is the fault these owners exist to prevent.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/linux/callback_guard.h"
#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {
namespace {

using namespace std::chrono_literals;

// Collects what GLib logs during a test and fails the test for each line still held at TearDown. A
// test that provokes a warning on purpose has to empty logged_ itself. The static helpers drive
// the default main context by hand, so idle sources, timeouts and bus callbacks run only while a
// test turns the loop.
class GlibOwnership : public ::testing::Test {
protected:
    void SetUp() override { previous_ = g_log_set_default_handler(record, &logged_); }
    void TearDown() override {
        g_log_set_default_handler(previous_, nullptr);
        for (const std::string& line : logged_) ADD_FAILURE() << "GLib logged: " << line;
    }

    static void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
        // The level is a bit mask that may carry the fatal or recursion flag beside the level
        // itself, so it is masked rather than compared. Messages below a warning, such as debug or
        // info, are dropped.
        if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
        static_cast<std::vector<std::string>*>(data)->push_back(std::string(domain ? domain : "") + ": " + message);
    }

    // Every source that is ready runs, a few times over.
    static void spin() {
        // The bound matters: an idle source that returns G_SOURCE_CONTINUE is ready again at once,
        // so looping until nothing is pending would never end. FALSE keeps a turn from blocking
        // when nothing is ready.
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }

    template <class Done>
    static bool run_until(Done done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
        }
        return true;
    }

    std::vector<std::string> logged_;

private:
    GLogFunc previous_ = nullptr;
};

gboolean count_and_continue(gpointer fires) {
    // A null pointer marks a source whose runs must not be counted, such as the replacement in the
    // table below; otherwise its runs would pass for the first source's.
    if (fires != nullptr) ++*static_cast<int*>(fires);
    return G_SOURCE_CONTINUE;
}

TEST_F(GlibOwnership, SourceRunsOnlyWhileOwned) {
    struct Case {
        const char* name;
        void (*act)(SourceId& owner, SourceId& other);
        bool runs;
    };
    const Case cases[] = {
        {"left alone", [](SourceId&, SourceId&) {}, true},
        {"reset", [](SourceId& owner, SourceId&) { owner.reset(); }, false},
        {"replaced by another source",
         [](SourceId& owner, SourceId&) { owner = SourceId(g_idle_add(count_and_continue, nullptr)); }, false},
        {"moved into another owner", [](SourceId& owner, SourceId& other) { other = std::move(owner); }, true},
        {"moved, then the new owner reset",
         [](SourceId& owner, SourceId& other) {
             other = std::move(owner);
             other.reset();
         },
         false},
        {"moved onto an owner that had one",
         [](SourceId& owner, SourceId& other) {
             other = SourceId(g_idle_add(count_and_continue, nullptr));
             other = std::move(owner);
         },
         true},
    };
    for (const Case& c : cases) {
        int fires = 0;
        {
            SourceId owner(g_idle_add(count_and_continue, &fires));
            SourceId other;
            c.act(owner, other);
            spin();
            EXPECT_EQ(fires > 0, c.runs) << c.name;
        }
        // Whatever was still owned is gone with its owners.
        const int before = fires;
        // fires outlives both owners, so a source that escaped them would show up as a higher
        // count here instead of writing to a dead variable.
        spin();
        EXPECT_EQ(fires, before) << c.name;
    }
}

TEST_F(GlibOwnership, SourceDestroyedBeforeItsTimeNeverRuns) {
    int fires = 0;
    { SourceId owner(g_timeout_add(1, count_and_continue, &fires)); }
    // Sleeping 5 ms makes the 1 ms timeout well overdue, so a source that had survived its owner
    // would run in the spin that follows.
    g_usleep(5000);
    spin();
    EXPECT_EQ(fires, 0);
}

// A callback that ends its own source takes the id first, so its owner has nothing left to remove.
struct OneShot {
    SourceId source;
    int fires = 0;
    static gboolean run(gpointer data) {
        auto* self = static_cast<OneShot*>(data);
        ++self->fires;
        self->source.take();
        return G_SOURCE_REMOVE;
    }
};

TEST_F(GlibOwnership, SourceThatEndedItselfIsNotRemovedAgain) {
    {
        OneShot shot;
        shot.source = SourceId(g_idle_add(OneShot::run, &shot));
        spin();
        // The spin took twenty turns, yet fires is 1, since G_SOURCE_REMOVE ended the source after
        // its first run. take() left the owner empty, so the reset below and the destructor have
        // no id to remove.
        EXPECT_EQ(shot.fires, 1);
        EXPECT_FALSE(shot.source);
        shot.source.reset();
    }
    EXPECT_TRUE(logged_.empty());

    // What the take prevents, so this test would see it: the owner of an id that is gone.
    {
        SourceId stale(g_idle_add([](gpointer) { return G_SOURCE_REMOVE; }, nullptr));
        spin();
    }
    // When stale is destroyed it asks GLib to remove an id that no longer exists, which is logged
    // once. Clearing the record afterwards keeps TearDown from failing the test for it.
    EXPECT_EQ(logged_.size(), 1u);
    logged_.clear();
}

void count_activation(GSimpleAction*, GVariant*, gpointer runs) { ++*static_cast<int*>(runs); }

TEST_F(GlibOwnership, SignalHandlerRunsOnlyWhileConnected) {
    struct Case {
        const char* name;
        void (*act)(SignalConnection& connection, SignalConnection& other);
        bool runs;
    };
    const Case cases[] = {
        {"left connected", [](SignalConnection&, SignalConnection&) {}, true},
        {"disconnected", [](SignalConnection& connection, SignalConnection&) { connection.disconnect(); }, false},
        {"destroyed",
         [](SignalConnection& connection, SignalConnection&) { SignalConnection gone = std::move(connection); }, false},
        {"replaced by an empty one", [](SignalConnection& connection, SignalConnection&) { connection = {}; }, false},
        {"moved into another",
         [](SignalConnection& connection, SignalConnection& other) { other = std::move(connection); }, true},
        {"moved, then the new one disconnected",
         [](SignalConnection& connection, SignalConnection& other) {
             other = std::move(connection);
             other.disconnect();
         },
         false},
    };
    for (const Case& c : cases) {
        auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
        int runs = 0;
        SignalConnection connection(action.get(), "activate", G_CALLBACK(count_activation), &runs);
        SignalConnection other;
        c.act(connection, other);
        g_action_activate(G_ACTION(action.get()), nullptr);
        EXPECT_EQ(runs > 0, c.runs) << c.name;
    }
}

// The connection may go after its instance, or after someone else disconnected its handler: both quietly.
TEST_F(GlibOwnership, SignalConnectionOutlivingItsHandlerIsQuiet) {
    int runs = 0;
    {
        SignalConnection connection;
        {
            auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
            connection = SignalConnection(action.get(), "activate", G_CALLBACK(count_activation), &runs);
        }
        EXPECT_TRUE(connection);
    }
    {
        auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
        SignalConnection connection(action.get(), "activate", G_CALLBACK(count_activation), &runs);
        // Removes the handler by its user data behind the connection's back, while the instance
        // lives on. The connection is destroyed before action and then holds a handler id GLib no
        // longer knows; a complaint about it would reach logged_.
        g_signal_handlers_disconnect_by_data(action.get(), &runs);
    }
    EXPECT_EQ(runs, 0);
}

void count_free(gpointer frees) { ++*static_cast<int*>(frees); }

// Makes a variant that reports its own end: it uses the static bytes in place and calls count_free
// once it no longer needs them, so frees tells whether the last reference is gone. The result is
// floating, which means that nobody owns it until it is sunk.
GVariant* floating_variant(int& frees) {
    static const guchar bytes[] = {1, 2, 3};
    return g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, bytes, sizeof bytes, TRUE, count_free, &frees);
}

TEST_F(GlibOwnership, ValueOwnersFreeOnce) {
    {
        int frees = 0;
        {
            auto sunk = GVariantPtr::sink(floating_variant(frees));
            EXPECT_FALSE(g_variant_is_floating(sunk.get()));
            GVariantPtr copy = sunk;
            sunk = {};
            EXPECT_EQ(frees, 0) << "a copy still holds it";
        }
        EXPECT_EQ(frees, 1) << "floating, sunk";
    }
    {
        int frees = 0;
        // full is one plain reference held by a raw pointer. sink() on it adds a second and drops
        // that one at the end of its block, so frees stays 0; adopt() takes over the first without
        // adding, so its end releases the data and frees becomes 1.
        GVariant* full = g_variant_ref_sink(floating_variant(frees));
        { auto extra = GVariantPtr::sink(full); }
        EXPECT_EQ(frees, 0) << "sinking a variant that is not floating adds a reference";
        { auto adopted = GVariantPtr::adopt(full); }
        EXPECT_EQ(frees, 1) << "a full reference, adopted";
    }
    {
        int frees = 0;
        // GBytes have no floating state and start with one reference. retain() goes from 1 to 2
        // and back to 1; adopt() then takes that last one to 0.
        GBytes* bytes = g_bytes_new_with_free_func("abc", 3, count_free, &frees);
        { auto retained = GBytesPtr::retain(bytes); }
        EXPECT_EQ(frees, 0) << "retaining adds a reference";
        { auto adopted = GBytesPtr::adopt(bytes); }
        EXPECT_EQ(frees, 1) << "bytes, adopted";
    }
}

TEST(CallbackGuard, KeepsExceptionsOutAndSaysSoOnce) {
    struct Case {
        const char* name;
        int (*body)();
        int result;
        const char* line;  // what standard error gets, or null for nothing
    };
    const Case cases[] = {
        {"returns", [] { return 3; }, 3, nullptr},
        {"standard exception", []() -> int { throw std::runtime_error("out of paper"); }, -1,
         "corvinelle-mail: dropped an exception in the test callback: out of paper\n"},
        {"anything else", []() -> int { throw 42; }, -1,
         "corvinelle-mail: dropped an exception in the test callback: not a standard exception\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // -1 is the fallback that guarded returns in place of the body's result when an exception
        // is dropped. A body that returns normally keeps its own value, 3 in the first case, and
        // nothing is written.
        const int result = guarded("the test callback", -1, c.body);
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(written, c.line ? c.line : "") << c.name;
    }
    ::testing::internal::CaptureStderr();
    bool ran = false;
    guarded("the test callback", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "corvinelle-mail: dropped an exception in the test callback: std::bad_alloc\n");
}

// Two connections to a private bus: one owns and exports, the other looks.
class BusOwnership : public GlibOwnership {
protected:
    // The base goes first so that warnings raised while the bus starts are recorded too. The bus
    // must be up before connect(), which asks it for its address.
    void SetUp() override {
        GlibOwnership::SetUp();
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        owner_ = connect();
        observer_ = connect();
        ASSERT_TRUE(owner_ && observer_);
    }
    // Undoes SetUp in reverse: connections closed and released, then the bus stopped, and the base
    // last so that warnings logged on the way still fail the test. It also runs after a failed
    // assertion in SetUp, when either connection may be null, hence the check before closing.
    void TearDown() override {
        for (GDBusConnection* connection : {owner_.get(), observer_.get()}) {
            if (connection) g_dbus_connection_close_sync(connection, nullptr, nullptr);
        }
        owner_ = {};
        observer_ = {};
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        GlibOwnership::TearDown();
    }

    // Opens a new connection rather than the process's shared one, so owner_ and observer_ are two
    // separate peers with different unique names. The message bus flag makes GDBus introduce
    // itself to the bus, which is how the connection gets that name. On failure the error is
    // reported here and null is returned.
    GObjectPtr<GDBusConnection> connect() {
        GErrorPtr error;
        auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
        EXPECT_TRUE(connection) << error.message();
        return connection;
    }

    // A call from the observer, answered while the main loop runs (the owner answers there too).
    GVariantPtr call(const char* destination, const char* path, const char* interface, const char* method,
                     GVariant* parameters, GErrorPtr& error) {
        struct Answer {
            bool done = false;
            GVariantPtr reply;
            GError* error = nullptr;
        } answer;
        // Asynchronous because the owner's method handlers run from the same loop: a blocking call
        // to Ping would hold up the very thread that has to answer it. done is set for a reply and
        // for an error alike; an error leaves reply null and is handed to the caller through
        // error.
        g_dbus_connection_call(
            observer_.get(), destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Answer*>(data);
                a->reply =
                    GVariantPtr::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &a->error));
                a->done = true;
            },
            &answer);
        EXPECT_TRUE(run_until([&] { return answer.done; }));
        *error.out() = answer.error;
        return answer.reply;
    }

    // Asks the bus itself, through the observer, rather than the owner's own bookkeeping. owned
    // starts as FALSE, so a call that fails reads as no owner. It is a gboolean because "(b)"
    // makes g_variant_get write an int-sized value, not a C++ bool.
    bool has_owner(const char* name) {
        GErrorPtr error;
        GVariantPtr reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameHasOwner", g_variant_new("(s)", name), error);
        gboolean owned = FALSE;
        if (reply) g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    GTestDBus* bus_ = nullptr;
    GObjectPtr<GDBusConnection> owner_;
    GObjectPtr<GDBusConnection> observer_;
};

constexpr const char* kName = "org.corvinelle.OwnershipTest";

// Shared by both ownerships and the watch and not reset between them, so counts carry over: the
// second ownership waits for acquired to reach 2.
struct NameEvents {
    int acquired = 0, lost = 0, appeared = 0, vanished = 0;
};

TEST_F(BusOwnership, NameIsReleasedAndWatchEndsWithTheirOwners) {
    NameEvents events;
    auto acquired = [](GDBusConnection*, const gchar*, gpointer e) { ++static_cast<NameEvents*>(e)->acquired; };
    auto lost = [](GDBusConnection*, const gchar*, gpointer e) { ++static_cast<NameEvents*>(e)->lost; };
    {
        BusNameOwnership name(g_bus_own_name_on_connection(owner_.get(), kName, G_BUS_NAME_OWNER_FLAGS_NONE, acquired,
                                                           lost, &events, nullptr));
        ASSERT_TRUE(run_until([&] { return events.acquired == 1; }));
        EXPECT_TRUE(has_owner(kName));
    }
    EXPECT_FALSE(has_owner(kName));
    EXPECT_EQ(events.lost, 0) << "no handler runs after the release";

    {
        BusNameWatch watch(g_bus_watch_name_on_connection(
            observer_.get(), kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer e) { ++static_cast<NameEvents*>(e)->appeared; },
            [](GDBusConnection*, const gchar*, gpointer e) { ++static_cast<NameEvents*>(e)->vanished; }, &events,
            nullptr));
        // A watch on a name without an owner first reports it as vanished. Waiting for that shows
        // that the watch was working before its scope ended it, which gives the later check on
        // appeared its meaning.
        ASSERT_TRUE(run_until([&] { return events.vanished == 1; }));
    }
    BusNameOwnership again(g_bus_own_name_on_connection(owner_.get(), kName, G_BUS_NAME_OWNER_FLAGS_NONE, acquired,
                                                        lost, &events, nullptr));
    ASSERT_TRUE(run_until([&] { return events.acquired == 2; }));
    // The observer's answer comes after the bus told it of the new owner.
    EXPECT_TRUE(has_owner(kName));
    spin();
    EXPECT_EQ(events.appeared, 0) << "the ended watch saw the name come";
}

constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="org.corvinelle.Probe"><method name="Ping"/></interface>
</node>)xml";

TEST_F(BusOwnership, ObjectIsUnregisteredWithItsOwner) {
    GErrorPtr parse_error;
    auto node = GDBusNodeInfoPtr::adopt(g_dbus_node_info_new_for_xml(kInterfaceXml, parse_error.out()));
    ASSERT_TRUE(node) << parse_error.message();
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); },
        nullptr,
        nullptr,
        {}};
    const char* unique = g_dbus_connection_get_unique_name(owner_.get());
    std::optional<DBusObjectRegistration> registration;
    registration.emplace(owner_.get(),
                         g_dbus_connection_register_object(owner_.get(), "/probe", node.get()->interfaces[0], &vtable,
                                                           nullptr, nullptr, nullptr));
    ASSERT_TRUE(*registration);

    GErrorPtr answered;
    // Answered first, so that the later refusal points to the unregistering and not to a wrong
    // path, interface or destination.
    EXPECT_TRUE(call(unique, "/probe", "org.corvinelle.Probe", "Ping", nullptr, answered)) << answered.message();
    registration.reset();
    GErrorPtr refused;
    EXPECT_FALSE(call(unique, "/probe", "org.corvinelle.Probe", "Ping", nullptr, refused));
    // Either code means that nothing at /probe answers Ping any more; a timeout or a lost
    // connection gives another error and fails.
    EXPECT_TRUE(g_error_matches(refused.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                g_error_matches(refused.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        << refused.message();
}

TEST_F(BusOwnership, SignalSubscriptionEndsWithItsOwner) {
    int seen = 0;
    auto count = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer n) {
        ++*static_cast<int*>(n);
    };
    std::optional<DBusSignalSubscription> subscription;
    subscription.emplace(observer_.get(), g_dbus_connection_signal_subscribe(
                                              observer_.get(), nullptr, "org.corvinelle.Probe", "Poke", "/probe",
                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, count, &seen, nullptr));
    ASSERT_TRUE(*subscription);
    // The match rule reaches the bus before the signal does: both go through the observer's bus.
    GErrorPtr synced;
    // The bus handles a connection's messages in order, so once GetId is answered the match rule
    // sent earlier is in force. Without this wait the poke, which travels on the other connection,
    // could reach the bus first and be missed.
    ASSERT_TRUE(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, synced))
        << synced.message();
    auto poke = [&] {
        GErrorPtr error;
        EXPECT_TRUE(g_dbus_connection_emit_signal(owner_.get(), nullptr, "/probe", "org.corvinelle.Probe", "Poke",
                                                  nullptr, error.out()))
            << error.message();
        // Emitting only queues the message; the flush waits until it has been written out, so the
        // signal is on its way to the bus when the lambda returns.
        g_dbus_connection_flush_sync(owner_.get(), nullptr, nullptr);
    };
    poke();
    ASSERT_TRUE(run_until([&] { return seen == 1; }));
    subscription.reset();
    poke();
    spin();
    EXPECT_EQ(seen, 1) << "the callback ran after the unsubscribe";
}

}  // namespace
}  // namespace cvn::backend::linux
