// The History Explorer's commands on the selected entries.
#include "dialogs/history/history_explorer.h"

#include "dialogs/history/history_services.h"
#include "dialogs/history/version_details_dialog.h"
#include "dialogs/history/view_project_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/list_export.h"
#include "mainwindow/ui_services.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Labels are recognised by action code alone, for files as well as projects. The commands that
// treat the two differently therefore ask IsProject first and IsLabel afterwards.
bool IsLabel(const CHistoryEntry& entry)
{
    return entry.actionCode == HistoryActionLabel;
}

// A non-zero flag2 marks a project entry; with 0 the commands treat the entry as a file.
bool IsProject(const CHistoryEntry& entry)
{
    return entry.flag2 != 0;
}

// The requests take an id together with a flag saying whether it is known. Id 0 stands for
// "unknown" and gives flag 0, so the path has to identify the item.
int IdKnown(uint64_t id)
{
    return id != 0 ? 1 : 0;
}

// The entry's path, or the current path of its file when the directory cache knows it by id.
QString CurrentPathOf(IHistoryRequests& requests, const CHistoryEntry& entry, QString& pathById)
{
    // pathById stays empty when the cache does not know the id. The pin methods rely on that:
    // AfterPinChange leaves the window's query alone when it gets an empty path.
    pathById = requests.FindFilePathById(entry.itemId);
    return pathById.isEmpty() ? entry.itemName : pathById;
}

// Whether the file lies directly in the project (no further '/' after the project's path).
bool LiesDirectlyIn(const QString& filePath, const QString& project)
{
    // With project "$/A", the path "$/A/b.txt" leaves "/b.txt", then "b.txt", and is accepted.
    // "$/A/sub/b.txt" still contains a '/' and is refused.
    if (filePath.isEmpty() || project.isEmpty() || !filePath.startsWith(project))
        return false;
    QString rest = filePath.mid(project.size());
    // One separator must stand between project and name, either at the start of the rest or at the
    // end of the project. Otherwise "$/AB.txt" would pass as a file in "$/A"; with the root "$/"
    // the slash has already been cut off with the prefix.
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    else if (!project.endsWith(u'/'))
        return false;
    return !rest.isEmpty() && !rest.contains(u'/');
}

// The server path of an entry's item. An entry may name the item alone: a file history is then the
// history of the window's own file; a project entry with the window's project id is the window's own
// project; and otherwise the directory cache knows a file by its id.
QString EntryPath(IHistoryRequests& requests, const CHistoryEntry& entry, const CHistoryExplorerQuery& query)
{
    if (entry.itemName.startsWith(QStringLiteral("$/")))
        return entry.itemName;
    if (query.kind == CHistoryExplorerQuery::Kind::File && !query.itemPath.isEmpty())
        return query.itemPath;
    if (IsProject(entry)) {
        // Id 0 is excluded because two unknown ids would compare equal and give the entry the
        // window's path.
        const bool ownProject
            = entry.itemId != 0 && entry.itemId == query.itemId && !query.itemPath.isEmpty();
        return ownProject ? query.itemPath : entry.itemName;
    }
    QString pathById;
    return CurrentPathOf(requests, entry, pathById);
}

} // namespace

// Acts on exactly one entry and chooses among three viewers: a file at a version, a project at a
// version, or the contents of a project label. Testing IsProject first sends a file's label down
// the file branch, where it opens by id and version like other file entries.
void CDialogHistory::OnView()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1 || !AllStillHeld(selected))
        return;
    const CHistoryEntry& e = selected.front();
    IHistoryWorkers& workers = *m_context.workers;
    const QString path = EntryPath(*m_context.requests, e, m_query);
    if (!IsProject(e))
        workers.ViewOrEditFile(1, 0, 1, CGlobalFunctions::GetParentPath(path),
            CGlobalFunctions::GetItemName(path), e.itemId, e.version, e.digest, e.itemTime1, e.itemTime2,
            this);
    else if (!IsLabel(e))
        workers.ViewProjectAtVersion(e.itemName, e.itemId, e.version, this);
    else
        ViewProjectLabel(e);
}

// On a label entry versionKey is the label's id and value1 the id of the label's project, as
// CompareProjectVersions also uses them. A failed request or an empty label opens no dialog.
void CDialogHistory::ViewProjectLabel(const CHistoryEntry& entry)
{
    CServerItemInfoArray items;
    if (!m_context.requests->GetProjectItemsByLabel(entry.versionKey, entry.value1, items) || items.empty())
        return;
    CDialogViewProject dialog(entry.itemName, CGlobalFunctions::GetItemName(entry.itemName), entry.version,
        std::move(items), m_context, this);
    dialog.exec();
}

// The change set is fetched before the dialog is built, and a failed or empty answer ends the
// command. The list is refilled only when the dialog ends with Accepted.
void CDialogHistory::OnDetails()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1)
        return;
    const CHistoryEntry& e = selected.front();
    CChangeSetItemArray items;
    if (!m_context.requests->GetChangeSetInfo(e.itemId, e.versionKey, items) || items.empty())
        return;
    CDialogVersionDetails details(e.itemName, e.version, e.user, e.actionDate, std::move(items), e.versionKey,
        *m_context.requests, this);
    if (details.exec() == QDialog::Accepted)
        RefillAfterRequery();
}

// Makes the same three-way choice as OnView, but resolves the path with EntryPath for projects and
// labels too, since the entry may hold a bare name. A label is fetched by its id and project id
// instead of by version.
void CDialogHistory::OnGet()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1 || !AllStillHeld(selected))
        return;
    const CHistoryEntry& e = selected.front();
    IHistoryWorkers& workers = *m_context.workers;
    const QString path = EntryPath(*m_context.requests, e, m_query);
    if (!IsProject(e))
        workers.GetFileAtVersion(CGlobalFunctions::GetParentPath(path), CGlobalFunctions::GetItemName(path),
            e.version, e.itemId, e.digest, e.itemTime1, e.itemTime2, this, 0);
    else if (!IsLabel(e))
        workers.GetProjectAtVersion(path, e.itemId, e.version, 0, this);
    else
        workers.GetProjectAtLabel(path, e.itemId, e.versionKey, e.value1, 0, this);
}

// One selected entry is compared through CompareVersions or CompareWithLabel, while two entries
// are compared with each other. Other counts do nothing.
void CDialogHistory::OnDiff()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (!AllStillHeld(selected))
        return;
    IHistoryWorkers& workers = *m_context.workers;
    if (selected.size() == 1) {
        const CHistoryEntry& e = selected.front();
        if (!IsProject(e)) {
            // The compare tool is checked for file comparisons only; the project and label
            // branches go on without it.
            if (workers.CheckCompareTool())
                workers.CompareVersions(1, e.itemName, e.itemId, e.version, this);
        } else if (!IsLabel(e)) {
            workers.CompareVersions(0, e.itemName, e.itemId, e.version, this);
        } else {
            workers.CompareWithLabel(e.itemName, e.itemId, e.text, this);
        }
        return;
    }
    // The size test must come first, because it guards the two index accesses. A file cannot be
    // paired with a project.
    if (selected.size() != 2 || IsProject(selected[0]) != IsProject(selected[1]))
        return;
    if (IsProject(selected[0])) {
        CompareProjectVersions(selected);
        return;
    }
    if (!workers.CheckCompareTool())
        return;
    // Files are handed over in selection order, whereas CompareProjectVersions sorts its two sides
    // by version.
    workers.CompareServerFiles(selected[0].itemName, selected[0].itemId, selected[0].version,
        selected[1].itemName, selected[1].itemId, selected[1].version, 1, this);
}

// Expects exactly two project entries, which OnDiff ensures. A label side is identified by label
// id and project id and carries the label's text as caption; a version side uses item id and
// version and leaves its caption empty.
void CDialogHistory::CompareProjectVersions(const CHistoryEntryArray& selected)
{
    CCompareSide sides[2];
    QString labels[2];
    for (int i = 0; i < 2; ++i) {
        const CHistoryEntry& e = selected[static_cast<size_t>(i)];
        sides[i].path = e.itemName;
        if (IsLabel(e)) {
            sides[i].kind = CompareSideServerLabel;
            sides[i].labelProjectId = e.value1;
            sides[i].labelId = e.versionKey;
            labels[i] = e.text;
        } else {
            sides[i].kind = CompareSideServerProject;
            sides[i].itemId = e.itemId;
            sides[i].version = e.version;
        }
    }
    // The lower version goes first: versions 12 and 7 are swapped to 7 and 12, and equal versions
    // keep the selection order. Sides and captions must be swapped together, or a label's text
    // would appear against the wrong side.
    if (selected[0].version > selected[1].version) {
        std::swap(sides[0], sides[1]);
        std::swap(labels[0], labels[1]);
    }
    m_context.workers->ShowProjectDifference(sides[0], labels[0], sides[1], labels[1], this);
}

// The list is refilled only when the label dialog reports success; otherwise just the buttons are
// updated.
void CDialogHistory::OnLabel()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1)
        return;
    const CHistoryEntry& e = selected.front();
    if (m_context.workers->ShowLabelDialogForVersion(
            e.itemName, e.itemId, e.version, e.actionCode, e.versionKey, this))
        RefillAfterRequery();
    else
        UpdateButtons();
}

// Each kind of entry has its own branch dialog. A label is passed by label id and project id,
// without its version.
void CDialogHistory::OnBranch()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1)
        return;
    const CHistoryEntry& e = selected.front();
    IHistoryWorkers& workers = *m_context.workers;
    if (!IsProject(e))
        workers.ShowBranchDialogForFileVersion(
            e.itemName, e.itemId, e.version, e.size, e.itemTime1, e.itemTime2, this);
    else if (!IsLabel(e))
        workers.ShowBranchDialogForProjectVersion(e.itemName, e.itemId, e.version, this);
    else
        workers.ShowBranchDialogForLabel(e.itemName, e.versionKey, e.value1, this);
}

// One button serves for pinning and unpinning, and label entries go through requests of their own.
// Project entries are refused, as only files can be pinned here.
void CDialogHistory::OnPin()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1 || IsProject(selected.front()))
        return;
    const CHistoryEntry& e = selected.front();
    // The caption decides the direction and must be exactly "Pin", apart from case. With other
    // text, even an added '&' mnemonic, the click unpins.
    const bool pin = Button(1077)->text().compare(QStringLiteral("Pin"), Qt::CaseInsensitive) == 0;
    bool done = false;
    if (pin)
        done = IsLabel(e) ? PinLabelEntry(e) : PinEntry(e);
    else
        done = IsLabel(e) ? UnpinLabelEntry(e) : UnpinEntry(e);
    if (done)
        RefillAfterRequery();
    else
        UpdateButtons();
}

// The path is looked up before the request because AfterPinChange has to recognise the window's
// item by its old path. This request reports no new path, so an empty one is passed on and the
// cache is asked again afterwards.
bool CDialogHistory::PinEntry(const CHistoryEntry& entry)
{
    QString pathById;
    const QString path = CurrentPathOf(*m_context.requests, entry, pathById);
    if (!m_context.requests->PinItem(path, entry.itemId, IdKnown(entry.itemId), entry.version))
        return false;
    AfterPinChange(entry.itemId, pathById, QString(), false);
    return true;
}

bool CDialogHistory::UnpinEntry(const CHistoryEntry& entry)
{
    QString pathById;
    const QString path = CurrentPathOf(*m_context.requests, entry, pathById);
    if (!m_context.requests->UnpinItem(path, entry.itemId, IdKnown(entry.itemId)))
        return false;
    AfterPinChange(entry.itemId, pathById, QString(), false);
    return true;
}

// Pins by label id and project id instead of by version. The request reports the resulting path in
// newPath, which AfterPinChange then uses without asking the cache.
bool CDialogHistory::PinLabelEntry(const CHistoryEntry& entry)
{
    QString pathById;
    const QString path = CurrentPathOf(*m_context.requests, entry, pathById);
    QString newPath;
    if (!m_context.requests->PinItemById(path, entry.versionKey, entry.value1, newPath))
        return false;
    AfterPinChange(entry.itemId, pathById, newPath, true);
    return true;
}

// Unlike pinning by label, unpinning identifies the file by its item id; the new path again comes
// from the request.
bool CDialogHistory::UnpinLabelEntry(const CHistoryEntry& entry)
{
    QString pathById;
    const QString path = CurrentPathOf(*m_context.requests, entry, pathById);
    QString newPath;
    if (!m_context.requests->UnpinItemById(path, entry.itemId, IdKnown(entry.itemId), newPath))
        return false;
    AfterPinChange(entry.itemId, pathById, newPath, true);
    return true;
}

// Runs only after a successful request. pathById is the path from before the change; newPath is
// filled only when byLabel is true.
void CDialogHistory::AfterPinChange(
    uint64_t itemId, const QString& pathById, const QString& newPath, bool byLabel)
{
    IHistoryRequests& requests = *m_context.requests;
    // The window follows its own item when the pin moved it.
    if (!pathById.isEmpty() && pathById.compare(m_query.itemPath, Qt::CaseInsensitive) == 0) {
        if (byLabel) {
            if (!newPath.isEmpty())
                m_query.itemPath = newPath;
        } else if (const QString moved = requests.FindFilePathById(itemId); !moved.isEmpty()) {
            // Path and id are replaced together because RunHistoryQuery sends both with the next
            // query.
            m_query.itemPath = moved;
            m_query.itemId = requests.CachedFileId(moved);
        }
    }
    // An empty path never counts as lying in the project, so an unknown file causes no refresh of
    // the main window's list.
    if (LiesDirectlyIn(byLabel ? newPath : pathById, requests.CurrentProject()))
        m_context.workers->RefreshFileList();
}

// Works on a single file entry. The history window is refilled first, then the current project,
// the tree and the file list are brought up to date.
void CDialogHistory::OnRollback()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.size() != 1 || IsProject(selected.front()))
        return;
    const CHistoryEntry& e = selected.front();
    IHistoryRequests& requests = *m_context.requests;
    // The dialog supplies the comment and the callback does the rollback. The callback holds e and
    // requests by reference, so it must not be kept beyond this method.
    const bool rolledBack = m_context.workers->ShowRollbackDialog(
        e.itemName, e.version, this, [&requests, &e](const QString& comment) {
            return requests.Rollback(e.itemName, e.itemId, 1, e.version, comment);
        });
    if (!rolledBack)
        return;
    RefillAfterRequery();
    const QString project = requests.CurrentProject();
    uint64_t projectId = 0;
    // Without a cached id for the current project the main window is left as it is; the rollback
    // itself has already succeeded.
    if (!requests.CachedProjectId(project, projectId))
        return;
    requests.RefreshProject(project, projectId, IdKnown(projectId));
    m_context.workers->SelectProjectInTree(project);
    m_context.workers->RefreshFileList();
}

// Annotates the first selected entry and ignores the others, where most commands here insist on a
// single selection.
void CDialogHistory::OnAnnotate()
{
    const CHistoryEntryArray selected = GetSelectedEntries();
    if (selected.empty())
        return;
    const CHistoryEntry& e = selected.front();
    m_context.workers->AnnotateFile(e.itemName, e.itemId, e.version, this);
}

// Exporting needs the file dialog service, which may be null; the command then does nothing, as it
// does when the user cancels.
void CDialogHistory::OnExport()
{
    if (m_context.fileDialogs == nullptr)
        return;
    const QString path
        = m_context.fileDialogs->GetSaveFileName(this, QString(), QStringLiteral("ShowHistory.csv"),
            QStringLiteral("CSV Format File (*.csv);;Text Documents (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    // The suffix of the chosen name sets the format, not the filter picked in the dialog:
    // "list.CSV" is written as CSV, "list.txt" is not.
    const bool csv = QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    QString message;
    // A result of 0 means failure, and message then holds the text to show.
    if (ListExport::WriteListToFile(*m_list->model(), path, csv, message) == 0)
        ShowMessage(message, MessageBoxStyle::IconError);
}
