// The UI layer's central types declared ahead of their definitions, for a header that names them
// only by pointer or reference (`Window&`, `App&`, `Context<V>&`, `Entity<V>`): it includes this
// header instead of window.hpp or app.hpp, and its source includes what it calls. The headers
// that define these types include it too, so a declaration here that disagrees with its
// definition does not compile.
#pragma once

namespace platform::ui {

class App;
class AsyncApp;
class Window;
class Element;
class AnyElement;
class AnyView;
class ElementId;
class FocusHandle;
template <typename T>
class Context;
template <typename T>
class Entity;
template <typename T>
class WeakEntity;

}  // namespace platform::ui
