/*
 * Derives the local path a check in reads from, in two steps. DefaultCheckInSource proposes a path
 * from the directory cache, where a check-out folder held by this holder wins over the project's
 * working folder. ResolveCheckInSource later turns the text into the final path. An empty proposal
 * is a valid outcome, because the second step reads an empty text as the working folder.
 */
#include "dialogs/items/check_in_source.h"

#include "foundation/global_functions.h"
#include "foundation/shared_records.h"
#include "workspace/directory_cache.h"

#include <QFileInfo>

namespace {

QString ProgramFolder()
{
    QString folder;
    QString name;
    CGlobalFunctions::GetProgramFolder(folder, name);
    return folder;
}

QString OneFileSource(
    CDirectoryCache& cache, const QString& itemPath, const QString& name, const CCheckOutHolder& holder)
{
    const CCachedFileInfo* record = cache.FindFileByPath(CDirectoryCache::JoinPath(itemPath, name));
    if (record == nullptr)
        return QString();
    // The folder recorded at check out goes first, since the file may have been checked out
    // somewhere other than the project's current working folder.
    const QString held = HeldCheckOutFolder(*record, holder);
    if (!held.isEmpty())
        return CGlobalFunctions::JoinLocalPath(held, name);
    const QString workingFolder = cache.GetWorkingFolder(itemPath);
    return CGlobalFunctions::JoinLocalPath(workingFolder.isEmpty() ? ProgramFolder() : workingFolder, name);
}

// The check-out folder the items share; differ is set when two of them name different folders.
QString SharedCheckOutFolder(CDirectoryCache& cache, const QString& itemPath, const QStringList& names,
    const CCheckOutHolder& holder, bool& differ)
{
    differ = false;
    QString shared;
    for (const QString& name : names) {
        const CCachedFileInfo* record = cache.FindFileByPath(CDirectoryCache::JoinPath(itemPath, name));
        const QString held = record != nullptr ? HeldCheckOutFolder(*record, holder) : QString();
        // An item that is not in the cache, or not held by this holder, is skipped and does not
        // count as a difference: C:/a, none, C:/a still gives C:/a.
        if (held.isEmpty())
            continue;
        if (shared.isEmpty())
            shared = held;
        else if (shared.compare(held, Qt::CaseInsensitive) != 0) {
            // Folders are compared without case, so C:/Work and c:/work agree and the first
            // spelling is returned. Once two folders really differ, the remaining items can't
            // change the result.
            differ = true;
            return QString();
        }
    }
    return shared;
}

} // namespace

QString DefaultCheckInSource(CDirectoryCache& cache, int mode, const QString& itemPath,
    const QStringList& itemNames, const QString& fixedFolder, const CCheckOutHolder& holder)
{
    if (mode == 0)
        return itemNames.isEmpty() ? QString() : OneFileSource(cache, itemPath, itemNames.first(), holder);
    if (mode == 1) {
        // An empty result has two meanings that differ keeps apart: the items disagree, so nothing
        // is proposed, or none of them is held, so the working folder is tried.
        bool differ = false;
        const QString shared = SharedCheckOutFolder(cache, itemPath, itemNames, holder, differ);
        if (differ)
            return QString();
        if (!shared.isEmpty())
            return shared;
        return cache.ProjectExists(itemPath) ? cache.GetWorkingFolder(itemPath) : QString();
    }
    const QString workingFolder = cache.GetWorkingFolder(itemPath);
    if (!workingFolder.isEmpty())
        return workingFolder;
    return fixedFolder.isEmpty() ? ProgramFolder() : fixedFolder;
}

bool ResolveCheckInSource(CDirectoryCache& cache, int mode, const QString& text, const QString& itemPath,
    const QString& firstName, const std::function<bool(const QString& project)>& ensureWorkingFolder,
    QString& localPath)
{
    if (text.isEmpty()) {
        // The question comes before the cache is read, so that a working folder set during the
        // call is the one used. On false, localPath keeps its old value.
        if (!ensureWorkingFolder(itemPath))
            return false;
        const QString workingFolder = cache.GetWorkingFolder(itemPath);
        localPath = mode == 0 ? CGlobalFunctions::JoinLocalPath(workingFolder, firstName) : workingFolder;
        return true;
    }
    QString source = text;
    if (CGlobalFunctions::IsAbsoluteLocalPath(source) == 0) {
        if (!ensureWorkingFolder(itemPath))
            return false;
        // A relative text such as /src/lib/ is cut to src/lib before it is joined to the working
        // folder.
        while (source.startsWith(u'/'))
            source.remove(0, 1);
        while (source.endsWith(u'/'))
            source.chop(1);
        source = CGlobalFunctions::JoinLocalPath(cache.GetWorkingFolder(itemPath), source);
    }
    // This looks at the disk: with firstName a.c, an existing folder C:/out becomes C:/out/a.c,
    // while a C:/out that does not exist is taken as the path of the file itself.
    if (mode == 0 && QFileInfo(source).isDir())
        source = CGlobalFunctions::JoinLocalPath(source, firstName);
    localPath = source;
    return true;
}
