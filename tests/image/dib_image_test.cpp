#include "platform/dib_image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::DibImage;
using platform::Rgb;

// A 3 x 2 image with a distinct colour at every pixel.
DibImage Sample() {
    DibImage image = DibImage::Create(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.SetPixel(x, y,
                           Rgb{static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(100 + y),
                               static_cast<std::uint8_t>(200 + x + y)});
        }
    }
    return image;
}

void PutU32(std::vector<std::uint8_t>& bmp, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

TEST(DibImage, CreateGivesPaddedRowsOfBlack) {
    const DibImage image = DibImage::Create(5, 3);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.Stride(), 16U); // 15 bytes of pixels and one fill byte
    EXPECT_EQ(image.Bits().size(), 48U);
    EXPECT_EQ(image.Pixel(4, 2), (Rgb{0, 0, 0}));
}

TEST(DibImage, ImpossibleSizesGiveTheEmptyImage) {
    for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {1 << 20, 1}, {1, 1 << 20}}) {
        EXPECT_TRUE(DibImage::Create(w, h).IsEmpty()) << w << " x " << h;
    }
}

TEST(DibImage, PixelsAreBlueGreenRedTopDown) {
    DibImage image = DibImage::Create(2, 2);
    image.SetPixel(1, 0, Rgb{1, 2, 3});
    const std::uint8_t* row0 = image.Row(0);
    EXPECT_EQ(row0[3], 3);
    EXPECT_EQ(row0[4], 2);
    EXPECT_EQ(row0[5], 1);
    EXPECT_EQ(image.Pixel(1, 0), (Rgb{1, 2, 3}));
}

TEST(DibImage, OutsideReadsBlackAndWritesNothing) {
    DibImage image = Sample();
    const DibImage before = image;
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
        image.SetPixel(x, y, Rgb{9, 9, 9});
        EXPECT_EQ(image.Pixel(x, y), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(image, before);
}

TEST(DibImage, ResourceLayoutIsInfoHeaderThenRowsBottomUp) {
    const std::vector<std::uint8_t> bmp = Sample().ToBmpResource();
    ASSERT_EQ(bmp.size(), 40U + 2 * 12);
    EXPECT_EQ(bmp[0], 40);
    EXPECT_EQ(bmp[4], 3);   // width
    EXPECT_EQ(bmp[8], 2);   // height, positive: bottom-up
    EXPECT_EQ(bmp[14], 24); // bits per pixel
    // The first stored row is the bottom row: pixel (0, 1) is B=201 G=101 R=1.
    EXPECT_EQ(bmp[40], 201);
    EXPECT_EQ(bmp[41], 101);
    EXPECT_EQ(bmp[42], 1);
}

TEST(DibImage, RoundTripsByteForByteWithAndWithoutFileHeader) {
    const DibImage image = Sample();
    const std::vector<std::uint8_t> file = image.ToBmpFile();
    const std::vector<std::uint8_t> resource = image.ToBmpResource();
    ASSERT_EQ(file.size(), resource.size() + 14);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[10], 54); // pixels right after the two headers
    for (const auto& bytes : {file, resource}) {
        const auto loaded = DibImage::FromBmp(bytes);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, image);
        EXPECT_EQ(loaded->ToBmpFile(), file);
    }
}

TEST(DibImage, FillBytesAsStoredSurviveTheRoundTrip) {
    std::vector<std::uint8_t> bmp = Sample().ToBmpResource();
    bmp[40 + 9] = 0xAB; // the fill byte after the three pixels of the first stored row
    bmp[40 + 23] = 0xCD;
    const auto loaded = DibImage::FromBmp(bmp);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ToBmpResource(), bmp);
}

TEST(DibImage, TopDownDataLoadsTheRightWayUp) {
    std::vector<std::uint8_t> bmp = Sample().ToBmpResource();
    PutU32(bmp, 8, static_cast<std::uint32_t>(-2));
    const auto loaded = DibImage::FromBmp(bmp);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Pixel(0, 0), Sample().Pixel(0, 1)); // the first stored row is now the top
}

struct Malformed {
    const char* what;
    std::size_t at; // where to write `value` into a good resource (or the new size when `truncate`)
    std::uint32_t value;
    bool truncate = false;
};

// Test names show the case, not its bytes.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.what;
}

class DibImageRejects : public testing::TestWithParam<Malformed> {};

TEST_P(DibImageRejects, MalformedData) {
    std::vector<std::uint8_t> bmp = Sample().ToBmpResource();
    if (GetParam().truncate) {
        bmp.resize(GetParam().at);
    } else {
        PutU32(bmp, GetParam().at, GetParam().value);
    }
    EXPECT_FALSE(DibImage::FromBmp(bmp));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DibImageRejects,
    testing::Values(Malformed{"empty", 0, 0, true}, Malformed{"header cut short", 39, 0, true},
                    Malformed{"last row cut short", 63, 0, true}, Malformed{"header size 12", 0, 12},
                    Malformed{"header size 124", 0, 124}, Malformed{"zero width", 4, 0},
                    Malformed{"negative width", 4, 0xFFFFFFFF}, Malformed{"zero height", 8, 0},
                    Malformed{"most negative height", 8, 0x80000000}, Malformed{"huge width", 4, 0x7FFFFFFF},
                    Malformed{"width overflowing the size", 4, 0x55555556}, Malformed{"huge height", 8, 0x40000000},
                    Malformed{"two planes and 24 bits", 12, 0x00180002}, Malformed{"8 bits", 12, 0x00080001},
                    Malformed{"32 bits", 12, 0x00200001}, Malformed{"run-length coded", 16, 1},
                    Malformed{"bit fields", 16, 3}, Malformed{"colour table", 32, 2}),
    [](const auto& param_info) {
        std::string name = param_info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(DibImage, RejectsFileHeadersPointingOutside) {
    std::vector<std::uint8_t> bmp = Sample().ToBmpFile();
    for (const std::uint32_t offset : {0U, 53U, 1000U, 0xFFFFFFFFU}) {
        PutU32(bmp, 10, offset);
        EXPECT_FALSE(DibImage::FromBmp(bmp)) << offset;
    }
    PutU32(bmp, 10, 56); // pixels start two bytes later: the last row is two bytes short
    EXPECT_FALSE(DibImage::FromBmp(bmp));
}

TEST(DibImage, EmptyImageWritesNothing) {
    EXPECT_TRUE(DibImage{}.ToBmpResource().empty());
    EXPECT_TRUE(DibImage{}.ToBmpFile().empty());
}

} // namespace
