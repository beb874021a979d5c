#include "res/resources.h"

#include "res/embedded.h"

#include <array>

const platform::ResourceTable& TessaryResources() {
    using platform::ResourceKind;
    static const std::array<platform::ResourceEntry, 13> kEntries{{
        {ResourceKind::Icon, 128, tessary_res::kIcon},
        {ResourceKind::Bitmap, 129, tessary_res::kPanel},
        {ResourceKind::Bitmap, 132, tessary_res::kGlyphSheet},
        {ResourceKind::Bitmap, 136, tessary_res::kPortOpen},
        {ResourceKind::Bitmap, 137, tessary_res::kPortClosed},
        {ResourceKind::Bitmap, 140, tessary_res::kModulePanel16x2},
        {ResourceKind::Bitmap, 141, tessary_res::kModulePanel8x2},
        {ResourceKind::Bitmap, 142, tessary_res::kModulePanel16x1},
        {ResourceKind::Bitmap, 143, tessary_res::kModulePanel20x2},
        {ResourceKind::Bitmap, 144, tessary_res::kModulePanel24x2},
        {ResourceKind::Bitmap, 145, tessary_res::kModulePanel40x2},
        {ResourceKind::Bitmap, 146, tessary_res::kModulePanel16x4},
        {ResourceKind::Bitmap, 147, tessary_res::kModulePanel20x4},
    }};
    static const platform::ResourceTable kTable{kEntries};
    return kTable;
}
