#pragma once
// A modal dialog built from a DialogTemplate, with the services the core asks of a window.
// Derived dialogs route messages through their message map (OnWndMsg) and exchange data in
// DoDataExchange; everything toolkit-specific stays behind Impl.
#include "platform/dib_image.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"
#include "platform/framework/icon.h"
#include "platform/framework/message_map.h"
#include "platform/resources.h"
#include "platform/window_services.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CDialogEx;
class CDataExchange;

// A picture control bound to a member: attached by the first data exchange.
class CStatic {
public:
    bool IsAttached() const { return m_owner != nullptr; }
    int ControlId() const { return m_id; }
    // The control shows this very image from now on; false when not attached.
    bool SetBitmap(const DibImage& image);

private:
    friend class CDataExchange;
    friend class CDialogEx;
    CDialogEx* m_owner = nullptr;
    int m_id = 0;
};

// The window's system menu: Close, then what the program appends.
class CSystemMenu {
public:
    struct Item {
        unsigned id = 0; // 0 for a separator
        std::u16string text;
        bool checkable = false;
        bool checked = false;
        bool enabled = true; // false: shown greyed, cannot be chosen
        bool IsSeparator() const { return id == 0; }
    };
    CSystemMenu();
    void AppendSeparator();
    void AppendString(unsigned id, std::u16string_view text);
    // An item that shows a check mark while checked.
    void AppendCheckItem(unsigned id, std::u16string_view text, bool checked);
    // Sets the check mark of the checkable item with that id; false when there is none.
    bool CheckItem(unsigned id, bool checked);
    // Greys the item with that id out (false) or offers it again; false when there is none.
    bool EnableItem(unsigned id, bool enabled);
    // The item with that id; null when there is none.
    const Item* Find(unsigned id) const;
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

class CDialogEx : public virtual IWindowServices {
public:
    CDialogEx(const DialogTemplate& dialogTemplate, const ResourceTable& resources);
    virtual ~CDialogEx();
    CDialogEx(const CDialogEx&) = delete;
    CDialogEx& operator=(const CDialogEx&) = delete;

    // Creates the window, runs it until EndDialog, destroys it. kIdOk, kIdCancel or what EndDialog got.
    int DoModal();
    void EndDialog(int result);
    bool HasWindow() const;
    const DialogTemplate& Template() const { return m_template; }

    // Routes a message as the window does: message map first, then the base handling.
    void SendWindowMessage(const WindowMessage& message);

    void InvalidateWindow() override;
    void SetPictureImage(int controlId, const DibImage& image) override;
    void SetTimer(int timerId, int periodMs) override;
    void KillTimer(int timerId) override;
    void ShowMessage(std::u16string_view text) override;
    void UpdateData(bool saveAndValidate) override;

    // Null when there is no window or it has no system menu.
    CSystemMenu* GetSystemMenu();
    void SetIcon(const Icon& icon, bool bigIcon);
    // The window's title bar text; does nothing without a window.
    void SetCaption(std::u16string_view caption);
    bool IsIconic() const;
    PixelRect ClientRect() const;
    // Sizes the window so that the control fits in it with the margin it has on its left, at
    // least at the template's size: it grows for a larger control and shrinks back for a smaller.
    void FitWindowToControl(int controlId);
    // The picture control shows each pixel of its image as a zoom x zoom block of device pixels
    // (nearest neighbour; below 1 counts as 1) and takes that size, for every image it is given.
    void SetPictureZoom(int controlId, int zoom);
    // The desktop's scale (device pixels per unit of the window's layout) rounded down, at least 1.
    int WholeDisplayScale() const;

    // Toolkit side: the window this dialog is showing, if any.
    struct Impl;
    Impl& GetImpl() { return *m_impl; }

protected:
    // Base: adds the initialisation data's items, then exchanges members -> controls.
    // True: the first visible, enabled tab stop gets the focus.
    virtual bool OnInitDialog();
    // Base: controls -> members, then ends with kIdOk.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange& exchange);
    // The derived class's message map; false when it has no entry.
    virtual bool OnWndMsg(const WindowMessage& message);

    // Default processing of the messages a map may take.
    void OnSysCommand(unsigned id, std::intptr_t param);
    void OnTimer(int timerId);
    void OnPaint();

private:
    void DefaultHandling(const WindowMessage& message);
    void RegisterAttached(CStatic& control);
    friend class CDataExchange;

    const DialogTemplate& m_template;
    const ResourceTable& m_resources;
    std::unique_ptr<Impl> m_impl;
};

// One run of DoDataExchange, in one direction.
class CDataExchange {
public:
    CDataExchange(CDialogEx& dialog, bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_dialog(dialog) {}

    const bool m_bSaveAndValidate;

    void Control(int controlId, CStatic& control);
    void ComboString(int controlId, std::u16string& value);
    void ListString(int controlId, std::u16string& value);

private:
    CDialogEx& m_dialog;
};

inline void DDX_Control(CDataExchange& exchange, int controlId, CStatic& control) {
    exchange.Control(controlId, control);
}
inline void DDX_CBString(CDataExchange& exchange, int controlId, std::u16string& value) {
    exchange.ComboString(controlId, value);
}
inline void DDX_LBString(CDataExchange& exchange, int controlId, std::u16string& value) {
    exchange.ListString(controlId, value);
}

// Drawing inside OnPaint; does nothing outside a paint.
class CPaintDC {
public:
    explicit CPaintDC(CDialogEx& dialog) : m_dialog(dialog) {}
    // Fills the client area with the window background, as a minimised window's icon background.
    void EraseIconBackground();
    void DrawIcon(int x, int y, const Icon& icon);

private:
    CDialogEx& m_dialog;
};

// Whether text begins with prefix, case ignored (ASCII and Latin-1) as the system's boxes match.
bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix);
// The index of the first item that begins with prefix, case ignored (ASCII and Latin-1); -1 if none.
int FindStringPrefix(const std::vector<std::u16string>& items, std::u16string_view prefix);
// Where a sorted list box or combo box inserts text: after every item that sorts before or equal to it.
std::size_t SortedInsertPosition(const std::vector<std::u16string>& items, std::u16string_view text);

} // namespace platform
