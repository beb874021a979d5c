#include "res/resources.h"

#include "res/embedded.h"

#include <array>

const platform::ResourceTable& TessaryResources() {
    using platform::ResourceKind;
    static const std::array<platform::ResourceEntry, 5> kEntries{{
        {ResourceKind::Icon, 128, tessary_res::kIcon},
        {ResourceKind::Bitmap, 129, tessary_res::kPanel},
        {ResourceKind::Bitmap, 132, tessary_res::kGlyphSheet},
        {ResourceKind::Bitmap, 136, tessary_res::kPortOpen},
        {ResourceKind::Bitmap, 137, tessary_res::kPortClosed},
    }};
    static const platform::ResourceTable kTable{kEntries};
    return kTable;
}
