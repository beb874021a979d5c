#pragma once
// Desktop services beyond the dialog itself: saving files the user names, the clipboard, PNG
// pictures, and setting a control's text as if it had been typed. File names are UTF-8
// (platform/file_path.h turns them into paths).
#include "platform/dib_image.h"
#include "platform/file_path.h"
#include "platform/framework/dialog.h"

#include <string>
#include <string_view>

namespace platform {

// The file name the user chose in a save dialog owned by the dialog's window (an existing file is
// confirmed there); empty when cancelled, and at once when the program's windows are off screen.
// filter as Qt and Windows show it: "PNG pictures (*.png)".
std::string AskSaveFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter,
                            std::u16string_view suggestedName);

void SetClipboardText(std::u16string_view text);

// The image at its own pixels; false when the file cannot be written.
bool SavePng(const DibImage& image, const std::string& path);

// What typing the text into the control would leave there (an edit field or a combo box's edit field).
void SetControlText(CDialogEx& dialog, int controlId, std::u16string_view text);

} // namespace platform
