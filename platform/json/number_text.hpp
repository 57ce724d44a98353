// Reading a JSON number from its text: one pass over the characters for every form, and the
// double nearest the decimal text, exact to the last bit (ties to even).
//
// Up to 19 significant digits are summed in 64 bits, eight digits at a time where the text
// allows; the value comes from that sum and the decimal exponent. Past the 19th digit the pass
// also keeps the digits (800 of them, then only whether any is not zero), which settle the
// rounding exactly in the rare case the first 19 leave it open.
//
// `read_number` is inline so that the readers of trees and records take the common shape
// without a call; the rest of the pass lives in number_text.cpp.
#pragma once

#include "platform/json/value.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::json::detail {

enum class NumberFault : std::uint8_t { none, eof, invalid, range };

[[gnu::always_inline]] inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::uint64_t each_byte(unsigned byte) { return 0x0101010101010101ull * byte; }

[[gnu::always_inline]] inline std::uint64_t load_word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// How many decimal digits the eight bytes open with, in text order (0 to 8). Exact up to the
// first other byte: a carry or a borrow only runs past it.
[[gnu::always_inline]] inline unsigned leading_digits(std::uint64_t word) {
    const std::uint64_t other = ((word + each_byte(0x46)) | (word - each_byte('0'))) & each_byte(0x80);
    return other ? static_cast<unsigned>(std::countr_zero(other)) >> 3 : 8;
}

// How many '0' characters the eight bytes open with.
[[gnu::always_inline]] inline unsigned leading_zero_digits(std::uint64_t word) {
    const std::uint64_t other = word ^ each_byte('0');
    return other ? static_cast<unsigned>(std::countr_zero(other)) >> 3 : 8;
}

// The value of the first `n` (1 to 8) digits of the word: the digits moved to the top, the
// bytes below them read as leading zeros, then pairs, fours and eights summed by multiplication.
[[gnu::always_inline]] inline std::uint64_t value_of_digits(std::uint64_t word, unsigned n) {
    word = (word - each_byte('0')) << (8 * (8 - n));
    word = word * 10 + (word >> 8);
    constexpr std::uint64_t low_pairs = 0x000000FF000000FF;
    return (((word & low_pairs) * (100 + (1000000ull << 32))) + (((word >> 16) & low_pairs) * (1 + (10000ull << 32)))) >> 32;
}

inline constexpr std::uint64_t powers_of_ten[20] = {1,
                                                    10,
                                                    100,
                                                    1000,
                                                    10000,
                                                    100000,
                                                    1000000,
                                                    10000000,
                                                    100000000,
                                                    1000000000,
                                                    10000000000,
                                                    100000000000,
                                                    1000000000000,
                                                    10000000000000,
                                                    100000000000000,
                                                    1000000000000000,
                                                    10000000000000000,
                                                    100000000000000000,
                                                    1000000000000000000,
                                                    10000000000000000000u};

inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The significant digits a 64-bit sum holds.
inline constexpr unsigned summed_digits = 19;

// An integer's sign and magnitude as a number: an integer kind while it fits, else a double.
[[gnu::always_inline]] inline void integer_number(std::uint64_t magnitude, bool negative, Number& out) {
    if (!negative) out = Number::from_unsigned(magnitude);
    else if (magnitude == 0) out = Number::from_double(-0.0);
    else if (magnitude <= std::uint64_t{1} << 63) out = Number::from_signed(static_cast<std::int64_t>(0 - magnitude));
    else out = Number::from_double(-static_cast<double>(magnitude));
}

// How far the one pass over a number has come when its first step hands it on.
enum class NumberStage : std::uint8_t {
    start,            // at the first character after the sign
    integer_digits,   // inside the run of the integer part (a digit other than 0 began it)
    after_integer,    // past the integer part
    fraction_digits,  // inside the run of the fraction
    after_fraction,   // past the fraction, at a possible exponent
};

struct NumberPass {
    const char* p;
    std::uint64_t sum = 0;           // the first significant digits
    unsigned room = summed_digits;   // the digits `sum` can still take
    bool integer_part_zero = false;
    const char* fraction_start = nullptr;
};

// A number that starts less than two words before the end of its text: read by the first step
// from a copy padded with blanks, or, when that step hands it on, by the rest.
NumberFault read_number_near_end(const char* start, const char* end, Number& out, const char*& stop);

// The number from where its first step stopped, to its end.
NumberFault read_number_rest(const char* start, const char* end, NumberPass pass, NumberStage stage, bool negative, Number& out,
                             const char*& stop);

// The number at `start` (a '-' or a digit, before `end`): `out` and its end in `stop`; or a
// fault and its place in `stop` (a fault at the end of the text is `eof`, with no place). A
// double beyond the largest is `range`, placed at the number's start; one below the smallest
// reads as zero.
//
// The first step reads the shape nearly every number takes, [-]ddd[.ddd] with runs of fewer
// than eight digits: from the first word of the text when the whole number lies in it (the
// point squeezed out, so one conversion takes every digit), else from two. Any other shape is
// handed on where the step stands.
[[gnu::always_inline]] inline NumberFault read_number(const char* const start, const char* const end, Number& out,
                                                      const char*& stop) {
    const bool negative = *start == '-';
    const char* const p = start + negative;
    // Two words from the first digit stay inside the text.
    if (end - p < 16) [[unlikely]]
        return read_number_near_end(start, end, out, stop);
    const std::uint64_t word = load_word(p);
    const unsigned integer_digits = leading_digits(word);
    const bool integer_part_zero = *p == '0';
    // Tested without a branch on the zero itself: amounts below one and above it come in any
    // order, and a branch on which it is would be missed about as often as taken.
    if ((integer_digits == 0) | (integer_part_zero & (integer_digits > 1)))
        return read_number_rest(start, end, {p}, NumberStage::start, negative, out, stop);
    // The digits the sum can still take past the integer part; only a number handed on needs it.
    const auto integer_room = [&] { return integer_part_zero ? summed_digits : summed_digits - integer_digits; };
    if (integer_digits == 8) {
        // An integer of up to 15 digits (a time in milliseconds has 13) ends inside the second word.
        const std::uint64_t high = value_of_digits(word, 8);
        const std::uint64_t next = load_word(p + 8);
        const unsigned more = leading_digits(next);
        const char* const after = p + 8 + more;
        if (more < 8 && *after != '.' && (*after | 0x20) != 'e') {
            stop = after;
            integer_number(more == 0 ? high : high * powers_of_ten[more] + value_of_digits(next, more), negative, out);
            return NumberFault::none;
        }
        return read_number_rest(start, end, {p + 8, high, integer_room()}, NumberStage::integer_digits,
                                negative, out, stop);
    }
    const char* const point = p + integer_digits;
    if (*point != '.') {
        const std::uint64_t sum = value_of_digits(word, integer_digits);
        if ((*point | 0x20) == 'e') {
            return read_number_rest(start, end, {point, sum, integer_room(), integer_part_zero}, NumberStage::after_integer,
                                    negative, out, stop);
        }
        stop = point;
        integer_number(sum, negative, out);
        return NumberFault::none;
    }
    const char* const fraction = point + 1;
    unsigned fraction_digits;
    std::uint64_t sum;
    // The fraction's digits inside the first word (none when the point is its last byte).
    const unsigned inside = integer_digits == 7 ? 0 : leading_digits(word >> (8 * (integer_digits + 1)));
    if (inside != 0 && (integer_digits + 1 + inside < 8 || !is_digit(p[8]))) {
        const std::uint64_t integer_bytes = (std::uint64_t{1} << (8 * integer_digits)) - 1;
        const std::uint64_t digits = (word & integer_bytes) | ((word >> 8) & ~integer_bytes);
        fraction_digits = inside;
        sum = value_of_digits(digits, integer_digits + inside);
    } else {
        const std::uint64_t fraction_word = load_word(fraction);
        fraction_digits = leading_digits(fraction_word);
        if (fraction_digits == 0) {
            return read_number_rest(start, end, {point, value_of_digits(word, integer_digits), integer_room(), integer_part_zero},
                                    NumberStage::after_integer, negative, out, stop);
        }
        sum = value_of_digits(word, integer_digits) * powers_of_ten[fraction_digits] +
              value_of_digits(fraction_word, fraction_digits);
        if (fraction_digits == 8) {
            // After "0." only the digits from the first other than zero count against the room.
            const unsigned zeros = integer_part_zero ? leading_zero_digits(fraction_word) : 0;
            return read_number_rest(start, end,
                                    {fraction + 8, sum, integer_room() - 8 + (zeros < 8 ? zeros : 8), integer_part_zero, fraction},
                                    NumberStage::fraction_digits, negative, out, stop);
        }
    }
    const char* const after = fraction + fraction_digits;
    if ((*after | 0x20) == 'e') {
        const unsigned zeros = integer_part_zero ? leading_zero_digits(load_word(fraction)) : 0;
        const unsigned significant = fraction_digits - (zeros < fraction_digits ? zeros : fraction_digits);
        return read_number_rest(start, end, {after, sum, integer_room() - significant, integer_part_zero, fraction},
                                NumberStage::after_fraction, negative, out, stop);
    }
    stop = after;
    // At most 14 digits and 7 places: both exact doubles.
    const double value = static_cast<double>(sum) / exact_powers_of_ten[fraction_digits];
    out = Number::from_double(negative ? -value : value);
    return NumberFault::none;
}

}  // namespace platform::json::detail
