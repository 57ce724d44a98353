/*
 * Turns an indicator and its candles into named lines, and avoids doing so twice.
 * compute_indicator picks the formula by kind and can leave behind the running values from which a
 * later update continues. IndicatorCache first looks up a SipHash key. On a miss it decides, by a
 * fingerprint or by the caller's history, whether the older candles are unchanged, and then either
 * extends the previous lines or computes them in full. The per-indicator Tail and the entry in
 * entries_ share one list, so the order in which those references are dropped decides whether its
 * memory can be reused.
 */
#include "src/klinechart/indicator_series.hpp"

#include "src/klinechart/indicator_tail.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace orvane::klinechart {

namespace {

// The two flags come in the opposite order in IndicatorSeries: histogram first, then
// on_price_pane. Swapping them would still compile.
IndicatorSeries line(std::string name, IndicatorPoints points, std::size_t slot, bool on_price_pane, bool histogram = false) {
    return IndicatorSeries{std::move(name), std::move(points), slot, histogram, on_price_pane};
}

// Rows as three named lines.
IndicatorSeriesList split_rows(IndicatorRows rows, std::string_view first, std::string_view second, std::string_view third,
                               bool on_price_pane, bool third_histogram) {
    IndicatorSeriesList out;
    out.reserve(3);
    out.push_back(line(std::string(first), std::move(rows.first), 0, on_price_pane));
    out.push_back(line(std::string(second), std::move(rows.second), 1, on_price_pane));
    out.push_back(line(std::string(third), std::move(rows.third), 2, on_price_pane, third_histogram));
    return out;
}

// Built with push_back because an initializer list would copy the points rather than move them.
IndicatorSeriesList one(IndicatorSeries series) {
    IndicatorSeriesList out;
    out.push_back(std::move(series));
    return out;
}

// `compute(kept)` with `kept` a place for the routine's running values when `state` asks for
// them, which are then moved there.
template <class Running, class Compute>
auto keeping(IndicatorTailState* state, Compute compute) {
    std::optional<Running> kept;
    auto result = compute(state != nullptr ? &kept : nullptr);
    // When the routine fills in nothing, the state stays at the empty value set at the start of
    // compute_indicator.
    if (kept) *state = std::move(*kept);
    return result;
}

}  // namespace

IndicatorSeriesList compute_indicator(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                                      IndicatorTailState* state) {
    // Cleared before any return, because the cache passes in the state of the previous run. Kinds
    // that do not go through keeping would otherwise leave old values in place.
    if (state != nullptr) *state = std::monostate{};
    if (candles.empty()) return {};
    const IndicatorParams& p = indicator.params;
    const auto count = [&](std::string_view name, std::size_t fallback) { return param_count(p, name, fallback); };
    // The label shows the truncated count the formula uses, so a stored period of 20.9 reads "MA
    // 20".
    const auto named = [](std::string_view code, std::size_t period) { return fmt::format("{} {}", code, period); };
    using K = IndicatorKindId;
    switch (indicator.kind.id) {
        case K::Vol: return one(line("VOL", vol_points(candles), 0, false, true));
        case K::Ma:
        case K::Sma: {
            const std::size_t n = count("period", 20);
            auto points = keeping<double>(state, [&](auto kept) { return close_moving_average(candles, n, kept); });
            return one(line(named("MA", n), std::move(points), 0, true));
        }
        case K::Ema: {
            const std::size_t n = count("period", 20);
            return one(line(named("EMA", n), ema_points(candles, n), 1, true));
        }
        case K::Boll:
            return split_rows(boll_rows(candles, count("period", 20), param_real(p, "deviations", 2.0)), "BOLL", "UB", "LB", true,
                              false);
        case K::Sar: {
            const double step = param_real(p, "step", 0.02);
            const double max_step = param_real(p, "max_step", 0.2);
            auto points = keeping<SarState>(state, [&](auto kept) { return sar_points(candles, step, max_step, kept); });
            return one(line("SAR", std::move(points), 0, true));
        }
        case K::Bbi: {
            auto points = keeping<std::array<double, 4>>(state, [&](auto kept) { return bbi_points(candles, kept); });
            return one(line("BBI", std::move(points), 0, true));
        }
        case K::Avp: {
            auto points = keeping<AvpSums>(state, [&](auto kept) { return avp_points(candles, kept); });
            return one(line("AVP", std::move(points), 0, true));
        }
        case K::Macd: {
            auto rows = keeping<MacdState>(state, [&](auto kept) {
                return macd_rows(candles, count("short", 12), count("long", 26), count("signal", 9), kept);
            });
            return split_rows(std::move(rows), "DIF", "DEA", "MACD", false, true);
        }
        case K::Kdj:
            return split_rows(kdj_rows(candles, count("period", 9), count("k_period", 3), count("d_period", 3)), "K", "D", "J",
                              false, false);
        case K::Rsi: {
            const std::size_t n = count("period", 14);
            auto points = keeping<RsiAverages>(state, [&](auto kept) { return rsi_points(candles, n, kept); });
            return one(line(named("RSI", n), std::move(points), 0, false));
        }
        case K::Wr: {
            const std::size_t n = count("period", 14);
            return one(line(named("WR", n), wr_points(candles, n), 0, false));
        }
        case K::Cci: {
            const std::size_t n = count("period", 20);
            return one(line(named("CCI", n), cci_points(candles, n), 0, false));
        }
        case K::Roc: {
            const std::size_t n = count("period", 12);
            return one(line(named("ROC", n), roc_points(candles, n), 0, false));
        }
        case K::Mtm: {
            const std::size_t n = count("period", 12);
            return one(line(named("MTM", n), close_momentum(candles, n), 0, false));
        }
        case K::Trx: {
            const std::size_t n = count("period", 12);
            const std::size_t signal = count("signal", 9);
            auto points = keeping<TrixState>(state, [&](auto kept) { return trix_points(candles, n, signal, kept); });
            return one(line(named("TRIX", n), std::move(points), 0, false));
        }
        case K::Bias: {
            const std::size_t n = count("period", 6);
            auto points = keeping<double>(state, [&](auto kept) { return bias_points(candles, n, kept); });
            return one(line(named("BIAS", n), std::move(points), 0, false));
        }
        case K::Obv: return one(line("OBV", obv_points(candles), 0, false));
        case K::Pvt: return one(line("PVT", pvt_points(candles), 0, false));
        case K::Psy: {
            const std::size_t n = count("period", 12);
            return one(line(named("PSY", n), psy_points(candles, n), 0, false));
        }
        case K::Other: return {};
    }
    return {};
}

// -------------------------------------------------------------------------------------------
// SipHash-1-3
// -------------------------------------------------------------------------------------------

namespace {

// The additions wrap modulo 2^64, as the algorithm expects. The rotation amounts and the order of
// steps are part of SipHash; altering one changes the cache keys.
inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

}  // namespace

void SipHasher13::absorb(std::uint64_t word) {
    v3_ ^= word;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= word;
}

// Between calls tail_ holds the 0 to 7 bytes that do not yet fill a word, lowest byte first.
// Writing 3 bytes and then 7 leaves 3 pending, completes the word with 5 of the new ones, absorbs
// it and leaves 2 pending. This is what makes the result independent of how the input was split.
void SipHasher13::write(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t i = 0;
    if (tail_bytes_ > 0) {
        while (i < bytes.size() && tail_bytes_ < 8) {
            tail_ |= static_cast<std::uint64_t>(bytes[i++]) << (8 * tail_bytes_++);
        }
        // The input ran out before the word was full, so the bytes wait in tail_ for the next
        // write or for finish.
        if (tail_bytes_ < 8) return;
        absorb(tail_);
        tail_ = 0;
        tail_bytes_ = 0;
    }
    // Written as i + 8 because size() - 8 would wrap around for inputs shorter than 8 bytes.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8; ++b) word |= static_cast<std::uint64_t>(bytes[i + b]) << (8 * b);
        absorb(word);
    }
    for (; i < bytes.size(); ++i) {
        tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_bytes_++);
    }
}

void SipHasher13::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher13::write_u8(std::uint8_t value) { write(std::span(&value, 1)); }

void SipHasher13::write_u64(std::uint64_t value) {
    std::uint8_t bytes[8];
    // Shifting instead of copying memory gives the same byte order on any machine.
    for (std::size_t b = 0; b < 8; ++b) bytes[b] = static_cast<std::uint8_t>(value >> (8 * b));
    write(std::span<const std::uint8_t>(bytes, 8));
}

std::uint64_t SipHasher13::finish() const {
    // Works on copies, so finish can be called repeatedly and writing can go on afterwards.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The length modulo 256 fills the top byte. At most 7 bytes are pending, which occupy the 56
    // bits below, so the two never overlap.
    const std::uint64_t last = ((length_ & 0xff) << 56) | tail_;
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t indicator_cache_key(std::uint64_t data_version, const IndicatorInstance& indicator) {
    SipHasher13 hasher;
    hasher.write_u64(data_version);
    hasher.write_u64(indicator.kind.ordinal());
    if (indicator.kind.is_other()) {
        hasher.write(indicator.kind.other_name);
        // Marks where the name ends. The byte 0xFF does not occur in valid UTF-8, so a name cannot
        // run into the data that follows and look like another name.
        hasher.write_u8(0xff);
    }
    // The map iterates in name order, so the order in which parameters were set does not affect
    // the key.
    for (const auto& [name, value] : indicator.params) {
        hasher.write(name);
        hasher.write_u8(0xff);
        // Hashes the exact bits, so 0.0 and -0.0 give different keys although they compare equal.
        hasher.write_u64(std::bit_cast<std::uint64_t>(value));
    }
    return hasher.finish();
}

namespace {

// A cheap fingerprint of candles: each candle's six fields folded into two words (rotations keep
// a change of any one field visible), each word chained in its own lane with one multiply, and
// even and odd candles in lanes of their own, so that the chains run side by side and one pass
// costs a few cycles a candle. Not a defence against crafted input, only against an older candle
// that changed under the same length. Also tells whether the timestamps rise strictly.
class CandleMix {
public:
    void add(std::span<const OhlcvCandle> candles) {
        // Worked on in locals: the candles' words could alias the members for the compiler.
        Run run{lanes_, last_time_, seen_, rising_};
        std::size_t i = 0;
        // The lane pair depends on a candle's index in the whole list, not in this call. After 3
        // candles, a call with 2 more puts index 3 into lanes 2 and 3 and index 4 into lanes 0 and
        // 1, just as one call with 5 would. Without this, splitting a list would change its
        // fingerprint.
        if (count_ % 2 == 1 && !candles.empty()) run.add(candles[i++], 2);
        for (; i + 1 < candles.size(); i += 2) {
            run.add(candles[i], 0);
            run.add(candles[i + 1], 2);
        }
        if (i < candles.size()) run.add(candles[i], 0);
        count_ += candles.size();
        lanes_ = run.lanes;
        last_time_ = run.last_time;
        seen_ = run.seen;
        rising_ = run.rising;
    }
    // Leaves the lanes untouched, so a prefix can be read off midway and adding can continue;
    // prefix_print relies on this.
    std::uint64_t value() const {
        std::uint64_t out = 0;
        for (std::uint64_t lane : lanes_) out = chain(out, lane);
        return out;
    }
    bool rising() const { return rising_; }

private:
    static std::uint64_t chain(std::uint64_t lane, std::uint64_t word) {
        // Multiplying by an odd constant is one-to-one modulo 2^64, so from the same lane two
        // different words cannot give the same result.
        return (std::rotl(lane, 23) ^ word) * 0xbf58476d1ce4e5b9ULL;
    }
    static std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

    struct Run {
        std::array<std::uint64_t, 4> lanes;
        std::int64_t last_time;
        bool seen;
        bool rising;

        // Into lanes `at` and `at + 1`.
        void add(const OhlcvCandle& c, std::size_t at) {
            // The first candle has nothing to be compared with and passes. An equal timestamp
            // counts as not rising, and once false the flag stays false.
            rising &= !seen || c.timestamp > last_time;
            seen = true;
            last_time = c.timestamp;
            lanes[at] = chain(
                lanes[at], static_cast<std::uint64_t>(c.timestamp) ^ std::rotl(bits(c.open), 21) ^ std::rotl(bits(c.high), 42));
            lanes[at + 1] = chain(lanes[at + 1], bits(c.low) ^ std::rotl(bits(c.close), 21) ^ std::rotl(bits(c.volume), 42));
        }
    };

    std::array<std::uint64_t, 4> lanes_{1, 2, 3, 4};
    std::size_t count_ = 0;
    std::int64_t last_time_ = 0;
    bool seen_ = false;
    bool rising_ = true;
};

}  // namespace

IndicatorCache::CandlePrint& IndicatorCache::print(CandleVersion version, std::span<const OhlcvCandle> candles) {
    // The address and length are compared along with the version, so another list does not inherit
    // these results. Replacing the whole struct also empties the optionals that belong to the old
    // candles.
    if (print_.version.data != version.data || print_.version.history != version.history || print_.data != candles.data() ||
        print_.count != candles.size()) {
        print_ = CandlePrint{version, candles.data(), candles.size()};
    }
    return print_;
}

bool IndicatorCache::rising(CandlePrint& p, std::span<const OhlcvCandle> candles) {
    if (!p.rising) {
        // Without a history the fingerprints are needed anyway, and tell it in the same pass.
        if (p.version.history == 0) {
            // Called for its side effect: while rising is unset, before_last is unset too, so this
            // makes the full pass that fills in both. The returned fingerprint is not needed here.
            prefix_print(p, candles, candles.empty() ? 0 : candles.size() - 1);
        } else {
            p.rising = timestamps_rise(candles);
        }
    }
    return *p.rising;
}

// Without a history, the usual questions concern the list without its last candle (the last one
// changed) or without its last two (one was appended), so a single pass records both. For 10
// candles, lengths 9 and 8 are answered from that pass, and length 7 takes a pass of its own.
std::uint64_t IndicatorCache::prefix_print(CandlePrint& p, std::span<const OhlcvCandle> candles, std::size_t length) {
    if (!p.before_last) {
        CandleMix mix;
        const std::size_t but_two = candles.size() >= 2 ? candles.size() - 2 : 0;
        const std::size_t but_one = candles.size() >= 1 ? candles.size() - 1 : 0;
        mix.add(candles.first(but_two));
        p.before_two = mix.value();
        mix.add(candles.subspan(but_two, but_one - but_two));
        p.before_last = mix.value();
        // The last candle goes in after before_last has been read, so it affects only the rising
        // flag and not the fingerprints.
        mix.add(candles.subspan(but_one));
        p.rising = mix.rising();
    }
    if (length + 1 >= candles.size()) return *p.before_last;
    if (length + 2 == candles.size()) return *p.before_two;
    // One slot is enough while the indicators asked for were last computed over the same number of
    // candles; a different length overwrites it.
    if (!p.other || p.other_length != length) {
        CandleMix mix;
        mix.add(candles.first(length));
        p.other = mix.value();
        p.other_length = length;
    }
    return *p.other;
}

bool IndicatorCache::keeps_older_candles(CandlePrint& p, std::span<const OhlcvCandle> candles, const Tail& tail) {
    // Below two candles there is no older candle to continue from, and a shorter list means
    // candles were removed. This check also keeps the count - 2 below from wrapping.
    if (tail.count < 2 || candles.size() < tail.count) return false;
    if (p.version.history != 0) {
        // Vouched for by the caller: the older candles are as they were, and rose with the lines.
        // The candle before the old last, which the running values stand at, is checked all the
        // same, and the newer ones are read.
        return tail.version.history == p.version.history && candles[tail.count - 2] == tail.kept &&
               timestamps_rise(candles.subspan(tail.count - 2));
    }
    // Compares the same prefix in both lists: with 100 candles before and 103 now, the first 99
    // must match, while the old last one may have changed. A tail stored under a history has no
    // fingerprint, so both sides must be without one.
    return tail.version.history == 0 && rising(p, candles) && prefix_print(p, candles, tail.count - 1) == tail.before_last;
}

// A null result tells get_or_compute to compute in full. On success the tail's state has moved on
// together with the lines, and the caller must then store the new version and count.
std::shared_ptr<IndicatorSeriesList> IndicatorCache::updated_tail(const IndicatorInstance& indicator,
                                                                  std::span<const OhlcvCandle> candles, CandlePrint& p,
                                                                  Tail& tail) {
    if (!has_tail_rule(indicator.kind.id) || !tail.lines || !keeps_older_candles(p, candles, tail)) {
        return nullptr;
    }
    // The old version's lines are about to change: its entry goes, and a list still held outside
    // the cache is copied rather than changed under its holder.
    entries_.erase(indicator_cache_key(tail.version.data, indicator));
    // The entry has to be erased first: while it exists the count is at least 2, and the list
    // would be copied each time.
    auto lines = tail.lines.use_count() == 1 ? std::move(tail.lines) : std::make_shared<IndicatorSeriesList>(*tail.lines);
    tail.lines.reset();
    // Index tail.count - 1 is the old last candle, the first one whose values may differ from
    // before.
    if (!update_indicator_tail(indicator, candles, tail.count, tail.count - 1, *lines, tail.state)) {
        recycle(std::move(lines));
        return nullptr;
    }
    return lines;
}

void IndicatorCache::recycle(std::shared_ptr<IndicatorSeriesList> lines) {
    // A count of 1 means this parameter is the sole owner, so callers have to move their pointer
    // in. Taking the points from a list held elsewhere would empty it under its reader.
    if (!lines || lines.use_count() != 1) return;
    for (IndicatorSeries& series : *lines) spare_.give(std::move(series.points));
}

void IndicatorCache::retire(const IndicatorInstance& indicator, Tail& tail) {
    // The tail shares the list with its entry, so its reference is dropped first; otherwise
    // recycle would see two owners and save nothing.
    tail.lines.reset();
    auto node = entries_.extract(indicator_cache_key(tail.version.data, indicator));
    if (!node.empty()) recycle(std::move(node.mapped()));
}

SharedIndicatorSeries IndicatorCache::get_or_compute(CandleVersion version, const IndicatorInstance& indicator,
                                                     std::span<const OhlcvCandle> candles) {
    const std::uint64_t key = indicator_cache_key(version.data, indicator);
    // A hit is decided by data version and indicator alone. The candles are not looked at, so
    // changed candles must come with a new data version.
    if (const auto it = entries_.find(key); it != entries_.end()) return it->second;
    // A miss drops the same indicator's earlier entry, so the map grows with different indicators
    // or parameters, not with versions. The tails go as well, since they would keep the lists
    // alive and refer to entries that are gone.
    if (entries_.size() > kMaxEntries) {
        entries_.clear();
        tails_.clear();
    }
    // The fixed version 0 makes this key the same for each version of the candles, which is how
    // the previous lines are found.
    Tail& tail = tails_[indicator_cache_key(0, indicator)];
    CandlePrint& p = print(version, candles);
    auto lines = updated_tail(indicator, candles, p, tail);
    // Lines brought up to date by their tail are over rising timestamps still; lines computed in
    // full are kept for a tail update only over rising ones, as a repeated timestamp would leave
    // the old points of a candle that moved on.
    const bool updated = lines != nullptr;
    if (!updated) {
        // Retired before computing, so that the old points are already in the spare store when the
        // new ones need memory.
        retire(indicator, tail);
        const PointStore::Use use(spare_);
        lines = std::make_shared<IndicatorSeriesList>(compute_indicator(indicator, candles, &tail.state));
    }
    // The order matters for cost: with a history, rising reads through the whole list, and an
    // updated tail avoids that.
    const bool keep = updated || rising(p, candles);
    tail.version = version;
    tail.count = candles.size();
    // Under a history no fingerprint is taken, as it would mean reading the whole list.
    // keeps_older_candles then relies on the kept candle and the history number.
    tail.before_last = version.history == 0 && !candles.empty() ? prefix_print(p, candles, candles.size() - 1) : 0;
    tail.kept = candles.size() >= 2 ? candles[candles.size() - 2] : OhlcvCandle{};
    // The version is recorded even when the lines are not kept, so that retire can still find and
    // remove this entry on the next miss.
    tail.lines = keep ? lines : nullptr;
    entries_.emplace(key, lines);
    return lines;
}

}  // namespace orvane::klinechart
