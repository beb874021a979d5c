// CDialogEx on Qt Widgets: windows built from templates, timers, message box, data exchange.
#include "platform/framework/dialog.h"

#include "platform/framework/dialog_units.h"
#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/icon_impl.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QtMath>
#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// A static's text without its mnemonic marks: "&&" shows one ampersand, a lone "&" none.
QString StaticText(std::u16string_view text, bool noPrefix) {
    if (noPrefix) {
        return qt::ToQString(text);
    }
    QString shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown.append(QChar(text[i]));
    }
    return shown;
}

// Picture statics take the size of the picture they show; the template gives only their place.
bool SizedByItsImage(const ControlTemplate& control, const QWidget& widget) {
    if (control.controlClass != ControlClass::Static) {
        return false;
    }
    const auto* const picture = dynamic_cast<const qt::PictureControl*>(&widget);
    return control.StaticType() == ss::Icon || (picture != nullptr && picture->Image() != nullptr);
}

std::vector<std::u16string> ComboItems(const QComboBox& combo) {
    std::vector<std::u16string> items;
    items.reserve(static_cast<std::size_t>(combo.count()));
    for (int i = 0; i < combo.count(); ++i) {
        items.push_back(qt::FromQString(combo.itemText(i)));
    }
    return items;
}

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The first of `count` items whose text begins with prefix, case ignored; -1 when none does.
// Reads the items where they are: the exchange runs once per received frame.
template <class TextAt> int FirstBeginningWith(int count, TextAt textAt, std::u16string_view prefix) {
    for (int i = 0; i < count; ++i) {
        const auto& text = textAt(i); // a temporary lives as long as the reference
        if (StartsWithIgnoringCase(View(text), prefix)) {
            return i;
        }
    }
    return -1;
}

} // namespace

// ---- the window ----

QWidget* CDialogEx::Impl::Control(int controlId) const {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [controlId](const auto& entry) { return entry.first == controlId; });
    return found == m_controls.end() ? nullptr : found->second;
}

QWidget* CDialogEx::Impl::CreateStatic(const ControlTemplate& control, const ResourceTable& resources) {
    if (control.StaticType() == ss::Bitmap) {
        auto* const picture = new qt::PictureControl(m_window.get());
        if (control.imageId != 0) {
            m_templateImages.push_back(std::make_unique<DibImage>(resources.LoadBitmapResource(control.imageId)));
            picture->SetImage(m_templateImages.back().get());
        }
        return picture;
    }
    auto* const label = new QLabel(m_window.get());
    if (control.StaticType() == ss::Icon) {
        m_templateIcons.push_back(std::make_unique<Icon>(Icon::Load(resources, control.imageId)));
        const int size = SystemIconSize();
        if (!m_templateIcons.back()->IsNull()) {
            label->setPixmap(m_templateIcons.back()->Get()->icon.pixmap(size, size));
        }
        label->setFixedSize(size, size);
        return label;
    }
    label->setText(StaticText(control.text, (control.style & ss::NoPrefix) != 0));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((control.StaticType() == ss::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

QWidget* CDialogEx::Impl::CreateControl(const ControlTemplate& control, const ResourceTable& resources) {
    switch (control.controlClass) {
    case ControlClass::Button: {
        // Stored text keeps Windows' mnemonic marks, which Qt reads the same way ("&&" is one "&").
        auto* const button = new QPushButton(qt::ToQString(control.text), m_window.get());
        button->setAutoDefault(false);
        button->setDefault(false);
        const int id = control.id;
        QObject::connect(button, &QPushButton::clicked, m_window.get(), [this, id] {
            m_owner.SendWindowMessage({MessageKind::Command, id});
        });
        return button;
    }
    case ControlClass::Static:
        return CreateStatic(control, resources);
    case ControlClass::ComboBox: {
        auto* const combo = new QComboBox(m_window.get());
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr); // a Windows combo box neither completes nor adds what is typed
        combo->lineEdit()->installEventFilter(m_window.get());
        return combo;
    }
    case ControlClass::ListBox: {
        auto* const list = new QListWidget(m_window.get());
        list->setFrameShape((control.style & ws::Border) != 0 ? QFrame::Box : QFrame::NoFrame);
        return list;
    }
    }
    return nullptr;
}

void CDialogEx::Impl::SetUpWindow(const DialogTemplate& dialogTemplate, DialogBaseUnits units) {
    auto& window = *m_window;
    window.setObjectName(QString::number(dialogTemplate.id));
    window.setWindowTitle(qt::ToQString(dialogTemplate.caption));
    window.setFont(QFont(qt::ToQString(dialogTemplate.fontName), dialogTemplate.pointSize));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((dialogTemplate.style & ws::SysMenu) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        m_systemMenu.emplace();
    }
    window.setWindowFlags(flags); // no minimise or maximise box
    window.setSizeGripEnabled(false);
    const PixelRect size = DluRectToPixels(0, 0, dialogTemplate.width, dialogTemplate.height, units);
    window.resize(size.width, size.height);
    if (!dialogTemplate.IsResizable()) {
        window.setFixedSize(size.width, size.height);
    }
}

void CDialogEx::Impl::PlaceControl(const ControlTemplate& control, QWidget& widget, DialogBaseUnits units) {
    const PixelRect rect = DluRectToPixels(control.x, control.y, control.width, control.height, units);
    // A drop-down combo box's height is its edit field's; the template height is its list's.
    const int height = control.controlClass == ControlClass::ComboBox ? widget.sizeHint().height() : rect.height;
    if (SizedByItsImage(control, widget)) {
        widget.move(rect.x, rect.y);
    } else {
        widget.setGeometry(rect.x, rect.y, rect.width, height);
    }
    widget.setObjectName(QString::number(control.id));
    const bool focusable = control.controlClass != ControlClass::Static;
    widget.setFocusPolicy(!focusable ? Qt::NoFocus : control.IsTabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    widget.setVisible(control.IsVisible());
    widget.installEventFilter(m_window.get());
}

void CDialogEx::Impl::CreateWindow(const DialogTemplate& dialogTemplate, const ResourceTable& resources) {
    m_ended = false;
    m_result = 0;
    m_window = std::make_unique<qt::DialogWindow>(m_owner, nullptr);
    const DialogBaseUnits units = FontBaseUnits(dialogTemplate.fontName, dialogTemplate.pointSize);
    SetUpWindow(dialogTemplate, units);
    QWidget* previous = nullptr; // template order is tab order
    for (const auto& control : dialogTemplate.controls) {
        QWidget* const widget = CreateControl(control, resources);
        PlaceControl(control, *widget, units);
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
        m_controls.emplace_back(control.id, widget);
    }
}

void CDialogEx::Impl::ExecuteDialogInit(const DialogTemplate& dialogTemplate) {
    for (const auto& record : dialogTemplate.initData) {
        auto* const combo = qobject_cast<QComboBox*>(Control(record.controlId));
        if (combo == nullptr || record.message != kComboAddString) {
            continue;
        }
        const std::string_view text = record.data.substr(0, record.data.find('\0'));
        const QString item = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        const auto& control = *std::find_if(dialogTemplate.controls.begin(), dialogTemplate.controls.end(),
                                            [&record](const ControlTemplate& c) { return c.id == record.controlId; });
        const bool sorted = (control.style & cbs::Sort) != 0;
        const auto position = sorted ? SortedInsertPosition(ComboItems(*combo), qt::FromQString(item))
                                     : static_cast<std::size_t>(combo->count());
        combo->insertItem(static_cast<int>(position), item);
        combo->setCurrentIndex(-1); // adding items selects nothing and leaves the edit field empty
    }
}

void CDialogEx::Impl::FocusFirstTabStop() {
    for (const auto& [id, widget] : m_controls) {
        if (!widget->isHidden() && widget->isEnabled() && widget->focusPolicy() == Qt::StrongFocus) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialogEx::Impl::DestroyWindow() {
    m_timers.clear(); // a window's timers end with it
    m_comboShown.clear();
    m_invalidated = false;
    for (CStatic* control : m_attached) {
        control->m_owner = nullptr;
        control->m_id = 0;
    }
    m_attached.clear();
    m_controls.clear();
    m_systemMenu.reset();
    m_window.reset();
    m_templateImages.clear();
    m_templateIcons.clear();
}

// ---- CDialogEx ----

CDialogEx::CDialogEx(const DialogTemplate& dialogTemplate, const ResourceTable& resources)
    : m_template(dialogTemplate), m_resources(resources), m_impl(std::make_unique<Impl>(*this)) {}

CDialogEx::~CDialogEx() = default;

int CDialogEx::DoModal() {
    if (HasWindow()) {
        return -1;
    }
    m_impl->CreateWindow(m_template, m_resources);
    if (OnInitDialog()) {
        m_impl->FocusFirstTabStop();
    }
    const int result = m_impl->m_ended ? m_impl->m_result : m_impl->m_window->exec();
    m_impl->DestroyWindow();
    return result;
}

void CDialogEx::EndDialog(int result) {
    if (!HasWindow()) {
        return;
    }
    m_impl->m_ended = true;
    m_impl->m_result = result;
    m_impl->m_window->done(result);
}

bool CDialogEx::HasWindow() const {
    return m_impl->m_window != nullptr;
}

bool CDialogEx::OnInitDialog() {
    m_impl->ExecuteDialogInit(m_template);
    UpdateData(false);
    return true;
}

void CDialogEx::OnSysCommand(unsigned id, std::intptr_t) {
    if ((id & 0xFFF0u) == kScClose) {
        SendWindowMessage({MessageKind::Command, kIdCancel});
    }
}

// Called after every drawing into a picture, so it only schedules: the window then refreshes
// once, repainting just the pictures whose pixels changed. Every other control repaints itself
// when its state changes; the dialog paints its own background only while minimised.
void CDialogEx::InvalidateWindow() {
    if (!HasWindow() || m_impl->m_invalidated) {
        return;
    }
    m_impl->m_invalidated = true;
    for (const auto& [id, widget] : m_impl->m_controls) {
        if (auto* const picture = dynamic_cast<qt::PictureControl*>(widget)) {
            picture->MarkStale();
        }
    }
    QMetaObject::invokeMethod(
        m_impl->m_window.get(), [impl = m_impl.get()] { impl->RefreshInvalidated(); }, Qt::QueuedConnection);
}

void CDialogEx::Impl::RefreshInvalidated() {
    m_invalidated = false;
    for (const auto& [id, widget] : m_controls) {
        if (auto* const picture = dynamic_cast<qt::PictureControl*>(widget)) {
            picture->Refresh();
        }
    }
    if (m_window->isMinimized()) {
        m_window->update();
    }
}

void CDialogEx::SetPictureImage(int controlId, const DibImage& image) {
    if (auto* const picture = dynamic_cast<qt::PictureControl*>(m_impl->Control(controlId))) {
        picture->SetImage(&image);
    }
}

void CDialogEx::SetTimer(int timerId, int periodMs) {
    if (!HasWindow()) {
        return;
    }
    auto& timer = m_impl->m_timers[timerId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, timerId] {
            SendWindowMessage({MessageKind::Timer, timerId});
        });
    }
    timer->start(periodMs); // restarting a running timer replaces it: one timer, period counted anew
}

void CDialogEx::KillTimer(int timerId) {
    const auto found = m_impl->m_timers.find(timerId);
    if (found != m_impl->m_timers.end()) {
        found->second->stop();
    }
}

void CDialogEx::ShowMessage(std::u16string_view text) {
    if (const CWinApp* const application = CWinApp::Current(); application != nullptr && application->IsOffScreen()) {
        // Nobody could answer a box that does not show.
        std::fprintf(stderr, "%s: %s\n", qt::ToQString(application->AppName()).toUtf8().constData(),
                     qt::ToQString(text).toUtf8().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), qt::ToQString(text), QMessageBox::Ok,
                    m_impl->m_window.get());
    box.exec();
}

void CDialogEx::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
}

CSystemMenu* CDialogEx::GetSystemMenu() {
    return m_impl->m_systemMenu ? &*m_impl->m_systemMenu : nullptr;
}

void CDialogEx::SetIcon(const Icon& icon, bool) {
    // One window icon serves both sizes here: the toolkit picks the image it needs.
    if (HasWindow() && !icon.IsNull()) {
        m_impl->m_window->setWindowIcon(icon.Get()->icon);
    }
}

void CDialogEx::SetCaption(std::u16string_view caption) {
    if (HasWindow()) {
        m_impl->m_window->setWindowTitle(qt::ToQString(caption));
    }
}

bool CDialogEx::IsIconic() const {
    return HasWindow() && m_impl->m_window->isMinimized();
}

void CDialogEx::FitWindowToControl(int controlId) {
    const QWidget* const control = m_impl->Control(controlId);
    if (!HasWindow() || control == nullptr) {
        return;
    }
    const DialogBaseUnits units = FontBaseUnits(m_template.fontName, m_template.pointSize);
    const PixelRect least = DluRectToPixels(0, 0, m_template.width, m_template.height, units);
    const QRect placed = control->geometry();
    const int margin = placed.x();
    m_impl->m_window->resize(std::max(least.width, placed.right() + 1 + margin),
                             std::max(least.height, placed.bottom() + 1 + margin));
}

void CDialogEx::SetPictureZoom(int controlId, int zoom) {
    if (auto* const picture = dynamic_cast<qt::PictureControl*>(m_impl->Control(controlId))) {
        picture->SetZoom(zoom);
    }
}

int CDialogEx::WholeDisplayScale() const {
    const qreal ratio = HasWindow() ? m_impl->m_window->devicePixelRatioF() : qApp->devicePixelRatio();
    return std::max(1, qFloor(ratio));
}

PixelRect CDialogEx::ClientRect() const {
    return HasWindow() ? PixelRect{0, 0, m_impl->m_window->width(), m_impl->m_window->height()} : PixelRect{};
}

void CDialogEx::RegisterAttached(CStatic& control) {
    m_impl->m_attached.push_back(&control);
}

// ---- data exchange ----

void CDataExchange::Control(int controlId, CStatic& control) {
    if (control.IsAttached() || m_dialog.m_impl->Control(controlId) == nullptr) {
        return;
    }
    control.m_owner = &m_dialog;
    control.m_id = controlId;
    m_dialog.RegisterAttached(control);
}

namespace {

// What the exchange last left in the box, and whether anything changed it since: the box's own
// signals mark it touched.
template <class ShownMap>
typename ShownMap::mapped_type& ShownInCombo(ShownMap& shownBoxes, QComboBox& combo, int controlId) {
    const auto [entry, added] = shownBoxes.try_emplace(controlId);
    if (added) {
        // Looked up on each signal: the entry goes when the window does, the box a moment later.
        const auto touch = [&shownBoxes, controlId] {
            if (const auto found = shownBoxes.find(controlId); found != shownBoxes.end()) {
                found->second.touched = true;
            }
        };
        QObject::connect(&combo, &QComboBox::editTextChanged, &combo, touch);
        QObject::connect(&combo, &QComboBox::currentIndexChanged, &combo, touch);
        QObject::connect(combo.model(), &QAbstractItemModel::rowsInserted, &combo, touch);
        QObject::connect(combo.model(), &QAbstractItemModel::rowsRemoved, &combo, touch);
        QObject::connect(combo.model(), &QAbstractItemModel::dataChanged, &combo, touch);
        QObject::connect(combo.model(), &QAbstractItemModel::modelReset, &combo, touch);
    }
    return entry->second;
}

} // namespace

void CDataExchange::ComboString(int controlId, std::u16string& value) {
    auto* const combo = qobject_cast<QComboBox*>(m_dialog.m_impl->Control(controlId));
    if (combo == nullptr) {
        return;
    }
    if (m_bSaveAndValidate) {
        value = qt::FromQString(combo->currentText());
        return;
    }
    // The exchange runs after every frame: when the box still shows what the last exchange of the
    // same value left, doing it again would change nothing, so the box is not touched.
    auto& shown = ShownInCombo(m_dialog.m_impl->m_comboShown, *combo, controlId);
    if (!shown.touched && shown.value == value) {
        return;
    }
    const int index = FirstBeginningWith(
        combo->count(), [combo](int i) { return combo->itemText(i); }, value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        // Text typed over the selected item is replaced too, as selecting a list item does.
        if (combo->currentText() != combo->itemText(index)) {
            combo->setEditText(combo->itemText(index));
        }
    } else {
        combo->setEditText(qt::ToQString(value));
    }
    shown = {value, false};
}

void CDataExchange::ListString(int controlId, std::u16string& value) {
    auto* const list = qobject_cast<QListWidget*>(m_dialog.m_impl->Control(controlId));
    if (list == nullptr) {
        return;
    }
    if (m_bSaveAndValidate) {
        const auto selected = list->selectedItems();
        value = selected.isEmpty() ? std::u16string() : qt::FromQString(selected.front()->text());
        return;
    }
    const int index = FirstBeginningWith(
        list->count(), [list](int i) { return list->item(i)->text(); }, value);
    if (index >= 0) {
        list->setCurrentRow(index);
    }
}

// ---- painting ----

void CPaintDC::EraseIconBackground() {
    QPainter* const painter = m_dialog.GetImpl().m_painter;
    if (painter != nullptr && m_dialog.HasWindow()) {
        const QWidget& window = *qt::WindowOf(m_dialog);
        painter->fillRect(window.rect(), window.palette().window());
    }
}

void CPaintDC::DrawIcon(int x, int y, const Icon& icon) {
    QPainter* const painter = m_dialog.GetImpl().m_painter;
    if (painter != nullptr && !icon.IsNull()) {
        const int size = SystemIconSize();
        painter->drawPixmap(x, y, icon.Get()->icon.pixmap(size, size));
    }
}

namespace qt {

QDialog* WindowOf(CDialogEx& dialog) {
    return dialog.GetImpl().m_window.get();
}

QWidget* ControlOf(CDialogEx& dialog, int controlId) {
    return dialog.GetImpl().Control(controlId);
}

} // namespace qt

} // namespace platform
