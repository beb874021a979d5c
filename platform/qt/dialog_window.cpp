// The dialog window: keys, close box, system menu and painting by the Windows dialog rules.
#include "platform/qt/dialog_window.h"

#include "platform/qt/qt_text.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QtMath>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform::qt {

void PictureControl::SetImage(const DibImage* image) {
    m_image = image;
    m_shown = QImage();
    m_stale = true;
    Refresh();
}

void PictureControl::SetZoom(int zoom) {
    m_zoom = std::max(zoom, 1);
    m_stale = true;
    Refresh(); // the copy's size no longer matches: it is made afresh and the control resized
}

void PictureControl::Refresh() {
    const QRect changed = CopyChangedRows();
    if (!changed.isEmpty()) {
        update(changed);
    }
}

void PictureControl::FitToImage() {
    // A bitmap static takes the size of each picture it is given; its top-left stays.
    const qreal ratio = m_shown.devicePixelRatio();
    resize(qCeil(m_shown.width() / ratio), qCeil(m_shown.height() / ratio));
}

QRect PictureControl::CopyChangedRows() {
    if (!m_stale || m_image == nullptr || m_image->IsEmpty()) {
        return {};
    }
    m_stale = false;
    const int width = m_image->Width();
    const int height = m_image->Height();
    const qreal ratio = devicePixelRatioF();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    const bool fresh =
        m_shown.width() != width * m_zoom || m_shown.height() != height * m_zoom || m_shown.devicePixelRatio() != ratio;
    if (fresh) {
        m_shown = QImage(width * m_zoom, height * m_zoom, QImage::Format_RGB32);
        m_shown.setDevicePixelRatio(ratio);
        m_copied.assign(rowBytes * static_cast<std::size_t>(height), 0);
        FitToImage();
    }
    int first = -1;
    int last = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* const source = m_image->Row(y);
        std::uint8_t* const copied = m_copied.data() + rowBytes * static_cast<std::size_t>(y);
        if (!fresh && std::memcmp(source, copied, rowBytes) == 0) {
            continue;
        }
        std::memcpy(copied, source, rowBytes);
        CopyRow(source, y);
        first = first < 0 ? y : first;
        last = y;
    }
    if (first < 0) {
        return {};
    }
    const int top = qFloor(first * m_zoom / ratio);
    return QRect(0, top, this->width(), qCeil((last + 1) * m_zoom / ratio) - top);
}

// One image row into the copy's native pixels, each pixel repeated into a zoom x zoom block: the
// enlargement is paid once per changed row, and painting stays a plain blit.
void PictureControl::CopyRow(const std::uint8_t* source, int y) {
    auto* const shown = reinterpret_cast<QRgb*>(m_shown.scanLine(y * m_zoom));
    for (int x = 0; x < m_image->Width(); ++x) {
        const std::uint8_t* const bgr = source + std::ptrdiff_t{3} * x;
        std::fill_n(shown + std::ptrdiff_t{x} * m_zoom, m_zoom, qRgb(bgr[2], bgr[1], bgr[0]));
    }
    const auto bytes = static_cast<std::size_t>(m_shown.width()) * sizeof(QRgb);
    for (int copy = 1; copy < m_zoom; ++copy) {
        std::memcpy(m_shown.scanLine(y * m_zoom + copy), shown, bytes);
    }
}

void PictureControl::paintEvent(QPaintEvent* event) {
    // Painting may come before the window's refresh, or on a screen of another scale: the copy is
    // brought up to date first.
    if (!m_shown.isNull() && m_shown.devicePixelRatio() != devicePixelRatioF()) {
        m_stale = true;
    }
    const QRect changed = CopyChangedRows();
    if (!event->rect().contains(changed)) {
        update(changed);
    }
    if (m_shown.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_shown);
}

DialogWindow::DialogWindow(CDialogEx& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {
    installEventFilter(this);
}

void DialogWindow::EndAsCancelled() {
    m_owner.SendWindowMessage({MessageKind::Command, kIdCancel});
}

void DialogWindow::ShowSystemMenu(QPoint globalPos) {
    CSystemMenu* const systemMenu = m_owner.GetSystemMenu();
    if (systemMenu == nullptr) {
        return;
    }
    QMenu menu(this);
    for (const auto& item : systemMenu->Items()) {
        if (item.IsSeparator()) {
            menu.addSeparator();
        } else {
            QAction* const action = menu.addAction(ToQString(item.text));
            action->setData(item.id);
            action->setCheckable(item.checkable);
            action->setChecked(item.checked);
            action->setEnabled(item.enabled);
        }
    }
    const QAction* const chosen = menu.exec(globalPos);
    if (chosen != nullptr) {
        m_owner.SendWindowMessage({MessageKind::SysCommand, 0, chosen->data().toUInt(), 0});
    }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool DialogWindow::HandleKey(const QKeyEvent& key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Space && modifiers == Qt::AltModifier) {
        ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    if (modifiers != Qt::NoModifier) {
        return false;
    }
    if (key.key() == Qt::Key_Escape) {
        m_owner.SendWindowMessage({MessageKind::Command, kIdCancel});
        return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        m_owner.SendWindowMessage({MessageKind::Command, EnterCommandId()});
        return true;
    }
    return false;
}

// Enter goes to the focused push button; otherwise to the default button, id 1, even when
// that button is hidden (Qt would skip a hidden default button).
int DialogWindow::EnterCommandId() const {
    const auto* const button = qobject_cast<const QPushButton*>(focusWidget());
    if (button != nullptr && button->window() == this) {
        bool ok = false;
        const int id = button->objectName().toInt(&ok);
        if (ok) {
            return id;
        }
    }
    return kIdOk;
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box and Alt+F4 are the system menu's Close; the dialog decides whether to end.
    event->ignore();
    m_owner.SendWindowMessage({MessageKind::SysCommand, 0, kScClose, 0});
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only the dialog's own background: controls keep their own context menus.
    if (childAt(event->pos()) != nullptr) {
        QDialog::contextMenuEvent(event);
        return;
    }
    ShowSystemMenu(event->globalPos());
}

void DialogWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    auto& impl = m_owner.GetImpl();
    impl.m_painter = &painter;
    m_owner.SendWindowMessage({MessageKind::Paint});
    impl.m_painter = nullptr;
}

} // namespace platform::qt
