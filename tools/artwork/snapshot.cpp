#include "tools/artwork/snapshot.h"

#include "tools/artwork/png_writer.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace artwork {

namespace {

std::vector<std::uint8_t> ToRgb(const platform::DibImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * 3);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const platform::Rgb p = image.Pixel(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    }
    return rgb;
}

} // namespace

bool WritePng(const platform::DibImage& image, const char* path) {
    const std::vector<std::uint8_t> png = EncodePng(image.Width(), image.Height(), PngFormat::Rgb, ToRgb(image));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return !png.empty() && static_cast<bool>(out);
}

} // namespace artwork
