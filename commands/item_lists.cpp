/*
 * Builds the parallel lists that a runner call takes: server path, item id and local path at the
 * same index. The input is either the names selected in one project or groups of items from
 * several projects. The local folder is the target given, the project's working folder or the
 * folder recorded with the user's own check out. The builders append and never clear, so the
 * caller passes empty lists for a fresh call.
 */
#include "commands/item_lists.h"

#include "foundation/global_functions.h"
#include "foundation/shared_records.h"
#include "operations/local_path_confinement.h"
#include "workspace/directory_cache.h"

int CRunnerItemLists::IdsKnown() const
{
    return CGlobalFunctions::AreAllVersionsSet(itemIds);
}

// Gives the recorded check-out folder only when the check out was made on this computer and the
// holder is its sole user; in other cases the result is empty.
QString HeldCheckOutFolder(const CCachedFileInfo& record, const CCheckOutHolder& holder)
{
    if (record.CheckOutFolder().isEmpty() || holder.userName.isEmpty())
        return QString();
    if (record.CheckOutMachine().compare(holder.computerName, Qt::CaseInsensitive) != 0)
        return QString();
    // "userA," counts as one user because empty parts are dropped, but "userA,userB" gives two and
    // so no folder, even if the holder is one of them.
    const QStringList users = record.CheckOutUsers().split(u',', Qt::SkipEmptyParts);
    const bool mine
        = users.size() == 1 && users.front().trimmed().compare(holder.userName, Qt::CaseInsensitive) == 0;
    return mine ? record.CheckOutFolder() : QString();
}

QString UsableHeldCheckOutFolder(CDirectoryCache& cache, const QString& serverPath,
    const CCachedFileInfo& record, const CCheckOutHolder& holder)
{
    const QString held = HeldCheckOutFolder(record, holder);
    // An empty record name means the cache has no such file, and then there is no full path to
    // check.
    if (held.isEmpty() || record.name.isEmpty())
        return QString();
    QString ignored;
    // The check covers folder plus file name, and 0 means accepted. The folder alone is returned
    // because the callers join the name themselves. The last argument is output that is not needed
    // here: a refused folder just leads to the fallback.
    return CheckLocalPathFromServer(cache, serverPath, CGlobalFunctions::JoinLocalPath(held, record.name),
               QString(), ELocalPathUse::FileOrNothing, QString(), ignored)
            == 0
        ? held
        : QString();
}

void BuildFileItemLists(CDirectoryCache& cache, const QString& project, const QString& localTarget,
    bool single, const QStringList& names, CRunnerItemLists& lists)
{
    // In the single case localTarget is the complete local file path and is used as it is;
    // otherwise it is a folder, so "D:/out" with the name "a.txt" becomes the path of a.txt inside
    // it.
    if (single) {
        if (names.isEmpty())
            return;
        const QString serverPath = CDirectoryCache::JoinPath(project, names.first());
        lists.serverPaths << serverPath;
        lists.itemIds.push_back(cache.GetFileId(serverPath));
        lists.localPaths << localTarget;
        return;
    }
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        const QString serverPath = CDirectoryCache::JoinPath(project, name);
        lists.serverPaths << serverPath;
        lists.itemIds.push_back(cache.GetFileId(serverPath));
        lists.localPaths << CGlobalFunctions::JoinLocalPath(localTarget, name);
    }
}

void BuildUndoFileItemLists(CDirectoryCache& cache, const QString& project, const QStringList& names,
    const CCheckOutHolder& holder, CRunnerItemLists& lists)
{
    const QString workingFolder = cache.GetWorkingFolder(project);
    for (const QString& name : names) {
        const QString serverPath = CDirectoryCache::JoinPath(project, name);
        const QString held
            = UsableHeldCheckOutFolder(cache, serverPath, cache.GetFileByPath(serverPath), holder);
        // Chosen for each file, so one call can mix check-out folders with the working folder.
        const QString folder = held.isEmpty() ? workingFolder : held;
        lists.serverPaths << serverPath;
        lists.itemIds.push_back(cache.GetFileId(serverPath));
        lists.localPaths << CGlobalFunctions::JoinLocalPath(folder, name);
    }
}

namespace {

QString ItemLocalFolder(CDirectoryCache& cache, LocalPathMode mode, const CItemEntry& entry,
    const CCachedFileInfo& record, const CCheckOutHolder& holder, const QString& workingFolder,
    const QString& resolvedFolder)
{
    switch (mode) {
    case LocalPathMode::ResolvedFolder:
        return resolvedFolder;
    // Both modes are handled alike here: the held folder wins, and the working folder is the
    // fallback.
    case LocalPathMode::CheckOutOrWorkingFolder:
    case LocalPathMode::CheckOutOrWorkingFolder2: {
        const QString held = UsableHeldCheckOutFolder(cache, entry.path, record, holder);
        return held.isEmpty() ? workingFolder : held;
    }
    case LocalPathMode::WorkingFolder:
    case LocalPathMode::CheckOutTarget:
        break;
    }
    return workingFolder;
}

} // namespace

bool BuildItemListsFromGroups(CDirectoryCache& cache, const CItemGroupMap& groups, bool createFolders,
    LocalPathMode mode, const CCheckOutHolder& holder, CRunnerItemLists& lists,
    const std::function<void(const QString& text, int kind)>& writeOutput)
{
    bool built = true;
    groups.ForEach([&](const QString&, const CItemEntryArray& group) {
        // ForEach has no early exit, so after a failure the remaining groups are skipped by this
        // flag.
        if (!built || group.empty())
            return;
        const QString workingFolder = cache.GetWorkingFolder(group.front().project);
        if (createFolders && CGlobalFunctions::CreateDirectoryChain(workingFolder) == 0) {
            if (writeOutput)
                writeOutput(QStringLiteral("Error creating local folder ") + workingFolder, 0);
            // Entries of groups handled before the failure stay in the lists, so on false the
            // lists are incomplete and must not be run.
            built = false;
            return;
        }
        for (const CItemEntry& entry : group) {
            const CCachedFileInfo record = cache.GetFile(entry.project, entry.name);
            // The resolved folder is stored only in the group's first entry, so it is read from
            // there for each item.
            const QString folder = ItemLocalFolder(
                cache, mode, entry, record, holder, workingFolder, group.front().localFolder);
            lists.serverPaths << entry.path;
            // The id from the cache takes precedence; an item the cache does not know keeps the id
            // it came with, which is 0 when none was given.
            lists.itemIds.push_back(record.name.isEmpty() ? entry.firstValue : record.itemId);
            lists.secondValues.push_back(entry.secondValue);
            lists.localPaths << CGlobalFunctions::JoinLocalPath(folder, entry.name);
        }
    });
    return built;
}
