/*
 * Shows the files of the current project in a sortable tree view under a working-folder caption
 * and keeps the user's layout in the settings. A refill asks the content reader for rows, loads
 * the columns, resets the model, then applies widths, sort and selection in that order. Header
 * signals lead back to the settings: moves are stored at once, widths after a short delay, and
 * m_filling mutes both while the code itself arranges the header. The selection is remembered by
 * file name, because a model reset drops it.
 */
#include "mainwindow/file_list_view.h"

#include "mainwindow/link_labels.h"
#include "mainwindow/list_export.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using WidthMember = int CClientRegistrySettings::*;

// Serves both directions, reading a width in ApplyColumnWidths and writing it in
// SavePendingWidths, so a column cannot be loaded from one setting and saved to another. The
// return after the switch is reached only by a value outside the enum.
WidthMember WidthMemberOf(EColumnContent content)
{
    switch (content) {
    case EColumnContent::Name:
        return &CClientRegistrySettings::m_columnFileWidth;
    case EColumnContent::User:
        return &CClientRegistrySettings::m_columnUserWidth;
    case EColumnContent::CheckOutFolder:
        return &CClientRegistrySettings::m_columnCheckOutDirWidth;
    case EColumnContent::RemoteDate:
        return &CClientRegistrySettings::m_columnDateWidth;
    case EColumnContent::ServerVersion:
        return &CClientRegistrySettings::m_columnRemoteVersionWidth;
    case EColumnContent::RemoteSize:
        return &CClientRegistrySettings::m_columnRemoteSizeWidth;
    case EColumnContent::CheckInDate:
        return &CClientRegistrySettings::m_columnCheckinDateWidth;
    case EColumnContent::Extension:
        return &CClientRegistrySettings::m_columnExtensionWidth;
    case EColumnContent::LocalVersion:
        return &CClientRegistrySettings::m_columnLocalVersionWidth;
    case EColumnContent::Status:
        return &CClientRegistrySettings::m_columnStatusWidth;
    }
    return &CClientRegistrySettings::m_columnFileWidth;
}

// Each resize restarts this delay, so dragging a column edge writes the settings once the mouse
// has paused and not at every pixel.
constexpr int kWidthSaveDelayMs = 250;
// How often a refill waiting for an operation's end looks again: the progress window's own pace.
constexpr int kOperationEndPollMs = 300;

// A date column as narrow as the saved width would cut its dates short in this font; it opens wide
// enough for a whole date (what is stored stays the user's).
int DateColumnMinimumWidth(const QWidget& list)
{
    constexpr int kCellPadding = 12;
    return list.fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + kCellPadding;
}

bool IsSelectAllKey(const QEvent& event)
{
    // The cast is valid only for key events, so the caller must test the event type first. The
    // modifiers must be Ctrl alone; Ctrl+Shift+A does not match.
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.key() == Qt::Key_A && key.modifiers() == Qt::ControlModifier;
}

// The one-pixel rule drawn across the view under the working-folder link.
QFrame* MakeRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("workingFolderRule"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, QColor(66, 65, 66));
    rule->setPalette(palette);
    return rule;
}
} // namespace

CListFormView::CListFormView(CRegistryStore& userHive, CSecretStore& secrets, QWidget* parent)
    : QWidget(parent)
    , m_userHive(userHive)
    , m_secrets(secrets)
{
    setObjectName(QStringLiteral("d165"));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("c1522"));
    m_caption->setTextFormat(Qt::PlainText);
    m_link = new CHyperLinkStatic(QString(), this);
    m_link->setObjectName(QStringLiteral("c1177"));
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("c1028"));
    // Must precede the use of selectionModel() below: setting a model gives the view a new
    // selection model, and a connection to an earlier one would go silent.
    m_list->setModel(&m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = m_list->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // The view's own sorting is not switched on. A click reaches OnColumnClick, which sorts
    // through the model's SortRows and sets this indicator to match.
    header->setSortIndicatorShown(true);
    // The last column takes the room the others leave; its stored width stays the one the user gave.
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_caption);
    top->addWidget(m_link, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(1);
    layout->addWidget(MakeRule(this));
    layout->addSpacing(1);
    layout->addWidget(m_list, 1);
    SetWorkingFolderCaption(QString());

    // The timers exist before the header signals are connected, since OnSectionResized starts
    // m_widthTimer.
    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    m_widthTimer->setInterval(kWidthSaveDelayMs);
    connect(m_widthTimer, &QTimer::timeout, this, &CListFormView::SavePendingWidths);
    m_refillTimer = new QTimer(this);
    m_refillTimer->setSingleShot(true);
    connect(m_refillTimer, &QTimer::timeout, this, &CListFormView::Refill);
    connect(header, &QHeaderView::sectionClicked, this, &CListFormView::OnColumnClick);
    connect(header, &QHeaderView::sectionMoved, this, &CListFormView::OnSectionMoved);
    connect(header, &QHeaderView::sectionResized, this, &CListFormView::OnSectionResized);
    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        // Reports the topmost selected file, which need not be the row under the mouse when
        // several are selected.
        const QStringList names = SelectedNames();
        if (!names.isEmpty())
            emit FileDoubleClicked(names.first());
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { emit SelectionStateChanged(); });
    // Mouse events arrive at the viewport, keys and focus at the list itself, so the filter has to
    // sit on both.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
}

CListFormView::~CListFormView()
{
    // Saves a width changed within the last delay, which would be lost with the timer. The
    // settings store must therefore still exist when the view is destroyed.
    SavePendingWidths();
}

void CListFormView::SetWorkingFolderCaption(const QString& folder)
{
    m_workingFolder = folder;
    m_caption->setText(
        folder.isEmpty() ? QStringLiteral("No Working Folder") : QStringLiteral("Working Folder: "));
    // Plain text keeps a folder name with markup characters from being read as formatting.
    m_link->setTextFormat(Qt::PlainText);
    m_link->setText(folder);
    m_link->SetTarget(folder);
}

// Reads the options anew on each call, so changed options take effect at the next refill or header
// click. It also updates the model's status colours, passed in the order of ELocalStatus. The
// table comes back normalised, which lets callers use a visible entry's order as its column index.
std::vector<CFileListColumnSpec> CListFormView::LoadColumns(std::vector<CFileListColumn>& table)
{
    CClientOptions options(m_userHive, m_secrets);
    QString status;
    options.Load(status);
    options.GetFileListColumns(table);
    FileListRows::NormalizeColumnTable(table);
    m_model.SetStatusColours({options.GetNormalTextColor(), options.GetMissingTextColor(),
        options.GetOldTextColor(), options.GetModifiedTextColor(), options.GetUnknownTextColor()});
    return FileListRows::ColumnsFromTable(table);
}

void CListFormView::ScheduleRefill()
{
    // A running timer is left alone: several requests before the event loop turns give one refill,
    // and a request during the wait for an operation does not shorten the wait.
    if (!m_refillTimer->isActive())
        m_refillTimer->start(0);
}

void CListFormView::Refill()
{
    // Without a reader the list fills as empty; a reader that returns no value is busy, and the
    // old rows stay until a later try succeeds.
    std::optional<CFileListContent> read = m_reader ? m_reader() : CFileListContent {};
    if (!read) {
        m_refillTimer->start(kOperationEndPollMs);
        return;
    }
    // This refill also answers any request still scheduled.
    m_refillTimer->stop();
    // Must run before ApplyColumnWidths reads the settings, or a column just resized would jump
    // back to its older width.
    SavePendingWidths();
    CFileListContent& content = *read;
    m_projectPath = content.projectPath;
    std::vector<CFileListColumn> table;
    std::vector<CFileListColumnSpec> columns = LoadColumns(table);
    // Keeps the moves and resizes that follow from being stored as if the user had made them.
    m_filling = true;
    m_model.Reset(std::move(columns), std::move(content.rows));
    ApplyColumnWidths();
    m_filling = false;
    // Sorting comes before the selection is restored, so the rows are looked up by name at their
    // final places.
    SortBy(m_sortColumn, m_sortAscending);
    RememberSelection();
}

void CListFormView::ApplyColumnWidths()
{
    CClientRegistrySettings settings(m_userHive, m_secrets);
    QString status;
    settings.LoadSettings(status);
    QHeaderView* header = m_list->header();
    for (int logical = 0; logical < m_model.columnCount(); ++logical) {
        // The stored order is already in the model's columns, so a section the user dragged goes
        // back to its own index. Going from left to right, each move takes a section from further
        // right and leaves the ones already placed alone.
        if (header->visualIndex(logical) != logical)
            header->moveSection(header->visualIndex(logical), logical);
        const CFileListColumnSpec& column = m_model.Columns()[static_cast<size_t>(logical)];
        int width = settings.*WidthMemberOf(column.content);
        if (column.kind == EColumnKind::Date)
            width = std::max(width, DateColumnMinimumWidth(*m_list));
        header->resizeSection(logical, width);
    }
}

void CListFormView::Reset()
{
    // Forgets the names as well, so the next fill does not select files that happen to share a
    // name with the earlier ones.
    m_rememberedSelection.clear();
    m_model.Clear();
}

void CListFormView::SetSortState(int column, bool ascending)
{
    // Checked against the ten possible columns and not the model's, which may still be empty here;
    // SortBy narrows it to the shown ones.
    m_sortColumn = column >= 0 && column < static_cast<int>(EColumnContent::Status) + 1 ? column : 0;
    m_sortAscending = ascending;
}

void CListFormView::OnColumnClick(int column)
{
    std::vector<CFileListColumn> table;
    // Called for the table, which gives the position of Name below, and for the fresh colours; the
    // returned columns are not needed.
    LoadColumns(table);
    if (column < 0 || column >= m_model.columnCount())
        return;
    // A second click on the same column turns the direction; another column starts ascending.
    const bool ascending = column == m_sortColumn ? !m_sortAscending : true;
    if (FileListRows::IsTextSortTitle(m_model.Columns()[static_cast<size_t>(column)].title)) {
        // Ties are broken by Name, wherever the user has put it. A hidden Name is numbered after
        // the visible entries, and SortRows ignores a tie column beyond the shown ones. Other
        // columns leave the value alone, since their comparator takes no tie column.
        m_tieColumn = 0;
        for (const CFileListColumn& entry : table) {
            if (entry.title.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                m_tieColumn = entry.order;
        }
    }
    SortBy(column, ascending);
}

void CListFormView::SortBy(int column, bool ascending)
{
    m_sortColumn = column >= 0 && column < m_model.columnCount() ? column : 0;
    m_sortAscending = ascending;
    CClientRegistrySettings settings(m_userHive, m_secrets);
    QString status;
    // Loading first keeps the other settings at their stored values when the object is saved. Only
    // the column is stored here, not the direction.
    settings.LoadSettings(status);
    settings.m_fileListSortedBy = m_sortColumn;
    settings.SaveSettings(status);
    if (m_model.columnCount() == 0)
        return;
    // Setting the indicator does not emit sectionClicked, so this does not come back through
    // OnColumnClick.
    m_list->header()->setSortIndicator(m_sortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_model.SortRows(m_sortColumn, ascending, m_tieColumn);
    emit SortTextChanged(m_model.Columns()[static_cast<size_t>(m_sortColumn)].title);
}

void CListFormView::OnSectionMoved(int, int from, int to)
{
    if (m_filling)
        return;
    CClientOptions options(m_userHive, m_secrets);
    QString status;
    options.Load(status);
    std::vector<CFileListColumn> table;
    options.GetFileListColumns(table);
    const std::vector<CFileListColumn> swapped = FileListRows::SwapShownColumns(table, from, to);
    // A move from or to position 0 returns the table as it was, so nothing is saved and the next
    // refill puts the columns back.
    if (swapped == table)
        return;
    options.SetFileListColumns(swapped);
    options.Save(status);
}

void CListFormView::OnSectionResized(int logical, int, int newSize)
{
    if (m_filling || logical < 0 || logical >= m_model.columnCount())
        return;
    // The stretched last column follows the window and the other columns, not the user.
    QHeaderView* header = m_list->header();
    if (header->visualIndex(logical) == header->count() - 1)
        return;
    // Keyed by title, because a refill may renumber the columns before the width is saved. A later
    // size of the same column replaces the earlier one.
    m_pendingWidths[m_model.Columns()[static_cast<size_t>(logical)].title] = newSize;
    m_widthTimer->start();
}

void CListFormView::SavePendingWidths()
{
    if (m_pendingWidths.empty())
        return;
    CClientRegistrySettings settings(m_userHive, m_secrets);
    QString status;
    settings.LoadSettings(status);
    for (const auto& [title, width] : m_pendingWidths) {
        CFileListColumnSpec spec;
        if (FileListRows::FindColumnByTitle(title, spec))
            settings.*WidthMemberOf(spec.content) = width;
    }
    m_pendingWidths.clear();
    settings.SaveSettings(status);
}

void CListFormView::RememberSelection()
{
    // With no rows the remembered names are kept, so a later fill that brings the files back can
    // select them again.
    if (m_model.rowCount() == 0) {
        emit FileCountChanged(0);
        return;
    }
    // An existing selection becomes the remembered one; without one the remembered rows are
    // selected again. Either way a filled list ends with at least one row selected.
    const QStringList selected = SelectedNames();
    if (!selected.isEmpty())
        m_rememberedSelection = selected.join(u',') + u',';
    else
        RestoreRememberedRows();
    emit FileCountChanged(m_model.rowCount());
}

void CListFormView::RestoreRememberedRows()
{
    const QStringList remembered = m_rememberedSelection.split(u',', Qt::SkipEmptyParts);
    const QSet<QString> names(remembered.begin(), remembered.end());
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (!names.contains(m_model.Row(row).name))
            continue;
        selection.select(m_model.index(row, 0), m_model.index(row, m_model.columnCount() - 1));
        if (first < 0)
            first = row;
    }
    // None of the remembered files is in the list, so its first row is selected. This needs at
    // least one row, which RememberSelection has checked.
    if (first < 0) {
        first = 0;
        selection.select(m_model.index(0, 0), m_model.index(0, m_model.columnCount() - 1));
    }
    QItemSelectionModel* model = m_list->selectionModel();
    // The rows go in as one selection, so listeners hear of one change and not one per row.
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the keyboard position without touching the selection; a selecting flag could
    // reduce it to this one row.
    model->setCurrentIndex(m_model.index(first, 0), QItemSelectionModel::NoUpdate);
    m_list->scrollTo(m_model.index(first, 0));
}

bool CListFormView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::FocusIn)
        emit SelectionStateChanged();
    // Ctrl+A is the window's Add Files key here too: while Add Files is disabled the key reaches the
    // list, whose own Select All would leave every row selected for the next command.
    if (watched == m_list && event->type() == QEvent::KeyPress && IsSelectAllKey(*event))
        return true;
    // A selection made with the keys is remembered as one made with the mouse is.
    if (watched == m_list && event->type() == QEvent::KeyRelease)
        RememberSelection();
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        // The filter sees the release before the view does. The zero timer lets the view finish
        // its selection first, and the work is dropped if this object is gone by then.
        QTimer::singleShot(0, this, [this] {
            RememberSelection();
            emit CommandTargetRequested();
        });
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A double click beside the rows ends here. One on a row goes on to the view, whose
        // doubleClicked signal reports the file.
        if (!m_list->indexAt(mouse->position().toPoint()).isValid()) {
            RememberSelection();
            emit CommandTargetRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int CListFormView::ExportList(const QString& path, bool csv, QString& message) const
{
    return ListExport::WriteListToFile(m_model, path, csv, message);
}

int CListFormView::RowCount() const
{
    return m_model.rowCount();
}

int CListFormView::SelectedCount() const
{
    // Counting one column counts each selected row once and not each of its cells.
    return static_cast<int>(m_list->selectionModel()->selectedRows(0).size());
}

QStringList CListFormView::SelectedNames() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    // The selection model lists rows in no promised order; sorting gives the list order callers
    // rely on, as the double click does for its first name.
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex& index : rows)
        names << m_model.Row(index.row()).name;
    return names;
}

void CListFormView::SelectAllRows()
{
    // The event filter swallows only the Ctrl+A key, so this call still selects everything.
    m_list->selectAll();
}

void CListFormView::FocusList()
{
    m_list->setFocus(Qt::OtherFocusReason);
}

std::vector<CFileListColumnWidth> CListFormView::Columns() const
{
    std::vector<CFileListColumnWidth> columns;
    const QHeaderView* header = m_list->header();
    for (int logical = 0; logical < m_model.columnCount(); ++logical)
        if (header->visualIndex(logical) != header->count() - 1)
            columns.push_back({m_model.Columns()[static_cast<size_t>(logical)].title,
                m_list->header()->sectionSize(logical)});
    return columns;
}
