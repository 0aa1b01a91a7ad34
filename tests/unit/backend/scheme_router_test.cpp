/*
 * Checks the order in which a scheme request is handled: the bridge endpoint judges the head
 * first, and the body is read from its stream only when the endpoint hands back a taker for it.
 * The tests build a router over the fixture's config and budget, send requests through route(),
 * which runs the loop until an answer comes, and compare the answer with the steps the endpoint
 * wrote down. The bytes still in the stream show whether a refusal came before or after reading.
 */
#include "backend/linux/scheme_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/backend.h"
#include "platform/window.h"
#include "test_streams.h"

namespace cvn::backend::linux {
namespace {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::PendingBody;
using testing::kind_name;
using testing::left_in;
using testing::make_stream;
using testing::pattern;
using testing::StreamKind;

// The least a request needs as its view. The budget counts claims per view, so the fixture keeps
// one instance for all requests of a test.
class View final : public platform::WebView {
public:
    std::string_view label() const override { return "main"; }
    std::uint64_t document() const override { return 1; }
    Result<void> evaluate_script(std::string_view) override { return {}; }
};

// Writes down what reaches it; the head step ends as told, answering when it ends there.
class RecordingEndpoint final : public platform::BridgeEndpoint {
public:
    platform::BodyTaker on_request_head(const HttpRequest& head, PendingBody body,
                                        const std::weak_ptr<platform::WebView>&,
                                        const platform::Responder& respond) override {
        seen.push_back(head.method + (body == PendingBody::unread ? " head, body follows" : " head, no body"));
        if (!reads_body) {
            // Answering here and returning an empty taker ends the request, so the stream must
            // stay untouched.
            respond(HttpResponse{299, {}, "from the head"});
            return {};
        }
        // The responder is copied because the taker runs after this call has returned. The
        // endpoint is held by plain pointer and must outlive the read.
        return [this, respond](HttpRequest request) {
            // The size is noted before the body is moved into the answer.
            seen.push_back(request.method + " with " + std::to_string(request.body.size()) + " bytes");
            respond(HttpResponse{200, {}, std::move(request.body)});
        };
    }
    void on_message(std::string, platform::MessageSource, std::weak_ptr<platform::WebView>,
                    platform::MessageReply) override {}

    bool reads_body = true;
    std::vector<std::string> seen;
};

class SchemeRouting : public ::testing::Test {
protected:
    // The router points at the fixture's config, so it must not outlive the fixture.
    std::shared_ptr<const SchemeRouter> router(bool local, std::shared_ptr<platform::BridgeEndpoint> bridge) {
        return std::make_shared<const SchemeRouter>(
            SchemeRouter{&config_, local, std::move(bridge), {}, budget_, 1000});
    }

    // The answer, and what was left unread in the stream.
    struct Routed {
        HttpResponse answer;
        std::size_t left = 0;
    };

    Routed route(const std::shared_ptr<const SchemeRouter>& to, std::string method, GObjectPtr<GInputStream> body) {
        // Shared with the callback, so an answer that comes after this function has returned still
        // has somewhere to go.
        auto answer = std::make_shared<std::optional<HttpResponse>>();
        // The stream is passed without giving it up, since what is left in it is counted
        // afterwards.
        route_request(to, HttpRequest{std::move(method), "ipc://localhost/x", {}, {}}, body, view_,
                      [answer](HttpResponse r) { *answer = std::move(r); });
        testing::run_until([&] { return answer->has_value(); });
        // If no answer came, status 0 and its text make the comparisons fail readably. A null
        // stream counts as nothing left.
        return Routed{answer->value_or(HttpResponse{0, {}, "<no answer>"}), body ? left_in(body.get()) : 0};
    }

    config::Config config_ = config::build_config(*platform::make_backend()).value();
    webview::BodyBudget budget_{3000};
    std::shared_ptr<View> view_ = std::make_shared<View>();
    std::shared_ptr<RecordingEndpoint> endpoint_ = std::make_shared<RecordingEndpoint>();
};

constexpr StreamKind kAllKinds[] = {StreamKind::memory, StreamKind::buffered_memory, StreamKind::pipe,
                                    StreamKind::buffered_pipe};

TEST_F(SchemeRouting, TheBodyIsReadOnlyOnceTheHeadHasPassed) {
    for (const StreamKind kind : kAllKinds) {
        endpoint_->seen.clear();
        endpoint_->reads_body = false;
        const Routed stopped = route(router(false, endpoint_), "POST", make_stream(kind, pattern(500)));
        EXPECT_EQ(stopped.answer.body, "from the head") << kind_name(kind);
        EXPECT_EQ(stopped.left, 500u) << kind_name(kind) << ": nothing read";

        endpoint_->reads_body = true;
        const Routed passed = route(router(false, endpoint_), "POST", make_stream(kind, pattern(500)));
        EXPECT_EQ(passed.answer.body, pattern(500)) << kind_name(kind);
        // The first entry is from the stopped request, which got no further than its head; the
        // other two are from the one that passed.
        EXPECT_EQ(endpoint_->seen, (std::vector<std::string>{"POST head, body follows", "POST head, body follows",
                                                             "POST with 500 bytes"}))
            << kind_name(kind);
        EXPECT_EQ(budget_.in_flight(view_), 0u);
    }
}

TEST_F(SchemeRouting, ABodyTheStreamTellsIsEmptyIsNone) {
    route(router(false, endpoint_), "POST", {});
    route(router(false, endpoint_), "OPTIONS", make_stream(StreamKind::memory, ""));
    // A pipe cannot tell its length, so the head step is told a body follows, and only reading
    // finds it empty. The taker runs in all three cases.
    route(router(false, endpoint_), "POST", make_stream(StreamKind::pipe, ""));
    EXPECT_EQ(endpoint_->seen,
              (std::vector<std::string>{"POST head, no body", "POST with 0 bytes", "OPTIONS head, no body",
                                        "OPTIONS with 0 bytes", "POST head, body follows", "POST with 0 bytes"}));
}

// The router's own bounds hold (1000 bytes a body, 3000 a view here), not only the program's.
TEST_F(SchemeRouting, RefusalsWhileReadingNeverReachTheBridge) {
    // The length is unknown up front, so the refusal comes while reading, at the byte past 1000.
    EXPECT_EQ(route(router(false, endpoint_), "POST", make_stream(StreamKind::pipe, pattern(1001))).answer.status, 413);
    auto in_flight = budget_.claim(view_);
    // With 2500 of the view's 3000 bytes claimed, 500 are free: a body of 501 is within the bound
    // for one body but one byte over the room.
    ASSERT_TRUE(in_flight.cover(2500));
    const Routed over = route(router(false, endpoint_), "POST", make_stream(StreamKind::memory, pattern(501)));
    EXPECT_EQ(over.answer.status, 503);
    EXPECT_EQ(over.left, 501u);
    // Both heads got through, but no entry with a byte count follows, so the taker never ran.
    EXPECT_EQ(endpoint_->seen, (std::vector<std::string>{"POST head, body follows", "POST head, body follows"}));
}

TEST_F(SchemeRouting, LocalAssetsNeverReadABody) {
    for (const StreamKind kind : kAllKinds) {
        const Routed refused = route(router(true, endpoint_), "POST", make_stream(kind, pattern(10)));
        EXPECT_EQ(refused.answer.status, 400) << kind_name(kind);
        EXPECT_EQ(refused.answer.body, platform::kBodyNotAllowedText);
        EXPECT_EQ(refused.left, 10u) << kind_name(kind);
    }
    const Routed page = route(router(true, endpoint_), "GET", {});
    EXPECT_EQ(page.answer.status, 200);
    EXPECT_NE(page.answer.body.find("Connecting to "), std::string::npos);
    // Neither the refused requests nor the page got as far as the bridge.
    EXPECT_TRUE(endpoint_->seen.empty());
}

TEST_F(SchemeRouting, TheStandInRefusesWithoutReading) {
    const Routed refused = route(router(false, std::make_shared<platform::UnavailableBridge>()), "POST",
                                 make_stream(StreamKind::pipe, pattern(10)));
    EXPECT_EQ(refused.answer.body, platform::kBridgeUnavailableText);
    // A pipe gives no length to refuse by, so the full 10 bytes show the answer came at the head.
    EXPECT_EQ(refused.left, 10u);
}

}  // namespace
}  // namespace cvn::backend::linux
