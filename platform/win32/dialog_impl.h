#pragma once
// The Win32 side of CDialogEx: the dialog window the dialog manager made, its pictures, its system
// menu and the paint in progress.
#include "platform/framework/dialog.h"
#include "platform/win32/windows_api.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

struct platform::CDialogEx::Impl {
    explicit Impl(CDialogEx& owner) : m_owner(owner) {}

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void SetUpControls();
    void ExecuteDialogInit();
    // Appends to the real system menu what the program added to m_systemMenu since the last time.
    void SyncSystemMenu();
    // What a picture control paints: the very image it was given, each pixel a zoom x zoom block.
    struct Picture {
        const DibImage* image = nullptr;
        int zoom = 1;
    };
    // The control paints this very image from now on, at the image's size times its zoom.
    void ShowPicture(HWND control, const DibImage* image);
    HWND Control(int controlId) const;
    // Forgets the window that is gone and everything that belonged to it.
    void Reset();

    CDialogEx& m_owner;
    HWND m_window = nullptr;
    std::map<HWND, Picture> m_pictures;
    std::vector<std::unique_ptr<DibImage>> m_templateImages;
    std::vector<std::unique_ptr<Icon>> m_templateIcons;
    std::optional<CSystemMenu> m_systemMenu;
    std::size_t m_systemMenuSynced = 0;
    std::vector<CStatic*> m_attached;
    HDC m_paintDc = nullptr;
    HICON m_bigIcon = nullptr; // the cursor while the minimised window is dragged
};

namespace platform::win32 {
// For tests: the window a dialog shows right now (null when none).
HWND WindowOf(CDialogEx& dialog);
} // namespace platform::win32
