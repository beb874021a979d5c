#pragma once
// The Qt side of CDialogEx: the window, its controls and the per-window state.
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_units.h"

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform::qt {

// A bitmap static: shows the very image it was given, one image pixel on one device pixel (on a
// scaled desktop its logical size shrinks by the scale), or on a block of zoom x zoom device
// pixels. It paints from a copy in the toolkit's native pixel format at that zoom, brought up to
// date row by row when the image changed.
class PictureControl : public QWidget {
public:
    explicit PictureControl(QWidget* parent) : QWidget(parent) {}
    void SetImage(const DibImage* image);
    void SetZoom(int zoom);
    const DibImage* Image() const { return m_image; }
    // The image may have been drawn into since the last copy: the next refresh or paint compares.
    void MarkStale() { m_stale = true; }
    // Takes the image's changed rows into the copy and repaints just those; nothing when unchanged.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The rows that changed since the last copy, in logical coordinates; empty when none did.
    QRect CopyChangedRows();
    void FitToImage();
    void CopyRow(const std::uint8_t* source, int y);

    const DibImage* m_image = nullptr;
    QImage m_shown;                     // native format, zoomed, device pixel ratio of the screen
    std::vector<std::uint8_t> m_copied; // the image's pixels as m_shown holds them
    bool m_stale = false;
    int m_zoom = 1;
};

class DialogWindow : public QDialog {
public:
    DialogWindow(CDialogEx& owner, QWidget* parent);
    void ShowSystemMenu(QPoint globalPos);
    // Ends the dialog as Escape does: its Cancel command.
    void EndAsCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool HandleKey(const QKeyEvent& key);
    int EnterCommandId() const;

    CDialogEx& m_owner;
};

} // namespace platform::qt

struct platform::CDialogEx::Impl {
    explicit Impl(CDialogEx& owner) : m_owner(owner) {}

    void CreateWindow(const DialogTemplate& dialogTemplate, const ResourceTable& resources);
    void DestroyWindow();
    void ExecuteDialogInit(const DialogTemplate& dialogTemplate);
    void FocusFirstTabStop();
    QWidget* Control(int controlId) const;
    // One refresh for any number of invalidations since the last: pictures whose image changed.
    void RefreshInvalidated();
    // What the last members-to-controls exchange left in a combo box: the same value finds it so.
    // What the last exchange into a combo box left there. `touched` is set by the box's own signals
    // when its text, selection or items change afterwards, so an unchanged box is recognised by
    // two comparisons, without reading its text back.
    struct ComboShown {
        std::u16string value;
        bool touched = true;
    };
    std::map<int, ComboShown> m_comboShown;

    CDialogEx& m_owner;
    std::unique_ptr<qt::DialogWindow> m_window;
    std::vector<std::pair<int, QWidget*>> m_controls; // template order
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::vector<std::unique_ptr<DibImage>> m_templateImages;
    std::vector<std::unique_ptr<Icon>> m_templateIcons;
    std::optional<CSystemMenu> m_systemMenu;
    std::vector<CStatic*> m_attached;
    QPainter* m_painter = nullptr;
    bool m_invalidated = false; // a refresh of the window is scheduled
    bool m_ended = false;
    int m_result = 0;

private:
    void SetUpWindow(const DialogTemplate& dialogTemplate, DialogBaseUnits units);
    void PlaceControl(const ControlTemplate& control, QWidget& widget, DialogBaseUnits units);
    QWidget* CreateControl(const ControlTemplate& control, const ResourceTable& resources);
    QWidget* CreateStatic(const ControlTemplate& control, const ResourceTable& resources);
};

namespace platform::qt {
// For tests and main: the window a dialog shows right now (null when none) and its controls.
QDialog* WindowOf(CDialogEx& dialog);
QWidget* ControlOf(CDialogEx& dialog, int controlId);
} // namespace platform::qt
