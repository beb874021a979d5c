#include "platform/resources.h"

#include <algorithm>

namespace platform {

std::span<const std::uint8_t> ResourceTable::Find(ResourceKind kind, int id) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const ResourceEntry& entry) { return entry.kind == kind && entry.id == id; });
    return it == m_entries.end() ? std::span<const std::uint8_t>{} : it->data;
}

DibImage ResourceTable::LoadBitmapResource(int id) const {
    const std::span<const std::uint8_t> data = Find(ResourceKind::Bitmap, id);
    if (data.empty()) {
        return {};
    }
    std::optional<DibImage> image = DibImage::FromBmp(data);
    return image ? std::move(*image) : DibImage{};
}

} // namespace platform
