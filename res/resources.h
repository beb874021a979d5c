#pragma once
// The program's compiled-in bitmaps (129 panel, 132 glyph sheet, 136 port open, 137 port closed)
// and its icon (128, the .ico file's bytes); 140-147, the module view's run-length panels (see
// render/module_panel.h), which LoadBitmapResource does not read.

#include "platform/resources.h"

const platform::ResourceTable& TessaryResources();
