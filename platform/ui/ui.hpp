// platform/ui: our UI layer (namespace platform::ui). Include this header to get all of it but
// the Window's own definition (window.hpp), which a source includes when it calls the window:
// elements and views take it by reference, and its small types are in window_types.hpp.
//
// Where things are:
//   foundations    geometry.hpp (px, rems, relative/full, Point, Size, Bounds, Edges, Corners),
//                  color.hpp (Hsla, Rgba, hex parser), element_id.hpp (ElementId,
//                  GlobalElementId), keystroke.hpp (Keystroke, Modifiers, SDL key names),
//                  action.hpp (Action, ActionBase, ActionRegistry), unique_function.hpp,
//                  fatal.hpp (programming errors abort with a message)
//   services       asset_source.hpp (AssetSource), http_client_interface.hpp (HttpClientInterface,
//                  HttpRequest, HttpResponse): the App is built with one of each
//   tasks          task.hpp (Task<T>: lazy, drop cancels, detach), executor.hpp (foreground and
//                  background executors, Timer, oneshot), dispatcher.hpp (Dispatcher,
//                  TestDispatcher with its virtual clock)
//   layout         style.hpp (Style, StyleRefinement, the chained style setters),
//                  layout.hpp (LayoutEngine: block and flex layout, measure functions)
//   platform       platform.hpp (Platform, PlatformWindow, CursorStyle)
//   app model      app.hpp (App and its effect queue, Context<T>, AsyncApp, globals),
//                  entity.hpp (Entity, WeakEntity, EventEmitter, UiError),
//                  subscription.hpp (Subscription)
//   windows        window.hpp (Window, keyed state, mouse dispatch, AsyncWindowContext; not
//                  included here), window_types.hpp (WindowOptions, Hitbox, window-control
//                  areas, TooltipBuilder), events.hpp (mouse, key and click events)
//   elements       element.hpp (Element, AnyElement, AnyView, into_any_element, empty()), div.hpp
//                  (div(), canvas()), fit_stack.hpp (fit_row(), fit_column(): items that give way
//                  whole, by priority, where there is no room for all), interactivity.hpp
//                  (Interactivity: the hitbox, wheel scrolling, focus, key context and listeners of
//                  div and of custom elements), text.hpp (Text, StyledText, highlights,
//                  paint_line), text_layout.hpp (TextLayout: styled text kept across frames by
//                  custom elements), line_wrapper.hpp (LineWrapper: rows from advances), svg.hpp
//                  (svg(): a tinted single-colour asset)
//   input          focus.hpp (FocusHandle), keymap.hpp (KeyContext, context predicates,
//                  KeyBinding, Keymap); key and action dispatch, tab order and tooltips live on
//                  Window (window_keys.cpp); input_handler.hpp (InputHandler in UTF-16 ranges,
//                  TextInputBridge), element_input_handler.hpp (a view's handler registered
//                  with window.handle_input); typed text and window-control areas
//                  (window_input.cpp)
//   more elements  scroll.hpp (ScrollHandle), overlay.hpp (deferred(), anchored()),
//                  list.hpp (list(ListState)), animation.hpp (with_animation, easing),
//                  drag.hpp (drag and drop inside the app: on_drag, drag_over, on_drop)
//   frame output   scene.hpp (Scene with a readable dump), text_system.hpp (TextSystem,
//                  ShapedLine, wrapping, FakeTextSystem)
//   tests          test_platform.hpp (TestPlatform, TestAppContext: headless windows,
//                  simulated input, the virtual clock)
//
// A view in brief:
//
//   struct Counter {
//       int count = 0;
//       AnyElement render(Window&, Context<Counter>& cx) {
//           return into_any_element(div().id("counter").flex().gap(px(4)).p(rems(0.5))
//               .hover(StyleRefinement{}.bg(rgb(0x2a3e5c)))            // a value, not a closure
//               .on_click(cx.listener([](Counter& c, const ClickEvent&, Window&, Context<Counter>& cx) {
//                   ++c.count;
//                   cx.notify();                                      // redraws what drew it
//               }))
//               .child(fmt::format("{}", count)));
//       }
//   };
//
// Rules that are easy to get wrong: effects (notify, emit, defer, …) run after the outermost
// update returns (app.hpp); listeners come from cx.listener and never capture `this` or a
// reference; tasks hold WeakEntity/AsyncApp across co_await, never Context or T& (task.hpp, with
// the g++ 12 rule about temporaries in a co_await expression); clicks and hover styles need an id;
// a source that calls the window (its members, `cx.subscribe_in`, `observe_in`, `spawn_in`,
// `app.update_window`: defined there) includes window.hpp.
#pragma once

#include "platform/ui/action.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/asset_source.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/dispatcher.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/drag.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/element_id.hpp"
#include "platform/ui/element_input_handler.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/fit_stack.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/http_client_interface.hpp"
#include "platform/ui/input_handler.hpp"
#include "platform/ui/interactivity.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/keystroke.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/line_wrapper.hpp"
#include "platform/ui/list.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/platform.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/svg.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_layout.hpp"
#include "platform/ui/text_system.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window_types.hpp"
