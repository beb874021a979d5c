#include "tools/artwork/png_writer.h"

#include <zlib.h>

#include <array>
#include <string_view>

namespace artwork {
namespace {

void PutU32Be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    PutU32Be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutU32Be(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(size);
    return packed;
}

} // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, PngFormat format, std::span<const std::uint8_t> pixels) {
    const std::size_t channels = format == PngFormat::Rgba ? 4 : 3;
    if (width <= 0 || height <= 0) {
        return {};
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    if (pixels.size() != rowBytes * static_cast<std::size_t>(height)) {
        return {};
    }
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        raw.push_back(0); // filter: none
        const auto row = pixels.subspan(y * rowBytes, rowBytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<std::uint8_t> header;
    PutU32Be(header, static_cast<std::uint32_t>(width));
    PutU32Be(header, static_cast<std::uint32_t>(height));
    const std::array<std::uint8_t, 5> tail{8, static_cast<std::uint8_t>(format == PngFormat::Rgba ? 6 : 2), 0, 0, 0};
    header.insert(header.end(), tail.begin(), tail.end());

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", Compress(raw));
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace artwork
