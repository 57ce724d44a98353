// The fake text system, counting the lines it shapes: tests of what is shaped again and what
// is kept.
#pragma once

#include <string>

#include "platform/ui/text_system.hpp"

namespace platform::ui::test_doubles {

class CountingText final : public TextSystem {
public:
    tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>>) override { return {}; }
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) override {
        ++shaped;
        return fake.shape_line(text, font_size, runs);
    }
    int shaped = 0;
    FakeTextSystem fake;
};

}  // namespace platform::ui::test_doubles
