/*
 * Fetches given versions of one file or of several files into local paths. Both workers resolve a
 * local folder from a server path, check the names against it, let the Get dialog change target
 * and options, create the folder and make one runner call. A refused name is reported to the
 * output and stops the work before any folder is created for the get.
 */
#include "commands/item_workers.h"

#include "commands/get_dialog_choices.h"
#include "commands/item_dialogs.h"
#include "commands/item_local_folders.h"
#include "commands/item_runner.h"
#include "commands/item_worker_options.h"
#include "commands/show_dialog_rule.h"
#include "foundation/global_functions.h"
#include "operations/local_path_routines.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

namespace {

// No doubled "/" after a project path that ends in one ("$/").
QString ServerPathOfFile(const QString& project, const QString& fileName)
{
    // With "a.txt", the project "$/" gives "$/a.txt" and "$/App" gives "$/App/a.txt".
    return project.endsWith(u'/') ? project + fileName : project + u'/' + fileName;
}

// A relative name from the server below folder: each of its '/'-separated parts must be a plain
// name, so the path stays below the folder.
bool JoinRelativeName(const QString& folder, const QString& name, QString& path)
{
    // The path grows one part at a time: "src/a.txt" below "C:/w" gives "C:/w/src" first, which is
    // then the folder for "a.txt". The path is only meaningful when the result is true, since a
    // later part can be refused after earlier ones were joined.
    QString joined = folder;
    for (const QString& part : name.split(u'/')) {
        if (!JoinServerNameToLocalFolder(joined, part, path))
            return false;
        joined = path;
    }
    return true;
}

// The local paths of the names below folder; false, with the first bad name, when one is not usable.
bool LocalPathsBelow(const QString& folder, const QStringList& names, QStringList& paths, QString& badName)
{
    // Needed because GetFilesAtVersions fills the same list twice; without it the second round
    // would append to the first. After a failure the list holds only the paths before the bad
    // name.
    paths.clear();
    for (const QString& name : names) {
        QString path;
        if (!JoinRelativeName(folder, name, path)) {
            badName = name;
            return false;
        }
        paths << path;
    }
    return true;
}

} // namespace

bool CItemWorkers::GetFileAtVersion(const QString& project, const QString& fileName, uint64_t version,
    uint64_t itemId, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    bool suppressDialog, QWidget* parent)
{
    // The cache function may be unset, or return null while an operation runs; either way nothing
    // is asked or fetched.
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    const QString serverPath = ServerPathOfFile(project, fileName);
    QString folder;
    if (!ResolveItemLocalFolder(
            *cache, serverPath, itemId, true, WorkingFolderGuardFor(*cache, parent), folder)
        || folder.isEmpty())
        return false;
    QString localPath;
    // Checked before the dialog, so an unusable name is reported without asking the user anything.
    if (!JoinServerNameToLocalFolder(folder, fileName, localPath)) {
        WriteOutput(QStringLiteral("Invalid file name: ") + fileName, 0);
        return false;
    }

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    // With suppressDialog set, the loaded options and the resolved path are used as they stand.
    if (!suppressDialog
        && ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValuesOf(
            get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, false);
        values.mode = 0;
        values.itemPath = project;
        values.defaultFolder = folder;
        values.fileName = fileName;
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        // The dialog returns the full path of the file, not just a folder, so it replaces the
        // joined path entirely.
        localPath = values.localPath;
        TakeGetChoices(values, get);
    }
    // The path ends in the file name, which is why the flag is true here; the worker for several
    // files passes false when its target is a folder.
    if (!CreateFolder(localPath, true))
        return false;

    int cancelled = 0;
    QString message;
    const int result = m_context.runner->GetFile(serverPath, itemId, itemId != 0 ? 1 : 0, localPath, digest,
        modificationTime, checkInTime, version, get, cancelled, message);
    return OperationSucceeded(result, cancelled);
}

bool CItemWorkers::GetFilesAtVersions(const QString& caption, const QStringList& serverPaths,
    const QStringList& relativeNames, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, bool fixedTarget, QWidget* parent)
{
    // The four lists are parallel, so a differing length is refused before any element is read.
    // This also makes the later first() and front() calls valid.
    const auto count = static_cast<size_t>(serverPaths.size());
    if (count == 0 || static_cast<size_t>(relativeNames.size()) != count || itemIds.size() != count
        || versions.size() != count)
        return false;
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return false;
    const bool several = count > 1;
    QString folder;
    // Only the first item decides the folder; the relative names of all items are then placed
    // below it.
    if (!ResolveItemLocalFolder(
            *cache, serverPaths.first(), itemIds.front(), true, WorkingFolderGuardFor(*cache, parent), folder)
        || folder.isEmpty())
        return false;
    // Every name is checked before anything is asked or made.
    QStringList localPaths;
    QString badName;
    if (!LocalPathsBelow(folder, relativeNames, localPaths, badName)) {
        WriteOutput(QStringLiteral("Invalid file name: ") + badName, 0);
        return false;
    }
    // The target is a folder for several files but a complete file path for one. The dialog's
    // answer, the path building and the folder creation below all depend on this difference.
    QString target = several ? folder : localPaths.first();

    const CClientOptions options = LoadOptions();
    CGetOptions get = GetOptionsOf(options);
    if (ShouldShowCommandDialog(CommandDialogKind::ListGetLatest, options, m_context.keyboard)) {
        CGetDialogValues values = GetDialogValuesOf(
            get, CommandDialogOption(CommandDialogKind::ListGetLatest, options), 0, fixedTarget);
        values.mode = several ? 1 : 0;
        values.itemPath = caption;
        values.defaultFolder = folder;
        values.fileName = relativeNames.first();
        if (!m_context.dialogs->AskGet(values, parent))
            return false;
        target = values.localPath;
        TakeGetChoices(values, get);
    }
    // A single file takes the chosen path as is, so the user may rename it. Several files are
    // joined again below the chosen folder, because the paths built earlier belong to the default
    // one: "src/a.txt" moves from "C:/w/src/a.txt" to "D:/x/src/a.txt" when "D:/x" is picked.
    if (!several)
        localPaths = QStringList {target};
    else if (!LocalPathsBelow(target, relativeNames, localPaths, badName)) {
        WriteOutput(QStringLiteral("Invalid file name: ") + badName, 0);
        return false;
    }
    if (!CreateFolder(target, !several))
        return false;

    // The get takes the ids only when it is told they are all known: a version of 0 leaves the items
    // to be found by path, and so does an id of 0.
    const int idsKnown = CGlobalFunctions::AreAllVersionsSet(versions) != 0
            && CGlobalFunctions::AreAllVersionsSet(itemIds) != 0
        ? 1
        : 0;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    // Server paths, ids, versions and local paths are matched by position, so none of these lists
    // may be reordered or filtered alone. The results per item are collected, but only the overall
    // result and the cancel flag decide the return value.
    const int result = m_context.runner->GetFilesAtVersions(
        serverPaths, itemIds, versions, idsKnown, localPaths, get, cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}
