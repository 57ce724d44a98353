// Subscription: keeps an event handler or observer registered until it is dropped.
// `detach()` leaves it registered for as long as the entities at both ends exist.
#pragma once

#include <memory>
#include <utility>

namespace platform::ui {

namespace detail {
struct SubscriptionState {
    bool active = true;
};
}  // namespace detail

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::SubscriptionState> state) : state_(std::move(state)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            end();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    ~Subscription() { end(); }

    void detach() && { state_.reset(); }
    bool is_active() const { return state_ && state_->active; }

private:
    void end() {
        if (state_) state_->active = false;
        state_.reset();
    }
    std::shared_ptr<detail::SubscriptionState> state_;
};

}  // namespace platform::ui
