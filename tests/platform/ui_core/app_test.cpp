/*
 * Exercises the app layer on the test platform: entities, events, globals, tasks and windows.
 * Updates raise effects that wait in a queue and run once the outermost update has ended, so many
 * tests write to a shared log and compare its whole order. Timers run on a test clock that the
 * tests move with advance_clock, so nothing depends on real time. Lifetime is the other main
 * theme: dropping a handle, a subscription, a task or a window must stop what hangs on it. Misuse
 * that must abort is checked with death tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/capture.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

using Log = std::shared_ptr<std::vector<std::string>>;

struct Ping {
    int n;
};
struct Pong {
    std::string text;
};

// Emits two event types; notifies.
struct Emitter : EventEmitter<Ping>, EventEmitter<Pong> {
    int value = 0;
};

struct Listener {
    // Shared with the test, so entries from callbacks and from the test body fall into one order.
    Log log;
    std::string name;
    // Kept in the entity so that they live as long as it does; a dropped Subscription stops
    // delivering.
    std::vector<Subscription> subscriptions;
};

struct Theme {
    int accent = 1;
};

struct Views : ::testing::Test {
    // Must stay ahead of app, which is a reference obtained from it; members are initialised in
    // the order they are declared.
    TestAppContext cx;
    App& app = cx.app();
    Log log = std::make_shared<std::vector<std::string>>();
};

// One update raises a mixed set of effects; they run after it, in the order raised, each as its
// own update; effects raised while flushing go to the end.
TEST_F(Views, EffectsRunAfterTheUpdateInTheOrderRaised) {
    auto emitter = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    auto listener = app.new_entity<Listener>([&](Context<Listener>& c) {
        // Subscribing inside the builder works before the Listener exists in the app, because the
        // callbacks run later and receive it as self.
        Listener l{log, "a", {}};
        l.subscriptions.push_back(
            c.subscribe<Ping>(emitter, [](Listener& self, const Entity<Emitter>&, const Ping& p, Context<Listener>& c) {
                self.log->push_back(fmt::format("ping {}", p.n));
                if (p.n == 1) {
                    // Raised while the queue is being flushed, so it goes behind "ping 2", which
                    // was queued by the original update, and ends up last in the log.
                    c.defer([](Listener& self, Context<Listener>&) { self.log->push_back("deferred in flush"); });
                }
            }));
        l.subscriptions.push_back(c.subscribe<Pong>(emitter, [](Listener& self, const Entity<Emitter>&, const Pong& p,
                                                                Context<Listener>&) { self.log->push_back("pong " + p.text); }));
        // A notify carries no data; the observer reads the emitter itself when the effect runs.
        l.subscriptions.push_back(c.observe(emitter, [](Listener& self, const Entity<Emitter>& e, Context<Listener>& c) {
            self.log->push_back(fmt::format("observed {}", e.read(c).value));
        }));
        return l;
    });
    auto global_observer = app.observe_global<Theme>([this](App&) { log->push_back("theme changed"); });

    emitter.update(app, [&](Emitter& e, Context<Emitter>& c) {
        c.emit(Ping{1});
        e.value = 7;
        c.notify();
        c.set_global(Theme{2});
        c.emit(Pong{"x"});
        c.notify();  // merged with the first
        c.defer([this](Emitter&, Context<Emitter>&) { log->push_back("deferred"); });
        c.emit(Ping{2});
        log->push_back("update ends");
    });
    // "update ends" comes first because no effect runs before the callback returns. The two
    // notifies give one "observed 7", at the place of the first, between ping 1 and the theme
    // change.
    EXPECT_EQ(*log, (std::vector<std::string>{"update ends", "ping 1", "observed 7", "theme changed", "pong x", "deferred",
                                              "ping 2", "deferred in flush"}));
}

TEST_F(Views, SubscriptionsAddedOrDroppedDuringAFlush) {
    auto emitter = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    // The handles sit behind shared pointers because the first callback has to fill one and clear
    // another, and it is created before either of them is set.
    auto late = std::make_shared<std::optional<Subscription>>();
    auto first = std::make_shared<std::optional<Subscription>>();
    auto second = std::make_shared<std::optional<Subscription>>();
    auto listener = app.new_entity<Listener>([](Context<Listener>&) { return Listener{}; });
    // The order of the two subscriptions matters: the first callback drops the second before it is
    // called for ping 1, so no "second" line may appear.
    listener.update(app, [&](Listener&, Context<Listener>& c) {
        *first = c.subscribe<Ping>(emitter, [late, second, emitter, this](Listener&, const Entity<Emitter>&, const Ping& p,
                                                                          Context<Listener>& c) {
            log->push_back(fmt::format("first {}", p.n));
            if (p.n == 1) {
                // Added now: sees only pings raised after this point.
                *late = c.subscribe<Ping>(emitter, [this](Listener&, const Entity<Emitter>&, const Ping& p, Context<Listener>&) {
                    log->push_back(fmt::format("late {}", p.n));
                });
                // Dropped now: stops at once, also for pings already queued.
                second->reset();
                // The emitter can be updated here because its own update has ended and the
                // callback runs as an update of the listener. Ping 3 is queued after the late
                // subscription was made, so "late 3" appears but no "late 2".
                emitter.update(c, [](Emitter&, Context<Emitter>& c) { c.emit(Ping{3}); });
            }
        });
        *second = c.subscribe<Ping>(emitter, [this](Listener&, const Entity<Emitter>&, const Ping& p, Context<Listener>&) {
            log->push_back(fmt::format("second {}", p.n));
        });
    });
    emitter.update(app, [](Emitter&, Context<Emitter>& c) {
        c.emit(Ping{1});
        c.emit(Ping{2});
    });
    EXPECT_EQ(*log, (std::vector<std::string>{"first 1", "first 2", "first 3", "late 3"}));
}

TEST_F(Views, EventsReachOnlyLiveSubscribersAndReleaseRunsAtTheFlush) {
    auto emitter = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    // An optional, so that the test can drop the last strong handle with reset().
    std::optional<Entity<Listener>> listener = app.new_entity<Listener>([&](Context<Listener>& c) {
        // Detached, because the returned handle would otherwise die at the end of the statement
        // and take the subscription with it. A detached one still ends when the listener is
        // released, as the second ping shows.
        c.subscribe<Ping>(emitter, [](Listener& l, const Entity<Emitter>&, const Ping&, Context<Listener>&) {
             l.log->push_back("ping");
         }).detach();
        c.on_release([](Listener& l, App&) { l.log->push_back("released"); });
        return Listener{log, "l", {}};
    });
    WeakEntity<Listener> weak = listener->downgrade();
    emitter.update(app, [](Emitter&, Context<Emitter>& c) { c.emit(Ping{1}); });
    EXPECT_EQ(*log, (std::vector<std::string>{"ping"}));

    // Dropping the last handle inside an update releases it after that update.
    listener->update(app, [&](Listener&, Context<Listener>&) {
        // The value has to outlive this line, since its own update is still running; the log shows
        // "released" after "update ends".
        listener.reset();
        log->push_back("update ends");
    });
    EXPECT_EQ(log->back(), "released");
    EXPECT_FALSE(weak.upgrade().has_value());
    EXPECT_EQ(weak.update(app, [](Listener&, Context<Listener>&) { return 1; }).error(), UiError::EntityReleased);
    emitter.update(app, [](Emitter&, Context<Emitter>& c) { c.emit(Ping{2}); });
    EXPECT_EQ(*log, (std::vector<std::string>{"ping", "update ends", "released"}));
    // The emitter is the one entity left, so the listener has gone from the app's list as well.
    EXPECT_EQ(app.live_entities(),
              (std::vector<std::string>{fmt::format("(anonymous namespace)::Emitter #{}", emitter.entity_id().value)}));
}

TEST_F(Views, ReserveThenInsert) {
    // A reservation fixes the id before there is a value, so weak handles can be given out early.
    // They upgrade to nothing until insert() uses up the reservation and supplies the value.
    auto reservation = app.reserve<Emitter>();
    EntityId id = reservation.entity_id();
    WeakEntity<Emitter> weak = reservation.weak_entity();
    EXPECT_FALSE(weak.upgrade().has_value());
    Emitter value;
    value.value = 5;
    auto entity = app.insert(std::move(reservation), std::move(value));
    EXPECT_EQ(entity.entity_id(), id);
    EXPECT_EQ(weak.upgrade()->read(app).value, 5);
}

TEST_F(Views, GlobalsMarkChangesAndGuardNestedAccess) {
    EXPECT_FALSE(app.has_global<Theme>());
    // The expected message is a regular expression, hence the escaped parentheses. The statement
    // dies in a child process, so the app of this test goes on unchanged.
    EXPECT_DEATH((void)app.global<Theme>(), "no state of type \\(anonymous namespace\\)::Theme exists");
    app.set_global(Theme{1});
    int changes = 0;
    auto sub = app.observe_global<Theme>([&](App&) { ++changes; });
    // Taking the mutable reference marks the global as changed. Wrapping it in an update holds the
    // observers back until accent is written.
    app.update([&] { app.global_mut<Theme>().accent = 3; });
    EXPECT_EQ(changes, 1);
    int got = app.update_global<Theme>([](Theme& t, App&) { return t.accent; });
    EXPECT_EQ(got, 3);
    // update_global counts as a change even though the callback just read the value.
    EXPECT_EQ(changes, 2);
    // While update_global has the value in use, a second access through the App must abort rather
    // than give out another reference to it.
    EXPECT_DEATH(app.update_global<Theme>([](Theme&, App& a) { (void)a.global<Theme>(); }), "already being updated");
}

TEST_F(Views, ReentrantUpdateAborts) {
    auto e = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    EXPECT_DEATH(e.update(app, [&](Emitter&, Context<Emitter>& c) { e.update(c, [](Emitter&, Context<Emitter>&) {}); }),
                 "cannot update \\(anonymous namespace\\)::Emitter #[0-9]+ while it is already being updated");
    // Reading is refused as well as updating: the update already holds a mutable reference to the
    // same entity.
    EXPECT_DEATH(e.update(app, [&](Emitter&, Context<Emitter>& c) { (void)e.read(c); }), "cannot read .*Emitter");
    // Another entity inside an update is fine.
    auto other = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    e.update(app, [&](Emitter&, Context<Emitter>& c) { other.update(c, [](Emitter& o, Context<Emitter>&) { o.value = 1; }); });
    EXPECT_EQ(other.read(app).value, 1);
}

struct Search {
    Log log;
    // Owns the running search: replacing this handle, or releasing the entity, cancels it.
    Task<void> search_task;
    int shown = 0;
    void start(std::string query, Context<Search>& cx) {
        // Replacing the handle cancels the previous search.
        search_task = cx.spawn([query](WeakEntity<Search> self, AsyncApp cx) -> Task<void> {
            // The wait lets quick typing settle: a query replaced within 150 ms is cancelled here,
            // before its background job starts.
            co_await cx.background_executor().timer(150ms);
            // The job gets its own copy of the query and does not touch the entity; the result is
            // written through self.update() afterwards.
            auto job = cx.background_executor().spawn([query] { return query + "!"; });
            auto found = co_await job;
            auto shown = self.update(cx, [found](Search& s, Context<Search>&) {
                s.log->push_back(found);
                ++s.shown;
            });
            // The entity may have been released during the waits; update() then returns an error
            // and the task just ends.
            if (!shown) co_return;
        });
    }
};

TEST_F(Views, TasksHoldWeakHandlesAndReplacingCancels) {
    auto search = app.new_entity<Search>([&](Context<Search>&) { return Search{log, {}, 0}; });
    search.update(app, [](Search& s, Context<Search>& c) { s.start("a", c); });
    // The search for "a" is due at 150 ms but is replaced at 100 ms. The one for "ab" is due at
    // 250 ms, which the second advance reaches exactly, so the log holds "ab!" alone.
    cx.advance_clock(100ms);
    search.update(app, [](Search& s, Context<Search>& c) { s.start("ab", c); });
    cx.advance_clock(150ms);
    EXPECT_EQ(*log, (std::vector<std::string>{"ab!"}));

    // A task whose entity is released reports EntityReleased through its weak handle.
    auto result = std::make_shared<std::optional<tl::expected<int, UiError>>>();
    {
        // The last strong handle dies at the end of this block, before the clock moves, so the
        // task wakes up to a released entity.
        auto gone = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
        gone.update(app, [result](Emitter&, Context<Emitter>& c) {
            // Detached and not stored in the entity, because releasing the entity would then
            // destroy the task before it could report anything.
            c.spawn([result](WeakEntity<Emitter> self, AsyncApp cx) -> Task<void> {
                 co_await cx.foreground_executor().timer(10ms);
                 *result = self.update(cx, [](Emitter& e, Context<Emitter>&) { return e.value; });
             }).detach(&c.foreground_executor().state()->detached);
        });
    }
    cx.advance_clock(10ms);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->error(), UiError::EntityReleased);
}

// Holds two searches, each suspended on a timer, as fields: releasing the entity destroys both
// frames (and the weak handles they hold) inside the release itself.
struct Waiter {
    Task<void> on_foreground;
    Task<void> on_background;
};

TEST_F(Views, ReleasingAnEntityDropsItsSuspendedTasksAndTheirTimers) {
    // Serves twice: the number counts resumed tasks, and the use count tells whether the task
    // frames still exist.
    auto resumed = std::make_shared<int>(0);
    {
        auto waiter = app.new_entity<Waiter>([](Context<Waiter>&) { return Waiter{}; });
        waiter.update(app, [resumed](Waiter& w, Context<Waiter>& c) {
            w.on_foreground = c.spawn([resumed](WeakEntity<Waiter> self, AsyncApp cx) -> Task<void> {
                co_await cx.foreground_executor().timer(10ms);
                ++*resumed;
                (void)self;
            });
            w.on_background = c.spawn([resumed](WeakEntity<Waiter> self, AsyncApp cx) -> Task<void> {
                co_await cx.background_executor().timer(20ms);
                ++*resumed;
                (void)self;
            });
        });
        // Lets both tasks run up to their timers; the two checks below depend on that.
        cx.run_until_parked();
        EXPECT_EQ(cx.dispatcher().pending_timer_count(), 2u);
        // The test's own pointer plus one in each of the two callables makes 3; after the release
        // it must be back to 1.
        EXPECT_EQ(resumed.use_count(), 3);  // each frame holds its callable
    }
    cx.run_until_parked();  // the release is flushed while both tasks wait
    EXPECT_EQ(app.live_entity_count(), 0u);
    EXPECT_EQ(cx.dispatcher().pending_timer_count(), 0u);
    EXPECT_EQ(resumed.use_count(), 1);
    // The App keeps working: a new entity is created and released cleanly.
    auto next = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    // Moves well past both deadlines of 10 and 20 ms, so a timer that had survived the release
    // would raise the counter.
    cx.advance_clock(1s);
    EXPECT_EQ(*resumed, 0);
    EXPECT_EQ(app.live_entity_count(), 1u);
}

struct Root {
    std::string label;
    AnyElement render(Window&, Context<Root>&) { return into_any_element(div().child(label)); }
};

TEST_F(Views, AsyncWindowCallsFailOnceTheWindowIsGone) {
    auto [window, root] = cx.open_window<Root>({px(100), px(100)}, [](Context<Root>&) { return Root{"x"}; });
    // Holds the window by id, so it can outlive the window; its calls then return an error instead
    // of a value.
    AsyncWindowContext async(app.to_async(), window);
    auto size = async.update([](Window& w, App&) { return w.viewport_size().width; });
    EXPECT_EQ(*size, px(100));

    std::vector<WindowId> closed;
    auto sub = app.observe_window_closed([&](App&, WindowId id) { closed.push_back(id); });
    bool deferred_ran = false;
    // Both calls share one update, so the deferred step is still queued when the window goes. In
    // two separate updates it would run before the removal.
    app.update([&] {
        cx.window(window).defer([&](Window&, App&) { deferred_ran = true; });
        app.remove_window(window);
    });
    EXPECT_FALSE(deferred_ran);  // the window had closed by the time the deferred step ran
    EXPECT_EQ(closed, (std::vector<WindowId>{window}));
    EXPECT_EQ(async.update([](Window&, App&) { return 1; }).error(), UiError::WindowNotFound);
    EXPECT_EQ(to_string(UiError::WindowNotFound), "window not found");
}

struct Watcher {
    Log log;
};

TEST_F(Views, WindowScopedSubscriptionsEndWithTheWindow) {
    auto [window, root] = cx.open_window<Root>({px(50), px(50)}, [](Context<Root>&) { return Root{"x"}; });
    auto emitter = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    auto watcher = app.new_entity<Watcher>([&](Context<Watcher>& c) {
        // Bound to a window as well as to both entities: the callback receives that window, and
        // even a detached subscription ends when the window is removed.
        c.subscribe_in<Ping>(cx.window(window), emitter,
                             [](Watcher& w, const Entity<Emitter>&, const Ping& p, Window& win, Context<Watcher>&) {
                                 w.log->push_back(fmt::format("ping {} in window {}", p.n, win.id().value));
                             })
            .detach();
        return Watcher{log};
    });
    emitter.update(app, [](Emitter&, Context<Emitter>& c) { c.emit(Ping{1}); });
    app.remove_window(window);
    emitter.update(app, [](Emitter&, Context<Emitter>& c) { c.emit(Ping{2}); });
    // Ping 2 leaves no entry although the emitter and the watcher are both alive; the missing
    // window alone ends delivery.
    EXPECT_EQ(*log, (std::vector<std::string>{fmt::format("ping 1 in window {}", window.value)}));
}

// Notifies itself from its own render until `left` runs out: every frame asks for the next.
struct Restless {
    int left = 0;
    AnyElement render(Window&, Context<Restless>& c) {
        if (left > 0) {
            // Counting down before the notify makes the chain end: a start value of 59 gives 59
            // frames that ask for another, then one quiet frame.
            --left;
            c.notify();
        }
        return into_any_element(div().child("restless"));
    }
};

// Sixty frames in a row asked for only by notifies during paint are told once, with the entity
// that sent them; a frame without one starts the count again.
TEST_F(Views, AWindowRedrawnByNotifiesDuringPaintNamesTheirSender) {
    platform::log::Capture capture;
    auto [window, view] = cx.open_window<Restless>({px(100), px(40)}, [](Context<Restless>&) { return Restless{}; });
    const auto warnings = [&] {
        std::vector<std::string> out;
        // Filters by level and target, so that unrelated records cannot upset the counts below.
        for (const auto& r : capture.records())
            if (r.level == platform::log::Level::warn && r.target == "platform::ui") out.push_back(r.message);
        return out;
    };
    // The notify here comes from an ordinary update and asks for the first frame;
    // run_until_parked() then draws until a frame asks for no more.
    const auto restless_for = [&](int frames) {
        view.update(app, [&](Restless& r, Context<Restless>& c) {
            r.left = frames;
            c.notify();
        });
        cx.run_until_parked();
    };

    restless_for(59);
    EXPECT_TRUE(warnings().empty()) << "fifty-nine in a row";
    // If the count carried on from the first run it would pass 60 here and warn.
    restless_for(59);  // the quiet frame between starts the count again
    EXPECT_TRUE(warnings().empty());
    // Passes the limit of 60 by ten frames; the single warning checked below shows that those do
    // not repeat it.
    restless_for(70);
    // Leaves out the namespace, so the check holds for a message that gives the qualified type
    // name too.
    const std::string name = fmt::format("Restless #{}", view.entity_id().value);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find(name), std::string::npos) << warnings()[0];
    const auto records = capture.records();
    const auto told = std::count_if(records.begin(), records.end(), [&](const platform::log::Record& r) {
        return r.level == platform::log::Level::debug && r.message.find("notified during paint") != std::string::npos &&
               r.message.find(name) != std::string::npos;
    });
    // Debug records are written whether or not the limit is reached, so the three runs add up to
    // 188.
    EXPECT_EQ(told, 59 + 59 + 70) << "each such frame at debug level";
}

TEST_F(Views, HandlesStayOnTheUiThread) {
    // Copying the handle on another thread is enough to abort; it need not be read or updated
    // there.
    auto e = app.new_entity<Emitter>([](Context<Emitter>&) { return Emitter{}; });
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what must die
    EXPECT_DEATH(std::thread([&] { auto copy = e; }).join(), "off the UI thread");
}

TEST(AsyncApp, ReportsAReleasedApp) {
    // Declared outside the block so that it outlives the app it gets inside.
    AsyncApp async;
    {
        TestAppContext cx;
        async = cx.app().to_async();
        EXPECT_TRUE(async.update([](App&) { return 1; }).has_value());
    }
    // The app is destroyed by now, and the handle must notice that and report it instead of
    // reaching into freed memory.
    EXPECT_EQ(async.update([](App&) { return 1; }).error(), UiError::AppReleased);
}

}  // namespace
