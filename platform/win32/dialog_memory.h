#pragma once
// A dialog template in the layout the Win32 dialog manager reads (DLGTEMPLATEEX and its items),
// built in memory from the framework's template data.
#include "platform/framework/dialog_template.h"

#include <cstdint>
#include <vector>

namespace platform::win32 {

// 16-bit words, so the buffer is aligned as the dialog manager needs. Picture statics get no
// text: the framework paints their images itself.
std::vector<std::uint16_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate);

} // namespace platform::win32
