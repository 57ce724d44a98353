/*
 * Draws the random offset that decides which ready branch of a select wins.
 */
#include "platform/runtime/select.hpp"

#include <random>

namespace platform::runtime::detail {

std::size_t select_rotation(std::size_t branches) {
    thread_local std::minstd_rand generator(std::random_device{}());
    return branches == 0 ? 0 : generator() % branches;
}

}  // namespace platform::runtime::detail
