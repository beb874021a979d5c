#pragma once
// Resources compiled into the program, found by kind and id.

#include "platform/dib_image.h"

#include <cstdint>
#include <span>

namespace platform {

enum class ResourceKind { Bitmap, Icon };

struct ResourceEntry {
    ResourceKind kind;
    int id;
    std::span<const std::uint8_t> data;
};

class ResourceTable {
public:
    explicit ResourceTable(std::span<const ResourceEntry> entries) : m_entries(entries) {}
    // Empty span when there is no such resource.
    std::span<const std::uint8_t> Find(ResourceKind kind, int id) const;
    // The bitmap as a 24-bit image at its own size; an empty image when missing or unreadable.
    DibImage LoadBitmapResource(int id) const;

private:
    std::span<const ResourceEntry> m_entries;
};

} // namespace platform
