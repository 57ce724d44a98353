// Indicator lines and their cache: one indicator and the candle list in, one or three named
// lines out; the cache keeps results so a frame redrawn over the same candles computes nothing.
#pragma once

#include "src/klinechart/candle.hpp"
#include "src/klinechart/indicator_formulas.hpp"
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_tail_state.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::klinechart {

struct IndicatorSeries {
    std::string name;  // legend text: "DIF", "UB", "MA 20", "RSI 14"
    IndicatorPoints points;
    std::size_t color_slot = 0;  // palette position within the indicator's kind
    bool histogram = false;      // drawn as bars
    bool on_price_pane = false;  // drawn over the candles rather than in a sub-pane

    friend bool operator==(const IndicatorSeries&, const IndicatorSeries&) = default;
};

using IndicatorSeriesList = std::vector<IndicatorSeries>;
using SharedIndicatorSeries = std::shared_ptr<const IndicatorSeriesList>;

// The lines of `indicator` over `candles` (oldest first): none without candles or for an
// `other` kind; otherwise every line of the kind, possibly without points. With `state`, also the
// running values a tail update goes on from (left empty where the kind has none to give).
IndicatorSeriesList compute_indicator(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                                      IndicatorTailState* state = nullptr);

// SipHash-1-3 (zero keys) of the data version, the kind's ordinal, an `other` kind's name and
// every parameter (name, 0xFF, value bits). Id, pane, style and visibility do not enter it.
std::uint64_t indicator_cache_key(std::uint64_t data_version, const IndicatorInstance& indicator);

// SipHash-1-3 with both keys zero, fed incrementally; the result equals hashing the
// concatenation of everything written.
class SipHasher13 {
public:
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);
    void write_u8(std::uint8_t value);
    void write_u64(std::uint64_t value);  // little-endian
    std::uint64_t finish() const;

private:
    void absorb(std::uint64_t word);

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::size_t tail_bytes_ = 0;
    std::uint64_t length_ = 0;
};

// A candle list's version, and what its caller vouches for beyond it. Lists given under one
// non-zero `history` each come from the one given before by a change of its last candle or by
// candles appended, never by a change, an insertion or a removal before its last candle: the cache
// then reads only the newest candles to bring lines up to date. With `history` 0 it reads every
// candle of a new version once (a fingerprint) to find out what changed.
struct CandleVersion {
    std::uint64_t data = 0;  // changes with every change of the list
    std::uint64_t history = 0;
};

// Lives on the UI thread with its chart panel; the shared lists may travel further, their
// reference counts are atomic.
class IndicatorCache {
public:
    // The cached lines for this data version and indicator. On a miss, when the same indicator
    // was last computed over candles with rising timestamps that these keep but for the last,
    // changed or followed by any number appended, only the tail is computed again (from the
    // running values the last computation left); otherwise everything is. When a miss finds more
    // than 128 entries the cache is emptied first. The lines of the version computed before for
    // the same indicator leave the cache then, and their memory, when no one else holds them,
    // holds the new ones.
    SharedIndicatorSeries get_or_compute(CandleVersion version, const IndicatorInstance& indicator,
                                         std::span<const OhlcvCandle> candles);
    SharedIndicatorSeries get_or_compute(std::uint64_t data_version, const IndicatorInstance& indicator,
                                         std::span<const OhlcvCandle> candles) {
        return get_or_compute(CandleVersion{data_version, 0}, indicator, candles);
    }

    std::size_t size() const { return entries_.size(); }

private:
    // What the candles of one version tell every indicator asked for that version, each part
    // worked out once when first asked.
    struct CandlePrint {
        CandleVersion version;
        const OhlcvCandle* data = nullptr;
        std::size_t count = 0;
        std::optional<bool> rising;                // strictly rising timestamps
        std::optional<std::uint64_t> before_last;  // fingerprint of all candles but the last
        std::optional<std::uint64_t> before_two;   // ... but the last two
        std::size_t other_length = 0;              // one more prefix, for several appended
        std::optional<std::uint64_t> other;
    };

    // The newest lines of one indicator (by parameters, whatever the version) and what they were
    // computed over.
    struct Tail {
        CandleVersion version;
        std::size_t count = 0;
        std::uint64_t before_last = 0;  // fingerprint, without a history
        OhlcvCandle kept;               // the candle before the last, with one
        std::shared_ptr<IndicatorSeriesList> lines;  // none when the timestamps did not rise
        IndicatorTailState state;
    };

    CandlePrint& print(CandleVersion version, std::span<const OhlcvCandle> candles);
    bool rising(CandlePrint& p, std::span<const OhlcvCandle> candles);
    std::uint64_t prefix_print(CandlePrint& p, std::span<const OhlcvCandle> candles, std::size_t length);
    bool keeps_older_candles(CandlePrint& p, std::span<const OhlcvCandle> candles, const Tail& tail);
    // Takes the lines last computed for `indicator` out of the cache, and their memory into the
    // spare store when the cache held them alone.
    void retire(const IndicatorInstance& indicator, Tail& tail);
    void recycle(std::shared_ptr<IndicatorSeriesList> lines);
    std::shared_ptr<IndicatorSeriesList> updated_tail(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                                                      CandlePrint& p, Tail& tail);

    static constexpr std::size_t kMaxEntries = 128;
    std::unordered_map<std::uint64_t, std::shared_ptr<IndicatorSeriesList>> entries_;
    std::unordered_map<std::uint64_t, Tail> tails_;  // by indicator_cache_key(0, indicator)
    CandlePrint print_;
    PointStore spare_;
};

}  // namespace orvane::klinechart
