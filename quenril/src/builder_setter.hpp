// The chained setters of the library's widget values: `CLASS&& CLASS::NAME(TYPE value) &&` runs its
// body, then hands the same widget on, so that a widget is built in one expression without being
// moved at every step (a widget holds a whole style refinement: a move copies hundreds of bytes).
//
// Such a setter is often assigned back to its own widget (`item = std::move(item).child(x)`):
// `QUENRIL_BUILDER_MOVES(CLASS)`, in the class, gives the moves, whose assignment leaves a widget
// assigned to itself as it was. Keep a built widget by value (`auto w = Button(id).label(..)`),
// never by reference: the reference would outlive the temporary it names.
#pragma once

#include <new>
#include <utility>

#define QUENRIL_BUILDER_SETTER(CLASS, NAME, TYPE, ...) \
    CLASS&& CLASS::NAME(TYPE value)&& {                \
        __VA_ARGS__;                                   \
        return std::move(*this);                       \
    }

#define QUENRIL_BUILDER_MOVES(CLASS)                                  \
    CLASS(CLASS&&) noexcept = default;                                \
    CLASS& operator=(CLASS&& other) noexcept {                        \
        if (this != &other) {                                         \
            this->~CLASS();                                           \
            ::new (static_cast<void*>(this)) CLASS(std::move(other)); \
        }                                                             \
        return *this;                                                 \
    }
