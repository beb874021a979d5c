#pragma once
// An icon with all its images, read from the bytes of a compiled-in .ico resource.
#include "platform/resources.h"

#include <memory>

namespace platform {

class Icon {
public:
    Icon();
    ~Icon();
    Icon(Icon&&) noexcept;
    Icon& operator=(Icon&&) noexcept;
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    // A null icon when the resource is missing or unreadable.
    static Icon Load(const ResourceTable& resources, int id);
    bool IsNull() const;
    int ImageCount() const;

    struct Impl;
    const Impl* Get() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

// The edge of a large (window) icon in pixels.
int SystemIconSize();

} // namespace platform
