// What the App asks of the desktop beyond its windows: opening addresses and prompting for paths.
#include <thread>

#include "platform/os/process.hpp"
#include "platform/ui/app.hpp"

namespace platform::ui {

tl::expected<void, std::string> Platform::open_url(const std::string& url) { return os::open_url(url); }

void Platform::prompt_for_paths(const os::PathPromptOptions& options, OneshotSender<os::PathPromptAnswer> answer) {
    // A thread of its own: the person may take minutes, and the pool's threads are for work.
    std::thread([options, answer = std::move(answer)]() mutable {
        if (auto outcome = os::prompt_for_paths(options)) answer.send(std::move(*outcome));
    }).detach();
}

tl::expected<void, std::string> App::open_url(std::string_view url) {
    if (!os::is_web_address(url)) return tl::unexpected(std::string(os::kOnlyWebAddresses));
    return platform_->open_url(std::string(url));
}

Task<os::PathPromptAnswer> App::prompt_for_paths(os::PathPromptOptions options) {
    auto [sender, receiver] = oneshot<os::PathPromptAnswer>(foreground_executor());
    platform_->prompt_for_paths(options, std::move(sender));
    return [](OneshotReceiver<os::PathPromptAnswer> answer) -> Task<os::PathPromptAnswer> {
        auto received = co_await answer;
        if (!received) co_return tl::unexpected(std::string(OneshotCanceled::message));
        co_return std::move(*received);
    }(std::move(receiver));
}

}  // namespace platform::ui
