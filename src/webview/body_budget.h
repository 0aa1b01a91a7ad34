#pragma once
// What the bodies of requests still being read may hold in memory, per web view.

#include <cstddef>
#include <map>
#include <memory>

namespace cvn::webview {

// An account of the bytes held by request bodies that are being read, against a share per web view:
// the memory one page can make the process hold before any of its requests is handed on. Copies
// share one account. Main thread only.
class BodyBudget {
    struct Account {
        std::size_t per_view;
        std::map<std::weak_ptr<const void>, std::size_t, std::owner_less<>> held;
    };

public:
    // One body's part of a view's share. It starts empty, grows as the body is read and is given
    // back when it goes away.
    class Claim {
    public:
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        ~Claim();

        std::size_t held() const { return held_; }
        // How much more this claim could grow to now.
        std::size_t room() const;
        // The share of one view.
        std::size_t per_view() const { return account_ ? account_->per_view : 0; }
        // Grows the claim to at least `bytes`; false, and left as it was, when the view's share has no
        // room for that.
        bool cover(std::size_t bytes);

    private:
        friend class BodyBudget;
        Claim(std::shared_ptr<Account> account, std::weak_ptr<const void> view);
        void give_back();

        std::shared_ptr<Account> account_;  // kept alive by its claims
        std::weak_ptr<const void> view_;
        std::size_t held_ = 0;
    };

    explicit BodyBudget(std::size_t per_view);

    std::size_t per_view() const { return account_->per_view; }
    // An empty claim on `view`'s share. A view is told apart by its owner, so one that has gone keeps
    // its claims apart from a new view's at the same address.
    Claim claim(std::weak_ptr<const void> view) const;
    // What `view`'s claims hold together.
    std::size_t in_flight(const std::weak_ptr<const void>& view) const;

private:
    std::shared_ptr<Account> account_;
};

}  // namespace cvn::webview
