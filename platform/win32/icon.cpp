// Icons from the bytes of a compiled-in .ico resource. Each image of an .ico file is stored as an
// icon resource stores it, so the system makes the icon from those bytes directly.
#include "platform/win32/icon_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <vector>

namespace platform {
namespace {

struct IconImage {
    int size = 0; // edge in pixels
    int bitCount = 0;
    std::span<const std::uint8_t> bytes;
};

std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

// The images the directory lists whose bytes lie within the file; none for a file that is no icon.
std::vector<IconImage> IconImages(std::span<const std::uint8_t> file) {
    constexpr std::size_t kHeader = 6, kEntry = 16;
    std::vector<IconImage> images;
    if (file.size() < kHeader || Little(file, 0, 2) != 0 || Little(file, 2, 2) != 1) {
        return images;
    }
    const std::size_t count = Little(file, 4, 2);
    for (std::size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= file.size(); ++i) {
        const std::size_t entry = kHeader + i * kEntry;
        const std::size_t length = Little(file, entry + 8, 4);
        const std::size_t offset = Little(file, entry + 12, 4);
        if (offset > file.size() || length > file.size() - offset || length == 0) {
            continue;
        }
        const int width = file[entry] == 0 ? 256 : file[entry];
        images.push_back({width, static_cast<int>(Little(file, entry + 6, 2)), file.subspan(offset, length)});
    }
    return images;
}

HICON MakeIcon(const IconImage& image, int size) {
    // The call takes a writable pointer but only reads.
    auto* const bytes = const_cast<PBYTE>(reinterpret_cast<const BYTE*>(image.bytes.data()));
    return CreateIconFromResourceEx(bytes, static_cast<DWORD>(image.bytes.size()), TRUE, 0x00030000, size, size,
                                    LR_DEFAULTCOLOR);
}

// The image of the wanted size; else the smallest larger one, scaled down as the system scales (at
// 120 DPI the 48-pixel image makes the 40-pixel icon); else the largest; the most colours among equals.
const IconImage* BestImage(const std::vector<IconImage>& images, int size) {
    const auto key = [size](const IconImage& image) {
        const bool larger = image.size >= size;
        return std::tuple(!larger, larger ? image.size : -image.size, -image.bitCount);
    };
    const auto best = std::min_element(images.begin(), images.end(),
                                       [&key](const IconImage& a, const IconImage& b) { return key(a) < key(b); });
    return best != images.end() ? &*best : nullptr;
}

HICON MakeBestIcon(const std::vector<IconImage>& images, int size) {
    const IconImage* const best = BestImage(images, size);
    return best != nullptr ? MakeIcon(*best, size) : nullptr;
}

} // namespace

Icon::Icon() = default;
Icon::~Icon() = default;
Icon::Icon(Icon&&) noexcept = default;
Icon& Icon::operator=(Icon&&) noexcept = default;

Icon Icon::Load(const ResourceTable& resources, int id) {
    Icon loaded;
    const std::vector<IconImage> images = IconImages(resources.Find(ResourceKind::Icon, id));
    const int size = SystemIconSize();
    auto impl = std::make_unique<Impl>();
    for (const IconImage& image : images) {
        if (const HICON probe = MakeIcon(image, image.size)) {
            DestroyIcon(probe);
            ++impl->imageCount;
        }
    }
    impl->icon = MakeBestIcon(images, size);
    // The caption's icon from the image made for its size rather than the large one shrunk.
    impl->smallIcon = MakeBestIcon(images, GetSystemMetrics(SM_CXSMICON));
    if (impl->icon != nullptr) {
        loaded.m_impl = std::move(impl);
    }
    return loaded;
}

bool Icon::IsNull() const {
    return m_impl == nullptr;
}

int Icon::ImageCount() const {
    return m_impl ? m_impl->imageCount : 0;
}

int SystemIconSize() {
    return GetSystemMetrics(SM_CXICON);
}

} // namespace platform
