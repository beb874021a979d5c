#pragma once
// The Win32 headers the layer uses, in the order they need: <windows.h> before those that build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
// clang-format on
