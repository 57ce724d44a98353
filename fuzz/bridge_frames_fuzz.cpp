// libFuzzer target for the gateway bridge's readers of server text: the frame reader, the push
// reader and the readers that turn a push's data straight from text into records. Nothing may crash, hang or
// leak, and each reader must agree with a full parse of the same text: the frame keeps what the
// parsed object holds under its keys, and every text reader gives the records (or the error) of
// its value reader on the parsed data.
//
// Input: the text, read as a whole frame, as a push message (its envelope and records in one
// pass, against the push read into its value) and as the data of a push; the data of a frame
// that reads goes through the record readers as well.
#include "platform/json/json.hpp"
#include "src/data/bridge/frame.hpp"
#include "src/data/bridge/push_records.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace json = platform::json;
using namespace orvane::data;

namespace {

void expect(bool holds) {
    if (!holds) std::abort();
}

bool same_text(const TextMember& member, const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const std::string* text = value ? value->as_string() : nullptr;
    if (!text) return !member.present;
    return member.present && member.text == *text;
}

bool same_seq(const std::optional<std::uint64_t>& seq, const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const json::Number* n = value ? value->as_number() : nullptr;
    if (!n || n->kind != json::Number::Kind::unsigned_integer) return !seq;
    return seq == n->u;
}

// The text of the frame's data; empty when the frame does not read or has none.
std::string_view check_frame(std::string_view text) {
    static Frame frame;  // reused, as the connection reuses its own
    const bool read = frame.read(text);
    const auto parsed = json::parse(text);
    const json::Object* object = parsed ? parsed->as_object() : nullptr;
    expect(read == (object != nullptr));
    if (!read) return {};
    expect(same_text(frame.op, *object, "op") && same_text(frame.feed, *object, "feed") && same_text(frame.id, *object, "id") &&
           same_text(frame.message, *object, "message") && same_text(frame.code, *object, "code"));
    expect(same_seq(frame.seq, *object, "seq") && same_seq(frame.first_seq, *object, "first_seq") &&
           same_seq(frame.last_seq, *object, "last_seq"));
    const json::Value* stale = object->find("stale");
    expect(frame.stale == (stale && stale->as_bool() && *stale->as_bool()));

    const json::Value* data = object->find("data");
    expect(frame.data.empty() == (data == nullptr));
    if (!data) return {};
    expect(frame.data.data() >= text.data() && frame.data.data() + frame.data.size() <= text.data() + text.size());
    auto data_parsed = json::parse(frame.data);
    expect(data_parsed && *data_parsed == *data);
    return frame.data;
}

void check_records(std::string_view data) {
    static const std::string exchange = "binance", symbol = "BTC/USDT";
    const Market market{exchange, symbol};
    constexpr std::int64_t now_ms = 1'700'000'000'000;
    auto parsed = json::parse(data);

    const auto candles = candles_from_push_text(data);
    const auto trades = trades_from_push_text(data);
    const auto ticker = ticker_from_push_text(data, market, now_ms);
    const auto book = book_from_push_text(data);
    if (!parsed) {
        expect(candles.empty() && trades.empty() && !ticker);
        expect(!book && book.error() == parsed.error());
        return;
    }
    expect(candles == candles_from_push_data(*parsed));
    expect(trades == trades_from_push_data(*parsed));
    expect(ticker == ticker_from_push_data(*parsed, market, now_ms));
    expect(book == book_from_push_data(*parsed));
}

std::optional<std::string> text_of(const TextMember& member) {
    return member.present ? std::optional<std::string>(member.text) : std::nullopt;
}

// The push handler's reader agrees with reading the push into its value: the same error, the
// same envelope, and for every kind the records the value readers make of its data.
void check_push(std::string_view text) {
    static const std::string exchange = "binance", symbol = "BTC/USDT";
    const Market market{exchange, symbol};
    static PushText push;  // reused, as the handler reuses its own
    const auto read = push.read(text, [] { return std::int64_t{1'700'000'000'000}; });
    const auto value = GatewayPush::read(text);
    expect(read.has_value() == value.has_value());
    if (!read) {
        expect(read.error() == value.error());
        return;
    }
    const PushEnvelope& envelope = push.envelope();
    const std::string* channel = envelope.channel();
    expect(text_of(envelope.type) == value->type && text_of(envelope.exchange) == value->exchange &&
           text_of(envelope.symbol) == value->symbol && text_of(envelope.timeframe) == value->timeframe &&
           text_of(envelope.message) == value->message && (channel ? std::optional(*channel) : std::nullopt) == value->channel);
    expect((envelope.data_key == PushEnvelope::DataKey::none) == !value->data);
    if (!value->data || value->data->is_null()) return;
    const json::Value& data = *value->data;
    for (const FeedKind kind : {FeedKind::Ticker, FeedKind::Trades, FeedKind::Book, FeedKind::Candles}) {
        const auto taken = push.take_records(kind, market);
        const PushRecords& records = push.records();
        switch (kind) {
            case FeedKind::Ticker: expect(taken && records.tick == ticker_from_push_data(data, market, 1'700'000'000'000)); break;
            case FeedKind::Trades: expect(taken && records.trades == trades_from_push_data(data)); break;
            case FeedKind::Book: {
                const auto book = book_from_push_data(data);
                expect(taken.has_value() == book.has_value());
                expect(taken ? records.book == *book : taken.error() == book.error());
                break;
            }
            case FeedKind::Candles: expect(taken && records.candles == candles_from_push_data(data)); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const std::string_view data = check_frame(text);
    check_records(text);
    check_push(text);
    if (!data.empty()) check_records(data);
    return 0;
}
