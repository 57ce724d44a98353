// Open tabs written short: d("id") is a dashboard's tab, f("path") a file's.
#pragma once

#include "src/data/layout_workspace/tab_settings.hpp"

#include <string>
#include <utility>

namespace orvane::ui::test {

inline data::OpenTab d(std::string id) { return data::OpenTab::dashboard(std::move(id)); }
inline data::OpenTab f(std::string path) { return data::OpenTab::file(std::move(path)); }

}  // namespace orvane::ui::test
