#include "platform/drawing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kBytesPerPixel = 3;

std::size_t Offset(int x) { return static_cast<std::size_t>(x) * kBytesPerPixel; }

// One axis of a copy: the first destination coordinate, the matching source one and the run length.
struct Span1 {
    int dst = 0;
    int src = 0;
    int length = 0;
};

// Wide arithmetic: callers may pass any int, and no sum of two of them may overflow.
Span1 ClipCopy(std::int64_t dst, std::int64_t src, std::int64_t length, std::int64_t dstLimit,
               std::int64_t srcLimit) {
    const std::int64_t skip = std::max({std::int64_t{0}, -dst, -src});
    const std::int64_t end = std::min({length, dstLimit - dst, srcLimit - src});
    if (end - skip <= 0) {
        return {};
    }
    return {static_cast<int>(dst + skip), static_cast<int>(src + skip), static_cast<int>(end - skip)};
}

// Source coordinate that nearest-neighbour mapping gives to destination offset d of a length-n run.
std::int64_t MapBack(std::int64_t d, std::int64_t srcStart, std::int64_t srcLength, std::int64_t dstLength) {
    return srcStart + d * srcLength / dstLength;
}

// Fills target row `row` from the source row `srcRow` for destination columns [x0, x1).
void BuildStretchedRow(std::uint8_t* row, const std::uint8_t* srcRow, int x0, int x1, Rect dst, Rect src,
                       int srcWidth) {
    if (dst.width % src.width == 0) {
        // Whole-number enlargement: each source pixel becomes a run of `factor` equal pixels.
        const std::int64_t factor = dst.width / src.width;
        for (std::int64_t x = x0; x < x1;) {
            const std::int64_t sx = src.x + (x - dst.x) / factor;
            const std::int64_t runEnd = std::min<std::int64_t>(x1, dst.x + (sx - src.x + 1) * factor);
            if (sx >= 0 && sx < srcWidth) {
                const std::uint8_t* p = srcRow + Offset(static_cast<int>(sx));
                std::uint8_t* const end = row + Offset(static_cast<int>(runEnd));
                for (std::uint8_t* q = row + Offset(static_cast<int>(x)); q != end; q += kBytesPerPixel) {
                    std::memcpy(q, p, kBytesPerPixel);
                }
            }
            x = runEnd;
        }
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const std::int64_t sx = MapBack(x - std::int64_t{dst.x}, src.x, src.width, dst.width);
        if (sx >= 0 && sx < srcWidth) {
            std::memcpy(row + Offset(x), srcRow + Offset(static_cast<int>(sx)), kBytesPerPixel);
        }
    }
}

void Stretch(DibImage& target, Rect dst, const DibImage& source, Rect src) {
    const int x0 = std::max(dst.x, 0);
    const auto x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{dst.x} + dst.width, target.Width()));
    const int y0 = std::max(dst.y, 0);
    const auto y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{dst.y} + dst.height, target.Height()));
    // A built row is reused for the next target rows that map to the same source row, but only if
    // every one of its pixels came from the source: otherwise it also carries pixels of its own row.
    const bool wholeRows = MapBack(x0 - std::int64_t{dst.x}, src.x, src.width, dst.width) >= 0 &&
                           MapBack(x1 - 1 - std::int64_t{dst.x}, src.x, src.width, dst.width) < source.Width();
    std::int64_t builtFrom = -1;
    const std::uint8_t* built = nullptr;
    for (int y = y0; y < y1; ++y) {
        const std::int64_t sy = MapBack(y - std::int64_t{dst.y}, src.y, src.height, dst.height);
        if (sy < 0 || sy >= source.Height()) {
            continue;
        }
        std::uint8_t* row = target.Row(y);
        if (wholeRows && sy == builtFrom) {
            std::memcpy(row + Offset(x0), built + Offset(x0), Offset(x1 - x0));
            continue;
        }
        BuildStretchedRow(row, source.Row(static_cast<int>(sy)), x0, x1, dst, src, source.Width());
        builtFrom = sy;
        built = row;
    }
}

} // namespace

bool BitBlt(DibImage& target, Rect dst, const DibImage& source, int sx, int sy) {
    const Span1 h = ClipCopy(dst.x, sx, dst.width, target.Width(), source.Width());
    const Span1 v = ClipCopy(dst.y, sy, dst.height, target.Height(), source.Height());
    if (h.length == 0 || v.length == 0) {
        return false;
    }
    // Within one image, walk rows in the direction that never reads a row already overwritten.
    const bool upward = &target == &source && v.dst > v.src;
    for (int i = 0; i < v.length; ++i) {
        const int k = upward ? v.length - 1 - i : i;
        std::memmove(target.Row(v.dst + k) + Offset(h.dst), source.Row(v.src + k) + Offset(h.src),
                     Offset(h.length));
    }
    return true;
}

bool StretchBlt(DibImage& target, Rect dst, const DibImage& source, Rect src) {
    if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0 || target.IsEmpty() ||
        source.IsEmpty()) {
        return false;
    }
    const bool visible = dst.x < target.Width() && dst.y < target.Height() &&
                         std::int64_t{dst.x} + dst.width > 0 && std::int64_t{dst.y} + dst.height > 0;
    if (!visible) {
        return false;
    }
    if (&target == &source) {
        // Reading pixels this call has already replaced would smear them: work from a copy.
        const DibImage copy = source;
        Stretch(target, dst, copy, src);
    } else {
        Stretch(target, dst, source, src);
    }
    return true;
}

} // namespace platform
