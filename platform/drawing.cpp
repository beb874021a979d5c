#include "platform/drawing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kBytesPerPixel = 3;

std::size_t Offset(int x) {
    return static_cast<std::size_t>(x) * kBytesPerPixel;
}

// One axis of a copy: the first destination coordinate, the matching source one and the run length.
struct Span1 {
    int dst = 0;
    int src = 0;
    int length = 0;
};

// Wide arithmetic: callers may pass any int, and no sum of two of them may overflow.
Span1 ClipCopy(std::int64_t dst, std::int64_t src, std::int64_t length, std::int64_t dstLimit, std::int64_t srcLimit) {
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
        : m_at(srcStart + d * srcLength / dstLength), m_rest(d * srcLength % dstLength), m_whole(srcLength / dstLength),
          m_part(srcLength % dstLength), m_dstLength(dstLength) {}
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

// Copies n bytes between rows that do not overlap. A glyph row (15 bytes) takes two overlapping
// moves inline; a longer row goes to the library, whose wide vector moves beat 16-byte ones.
void CopyRowBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    constexpr std::size_t kHalf = 8;
    if (n < kHalf || n > 2 * kHalf) {
        std::memcpy(to, from, n);
        return;
    }
    std::memcpy(to, from, kHalf);
    std::memcpy(to + n - kHalf, from + n - kHalf, kHalf);
}

// One colour repeated over eight bytes from its blue byte: B G R B G R B G. Composed in a register;
// a 3-byte copy into a word would go through memory and stall. The words are stored as they are,
// so this is the pixels' byte order only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
std::uint64_t RepeatedColour(const std::uint8_t* pixel) {
    const std::uint64_t one = pixel[0] | std::uint64_t{pixel[1]} << 8U | std::uint64_t{pixel[2]} << 16U;
    return one * 0x0001'000001'000001U; // three copies, 24 bits apart: no product bits overlap
}

// Fills pixels [from, to) with one colour, writing nothing outside. Stores 6 bytes apart keep
// their phase, and a last store ends exactly at `to`.
void Fill(std::uint8_t* from, std::uint8_t* to, const std::uint8_t* pixel) {
    const auto n = static_cast<std::size_t>(to - from);
    if (n < 8) {
        for (std::uint8_t* q = from; q != to; q += kBytesPerPixel) {
            std::memcpy(q, pixel, kBytesPerPixel);
        }
        return;
    }
    const std::uint64_t phase0 = RepeatedColour(pixel);
    const std::uint64_t phase1 = phase0 >> 8U | (phase0 >> 16U) << 56U; // G R B G R B G R
    std::memcpy(from, &phase0, 8);
    for (std::size_t at = 6; at + 10 < n; at += 6) { // until the last store covers the rest
        std::memcpy(from + at, &phase0, 8);
    }
    std::memcpy(to - 8, &phase1, 8); // n is a multiple of 3, so n - 8 has phase 1
}

// Bytes that a built row may write past its end.
constexpr std::size_t kOvershoot = 8;

// Whole-number enlargement of a row into a build buffer: each source pixel becomes `factor` pixels.
// Whole 8-byte stores 6 bytes apart keep the colour's phase; the last of a run may spill up to
// kOvershoot bytes past it, into the next run (written after it) or the room after the row.
void EnlargeRow(std::uint8_t* out, const std::uint8_t* in, int srcWidth, int factor) {
    const std::size_t run = Offset(factor);
    for (const std::uint8_t* end = in + Offset(srcWidth); in != end; in += kBytesPerPixel, out += run) {
        const std::uint64_t words = RepeatedColour(in);
        for (std::size_t at = 0; at < run; at += 6) {
            std::memcpy(out + at, &words, 8);
        }
    }
}

// Whole-number enlargement: each source pixel becomes a run of `factor` equal pixels.
void BuildRepeatedRow(std::uint8_t* row, const std::uint8_t* srcRow, int x0, int x1, Rect dst, Rect src, int srcWidth) {
    const std::int64_t factor = dst.width / src.width;
    const bool unclipped = x0 == dst.x && x1 - x0 == dst.width && src.x >= 0 && src.x + src.width <= srcWidth;
    if (unclipped) { // no bounds to watch, one run per source pixel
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

// True when r is not empty and lies wholly inside the image: nothing to clip.
bool WhollyInside(Rect r, const DibImage& image) {
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.width <= image.Width() - r.x &&
           r.height <= image.Height() - r.y;
}

// Copies a rectangle that needs no clipping between two different images, row by row.
void CopyBlock(DibImage& target, Rect dst, const DibImage& source, int sx, int sy) {
    const std::size_t bytes = Offset(dst.width);
    std::uint8_t* to = target.Row(dst.y) + Offset(dst.x);
    const std::uint8_t* from = source.Row(sy) + Offset(sx);
    const std::size_t toStride = target.Stride(), fromStride = source.Stride();
    for (int i = 0; i < dst.height; ++i, to += toStride, from += fromStride) {
        CopyRowBytes(to, from, bytes);
    }
}

// Room for the enlarged rows of one batch. A wider enlargement takes the general path.
constexpr std::size_t kBuiltBytes = 2048;

struct Factors {
    int x = 0, y = 0;
};

// The whole-number factors of an enlargement that needs no clipping and whose target rows fit
// the build buffer; zero where there are none.
Factors WholeFactors(Rect dst, const DibImage& target, Rect src, const DibImage& source) {
    if (!WhollyInside(dst, target) || !WhollyInside(src, source) || Offset(dst.width) > kBuiltBytes) {
        return {};
    }
    const Factors f{dst.width / src.width, dst.height / src.height};
    return f.x * src.width == dst.width && f.y * src.height == dst.height ? f : Factors{};
}

// Writes each of `count` built rows to the `factor` target rows of its block; returns the row after.
std::uint8_t* CopyBlocks(std::uint8_t* out, std::size_t stride, const std::uint8_t* built, std::size_t bytes, int count,
                         int factor) {
    for (int i = 0; i < count; ++i, built += bytes) {
        for (int k = 0; k < factor; ++k, out += stride) {
            CopyRowBytes(out, built, bytes);
        }
    }
    return out;
}

// The renderer's every cell. Each source row is enlarged once, into a small buffer that stays in
// the cache, and then copied to every target row of its block. Built straight into the panel, its
// many narrow stores would miss the cache and fill the store queue; one wide copy per row does not.
// A batch is built whole before any copy reads it, so no copy waits for a store just made.
void Enlarge(DibImage& target, Rect dst, const DibImage& source, Rect src, Factors f) {
    const std::size_t bytes = Offset(dst.width);
    const int perBatch = static_cast<int>(kBuiltBytes / bytes);
    // Not cleared: each row is built before it is read.
    std::array<std::uint8_t, kBuiltBytes + kOvershoot> built; // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::uint8_t* out = target.Row(dst.y) + Offset(dst.x);
    for (int first = 0; first < src.height; first += perBatch) {
        const int count = std::min(perBatch, src.height - first);
        for (int i = 0; i < count; ++i) {
            EnlargeRow(built.data() + bytes * static_cast<std::size_t>(i),
                       source.Row(src.y + first + i) + Offset(src.x), src.width, f.x);
        }
        out = CopyBlocks(out, target.Stride(), built.data(), bytes, count, f.y);
    }
}

} // namespace

bool BitBlt(DibImage& target, Rect dst, const DibImage& source, int sx, int sy) {
    const bool other = &target != &source;
    if (other && WhollyInside(dst, target) && WhollyInside({sx, sy, dst.width, dst.height}, source)) {
        CopyBlock(target, dst, source, sx, sy); // a glyph cell: nothing to clip
        return true;
    }
    const Span1 h = ClipCopy(dst.x, sx, dst.width, target.Width(), source.Width());
    const Span1 v = ClipCopy(dst.y, sy, dst.height, target.Height(), source.Height());
    if (h.length == 0 || v.length == 0) {
        return false;
    }
    if (other) {
        CopyBlock(target, {h.dst, v.dst, h.length, v.length}, source, h.src, v.src);
        return true;
    }
    // Within one image, walk rows in the direction that never reads a row already overwritten.
    const bool upward = v.dst > v.src;
    for (int i = 0; i < v.length; ++i) {
        const int k = upward ? v.length - 1 - i : i;
        std::memmove(target.Row(v.dst + k) + Offset(h.dst), source.Row(v.src + k) + Offset(h.src), Offset(h.length));
    }
    return true;
}

bool StretchBlt(DibImage& target, Rect dst, const DibImage& source, Rect src) {
    if (const Factors f = WholeFactors(dst, target, src, source); f.x > 0 && &target != &source) {
        Enlarge(target, dst, source, src, f);
        return true;
    }
    if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0 || target.IsEmpty() ||
        source.IsEmpty()) {
        return false;
    }
    const bool visible = dst.x < target.Width() && dst.y < target.Height() && std::int64_t{dst.x} + dst.width > 0 &&
                         std::int64_t{dst.y} + dst.height > 0;
    if (!visible) {
        return false;
    }
    if (&target == &source) {
        // Reading pixels this call has already replaced would smear them: work from a copy.
        const DibImage copy = source; // NOLINT(performance-unnecessary-copy-initialization): source is target
        Stretch(target, dst, copy, src);
    } else {
        Stretch(target, dst, source, src);
    }
    return true;
}

} // namespace platform
