// The chained setters of the library's widget values: `CLASS CLASS::NAME(TYPE value) &&` runs its
// body, then hands the widget on, so that a widget is built in one expression.
#pragma once

#include <utility>

#define QUENRIL_BUILDER_SETTER(CLASS, NAME, TYPE, ...) \
    CLASS CLASS::NAME(TYPE value) && {                 \
        __VA_ARGS__;                                   \
        return std::move(*this);                       \
    }
