// What a view that holds a select (`Entity<SelectState<I>>`) and handles its events needs of it;
// its source includes select.hpp to build and render it.
#pragma once

#include <optional>
#include <string>

namespace quenril::select {

struct SelectEvent {
    std::optional<std::string> value;  // none: the choice was cleared
};

template <typename I>
struct SelectState;

}  // namespace quenril::select
