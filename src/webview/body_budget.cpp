/*
 * Limits how many bytes may be claimed at one time for each view. Claims share one account with
 * the budget, which keeps a total per view. A claim grows through cover and returns its share when
 * destroyed or assigned over.
 */
#include "webview/body_budget.h"

#include <utility>

namespace cvn::webview {

BodyBudget::BodyBudget(std::size_t per_view) : account_(std::make_shared<Account>(Account{per_view, {}})) {}

BodyBudget::Claim BodyBudget::claim(std::weak_ptr<const void> view) const { return Claim(account_, std::move(view)); }

std::size_t BodyBudget::in_flight(const std::weak_ptr<const void>& view) const {
    const auto it = account_->held.find(view);
    return it == account_->held.end() ? 0 : it->second;
}

BodyBudget::Claim::Claim(std::shared_ptr<Account> account, std::weak_ptr<const void> view)
    : account_(std::move(account)), view_(std::move(view)) {}

// Zeroing the source's share keeps it from being given back twice.
BodyBudget::Claim::Claim(Claim&& other) noexcept
    : account_(std::move(other.account_)), view_(std::move(other.view_)), held_(std::exchange(other.held_, 0)) {}

BodyBudget::Claim& BodyBudget::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        give_back();
        account_ = std::move(other.account_);
        view_ = std::move(other.view_);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

BodyBudget::Claim::~Claim() { give_back(); }

void BodyBudget::Claim::give_back() {
    if (!account_ || held_ == 0) return;
    const auto it = account_->held.find(view_);
    // A nonzero share means cover has made the entry, so the look-up is not checked.
    it->second -= held_;
    // Views come and go; an account keeps only those with bodies being read.
    if (it->second == 0) account_->held.erase(it);
    held_ = 0;
}

std::size_t BodyBudget::Claim::room() const {
    if (!account_) return 0;
    const auto it = account_->held.find(view_);
    const std::size_t in_flight = it == account_->held.end() ? 0 : it->second;
    // Cover never lets a total pass per_view, so this cannot wrap.
    return account_->per_view - in_flight;
}

// Takes the total wanted, not an increase: cover(40) then cover(60) adds 20. A refusal changes
// nothing, and a smaller total does not shrink the claim.
bool BodyBudget::Claim::cover(std::size_t bytes) {
    if (bytes <= held_) return true;
    if (bytes - held_ > room()) return false;
    account_->held[view_] += bytes - held_;
    held_ = bytes;
    return true;
}

}  // namespace cvn::webview
