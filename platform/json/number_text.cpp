#include "platform/json/number_text.hpp"

#include "platform/json/decimal_powers.hpp"

#include <bit>
#include <cstring>

namespace platform::json::detail {

namespace {

__extension__ using uint128 = unsigned __int128;

// ---------------------------------------------------------------------------------------------
// Digits

// Sums the digits at `p` into `w` while `room` lasts, eight at a time while eight bytes remain.
[[gnu::always_inline]] inline void take_digits(const char*& p, const char* end, std::uint64_t& w, unsigned& room) {
    while (room != 0 && end - p >= 8) {
        const std::uint64_t word = load_word(p);
        unsigned n = leading_digits(word);
        if (n > room) n = room;
        if (n == 0) return;
        w = w * powers_of_ten[n] + value_of_digits(word, n);
        p += n;
        room -= n;
        if (n < 8) return;
    }
    for (; room != 0 && p != end && is_digit(*p); ++p, --room) w = w * 10 + static_cast<unsigned>(*p - '0');
}

[[gnu::always_inline]] inline void skip_zero_digits(const char*& p, const char* end) {
    while (end - p >= 8) {
        const unsigned n = leading_zero_digits(load_word(p));
        p += n;
        if (n < 8) return;
    }
    while (p != end && *p == '0') ++p;
}

// An exponent stops growing here, far past the length of any text, so that the sums of
// exponents and digit counts below stay exact in 64 bits and on the right side of every range.
constexpr std::int64_t exponent_limit = 100000000000000000;

// The exponent whose 'e' or 'E' is at `p`.
[[gnu::always_inline]] inline NumberFault take_exponent(const char*& p, const char* end, std::int64_t& exponent,
                                                        const char*& stop) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end) return NumberFault::eof;
    if (!is_digit(*p)) return stop = p, NumberFault::invalid;
    std::int64_t e = 0;
    for (; p != end && is_digit(*p); ++p) {
        if (e < exponent_limit) e = e * 10 + (*p - '0');
    }
    exponent = negative ? -e : e;
    return NumberFault::none;
}

// ---------------------------------------------------------------------------------------------
// Doubles

// A binary floating-point result: the stored significand (no implicit bit) and the biased
// exponent; an exponent of 0x7FF is infinity.
struct Binary {
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    bool operator==(const Binary&) const = default;
};

constexpr std::int32_t infinite_exponent = 0x7FF;
constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;

// w * 10^q rounded to the nearest double (ties to even), from the 128 leading bits of 5^q: the
// product's leading bits decide the rounding for every 64-bit w. `undecided` is set in the one
// shape where the truncated product could leave a doubt, which the caller settles exactly.
Binary nearest_double(std::int64_t q, std::uint64_t w, bool& undecided) {
    undecided = false;
    if (w == 0 || q < decimal_power_min) return {0, 0};
    if (q > decimal_power_max) return {0, infinite_exponent};
    const int lz = std::countl_zero(w);
    w <<= lz;
    const auto index = static_cast<std::size_t>(2 * (q - decimal_power_min));
    const auto multiply = [](std::uint64_t a, std::uint64_t b, std::uint64_t& low) {
        const uint128 product = static_cast<uint128>(a) * b;
        low = static_cast<std::uint64_t>(product);
        return static_cast<std::uint64_t>(product >> 64);
    };
    std::uint64_t low = 0;
    std::uint64_t high = multiply(w, decimal_powers[index], low);
    constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> 55;  // 52 stored bits + 3
    if ((high & precision_mask) == precision_mask) {
        std::uint64_t second_low = 0;
        const std::uint64_t second_high = multiply(w, decimal_powers[index + 1], second_low);
        low += second_high;
        if (second_high > low) ++high;
        if (low == ~std::uint64_t{0} && (q < -27 || q > 55)) undecided = true;
    }
    const int upper = static_cast<int>(high >> 63);
    const int shift = upper + 64 - 52 - 3;
    Binary out;
    out.significand = high >> shift;
    // floor(q * log2(10)) + 63, then the bias.
    out.exponent = static_cast<std::int32_t>((((152170 + 65536) * q) >> 16) + 63 + upper - lz + 1023);
    if (out.exponent <= 0) {
        // Subnormal, or zero when more than 64 bits fall below the smallest exponent.
        if (-out.exponent + 1 >= 64) return {0, 0};
        out.significand >>= -out.exponent + 1;
        out.significand += out.significand & 1;
        out.significand >>= 1;
        // Rounding up may reach the smallest normal number.
        out.exponent = out.significand < hidden_bit ? 0 : 1;
        return out;
    }
    // Exactly halfway between two doubles (only possible while 5^q fits 64 bits): to even.
    if (low <= 1 && q >= -4 && q <= 23 && (out.significand & 3) == 1 && (out.significand << shift) == high) {
        out.significand &= ~std::uint64_t{1};
    }
    out.significand += out.significand & 1;
    out.significand >>= 1;
    if (out.significand >= (std::uint64_t{2} << 52)) {
        out.significand = hidden_bit;
        ++out.exponent;
    }
    out.significand &= ~hidden_bit;
    if (out.exponent >= infinite_exponent) return {0, infinite_exponent};
    return out;
}

double from_binary(const Binary& b, bool negative) {
    const std::uint64_t bits =
        b.significand | (static_cast<std::uint64_t>(b.exponent) << 52) | (static_cast<std::uint64_t>(negative) << 63);
    return std::bit_cast<double>(bits);
}

// ---------------------------------------------------------------------------------------------
// Exact settling

// A non-negative integer in 64-bit words, lowest first. The comparisons below stay under 2700
// bits: 800 digits, or the midpoint of a double scaled by 5^1124 (a number whose digits start
// 1124 places after the point is below every double).
class BigInteger {
public:
    explicit BigInteger(std::uint64_t value) {
        if (value) words_[size_++] = value;
    }
    // Only the words in use are copied.
    BigInteger(const BigInteger& other) : size_(other.size_) {
        std::memcpy(words_, other.words_, static_cast<std::size_t>(size_) * sizeof(std::uint64_t));
    }
    BigInteger& operator=(const BigInteger&) = delete;

    void multiply_add(std::uint64_t factor, std::uint64_t addend) {
        std::uint64_t carry = addend;
        for (int i = 0; i < size_; ++i) {
            const uint128 t = static_cast<uint128>(words_[i]) * factor + carry;
            words_[i] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        if (carry) words_[size_++] = carry;
    }

    void multiply_by_power_of_five(std::int64_t n) {
        constexpr std::uint64_t five_to_27 = 7450580596923828125u;
        for (; n >= 27; n -= 27) multiply_add(five_to_27, 0);
        std::uint64_t rest = 1;
        for (; n > 0; --n) rest *= 5;
        multiply_add(rest, 0);
    }

    void shift_left(std::int64_t bits) {
        if (size_ == 0) return;
        const auto words = static_cast<int>(bits / 64);
        const auto rest = static_cast<int>(bits % 64);
        if (rest != 0) {
            std::uint64_t carry = 0;
            for (int i = 0; i < size_; ++i) {
                const std::uint64_t word = words_[i];
                words_[i] = (word << rest) | carry;
                carry = word >> (64 - rest);
            }
            if (carry) words_[size_++] = carry;
        }
        if (words != 0) {
            for (int i = size_ - 1; i >= 0; --i) words_[i + words] = words_[i];
            for (int i = 0; i < words; ++i) words_[i] = 0;
            size_ += words;
        }
    }

    friend int compare(const BigInteger& a, const BigInteger& b) {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (int i = a.size_ - 1; i >= 0; --i) {
            if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    static constexpr int capacity = 64;
    std::uint64_t words_[capacity];
    int size_ = 0;
};

// The digits of a number past the 19th significant one, kept while the one pass reads them.
struct LongDigits {
    // Enough for every midpoint between two doubles (at most 768 significant digits): a
    // number cut after them and followed by any digit other than zero is above the cut,
    // whatever it is compared with.
    static constexpr std::int64_t kept_limit = 800;

    BigInteger digits;              // the first `kept` significant digits
    std::uint64_t chunk = 0;        // digits read and not yet in `digits`
    unsigned chunk_digits = 0;
    std::int64_t kept = summed_digits;
    std::int64_t dropped = 0;       // significant digits past the 19th
    std::int64_t beyond = 0;        // significant digits past the kept ones
    bool dropped_nonzero = false;   // a digit past the 19th is not zero
    bool beyond_nonzero = false;    // a digit past the kept ones is not zero

    explicit LongDigits(std::uint64_t summed) : digits(summed) {}

    void take_run(const char*& p, const char* end) {
        for (; p != end && is_digit(*p); ++p) {
            const auto digit = static_cast<unsigned>(*p - '0');
            ++dropped;
            dropped_nonzero |= digit != 0;
            if (kept < kept_limit) {
                ++kept;
                chunk = chunk * 10 + digit;
                if (++chunk_digits == summed_digits) flush();
            } else {
                ++beyond;
                beyond_nonzero |= digit != 0;
            }
        }
    }

    void flush() {
        if (chunk_digits == 0) return;
        digits.multiply_add(powers_of_ten[chunk_digits], chunk);
        chunk = 0;
        chunk_digits = 0;
    }
};

// A decimal number: digits * 10^exponent, plus a little more when `above` is set.
struct Decimal {
    const BigInteger& digits;
    std::int64_t exponent;
    bool above;
};

// The sign of `number` - m * 2^e.
int compare_with(const Decimal& number, std::uint64_t m, std::int64_t e) {
    BigInteger left = number.digits;
    BigInteger right(m);
    if (number.exponent >= 0) left.multiply_by_power_of_five(number.exponent);
    else right.multiply_by_power_of_five(-number.exponent);
    // With the fives on their sides, 2^exponent against 2^e.
    const std::int64_t twos = number.exponent - e;
    if (twos >= 0) left.shift_left(twos);
    else right.shift_left(-twos);
    const int sign = compare(left, right);
    return sign == 0 && number.above ? 1 : sign;
}

// The double nearest `number`, from a neighbour of it: each step compares the number with the
// midpoint on one side of the candidate (the even one of the two wins a tie) and moves across
// when the number lies beyond, which happens at most once or twice.
Binary settle(Binary candidate, const Decimal& number) {
    if (candidate.exponent == infinite_exponent) candidate = {hidden_bit - 1, infinite_exponent - 1};
    for (;;) {
        const std::uint64_t m = candidate.exponent == 0 ? candidate.significand : candidate.significand | hidden_bit;
        const std::int64_t e = candidate.exponent == 0 ? -1074 : candidate.exponent - 1075;
        const bool odd = (m & 1) != 0;
        const int above = compare_with(number, 2 * m + 1, e - 1);
        if (above > 0 || (above == 0 && odd)) {
            // The next double up; past the largest subnormal comes the smallest normal alike.
            if (++candidate.significand == hidden_bit) {
                candidate.significand = 0;
                ++candidate.exponent;
            }
            if (candidate.exponent == infinite_exponent) return {0, infinite_exponent};
            continue;
        }
        if (m == 0) return candidate;
        // Below a power of two the doubles lie twice as close.
        const bool narrower_below = candidate.significand == 0 && candidate.exponent > 1;
        const int below = narrower_below ? compare_with(number, 4 * m - 1, e - 2) : compare_with(number, 2 * m - 1, e - 1);
        if (below < 0 || (below == 0 && odd)) {
            if (candidate.significand == 0) {
                candidate.significand = hidden_bit - 1;
                --candidate.exponent;
            } else {
                --candidate.significand;
            }
            continue;
        }
        return candidate;
    }
}

// The double of sum * 10^q by the table of powers, the sum being a number's first 19
// significant digits and `rest` what follows them (null when nothing does).
[[gnu::noinline]] NumberFault nearest_number(std::uint64_t sum, std::int64_t q, bool negative, LongDigits* rest,
                                             const char* start, Number& out, const char*& stop) {
    bool undecided = false;
    Binary binary = nearest_double(q, sum, undecided);
    if (rest != nullptr && rest->dropped_nonzero && !undecided) {
        // The digits dropped put the number between sum and sum + 1: settled when both round alike.
        bool undecided_above = false;
        undecided = nearest_double(q, sum + 1, undecided_above) != binary || undecided_above;
    }
    if (undecided) {
        if (rest != nullptr) {
            rest->flush();
            binary = settle(binary, {rest->digits, q - rest->dropped + rest->beyond, rest->beyond_nonzero});
        } else {
            const BigInteger digits(sum);
            binary = settle(binary, {digits, q, false});
        }
    }
    if (binary.exponent == infinite_exponent) return stop = start, NumberFault::range;
    out = Number::from_double(from_binary(binary, negative));
    return NumberFault::none;
}

// The same for every sum: directly when both the sum and the power of ten are exact doubles
// (one rounding), else by the table.
[[gnu::always_inline]] inline NumberFault to_double(std::uint64_t sum, std::int64_t q, bool negative, const char* start,
                                                    Number& out, const char*& stop) {
    if (sum <= (std::uint64_t{1} << 53) && q >= -22 && q <= 22) {
        double value = static_cast<double>(sum);
        value = q < 0 ? value / exact_powers_of_ten[-q] : value * exact_powers_of_ten[q];
        out = Number::from_double(negative ? -value : value);
        return NumberFault::none;
    }
    return nearest_number(sum, q, negative, nullptr, start, out, stop);
}

// The rest of a number whose digits run past the 19th significant one, from `p` inside the
// run of the integer part or of the fraction (`fraction_start` set), to its end.
[[gnu::noinline]] NumberFault read_long_number(const char* start, const char* p, const char* end, std::uint64_t sum,
                                               bool negative, const char* fraction_start, Number& out, const char*& stop) {
    LongDigits rest(sum);
    rest.take_run(p, end);
    if (fraction_start == nullptr && p != end && *p == '.') {
        ++p;
        if (p == end) return NumberFault::eof;
        if (!is_digit(*p)) return stop = p, NumberFault::invalid;
        fraction_start = p;
        rest.take_run(p, end);
    }
    const std::int64_t scale = fraction_start ? fraction_start - p : 0;
    std::int64_t exponent = 0;
    if (p != end && (*p | 0x20) == 'e') {
        if (const NumberFault fault = take_exponent(p, end, exponent, stop); fault != NumberFault::none) return fault;
    } else if (fraction_start == nullptr && rest.dropped == 1) {
        // An integer of 20 digits: exact when it fits 64 bits.
        const auto last = static_cast<std::uint64_t>(p[-1] - '0');
        if (sum <= (UINT64_MAX - last) / 10) {
            stop = p;
            integer_number(sum * 10 + last, negative, out);
            return NumberFault::none;
        }
    }
    stop = p;
    return nearest_number(sum, exponent + scale + rest.dropped, negative, &rest, start, out, stop);
}

}  // namespace

NumberFault read_number_near_end(const char* const start, const char* const end, Number& out, const char*& stop) {
    // A blank ends a number as the end of the text does; a fault is reported from the text itself.
    constexpr std::size_t padded = 32;
    char copy[padded];
    std::memset(copy, ' ', padded);
    const auto size = static_cast<std::size_t>(end - start);
    std::memcpy(copy, start, size);
    const char* copy_stop = nullptr;
    if (read_number(copy, copy + padded, out, copy_stop) == NumberFault::none) {
        stop = start + (copy_stop - copy);
        return NumberFault::none;
    }
    const bool negative = *start == '-';
    return read_number_rest(start, end, {start + negative}, NumberStage::start, negative, out, stop);
}

NumberFault read_number_rest(const char* const start, const char* const end, NumberPass pass, NumberStage stage, bool negative,
                             Number& out, const char*& stop) {
    using Stage = NumberStage;
    const char*& p = pass.p;
    if (stage == Stage::start) {
        if (p == end) return NumberFault::eof;
        if (!is_digit(*p)) return stop = p, NumberFault::invalid;
        pass.integer_part_zero = *p == '0';
        if (pass.integer_part_zero) {
            ++p;
            if (p != end && is_digit(*p)) return stop = p, NumberFault::invalid;
            stage = Stage::after_integer;
        } else {
            stage = Stage::integer_digits;
        }
    }
    if (stage == Stage::integer_digits) {
        take_digits(p, end, pass.sum, pass.room);
        if (p != end && is_digit(*p)) return read_long_number(start, p, end, pass.sum, negative, nullptr, out, stop);
        stage = Stage::after_integer;
    }
    if (stage == Stage::after_integer) {
        stage = Stage::after_fraction;
        if (p != end && *p == '.') {
            ++p;
            if (p == end) return NumberFault::eof;
            if (!is_digit(*p)) return stop = p, NumberFault::invalid;
            pass.fraction_start = p;
            stage = Stage::fraction_digits;
        }
    }
    if (stage == Stage::fraction_digits) {
        // Zeros after "0." are not significant.
        if (pass.integer_part_zero && pass.sum == 0) skip_zero_digits(p, end);
        take_digits(p, end, pass.sum, pass.room);
        if (p != end && is_digit(*p)) return read_long_number(start, p, end, pass.sum, negative, pass.fraction_start, out, stop);
    }
    const std::int64_t scale = pass.fraction_start ? pass.fraction_start - p : 0;  // of the sum's last digit
    std::int64_t exponent = 0;
    const bool has_exponent = p != end && (*p | 0x20) == 'e';
    if (has_exponent) {
        if (const NumberFault fault = take_exponent(p, end, exponent, stop); fault != NumberFault::none) return fault;
    }
    stop = p;
    if (pass.fraction_start == nullptr && !has_exponent) {
        integer_number(pass.sum, negative, out);
        return NumberFault::none;
    }
    return to_double(pass.sum, exponent + scale, negative, start, out, stop);
}

}  // namespace platform::json::detail
