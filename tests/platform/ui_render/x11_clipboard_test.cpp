// The clipboard on a real display (Xvfb will do): text written and read back; another program
// holding something that is not text is an item without text, not an empty clipboard. One test,
// so that nothing else on the display takes the clipboard meanwhile.
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "blank_view.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/sdl/sdl_platform.hpp"
#include "platform/ui/ui.hpp"

// Last: X11's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace platform::ui {
namespace {

using test::Blank;

// Another program holding the clipboard with a picture: it owns the selection and refuses every
// request for text, as such a program does.
class PictureOwner {
public:
    explicit PictureOwner(::Display* display) : display_(display) {}
    ~PictureOwner() { leave(); }
    // Takes the clipboard and answers for it.
    void take() {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { answer(); });
    }
    // Stops answering and gives the clipboard up.
    void leave() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }

private:
    void answer() {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        while (!stop_) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != SelectionRequest) continue;
                XEvent refusal{};
                refusal.xselection.type = SelectionNotify;
                refusal.xselection.requestor = e.xselectionrequest.requestor;
                refusal.xselection.selection = e.xselectionrequest.selection;
                refusal.xselection.target = e.xselectionrequest.target;
                refusal.xselection.property = None;
                refusal.xselection.time = e.xselectionrequest.time;
                XSendEvent(display_, e.xselectionrequest.requestor, False, 0, &refusal);
                XFlush(display_);
            }
            poll(&fd, 1, 10);
        }
    }

    ::Display* display_;
    ::Window window_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SdlClipboard, TextAndAnItemWithoutText) {
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) GTEST_SKIP() << "no X display (set DISPLAY, for example to an Xvfb server)";
    ::Display* other = XOpenDisplay(nullptr);
    if (!other) GTEST_SKIP() << "the X display could not be opened";
    auto created = SdlPlatform::create("com.vandrel.orvane.test");
    if (!created) {
        XCloseDisplay(other);
        GTEST_SKIP() << "no usable display: " << created.error();
    }
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);
    std::optional<ClipboardItem> written, held, after_owner_left;
    bool has_written_text = false, has_text = true;
    {
        PictureOwner picture(other);
        app.run([&](App& cx) {
            auto id = cx.open_window(WindowOptions{}, [](Window&, App& app) {
                return AnyView(app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; }));
            });
            ASSERT_TRUE(id) << id.error();
            cx.write_to_clipboard("BTC-USDT \xE2\x86\x97");
            written = cx.read_from_clipboard();
            has_written_text = cx.clipboard_has_text();
            picture.take();
            held = cx.read_from_clipboard();
            has_text = cx.clipboard_has_text();
            picture.leave();
            after_owner_left = cx.read_from_clipboard();
            cx.remove_window(*id);
            cx.quit();
        });
    }
    XCloseDisplay(other);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->text, "BTC-USDT \xE2\x86\x97");
    EXPECT_TRUE(has_written_text);
    ASSERT_TRUE(held) << "an owned clipboard holds an item";
    EXPECT_EQ(held->text, std::nullopt);
    EXPECT_FALSE(has_text);
    EXPECT_EQ(after_owner_left, std::nullopt);
}

}  // namespace
}  // namespace platform::ui
