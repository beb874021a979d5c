#pragma once
// The Qt side of CDialogEx: the window, its controls and the per-window state.
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_units.h"

#include <QDialog>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform::qt {

// A bitmap static: paints the very image it was given, at the image's own size.
class PictureControl : public QWidget {
public:
    explicit PictureControl(QWidget* parent) : QWidget(parent) {}
    void SetImage(const DibImage* image);
    const DibImage* Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DibImage* m_image = nullptr;
};

class DialogWindow : public QDialog {
public:
    DialogWindow(CDialogEx& owner, QWidget* parent);
    void ShowSystemMenu(QPoint globalPos);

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

    CDialogEx& m_owner;
    std::unique_ptr<qt::DialogWindow> m_window;
    std::vector<std::pair<int, QWidget*>> m_controls; // template order
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::vector<std::unique_ptr<DibImage>> m_templateImages;
    std::vector<std::unique_ptr<Icon>> m_templateIcons;
    std::optional<CSystemMenu> m_systemMenu;
    std::vector<CStatic*> m_attached;
    QPainter* m_painter = nullptr;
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
