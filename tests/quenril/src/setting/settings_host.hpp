// A window showing a `Settings` screen built from a small model of settings. Every field reads and
// writes the model through the host view, and every setter call is logged as "name=value".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "quenril/src/setting/settings.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace settings_test {

namespace pui = platform::ui;
using pui::px;
using quenril::SettingField;
using quenril::SettingFieldKind;
using quenril::SettingFieldType;
using quenril::SharedText;

// The type of a member decides the type of its field: field_of takes T from the member pointer, so
// these give fields of bool, double, std::string and SharedText. Tests rely on the starting
// values, for example when a first click logs "sound=false".
struct Model {
    bool sound = true;
    bool compact = false;
    double fps = 60;
    double volume = 5;
    std::string name = "Trader";
    SharedText zone = std::make_shared<const std::string>("UTC");
    std::string language = "en";
};

// Declared ahead because Build names a handle to Screen while Screen itself holds a Build.
struct Screen;
using Build = std::function<quenril::Settings(pui::WeakEntity<Screen>)>;

struct Screen {
    Model model;
    std::vector<std::string> log;
    Build build;
    pui::AnyElement render(pui::Window&, pui::Context<Screen>& cx) {
        // The whole Settings is built anew on each render, so a value that must last from one
        // frame to the next belongs in the model. The handle is weak so that the fields' functions
        // do not keep the screen alive.
        return pui::into_any_element(pui::div().size_full().child(build(cx.weak_entity())));
    }
};

inline std::string describe(bool v) { return v ? "true" : "false"; }
// Writes the shortest form, so 60.0 is logged as "60".
inline std::string describe(double v) { return fmt::format("{}", v); }
inline std::string describe(const std::string& v) { return v; }
// A null text is logged as an empty one.
inline std::string describe(const SharedText& v) { return v ? *v : std::string(); }

// A field of the model's `member`, logged under `name`.
template <typename T>
SettingField<T> field_of(pui::WeakEntity<Screen> screen, std::string name, T Model::*member, SettingFieldType type) {
    // The getter needs the screen to be alive, since it uses the upgraded handle directly. Both
    // functions capture by value because they outlive this call.
    return SettingField<T>(
        std::move(type), [screen, member](pui::App& app) { return screen.upgrade()->read(app).model.*member; },
        [screen, member, name](T value, pui::App& app) {
            (void)screen.update(app, [&](Screen& s, pui::Context<Screen>& cx) {
                // The entry must be written before the value is moved into the model on the next
                // line. The notify that follows asks for a new render, which shows the new value
                // in the fields.
                s.log.push_back(name + "=" + describe(value));
                s.model.*member = std::move(value);
                cx.notify();
            });
        });
}

struct Host {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Screen> screen;

    // The order of the members matters: open() uses `cx` and assigns `window` while `screen` is
    // being initialised, so both must be declared before `screen`.
    explicit Host(Build build, pui::Size<pui::Pixels> size = {px(900), px(700)}) : screen(open(std::move(build), size)) {}

    pui::Entity<Screen> open(Build build, pui::Size<pui::Pixels> size) {
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, size};
        auto [id, view] = widgets_test::open_in_root<Screen>(cx, options, [&](pui::Context<Screen>&) {
            Screen s;
            // Moves the caller's function into the screen, so this builder is good for one screen
            // only.
            s.build = std::move(build);
            return s;
        });
        window = id;
        return view;
    }

    const Model& model() { return screen.read(cx.app()).model; }
    std::vector<std::string> take_log() {
        std::vector<std::string> out;
        // Swapping with an empty list reads and clears in one step, so each call returns just the
        // entries since the last one.
        screen.update(cx.app(), [&](Screen& s, pui::Context<Screen>&) { out.swap(s.log); });
        return out;
    }
    template <typename F>
    void change(F f) {
        // Writes to the model directly and not through a setter, so nothing is logged. The notify
        // and the wait after it make sure the new value is drawn before the caller looks.
        screen.update(cx.app(), [&](Screen& s, pui::Context<Screen>& c) {
            f(s.model);
            c.notify();
        });
        cx.run_until_parked();
    }
    bool shows(std::string_view suffix) {
        const auto& scene = cx.scene(window);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            // Compares plain characters at the end of the path, not whole parts: "reset" would
            // also match a path that ends in "x-reset". Put a slash and the parent's name in front
            // where that matters.
            const std::string path = scene.element_path(i);
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
        return false;
    }
    void click(std::string_view path) {
        cx.simulate_click_on(window, path);
        cx.run_until_parked();
    }
    // Focuses the text of the field at `path`, selects it all and types `text` over it.
    void type_into(std::string_view path, std::string_view text) {
        click(path);
        cx.simulate_keystrokes(window, "ctrl-a");
        // Typing an empty text would leave the selected one in place, so it is deleted with a key
        // instead.
        if (text.empty()) cx.simulate_keystrokes(window, "backspace");
        else cx.simulate_input(window, text);
        cx.run_until_parked();
    }
    void search(std::string_view query) { type_into("header", query); }
    // The path, from `from` on, of the element under `from` whose id is `leaf` ("item-1/field", "plus").
    std::string path_under(std::string_view from, std::string_view leaf) {
        const auto& scene = cx.scene(window);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            const std::string path = scene.element_path(i);
            // The slash keeps "item-1" from matching "item-10". For "item-0/field" and "plus" the
            // result starts at "item-0/field/" and runs to the end of the element's path, which is
            // enough for a click.
            const auto at = path.find(std::string(from) + "/");
            if (at != std::string::npos && path.ends_with("/" + std::string(leaf))) return path.substr(at);
        }
        // Marks the test as failed without stopping it; `from` is returned so that the caller
        // still has a path to use.
        ADD_FAILURE() << "no " << leaf << " under " << from;
        return std::string(from);
    }
};

}  // namespace settings_test
