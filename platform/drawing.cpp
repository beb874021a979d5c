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

// Walks MapBack over consecutive destination offsets with one division at the start, not one per step.
class SourceStepper {
public:
    SourceStepper(std::int64_t d, std::int64_t srcStart, std::int64_t srcLength, std::int64_t dstLength)
        : m_at(srcStart + d * srcLength / dstLength), m_rest(d * srcLength % dstLength),
          m_whole(srcLength / dstLength), m_part(srcLength % dstLength), m_dstLength(dstLength) {}
    std::int64_t At() const { return m_at; }
    void Next() {
        m_at += m_whole;
        m_rest += m_part;
        if (m_rest >= m_dstLength) {
            m_rest -= m_dstLength;
            ++m_at;
        }
    }

private:
    std::int64_t m_at, m_rest;
    const std::int64_t m_whole, m_part, m_dstLength;
};

// Copies n bytes between rows that do not overlap, in 16-byte moves the compiler keeps inline:
// a row of a cell is too short for a library call to pay off.
void CopyRowBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    constexpr std::size_t kChunk = 16;
    if (n < kChunk) {
        std::memcpy(to, from, n);
        return;
    }
    for (std::size_t at = 0; at + kChunk < n; at += kChunk) {
        std::memcpy(to + at, from + at, kChunk);
    }
    std::memcpy(to + n - kChunk, from + n - kChunk, kChunk); // the tail, overlapping the last chunk
}

// Fills pixels [from, to) with one colour. Eight bytes of the repeated colour hold two pixels and
// two thirds; stores 6 bytes apart keep their phase, and a last store ends exactly at `to`.
void Fill(std::uint8_t* from, std::uint8_t* to, const std::uint8_t* pixel) {
    const auto n = static_cast<std::size_t>(to - from);
    if (n < 8) {
        for (std::uint8_t* q = from; q != to; q += kBytesPerPixel) {
            std::memcpy(q, pixel, kBytesPerPixel);
        }
        return;
    }
    const std::uint64_t one = pixel[0] | std::uint64_t{pixel[1]} << 8U | std::uint64_t{pixel[2]} << 16U;
    const std::uint64_t phase0 = one | one << 24U | one << 48U;              // B G R B G R B G
    const std::uint64_t phase1 = phase0 >> 8U | (phase0 >> 16U) << 56U;     // G R B G R B G R
    std::memcpy(from, &phase0, 8);
    for (std::size_t at = 0; at + 8 < n - 8; ) {
        at += 6;
        std::memcpy(from + at, &phase0, 8);
    }
    std::memcpy(to - 8, &phase1, 8); // n is a multiple of 3, so n - 8 has phase 1
}

// Whole-number enlargement: each source pixel becomes a run of `factor` equal pixels.
void BuildRepeatedRow(std::uint8_t* row, const std::uint8_t* srcRow, int x0, int x1, Rect dst, Rect src,
                      int srcWidth) {
    const std::int64_t factor = dst.width / src.width;
    const bool unclipped = x0 == dst.x && x1 - x0 == dst.width && src.x >= 0 && src.x + src.width <= srcWidth;
    if (unclipped) { // the renderer's case: no bounds to watch, one run per source pixel
        const std::size_t run = Offset(static_cast<int>(factor));
        std::uint8_t* out = row + Offset(x0);
        for (const std::uint8_t* in = srcRow + Offset(src.x); in != srcRow + Offset(src.x + src.width);
             in += kBytesPerPixel, out += run) {
            Fill(out, out + run, in);
        }
        return;
    }
    std::int64_t sx = src.x + (x0 - std::int64_t{dst.x}) / factor;
    std::int64_t runEnd = std::min<std::int64_t>(x1, dst.x + (sx - src.x + 1) * factor);
    for (std::int64_t x = x0; x < x1; ++sx) {
        if (sx >= 0 && sx < srcWidth) {
            Fill(row + Offset(static_cast<int>(x)), row + Offset(static_cast<int>(runEnd)),
                 srcRow + Offset(static_cast<int>(sx)));
        }
        x = runEnd;
        runEnd = std::min<std::int64_t>(x1, runEnd + factor);
    }
}

// Fills the target row from the source row for destination columns [x0, x1).
void BuildStretchedRow(std::uint8_t* row, const std::uint8_t* srcRow, int x0, int x1, Rect dst, Rect src,
                       int srcWidth) {
    if (dst.width % src.width == 0) {
        BuildRepeatedRow(row, srcRow, x0, x1, dst, src, srcWidth);
        return;
    }
    SourceStepper sx(x0 - std::int64_t{dst.x}, src.x, src.width, dst.width);
    for (int x = x0; x < x1; ++x, sx.Next()) {
        if (sx.At() >= 0 && sx.At() < srcWidth) {
            std::memcpy(row + Offset(x), srcRow + Offset(static_cast<int>(sx.At())), kBytesPerPixel);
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
    SourceStepper sy(y0 - std::int64_t{dst.y}, src.y, src.height, dst.height);
    for (int y = y0; y < y1; ++y, sy.Next()) {
        if (sy.At() < 0 || sy.At() >= source.Height()) {
            continue;
        }
        std::uint8_t* row = target.Row(y);
        if (wholeRows && sy.At() == builtFrom) {
            CopyRowBytes(row + Offset(x0), built + Offset(x0), Offset(x1 - x0));
            continue;
        }
        BuildStretchedRow(row, source.Row(static_cast<int>(sy.At())), x0, x1, dst, src, source.Width());
        builtFrom = sy.At();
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
    if (&target != &source) {
        for (int i = 0; i < v.length; ++i) {
            CopyRowBytes(target.Row(v.dst + i) + Offset(h.dst), source.Row(v.src + i) + Offset(h.src),
                         Offset(h.length));
        }
        return true;
    }
    // Within one image, walk rows in the direction that never reads a row already overwritten.
    const bool upward = v.dst > v.src;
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
