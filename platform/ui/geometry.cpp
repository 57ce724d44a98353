/*
 * Writes a pixel length as number and unit: 1.5 gives "1.5px".
 */
#include "platform/ui/geometry.hpp"

fmt::format_context::iterator fmt::formatter<platform::ui::Pixels>::format(platform::ui::Pixels p, format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}px", p.value);
}
