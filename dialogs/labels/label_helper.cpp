/*
 * Carries out what the label windows ask for, along two routes. Server operations go through the
 * main window's progress runner, and Keep records the result code and turns it into 1 or 0.
 * Viewing, getting, branching and comparing go to the installed ILabelWorkers, which are used only
 * while the main window is visible. The rest works out paths, icons and pin states from label
 * records, and builds the list of items that can be added to a label: CollectProjectTargets finds
 * the candidates, and CollectAddTargets turns the chosen ones into request rows.
 */
#include "dialogs/labels/label_helper.h"

#include "dialogs/labels/label_workers.h"
#include "foundation/global_functions.h"
#include "mainwindow/main_frame.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

// A plain pointer that this code never deletes; whoever installs the workers must keep them alive
// while they are installed.
ILabelWorkers* g_labelWorkers = nullptr;

// The workers when the main window is there to own what they show.
ILabelWorkers* VisibleWorkers()
{
    // Returns null when there is no main window, when it is hidden or when no workers are
    // installed, so each caller tests one pointer for all three cases.
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr || !frame->isVisible())
        return nullptr;
    return g_labelWorkers;
}

uint64_t UtcFileTime(int year, int month, int day)
{
    uint64_t time = 0;
    const QDateTime at(QDate(year, month, day), QTime(0, 0), Qt::UTC);
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr int64_t epochOffset = 116444736000000000LL;
    // Milliseconds times 10000 are 100-ns units. For 1602-01-01 the Unix time is negative, and
    // adding the offset gives 315360000000000, the 365 days since 1601; the sum is therefore made
    // in signed numbers and cast afterwards.
    time = static_cast<uint64_t>(at.toMSecsSinceEpoch() * 10000 + epochOffset);
    return time;
}

QString TrimmedLabelPath(const QString& path)
{
    QString text = path.trimmed();
    // Strips every closing slash, which also turns the root "$/" into "$"; the test below puts
    // that one back. "$/Docs/" becomes "$/Docs", while "$" and "$/" both end as "$/".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.compare(QLatin1String("$"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("$/");
    return text;
}

// "$/a/b/" for a server path, "$/" for the root.
QString WithOneSlash(QString path)
{
    // Removing all slashes before adding one makes the result the same however the path came in:
    // "$/a", "$/a/" and "$/a//" all give "$/a/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('/');
}

// Which entries of a listing are projects: those on the sub-project chain of entry 0.
std::vector<bool> ProjectEntries(const CServerItemInfoArray& items)
{
    std::vector<bool> projects(items.size(), false);
    if (items.empty())
        return projects;
    int32_t at = items[0].firstProjectIndex;
    // The chain ends at an index of 0 or below, or at one outside the list. Counting steps also
    // ends a chain that loops back on itself. If entry 0 names 3, entry 3 names 5 and entry 5
    // names 0, then 3 and 5 are marked.
    for (size_t steps = 0; at > 0 && static_cast<size_t>(at) < items.size() && steps < items.size();
         ++steps) {
        projects[static_cast<size_t>(at)] = true;
        at = items[static_cast<size_t>(at)].nextSiblingIndex;
    }
    return projects;
}

// Asks the server for the latest version of every candidate that came without one; 0 when the
// request or any item's answer failed.
int FillLatestVersions(CProgressRunner& runner, CLabelAddCandidateArray& candidates)
{
    // Holds one row for each candidate whose version is 0, in candidate order. No ids are matched
    // later, so this order is what ties an answer to its candidate.
    CLastVersionRowArray query;
    for (const CLabelAddCandidate& c : candidates)
        if (c.version == 0)
            query.push_back({c.serverPath, c.itemId, c.itemId != 0 ? 1 : 0, 0, 0, {}});
    if (query.empty())
        return 1;
    int flag = 0;
    QString message;
    if (!OperationSucceeded(runner.GetItemsLastVersion(query, flag, message), flag))
        return 0;
    // All answers are checked before any is copied, so a single failed row leaves every candidate
    // as it was.
    if (std::any_of(query.begin(), query.end(), [](const CLastVersionRow& r) { return r.result != 0; }))
        return 0;
    // Walks the rows in step with the candidates, using the same version test as the loop that
    // built them. For versions 4, 0, 7, 0 there are two rows: the first answer goes to the second
    // candidate and the second to the fourth. Changing one test without the other would shift the
    // answers.
    auto answer = query.begin();
    for (CLabelAddCandidate& c : candidates)
        if (c.version == 0)
            c.version = (answer++)->lastVersion;
    return 1;
}

} // namespace

ILabelWorkers* LabelWorkers()
{
    return g_labelWorkers;
}

// Replaces the earlier pointer without touching the object behind it. Installing null switches the
// worker routes off, and they then return 0 or do nothing.
void InstallLabelWorkers(ILabelWorkers* workers)
{
    g_labelWorkers = workers;
}

// Needs a main window but not a visible one, unlike VisibleWorkers.
CProgressRunner* CLabelHelper::Runner()
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame == nullptr ? nullptr : &frame->GetProgressRunner();
}

// Stores the raw code on success as well as on failure. A method that finds no runner returns 0
// before it gets here, so the stored code and message then still belong to an earlier call.
int CLabelHelper::Keep(int result, int statusFlag)
{
    m_resultCode = result;
    return OperationSucceeded(result, statusFlag) ? 1 : 0;
}

// --- runner operations

int CLabelHelper::RenameLabel(uint64_t labelId, const QString& newName)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->RenameLabel(labelId, newName, flag, m_resultMessage), flag);
}

int CLabelHelper::DeleteLabel(uint64_t labelId)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->DeleteLabel(labelId, flag, m_resultMessage), flag);
}

int CLabelHelper::AddItemsToLabel(uint64_t labelId, uint64_t projectEntryId, CLabelAddItemArray& items)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->AddItemsToLabel(labelId, projectEntryId, items, flag, m_resultMessage), flag);
}

int CLabelHelper::DeleteItemsFromLabel(uint64_t labelId, CLabelRemoveItemArray& items)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->DeleteItemsFromLabel(labelId, items, flag, m_resultMessage), flag);
}

int CLabelHelper::ChangeFileVersionInLabel(uint64_t labelId, uint64_t fileEntryId, uint64_t version)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->ChangeFileVersionInLabel(labelId, fileEntryId, version, flag, m_resultMessage), flag);
}

int CLabelHelper::PinItem(const QString& path, uint64_t labelId, uint64_t rootId, QString& newPath)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->PinItemById(path, labelId, rootId, newPath, flag, m_resultMessage), flag);
}

int CLabelHelper::UnpinItem(const QString& path, uint64_t itemId, QString& newPath)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    // The number after the id tells whether there is one: 0 for an id of 0, else 1. The label and
    // history requests below pair the two in the same way.
    return Keep(
        runner->UnpinItemById(path, itemId, itemId != 0 ? 1 : 0, newPath, flag, m_resultMessage), flag);
}

int CLabelHelper::GetItemLabels(const QString& path, uint64_t itemId, CLabelRecordArray& labels)
{
    // Emptied before the runner is looked up, so that even an early return cannot leave the labels
    // of another item in the list.
    labels.clear();
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(
        runner->GetItemLabels(path, itemId, itemId != 0 ? 1 : 0, labels, flag, m_resultMessage), flag);
}

int CLabelHelper::GetItemLabelsEx(const QString& path, uint64_t itemId, int recursive, int includeFiles,
    int includeProjects, CLabelRecordArray& labels)
{
    labels.clear();
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    int flag = 0;
    return Keep(runner->GetItemLabelsEx(path, itemId, itemId != 0 ? 1 : 0, recursive, includeFiles,
                    includeProjects, labels, flag, m_resultMessage),
        flag);
}

int CLabelHelper::ListFileVersions(const QString& path, uint64_t fileId, CHistoryEntryArray& entries)
{
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    // The bits combine to 0x819 and limit the history to these kinds of entry, so other actions on
    // the file do not appear as versions.
    constexpr int addCheckInRenameRollback = 0x1 | 0x8 | 0x10 | 0x800;
    const CHistorySortKeyArray newestFirst {{CHistorySortKey::Version, 0}};
    int flag = 0;
    // The two times span 1602 to 2099, wide enough that the date range does not cut off real
    // history.
    return Keep(
        runner->GetFileHistory(path, fileId, fileId != 0 ? 1 : 0, {}, addCheckInRenameRollback, 0, {},
            newestFirst, UtcFileTime(1602, 1, 1), UtcFileTime(2099, 1, 1), entries, flag, m_resultMessage),
        flag);
}

int CLabelHelper::GetLabelContents(
    uint64_t labelId, uint64_t rootId, const QString& rootPath, CDirectoryCache& tree)
{
    // The tree is cleared first, so a missing runner or a failed request leaves it empty and not
    // filled with an earlier label.
    tree.Reset();
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    CServerItemInfoArray items;
    int flag = 0;
    if (Keep(runner->GetProjectItemsByLabel(rootId, labelId, items, flag, m_resultMessage), flag) == 0)
        return 0;
    // Building the tree can fail after the request succeeded. The 0 or 1 then comes from this
    // step, which can also write the message, while the stored result code is still that of the
    // request.
    return CDirectoryCacheFunctions::UpdateCacheFromItemList(items, rootPath, tree, m_resultMessage);
}

// --- main-window workers

int CLabelHelper::ViewFile(const QString& projectPath, const QString& fileName, uint64_t itemId,
    uint64_t version, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    // The worker's result is dropped: 1 here means that the request was handed over, not that the
    // file was shown. GetLabelledFile and GetLabelledProject do return the worker's answer.
    workers->ViewFileAtVersion(
        projectPath, fileName, itemId, version, digest, firstTime, secondTime, m_owner);
    return 1;
}

int CLabelHelper::GetLabelledFile(const QString& projectPath, const QString& fileName, uint64_t version,
    uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    return workers->GetFileAtVersion(
        projectPath, fileName, version, itemId, digest, firstTime, secondTime, m_owner);
}

int CLabelHelper::GetLabelledProject(
    const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    return workers->GetProjectAtLabel(projectPath, itemId, labelId, rootId, m_owner);
}

// Branches one file version, despite its name. The worker of the same name, which branches a whole
// label, is reached through BranchFromLabelEx.
int CLabelHelper::BranchFromLabel(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
    uint64_t firstTime, uint64_t secondTime)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    workers->BranchFileVersion(path, itemId, version, size, firstTime, secondTime, m_owner);
    return 1;
}

int CLabelHelper::BranchFromLabelEx(const QString& path, uint64_t labelId, uint64_t rootId)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    workers->BranchFromLabel(path, labelId, rootId, m_owner);
    return 1;
}

int CLabelHelper::OpenShowDifferences(const QString& path, uint64_t itemId, uint64_t version)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    workers->CompareVersions(path, itemId, version, m_owner);
    return 1;
}

int CLabelHelper::OpenShowDifferencesEx(const QString& path, uint64_t itemId)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    // m_firstSide does two jobs here: it is the first caption and also the label name that the
    // worker compares with.
    workers->SetComparisonLabels(m_firstSide, m_secondSide);
    workers->CompareWithLabel(path, itemId, m_firstSide, m_owner);
    return 1;
}

int CLabelHelper::CompareVersions(const QString& pathA, uint64_t idA, uint64_t versionA, const QString& pathB,
    uint64_t idB, uint64_t versionB)
{
    ILabelWorkers* workers = VisibleWorkers();
    // The compare tool is checked before anything starts, so 0 means either no workers or no
    // usable tool.
    if (workers == nullptr || workers->CheckCompareTool() == 0)
        return 0;
    workers->CompareServerFiles(pathA, idA, versionA, pathB, idB, versionB, m_owner);
    return 1;
}

int CLabelHelper::CompareProjects(uint64_t labelIdA, uint64_t rootIdA, const QString& pathA,
    uint64_t labelIdB, uint64_t rootIdB, const QString& pathB)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return 0;
    // The captions must be set before the window is opened, because ShowProjectDifference takes no
    // label texts and its implementation reads the stored ones.
    workers->SetComparisonLabels(m_firstSide, m_secondSide);
    workers->ShowProjectDifference(labelIdA, rootIdA, pathA, labelIdB, rootIdB, pathB, m_owner);
    return 1;
}

void CLabelHelper::RefreshAfterPin(const QString& path, bool isProject)
{
    ILabelWorkers* workers = VisibleWorkers();
    if (workers == nullptr)
        return;
    // A pinned or unpinned project is selected again by its path in the tree, while a file needs
    // just the file list redrawn.
    if (isProject)
        workers->SelectProjectInTree(path);
    else
        workers->RefreshFileList();
}

// --- paths, icons and lists

QString CLabelHelper::GetLabelItemPath(const QString& basePath, const CLabelRecord& record)
{
    return GetLabelItemPathEx(basePath, LabelRecordField::ItemPath(record), LabelRecordField::ItemId(record),
        LabelRecordField::IsProject(record));
}

QString CLabelHelper::GetLabelItemPathEx(
    const QString& basePath, const QString& path, uint64_t itemId, bool isProject)
{
    // The recorded path, trimmed, is the answer when the directory cache cannot be used, that is
    // without a main window or while the runner is busy. Otherwise the lookup by id gets this text
    // to write its result into.
    QString text = TrimmedLabelPath(path);
    CProgressRunner* runner = Runner();
    if (runner == nullptr || runner->IsBusy())
        return text;
    CDirectoryCache& cache = runner->GetSession().GetDirectoryCache();
    // The search starts one level above basePath, so the item at basePath itself lies within the
    // part that is searched.
    const QString parent = CGlobalFunctions::GetParentPath(basePath);
    if (isProject)
        CDirectoryCacheFunctions::FindProjectPathById(parent, itemId, cache, text);
    else
        CDirectoryCacheFunctions::FindFilePathById(parent, itemId, cache, text);
    return text;
}

int CLabelHelper::GetLabelIconIndex(const CLabelRecord& record, int row, bool ownLabelImagesOnly)
{
    if (row < 0)
        return -1;
    // Inherited labels are decided first, so an inherited project label gets an inherited picture
    // and not the project one. With ownLabelImagesOnly set this step is skipped: a pinned
    // inherited record then gives Project if it is a project, else PinnedFile.
    if (record.ownLabel == 0 && !ownLabelImagesOnly)
        return LabelRecordField::IsPinned(record) ? LabelIconKind::InheritedPinned : LabelIconKind::Inherited;
    if (LabelRecordField::IsProject(record))
        return LabelIconKind::Project;
    if (LabelRecordField::IsPinned(record))
        return LabelIconKind::PinnedFile;
    return LabelIconKind::File;
}

// Both results are set on every path. A project can be neither pinned nor unpinned, a pinned file
// can only be unpinned, and any other file can only be pinned.
void CLabelHelper::GetLabelRowState(const CLabelRecord& record, bool& canPin, bool& canUnpin)
{
    canPin = true;
    canUnpin = false;
    if (LabelRecordField::IsProject(record))
        canPin = false;
    else if (LabelRecordField::IsPinned(record)) {
        canPin = false;
        canUnpin = true;
    }
}

// Lists what the server has directly under the tree's current project and keeps the entries the
// label does not hold yet. It returns 0 if the listing or the later version request fails.
int CLabelHelper::CollectProjectTargets(
    const QString& projectPath, CDirectoryCache& tree, CLabelAddCandidateArray& candidates)
{
    candidates.clear();
    CProgressRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    const QString treePath = tree.GetCurrentProject();
    const bool atRoot = projectPath == QLatin1String("$") || projectPath == QLatin1String("$/");
    // Swaps the last part of projectPath for the tree's current project. With "$/a/b" and a
    // current project "b" the cut leaves "$/a" and the result is "$/a/b". At the root there is no
    // parent to cut to, so the tree's path is used as it is.
    const QString fullPath = atRoot
        ? treePath
        : QStringLiteral("%1/%2").arg(projectPath.left(projectPath.lastIndexOf(QLatin1Char('/'))), treePath);
    const uint64_t projectId = tree.GetProjectInfo(treePath).itemId;

    CServerItemInfoArray items;
    int flag = 0;
    int exists = 0, deleted = 0;
    const int result = runner->GetSubItems(
        fullPath, projectId, projectId != 0 ? 1 : 0, 1, 0, 0, items, exists, deleted, flag, m_resultMessage);
    if (Keep(result, flag) == 0)
        return 0;

    const QString parentWithSlash = WithOneSlash(fullPath);
    // The tree is searched without a closing slash, except for the root, which keeps its "$/"
    // form.
    QString treeKey = treePath;
    while (treeKey.endsWith(QLatin1Char('/')))
        treeKey.chop(1);
    if (treeKey == QLatin1String("$"))
        treeKey = QStringLiteral("$/");
    CCachedFileInfoArray labelFiles;
    CCachedProjectInfoArray labelProjects;
    tree.GetFileList(treeKey, &labelFiles);
    tree.GetSubProjectList(treeKey, &labelProjects);

    const auto inLabel = [&](const CServerItemInfo& item, bool isProject) {
        // Either an equal id or an equal name, ignoring case, counts as the same item. Projects
        // are compared with projects and files with files, so a file "Docs" in the label does not
        // hide a project "docs" on the server.
        const auto same = [&](const QString& name, uint64_t id) {
            return id == item.itemId || name.compare(item.name, Qt::CaseInsensitive) == 0;
        };
        if (isProject)
            return std::any_of(labelProjects.begin(), labelProjects.end(),
                [&](const CCachedProjectInfo& p) { return same(p.name, p.itemId); });
        return std::any_of(labelFiles.begin(), labelFiles.end(),
            [&](const CCachedFileInfo& f) { return same(f.name, f.itemId); });
    };
    const std::vector<bool> projects = ProjectEntries(items);
    // Entry 0 is the listed project itself, the head of the chain that ProjectEntries follows, so
    // the candidates start at 1.
    for (size_t i = 1; i < items.size(); ++i) {
        const CServerItemInfo& item = items[i];
        if (inLabel(item, projects[i]))
            continue;
        // The values are matched to the fields by position, so their order has to follow the
        // declaration of CLabelAddCandidate.
        candidates.push_back({item.itemId, {}, parentWithSlash + item.name, projects[i] ? 1 : 0,
            item.itemFlag, item.type, item.value1, item.version});
    }
    // Entries that came with version 0 get their latest version here. If that fails the result is
    // 0, but the candidates found so far stay in the list.
    return FillLatestVersions(*runner, candidates);
}

// Copies the path, id and version of each chosen candidate into a request row. The list is emptied
// first, so repeated calls do not pile up; an empty choice gives an empty list and still returns
// 1.
int CLabelHelper::CollectAddTargets(const CLabelAddCandidateArray& chosen, CLabelAddItemArray& items)
{
    items.clear();
    for (const CLabelAddCandidate& c : chosen)
        items.push_back({c.serverPath, c.itemId, 1, c.version, 0, {}});
    return 1;
}

int ShowDialogHelp(int dialogId, int page)
{
    CMainFrame* frame = CMainFrame::Instance();
    // Help is opened through the main window, so without a visible one nothing happens and the
    // caller gets 0.
    if (frame == nullptr || !frame->isVisible())
        return 0;
    frame->ShowHelpForDialog(dialogId, page);
    return 1;
}
