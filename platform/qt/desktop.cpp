// Open and save dialogs, clipboard, PNG files and typed text on Qt.
#include "platform/framework/desktop.h"

#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace platform {

std::string AskSaveFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter,
                            std::u16string_view suggestedName) {
    CWinApp* const application = CWinApp::Current();
    if (application != nullptr && application->IsOffScreen()) {
        return {};
    }
    const QString folder = application != nullptr ? QString::fromStdString(application->LastSaveFolder()) : QString();
    // Qt's own dialog on every platform, so that it behaves the same with and without a desktop.
    QFileDialog dialog(qt::WindowOf(owner), qt::ToQString(caption), folder, qt::ToQString(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the extension itself, so that it asks about the file that will be replaced.
    const std::u16string extension = FilterExtension(filter);
    dialog.setDefaultSuffix(qt::ToQString(extension));
    dialog.selectFile(qt::ToQString(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    std::string path = WithDefaultExtension(dialog.selectedFiles().front().toUtf8().toStdString(), extension);
    if (application != nullptr) {
        application->SetLastSaveFolder(FolderOfFile(path));
    }
    return path;
}

std::string AskOpenFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter) {
    CWinApp* const application = CWinApp::Current();
    if (application != nullptr && application->IsOffScreen()) {
        return {};
    }
    const QString folder = application != nullptr ? QString::fromStdString(application->LastSaveFolder()) : QString();
    QFileDialog dialog(qt::WindowOf(owner), qt::ToQString(caption), folder, qt::ToQString(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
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
    } else if (auto* const label = qobject_cast<QLabel*>(control)) {
        label->setText(qt::ToQString(text));
    }
}

void SetListItems(CDialogEx& dialog, int controlId, const std::vector<std::u16string>& items) {
    if (auto* const list = qobject_cast<QListWidget*>(qt::ControlOf(dialog, controlId))) {
        list->clear();
        for (const std::u16string& item : items) {
            list->addItem(qt::ToQString(item));
        }
    }
}

} // namespace platform
