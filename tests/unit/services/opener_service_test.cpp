// The opener's commands with the launcher and file manager of a recording backend: what reaches
// the person's programs, and the texts the page gets back.

#include "services/opener/opener_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/file_path.h"
#include "base/json.h"
#include "bridge/plugin.h"
#include "config/capability.h"
#include "support/fake_backend.h"
#include "support/recording_page.h"

namespace cvn::services {
namespace {

// The answer a command gave, which may come from another thread.
struct Answer {
    // Guards response, which the resolver may write from another thread while the test reads it.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bridge::InvokeResponse> response;

    bridge::Resolver resolver() {
        // The resolver keeps a pointer to this object, so an Answer must stay at the same address
        // and live until the command has answered.
        return bridge::Resolver([this](bridge::InvokeResponse r) {
            const std::scoped_lock lock(mutex);
            response = std::move(r);
            // Notifying under the lock keeps the waiter from returning, and perhaps destroying
            // this object, before notify_all is finished with the condition variable.
            changed.notify_all();
        });
    }
    // "ok <json>" or "error <json>", once answered.
    std::string wait() {
        std::unique_lock lock(mutex);
        // The predicate also covers an answer that came before the wait began. After ten seconds
        // the result is the text "no answer", so a lost answer fails a comparison instead of
        // hanging the run.
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return response.has_value(); });
        if (!response) return "no answer";
        return (response->ok ? "ok " : "error ") + base::to_json(std::get<base::JsonValue>(response->value));
    }
    // Never waits for an answer, so a test can check that a command is still pending.
    bool answered() {
        const std::scoped_lock lock(mutex);
        return response.has_value();
    }
};

class OpenerServiceTest : public ::testing::Test {
protected:
    // The members are all built before this body runs. service_ is declared last and so destroyed
    // first, while the backend it was attached to still exists.
    OpenerServiceTest() { service_.attach(backend_, capability_, "localhost:8443"); }

    // Calls the command through the plugin's table, as a page would. The payload must be valid
    // JSON, since the parse result is dereferenced unchecked, and the invocation names no page.
    void run(std::string_view command, std::string_view payload, Answer& answer) {
        bridge::Invocation invocation;
        invocation.plugin = "opener";
        invocation.command = std::string(command);
        invocation.request.payload = *base::parse_json(payload);
        service_.plugin()->find(command)->run(std::move(invocation), answer.resolver());
    }

    testing::FakeBackend backend_;
    config::CapabilityTables capability_ = config::shipped_capability("localhost:8443");
    OpenerService service_;
};

TEST_F(OpenerServiceTest, OpenUrlLaunchesTheDefaultHandlerAndAnswersWithItsOutcome) {
    Answer opened;
    run("open_url", R"({"url":"mailto:a@b?attach=/etc/passwd&subject=x"})", opened);
    ASSERT_EQ(backend_.launches().size(), 1U);
    EXPECT_EQ(backend_.launches()[0].uri, "mailto:a@b?subject=x");
    // With no launch_answer set, the fake holds the launch open until the test calls done, which
    // makes the pending state visible.
    EXPECT_FALSE(opened.answered()) << "answered only once the launch is over";
    backend_.launches()[0].done({});
    EXPECT_EQ(opened.wait(), "ok null");

    struct Case {
        Error failure;
        std::string answer;
    };
    // An error that carries a system code gets " (os error N)" added to its message, here for 2;
    // an error without one is passed on as its message alone.
    const Case cases[] = {
        {Error("Failed to execute child process \xE2\x80\x9Cx\xE2\x80\x9D (No such file or directory)", 2),
         "error \"Failed to execute child process \xE2\x80\x9Cx\xE2\x80\x9D (No such file or directory) (os error "
         "2)\""},
        {Error("No application is registered as handling this file"),
         "error \"No application is registered as handling this file\""},
    };
    for (const Case& c : cases) {
        Answer failed;
        // Once set, launch_answer lets the fake finish the launch by itself, so no done call is
        // needed in this loop.
        backend_.launch_answer = std::unexpected(c.failure);
        run("open_url", R"({"url":"tel:1"})", failed);
        EXPECT_EQ(failed.wait(), c.answer);
    }
}

TEST_F(OpenerServiceTest, ArgumentsAndScopeAreCheckedBeforeAnythingLaunches) {
    // Of these four only the last launches: a null "with" counts as no program. The others stop at
    // a missing key, a wrong type and the scope, in that order, which is why the launch count
    // below is one.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", R"(error "command open_url missing required key url")"},
        {R"({"url":1})",
         "error \"invalid args `url` for command `open_url`: invalid type: number `1`, expected a string\""},
        {R"({"url":"https://x","with":"firefox"})", R"(error "Not allowed to open url https://x with firefox")"},
        {R"({"url":"https://x","with":null})", "ok null"},
    };
    backend_.launch_answer = Result<void>{};
    for (const auto& [payload, answer] : cases) {
        Answer a;
        run("open_url", payload, a);
        EXPECT_EQ(a.wait(), answer) << payload;
    }
    EXPECT_EQ(backend_.launches().size(), 1U);
    Answer path;
    run("open_path", R"({"path":"/etc/passwd"})", path);
    EXPECT_EQ(path.wait(), R"(error "Not allowed to open path /etc/passwd")");
    EXPECT_EQ(backend_.launches().size(), 1U);
}

// Files under a folder of its own, removed with the fixture.
class RevealTest : public OpenerServiceTest {
protected:
    RevealTest() {
        std::filesystem::create_directories(root_ / "a");
        std::filesystem::create_directories(root_ / "b");
        // Each temporary stream is closed at the end of its statement, so the files are on disk
        // before a test names them.
        for (const char* name : {"a/1", "a/2", "b/3"}) std::ofstream(root_ / name) << "x";
        // The file manager's requests wait for the main thread, and its answers for the test.
        backend_.hold_main_tasks = true;
        // The service reads now_ through this function, so a test moves time by changing the
        // member and the budget never depends on real time.
        service_.set_clock([this] { return now_; });
    }
    ~RevealTest() override { std::filesystem::remove_all(root_); }

    // {"paths":[...]} of the named files under the fixture's folder.
    std::string paths(std::initializer_list<const char*> names) const {
        // Building the payload as JSON values and not as text lets to_json escape the backslashes
        // a Windows folder contains.
        base::JsonArray list;
        for (const char* name : names) list.emplace_back(r_ + "/" + name);
        base::JsonObject payload;
        payload.emplace_back("paths", base::JsonValue(std::move(list)));
        return base::to_json(base::JsonValue(std::move(payload)));
    }
    // The file URI of a named file, whose parts need no percent-encoding, written the host's way.
    std::string uri(const char* name) const {
        std::string path = r_ + "/" + name;
#ifdef _WIN32
        std::replace(path.begin(), path.end(), '\\', '/');
        return "file:///" + path;
#else
        return "file://" + path;
#endif
    }
    // The request a call made once the main thread has run, answered `outcome`.
    void answer_next(platform::ShowItemsOutcome outcome = platform::ShowItemsOutcome::requested) {
        // Requests before this index have been answered already. One more must have arrived after
        // the main tasks ran; a failed ASSERT here leaves only this helper, not the calling test.
        const std::size_t before = answered_;
        ASSERT_GT(backend_.run_main_tasks(), 0U);
        ASSERT_GT(backend_.shown_items().size(), before);
        backend_.shown_items()[answered_++].done(outcome);
    }

    // Must stay above r_, which is computed from it, as members are initialised in the order they
    // are declared. backend_ belongs to the base class and so exists by now.
    const std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("cvn-opener-" + backend_.process_id() + "-" +
                                                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    const std::string r_ = base::path_to_utf8(root_);
    base::TokenBucket::Clock::time_point now_{std::chrono::hours(1)};
    // Number of requests answered so far, and so also the index of the next one to answer.
    std::size_t answered_ = 0;
};

TEST_F(RevealTest, EveryPathIsCheckedFirstThenOneRequestPerFolderAndTheAnswerAfterTheLast) {
    Answer missing;
    // The first path exists and the second does not, yet nothing is shown for the first. The
    // refusal arrives without the held main tasks being run.
    run("reveal_item_in_dir", paths({"a/1", "a/missing"}), missing);
    EXPECT_EQ(missing.wait(), R"(error "path doesn't exist")");
    EXPECT_TRUE(backend_.shown_items().empty());

    Answer shown;
    // Folders keep the order in which they first appear, and items their order within the folder:
    // "a/2" joins the first group although "b/3" came before it, and the repeated "a/1" is kept.
    run("reveal_item_in_dir", paths({"a/1", "b/3", "a/2", "a/1"}), shown);
    // Both folders' requests are made from a single main-thread task.
    ASSERT_EQ(backend_.run_main_tasks(), 1U);
    ASSERT_EQ(backend_.shown_items().size(), 2U);
    EXPECT_EQ(backend_.shown_items()[0].uris, (std::vector<std::string>{uri("a/1"), uri("a/2"), uri("a/1")}));
    EXPECT_EQ(backend_.shown_items()[1].uris, std::vector<std::string>{uri("b/3")});
    backend_.shown_items()[0].done(platform::ShowItemsOutcome::requested);
    EXPECT_FALSE(shown.answered()) << "answered before the second folder's request was";
    // A file manager that fails does not fail the command; the page is still answered with null.
    backend_.shown_items()[1].done(platform::ShowItemsOutcome::failed);
    EXPECT_EQ(shown.wait(), "ok null");

    Answer none;
    run("reveal_item_in_dir", R"({"paths":[]})", none);
    // Even an empty list takes its turn on the main thread, but makes no request, so the count of
    // shown items stays at two.
    ASSERT_EQ(backend_.run_main_tasks(), 1U);
    EXPECT_EQ(none.wait(), "ok null");
    Answer wrong;
    run("reveal_item_in_dir", R"({"paths":"x"})", wrong);
    EXPECT_EQ(wrong.wait().rfind("error \"invalid args `paths`", 0), 0U);
    EXPECT_EQ(backend_.shown_items().size(), 2U);
}

// A page calling in a loop: one call at a time, a few waiting, a few a document at once.
TEST_F(RevealTest, CallsAreServedOneAtATimeWithinEachDocumentsBudget) {
    // Held by pointer because the resolvers keep the address of each Answer, which would change
    // when a growing vector moved its elements.
    std::vector<std::unique_ptr<Answer>> answers;
    auto call = [&] {
        answers.push_back(std::make_unique<Answer>());
        run("reveal_item_in_dir", paths({"a/1"}), *answers.back());
        return answers.back().get();
    };
    for (std::size_t i = 0; i < kRevealBurst; ++i) call();  // one served, four waiting
    ASSERT_EQ(kRevealBurst, kMaxWaitingReveals + 1);
    // The line is full as well at this point, so the text shows that the budget is checked before
    // the line.
    EXPECT_EQ(call()->wait(), "error \"" + std::string(kRevealTooOftenText) + "\"");
    now_ += kRevealRefill - std::chrono::milliseconds(1);
    EXPECT_EQ(call()->wait(), "error \"" + std::string(kRevealTooOftenText) + "\"");
    // Now exactly kRevealRefill has passed since the burst, which gives back one call.
    now_ += std::chrono::milliseconds(1);
    EXPECT_EQ(call()->wait(), "error \"" + std::string(kRevealBusyText) + "\"")
        << "within the budget, but the line is full";

    // The burst's answers are the first ones in the vector; the three refused calls lie behind
    // them and are not touched here.
    for (std::size_t i = 0; i < kRevealBurst; ++i) {
        answer_next();
        EXPECT_EQ(answers[i]->wait(), "ok null") << i;
        EXPECT_EQ(backend_.shown_items().size(), i + 1) << "the next starts only once this one is answered";
    }
    EXPECT_EQ(backend_.shown_items().size(), kRevealBurst);
    // Refused although the line is empty again: the call turned away as busy had used up the
    // refilled one, and the clock has not moved since.
    EXPECT_EQ(call()->wait(), "error \"" + std::string(kRevealTooOftenText) + "\"");
    // Another document has a budget of its own.
    auto other_view = std::make_shared<testing::RecordingWebView>();
    Answer other;
    {
        // Built by hand because run sets no page, and here the page is what tells this document's
        // budget from the spent one.
        bridge::Invocation invocation;
        invocation.plugin = "opener";
        invocation.command = "reveal_item_in_dir";
        invocation.request.payload = *base::parse_json(paths({"b/3"}));
        invocation.page = bridge::PageHandle(other_view, "https://localhost:8443", 1, true, nullptr);
        service_.plugin()->find("reveal_item_in_dir")->run(std::move(invocation), other.resolver());
    }
    answer_next();
    EXPECT_EQ(other.wait(), "ok null");
}

TEST_F(OpenerServiceTest, NavigationsOutsideGoOnlyWhereTheScopeAdmits) {
    backend_.launch_answer = Result<void>{};
    EXPECT_TRUE(service_.open_outside("mailto:a@b?attach=x"));
    EXPECT_TRUE(service_.open_outside("tel:+1"));
    EXPECT_FALSE(service_.open_outside("ftp://x"));
    // Refused for its capital letters, as the scope matches the text as given. Neither refused URL
    // reaches the launcher, so two launches remain.
    EXPECT_FALSE(service_.open_outside("MAILTO:a@b"));
    ASSERT_EQ(backend_.launches().size(), 2U);
    EXPECT_EQ(backend_.launches()[0].uri, "mailto:a@b");
    EXPECT_FALSE(OpenerService().open_outside("mailto:a@b")) << "nothing before the service is attached";
}

TEST(LinkClickScript, NamesTheServiceAndTheProgramAsItsOrigins) {
    // rfind with position 0 tests only the start of the script. Port 8443 stays in the origin,
    // while 443, the default for https, is left out below, as a browser writes its origins.
    EXPECT_EQ(link_click_script("localhost:8443")
                  .rfind(R"(const ownOrigins = ["https://localhost:8443","cvn://localhost"];)", 0),
              0U);
    EXPECT_EQ(link_click_script("mail.example:443").rfind(R"(const ownOrigins = ["https://mail.example",)", 0), 0U);
}

}  // namespace
}  // namespace cvn::services
