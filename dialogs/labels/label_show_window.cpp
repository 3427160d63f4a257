/*
 * Runs the modeless label window and the registry that owns its instances. ShowPage points
 * m_current at one of two record arrays, reads it through the helper when its loaded flag is
 * clear, and fills that page's list. UpdateCommandStates stores the page's selection in
 * m_selection as indexes into *m_current and derives the enabled states from it; menus and keys
 * call it before Execute picks a handler. Handlers that pin, unpin, delete or rename finish with
 * Reload, which marks both lists stale and shows the current page again.
 */
#include "dialogs/labels/label_show_window.h"

#include "dialogs/labels/label_pages.h"
#include "dialogs/labels/label_promotion_window.h"
#include "dialogs/labels/label_rename_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/link_labels.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/page_tab_ctrl.h"
#include "mainwindow/sort_list_ctrl.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

using namespace ShowLabelsCommand;

// Commands whose state depends on the selection. Exit, Refresh and Contents are left out, so
// greying this set does not touch them; a new selection command must be added here or
// UpdateCommandStates will not reset it.
constexpr int LabelCommands[] = {Diff, View, Get, Branch, Pin, Unpin, Delete, Promotion, Rename};
constexpr int EdgeMargin = 6;

bool ActRecursivelyOption()
{
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr)
        return false;
    CClientOptions options(frame->UserHive(), frame->Secrets());
    QString status;
    options.Load(status);
    return options.GetRecursive() != 0;
}

} // namespace

// Maps each window to 1 while it is open and to 0 once it is closed and waiting to be deleted.
std::map<CDialogShowLabels*, char>& CDialogShowLabels::OpenWindows()
{
    static std::map<CDialogShowLabels*, char> windows;
    return windows;
}

// Copies the opener's records into m_labels, so the first page needs no read; the recursive list
// stays unread until its tab is shown.
CDialogShowLabels::CDialogShowLabels(
    const QString& itemPath, uint64_t itemId, const CLabelRecordArray& labels, QWidget* parent)
    : CKVDialog(TemplateId, QSize(432, 230), parent)
    , m_itemPath(itemPath)
    , m_requestPath(itemPath)
    , m_itemId(itemId)
    , m_labels(labels)
{
    setWindowTitle(QStringLiteral("Show Labels"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    BuildMenuBar();
    m_path = new CTipStatic(this);
    NameControl(m_path, 1338);
    m_tabs = new CPageTabCtrl(this);
    NameControl(m_tabs, 1199);
    m_labelsPage = new CDialogLabelsPage;
    m_recursivePage = new CDialogRecursiveLabelsPage(ActRecursivelyOption());
    m_labelsPage->SetLabels(m_current);
    m_recursivePage->SetLabels(m_current);
    m_tabs->AddPage(QStringLiteral("Labels"), m_labelsPage, CDialogLabelsPage::TemplateId);
    m_tabs->AddPage(
        QStringLiteral("Recursive Labels"), m_recursivePage, CDialogRecursiveLabelsPage::TemplateId);
    m_tabs->CreatePages();
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menuBar);
    layout->setContentsMargins(EdgeMargin, EdgeMargin, EdgeMargin, EdgeMargin);
    layout->addWidget(m_path);
    layout->addWidget(m_tabs, 1);
    // ShowPage sets m_currentTab before it switches the tab control, so this comparison stops the
    // resulting signal from starting a second ShowPage for the same tab.
    connect(m_tabs, &CPageTabCtrl::PageChanged, this, [this](int tab) {
        if (tab != m_currentTab)
            ShowPage(tab);
    });
    connect(m_labelsPage, &CLabelListPage::ContextMenuRequested, this, &CDialogShowLabels::OnContextMenu);
    connect(m_recursivePage, &CLabelListPage::ContextMenuRequested, this, &CDialogShowLabels::OnContextMenu);
    connect(m_recursivePage, &CDialogRecursiveLabelsPage::SwitchesChanged, this,
        &CDialogShowLabels::OnSwitchesChanged);

    m_currentTab = m_tabs->CurrentPage();
    // Marks the copied records as read; otherwise the ShowPage below would ask the helper for the
    // same list again.
    m_labelsLoaded = true;
    ShowPage(m_currentTab);
    m_path->SetText(m_itemPath);
    m_labelsPage->List()->setFocus(Qt::OtherFocusReason);
    m_helper.SetOwner(this);
    PurgeClosedWindows();
    OpenWindows()[this] = 1;
}

CDialogShowLabels::~CDialogShowLabels()
{
    OpenWindows().erase(this);
}

void CDialogShowLabels::PurgeClosedWindows()
{
    // Collects first and deletes in a second loop: each destructor erases its entry from the map,
    // which would invalidate the iterator of a loop still running over it.
    std::vector<CDialogShowLabels*> closed;
    for (const auto& [window, open] : OpenWindows())
        if (open == 0)
            closed.push_back(window);
    for (CDialogShowLabels* window : closed)
        delete window;
}

void CDialogShowLabels::CloseAll()
{
    // Takes the same two passes, but over open and hidden windows alike. close() may run inside
    // the first loop because closeEvent and done only overwrite the value of an existing key.
    std::vector<CDialogShowLabels*> windows;
    for (const auto& [window, open] : OpenWindows()) {
        if (open != 0)
            window->close();
        windows.push_back(window);
    }
    for (CDialogShowLabels* window : windows)
        delete window;
}

void CDialogShowLabels::closeEvent(QCloseEvent* event)
{
    OpenWindows()[this] = 0;
    CKVDialog::closeEvent(event);
}

void CDialogShowLabels::done(int result)
{
    // Exit calls accept(), which ends here, so the mark is set on this route as well; setting it
    // twice changes nothing.
    OpenWindows()[this] = 0;
    CKVDialog::done(result);
}

// --- menus

QAction* CDialogShowLabels::AddCommand(QMenu* menu, int command, const QString& text)
{
    // The id goes into the action's data, where the state code looks it up. The action calls
    // Execute without a fresh check, so the states and m_selection must be updated when its menu
    // opens. Text after a tab, such as F2, is only displayed; keyPressEvent handles the key.
    QAction* action = menu->addAction(text);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    return action;
}

void CDialogShowLabels::BuildMenuBar()
{
    m_menuBar = new QMenuBar(this);
    QMenu* label = m_menuBar->addMenu(QStringLiteral("&Label"));
    QMenu* view = m_menuBar->addMenu(QStringLiteral("&View"));
    QMenu* action = m_menuBar->addMenu(QStringLiteral("&Action"));
    QMenu* help = m_menuBar->addMenu(QStringLiteral("&Help"));
    // m_barActions receives the nine selection commands, three here and six from the loop below.
    // Exit, Refresh and Contents are not in it and so stay enabled.
    m_barActions = {AddCommand(label, Rename, QStringLiteral("&Rename\tF2")),
        AddCommand(label, Delete, QStringLiteral("&Delete\tDel")),
        AddCommand(label, Promotion, QStringLiteral("&Promotion"))};
    label->addSeparator();
    AddCommand(label, Exit, QStringLiteral("&Exit"));
    AddCommand(view, Refresh, QStringLiteral("&Refresh\tF5"));
    for (const auto& [command, text] : std::vector<std::pair<int, QString>> {{Diff, QStringLiteral("&Diff")},
             {View, QStringLiteral("&View")}, {Get, QStringLiteral("&Get")}, {0, {}},
             {Branch, QStringLiteral("&Branch")}, {0, {}}, {Pin, QStringLiteral("&Pin")},
             {Unpin, QStringLiteral("&Unpin")}}) {
        if (command == 0)
            action->addSeparator();
        else
            m_barActions.push_back(AddCommand(action, command, text));
    }
    AddCommand(help, Contents, QStringLiteral("&Contents"));
    for (QMenu* menu : {label, view, action, help})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            UpdateCommandStates(ShownPage());
            for (QAction* a : m_barActions)
                a->setEnabled(m_enabled[a->data().toInt()]);
        });
}

QMenu* CDialogShowLabels::BuildContextMenu()
{
    // Delete and Promotion use E and M as mnemonics because D and P already belong to Diff and Pin
    // in this single menu; in the menu bar they sit in different menus.
    auto* menu = new QMenu(QStringLiteral("Show Labels"), this);
    for (const auto& [command, text] : std::vector<std::pair<int, QString>> {{Diff, QStringLiteral("&Diff")},
             {View, QStringLiteral("&View")}, {Get, QStringLiteral("&Get")}, {0, {}},
             {Branch, QStringLiteral("&Branch")}, {0, {}}, {Pin, QStringLiteral("&Pin")},
             {Unpin, QStringLiteral("&Unpin")}, {0, {}}, {Rename, QStringLiteral("&Rename")},
             {Delete, QStringLiteral("D&elete")}, {0, {}}, {Promotion, QStringLiteral("Pro&motion")}}) {
        if (command == 0)
            menu->addSeparator();
        else
            AddCommand(menu, command, text);
    }
    return menu;
}

void CDialogShowLabels::ApplyStates(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            action->setEnabled(m_enabled[action->data().toInt()]);
}

void CDialogShowLabels::OnContextMenu(int templateId)
{
    const int source = templateId == CDialogLabelsPage::TemplateId ? 1
        : templateId == CDialogRecursiveLabelsPage::TemplateId     ? 2
                                                                   : 0;
    if (source == 0)
        return;
    UpdateCommandStates(source);
    // popup() returns at once, so the menu must outlive this method: it lives on the heap, gets
    // its states before it appears, and deletes itself when closed.
    QMenu* menu = BuildContextMenu();
    ApplyStates(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

int CDialogShowLabels::ShownPage() const
{
    return m_currentTab == 1 ? 2 : 1;
}

void CDialogShowLabels::keyPressEvent(QKeyEvent* event)
{
    const int command = event->key() == Qt::Key_Delete ? Delete
        : event->key() == Qt::Key_F2                   ? Rename
        : event->key() == Qt::Key_F5                   ? Refresh
                                                       : 0;
    // F1 is taken with or without modifiers, while the other keys count only unmodified, so
    // Shift+Delete goes on to the base class.
    if (event->key() == Qt::Key_F1) {
        OnContents();
        return;
    }
    if (command != 0 && event->modifiers() == Qt::NoModifier) {
        RunCommand(command, ShownPage());
        return;
    }
    CKVDialog::keyPressEvent(event);
}

// --- command states

void CDialogShowLabels::UpdateCommandStates(int sourcePage)
{
    // sourcePage must be the page shown, because its selected rows are looked up in m_current.
    // Commands start enabled and are then cut down: an empty selection or page 0 greys all label
    // commands, one row is judged by its own record, two rows leave Diff and Delete possible, and
    // three or more only Delete.
    m_sourcePage = sourcePage;
    for (int command : LabelCommands)
        m_enabled[command] = true;
    for (int command : {Exit, Refresh, Contents})
        m_enabled[command] = true;
    const auto greyAll = [this] {
        for (int command : LabelCommands)
            m_enabled[command] = false;
    };
    m_selection.clear();
    if (sourcePage == 1)
        m_selection = m_labelsPage->GetSelectedRecords();
    else if (sourcePage == 2)
        m_selection = m_recursivePage->GetSelectedRecords();
    if (sourcePage == 0 || m_selection.empty()) {
        greyAll();
        return;
    }
    const bool labelsPage = sourcePage == 1;
    if (m_selection.size() == 1) {
        const CLabelRecord& r = Selected(0);
        // On the Labels page a row whose ownLabel is 0 cannot be renamed, deleted or promoted; the
        // recursive page makes no such check.
        if (labelsPage && r.ownLabel == 0)
            m_enabled[Rename] = m_enabled[Delete] = m_enabled[Promotion] = false;
        if (!LabelRecordField::IsProject(r))
            m_enabled[Promotion] = false;
        bool canPin = false, canUnpin = false;
        CLabelHelper::GetLabelRowState(r, canPin, canUnpin);
        m_enabled[Pin] = canPin;
        m_enabled[Unpin] = canUnpin;
        return;
    }
    // With several rows everything starts greyed. Two rows of the Labels page may be compared
    // whatever their items, two recursive rows only when their item ids match. Delete on the
    // Labels page needs ownLabel on every row: with three rows of which one has 0, all nine label
    // commands stay off.
    greyAll();
    const bool allOwn = std::all_of(m_selection.begin(), m_selection.end(),
        [this](int i) { return (*m_current)[static_cast<size_t>(i)].ownLabel != 0; });
    if (m_selection.size() == 2) {
        m_enabled[Diff]
            = labelsPage || LabelRecordField::ItemId(Selected(0)) == LabelRecordField::ItemId(Selected(1));
        m_enabled[Delete] = !labelsPage || allOwn;
        return;
    }
    m_enabled[Delete] = !labelsPage || allOwn;
}

bool CDialogShowLabels::IsCommandEnabled(int command, int sourcePage)
{
    // The update also refills m_selection, so a handler started by RunCommand acts on the rows
    // just examined. An id that was never stored reads as false.
    UpdateCommandStates(sourcePage);
    return m_enabled[command];
}

void CDialogShowLabels::RunCommand(int command, int sourcePage)
{
    if (IsCommandEnabled(command, sourcePage))
        Execute(command);
}

void CDialogShowLabels::Execute(int command)
{
    switch (command) {
    case Diff:
        return OnDiff();
    case View:
        return OnView();
    case Get:
        return OnGet();
    case Branch:
        return OnBranch();
    case Pin:
        return OnPin();
    case Unpin:
        return OnUnpin();
    case Delete:
        return OnDelete();
    case Promotion:
        return OnPromotion();
    case Rename:
        return OnRename();
    case Exit:
        accept();
        return;
    case Refresh:
        return Reload();
    case Contents:
        return OnContents();
    default:
        return;
    }
}

// --- pages and lists

void CDialogShowLabels::ShowPage(int tab)
{
    if (tab == 0) {
        // The flag takes the result of the read, so after a failure the page stays stale and the
        // next ShowPage tries again; the list is filled from whatever the array then holds.
        if (!m_labelsLoaded)
            m_labelsLoaded = m_helper.GetItemLabels(m_requestPath, m_itemId, m_labels) != 0;
        m_current = &m_labels;
        m_labelsPage->SetLabels(m_current);
        m_labelsPage->FillList();
    } else if (tab == 1) {
        if (!m_recursiveLoaded)
            m_recursiveLoaded
                = m_helper.GetItemLabelsEx(m_requestPath, m_itemId, m_recursivePage->ActRecursively(),
                      m_recursivePage->IncludeFiles(), m_recursivePage->IncludeProjects(), m_recursiveLabels)
                != 0;
        m_current = &m_recursiveLabels;
        m_recursivePage->SetLabels(m_current);
        m_recursivePage->FillList();
    } else {
        return;
    }
    // The old indexes may name other rows, or none, in the list just filled.
    m_selection.clear();
    m_currentTab = tab;
    if (m_tabs->CurrentPage() != tab)
        m_tabs->ShowPage(tab);
}

void CDialogShowLabels::Reload()
{
    // A change can affect both lists, so both become stale, but only the page shown is read now;
    // the other waits until its tab is selected.
    m_labelsLoaded = false;
    m_recursiveLoaded = false;
    ShowPage(m_currentTab);
}

void CDialogShowLabels::OnSwitchesChanged()
{
    m_recursiveLoaded = false;
    ShowPage(m_currentTab);
}

bool CDialogShowLabels::OneSelected() const
{
    return !m_current->empty() && m_selection.size() == 1;
}

const CLabelRecord& CDialogShowLabels::Selected(size_t i) const
{
    // at() throws for an index outside the list instead of reading past it. The reference points
    // into the array behind m_current, so a record needed across a Reload has to be copied first,
    // as OnPin and OnUnpin do.
    return m_current->at(static_cast<size_t>(m_selection.at(i)));
}

QString CDialogShowLabels::LabelledPath(const CLabelRecord& record) const
{
    return record.ownLabel != 0 ? record.createdAt : LabelRecordField::ItemPath(record);
}

bool CDialogShowLabels::SplitFilePath(const CLabelRecord& r, QString& projectPath, QString& fileName) const
{
    // Splits at the last '/': "a/b/c.txt" gives project "a/b" and name "c.txt". Without a slash
    // the outputs stay untouched and the callers drop the command. Unlike in LabelledPath, the
    // path of an own label comes from the helper, worked out from the window's item path.
    const QString path = r.ownLabel != 0 ? CLabelHelper::GetLabelItemPathEx(
                             m_itemPath, LabelRecordField::ItemPath(r), LabelRecordField::ItemId(r), false)
                                         : LabelRecordField::ItemPath(r);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    projectPath = path.left(slash);
    fileName = path.mid(slash + 1);
    return true;
}

bool CDialogShowLabels::ReadLabelTree(const QString& /*path*/, const CLabelRecord& r, CDirectoryCache& tree)
{
    return m_helper.GetLabelContents(r.labelId, LabelRecordField::RootId(r), tree.GetRootPath(), tree) != 0;
}

// --- commands

void CDialogShowLabels::OnDiff()
{
    if (m_current->empty() || m_selection.empty() || m_selection.size() > 2)
        return;
    if (m_selection.size() == 1) {
        const CLabelRecord& r = Selected(0);
        if (LabelRecordField::IsProject(r)) {
            m_helper.SetFirstSideText(r.labelName);
            m_helper.OpenShowDifferencesEx(LabelledPath(r), LabelRecordField::ItemId(r));
        } else {
            m_helper.OpenShowDifferences(LabelledPath(r), LabelRecordField::ItemId(r), r.version);
        }
        return;
    }
    // Orders the pair so that the lower version is the first side, whatever the order of
    // selection: versions 7 and 4 become a = 4 and b = 7. Only the pointers are swapped, and equal
    // versions keep the selection order.
    const CLabelRecord* a = &Selected(0);
    const CLabelRecord* b = &Selected(1);
    if (b->version < a->version)
        std::swap(a, b);
    if (LabelRecordField::IsProject(*a)) {
        m_helper.SetFirstSideText(a->labelName);
        m_helper.SetSecondSideText(b->labelName);
        m_helper.CompareProjects(a->labelId, LabelRecordField::RootId(*a), LabelledPath(*a), b->labelId,
            LabelRecordField::RootId(*b), LabelledPath(*b));
    } else {
        m_helper.CompareVersions(LabelledPath(*a), LabelRecordField::ItemId(*a), a->version, LabelledPath(*b),
            LabelRecordField::ItemId(*b), b->version);
    }
}

void CDialogShowLabels::OnView()
{
    if (!OneSelected())
        return;
    // A copy, so the record does not depend on the list while the dialog below runs its own event
    // loop.
    const CLabelRecord r = Selected(0);
    if (LabelRecordField::IsProject(r)) {
        CDirectoryCache tree(CGlobalFunctions::GetItemName(LabelledPath(r)));
        if (!ReadLabelTree(LabelledPath(r), r, tree))
            return;
        CDialogLabelPromotion window(tree.GetRootPath(), true, this);
        window.SetLabel(r, tree);
        window.exec();
        return;
    }
    QString projectPath, fileName;
    if (SplitFilePath(r, projectPath, fileName))
        m_helper.ViewFile(
            projectPath, fileName, LabelRecordField::ItemId(r), r.version, r.digest, r.time1, r.time2);
}

void CDialogShowLabels::OnGet()
{
    if (!OneSelected())
        return;
    const CLabelRecord& r = Selected(0);
    if (LabelRecordField::IsProject(r)) {
        m_helper.GetLabelledProject(
            LabelledPath(r), LabelRecordField::ItemId(r), r.labelId, LabelRecordField::RootId(r));
        return;
    }
    QString projectPath, fileName;
    if (SplitFilePath(r, projectPath, fileName))
        m_helper.GetLabelledFile(
            projectPath, fileName, r.version, LabelRecordField::ItemId(r), r.digest, r.time1, r.time2);
}

void CDialogShowLabels::OnBranch()
{
    if (!OneSelected())
        return;
    const CLabelRecord& r = Selected(0);
    if (LabelRecordField::IsProject(r))
        m_helper.BranchFromLabelEx(LabelledPath(r), r.labelId, LabelRecordField::RootId(r));
    else
        m_helper.BranchFromLabel(
            LabelledPath(r), LabelRecordField::ItemId(r), r.version, r.value1, r.time1, r.time2);
}

void CDialogShowLabels::OnPin()
{
    if (!OneSelected())
        return;
    const CLabelRecord r = Selected(0);
    const QString path = CLabelHelper::GetLabelItemPath(m_itemPath, r);
    QString newPath;
    if (m_helper.PinItem(path, r.labelId, LabelRecordField::RootId(r), newPath) == 0)
        return;
    // When the row is the window's own item, later reads must ask for the path PinItem returned.
    // m_itemPath keeps the original, for the display and for OnUnpin to go back to.
    if (LabelRecordField::ItemPath(r).compare(m_itemPath, Qt::CaseInsensitive) == 0)
        m_requestPath = newPath;
    m_helper.RefreshAfterPin(newPath, LabelRecordField::IsProject(r));
    Reload();
}

void CDialogShowLabels::OnUnpin()
{
    if (!OneSelected())
        return;
    const CLabelRecord r = Selected(0);
    const QString path = CLabelHelper::GetLabelItemPathEx(m_itemPath, LabelRecordField::ItemPath(r),
        LabelRecordField::ItemId(r), LabelRecordField::IsProject(r));
    QString newPath;
    if (m_helper.UnpinItem(path, LabelRecordField::ItemId(r), newPath) == 0)
        return;
    // Reverses OnPin: reads use the path the window was opened with again. Rows of other items
    // leave m_requestPath alone.
    if (LabelRecordField::ItemPath(r).compare(m_itemPath, Qt::CaseInsensitive) == 0)
        m_requestPath = m_itemPath;
    m_helper.RefreshAfterPin(newPath, LabelRecordField::IsProject(r));
    Reload();
}

void CDialogShowLabels::OnDelete()
{
    if (m_current->empty() || m_selection.empty())
        return;
    // The second button, No, is the default, so pressing Enter at once deletes nothing.
    const int answer = MessageService().ShowMessageBox(this, QStringLiteral("Show Labels"),
        QStringLiteral("Are you sure you want to delete the selected label(s)?"),
        MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2, 0);
    if (answer != MessageBoxResult::Yes)
        return;
    // The ids are copied out before the first delete, so the loop no longer depends on the
    // selection or the records, and one reload serves them all.
    std::vector<uint64_t> labelIds;
    for (size_t i = 0; i < m_selection.size(); ++i)
        labelIds.push_back(Selected(i).labelId);
    for (uint64_t labelId : labelIds)
        m_helper.DeleteLabel(labelId);
    Reload();
}

void CDialogShowLabels::OnPromotion()
{
    if (!OneSelected())
        return;
    const CLabelRecord r = Selected(0);
    CDirectoryCache tree(CGlobalFunctions::GetItemName(r.createdAt));
    if (!ReadLabelTree(r.createdAt, r, tree))
        return;
    CDialogLabelPromotion window(tree.GetRootPath(), false, this);
    window.SetLabel(r, tree);
    window.exec();
    // Case is ignored in the comparison, so "Build 1" edited to "build 1" renames nothing, and
    // neither does a blank name; "Build 2 " is passed on as "Build 2".
    const QString newName = window.LabelName().trimmed();
    if (window.LabelName().compare(r.labelName, Qt::CaseInsensitive) == 0 || newName.isEmpty())
        return;
    if (m_helper.RenameLabel(r.labelId, newName) != 0)
        Reload();
}

void CDialogShowLabels::OnRename()
{
    if (!OneSelected())
        return;
    CDialogLabelRename rename(this);
    // The dialog gets the live list and an index into it because it updates that record itself. It
    // also performs the rename, so only the reload remains here.
    rename.SetLabel(*m_current, m_selection.front(), m_itemPath);
    if (rename.exec() == QDialog::Accepted)
        Reload();
}

void CDialogShowLabels::OnContents()
{
    ShowDialogHelp(
        m_currentTab == 0 ? CDialogLabelsPage::TemplateId : CDialogRecursiveLabelsPage::TemplateId, 0);
}

CDialogShowLabels* OpenShowLabels(const QString& itemPath, uint64_t itemId)
{
    // A temporary helper does the first read, so no window is built when it fails. The new window
    // has no parent and is owned by the registry; the returned pointer dangles once the window is
    // closed and another one opens, or CloseAll runs.
    CLabelHelper helper;
    CLabelRecordArray labels;
    if (helper.GetItemLabels(itemPath, itemId, labels) == 0)
        return nullptr;
    auto* window = new CDialogShowLabels(itemPath, itemId, labels);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
