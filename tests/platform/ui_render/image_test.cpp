// Pictures: decoding each format from bytes, the per-App cache loading by URL through the App's
// HTTP client, and img() drawn with its fit and corners.
#include "platform/ui/image.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/log/capture.hpp"
#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/fake_http_client.hpp"

namespace platform::ui {
namespace {

// A picture w × h: the left half red, the right half blue, opaque.
std::vector<std::uint8_t> halves(int w, int h) {
    // The buffer starts zeroed and green is never written, so each pixel ends up pure red or pure
    // blue.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
            p[3] = 255;
        }
    return rgba;
}

// Encodes the two-coloured picture as BMP or PNG in memory. The stb writers hand their output to a
// callback, with `out` passed through as the untyped context pointer.
std::vector<std::byte> encode(int w, int h, bool bmp) {
    std::vector<std::byte> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::byte>*>(ctx);
        // Appends, because the writer may deliver one file over several calls; assigning would
        // keep just the last piece.
        v->insert(v->end(), static_cast<std::byte*>(data), static_cast<std::byte*>(data) + size);
    };
    auto rgba = halves(w, h);
    if (bmp) stbi_write_bmp_to_func(sink, &out, w, h, 4, rgba.data());
    else stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

std::vector<std::byte> webp(int w, int h) {
    auto rgba = halves(w, h);
    std::uint8_t* data = nullptr;
    // Lossless, so the two colours survive without bleeding into each other at the middle. The
    // encoder allocates the output itself, which is why it is copied and then released with
    // WebPFree.
    std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data);
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(data), reinterpret_cast<std::byte*>(data) + size);
    WebPFree(data);
    return out;
}

// An icon file holding `entry` (PNG bytes, or a bitmap without its file header).
std::vector<std::byte> ico(const std::vector<std::byte>& entry, int w, int h) {
    // Layout: a 6-byte header, one 16-byte directory entry, then the image data at 6 + 16 = 22.
    // Fields not set below stay zero.
    std::vector<std::byte> out(6 + 16 + entry.size());
    // Little-endian 16-bit fields, of which the low byte is enough: type 1 means icon, and the one
    // at offset 4 is the number of images.
    out[2] = std::byte{1};
    out[4] = std::byte{1};
    // Width and height get one byte each in the directory entry, so sizes must stay below 256 to
    // be stored as they are.
    out[6] = static_cast<std::byte>(w);
    out[7] = static_cast<std::byte>(h);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        // Least significant byte first, as the format wants on any host: 22 becomes 16 00 00 00 in
        // hex.
        for (int k = 0; k < 4; ++k) out[at + static_cast<std::size_t>(k)] = static_cast<std::byte>(v >> (8 * k));
    };
    // Within the directory entry, the data size is at offset 8 and the data's position in the file
    // at offset 12.
    put32(6 + 8, static_cast<std::uint32_t>(entry.size()));
    put32(6 + 12, 22);
    std::copy(entry.begin(), entry.end(), out.begin() + 22);
    return out;
}

// The bitmap entry of an icon: the BMP without its 14-byte file header, twice as tall (AND mask).
std::vector<std::byte> ico_bitmap(int w, int h) {
    auto bmp = encode(w, h, true);
    std::vector<std::byte> dib(bmp.begin() + 14, bmp.end());
    std::int32_t doubled = h * 2;
    // In the bitmap header the height follows the 4-byte header size and the 4-byte width, hence
    // offset 8. An icon counts the colour rows and the mask rows together, so a picture 4 high is
    // stored as 8.
    std::memcpy(dib.data() + 8, &doubled, 4);
    // The mask has one bit per pixel with rows padded to 32 bits. For 8 × 4 that is (8 + 31) / 32
    // = 1 word, 4 bytes a row, 16 in all. Resizing fills them with zeros, which mask nothing out.
    dib.resize(dib.size() + static_cast<std::size_t>(((w + 31) / 32) * 4 * h));  // the AND mask
    return dib;
}

// Borrows the characters without copying, so the result is valid only as long as the string's
// storage.
std::span<const std::byte> bytes_of(std::string_view s) { return {reinterpret_cast<const std::byte*>(s.data()), s.size()}; }

TEST(DecodeImage, EveryFormatFromItsBytes) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="10" height="10" fill="#ff0000"/><rect x="10" width="10" height="10" fill="#0000ff"/></svg>)";
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        ImageFormat format;
    } cases[] = {
        {"png", encode(8, 4, false), ImageFormat::Png},
        {"bmp", encode(8, 4, true), ImageFormat::Bmp},
        {"webp", webp(8, 4), ImageFormat::Webp},
        {"ico with a png", ico(encode(8, 4, false), 8, 4), ImageFormat::Ico},
        {"ico with a bitmap", ico(ico_bitmap(8, 4), 8, 4), ImageFormat::Ico},
        {"svg", std::vector<std::byte>(bytes_of(svg).begin(), bytes_of(svg).end()), ImageFormat::Svg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_image_format(c.bytes), c.format);
        // The raster cases are 8 × 4 already. The SVG is 20 × 10 and is drawn at 0.4 of its size
        // to reach the same 8 × 4, so one set of pixel checks serves every format.
        auto image = decode_image(c.bytes, Size<int>{8, 4});
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ((*image)->width, 8);
        ASSERT_EQ((*image)->height, 4);
        // Rows run from the top with four bytes a pixel: (6, 3) starts at byte (3 * 8 + 6) * 4 =
        // 120.
        auto px_at = [&](int x, int y) { return &(*image)->rgba[static_cast<std::size_t>((y * 8 + x) * 4)]; };
        // Thresholds leave room for rounding when the SVG is drawn, and columns 1 and 6 keep clear
        // of the colour change at column 4.
        EXPECT_GT(px_at(1, 0)[0], 200);  // red on the left, top row
        EXPECT_LT(px_at(1, 3)[2], 50);
        EXPECT_GT(px_at(6, 3)[2], 200);  // blue on the right, bottom row
        EXPECT_GT(px_at(6, 0)[3], 200);
    }
}

TEST(DecodeImage, BadBytesAreErrors) {
    auto png = encode(8, 4, false);
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<std::byte>(bytes_of("hello").begin(), bytes_of("hello").end())},
        {"truncated png", std::vector<std::byte>(png.begin(), png.begin() + 30)},
        {"ico pointing outside itself", ico(encode(8, 4, false), 8, 4)},
    };
    // Cuts the last case, so the index must follow the order above. Its directory still gives the
    // full PNG size from offset 22, but only 40 - 22 = 18 bytes of it are left.
    cases[3].bytes.resize(40);
    for (const auto& c : cases) {
        auto image = decode_image(c.bytes);
        EXPECT_FALSE(image) << c.name;
    }
}

// Serves a 20 × 10 PNG at "http://pics/ok"; any other URL is missing.
std::shared_ptr<orvane::testing::FakeHttpClient> pictures_server() {
    auto http = std::make_shared<orvane::testing::FakeHttpClient>();
    auto png = encode(20, 10, false);
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    http->answer("http://pics/ok", 200, std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    return http;
}

// Three 40-pixel places in a row: cover with rounded corners, the default fit, and a URL that
// fails. The first two share a URL, so the test can tell one request per URL from one per element.
struct Gallery {
    AnyElement render(Window&, Context<Gallery>&) {
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_row()
                .bg(rgb(0xffffff))
                .child(img(ImageSource::url("http://pics/ok")).size(px(40)).object_fit(ObjectFit::Cover).rounded(px(8)))
                .child(img(ImageSource::url("http://pics/ok")).size(px(40)))
                .child(img(ImageSource::url("http://pics/missing")).size(px(40))));
    }
};

TEST(ImageCache, LoadsEachUrlOnceAndDrawsWithFitAndCorners) {
    auto http = pictures_server();
    TestAppContext cx(nullptr, nullptr, http);
    auto [window, view] = cx.open_window<Gallery>({px(120), px(40)}, [](Context<Gallery>&) { return Gallery{}; });
    cx.run_until_parked();
    // The default fit keeps the whole picture: 20 × 10 doubles to 40 × 20 and is centred at y =
    // (40 - 20) / 2 = 10. The missing picture adds no line.
    EXPECT_EQ(cx.scene_dump(window),
              "quad (0, 0, 120x40) bg #ffffff\n"
              "image (0, 0, 40x40) 20x10 radius 8\n"
              "image (40, 10, 40x20) 20x10\n");
    cx.refresh(window);
    cx.run_until_parked();
    // Still one request after two elements and a second drawing. The failed URL is not asked for
    // again either, so a failure is remembered like a success.
    EXPECT_EQ(http->request_count("http://pics/ok"), 1u);
    EXPECT_EQ(http->request_count("http://pics/missing"), 1u);

    auto offscreen = OffscreenRenderer::create(cx.app().text_system());
    if (!offscreen) GTEST_SKIP() << "no offscreen OpenGL here (" << offscreen.error() << ")";
    // At scale 1 a layout pixel is an image pixel, so the coordinates below can be read straight
    // from the layout.
    auto image = (*offscreen)->render(cx.scene(window), {px(120), px(40)}, 1.0f, Hsla{0, 0, 1, 1});
    ASSERT_TRUE(image) << image.error();
    using P = Image::Pixel;
    // Cover scales 20 × 10 by 4 to 80 × 40 and loses 20 pixels on either side, which puts the
    // change from red to blue at x = 20.
    EXPECT_EQ(image->at(10, 20), (P{255, 0, 0, 255}));   // cover: the middle of the picture fills the box
    EXPECT_EQ(image->at(30, 20), (P{0, 0, 255, 255}));
    EXPECT_EQ(image->at(0, 0), (P{255, 255, 255, 255}));  // a rounded corner
    EXPECT_EQ(image->at(50, 5), (P{255, 255, 255, 255})); // contain: above the letterboxed picture
    EXPECT_EQ(image->at(50, 20), (P{255, 0, 0, 255}));
    EXPECT_EQ(image->at(100, 20), (P{255, 255, 255, 255}));  // a failed load draws nothing
}

struct WithFallbacks {
    AnyElement render(Window&, Context<WithFallbacks>&) {
        // Takes a colour and returns a function that builds the element when called. The colour is
        // captured by value because that function outlives this call.
        auto box = [](std::uint32_t color) { return [color] { return into_any_element(div().size_full().bg(rgb(color))); }; };
        return into_any_element(div()
                                    .flex()
                                    .flex_row()
                                    .child(img(ImageSource::url("http://pics/missing")).size(px(20)).with_fallback(box(0xff0000)))
                                    .child(img(ImageSource::url("http://pics/ok")).size(px(20)).with_loading(box(0x00ff00))));
    }
};

// The missing picture has just a fallback and the good one just a loading element. The first frame
// shows both, so a fallback also stands in while loading when no loading element was given.
TEST(ImageCache, FallbackWhileLoadingAndOnFailure) {
    auto http = pictures_server();
    TestAppContext cx(nullptr, nullptr, http);
    cx.platform().set_default_window_size({px(40), px(20)});
    std::optional<Entity<WithFallbacks>> view;
    // Opened through the App and not the test context, whose open_window lets the loads finish
    // before it returns and so would hide the first frame.
    auto id = cx.app().open_window(WindowOptions{}, [&](Window&, App& app) {
        view = app.new_entity<WithFallbacks>([](Context<WithFallbacks>&) { return WithFallbacks{}; });
        return AnyView(*view);
    });
    ASSERT_TRUE(id);
    // The first frame, before any load has run: both places show what stands in for the image.
    cx.app().draw_windows();
    EXPECT_EQ(cx.scene_dump(*id), "quad (0, 0, 20x20) bg #ff0000\nquad (20, 0, 20x20) bg #00ff00\n");
    cx.run_until_parked();
    EXPECT_EQ(cx.scene_dump(*id), "quad (0, 0, 20x20) bg #ff0000\nimage (20, 5, 20x10) 20x10\n");
}

struct FromFiles {
    std::filesystem::path picture;
    // A directory despite its picture-like name, so the failure comes from reading it and not from
    // its extension.
    std::filesystem::path folder;
    AnyElement render(Window&, Context<FromFiles>&) {
        auto red = [] { return into_any_element(div().size_full().bg(rgb(0xff0000))); };
        return into_any_element(div()
                                    .flex()
                                    .flex_row()
                                    .child(img(ImageSource::file(picture)).size(px(20)))
                                    .child(img(ImageSource::file(folder)).size(px(20)).with_fallback(red)));
    }
};

TEST(ImageCache, LoadsFilesAndFailsClearlyOnAFolder) {
    // The process id keeps test processes running at the same time out of each other's files.
    const auto root = std::filesystem::temp_directory_path() / ("orvane-image-" + std::to_string(::getpid()));
    // Creates the root on the way, which the picture written below needs.
    std::filesystem::create_directories(root / "not-a-picture.png");
    const auto png = encode(20, 10, false);
    {
        // The inner scope closes the stream, so the bytes are on disk before the view loads the
        // file.
        std::ofstream out(root / "picture.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // Starts before the window opens, since the load that logs the failure may run as part of
    // opening it.
    log::Capture capture;
    TestAppContext cx;
    auto [window, view] = cx.open_window<FromFiles>({px(40), px(20)}, [&](Context<FromFiles>&) {
        return FromFiles{root / "picture.png", root / "not-a-picture.png"};
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.scene_dump(window), "image (0, 5, 20x10) 20x10\nquad (20, 0, 20x20) bg #ff0000\n");
    EXPECT_TRUE(capture.contains("not-a-picture.png\" could not be read: Is a directory"));
    std::filesystem::remove_all(root);
}

// Draws no picture, so a finished load gives its window no reason for another frame.
struct Plain {
    AnyElement render(Window&, Context<Plain>&) { return into_any_element(div().size_full().bg(rgb(0x202020))); }
};

TEST(ImageCache, AFinishedLoadRedrawsOnlyTheWindowsThatDrewIt) {
    auto http = pictures_server();
    TestAppContext cx(nullptr, nullptr, http);
    auto [other, plain] = cx.open_window<Plain>({px(40), px(40)}, [](Context<Plain>&) { return Plain{}; });
    // Taken before the gallery opens, so that any frame its loads cause in this window shows up as
    // a difference.
    const std::uint64_t other_frames = cx.frame_count(other);
    auto [pictures, gallery] = cx.open_window<Gallery>({px(120), px(40)}, [](Context<Gallery>&) { return Gallery{}; });
    // The gallery drew the places, then the pictures once loaded; the other window stayed as it was.
    EXPECT_GE(cx.frame_count(pictures), 2u);
    EXPECT_NE(cx.scene_dump(pictures).find("image (0, 0, 40x40)"), std::string::npos);
    EXPECT_EQ(cx.frame_count(other), other_frames);
}

}  // namespace
}  // namespace platform::ui
