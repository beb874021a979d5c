// The Win32 desktop services and the interval timer under Wine: PNG files read back by a reader of
// their own (chunk CRCs, the stored deflate blocks, Adler-32, every pixel), and timers that tick on
// the window thread's message loop.
#include "platform/framework/desktop.h"
#include "platform/framework/interval_timer.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using platform::DibImage;
using platform::Rgb;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t Big32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The CRC-32 of PNG and zlib, table-driven here (the writer computes it bit by bit).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

struct Png {
    std::uint32_t width = 0, height = 0;
    Bytes raw; // filter byte and RGB per row
};

// Reads what a PNG of stored blocks holds; nothing when any check fails.
std::optional<Png> ReadStoredPng(const Bytes& file) {
    const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) {
        return std::nullopt;
    }
    Png png;
    Bytes zlib;
    bool ended = false;
    for (std::size_t at = 8; at + 12 <= file.size() && !ended;) {
        const std::uint32_t length = Big32(file, at);
        if (at + 12 + length > file.size() || Crc32(&file[at + 4], 4 + length) != Big32(file, at + 8 + length)) {
            return std::nullopt;
        }
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") {
            png.width = Big32(file, at + 8);
            png.height = Big32(file, at + 12);
            if (file[at + 16] != 8 || file[at + 17] != 2) {
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + static_cast<std::ptrdiff_t>(length));
        }
        ended = type == "IEND";
        at += 12 + length;
    }
    if (!ended || zlib.size() < 6 || ((zlib[0] << 8) | zlib[1]) % 31 != 0 || (zlib[0] & 0x0F) != 8) {
        return std::nullopt;
    }
    std::size_t at = 2;
    for (bool last = false; !last;) {
        if (at + 5 > zlib.size() || (zlib[at] & 0x06) != 0) {
            return std::nullopt; // only stored blocks are read here
        }
        last = (zlib[at] & 1) != 0;
        const std::size_t length = zlib[at + 1] | (std::size_t{zlib[at + 2]} << 8);
        const std::size_t inverse = zlib[at + 3] | (std::size_t{zlib[at + 4]} << 8);
        if ((length ^ inverse) != 0xFFFF || at + 5 + length > zlib.size()) {
            return std::nullopt;
        }
        png.raw.insert(png.raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
                       zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
        at += 5 + length;
    }
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : png.raw) {
        a = (a + byte) % 65521U;
        b = (b + a) % 65521U;
    }
    if (at + 4 != zlib.size() || Big32(zlib, at) != ((b << 16) | a)) {
        return std::nullopt;
    }
    return png;
}

Rgb Pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13), static_cast<std::uint8_t>(x ^ y)};
}

class PngTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// 529 x 187 is the panel: more than one stored block of 65535 bytes.
TEST_P(PngTest, ReadsBackEveryPixel) {
    const auto [width, height] = GetParam();
    DibImage image = DibImage::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, y, Pattern(x, y));
        }
    }
    const std::string path = (std::filesystem::temp_directory_path() / "tessary-png-test.png").string();
    ASSERT_TRUE(platform::SavePng(image, path));
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);

    const std::optional<Png> png = ReadStoredPng(file);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(png->height, static_cast<std::uint32_t>(height));
    const std::size_t row = 1 + 3 * static_cast<std::size_t>(width);
    ASSERT_EQ(png->raw.size(), row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* const line = &png->raw[row * static_cast<std::size_t>(y)];
        ASSERT_EQ(line[0], 0) << "row " << y;
        for (int x = 0; x < width; ++x) {
            const Rgb expected = Pattern(x, y);
            const std::uint8_t* const p = line + 1 + 3 * x;
            ASSERT_EQ((Rgb{p[0], p[1], p[2]}), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngTest, ::testing::Values(std::pair{1, 1}, std::pair{529, 187}, std::pair{7, 3}));

TEST(PngFileTest, FailsWhereNoFileCanBeWritten) {
    const DibImage image = DibImage::Create(2, 2);
    EXPECT_FALSE(platform::SavePng(image, "Z:\\no\\such\\folder\\at\\all\\x.png"));
}

// Pumps the thread's messages until done() or a generous deadline.
template <class Done> bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message{};
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            DispatchMessageW(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    return true;
}

TEST(IntervalTimerTest, OnceTicksOnceAndEnds) {
    platform::CIntervalTimer timer;
    int ticks = 0;
    timer.StartOnce(0, [&ticks] { ++ticks; });
    EXPECT_TRUE(timer.IsActive());
    ASSERT_TRUE(PumpUntil([&ticks] { return ticks == 1; }));
    EXPECT_FALSE(timer.IsActive());
    // Another timer's ticks pass; this one stays silent.
    platform::CIntervalTimer other;
    int otherTicks = 0;
    other.Start(10, [&otherTicks] { ++otherTicks; });
    ASSERT_TRUE(PumpUntil([&otherTicks] { return otherTicks >= 3; }));
    EXPECT_EQ(ticks, 1);
}

TEST(IntervalTimerTest, RepeatsUntilStoppedFromItsOwnTick) {
    platform::CIntervalTimer timer;
    int ticks = 0;
    timer.Start(10, [&] {
        if (++ticks == 3) {
            timer.Stop();
        }
    });
    ASSERT_TRUE(PumpUntil([&ticks] { return ticks >= 3; }));
    EXPECT_FALSE(timer.IsActive());
    platform::CIntervalTimer witness;
    int witnessTicks = 0;
    witness.Start(10, [&witnessTicks] { ++witnessTicks; });
    ASSERT_TRUE(PumpUntil([&witnessTicks] { return witnessTicks >= 3; }));
    EXPECT_EQ(ticks, 3);
}

TEST(IntervalTimerTest, StartReplacesTheRunningFunction) {
    platform::CIntervalTimer timer;
    int first = 0;
    int second = 0;
    timer.Start(10, [&first] { ++first; });
    timer.StartOnce(10, [&second] { ++second; });
    ASSERT_TRUE(PumpUntil([&second] { return second == 1; }));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(timer.IsActive());
}

} // namespace
