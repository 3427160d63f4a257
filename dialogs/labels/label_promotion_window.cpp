/*
 * Shows a label's contents as a project tree beside a file list and carries out the commands that
 * change them. SetLabel supplies the record and the cached tree, and FillLabelTree builds the tree
 * widget from that cache. The selected node becomes the cache's current project, from which
 * FillFileList and the file commands build their paths. Menus and keys go through UpdateStates
 * before a command runs, and the context it stores later tells OnDelete what to remove. An edit
 * goes to the label helper first; the cache and the widgets change only when it returns non-zero.
 */
#include "dialogs/labels/label_promotion_window.h"

#include "dialogs/kit/resource_icons.h"
#include "dialogs/labels/label_icons.h"
#include "dialogs/labels/label_pickers.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/link_labels.h"
#include "mainwindow/sort_list_ctrl.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

namespace Cmd = LabelPromotionCommand;

// UpdateStates switches these off before it decides which apply. Refresh, Exit and Contents are
// absent on purpose: they get no entry in m_enabled, which IsCommandEnabled reads as enabled.
constexpr int EditCommands[] = {Cmd::Add, Cmd::Delete, Cmd::ChangeVersion, Cmd::ViewFile};

// The label-changing requests name an item of the label by its item id.
uint64_t LabelEntryId(const CCachedFileInfo& file)
{
    return file.itemId;
}

uint64_t LabelEntryId(const CCachedProjectInfo& project)
{
    return project.itemId;
}

// Lets callers join with one slash whatever the input: "$/" becomes "$" and "$/Lib//" becomes
// "$/Lib". A path made of slashes alone comes back empty.
QString WithoutTrailingSlash(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Brings a project path to the one form ServerPathOf compares against. "$/Lib/" becomes "$/Lib",
// while the root loses its slash in the first step and gets it back in the second, and a blank
// path also counts as the root.
QString TidyProjectPath(const QString& path)
{
    QString text = WithoutTrailingSlash(path.trimmed());
    if (text == QLatin1String("$") || text.isEmpty())
        text = QStringLiteral("$/");
    return text;
}

} // namespace

CDialogLabelPromotion::CDialogLabelPromotion(const QString& rootName, bool readOnly, QWidget* parent)
    : CKVDialog(TemplateId, QSize(497, 320), parent)
    , m_rootName(rootName)
    , m_readOnly(readOnly)
{
    setWindowTitle(readOnly ? QStringLiteral("View Label Structure") : QStringLiteral("Label Promotion"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // Has to run before the layout is built, because setMenuBar below takes the m_menuBar created
    // here.
    BuildMenuBar();
    auto* projectLabel = new QLabel(QStringLiteral("Project:"), this);
    m_projectText = new CTipStatic(this);
    NameControl(m_projectText, 1187);
    auto* nameLabel = new QLabel(QStringLiteral("Label &Name:"), this);
    m_nameEdit = new QLineEdit(this);
    NameControl(m_nameEdit, 1004);
    m_nameEdit->setMaxLength(MaxNameLength);
    nameLabel->setBuddy(m_nameEdit);
    m_revert = MakeButton(1005, QStringLiteral("&Revert"));
    m_revert->setEnabled(false);
    m_treeView = new QTreeWidget(this);
    NameControl(m_treeView, 1031);
    m_treeView->setHeaderHidden(true);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list = new CSortListCtrl(this);
    NameControl(m_list, 1028);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->Model().SetImageProvider(LabelRowIcon);
    // The file name must stay in column 0: SelectedFile and DeleteFiles read it back from there to
    // form cache paths.
    m_list->Model().InsertTypedColumn(0, QStringLiteral("File"), 2);
    m_list->Model().InsertTypedColumn(1, QStringLiteral("Version"), 5);
    m_list->Model().InsertTypedColumn(2, QStringLiteral("Date"), 3);
    m_list->Model().InsertTypedColumn(3, QStringLiteral("Size"), 1);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    NameControl(m_splitter, 1019);
    m_splitter->addWidget(m_treeView);
    m_splitter->addWidget(m_list);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);

    auto* header = new QHBoxLayout;
    header->addWidget(projectLabel);
    header->addWidget(m_projectText, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_nameEdit, 1);
    nameRow->addWidget(m_revert);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menuBar);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(header);
    layout->addLayout(nameRow);
    layout->addWidget(m_splitter, 1);

    m_nameEdit->setEnabled(!readOnly);
    m_helper.SetOwner(this);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CDialogLabelPromotion::OnLabelNameChanged);
    connect(m_revert, &QPushButton::clicked, this, &CDialogLabelPromotion::OnRevert);
    connect(
        m_treeView, &QTreeWidget::itemSelectionChanged, this, &CDialogLabelPromotion::OnTreeSelectionChanged);
    // Right-clicking a node makes it current first, since Add and Delete act on the current item
    // and not on the pointer position. A click on empty space keeps the current item. The position
    // arrives in viewport coordinates, hence the mapping through the viewport.
    connect(m_treeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = m_treeView->itemAt(at))
            m_treeView->setCurrentItem(item);
        OnContextMenu(1, m_treeView->viewport()->mapToGlobal(at));
    });
    connect(m_list, &CSortListCtrl::RightClicked, this, [this] { OnContextMenu(2, QCursor::pos()); });
}

CDialogLabelPromotion::~CDialogLabelPromotion() = default;

// The record and the tree are stored first because the calls below depend on them: setText can
// fire OnLabelNameChanged, which reads m_record, and FillLabelTree reads m_tree. Both are kept as
// pointers to the caller's objects.
void CDialogLabelPromotion::SetLabel(const CLabelRecord& record, CDirectoryCache& tree)
{
    m_record = &record;
    m_tree = &tree;
    // A record without an item path falls back to the path in createdAt.
    m_projectPath = TidyProjectPath(
        LabelRecordField::ItemPath(record).isEmpty() ? record.createdAt : LabelRecordField::ItemPath(record));
    m_labelName = record.labelName;
    m_nameEdit->setText(m_labelName);
    m_revert->setEnabled(false);
    m_projectText->SetText(m_projectPath);
    FillLabelTree();
}

// The widths are set on showing because they derive from the laid-out viewport. A viewport of 800
// pixels gives 300, 100, 200 and 190; the 10 pixels held back keep the sum below the full width.
void CDialogLabelPromotion::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    const int width = m_list->viewport()->width();
    const int widths[] = {width * 3 / 8, width / 8, width / 4, width / 4 - 10};
    for (int column = 0; column < 4; ++column)
        m_list->setColumnWidth(column, widths[column]);
}

int CDialogLabelPromotion::exec()
{
    if (m_record == nullptr || m_tree == nullptr)
        return QDialog::Rejected;
    return CKVDialog::exec();
}

// Takes over the typed name on every way out and passes Rejected on as Accepted, so leaving with
// Escape counts the same as Exit. The text is stored untrimmed.
void CDialogLabelPromotion::done(int result)
{
    m_labelName = m_nameEdit->text();
    CKVDialog::done(result == QDialog::Rejected ? QDialog::Accepted : result);
}

// --- menus and states

QAction* CDialogLabelPromotion::AddCommand(QMenu* menu, int command, const QString& text)
{
    // The id is kept twice: as action data, by which the menus look up the enabled state, and in
    // the lambda for Execute. Triggering does not check the state again, so it must be set before
    // the menu shows. The text after the tab is only displayed; the keys themselves are handled in
    // keyPressEvent.
    QAction* action = menu->addAction(text);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    return action;
}

void CDialogLabelPromotion::BuildMenuBar()
{
    m_menuBar = new QMenuBar(this);
    QMenu* label = m_menuBar->addMenu(QStringLiteral("&Label"));
    QMenu* view = m_menuBar->addMenu(QStringLiteral("&View"));
    QMenu* help = m_menuBar->addMenu(QStringLiteral("&Help"));
    // Collects just the actions whose state varies; the others in the bar stay enabled.
    m_barActions = {AddCommand(label, Cmd::Add, QStringLiteral("&Add\tIns")),
        AddCommand(label, Cmd::Delete, QStringLiteral("&Delete\tDel")),
        AddCommand(label, Cmd::ChangeVersion, QStringLiteral("&Change Version\tCtrl+V"))};
    label->addSeparator();
    AddCommand(label, Cmd::Exit, QStringLiteral("&Exit"));
    m_barActions.push_back(AddCommand(view, Cmd::ViewFile, QStringLiteral("View &File")));
    view->addSeparator();
    AddCommand(view, Cmd::Refresh, QStringLiteral("&Refresh\tF5"));
    AddCommand(help, Cmd::Contents, QStringLiteral("&Contents"));
    for (QMenu* menu : {label, view, help})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            UpdateStates(FocusContext());
            for (QAction* a : m_barActions)
                a->setEnabled(m_enabled[a->data().toInt()]);
        });
}

int CDialogLabelPromotion::FocusContext() const
{
    const QWidget* focus = focusWidget();
    if (focus != nullptr && focus == m_treeView)
        return 1;
    if (focus != nullptr && focus == m_list)
        return 2;
    return 0;
}

// Recomputes the edit commands for the given context and remembers it for OnDelete. In context 0,
// for instance with the name field focused, all four stay off. A read-only window can enable
// nothing but ViewFile, and that only for a single selected file.
void CDialogLabelPromotion::UpdateStates(int context)
{
    m_context = context;
    for (int command : EditCommands)
        m_enabled[command] = false;
    if (context == 1 && !m_readOnly) {
        QTreeWidgetItem* item = m_treeView->currentItem();
        m_enabled[Cmd::Add] = item != nullptr;
        // The root node has no parent and cannot be deleted, as it stands for the labelled project
        // itself.
        m_enabled[Cmd::Delete] = item != nullptr && item->parent() != nullptr;
    } else if (context == 2) {
        const int selected = static_cast<int>(m_list->selectionModel()->selectedRows(0).size());
        m_enabled[Cmd::ViewFile] = selected == 1;
        if (!m_readOnly) {
            m_enabled[Cmd::Delete] = selected > 0;
            m_enabled[Cmd::ChangeVersion] = selected == 1;
        }
    }
}

// Not a pure query: it also overwrites m_context and the stored states. An id without an entry,
// such as Refresh, counts as enabled.
bool CDialogLabelPromotion::IsCommandEnabled(int command, int context)
{
    UpdateStates(context);
    const auto found = m_enabled.find(command);
    return found == m_enabled.end() || found->second;
}

void CDialogLabelPromotion::RunCommand(int command, int context)
{
    if (IsCommandEnabled(command, context))
        Execute(command);
}

// The menu is allocated on the heap and deletes itself on closing, because popup returns at once
// while the menu is still open. The context stored by UpdateStates is still in place when an
// action fires.
void CDialogLabelPromotion::OnContextMenu(int context, const QPoint& at)
{
    UpdateStates(context);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (context == 2)
        AddCommand(menu, Cmd::ViewFile, QStringLiteral("View"));
    else
        AddCommand(menu, Cmd::Add, QStringLiteral("&Add\tIns"));
    AddCommand(menu, Cmd::Delete, QStringLiteral("&Delete\tDel"));
    if (context == 2)
        AddCommand(menu, Cmd::ChangeVersion, QStringLiteral("Change &Version\tCtrl+V"));
    for (QAction* action : menu->actions())
        action->setEnabled(m_enabled[action->data().toInt()]);
    menu->popup(at);
}

// With the name field focused these keys are left alone, so that Delete or Ctrl+V there cannot act
// on the label. Elsewhere a recognised key is consumed even if its command is disabled.
void CDialogLabelPromotion::keyPressEvent(QKeyEvent* event)
{
    if (focusWidget() != m_nameEdit) {
        int command = 0;
        if (event->modifiers() == Qt::NoModifier)
            command = event->key() == Qt::Key_Insert ? Cmd::Add
                : event->key() == Qt::Key_Delete     ? Cmd::Delete
                : event->key() == Qt::Key_F5         ? Cmd::Refresh
                                                     : 0;
        else if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V)
            command = Cmd::ChangeVersion;
        if (command != 0) {
            RunCommand(command, FocusContext());
            return;
        }
    }
    CKVDialog::keyPressEvent(event);
}

void CDialogLabelPromotion::Execute(int command)
{
    switch (command) {
    case Cmd::Add:
        return OnAdd();
    case Cmd::Delete:
        return OnDelete();
    case Cmd::ChangeVersion:
        return OnChangeVersion();
    case Cmd::ViewFile:
        return OnViewFile();
    case Cmd::Refresh:
        return OnRefresh();
    case Cmd::Exit:
        accept();
        return;
    case Cmd::Contents:
        RequestHelp();
        return;
    default:
        return;
    }
}

// --- the tree and the list

QString CDialogLabelPromotion::TreeItemPath(QTreeWidgetItem* item) const
{
    // Null stands for the current item, or the root if none is current; an empty tree yields an
    // empty path. Node texts are joined from the root down without their trailing slashes: under a
    // root "$/", the child "Lib" gives "$/Lib", and the root alone gives "$", which is turned back
    // into "$/".
    if (item == nullptr)
        item = m_treeView->currentItem();
    if (item == nullptr)
        item = m_treeView->topLevelItem(0);
    if (item == nullptr)
        return {};
    QStringList parts;
    for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent())
        parts.prepend(WithoutTrailingSlash(at->text(0)));
    const QString path = parts.join(QLatin1Char('/'));
    return path == QLatin1String("$") ? QStringLiteral("$/") : path;
}

// Adds the subprojects depth first, sorted by name without regard to case at each level. Each new
// item belongs to its parent item, so clearing the tree widget frees them all.
void CDialogLabelPromotion::AddTreeChildren(QTreeWidgetItem* parent, const QString& path)
{
    CCachedProjectInfoArray children;
    m_tree->GetSubProjectList(path, &children);
    std::sort(children.begin(), children.end(), [](const CCachedProjectInfo& a, const CCachedProjectInfo& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const CCachedProjectInfo& child : children) {
        auto* item = new QTreeWidgetItem(parent, {child.name});
        item->setIcon(0, ResourceIcons::ProjectNode());
        AddTreeChildren(item, CDirectoryCache::JoinPath(path, child.name));
    }
}

// Falls back to the root when the path is gone, for example after a refresh in which the selected
// project no longer appears.
QTreeWidgetItem* CDialogLabelPromotion::FindTreeItem(const QString& path) const
{
    for (QTreeWidgetItemIterator it(m_treeView); *it != nullptr; ++it)
        if (TreeItemPath(*it).compare(path, Qt::CaseInsensitive) == 0)
            return *it;
    return m_treeView->topLevelItem(0);
}

void CDialogLabelPromotion::FillLabelTree()
{
    // The selected path must be read before clear() destroys the items. On the first fill there
    // are none, so the root name is used.
    QString path = m_treeView->topLevelItemCount() > 0 ? TreeItemPath(nullptr) : QString();
    if (path.isEmpty())
        path = m_rootName;
    // Keeps clear() and setCurrentItem from firing OnTreeSelectionChanged halfway through the
    // rebuild. That is why the current project and the file list are updated explicitly at the
    // end.
    const QSignalBlocker blocker(m_treeView);
    m_treeView->clear();
    auto* root = new QTreeWidgetItem(m_treeView, {m_tree->GetRootPath()});
    root->setIcon(0, ResourceIcons::ProjectNode());
    AddTreeChildren(root, m_tree->GetRootPath());
    m_treeView->expandAll();
    QTreeWidgetItem* selected = FindTreeItem(path);
    m_treeView->setCurrentItem(selected);
    m_tree->SetCurrentProject(TreeItemPath(selected));
    FillFileList();
}

void CDialogLabelPromotion::OnTreeSelectionChanged()
{
    m_tree->SetCurrentProject(TreeItemPath(nullptr));
    FillFileList();
}

void CDialogLabelPromotion::FillFileList()
{
    CSortListModel& model = m_list->Model();
    model.DeleteAllRows();
    CCachedFileInfoArray files;
    m_tree->GetFileList(TreeItemPath(nullptr), &files);
    model.SetRowCount(static_cast<int>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const CCachedFileInfo& f = files[i];
        model.InsertRow(static_cast<int>(i),
            {f.name, QString::number(f.serverVersion), CGlobalFunctions::FormatLocalDateTime(f.remoteDate),
                QString::number(f.size)},
            LabelIconKind::File);
        model.SetRowValue(static_cast<int>(i), static_cast<int>(i));
    }
    model.SortByColumn(-1, model.SortAscending());
    // Selects the first row after the sort, so that the single-file commands have a target as soon
    // as the list gets the focus.
    if (model.rowCount() > 0) {
        m_list->setCurrentIndex(model.index(0, 0));
        m_list->selectionModel()->select(
            model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// Tree paths start at the labelled project's name, server paths at "$/". For a label on
// "$/Main/Lib", the tree path "Lib/a.txt" is put behind the parent "$/Main" and gives
// "$/Main/Lib/a.txt". For a label on the root the two forms already agree.
QString CDialogLabelPromotion::ServerPathOf(const QString& treePath) const
{
    if (m_projectPath == QLatin1String("$/"))
        return treePath;
    return WithoutTrailingSlash(CGlobalFunctions::GetParentPath(m_projectPath)) + QLatin1Char('/') + treePath;
}

// Uses the first selected row only and looks its name up in the cache's current project. Returns
// false with the outputs untouched when nothing is selected.
bool CDialogLabelPromotion::SelectedFile(QString& treePath, QString& serverPath, CCachedFileInfo& record)
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    if (rows.isEmpty() || m_list->Model().rowCount() == 0)
        return false;
    const QString name = m_list->Model().index(rows.front().row(), 0).data().toString();
    treePath = WithoutTrailingSlash(m_tree->GetCurrentProject()) + QLatin1Char('/') + name;
    serverPath = ServerPathOf(treePath);
    record = m_tree->GetFileByPath(treePath);
    return true;
}

// --- commands

void CDialogLabelPromotion::OnViewFile()
{
    QString treePath, serverPath;
    CCachedFileInfo record;
    if (!SelectedFile(treePath, serverPath, record))
        return;
    const QString path
        = CLabelHelper::GetLabelItemPathEx(QStringLiteral("$/"), serverPath, record.itemId, false);
    // The helper takes folder and name separately, so the path is split at its last slash; without
    // one there is nothing to open.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    m_helper.ViewFile(path.left(slash), path.mid(slash + 1), record.itemId, record.serverVersion,
        record.digest, record.remoteDate, record.checkInDate);
}

void CDialogLabelPromotion::OnChangeVersion()
{
    QString treePath, serverPath;
    CCachedFileInfo record;
    if (!SelectedFile(treePath, serverPath, record))
        return;
    const QString path
        = CLabelHelper::GetLabelItemPathEx(QStringLiteral("$/"), serverPath, record.itemId, false);
    CHistoryEntryArray versions;
    if (m_helper.ListFileVersions(path, record.itemId, versions) == 0)
        return;
    CDialogChangeFileVersion picker(this);
    picker.SetVersions(m_labelName, record.name, record.serverVersion, versions);
    // The picker reports -1 when nothing was chosen, and the index is checked against the array
    // before it is used.
    if (picker.exec() != QDialog::Accepted || picker.GetChosenIndex() < 0
        || static_cast<size_t>(picker.GetChosenIndex()) >= versions.size())
        return;
    const CHistoryEntry& entry = versions[static_cast<size_t>(picker.GetChosenIndex())];
    // The server is asked first; on zero the cache and the row keep the old version.
    if (m_helper.ChangeFileVersionInLabel(m_record->labelId, LabelEntryId(record), entry.version) == 0)
        return;
    record.name = CGlobalFunctions::GetItemName(entry.itemName);
    record.remoteDate = entry.itemTime1;
    record.checkInDate = entry.itemTime2;
    record.size = entry.size;
    record.serverVersion = entry.version;
    record.digest = entry.digest;
    // treePath was formed before record.name was replaced, so it still addresses the existing
    // cache entry.
    m_tree->SetFileRecordByPath(treePath, record);
    const int row = m_list->selectionModel()->selectedRows(0).front().row();
    // Rewrites this row alone, since a complete refill would move the selection to the first row.
    m_list->Model().UpdateRow(row,
        {record.name, QString::number(entry.version),
            QLocale().toString(
                CGlobalFunctions::FileTimeToLocalDateTime(entry.itemTime1), QLocale::ShortFormat),
            QString::number(entry.size)});
}

void CDialogLabelPromotion::OnAdd()
{
    CLabelAddCandidateArray candidates;
    // Zero ends the command without a picker. An empty array with a non-zero result still opens
    // it, and it then shows its placeholder row.
    if (m_helper.CollectProjectTargets(m_projectPath, *m_tree, candidates) == 0)
        return;
    QTreeWidgetItem* current = m_treeView->currentItem();
    CDialogAddToLabel picker(this);
    // While the window is open m_labelName does not follow the edit field, so the picker shows the
    // label's stored name and not a half-typed one.
    picker.SetCandidates(m_labelName, current != nullptr ? current->text(0) : QString(), candidates);
    if (picker.exec() != QDialog::Accepted)
        return;
    // The chosen items are added under the project selected in the tree, which the cache tracks as
    // its current project.
    const CCachedProjectInfo project = m_tree->GetProjectInfo(m_tree->GetCurrentProject());
    CLabelAddCandidateArray chosen;
    for (int index : picker.ChosenIndexes())
        if (index >= 0 && static_cast<size_t>(index) < candidates.size())
            chosen.push_back(candidates[static_cast<size_t>(index)]);
    CLabelAddItemArray items;
    CLabelHelper::CollectAddTargets(chosen, items);
    if (m_helper.AddItemsToLabel(m_record->labelId, LabelEntryId(project), items) != 0)
        OnRefresh();
}

// Goes by the context stored with the last state update instead of the present focus, because a
// command from a context menu belongs to the control that was right-clicked.
void CDialogLabelPromotion::OnDelete()
{
    if (m_context == 1)
        DeleteProject();
    else if (m_context == 2)
        DeleteFiles();
}

void CDialogLabelPromotion::DeleteProject()
{
    QTreeWidgetItem* item = m_treeView->currentItem();
    if (item == nullptr || item->parent() == nullptr)
        return;
    const QString path = TreeItemPath(item);
    if (MessageService().ShowMessageBox(this, QStringLiteral("Show Labels"),
            QStringLiteral("Are you sure you want to delete the project '%1'").arg(path),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2, 0)
        != MessageBoxResult::Yes)
        return;
    CLabelRemoveItemArray items {{LabelEntryId(m_tree->GetProjectInfo(path)), 0, {}}};
    if (m_helper.DeleteItemsFromLabel(m_record->labelId, items) == 0)
        return;
    // The cache is corrected although a refresh follows, because a failed refresh keeps this cache
    // in use. Selecting the parent moves the current project off the deleted one, and
    // FillLabelTree then finds the parent's path to reselect.
    m_tree->RemoveProject(path);
    m_treeView->setCurrentItem(item->parent());
    OnRefresh();
}

void CDialogLabelPromotion::DeleteFiles()
{
    if (MessageService().ShowMessageBox(this, QStringLiteral("Show Labels"),
            QStringLiteral("Are you sure you want to delete the selected file(s)?"),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2, 0)
        != MessageBoxResult::Yes)
        return;
    // The selection model promises no order, so the rows are sorted to send the files as listed.
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QString project = WithoutTrailingSlash(m_tree->GetCurrentProject());
    CLabelRemoveItemArray items;
    QStringList names;
    for (const QModelIndex& row : rows) {
        const QString name = m_list->Model().index(row.row(), 0).data().toString();
        items.push_back({LabelEntryId(m_tree->GetFileByPath(project + QLatin1Char('/') + name)), 0, {}});
        names << name;
    }
    if (items.empty() || m_helper.DeleteItemsFromLabel(m_record->labelId, items) == 0)
        return;
    // Files are removed by the names collected beforehand, so one removal does not disturb the
    // next.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        m_tree->RemoveFile(m_tree->GetCurrentProject(), names[i]);
    OnRefresh();
}

void CDialogLabelPromotion::OnRefresh()
{
    // Read into a new tree and show it only when the read succeeded: a failed read must not leave an
    // empty tree behind a window still offering commands on its items.
    auto refreshed = std::make_unique<CDirectoryCache>(m_tree->GetRootPath());
    if (m_helper.GetLabelContents(
            m_record->labelId, LabelRecordField::RootId(*m_record), m_rootName, *refreshed)
        == 0)
        return;
    // Carries the current project over while the old cache still exists; the move below may
    // destroy it.
    refreshed->SetCurrentProject(m_tree->GetCurrentProject());
    // From the second refresh on, this frees the cache m_tree still points to, so m_tree must be
    // redirected before anything reads it. The first refresh leaves the caller's tree alive but no
    // longer used here; Tree() then returns the new one.
    m_refreshedTree = std::move(refreshed);
    m_tree = m_refreshedTree.get();
    FillLabelTree();
}

// Revert is offered for a blank name or one that differs by more than case and outer spaces: with
// "Beta" stored, " beta" leaves it disabled.
void CDialogLabelPromotion::OnLabelNameChanged()
{
    const QString name = m_nameEdit->text().trimmed();
    m_revert->setEnabled(m_record != nullptr
        && (name.isEmpty() || name.compare(m_record->labelName, Qt::CaseInsensitive) != 0));
}

// Resets the name only; additions and removals already made on the server stay.
void CDialogLabelPromotion::OnRevert()
{
    if (m_record == nullptr)
        return;
    m_labelName = m_record->labelName;
    m_nameEdit->setText(m_labelName);
    m_revert->setEnabled(false);
}
