/*
 * Maps case, trims, finds control characters and locates word boundaries in UTF-8 text, mostly
 * through ICU. The trims and the control scan step over characters with the two decode helpers,
 * while the word functions share one break iterator per thread, pointed at the new text on each
 * call. Offsets are in bytes throughout. When ICU fails, case mapping returns its input and the
 * word functions fall back to the ends of the text.
 */
#include "platform/text/unicode.hpp"

#include "platform/rope/utf8.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace platform::text {

namespace {

enum class Case { lower, upper };

std::string map_case(std::string_view text, Case which) {
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    if (which == Case::lower) {
        // The empty name selects ICU's root locale, so "I" lowers to "i" even under a Turkish
        // default locale; a null name would select the process default.
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    } else {
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    }
    // The sink may have received part of the output before a failure, so the original text is
    // returned instead of the result.
    if (U_FAILURE(status)) return std::string(text);
    return result;
}

// Decodes the character at `offset`; a bad byte decodes as a negative value of length 1.
UChar32 decode(std::string_view text, std::size_t offset, std::size_t& next) {
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c;
    // The macro reads the first byte without a bounds check, so callers must pass an offset below
    // text.size().
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    next = static_cast<std::size_t>(i);
    return c;
}

// Start of the character that ends at `end`; a bad byte counts as one character.
UChar32 decode_back(std::string_view text, std::size_t end, std::size_t& start) {
    int32_t i = static_cast<int32_t>(end);
    UChar32 c;
    // Likewise reads the byte before `end` unchecked, so `end` must be above 0.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
    start = static_cast<std::size_t>(i);
    return c;
}

// The sign test keeps the negative code of a bad byte away from the property lookup, so such a
// byte ends a trim.
bool whitespace_code(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Word break iterators are costly to build; each thread keeps one.
icu::BreakIterator* word_iterator(std::string_view text, icu::LocalUTextPointer& utext) {
    // The initializer runs once per thread; if creation fails, the null pointer stays and every
    // later call on that thread returns null.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    if (!iterator) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // This views the caller's bytes without copying them, so the text must outlive the use of the
    // iterator, and the caller owns the UText for that time. Its native positions are UTF-8 byte
    // offsets, which is why results need no conversion.
    utext.adoptInstead(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) return nullptr;
    // Setting the text also moves the iterator to the start, so no position carries over from an
    // earlier call.
    iterator->setText(utext.getAlias(), status);
    if (U_FAILURE(status)) return nullptr;
    return iterator.get();
}

}  // namespace

std::string to_lower(std::string_view text) { return map_case(text, Case::lower); }
std::string to_upper(std::string_view text) { return map_case(text, Case::upper); }

bool is_whitespace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// The rope's validator applies the same well-formedness rules without ICU and skips ASCII runs a
// word at a time; one validator serves both.
bool is_valid_utf8(std::string_view text) { return rope::utf8::is_valid(text); }

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control_character(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        // ASCII needs no decoding; of the longer forms only U+0080-U+009F (C2 80-9F) are controls.
        if (byte < 0x80) {
            if (is_control(byte)) return true;
            ++offset;
            continue;
        }
        std::size_t next;
        const UChar32 c = decode(text, offset, next);
        // A lone byte 0x85 is ill-formed and passed over, while the pair C2 85 decodes to U+0085
        // and counts.
        if (c >= 0 && is_control(static_cast<char32_t>(c))) return true;
        offset = next;
    }
    return false;
}

std::string_view trim_start(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t next;
        if (!whitespace_code(decode(text, offset, next))) break;
        // Moves on only past white space, so the offset stays at the first character to keep; text
        // of nothing but white space ends as an empty view.
        offset = next;
    }
    return text.substr(offset);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start;
        if (!whitespace_code(decode_back(text, end, start))) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::size_t> word_boundaries(std::string_view text) {
    // The loop below yields only boundaries after the start, so 0 is put in here.
    std::vector<std::size_t> result{0};
    if (text.empty()) return result;
    icu::LocalUTextPointer utext;
    auto* iterator = word_iterator(text, utext);
    if (iterator) {
        // Spaces form segments of their own: "ab cd" gives 0, 2, 3, 5.
        for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
            result.push_back(static_cast<std::size_t>(at));
        }
    }
    // Without an iterator this leaves just the two ends; after a full pass the last boundary is
    // already the size, and the test prevents a duplicate.
    if (result.back() != text.size()) result.push_back(text.size());
    return result;
}

std::size_t next_word_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    icu::LocalUTextPointer utext;
    auto* iterator = word_iterator(text, utext);
    if (!iterator) return text.size();
    // Strictly after the offset: in "ab cd", 1 gives 2 and 2 gives 3. DONE is negative and must be
    // caught before the cast to an unsigned size.
    int32_t at = iterator->following(static_cast<int32_t>(offset));
    return at == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(at);
}

std::size_t previous_word_boundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || text.empty()) return 0;
    // An offset past the end is taken as the end, which keeps the search within the text.
    offset = std::min(offset, text.size());
    icu::LocalUTextPointer utext;
    auto* iterator = word_iterator(text, utext);
    if (!iterator) return 0;
    // Strictly before the offset: in "ab cd", 5 gives 3 and 3 gives 2.
    int32_t at = iterator->preceding(static_cast<int32_t>(offset));
    return at == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(at);
}

}  // namespace platform::text
