/*
 * Lower-cases UTF-8 text through ICU with the root locale, so that the result does not depend on
 * the user's language (under Turkish rules `I` would not become `i`).
 */
#include "src/klinechart/text_fold.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane::klinechart {

namespace {

bool is_ascii(std::string_view text) {
    // Read as unsigned, since a signed char would make bytes from 0x80 on negative and let them
    // pass.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string lower_text(std::string_view text) {
    // Labels and queries are nearly always ASCII; skip the ICU round trip for them.
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            // Changes just A to Z, whatever the C locale.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string trimmed_lower_text(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.trim();
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace orvane::klinechart
