// libFuzzer target for the WebSocket client's frame reader: any bytes, as a server could send
// them, go through the same reader the connection uses. Nothing may crash, hang or leak; what
// comes out keeps the protocol's promises (text is UTF-8, messages within the limit, control
// payloads small, close codes allowed); and it must not matter how the bytes were split into
// socket reads.
//
// Input: one byte choosing the split, one choosing the message limit, then the server's bytes.
#include "platform/net/ws_frame.hpp"
#include "platform/text/unicode.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace ws = platform::net::ws_frame;

namespace {

struct Seen {
    ws::Event::Kind kind;
    bool text;
    std::string data;
    std::uint16_t close_code;
    bool operator==(const Seen&) const = default;
};

void check(const ws::Event& event, std::size_t max_message_size) {
    switch (event.kind) {
        case ws::Event::Kind::need_more: break;
        case ws::Event::Kind::message:
            if (event.data.size() > max_message_size) std::abort();
            if (event.text && !platform::text::is_valid_utf8(event.data)) std::abort();
            break;
        case ws::Event::Kind::ping:
            if (event.data.size() > 125) std::abort();
            break;
        case ws::Event::Kind::close:
            if (event.data.size() > 123 || !platform::text::is_valid_utf8(event.data)) std::abort();
            if (event.close_code != 0 && !ws::valid_close_code(event.close_code)) std::abort();
            if (event.close_code == 0 && !event.data.empty()) std::abort();
            break;
        case ws::Event::Kind::fault:
            if (event.close_code != ws::kCloseProtocolError && event.close_code != ws::kCloseInvalidText &&
                event.close_code != ws::kCloseTooBig) {
                std::abort();
            }
            break;
    }
}

// Feeds `bytes` in reads of the sizes `split` gives, taking every event after each read, up to
// the first close or fault.
template <typename Split>
std::vector<Seen> read_all(std::string_view bytes, std::size_t max_message_size, Split split) {
    ws::FrameReader reader(max_message_size);
    std::vector<Seen> seen;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), split());
        auto room = reader.buffer().prepare(n);
        std::memcpy(room.data(), bytes.data(), n);
        reader.buffer().commit(n);
        bytes.remove_prefix(n);
        for (;;) {
            auto event = reader.next();
            check(event, max_message_size);
            if (event.kind == ws::Event::Kind::need_more) break;
            const auto kind = event.kind;
            seen.push_back({kind, event.text, std::move(event.data), event.close_code});
            if (kind == ws::Event::Kind::close || kind == ws::Event::Kind::fault) return seen;
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t split_seed = data[0];
    static constexpr std::size_t kLimits[] = {0, 1, 8, 125, 126, 300, 4096, 65536};
    const std::size_t max_message_size = kLimits[data[1] % 8];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto whole = read_all(bytes, max_message_size, [&] { return bytes.size(); });
    // Reads of 1 to 16 bytes, from a small generator seeded by the input.
    std::uint32_t state = split_seed * 2654435761u + 1;
    const auto pieces = read_all(bytes, max_message_size, [&] {
        state = state * 1103515245u + 12345u;
        return std::size_t{1} + (state >> 16) % 16;
    });
    if (whole != pieces) std::abort();
    return 0;
}
