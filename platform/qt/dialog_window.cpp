// The dialog window: keys, close box, system menu and painting by the Windows dialog rules.
#include "platform/qt/dialog_window.h"

#include "platform/qt/qt_text.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace platform::qt {

void PictureControl::SetImage(const DibImage* image) {
    m_image = image;
    if (m_image != nullptr && !m_image->IsEmpty()) {
        // A bitmap static takes the size of each picture it is given; its top-left stays.
        resize(m_image->Width(), m_image->Height());
    }
    update();
}

void PictureControl::paintEvent(QPaintEvent*) {
    if (m_image == nullptr || m_image->IsEmpty()) {
        return;
    }
    // A view on the image's own bytes: what the core drew last is what shows, nothing copied.
    const QImage view(m_image->Bits().data(), m_image->Width(), m_image->Height(),
                      static_cast<qsizetype>(m_image->Stride()), QImage::Format_BGR888);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), view);
}

DialogWindow::DialogWindow(CDialogEx& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {
    installEventFilter(this);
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
