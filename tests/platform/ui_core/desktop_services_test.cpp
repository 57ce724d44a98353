// What views ask of the desktop through the App and the window: addresses, path prompts and
// work at the start of the next frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
namespace os = platform::os;
using Paths = std::vector<std::filesystem::path>;

// Checks three kinds of request through a fake platform: opening addresses, prompting for paths,
// and running work around a frame. Each test makes a request, lets the executor run until parked,
// then inspects what the platform recorded or what the callback saw. This view counts its renders,
// so a callback that reads the count shows which side of a frame's render it ran on.
struct Counter {
    int renders = 0;
    AnyElement render(Window&, Context<Counter>&) {
        ++renders;
        return into_any_element(div().size_full());
    }
};

TEST(DesktopServices, OnlyWebAddressesReachTheBrowser) {
    TestAppContext cx;
    for (const char* url : {"https://example.com/news?id=1", "HTTP://example.com"}) EXPECT_TRUE(cx.app().open_url(url)) << url;
    // The last two show that an empty address is refused and that a leading space is not trimmed
    // before the scheme is checked.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "", " https://h"}) {
        auto refused = cx.app().open_url(url);
        ASSERT_FALSE(refused) << url;
        EXPECT_EQ(refused.error(), "only http and https addresses can be opened");
    }
    // Accepted addresses arrive in call order and unchanged, upper-case scheme included; the
    // refused ones leave no entry.
    EXPECT_EQ(cx.platform().opened_urls(), (std::vector<std::string>{"https://example.com/news?id=1", "HTTP://example.com"}));
}

TEST(DesktopServices, APathPromptAnswersChosenCancelledFailedOrCanceledWhenItGoesAway) {
    struct Case {
        const char* name;
        // Two levels of empty: an outer nullopt drops the prompt, while a PathPromptAnswer holding
        // nullopt is a real answer, the user's cancel.
        std::optional<os::PathPromptAnswer> answer;  // none: the prompt goes away unanswered
        os::PathPromptAnswer expected;
    } cases[] = {
        {"chosen", os::PathPromptAnswer(Paths{"/home/t/Layouts"}), os::PathPromptAnswer(Paths{"/home/t/Layouts"})},
        {"cancelled", os::PathPromptAnswer(std::nullopt), os::PathPromptAnswer(std::nullopt)},
        {"failed", os::PathPromptAnswer(tl::unexpected(std::string("zenity failed (exit 5)"))),
         os::PathPromptAnswer(tl::unexpected(std::string("zenity failed (exit 5)")))},
        {"gone away", std::nullopt, os::PathPromptAnswer(tl::unexpected(std::string("oneshot canceled")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppContext cx;
        auto task = cx.app().foreground_executor().spawn(
            cx.app().prompt_for_paths({.files = false, .directories = true, .prompt = "Open Layouts Folder"}));
        // The prompt is looked up only after the spawned task has had its chance to run.
        cx.run_until_parked();
        auto pending = cx.platform().pending_path_prompts();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_TRUE(pending[0].directories);
        EXPECT_EQ(pending[0].prompt, "Open Layouts Folder");
        EXPECT_FALSE(task.is_ready());
        ASSERT_TRUE(cx.platform().answer_path_prompt(c.answer));
        // The answer reaches the task through the executor, so it must run again before the result
        // can be taken.
        cx.run_until_parked();
        ASSERT_TRUE(task.is_ready());
        EXPECT_EQ(task.take_result(), c.expected);
    }
}

TEST(DesktopServices, NextFrameWorkRunsAsTheNextFrameStartsAndAsksForNone) {
    TestAppContext cx;
    auto [id, view] = cx.open_window<Counter>({px(100), px(100)}, [](Context<Counter>&) { return Counter{}; });
    std::vector<int> seen;  // renders so far, when the work ran
    cx.window(id).on_next_frame([&seen, view = view](Window&, App& app) { seen.push_back(view.read(app).renders); });
    (void)cx.platform_window(id).take_frame_request();
    cx.run_until_parked();
    EXPECT_TRUE(seen.empty()) << "no frame was asked for";
    // The request left from opening was taken above, so one found here could only come from
    // on_next_frame.
    EXPECT_FALSE(cx.platform_window(id).take_frame_request());
    cx.refresh(id);
    (void)cx.platform_window(id).take_frame_request();
    cx.run_until_parked();
    // Opening rendered once, so work that runs ahead of the second render reads 1; after it, it
    // would read 2.
    EXPECT_EQ(seen, (std::vector<int>{1})) << "before the frame's render";
    EXPECT_FALSE(cx.platform_window(id).take_frame_request()) << "the frame it ran in asks for no further one";
    cx.refresh(id);
    cx.run_until_parked();
    EXPECT_EQ(seen.size(), 1u) << "once";
}

// The start-up figure hangs on this: the work runs once the frame is out, not as it starts.
TEST(DesktopServices, PresentedWorkRunsOnceAfterTheFrameIsDrawn) {
    TestAppContext cx;
    auto [id, view] = cx.open_window<Counter>({px(100), px(100)}, [](Context<Counter>&) { return Counter{}; });
    // Finishes the opening frame first, so that it cannot trigger the callback registered below.
    cx.run_until_parked();
    std::vector<int> seen;  // renders so far, when the work ran
    cx.window(id).on_presented([&seen, view = view](Window& window) { seen.push_back(view.read(window.app()).renders); });
    cx.run_until_parked();
    EXPECT_TRUE(seen.empty()) << "no frame was drawn";
    const int before = view.read(cx.app()).renders;
    cx.refresh(id);
    cx.run_until_parked();
    // With one render before the refresh this expects 2; work run as the frame starts would still
    // read 1.
    EXPECT_EQ(seen, (std::vector<int>{before + 1})) << "after the frame's render";
    // A second frame shows that the callback was dropped after its first run.
    cx.refresh(id);
    cx.run_until_parked();
    EXPECT_EQ(seen.size(), 1u) << "once";
}

}  // namespace
