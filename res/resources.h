#pragma once
// The program's compiled-in bitmaps (129 panel, 132 glyph sheet, 136 port open, 137 port closed)
// and its icon (128, the .ico file's bytes).

#include "platform/resources.h"

const platform::ResourceTable& TessaryResources();
