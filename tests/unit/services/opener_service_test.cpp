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

namespace cvn::services {
namespace {

// The answer a command gave, which may come from another thread.
struct Answer {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bridge::InvokeResponse> response;

    bridge::Resolver resolver() {
        return bridge::Resolver([this](bridge::InvokeResponse r) {
            const std::scoped_lock lock(mutex);
            response = std::move(r);
            changed.notify_all();
        });
    }
    // "ok <json>" or "error <json>", once answered.
    std::string wait() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return response.has_value(); });
        if (!response) return "no answer";
        return (response->ok ? "ok " : "error ") + base::to_json(std::get<base::JsonValue>(response->value));
    }
    bool answered() {
        const std::scoped_lock lock(mutex);
        return response.has_value();
    }
};

class OpenerServiceTest : public ::testing::Test {
protected:
    OpenerServiceTest() { service_.attach(backend_, capability_, "localhost:8443"); }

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
    EXPECT_FALSE(opened.answered()) << "answered only once the launch is over";
    backend_.launches()[0].done({});
    EXPECT_EQ(opened.wait(), "ok null");

    struct Case {
        Error failure;
        std::string answer;
    };
    const Case cases[] = {
        {Error("Failed to execute child process \xE2\x80\x9Cx\xE2\x80\x9D (No such file or directory)", 2),
         "error \"Failed to execute child process \xE2\x80\x9Cx\xE2\x80\x9D (No such file or directory) (os error "
         "2)\""},
        {Error("No application is registered as handling this file"),
         "error \"No application is registered as handling this file\""},
    };
    for (const Case& c : cases) {
        Answer failed;
        backend_.launch_answer = std::unexpected(c.failure);
        run("open_url", R"({"url":"tel:1"})", failed);
        EXPECT_EQ(failed.wait(), c.answer);
    }
}

TEST_F(OpenerServiceTest, ArgumentsAndScopeAreCheckedBeforeAnythingLaunches) {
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

// {"paths":[...]} of the given paths.
std::string paths_payload(const std::vector<std::string>& paths) {
    base::JsonArray list;
    for (const std::string& path : paths) list.emplace_back(path);
    base::JsonObject payload;
    payload.emplace_back("paths", base::JsonValue(std::move(list)));
    return base::to_json(base::JsonValue(std::move(payload)));
}

// The file URI of an absolute path whose parts need no percent-encoding, written the host's way.
std::string plain_file_uri(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
    return "file:///" + path;
#else
    return "file://" + path;
#endif
}

TEST_F(OpenerServiceTest, RevealChecksEveryPathOnTheWorkerThenShowsOneGroupPerFolder) {
    const auto root =
        std::filesystem::temp_directory_path() / ("cvn-opener-" + backend_.process_id() + "-" +
                                                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    for (const char* name : {"a/1", "a/2", "b/3"}) std::ofstream(root / name) << "x";
    const std::string r = base::path_to_utf8(root);
    const std::string sep(1, std::filesystem::path::preferred_separator);
    backend_.show_items_answer = platform::ShowItemsOutcome::requested;

    Answer missing;
    run("reveal_item_in_dir", paths_payload({r + "/a/1", r + "/a/missing"}), missing);
    EXPECT_EQ(missing.wait(), R"(error "path doesn't exist")");
    EXPECT_TRUE(backend_.shown_items().empty());

    Answer shown;
    run("reveal_item_in_dir", paths_payload({r + "/a/1", r + "/b/3", r + "/a/2", r + "/a/1"}), shown);
    EXPECT_EQ(shown.wait(), "ok null");
    ASSERT_EQ(backend_.shown_items().size(), 2U);
    const std::string a = plain_file_uri(r + sep + "a" + sep);
    const std::string b = plain_file_uri(r + sep + "b" + sep);
    EXPECT_EQ(backend_.shown_items()[0].uris, (std::vector<std::string>{a + "1", a + "2", a + "1"}));
    EXPECT_EQ(backend_.shown_items()[1].uris, std::vector<std::string>{b + "3"});

    Answer none;
    run("reveal_item_in_dir", R"({"paths":[]})", none);
    EXPECT_EQ(none.wait(), "ok null");
    Answer wrong;
    run("reveal_item_in_dir", R"({"paths":"x"})", wrong);
    EXPECT_EQ(wrong.wait().rfind("error \"invalid args `paths`", 0), 0U);
    std::filesystem::remove_all(root);
}

TEST_F(OpenerServiceTest, NavigationsOutsideGoOnlyWhereTheScopeAdmits) {
    backend_.launch_answer = Result<void>{};
    EXPECT_TRUE(service_.open_outside("mailto:a@b?attach=x"));
    EXPECT_TRUE(service_.open_outside("tel:+1"));
    EXPECT_FALSE(service_.open_outside("ftp://x"));
    EXPECT_FALSE(service_.open_outside("MAILTO:a@b"));
    ASSERT_EQ(backend_.launches().size(), 2U);
    EXPECT_EQ(backend_.launches()[0].uri, "mailto:a@b");
    EXPECT_FALSE(OpenerService().open_outside("mailto:a@b")) << "nothing before the service is attached";
}

TEST(LinkClickScript, NamesTheServiceAndTheProgramAsItsOrigins) {
    EXPECT_EQ(link_click_script("localhost:8443")
                  .rfind(R"(const ownOrigins = ["https://localhost:8443","cvn://localhost"];)", 0),
              0U);
    EXPECT_EQ(link_click_script("mail.example:443").rfind(R"(const ownOrigins = ["https://mail.example",)", 0), 0U);
}

}  // namespace
}  // namespace cvn::services
