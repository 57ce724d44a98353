#include "platform/ui/task.hpp"

#include "platform/ui/fatal.hpp"

namespace platform::ui::detail {

void PromiseBase::unhandled_exception() noexcept { fatal("an exception escaped a task body"); }

void TaskRegistry::insert(std::coroutine_handle<> h) { frames_.insert(h.address()); }
void TaskRegistry::erase(std::coroutine_handle<> h) { frames_.erase(h.address()); }
std::size_t TaskRegistry::size() const { return frames_.size(); }

void TaskRegistry::destroy_all() {
    // Destroying a frame may detach or finish others: take the set out each round.
    while (!frames_.empty()) {
        auto frames = std::move(frames_);
        frames_.clear();
        for (void* address : frames) {
            std::coroutine_handle<>::from_address(address).destroy();
        }
    }
}

}  // namespace platform::ui::detail
