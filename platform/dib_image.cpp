#include "platform/dib_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// Far beyond any picture we draw, small enough that no size computation can overflow.
constexpr std::int64_t kMaxSide = 1 << 15;
constexpr std::int64_t kMaxPixelBytes = std::int64_t{1} << 28;

std::uint32_t ReadU32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8U |
           static_cast<std::uint32_t>(d[at + 2]) << 16U | static_cast<std::uint32_t>(d[at + 3]) << 24U;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8U);
}

std::int32_t ReadI32(std::span<const std::uint8_t> d, std::size_t at) {
    const std::uint32_t u = ReadU32(d, at);
    return u <= 0x7FFFFFFFU ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8U));
}

std::size_t StrideFor(std::int64_t width) {
    return static_cast<std::size_t>((width * 3 + 3) / 4 * 4);
}

// Where the info header starts and where the pixels start, or nothing if the framing is broken.
struct Layout {
    std::size_t info = 0;
    std::size_t pixels = 0;
};

std::optional<Layout> FindLayout(std::span<const std::uint8_t> bmp) {
    if (bmp.size() >= kFileHeaderSize && bmp[0] == 'B' && bmp[1] == 'M') {
        const std::uint32_t offset = ReadU32(bmp, 10);
        if (offset < kFileHeaderSize + kInfoHeaderSize || offset > bmp.size()) {
            return std::nullopt;
        }
        return Layout{kFileHeaderSize, offset};
    }
    return Layout{0, kInfoHeaderSize};
}

} // namespace

DibImage DibImage::Create(int width, int height) {
    DibImage image;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return image;
    }
    image.m_width = width;
    image.m_height = height;
    image.m_stride = StrideFor(width);
    image.m_pixels.assign(image.m_stride * static_cast<std::size_t>(height), 0);
    return image;
}

std::optional<DibImage> DibImage::FromBmp(std::span<const std::uint8_t> bmp) {
    const std::optional<Layout> layout = FindLayout(bmp);
    if (!layout || bmp.size() < layout->info + kInfoHeaderSize) {
        return std::nullopt;
    }
    const auto info = bmp.subspan(layout->info);
    const std::int64_t width = ReadI32(info, 4);
    const std::int64_t rawHeight = ReadI32(info, 8);
    const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    const bool shapeOk = ReadU32(info, 0) == kInfoHeaderSize && ReadU16(info, 12) == 1 && ReadU16(info, 14) == 24 &&
                         ReadU32(info, 16) == 0 && ReadU32(info, 32) == 0;
    if (!shapeOk || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    const std::size_t stride = StrideFor(width);
    const auto pixelBytes = static_cast<std::int64_t>(stride) * height;
    if (pixelBytes > kMaxPixelBytes || layout->pixels > bmp.size() ||
        bmp.size() - layout->pixels < static_cast<std::size_t>(pixelBytes)) {
        return std::nullopt;
    }
    DibImage image = Create(static_cast<int>(width), static_cast<int>(height));
    const bool bottomUp = rawHeight > 0;
    for (int y = 0; y < image.m_height; ++y) {
        const auto stored = static_cast<std::size_t>(bottomUp ? image.m_height - 1 - y : y);
        std::memcpy(image.Row(y), bmp.data() + layout->pixels + stored * stride, stride);
    }
    return image;
}

std::vector<std::uint8_t> DibImage::ToBmpResource() const {
    std::vector<std::uint8_t> out;
    if (IsEmpty()) {
        return out;
    }
    out.reserve(kInfoHeaderSize + m_pixels.size());
    PutU32(out, kInfoHeaderSize);
    PutU32(out, static_cast<std::uint32_t>(m_width));
    PutU32(out, static_cast<std::uint32_t>(m_height));
    PutU16(out, 1);  // planes
    PutU16(out, 24); // bits per pixel
    PutU32(out, 0);  // uncompressed
    PutU32(out, static_cast<std::uint32_t>(m_pixels.size()));
    for (int field = 0; field < 4; ++field) {
        PutU32(out, 0); // resolution x and y unspecified, no colour table
    }
    for (int y = m_height - 1; y >= 0; --y) {
        out.insert(out.end(), Row(y), Row(y) + m_stride);
    }
    return out;
}

std::vector<std::uint8_t> DibImage::ToBmpFile() const {
    std::vector<std::uint8_t> resource = ToBmpResource();
    if (resource.empty()) {
        return resource;
    }
    std::vector<std::uint8_t> out{'B', 'M'};
    out.reserve(kFileHeaderSize + resource.size());
    PutU32(out, static_cast<std::uint32_t>(kFileHeaderSize + resource.size()));
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    out.insert(out.end(), resource.begin(), resource.end());
    return out;
}

Rgb DibImage::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return {};
    }
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
    return {p[2], p[1], p[0]};
}

void DibImage::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

} // namespace platform
