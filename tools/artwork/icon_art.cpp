#include "tools/artwork/icon_art.h"

#include "tools/artwork/png_writer.h"
#include "tools/artwork/raster.h"

#include <array>
#include <string_view>

namespace artwork {
namespace {

// Our own 5 x 7 capitals, leftmost dot first.
struct Letter {
    std::array<std::string_view, 7> rows;
};
constexpr Letter kLetterL{{"#....", "#....", "#....", "#....", "#....", "#....", "#####"}};
constexpr Letter kLetterC{{".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}};
constexpr Letter kLetterD{{"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}};

struct Block {
    double left = 0;
    double top = 0;
    double side = 0;
    Colour colour;
    const Letter* letter = nullptr;
};

// In units of the icon's side: two blocks side by side, a third resting on them.
const std::array<Block, 3> kBlocks{{
    {0.03, 0.52, 0.45, {214, 38, 38}, &kLetterL},
    {0.52, 0.52, 0.45, {36, 84, 214}, &kLetterD},
    {0.275, 0.05, 0.45, {44, 168, 52}, &kLetterC},
}};

struct Sample {
    Colour colour;
    double alpha = 0;
};

bool OnLetter(const Block& block, double u, double v) {
    // The letter takes the middle of the face: 5 x 7 dots in a 0.5 x 0.62 box.
    const double lx = (u - 0.25) / 0.5 * 5.0, ly = (v - 0.19) / 0.62 * 7.0;
    if (lx < 0 || ly < 0 || lx >= 5.0 || ly >= 7.0) {
        return false;
    }
    return block.letter->rows[static_cast<std::size_t>(ly)][static_cast<std::size_t>(lx)] == '#';
}

Colour BlockFace(const Block& block, double u, double v, double edge) {
    // Lighter at the top, darker at the bottom, a darker border, and a soft gloss in the upper half.
    Colour c = Mix(Mix(block.colour, {255, 255, 255}, 0.25), Mix(block.colour, {0, 0, 0}, 0.3), v);
    if (edge > -0.035) {
        c = Mix(c, {0, 0, 0}, 0.45);
    }
    const double gx = (u - 0.5) / 0.42, gy = (v - 0.22) / 0.16;
    if (gx * gx + gy * gy < 1.0) {
        c = Mix(c, {255, 255, 255}, 0.45 * (1.0 - gy * gy));
    }
    if (OnLetter(block, u, v)) {
        c = {255, 255, 255};
    }
    return c;
}

Sample SampleAt(Point p) {
    Sample s;
    for (const Block& block : kBlocks) {
        const double edge = RoundedRectDistance(p, block.left, block.top, block.left + block.side,
                                                block.top + block.side, block.side * 0.16) /
                            block.side;
        if (edge <= 0) {
            s = {BlockFace(block, (p.x - block.left) / block.side, (p.y - block.top) / block.side, edge), 1.0};
        }
    }
    return s;
}

std::array<std::uint8_t, 4> RenderPixel(int x, int y, int size) {
    const int n = size >= 128 ? 4 : 8;
    Colour sum;
    double alpha = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const Sample s = SampleAt({(x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size});
            sum = {sum.r + s.colour.r * s.alpha, sum.g + s.colour.g * s.alpha, sum.b + s.colour.b * s.alpha};
            alpha += s.alpha;
        }
    }
    if (alpha == 0) {
        return {0, 0, 0, 0};
    }
    return {ToByte(sum.r / alpha), ToByte(sum.g / alpha), ToByte(sum.b / alpha), ToByte(alpha * 255.0 / (n * n))};
}

void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8U));
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t v) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

using Palette = std::vector<Colour>;

// Sixteen colours chosen for this picture: the three block colours in three shades, greys, white.
Palette SixteenColours() {
    return {{0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {120, 20, 20}, {214, 38, 38},
            {240, 130, 130}, {24, 96, 28},    {44, 168, 52},   {140, 220, 140}, {20, 46, 120}, {36, 84, 214},
            {140, 170, 245}, {64, 64, 64},    {170, 60, 60},   {60, 60, 170}};
}

// A 6 x 6 x 6 colour cube and forty greys.
Palette TwoHundredFiftySixColours() {
    Palette p;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                p.push_back({r * 51.0, g * 51.0, b * 51.0});
            }
        }
    }
    for (int i = 0; i < 40; ++i) {
        const double v = 3.0 + i * 6.3;
        p.push_back({v, v, v});
    }
    return p;
}

std::uint8_t Nearest(const Palette& palette, const std::uint8_t* rgba) {
    std::size_t best = 0;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const double dr = palette[i].r - rgba[0], dg = palette[i].g - rgba[1], db = palette[i].b - rgba[2];
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The AND mask: one bit per pixel, set where the picture is transparent; rows bottom-up, 32-bit padded.
void PutMask(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& rgba, int size) {
    const std::size_t stride = static_cast<std::size_t>((size + 31) / 32) * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < size; ++x) {
            if (rgba[static_cast<std::size_t>(y * size + x) * 4 + 3] < 128) {
                row[static_cast<std::size_t>(x / 8)] |=
                    static_cast<std::uint8_t>(0x80U >> static_cast<unsigned>(x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

void PutInfoHeader(std::vector<std::uint8_t>& out, int size, unsigned bits, std::size_t colours) {
    PutU32(out, 40);
    PutU32(out, static_cast<std::size_t>(size));
    PutU32(out, static_cast<std::size_t>(size) * 2); // the image and its mask
    PutU16(out, 1);
    PutU16(out, bits);
    for (int field = 0; field < 3; ++field) {
        PutU32(out, 0); // uncompressed, size and resolution left to the reader
    }
    PutU32(out, 0);
    PutU32(out, colours);
    PutU32(out, 0);
}

std::vector<std::uint8_t> IndexedImage(const std::vector<std::uint8_t>& rgba, int size, unsigned bits,
                                       const Palette& palette) {
    std::vector<std::uint8_t> out;
    PutInfoHeader(out, size, bits, palette.size());
    for (const Colour& c : palette) {
        const std::array<std::uint8_t, 4> entry{ToByte(c.b), ToByte(c.g), ToByte(c.r), 0};
        out.insert(out.end(), entry.begin(), entry.end());
    }
    const std::size_t stride = (static_cast<std::size_t>(size) * bits + 31) / 32 * 4;
    const unsigned perByte = 8 / bits;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* px = &rgba[static_cast<std::size_t>(y * size + x) * 4];
            const std::uint8_t index = px[3] < 128 ? 0 : Nearest(palette, px);
            const unsigned shift = bits * (perByte - 1 - static_cast<unsigned>(x) % perByte);
            row[static_cast<std::size_t>(x) / perByte] |= static_cast<std::uint8_t>(index << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    PutMask(out, rgba, size);
    return out;
}

std::vector<std::uint8_t> TrueColourImage(const std::vector<std::uint8_t>& rgba, int size) {
    std::vector<std::uint8_t> out;
    PutInfoHeader(out, size, 32, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* px = &rgba[static_cast<std::size_t>(y * size + x) * 4];
            const std::array<std::uint8_t, 4> bgra{px[2], px[1], px[0], px[3]};
            out.insert(out.end(), bgra.begin(), bgra.end());
        }
    }
    PutMask(out, rgba, size);
    return out;
}

struct IconImage {
    int size;
    unsigned bits;
    std::size_t colours;
    std::vector<std::uint8_t> data;
};

std::vector<IconImage> AllImages() {
    static constexpr std::array<int, 4> kSizes{16, 24, 32, 48};
    std::vector<IconImage> images;
    images.reserve(3 * kSizes.size() + 1);
    const Palette sixteen = SixteenColours();
    const Palette full = TwoHundredFiftySixColours();
    for (const int size : kSizes) {
        images.push_back({size, 4, 16, IndexedImage(RenderIconRgba(size), size, 4, sixteen)});
    }
    for (const int size : kSizes) {
        images.push_back({size, 8, 0, IndexedImage(RenderIconRgba(size), size, 8, full)});
    }
    for (const int size : kSizes) {
        images.push_back({size, 32, 0, TrueColourImage(RenderIconRgba(size), size)});
    }
    images.push_back({256, 32, 0, EncodePng(256, 256, PngFormat::Rgba, RenderIconRgba(256))});
    return images;
}

} // namespace

std::vector<std::uint8_t> RenderIconRgba(int size) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::array<std::uint8_t, 4> px = RenderPixel(x, y, size);
            rgba.insert(rgba.end(), px.begin(), px.end());
        }
    }
    return rgba;
}

std::vector<std::uint8_t> BuildIcon() {
    const std::vector<IconImage> images = AllImages();
    std::vector<std::uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 1); // an icon, not a cursor
    PutU16(out, static_cast<unsigned>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (const IconImage& image : images) {
        out.push_back(static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size));
        out.push_back(static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size));
        out.push_back(static_cast<std::uint8_t>(image.colours));
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, image.bits);
        PutU32(out, image.data.size());
        PutU32(out, offset);
        offset += image.data.size();
    }
    for (const IconImage& image : images) {
        out.insert(out.end(), image.data.begin(), image.data.end());
    }
    return out;
}

} // namespace artwork
