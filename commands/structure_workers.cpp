/*
 * Carries out the structure commands on a given selection: it checks the selection, asks the user
 * through the dialogs, runs the operation through the runner and then brings the views in line.
 * Paths are built from the project and the selected names, ids come from the directory cache, and
 * an id of 0 is passed on as not known. Rename, Move, Share To and Branch hand the dialog a
 * callback that does the work; its true closes the dialog, its false leaves it open. Views and
 * current project change only after an operation succeeded, so a failed or cancelled one leaves
 * them as they were.
 */
#include "commands/structure_workers.h"

#include "commands/structure_dialogs.h"
#include "commands/structure_runner.h"
#include "foundation/name_checks.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <algorithm>

namespace {

const QString Root = QStringLiteral("$/");

// The runner takes ids with a separate 0 or 1 flag; an id of 0 counts as not known.
int IdKnown(uint64_t id)
{
    return id != 0 ? 1 : 0;
}

// One flag speaks for the whole list, so a single 0 marks all ids as not known: 5, 0, 7 gives 0.
// An empty list gives 1.
int AllIdsKnown(const std::vector<uint64_t>& ids)
{
    return std::none_of(ids.begin(), ids.end(), [](uint64_t id) { return id == 0; }) ? 1 : 0;
}

// The parent project of a project path: the text before its last "/", "$/" for a project of the root.
QString ParentProject(const QString& project)
{
    // For "$/a/b" the last slash is at index 3, which leaves "$/a". For "$/a" only "$" is left,
    // which is not a project path, so the root is returned instead.
    const QString parent = project.left(project.lastIndexOf(u'/'));
    return parent == QLatin1String("$") || parent.isEmpty() ? Root : parent;
}

// The root already ends with a slash, so "$/" and "x" give "$/x", while "$/a" and "x" give "$/a/x"
// and not a doubled or lost separator.
QString ProjectPlusName(const QString& project, const QString& name)
{
    return project.endsWith(u'/') ? project + name : project + u'/' + name;
}

} // namespace

CStructureWorkers::CStructureWorkers(CStructureContext context)
    : m_context(std::move(context))
{ }

// The cache is fetched through a function on each call and may be null, either because no function
// is set or because it returns none. Callers must check the pointer, and they ask again after an
// operation instead of keeping the earlier one.
CDirectoryCache* CStructureWorkers::Cache() const
{
    return m_context.cache ? m_context.cache() : nullptr;
}

QStringList CStructureWorkers::PathsOf(const QString& project, const QStringList& names) const
{
    QStringList paths;
    for (const QString& name : names)
        paths << ProjectPlusName(project, name);
    return paths;
}

// Returns one id for each path in the same order, which the runner and Label rely on when they
// pair both lists by index. Without a cache each id is 0, so the lengths still match.
std::vector<uint64_t> CStructureWorkers::FileIdsOf(const QStringList& paths) const
{
    std::vector<uint64_t> ids;
    CDirectoryCache* cache = Cache();
    for (const QString& path : paths)
        ids.push_back(cache != nullptr ? cache->GetFileId(path) : 0);
    return ids;
}

uint64_t CStructureWorkers::ProjectIdOf(const QString& project) const
{
    CDirectoryCache* cache = Cache();
    return cache != nullptr ? cache->GetProjectId(project) : 0;
}

// The tree ends on the second project. When both are equal it is selected just once. The file list
// is refreshed last, after the selection has settled.
void CStructureWorkers::ReselectAndRefresh(const QString& first, const QString& second)
{
    m_context.views->SelectProjectInTree(first);
    if (second != first)
        m_context.views->SelectProjectInTree(second);
    m_context.views->RefreshFileList();
}

// Without an output function the text is dropped silently.
void CStructureWorkers::WriteError(const QString& text)
{
    if (m_context.writeOutput)
        m_context.writeOutput(text, 0);
}

// Returns true only when something was deleted; an empty selection, a refused dialog, a failure
// and a cancelled operation all give false.
bool CStructureWorkers::Delete(const CItemSelection& selection)
{
    const bool files = selection.commandTarget == 1;
    const QStringList items = files ? selection.names : QStringList {selection.project};
    if (items.isEmpty() || Cache() == nullptr)
        return false;
    int destroyPermanently = 0;
    if (!m_context.dialogs->ConfirmDelete(items, destroyPermanently, m_context.mainWindow))
        return false;
    // Options are loaded fresh for each command, so a setting changed since the last one takes
    // effect. Without both the hive and the secrets a default-constructed options object is used.
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    if (files) {
        const QStringList paths = PathsOf(selection.project, items);
        const std::vector<uint64_t> ids = FileIdsOf(paths);
        const int result = m_context.runner->DeleteFiles(paths, ids, AllIdsKnown(ids), destroyPermanently,
            options.GetRemoveLocalAfterDelete(), cancelled, message, results);
        if (!OperationSucceeded(result, cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    // Reached only for the tree target, since the file branch has returned by now; files lying in
    // the root are therefore not affected by this refusal.
    if (selection.project == Root) {
        m_context.dialogs->ShowMessage(
            QStringLiteral("You can't delete root project."), false, m_context.mainWindow);
        return false;
    }
    const std::vector<uint64_t> ids {ProjectIdOf(selection.project)};
    const int result = m_context.runner->DeleteProject(
        {selection.project}, ids, AllIdsKnown(ids), destroyPermanently, cancelled, message, results);
    if (!OperationSucceeded(result, cancelled))
        return false;
    // The deleted project can't stay current, so cache and tree both move to its parent before the
    // file list is refreshed: after deleting "$/a/b" they stand on "$/a".
    const QString parent = ParentProject(selection.project);
    if (CDirectoryCache* cache = Cache())
        cache->SetCurrentProject(parent);
    m_context.views->SelectProjectInTree(parent);
    m_context.views->RefreshFileList();
    return true;
}

// Works on exactly one file or on a project other than the root. An empty fileName is the mark for
// a project rename, here and in RenameItem.
void CStructureWorkers::Rename(const CItemSelection& selection)
{
    QString fileName;
    if (selection.commandTarget == 1) {
        if (selection.names.size() != 1)
            return;
        fileName = selection.names.front();
    } else if (selection.project == Root) {
        return;
    }
    QString parent;
    QString projectName;
    CDirectoryCache::SplitPath(selection.project, parent, projectName);
    // The callback holds its own copy of fileName, so it does not depend on this function's
    // locals.
    m_context.dialogs->Rename(
        fileName.isEmpty() ? projectName : fileName,
        [this, fileName](const QString& newName) { return RenameItem(fileName, newName); },
        m_context.mainWindow);
}

// Runs for each try in the Rename dialog. The project comes from the cache's current project, not
// from the selection the dialog was opened with. A refused name shows its reason and returns
// false, so the user can type another.
bool CStructureWorkers::RenameItem(const QString& fileName, const QString& typedName)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return false;
    // Trimmed before validation, so the name that is checked is the same one that is sent.
    const QString newName = typedName.trimmed();
    const QString project = cache->GetCurrentProject();
    QString refusal;
    int cancelled = 0;
    QString message;
    if (!fileName.isEmpty()) {
        if (!ValidateFileName(newName, refusal)) {
            m_context.dialogs->ShowMessage(refusal, false, m_context.mainWindow);
            return false;
        }
        const QString path = ProjectPlusName(project, fileName);
        const uint64_t id = cache->GetFileId(path);
        if (!OperationSucceeded(
                m_context.runner->RenameFile(path, id, IdKnown(id), newName, cancelled, message), cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    if (project == Root) {
        m_context.dialogs->ShowMessage(
            QStringLiteral("Can not rename the project:$/"), true, m_context.mainWindow);
        return false;
    }
    if (!ValidateProjectName(newName, refusal)) {
        m_context.dialogs->ShowMessage(refusal, false, m_context.mainWindow);
        return false;
    }
    const uint64_t id = cache->GetProjectId(project);
    if (!OperationSucceeded(
            m_context.runner->RenameProject(project, id, IdKnown(id), newName, cancelled, message),
            cancelled))
        return false;
    // The old path is no longer valid after the rename. For "$/a/old" and "new" the parent "$/a"
    // gives "$/a/new", which becomes the current project before the tree is asked to select it.
    const QString renamed = ProjectPlusName(ParentProject(project), newName);
    if (CDirectoryCache* after = Cache())
        after->SetCurrentProject(renamed);
    m_context.views->SelectProjectInTree(renamed);
    m_context.views->RefreshFileList();
    return true;
}

// The callback copies the selection, so the items moved are those selected when the dialog was
// opened.
void CStructureWorkers::Move(const CItemSelection& selection)
{
    m_context.dialogs->MoveTo(
        selection.commandTarget == 1, selection.project,
        [this, selection](
            const QString& target, const QString& comment) { return MoveItems(selection, target, comment); },
        m_context.mainWindow);
}

// An empty target or missing cache returns false and keeps the dialog open. Moving files only
// refreshes the list; moving a project also changes its path, so the current project and the tree
// have to follow.
bool CStructureWorkers::MoveItems(
    const CItemSelection& selection, const QString& target, const QString& comment)
{
    if (Cache() == nullptr || target.isEmpty())
        return false;
    const uint64_t targetId = ProjectIdOf(target);
    int cancelled = 0;
    QString message;
    if (selection.commandTarget == 1) {
        if (selection.names.isEmpty())
            return false;
        const QStringList paths = PathsOf(selection.project, selection.names);
        const std::vector<uint64_t> ids = FileIdsOf(paths);
        COperationResultArray results;
        const int result = m_context.runner->MoveFiles(paths, ids, AllIdsKnown(ids), target, targetId,
            IdKnown(targetId), comment, cancelled, message, results);
        if (!OperationSucceeded(result, cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    const uint64_t id = ProjectIdOf(selection.project);
    const int result = m_context.runner->MoveProject(
        selection.project, id, IdKnown(id), target, targetId, IdKnown(targetId), comment, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return false;
    QString parent;
    QString name;
    CDirectoryCache::SplitPath(selection.project, parent, name);
    // The project keeps its name under the target: name "b" moved to "$/c" becomes "$/c/b".
    const QString moved = ProjectPlusName(target, name);
    if (CDirectoryCache* cache = Cache())
        cache->SetCurrentProject(moved);
    // The target shows the moved project; the tree ends on the project it left.
    m_context.views->SelectProjectInTree(target);
    m_context.views->SelectProjectInTree(parent);
    m_context.views->RefreshFileList();
    return true;
}

// The saved recursive option is only the starting value for the dialog; the share itself uses the
// value in the user's choice.
void CStructureWorkers::ShareTo(const CItemSelection& selection)
{
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    CShareToRequest request;
    request.currentProject = selection.project;
    request.files = selection.commandTarget == 1;
    request.recursive = options.GetRecursive();
    m_context.dialogs->ShareTo(
        request,
        [this, selection](const CShareToChoice& choice) {
            return ShareItems(
                selection, choice.target, choice.comment, choice.branchAfterShare, choice.recursive);
        },
        m_context.mainWindow);
}

bool CStructureWorkers::ShareItems(const CItemSelection& selection, const QString& target,
    const QString& comment, int branchAfterShare, int recursive)
{
    if (Cache() == nullptr || target.isEmpty())
        return false;
    const uint64_t targetId = ProjectIdOf(target);
    int cancelled = 0;
    QString message;
    if (selection.commandTarget == 1) {
        // Nothing to share counts as done: true closes the dialog without calling the runner.
        if (selection.names.isEmpty())
            return true;
        // Files are not shared into their own project: the dialog stays open for another target.
        if (target == selection.project)
            return false;
        const QStringList paths = PathsOf(selection.project, selection.names);
        const std::vector<uint64_t> ids = FileIdsOf(paths);
        const int result = m_context.runner->ShareFiles(target, targetId, IdKnown(targetId), branchAfterShare,
            paths, ids, AllIdsKnown(ids), comment, cancelled, message);
        if (!OperationSucceeded(result, cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    // The source gets exactly one trailing slash, so only whole path parts match. With source
    // "$/a", the target "$/a/b" starts with "$/a/" and is refused, while "$/ab" passes. The
    // comparison is case-sensitive. A share that is not recursive skips this test.
    if (recursive != 0) {
        QString source = selection.project;
        while (source.endsWith(u'/'))
            source.chop(1);
        source += u'/';
        if (target.size() > source.size() && target.startsWith(source)) {
            WriteError(QStringLiteral("A project cannot be shared under a descendant recursively."));
            return false;
        }
    }
    QString name;
    // Asked only after the target was accepted. Cancelling the name returns false, so the Share to
    // dialog stays open.
    if (!m_context.dialogs->AskNewName(selection.project, name, m_context.mainWindow))
        return false;
    name = name.trimmed();
    const uint64_t sourceId = ProjectIdOf(selection.project);
    const int result
        = m_context.runner->ShareProject(name, target, targetId, IdKnown(targetId), selection.project,
            sourceId, IdKnown(sourceId), branchAfterShare, recursive, comment, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return false;
    // Both ends are selected in turn, source first, so the tree finishes on the target.
    ReselectAndRefresh(selection.project, target);
    return true;
}

// Returns whether the branch was made, not merely whether the dialog was closed. Files always
// start with recursive 0, whatever the option says.
bool CStructureWorkers::Branch(const CItemSelection& selection)
{
    const bool files = selection.commandTarget == 1;
    if ((files && selection.names.isEmpty()) || Cache() == nullptr)
        return false;
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    bool branched = false;
    // The callback captures locals by reference, so the dialog must run it before returning and
    // must not keep it. Each try overwrites branched, and the last one decides the result.
    m_context.dialogs->Branch(
        !files, files ? 0 : options.GetRecursive(),
        [&](const QString& comment, int recursive) {
            branched = BranchItems(selection, comment, recursive);
            return branched;
        },
        m_context.mainWindow);
    return branched;
}

// Relies on Branch having checked that files are selected and a cache exists.
bool CStructureWorkers::BranchItems(const CItemSelection& selection, const QString& comment, int recursive)
{
    int cancelled = 0;
    QString message;
    if (selection.commandTarget == 1) {
        const QStringList paths = PathsOf(selection.project, selection.names);
        const std::vector<uint64_t> ids = FileIdsOf(paths);
        COperationResultArray results;
        if (!OperationSucceeded(m_context.runner->BranchFiles(
                                    paths, ids, AllIdsKnown(ids), comment, cancelled, message, results),
                cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    const uint64_t id = ProjectIdOf(selection.project);
    if (!OperationSucceeded(m_context.runner->BranchProject(
                                selection.project, id, IdKnown(id), recursive, comment, cancelled, message),
            cancelled))
        return false;
    // A branched project keeps its path, so it is selected again once and the list refreshed.
    ReselectAndRefresh(selection.project, selection.project);
    return true;
}

// Toggles the pin of the first selected file; further names are ignored. The tree target is
// refused.
bool CStructureWorkers::Pin(const CItemSelection& selection)
{
    CDirectoryCache* cache = Cache();
    if (selection.commandTarget != 1 || selection.names.isEmpty() || cache == nullptr)
        return false;
    const QString path = ProjectPlusName(selection.project, selection.names.front());
    const uint64_t id = cache->GetFileId(path);
    // Checked before the record's type is read, so a file the cache does not hold is reported and
    // not taken for an unpinned one.
    if (cache->FindFileByPath(path) == nullptr) {
        WriteError(QStringLiteral("File or project not found."));
        return false;
    }
    // Type 1 means pinned, the same value the enable rules use for the unpin text, so menu text
    // and action agree.
    const bool pinned = cache->GetFileByPath(path).type == 1;
    int cancelled = 0;
    QString message;
    const int result = pinned ? m_context.runner->UnpinItem(path, id, IdKnown(id), cancelled, message)
                              : m_context.runner->PinItem(path, id, IdKnown(id), 0, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return false;
    m_context.views->RefreshFileList();
    return true;
}

// Flips the cloak mark directly in the directory cache, with no runner operation and so no result
// to check. Only the tree target is accepted.
void CStructureWorkers::CloakProject(const CItemSelection& selection)
{
    CDirectoryCache* cache = Cache();
    if (selection.commandTarget != 0 || cache == nullptr)
        return;
    if (!cache->ProjectExists(selection.project)) {
        WriteError(QStringLiteral("File or project not found"));
        return;
    }
    if (cache->GetProjectInfo(selection.project).cloaked == 1)
        cache->ClearCloaked(selection.project);
    else
        cache->SetCloaked(selection.project);
    // Selecting the project again and refreshing the list makes the views follow the changed mark.
    m_context.views->SelectProjectInTree(selection.project);
    m_context.views->RefreshFileList();
}

// Only gathers the targets; the dialog asks for the label and applies it. A file selection gives
// one target per file, the tree gives the project alone.
void CStructureWorkers::Label(const CItemSelection& selection)
{
    if (Cache() == nullptr)
        return;
    CLabelTargetItemArray targets;
    auto addTarget = [&targets](const QString& path, uint64_t id) {
        CLabelTargetItem target;
        target.path = path;
        target.itemId = id;
        target.idFlag = IdKnown(id);
        targets.push_back(target);
    };
    if (selection.commandTarget == 1) {
        const QStringList paths = PathsOf(selection.project, selection.names);
        const std::vector<uint64_t> ids = FileIdsOf(paths);
        // Safe to index both lists with i because FileIdsOf returns exactly one id per path.
        for (int i = 0; i < paths.size(); ++i)
            addTarget(paths[i], ids[static_cast<size_t>(i)]);
    } else {
        addTarget(selection.project, ProjectIdOf(selection.project));
    }
    // An empty file selection yields no targets, and then no dialog opens.
    if (!targets.empty())
        m_context.dialogs->ShowLabelDialog(targets, m_context.mainWindow);
}

// For files only the first selected name is used. Returns true once the window has been asked for.
bool CStructureWorkers::ShowLabels(const CItemSelection& selection)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return false;
    QString path;
    uint64_t id = 0;
    if (selection.commandTarget == 1) {
        if (selection.names.isEmpty())
            return false;
        QString project = selection.project;
        // Trailing slashes go first because one is added back below: "$/" becomes "$" and then
        // "$/name".
        while (project.endsWith(u'/'))
            project.chop(1);
        path = project + u'/' + selection.names.front();
        id = cache->GetFileId(path);
    } else {
        path = selection.project;
        id = cache->GetProjectId(path);
    }
    CLabelRecordArray labels;
    int cancelled = 0;
    QString message;
    // Labels are fetched before the window is opened, so a failed or cancelled fetch shows no
    // window.
    if (!OperationSucceeded(
            m_context.runner->GetItemLabels(path, id, IdKnown(id), labels, cancelled, message), cancelled))
        return false;
    m_context.dialogs->ShowLabels(path, id, labels);
    return true;
}
