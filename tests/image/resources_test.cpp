#include "platform/resources.h"
#include "res/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::DibImage;
using platform::ResourceKind;
using platform::Rgb;

constexpr Rgb kStatusBackground{250, 235, 215};

std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
}

TEST(ResourceTable, FindsByKindAndId) {
    const std::array<std::uint8_t, 3> a{1, 2, 3};
    const std::array<std::uint8_t, 2> b{4, 5};
    const std::array<platform::ResourceEntry, 2> entries{{{ResourceKind::Bitmap, 7, a}, {ResourceKind::Icon, 7, b}}};
    const platform::ResourceTable table(entries);
    EXPECT_EQ(table.Find(ResourceKind::Bitmap, 7).size(), 3U);
    EXPECT_EQ(table.Find(ResourceKind::Icon, 7).data(), b.data());
    EXPECT_TRUE(table.Find(ResourceKind::Bitmap, 8).empty());
    EXPECT_TRUE(table.LoadBitmapResource(8).IsEmpty());
    EXPECT_TRUE(table.LoadBitmapResource(7).IsEmpty()); // three bytes are no bitmap
}

struct BitmapFacts {
    int id;
    int width, height;
    std::size_t resourceSize; // info header and pixels, as the resource holds them
    const char* file;
};

class CompiledBitmaps : public testing::TestWithParam<BitmapFacts> {};

TEST_P(CompiledBitmaps, HaveTheirStatedSizeAndMatchTheCommittedFile) {
    const BitmapFacts& f = GetParam();
    const auto data = TessaryResources().Find(ResourceKind::Bitmap, f.id);
    ASSERT_EQ(data.size(), f.resourceSize);
    EXPECT_EQ(U32(data, 0), 40U);
    EXPECT_EQ(data[14], 24);
    EXPECT_EQ(U32(data, 16), 0U);
    const DibImage image = TessaryResources().LoadBitmapResource(f.id);
    EXPECT_EQ(image.Width(), f.width);
    EXPECT_EQ(image.Height(), f.height);
    EXPECT_EQ(image.ToBmpResource(), std::vector<std::uint8_t>(data.begin(), data.end()));

    std::ifstream in(std::string(TESSARY_SOURCE_DIR "/res/") + f.file, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), data.size() + 14);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 14));
}

INSTANTIATE_TEST_SUITE_P(All, CompiledBitmaps,
                         testing::Values(BitmapFacts{129, 529, 187, 296'996, "panel.bmp"},
                                         BitmapFacts{132, 160, 64, 30'760, "glyph-sheet.bmp"},
                                         BitmapFacts{136, 36, 37, 4'036, "port-open.bmp"},
                                         BitmapFacts{137, 38, 36, 4'216, "port-closed.bmp"}),
                         [](const auto& param_info) { return std::to_string(param_info.param.id); });

TEST(CompiledResources, MissingIdsGiveEmptyImages) {
    EXPECT_TRUE(TessaryResources().LoadBitmapResource(130).IsEmpty());
    EXPECT_TRUE(TessaryResources().LoadBitmapResource(128).IsEmpty()); // 128 is the icon, not a bitmap
    EXPECT_TRUE(TessaryResources().Find(ResourceKind::Icon, 129).empty());
}

std::map<std::uint32_t, int> Histogram(const DibImage& image) {
    std::map<std::uint32_t, int> counts;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb p = image.Pixel(x, y);
            ++counts[static_cast<std::uint32_t>(p.r << 16 | p.g << 8 | p.b)];
        }
    }
    return counts;
}

TEST(StatusPictures, PortOpenIsAnOrangeCheckWithAShadowToTheLowerRight) {
    const DibImage image = TessaryResources().LoadBitmapResource(136);
    auto counts = Histogram(image);
    EXPECT_EQ(image.Pixel(0, 0), kStatusBackground);
    EXPECT_EQ(image.Pixel(35, 36), kStatusBackground);
    counts.erase(0xFAEBD7);
    // The body's colour is the commonest.
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(commonest->first, 0xDD7652U);
    EXPECT_GT(commonest->second, 100);
    EXPECT_GT(counts[0x000000], 20);
    double blackX = 0, orangeX = 0;
    int black = 0, orange = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb p = image.Pixel(x, y);
            if (p == Rgb{0, 0, 0}) {
                blackX += x + y;
                ++black;
            } else if (p == Rgb{221, 118, 82}) {
                orangeX += x + y;
                ++orange;
            }
        }
    }
    EXPECT_GT(blackX / black, orangeX / orange); // the shadow falls lower right of the mark
    EXPECT_TRUE(counts.contains(0xF4965C));      // the brightest highlight is there
}

TEST(StatusPictures, PortClosedIsAGreyCrossOutlinedInBlackWithAWhiteRim) {
    const DibImage image = TessaryResources().LoadBitmapResource(137);
    EXPECT_EQ(image.Pixel(0, 0), kStatusBackground);
    EXPECT_EQ(image.Pixel(37, 35), kStatusBackground);
    const Rgb centre = image.Pixel(19, 18);
    EXPECT_EQ(centre.r, centre.g);
    EXPECT_EQ(centre.g, centre.b);
    auto counts = Histogram(image);
    int greys = 0;
    for (int v = 128; v <= 164; ++v) {
        greys += counts[static_cast<std::uint32_t>(v * 0x010101)];
    }
    EXPECT_GT(greys, 150);
    EXPECT_GT(counts[0x000000], 40);
    EXPECT_GT(counts[0xFFFFFF], 20);
    // Along the diagonal from the corner to the centre: background, white, black, then grey.
    std::vector<std::uint32_t> seen;
    for (int i = 0; i <= 18; ++i) {
        const Rgb p = image.Pixel(1 + i, i);
        const std::uint32_t kind = p == kStatusBackground                                   ? 0
                                   : p == Rgb{255, 255, 255}                                ? 1
                                   : p == Rgb{0, 0, 0}                                      ? 2
                                   : (p.r >= 128 && p.r <= 164 && p.r == p.g && p.g == p.b) ? 3
                                                                                            : 9;
        if (kind != 9 && (seen.empty() || seen.back() != kind)) {
            seen.push_back(kind);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// Icon directory: 6-byte header, then 16 bytes per image.
TEST(Icon, HoldsThirteenImagesOfTheStatedSizesAndDepths) {
    const auto ico = TessaryResources().Find(ResourceKind::Icon, 128);
    ASSERT_GE(ico.size(), 6U + 13 * 16);
    EXPECT_EQ(ico[2], 1);
    ASSERT_EQ(ico[4], 13);
    std::multimap<int, int> found; // bits -> size
    for (std::size_t i = 0; i < 13; ++i) {
        const auto entry = ico.subspan(6 + 16 * i, 16);
        const int size = entry[0] == 0 ? 256 : entry[0];
        const int bits = entry[6] | entry[7] << 8;
        const std::uint32_t length = U32(entry, 8), offset = U32(entry, 12);
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        const auto image = ico.subspan(offset, length);
        found.emplace(bits, size);
        if (size == 256) {
            EXPECT_EQ(bits, 32);
            EXPECT_TRUE(image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G');
            continue;
        }
        EXPECT_EQ(U32(image, 0), 40U);
        EXPECT_EQ(U32(image, 4), static_cast<std::uint32_t>(size));
        EXPECT_EQ(U32(image, 8), static_cast<std::uint32_t>(2 * size)); // image and mask
        EXPECT_EQ(image[14], bits);
        const std::size_t colours = bits == 32 ? 0 : std::size_t{1} << bits;
        const std::size_t stride = (static_cast<std::size_t>(size * bits) + 31) / 32 * 4;
        const std::size_t mask = (static_cast<std::size_t>(size) + 31) / 32 * 4;
        EXPECT_EQ(length, 40 + 4 * colours + (stride + mask) * static_cast<std::size_t>(size));
    }
    const std::multimap<int, int> expected{{4, 16}, {4, 24},  {4, 32},  {4, 48},  {8, 16},  {8, 24},  {8, 32},
                                           {8, 48}, {32, 16}, {32, 24}, {32, 32}, {32, 48}, {32, 256}};
    EXPECT_EQ(found, expected);
}

} // namespace
