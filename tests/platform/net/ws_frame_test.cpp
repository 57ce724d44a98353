#include "platform/net/ws_frame.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace ws = platform::net::ws_frame;

void feed(ws::FrameReader& reader, std::string_view bytes) {
    auto room = reader.buffer().prepare(bytes.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    reader.buffer().commit(bytes.size());
}

// A big message grows the read buffer; once only part of the next frame is left in it, the
// memory goes back, even though the buffer is never wholly drained on a busy stream.
TEST(WsFrameReader, GivesBackWhatABigMessageGrewWhileTheNextFrameIsStillComing) {
    ws::FrameReader reader;
    const std::string big(2 * 1024 * 1024, 'b');
    std::string bytes = "\x82\x7f";
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((big.size() >> shift) & 0xFF));
    bytes += big;
    bytes += "\x81\x05he";  // the start of the next frame
    feed(reader, bytes);
    auto message = reader.next();
    ASSERT_EQ(message.kind, ws::Event::Kind::message);
    EXPECT_EQ(message.data.size(), big.size());
    EXPECT_EQ(reader.next().kind, ws::Event::Kind::need_more);
    EXPECT_LE(reader.buffer().capacity(), ws::FrameReader::kKeptBuffer);
    feed(reader, "llo");
    EXPECT_EQ(reader.next().data, "hello");
}

}  // namespace
