#pragma once
// Desktop services beyond the dialog itself: opening and saving files the user names, the clipboard, PNG
// pictures, and setting a control's text as if it had been typed. File names are UTF-8
// (platform/file_path.h turns them into paths).
#include "platform/dib_image.h"
#include "platform/file_path.h"
#include "platform/framework/dialog.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file name the user chose in a save dialog owned by the dialog's window (an existing file is
// confirmed there); empty when cancelled, and at once when the program's windows are off screen.
// filter as Qt and Windows show it: "PNG pictures (*.png)". The dialog starts in the folder the
// last save dialog of this run chose, and a name typed without extension gets the filter's first.
std::string AskSaveFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter,
                            std::u16string_view suggestedName);

// The existing file the user chose in an open dialog owned by the dialog's window; empty when
// cancelled, and at once when the program's windows are off screen. The dialog starts in the
// folder the last save dialog of this run chose.
std::string AskOpenFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter);

// The first extension the filter names, without its dot ("png" for "PNG pictures (*.png)"); empty
// when it names none ("All files (*)").
std::u16string FilterExtension(std::u16string_view filter);
// The path with ".extension" added when its file name has none (no dot after the name's first
// character: ".config" has none, "a.b" has one); unchanged when the extension is empty.
std::string WithDefaultExtension(const std::string& path, std::u16string_view extension);
// The folder of a chosen file's path (UTF-8, '/' or on Windows also '\\' between parts); empty
// when the path names no folder.
std::string FolderOfFile(const std::string& path);
// Replaces the rows of a dialog's list box.
void SetListItems(CDialogEx& dialog, int controlId, const std::vector<std::u16string>& items);

void SetClipboardText(std::u16string_view text);

// The image at its own pixels; false when the file cannot be written.
bool SavePng(const DibImage& image, const std::string& path);

// What typing the text into the control would leave there (an edit field or a combo box's edit
// field); a static control shows the text.
void SetControlText(CDialogEx& dialog, int controlId, std::u16string_view text);

} // namespace platform
