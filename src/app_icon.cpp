/*
 * Holds the program's single icon slot and hands out its bytes as a view, uncopied.
 */
#include "src/app_icon.hpp"

namespace orvane {

OnceSlot<std::vector<std::byte>> APP_ICON;

void store_app_icon(std::vector<std::byte> bytes) { APP_ICON.set(std::move(bytes)); }

std::span<const std::byte> app_icon() {
    const auto* icon = APP_ICON.get();
    if (!icon) return {};
    return *icon;
}

}  // namespace orvane
