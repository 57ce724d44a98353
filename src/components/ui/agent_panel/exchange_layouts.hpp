// What a conversation list remembers between frames so that a long conversation costs only the
// exchanges the trader can see: each exchange's reply segments (split again only when the
// exchange changes) and the height each of its list children had when it was last laid out.
//
// Every render, `prepare` first takes the heights the last frame laid out, then picks the
// exchanges this frame builds in full: those that meet the scrolled view (with a margin), the
// pending one, those not measured at the list's width and style (new, changed, or after a resize
// or a change of text size), and those that changed in the last second while shown (a text view
// that already showed other text parses the new one a little later, and its new height is taken
// once it has). Every other exchange becomes placeholders of exactly the heights it had, so the
// list keeps its size and the scroll offset its meaning. Within an exchange built in full, a
// finished reply's Markdown builds in turn only its blocks near the view (`shown_band`), so that
// a long reply in view costs the part of it the trader sees. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/components/ui/agent_panel/long_text.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/agent/chart_requests.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane::ui {

class ExchangeLayouts {
public:
    // How the list places its children.
    struct Geometry {
        std::size_t children_per_exchange = 1;
        float padding_top = 0;
        float padding_bottom = 0;
        float gap = 0;
        // Whatever else sizes the exchanges (text size, fonts, compact spacing).
        std::uint64_t style_key = 0;
    };
    // Built in full beyond the view's edges, so that a small scroll needs no new measure first.
    static constexpr float kMargin = 160.0f;
    // Places the exchanges after one never laid out, which this frame builds.
    static constexpr float kStandInHeight = 120.0f;
    // How long a changed exchange stays built in full before its measured height is trusted.
    static constexpr auto kSettleTime = std::chrono::milliseconds(1000);

    // `following_end` says that the list is being scrolled to its end this frame.
    void prepare(const std::vector<data::agent::ChatMessage>& messages, const platform::ui::ScrollHandle& scroll,
                 bool following_end, const Geometry& geometry, platform::ui::TimePoint now);

    // A text segment longer than this is shown as plain text: laid out as Markdown, a reply of
    // megabytes would take gigabytes and every frame.
    static constexpr std::size_t kMarkdownTextLimit = 64 * 1024;

    // One list per exchange; none for a pending one.
    const std::vector<std::vector<data::agent::ReplySegment>>& segments() const { return segments_; }
    // Exchange `m`'s layouts of its text segments past the Markdown limit, one entry per segment
    // (none for the others).
    const std::vector<std::shared_ptr<LongTextLayout>>& long_texts(std::size_t m) const { return long_texts_[m]; }
    // Whether this frame builds exchange `m` in full.
    bool builds(std::size_t m) const { return m < built_.size() && built_[m]; }
    // Exchange `m`'s placeholders: one box per list child, of the child's measured height.
    void add_placeholders(platform::ui::Div& list, std::size_t m) const;

    // Where this frame shows exchange `m`, for a reply that builds only its blocks near the view:
    // the band the list builds in full (the view and its margins), from the exchange's top; and
    // where the exchange's first list child was painted in the last frame. No band while the
    // exchange is not settled at the list's width and style or was not built in the last frame.
    struct ShownBand {
        std::optional<std::pair<float, float>> band;
        float painted_top = 0;
    };
    ShownBand shown_band(std::size_t m) const;
    // Exchange `m`'s first list child, recording where it is painted.
    platform::ui::AnyElement recording_top(std::size_t m, platform::ui::AnyElement child) const;

private:
    struct Exchange {
        data::agent::ChatMessage seen;
        std::vector<float> heights;     // one per list child, as last laid out
        std::uint64_t measured_at = 0;  // the width and style of that layout; 0 when changed since
        std::optional<platform::ui::TimePoint> changed_at;  // while its text views may lag
    };

    void take_measures(const platform::ui::ScrollHandle& scroll);
    float height_of(std::size_t m, std::size_t c) const;

    void split(std::size_t m, const data::agent::ChatMessage& message);

    std::vector<Exchange> exchanges_;
    std::vector<std::vector<data::agent::ReplySegment>> segments_;
    std::vector<std::vector<std::shared_ptr<LongTextLayout>>> long_texts_;
    std::vector<bool> built_;
    std::vector<bool> built_before_;  // by the last frame
    std::vector<float> tops_;         // this frame's, and the list's end
    float band_low_ = 0;
    float band_high_ = 0;
    std::uint64_t current_key_ = 0;
    platform::ui::TimePoint now_{};
    // Where each exchange's first list child was painted (NaN: not in the last frame).
    std::shared_ptr<std::vector<float>> painted_tops_ = std::make_shared<std::vector<float>>();
    std::size_t children_drawn_ = 0;
    std::size_t children_per_exchange_ = 0;
    std::uint64_t style_key_ = 0;
};

}  // namespace orvane::ui
