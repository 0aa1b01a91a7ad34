#include "webview/body_budget.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace cvn::webview {
namespace {

TEST(BodyBudget, EachViewHasItsShareUpToExactlyTheLimit) {
    BodyBudget budget(100);
    const auto a = std::make_shared<int>(1);
    const auto b = std::make_shared<int>(2);
    auto first = budget.claim(a);
    auto second = budget.claim(a);
    EXPECT_TRUE(first.cover(60));
    EXPECT_TRUE(first.cover(30));  // already covered
    EXPECT_EQ(second.room(), 40u);
    EXPECT_FALSE(second.cover(41));
    EXPECT_EQ(second.held(), 0u);
    EXPECT_TRUE(second.cover(40));
    EXPECT_EQ(first.room(), 0u);
    EXPECT_EQ(budget.in_flight(a), 100u);

    auto other = budget.claim(b);
    EXPECT_TRUE(other.cover(100));
    EXPECT_FALSE(other.cover(101));
    EXPECT_EQ(budget.in_flight(b), 100u);
}

TEST(BodyBudget, AClaimGivesBackWhatItHeldWhenItEnds) {
    BodyBudget budget(100);
    const auto view = std::make_shared<int>(1);
    auto kept = budget.claim(view);
    ASSERT_TRUE(kept.cover(30));
    {
        auto ending = budget.claim(view);
        ASSERT_TRUE(ending.cover(50));
        auto moved = std::move(ending);  // the moved-from one gives back nothing
        EXPECT_EQ(budget.in_flight(view), 80u);
    }
    EXPECT_EQ(budget.in_flight(view), 30u);
    auto replaced = budget.claim(view);
    ASSERT_TRUE(replaced.cover(70));
    replaced = budget.claim(view);  // gives back the 70 it held
    EXPECT_EQ(budget.in_flight(view), 30u);
    EXPECT_EQ(replaced.room(), 70u);
}

// A view that went away still counts its claims until they end, apart from the view that came after
// it; a copy of the budget is the same account.
TEST(BodyBudget, AGoneViewKeepsItsClaimsApart) {
    BodyBudget budget(100);
    const BodyBudget copy = budget;
    auto view = std::make_shared<int>(1);
    const std::weak_ptr<const void> gone = view;
    auto claim = copy.claim(view);
    ASSERT_TRUE(claim.cover(100));
    view.reset();
    const auto next_view = std::make_shared<int>(2);
    auto next = budget.claim(next_view);
    EXPECT_TRUE(next.cover(100));
    EXPECT_EQ(budget.in_flight(gone), 100u);
}

}  // namespace
}  // namespace cvn::webview
