#pragma once
// A 24-bit device-independent image: blue-green-red pixels, rows padded to 4 bytes,
// held top-down in memory; read from and written to BMP data (rows bottom-up on disk).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class DibImage {
public:
    DibImage() = default;                          // the empty image: every drawing operation accepts it without effect
    static DibImage Create(int width, int height); // filled with black; empty for a non-positive or huge size
    // BMP data: BITMAPFILEHEADER optional, 40-byte info header, 24 bits, biCompression 0, no colour
    // table. Nothing for data that is malformed, truncated or of an unsupported kind.
    static std::optional<DibImage> FromBmp(std::span<const std::uint8_t> bmp);
    // BMP data without the file header (as a bitmap resource holds it) or with it (as a .bmp file does).
    // Rows are written bottom-up with their fill bytes as held, so a loaded image writes back byte for byte.
    std::vector<std::uint8_t> ToBmpResource() const;
    std::vector<std::uint8_t> ToBmpFile() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    std::size_t Stride() const { return m_stride; }

    // Outside the image Pixel reads black and SetPixel does nothing.
    Rgb Pixel(int x, int y) const;
    void SetPixel(int x, int y, Rgb colour);
    std::uint8_t* Row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_stride; }
    const std::uint8_t* Row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_stride; }
    std::span<const std::uint8_t> Bits() const { return m_pixels; }

    friend bool operator==(const DibImage&, const DibImage&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    std::vector<std::uint8_t> m_pixels; // top-down, m_stride bytes per row
};

} // namespace platform
