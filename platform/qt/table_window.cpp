// CTableWindow on a QTreeView with uniform rows: the view asks only for the cells it shows.
#include "platform/framework/table_window.h"

#include "platform/framework/desktop.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_text.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <iterator>
#include <limits>

namespace platform {

namespace {

int AsRow(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

class SourceModel final : public QAbstractTableModel {
public:
    SourceModel(ITableSource& source, std::vector<std::u16string> columns, QObject* parent)
        : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns)) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : AsRow(m_source.RowCount()); }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return qt::ToQString(
            m_source.Cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column())));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<std::size_t>(section) >= m_columns.size()) {
            return {};
        }
        return qt::ToQString(m_columns[static_cast<std::size_t>(section)]);
    }

    // Tells the view each part of the change around the source taking it in.
    void Refresh() {
        const ITableSource::Change change = m_source.Pending();
        if (change.reset) {
            beginResetModel();
            m_source.Accept(change);
            endResetModel();
            return;
        }
        if (change.dropped > 0) {
            beginRemoveRows({}, 0, AsRow(change.dropped) - 1);
            m_source.Accept({false, change.dropped, 0});
            endRemoveRows();
        }
        if (change.appended > 0) {
            const int first = AsRow(m_source.RowCount());
            beginInsertRows({}, first, first + AsRow(change.appended) - 1);
            m_source.Accept({false, 0, change.appended});
            endInsertRows();
        }
    }

private:
    ITableSource& m_source;
    std::vector<std::u16string> m_columns;
};

// A window of its own that Escape hides, as it hides a dialog.
class TableWidget final : public QWidget {
public:
    explicit TableWidget(QWidget* owner) : QWidget(owner, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

PixelRect RectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

struct CTableWindow::Impl {
    std::u16string title;
    std::vector<std::u16string> columns;
    ITableSource& source;
    QPointer<QWidget> window; // a child of the owner's window: it goes when that goes
    SourceModel* model = nullptr;
    QTreeView* view = nullptr;
    QCheckBox* pause = nullptr;
    QLabel* count = nullptr;

    void Create(CDialogEx& owner);
    void PlaceBesideOwner(CDialogEx& owner);
    void SaveCsv(CDialogEx& owner);
};

void CTableWindow::Impl::Create(CDialogEx& owner) {
    window = new TableWidget(qt::WindowOf(owner));
    window->setObjectName(qt::ToQString(title));
    window->setWindowTitle(qt::ToQString(title));
    model = new SourceModel(source, columns, window);
    view = new QTreeView(window);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setModel(model);
    view->header()->setStretchLastSection(true);
    // As the Win32 back end sizes them: the first four narrow, any other but the last (which
    // stretches) wide enough for a sentence.
    const int widths[] = {90, 50, 80, 50};
    constexpr int kWideColumn = 300;
    for (int column = 0; column + 1 < static_cast<int>(columns.size()); ++column) {
        view->setColumnWidth(column, column < static_cast<int>(std::size(widths)) ? widths[column] : kWideColumn);
    }
    pause = new QCheckBox(QStringLiteral("Pause"), window);
    count = new QLabel(window);
    auto* const save = new QPushButton(QStringLiteral("Save as CSV..."), window);
    QObject::connect(save, &QPushButton::clicked, window, [this, &owner] { SaveCsv(owner); });
    auto* const close = new QPushButton(QStringLiteral("Close"), window);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    auto* const bar = new QHBoxLayout;
    bar->addWidget(pause);
    bar->addWidget(count, 1);
    bar->addWidget(save);
    bar->addWidget(close);
    auto* const layout = new QVBoxLayout(window);
    layout->addWidget(view, 1);
    layout->addLayout(bar);
    window->resize(640, 420);
}

// The frame's size is known once the window has one: before that, the owner's frame margins stand
// in for the window's.
void CTableWindow::Impl::PlaceBesideOwner(CDialogEx& owner) {
    const QWidget* const ownerWindow = qt::WindowOf(owner);
    if (ownerWindow == nullptr || ownerWindow->screen() == nullptr) {
        return;
    }
    const QRect ownerFrame = ownerWindow->frameGeometry();
    const QSize margins = ownerFrame.size() - ownerWindow->size();
    const QSize frame = window->size() + margins;
    const PixelRect place = PlaceBeside(RectOf(ownerFrame), frame.width(), frame.height(),
                                        RectOf(ownerWindow->screen()->availableGeometry()));
    window->move(place.x, place.y);
}

void CTableWindow::Impl::SaveCsv(CDialogEx& owner) {
    const std::string path = AskSaveFileName(owner, u"Save Transfer Log", u"CSV files (*.csv)", u"transfer-log.csv");
    if (!path.empty() && !source.SaveCsv(path)) {
        QMessageBox::warning(window, QApplication::applicationName(),
                             QStringLiteral("Could not write ") + QString::fromUtf8(path.c_str()));
    }
}

CTableWindow::CTableWindow(std::u16string title, std::vector<std::u16string> columns, ITableSource& source)
    : m_impl(std::make_unique<Impl>(
          Impl{std::move(title), std::move(columns), source, {}, nullptr, nullptr, nullptr, nullptr})) {}

CTableWindow::~CTableWindow() {
    delete m_impl->window.data();
}

void CTableWindow::Show(CDialogEx& owner) {
    if (m_impl->window.isNull()) {
        m_impl->Create(owner);
        auto* const timer = new QTimer(m_impl->window);
        QObject::connect(timer, &QTimer::timeout, m_impl->window, [this] {
            if (m_impl->window->isVisible() && !IsPaused()) {
                Refresh();
            }
        });
        timer->start(kRefreshMs);
    }
    Refresh();
    if (!m_impl->window->isVisible()) {
        m_impl->PlaceBesideOwner(owner); // a window the user has moved and still shows stays where it is
    }
    m_impl->window->show();
    m_impl->window->raise();
    m_impl->window->activateWindow();
}

bool CTableWindow::IsVisible() const {
    return !m_impl->window.isNull() && m_impl->window->isVisible();
}

void CTableWindow::SetPaused(bool paused) {
    if (!m_impl->window.isNull()) {
        m_impl->pause->setChecked(paused);
    }
}

bool CTableWindow::IsPaused() const {
    return !m_impl->window.isNull() && m_impl->pause->isChecked();
}

void CTableWindow::Refresh() {
    if (m_impl->window.isNull()) {
        return;
    }
    QScrollBar* const scroll = m_impl->view->verticalScrollBar();
    const bool following = scroll->value() == scroll->maximum();
    m_impl->model->Refresh();
    m_impl->count->setText(QString::number(m_impl->source.RowCount()) + QStringLiteral(" rows"));
    if (following) {
        m_impl->view->scrollToBottom();
    }
}

} // namespace platform
