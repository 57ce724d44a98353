// The text-input bridge driving an input handler: UTF-16 ranges across surrogate pairs, and
// compositions committed and cancelled.
#include "platform/ui/input_handler.hpp"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// A one-line editor keeping its ranges in UTF-16, as a text input does.
class Editor final : public InputHandler {
public:
    std::string text;
    Utf16Range selection;
    // Only unmark_text clears it, so a commit has to call that as well as replace the text.
    std::optional<Utf16Range> marked;

    std::optional<Utf16Range> selected_text_range() override { return selection; }
    std::optional<Utf16Range> marked_text_range() override { return marked; }
    std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted) override {
        std::size_t a = byte_offset_for_utf16(text, range.start), b = byte_offset_for_utf16(text, range.end);
        // Reports the range really read, after rounding: in "a", U+1F600, "b", asking for {1, 2}
        // reads bytes 1 to 5 and reports {1, 3}.
        adjusted = Utf16Range{utf16_offset_for_byte(text, a), utf16_offset_for_byte(text, b)};
        return text.substr(a, b - a);
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view with) override {
        Utf16Range r = splice(range, with);
        // The cursor ends up behind the new text with nothing selected.
        selection = {r.start + utf16_length(with), r.start + utf16_length(with)};
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view with,
                                        std::optional<Utf16Range> selected) override {
        Utf16Range r = splice(range, with);
        marked = Utf16Range{r.start, r.start + utf16_length(with)};
        // The selection is counted from the start of the new text, not of the line; without one
        // the cursor goes to the end of the new text.
        Utf16Range rel = selected.value_or(Utf16Range{utf16_length(with), utf16_length(with)});
        selection = {r.start + rel.start, r.start + rel.end};
    }
    void unmark_text() override { marked.reset(); }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range) override { return std::nullopt; }
    std::optional<std::size_t> character_index_for_point(Point<Pixels>) override { return std::nullopt; }

private:
    Utf16Range splice(std::optional<Utf16Range> range, std::string_view with) {
        // Without a range the selection is replaced, not the marked text.
        Utf16Range r = range.value_or(selection);
        std::size_t a = byte_offset_for_utf16(text, r.start), b = byte_offset_for_utf16(text, r.end);
        text.replace(a, b - a, with);
        // The range as it was before the edit: its start still holds afterwards, while its end
        // belongs to the old text.
        return r;
    }
};

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units

TEST(Utf16Offsets, CountSurrogatePairsAsTwoUnits) {
    // 1 + 4 + 2 + 1 = 8 bytes and 1 + 2 + 1 + 1 = 5 units. The literal is split because a "b"
    // straight after \xA9 would be read as another hex digit.
    const std::string s = "a" + kGrin +
                          "\xC3\xA9"
                          "b";  // a 😀 é b
    EXPECT_EQ(utf16_length(s), 5u);
    struct Case {
        std::size_t utf16, byte;
    } cases[] = {{0, 0}, {1, 1}, {3, 5}, {4, 7}, {5, 8}, {9, 8}};
    for (auto c : cases) {
        EXPECT_EQ(byte_offset_for_utf16(s, c.utf16), c.byte) << c.utf16;
        // Offset 9 is past the end: it stops at byte 8, which converts back to 5, hence the min.
        EXPECT_EQ(utf16_offset_for_byte(s, c.byte), std::min<std::size_t>(c.utf16, 5)) << c.byte;
    }
    EXPECT_EQ(byte_offset_for_utf16(s, 2), 5u) << "inside the pair rounds to its end";
    EXPECT_EQ(utf16_length("\xFF"
                           "a"),
              2u)
        << "an invalid byte counts once";
}

TEST(TextInputBridge, CommitsTextWithASurrogatePair) {
    Editor e;
    TextInputBridge::commit(e, "a" + kGrin);
    TextInputBridge::commit(e, "b");
    EXPECT_EQ(e.text, "a" + kGrin + "b");
    // 1 + 2 + 1 units.
    EXPECT_EQ(e.selection, (Utf16Range{4, 4}));
    std::optional<Utf16Range> adjusted;
    EXPECT_EQ(e.text_for_range({1, 3}, adjusted), kGrin);
    EXPECT_EQ(adjusted, (Utf16Range{1, 3}));
}

TEST(TextInputBridge, CompositionsCommitAndCancel) {
    const std::string ni = "\xE3\x81\xAB", ho = "\xE3\x81\xBB", nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    Editor e;
    // Two units and four bytes ahead of the composition, so a mix-up of the two counts would show
    // in the ranges below.
    TextInputBridge::commit(e, kGrin);
    // Each update replaces the marked text; the cursor is counted in code points.
    TextInputBridge::composition(e, ni, 1, 0);
    EXPECT_EQ(e.marked, (Utf16Range{2, 3}));
    // Cursor 1 and length 1 select the second character: {1, 2} within the composition, {3, 4} in
    // the line.
    TextInputBridge::composition(e, ni + ho, 1, 1);
    EXPECT_EQ(e.text, kGrin + ni + ho);
    EXPECT_EQ(e.marked, (Utf16Range{2, 4}));
    EXPECT_EQ(e.selection, (Utf16Range{3, 4}));
    // Replaces the marked {2, 4} with two one-unit characters, so the cursor lands on 4 again.
    TextInputBridge::commit(e, nihon);
    EXPECT_EQ(e.text, kGrin + nihon);
    EXPECT_FALSE(e.marked);
    EXPECT_EQ(e.selection, (Utf16Range{4, 4}));

    // A composition emptied by the input method leaves nothing behind.
    TextInputBridge::composition(e, "k", 1, 0);
    // The empty text takes the place of the marked "k", and the mark has to go too rather than
    // stay as an empty range.
    TextInputBridge::composition(e, "", 0, 0);
    EXPECT_EQ(e.text, kGrin + nihon);
    EXPECT_FALSE(e.marked);
    // An empty update with no composition changes nothing.
    TextInputBridge::composition(e, "", 0, 0);
    EXPECT_EQ(e.text, kGrin + nihon);
}

}  // namespace
}  // namespace platform::ui
