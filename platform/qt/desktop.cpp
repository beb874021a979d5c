// Save dialogs, clipboard, PNG files and typed text on Qt.
#include "platform/framework/desktop.h"

#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>

namespace platform {

std::string AskSaveFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter,
                            std::u16string_view suggestedName) {
    if (const CWinApp* const application = CWinApp::Current(); application != nullptr && application->IsOffScreen()) {
        return {};
    }
    // Qt's own dialog on every platform, so that it behaves the same with and without a desktop.
    QFileDialog dialog(qt::WindowOf(owner), qt::ToQString(caption), QString(), qt::ToQString(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(qt::ToQString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front().toUtf8().toStdString();
}

void SetClipboardText(std::u16string_view text) {
    QGuiApplication::clipboard()->setText(qt::ToQString(text));
}

bool SavePng(const DibImage& image, const std::string& path) {
    if (image.IsEmpty()) {
        return false;
    }
    const QImage view(image.Bits().data(), image.Width(), image.Height(), static_cast<qsizetype>(image.Stride()),
                      QImage::Format_BGR888);
    return view.save(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), "PNG");
}

void SetControlText(CDialogEx& dialog, int controlId, std::u16string_view text) {
    QWidget* const control = qt::ControlOf(dialog, controlId);
    if (auto* const combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->lineEdit() != nullptr) {
        combo->lineEdit()->setText(qt::ToQString(text));
    } else if (auto* const edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(qt::ToQString(text));
    }
}

} // namespace platform
