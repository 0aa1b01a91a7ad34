// The hand-off protocol over an in-memory system: payload encoding and decoding, the second
// instance's look-up loop, and the guard service in a first and in a second instance.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "shell/handoff_message.h"
#include "shell/handoff_sender.h"
#include "shell/single_instance_names.h"
#include "shell/single_instance_service.h"
#include "support/fake_desktop.h"

namespace cvn::shell {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The names depend on the identifier alone, so two processes of the same program arrive at the
// same lock and endpoint without sharing anything else.
TEST(SingleInstanceNames, AreTheIdentifierWithFixedSuffixes) {
    const SingleInstanceNames names = single_instance_names("com.corvinelle.mail");
    EXPECT_EQ(names.lock, "com.corvinelle.mail-sim");
    EXPECT_EQ(names.endpoint_class, "com.corvinelle.mail-sic");
    EXPECT_EQ(names.endpoint, "com.corvinelle.mail-siw");
}

TEST(HandoffPayload, EncodesTheWorkingDirectoryThenANulBeforeEachArgument) {
    struct Case {
        std::string cwd;
        std::vector<std::string> args;
        std::string bytes;
    };
    // There is one NUL for each argument and none at the end, so {"p", "", ""} ends in two NULs
    // that stand for the two empty arguments. The s suffix keeps those NULs in the expected
    // strings. Invalid UTF-8 is replaced: the cut-off sequence E2 82 becomes one U+FFFD, not one
    // for each byte.
    const Case cases[] = {
        {"/home/ann", {}, "/home/ann"},
        {"/w", {"/usr/bin/corvinelle-mail", "--x", "two words"}, "/w\0/usr/bin/corvinelle-mail\0--x\0two words"s},
        {"/w", {"p", "", ""}, "/w\0p\0\0"s},
        {"", {"p"}, "\0p"s},
        {"/w\xFF", {"a\xC3", "\xE2\x82"}, "/w" + kBad + "\0a"s + kBad + "\0"s + kBad},
        {"/caf\xC3\xA9", {"\xF0\x9F\x93\xA7"}, "/caf\xC3\xA9\0\xF0\x9F\x93\xA7"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_handoff_payload(c.cwd, c.args), c.bytes) << c.cwd;
    }
}

TEST(HandoffPayload, DecodesBothKindsKeepingEmptyPiecesAndRepairingUtf8) {
    struct Case {
        const char* what;
        std::uint64_t kind;
        std::optional<std::string> bytes;  // nothing: a null data pointer
        std::optional<Handoff> expected;
    };
    // Kind 0x0607 splits at every NUL. Kind 0x0606 splits at bars and reads nothing past the first
    // NUL. Repair works piece by piece: C0 AF gives two replacement characters, the cut-off E2 82
    // gives one, and the cut-off F0 9F does not swallow the bar after it. An unknown kind gives no
    // hand-off at all, unlike empty data, which gives an empty one. The value with high bits set
    // would pass for 0x0607 if it were cut to 32 bits.
    const Case cases[] = {
        {"nul form with arguments", 0x0607, "/w\0/bin/app\0--x"s, Handoff{{"/bin/app", "--x"}, "/w"}},
        {"nul form without arguments", 0x0607, "/w"s, Handoff{{}, "/w"}},
        {"nul form keeps empty pieces", 0x0607, "/w\0\0a\0"s, Handoff{{"", "a", ""}, "/w"}},
        {"nul form, empty directory", 0x0607, "\0p"s, Handoff{{"p"}, ""}},
        {"bar form ends at the first nul", 0x0606, "/w|/bin/app|--x\0|ignored"s, Handoff{{"/bin/app", "--x"}, "/w"}},
        {"bar form without a nul", 0x0606, "/w|a||"s, Handoff{{"a", "", ""}, "/w"}},
        {"bar form, nul first", 0x0606, "\0/w|a"s, Handoff{{}, ""}},
        {"empty data", 0x0607, ""s, Handoff{{}, ""}},
        {"null data", 0x0607, std::nullopt, Handoff{{}, ""}},
        {"null data, bar form", 0x0606, std::nullopt, Handoff{{}, ""}},
        {"malformed utf-8", 0x0607, "/w\xFF\0\xC0\xAF\0\xE2\x82"s, Handoff{{kBad + kBad, kBad}, "/w" + kBad}},
        {"malformed utf-8, bar form", 0x0606, "\xF0\x9F|x"s, Handoff{{"x"}, kBad}},
        {"unknown kind 0", 0, "/w\0a"s, std::nullopt},
        {"unknown kind 0x0605", 0x0605, "/w"s, std::nullopt},
        {"unknown kind 0x0608", 0x0608, "/w"s, std::nullopt},
        {"unknown kind, high bits set", 0x1'0000'0607, "/w"s, std::nullopt},
    };
    for (const Case& c : cases) {
        // A size with a null pointer must not be read through.
        const char* data = c.bytes ? c.bytes->data() : nullptr;
        const std::size_t size = c.bytes ? c.bytes->size() : 64;
        EXPECT_EQ(decode_handoff_payload(c.kind, data, size), c.expected) << c.what;
    }
}

TEST(HandoffPayload, DecodingAnEncodedPayloadGivesItBack) {
    // All of this is valid UTF-8, which the round trip needs, since encoding replaces malformed
    // bytes for good. The empty argument checks that two NULs in a row survive.
    const std::vector<std::string> args = {"/usr/bin/corvinelle-mail", "", "--a=b c", "mailto:x@y"};
    const std::string payload = encode_handoff_payload("/tmp/some where", args);
    EXPECT_EQ(decode_handoff_payload(kHandoffDataNulSeparated, payload.data(), payload.size()),
              (Handoff{args, "/tmp/some where"}));
}

// -- an in-memory system ----------------------------------------------------------------------

struct Sent {
    std::uint64_t kind;
    // A copy, because send receives only a view of the caller's bytes.
    std::string payload;
    milliseconds timeout;
};

// Both the settings that steer the fakes and the record of what they did. The fakes hold it by
// reference and some write to it from their destructors, so it must outlive them.
struct Journal {
    int lookups = 0;
    int found_on = -1;  // the look-up (1-based) from which the endpoint answers; -1: never
    bool send_fails = false;
    bool print_sent = false;  // for death tests, whose parent sees only the child's standard error
    std::vector<milliseconds> sleeps;
    std::vector<std::string> events;  // order of what happened
    std::vector<Sent> sent;
    // Unset, the fake grants the lock. Set, it hands back the stored error, or the stored state
    // without a lock.
    std::optional<Result<platform::LockClaim>> claim;
    bool endpoint_fails = false;
    std::vector<std::string> endpoint_names;
    // What the service registered with its endpoint. Tests call it to play the sending process,
    // and it is empty whenever no endpoint is open.
    platform::HandoffHandler handler;
};

class FakeLock final : public platform::InstanceLock {
public:
    explicit FakeLock(Journal& journal) : journal_(journal) {}
    // Destroying the lock object is what gives the lock up, so this event shows when that happens
    // in relation to the endpoint.
    ~FakeLock() override { journal_.events.push_back("lock released"); }

private:
    Journal& journal_;
};

class FakeEndpoint final : public platform::HandoffEndpoint {
public:
    explicit FakeEndpoint(Journal& journal) : journal_(journal) {}
    ~FakeEndpoint() override {
        // A closed endpoint delivers nothing more, so the handler goes with it.
        journal_.handler = nullptr;
        journal_.events.push_back("endpoint closed");
    }

private:
    Journal& journal_;
};

class FakePeer final : public platform::HandoffPeer {
public:
    explicit FakePeer(Journal& journal) : journal_(journal) {}
    void allow_foreground() override { journal_.events.push_back("allow foreground"); }
    Result<std::uint64_t> send(std::uint64_t kind, std::string_view payload, milliseconds timeout) override {
        // Recorded before the failure is decided, so a failed send still appears in events and
        // sent.
        journal_.events.push_back("send");
        journal_.sent.push_back({kind, std::string(payload), timeout});
        if (journal_.print_sent) {
            std::string printable;
            // printf's %s stops at the first NUL, so the separators are turned into bars to print
            // the whole payload.
            for (char c : payload) printable += c == '\0' ? '|' : c;
            std::fprintf(stderr, "sent kind %llx: %s\n", static_cast<unsigned long long>(kind), printable.c_str());
        }
        if (journal_.send_fails) return fail("timed out");
        // The same value that the guard service answers to a message.
        return 1;
    }

private:
    Journal& journal_;
};

class FakeSystem final : public platform::SingleInstanceSystem {
public:
    explicit FakeSystem(Journal& journal) : journal_(journal) {}

    Result<platform::LockClaim> claim_lock(std::string_view name) override {
        journal_.events.push_back("claim " + std::string(name));
        if (!journal_.claim)
            return platform::LockClaim{platform::LockState::claimed, std::make_unique<FakeLock>(journal_)};
        if (!*journal_.claim) return std::unexpected((*journal_.claim).error());
        // Only the state is passed on, with no lock object, so a stored claim suits lock states
        // other than claimed.
        return platform::LockClaim{(*journal_.claim)->state, nullptr};
    }
    Result<std::unique_ptr<platform::HandoffEndpoint>> open_endpoint(std::string_view class_name, std::string_view name,
                                                                     platform::HandoffHandler handler) override {
        journal_.events.push_back("open endpoint");
        // A failing endpoint leaves neither names nor a handler in the journal.
        if (journal_.endpoint_fails) return fail("cannot bind");
        journal_.endpoint_names = {std::string(class_name), std::string(name)};
        journal_.handler = std::move(handler);
        return std::make_unique<FakeEndpoint>(journal_);
    }
    std::unique_ptr<platform::HandoffPeer> find_endpoint(std::string_view /*class_name*/,
                                                         std::string_view name) override {
        // Counted before the comparison, which makes look-ups start at 1, as found_on expects. A
        // found_on of 3 means two misses and then a peer.
        ++journal_.lookups;
        // Only this endpoint name is ever found, so tests that expect a delivery must use the
        // identifier "id".
        if (name != "id-siw" || journal_.found_on < 0 || journal_.lookups < journal_.found_on) return nullptr;
        return std::make_unique<FakePeer>(journal_);
    }
    // Notes the pause without taking it, so the whole look-up loop runs at once.
    void sleep_for(milliseconds duration) override { journal_.sleeps.push_back(duration); }
    // With the working directory below, these are the pieces of the payload that the
    // second-instance test expects.
    std::vector<std::string> command_line() override { return {"/usr/bin/corvinelle-mail", "--extra"}; }
    std::string working_directory() override { return "/elsewhere"; }

private:
    Journal& journal_;
};

TEST(HandOver, GivesUpQuietlyAfterFortyMissesTwentyFiveMillisecondsApart) {
    Journal journal;
    FakeSystem system(journal);
    EXPECT_EQ(hand_over(system, single_instance_names("id"), "/w"), HandoffOutcome::endpoint_missing);
    EXPECT_EQ(journal.lookups, 40);
    // One pause fewer than look-ups, since nothing is left to wait for after the last miss: 39
    // times 25 ms makes 975 ms in all.
    EXPECT_EQ(journal.sleeps, std::vector<milliseconds>(39, milliseconds(25)));
    EXPECT_TRUE(journal.sent.empty());
}

TEST(HandOver, HandsOverWhenTheEndpointAppearsLate) {
    // The first look-up, one in the middle and the very last. With 17 there are 16 pauses, and 40
    // shows that the final look-up still counts.
    for (int found_on : {1, 17, 40}) {
        Journal journal;
        journal.found_on = found_on;
        FakeSystem system(journal);
        EXPECT_EQ(hand_over(system, single_instance_names("id"), "/w\0p"s), HandoffOutcome::delivered);
        EXPECT_EQ(journal.lookups, found_on);
        EXPECT_EQ(journal.sleeps.size(), static_cast<std::size_t>(found_on - 1));
        ASSERT_EQ(journal.sent.size(), 1u);
        EXPECT_EQ(journal.sent[0].kind, 0x0607u);
        EXPECT_EQ(journal.sent[0].payload, "/w\0p"s);
        EXPECT_EQ(journal.sent[0].timeout, milliseconds(10000));
        // Permission to come to the foreground has to be given before the message goes out,
        // because the receiver reveals its window while handling it.
        EXPECT_EQ(journal.events, (std::vector<std::string>{"allow foreground", "send"}));
    }
}

TEST(HandOver, AFailedSendIsReportedAsUndelivered) {
    Journal journal;
    journal.found_on = 1;
    journal.send_fails = true;
    FakeSystem system(journal);
    EXPECT_EQ(hand_over(system, single_instance_names("id"), "/w"), HandoffOutcome::undelivered);
    // A failed send is not tried again.
    EXPECT_EQ(journal.sent.size(), 1u);
}

// -- the guard service inside an application --------------------------------------------------

struct Received {
    std::vector<std::string> args;
    std::string cwd;
};

class GuardService : public ::testing::Test {
protected:
    // Initialises a guard over the fake system in an application on platform doubles whose
    // identifier is "id".
    Result<void> initialise() {
        // Takes the place of any earlier service. The fake system shares the fixture's journal, so
        // each test sets up the journal before calling this.
        service = std::make_unique<SingleInstanceService>(
            std::make_unique<FakeSystem>(journal),
            [this](app::Application& application, std::vector<std::string> args, std::string cwd) {
                // Recorded before the originals are moved on to on_second_instance, which would
                // leave nothing to compare.
                received.push_back({args, cwd});
                on_second_instance(application, std::move(args), std::move(cwd));
            });
        return service->initialise(desktop.app());
    }

    std::uint64_t deliver(std::uint64_t kind, std::string_view bytes) {
        // Needs an open endpoint, as the handler is empty otherwise.
        return journal.handler(kind, bytes.data(), bytes.size());
    }

    static config::Config config() {
        config::Config c = cvn::testing::test_config();
        // Gives the names id-sim, id-sic and id-siw, the last being the one FakeSystem answers to.
        c.identifier = "id";
        return c;
    }

    cvn::testing::FakeDesktop desktop{config()};
    // Declared before service so that it is destroyed after it: the fake lock and endpoint write
    // their last events here as the service goes.
    Journal journal;
    std::vector<Received> received;
    std::unique_ptr<SingleInstanceService> service;  // before the desktop goes: its handler holds the app
};

TEST_F(GuardService, AFirstInstanceHoldsTheLockAndAnswersEveryMessageWithOne) {
    ASSERT_TRUE(initialise());
    // The lock comes first, since it decides whether this process should own an endpoint at all.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"claim id-sim", "open endpoint"}));
    EXPECT_EQ(journal.endpoint_names, (std::vector<std::string>{"id-sic", "id-siw"}));
    EXPECT_EQ(deliver(0x0607, "/w\0/bin/app\0--x"s), 1u);
    EXPECT_EQ(deliver(0x0606, "/v|/bin/app\0"s), 1u);
    // An unknown kind is answered with 1 like the others but not passed on, so four messages lead
    // to three calls.
    EXPECT_EQ(deliver(0x4242, "/u\0ignored"s), 1u);
    // Null data counts as empty whatever size is given, and is passed on with no arguments and an
    // empty directory.
    EXPECT_EQ(journal.handler(0x0607, nullptr, 10), 1u);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].cwd, "/w");
    EXPECT_EQ(received[0].args, (std::vector<std::string>{"/bin/app", "--x"}));
    EXPECT_EQ(received[1].cwd, "/v");
    EXPECT_EQ(received[1].args, (std::vector<std::string>{"/bin/app"}));
    EXPECT_EQ(received[2].cwd, "");
    EXPECT_TRUE(received[2].args.empty());
    // Before the loop is ready there is no window: a hand-off then changes nothing.
    EXPECT_TRUE(desktop.journal.empty());
}

TEST_F(GuardService, TheExitCleanUpClosesTheEndpointBeforeGivingUpTheLock) {
    ASSERT_TRUE(initialise());
    // Drops the events of the start, so that only those of the clean-up are compared.
    journal.events.clear();
    service->release();
    // Closing first means that a process which takes over the lock afterwards no longer meets the
    // old endpoint under the same name.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"endpoint closed", "lock released"}));
    service.reset();  // a second clean-up finds nothing left to release
    EXPECT_EQ(journal.events.size(), 2u);
}

TEST_F(GuardService, AHandOffInsideTheLoopRevealsTheMainWindow) {
    ASSERT_TRUE(initialise());
    desktop.run([&](app::Application&) {
        // Leaves out the calls made while the loop was starting, so that only those caused by the
        // hand-off are compared.
        const std::size_t mark = desktop.journal.size();
        EXPECT_EQ(deliver(0x0607, "/elsewhere\0/bin/app\0--extra"s), 1u);
        EXPECT_EQ(desktop.since(mark), (cvn::testing::Journal{"unminimize main", "show main", "set_focus main"}));
    });
}

TEST_F(GuardService, ALockThatCannotBeTriedOrAnEndpointThatCannotOpenLeavesAFirstInstance) {
    // An error when claiming is not the same as a lock held elsewhere: the service carries on as a
    // first instance and still opens its endpoint.
    journal.claim = Result<platform::LockClaim>(fail("read-only folder"));
    ASSERT_TRUE(initialise());
    EXPECT_TRUE(journal.handler);

    // The old service must go before the journal is replaced; otherwise its endpoint would log
    // into the new journal and clear the handler there. The fresh journal also has no stored
    // claim, so this time the lock is granted and only the endpoint fails.
    service.reset();
    journal = Journal{};
    journal.endpoint_fails = true;
    EXPECT_TRUE(initialise());
}

TEST_F(GuardService, ASecondInstanceHandsOverAndEndsWithZeroBeforeAnythingElse) {
    // In this style the child process runs the test again from its start, so the journal settings
    // below are in place there too. What the child records stays in the child, which is why the
    // payload is checked through standard error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    journal.claim = Result<platform::LockClaim>(platform::LockClaim{platform::LockState::held_elsewhere, nullptr});
    // Two misses come before the peer, so the look-up loop is part of what runs before the exit.
    journal.found_on = 3;
    journal.print_sent = true;
    // The anchored pattern must cover all of standard error. If initialise came back, its extra
    // line would break the match, and so would a second send.
    EXPECT_EXIT(
        {
            (void)initialise();
            std::fprintf(stderr, "initialise returned\n");
        },
        ::testing::ExitedWithCode(0), "^sent kind 607: /elsewhere\\|/usr/bin/corvinelle-mail\\|--extra\n$");
}

TEST_F(GuardService, ASecondInstanceThatFindsNoEndpointStillEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // found_on keeps its default of -1, so every look-up misses and nothing is ever sent.
    journal.claim = Result<platform::LockClaim>(platform::LockClaim{platform::LockState::held_elsewhere, nullptr});
    // The empty pattern asks for complete silence: a launch that could not be handed over ends
    // with zero, without a message and without returning from initialise.
    EXPECT_EXIT(
        {
            (void)initialise();
            std::fprintf(stderr, "initialise returned\n");
        },
        ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace cvn::shell
