/*
 * Checks, creates and compares local paths, and supplies small text and list helpers to the
 * operation cores. The checks built on stat follow links, while FindSymbolicLinkBelow and
 * GetLocalEntry use lstat so that a link shows as itself. EnsureLocalFolder leaves the reason for
 * a failure in a per-thread record that LocalFolderFailure reads back, so the text must be asked
 * for on the same thread, with the same path, before another folder fails there.
 */
#include "operations/local_path_routines.h"

#include "foundation/global_functions.h"
#include "foundation/name_checks.h"
#include "operations/made_folders.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/server_item_list_check.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Name of the folder made and removed again to test that a folder takes new folders.
constexpr const char* kWritableProbeName = "HLL~_~122918^_^D";

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Why the last folder this thread could not make was not made: the system's reason for the first
// level that failed, kept for the line that names the folder.
struct CFolderFailure
{
    QString folder;
    int error = 0;
};
thread_local CFolderFailure t_folderFailure;

// Follows links, so a link whose target is gone counts as not existing, and so does a path that
// stat cannot reach for another reason.
bool PathExists(const QString& path)
{
    struct stat info
    { };
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0;
}

bool IsExistingFolder(const QString& path)
{
    struct stat info
    { };
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

QString GetFileExtension(const QString& fileName)
{
    // The folders are cut off first, so a dot in a folder name does not count: "/a.b/readme" gives
    // "", "/a.b/x.tar.gz" gives "gz".
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void SortPathsWithIds(QStringList& serverPaths, std::vector<uint64_t>& itemIds)
{
    const size_t count = static_cast<size_t>(serverPaths.size());
    // Makes both arrays equally long before indexing by path: missing ids become 0 and surplus ids
    // are dropped.
    itemIds.resize(count, 0);
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t {0});
    // Sorts indices rather than the paths, so that one order can be applied to both arrays. Paths
    // that compare equal may end up in either order, but each keeps its own id.
    std::sort(order.begin(), order.end(), [&serverPaths](size_t a, size_t b) {
        return CSessionFileHelpers::CompareByFirstText(
                   serverPaths[static_cast<qsizetype>(a)], serverPaths[static_cast<qsizetype>(b)])
            < 0;
    });
    QStringList sortedPaths;
    sortedPaths.reserve(serverPaths.size());
    std::vector<uint64_t> sortedIds;
    sortedIds.reserve(count);
    for (const size_t index : order) {
        sortedPaths.append(serverPaths[static_cast<qsizetype>(index)]);
        sortedIds.push_back(itemIds[index]);
    }
    serverPaths = std::move(sortedPaths);
    itemIds = std::move(sortedIds);
}

QString FindKeyedText(const CKeyedTextArray& pairs, int32_t key)
{
    const auto found
        = std::find_if(pairs.begin(), pairs.end(), [key](const auto& pair) { return pair.first == key; });
    return found == pairs.end() ? QString() : found->second;
}

bool JoinServerNameToLocalFolder(const QString& folder, const QString& name, QString& path)
{
    path.clear();
    if (folder.isEmpty() || !IsUsableServerItemName(name))
        return false;
    const QString joined = CGlobalFunctions::JoinLocalPath(folder, name);
    // A usable name cannot climb out; the check guards the rule itself, not only today's names.
    const QString base = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(joined);
    // The closing '/' makes the comparison stop at a component boundary: for the folder "/work",
    // "/work/a" passes and "/workshop/a" does not. The root already ends in '/' and must not get a
    // second one.
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (!cleaned.startsWith(prefix) || cleaned.size() <= prefix.size())
        return false;
    path = joined;
    // Joining leaves room to grow; an item keeps its path for the whole operation.
    path.squeeze();
    return true;
}

// Walks down one component at a time. With "/w" and "/w/a/b" it tests "/w/a", then "/w/a/b", and
// never "/w" itself. Both paths are compared as cleaned text, so ".." is resolved without looking
// at the disk.
QString FindSymbolicLinkBelow(const QString& workingFolder, const QString& folder)
{
    const QString base = QDir::cleanPath(workingFolder);
    const QString target = QDir::cleanPath(folder);
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (workingFolder.isEmpty() || !target.startsWith(prefix))
        return QString();
    QString current = base;
    const QStringList below = target.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& component : below) {
        current = current.endsWith(u'/') ? current + component : current + u'/' + component;
        struct stat info
        { };
        // Nothing below a component that lstat cannot find can be examined, so the walk ends here
        // without a link.
        if (::lstat(Native(current).constData(), &info) != 0)
            return QString();
        if (S_ISLNK(info.st_mode))
            return current;
    }
    return QString();
}

ELocalEntry GetLocalEntry(const QString& path)
{
    struct stat info
    { };
    // Any lstat failure gives Missing, including one caused by a folder on the way that may not be
    // searched.
    if (path.isEmpty() || ::lstat(Native(path).constData(), &info) != 0)
        return ELocalEntry::Missing;
    if (S_ISLNK(info.st_mode))
        return ELocalEntry::Link;
    if (S_ISDIR(info.st_mode))
        return ELocalEntry::Folder;
    return S_ISREG(info.st_mode) ? ELocalEntry::File : ELocalEntry::Special;
}

// --- members of the operation client

int COperationClient::CheckLocalFile(const QString& path, QString& message)
{
    // A path of exactly kMaxLocalPath characters is already too long. message is set only when the
    // result is 0.
    if (path.size() >= kMaxLocalPath) {
        message = OperationText::QuotedLocalFileNameTooLong(path);
        return 0;
    }
    int isFile = 0;
    int isFolder = 0;
    GetLocalPathState(path, isFile, isFolder);
    if (isFile != 0)
        return 1;
    if (isFolder != 0)
        message = QStringLiteral("A directory with the same name exists already");
    else
        message = QStringLiteral("Local file ") + Quoted(path) + QStringLiteral(" not found");
    return 0;
}

int COperationClient::CheckLocalFolder(const QString& path, QString& message)
{
    if (path.size() >= kMaxLocalPath) {
        message = QStringLiteral("The name of the local directory name ") + Quoted(path)
            + QStringLiteral(" is too long");
        return 0;
    }
    int isFile = 0;
    int isFolder = 0;
    GetLocalPathState(path, isFile, isFolder);
    if (isFolder != 0)
        return 1;
    if (isFile != 0)
        message = QStringLiteral("A file with the same file name already exists");
    else
        message = QStringLiteral("Local directory ") + Quoted(path) + QStringLiteral(" not found");
    return 0;
}

// Returns 1 when the folder stands at the end, whether or not this call made it. Folders made here
// are added to made, outermost first, also when a deeper level then fails.
int COperationClient::EnsureLocalFolder(const QString& path, CMadeFolders* made)
{
    // A file (or anything else) in the folder's place is no folder: nothing could be written below it.
    if (PathExists(path))
        return IsExistingFolder(path) ? 1 : 0;
    int firstError = 0;
    const auto make = [made, &firstError](const QString& folder) {
        // EEXIST is passed over because most levels usually exist already, or another process may
        // have made one meanwhile. Only the first other error is kept, as the failures of deeper
        // levels merely follow from it.
        if (::mkdir(Native(folder).constData(), 0777) == 0) {
            if (made != nullptr)
                made->Add(folder);
        } else if (errno != EEXIST && firstError == 0) {
            firstError = errno;
        }
    };
    // Every prefix ending before a '/', then the whole path; the empty prefix before a leading '/'
    // is the root, which is never made.
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
        // For "/a/b/c" this makes "/a" and "/a/b"; the call after the loop makes "/a/b/c".
        if (slash > 0)
            make(path.left(slash));
    }
    make(path);
    // The state on disk decides, not the mkdir results: a level may refuse mkdir and still be
    // there.
    if (IsExistingFolder(path))
        return 1;
    t_folderFailure = {path, firstError};
    return 0;
}

QString COperationClient::LocalFolderFailure(const QString& folder, bool inItemLine)
{
    // Tested first because EnsureLocalFolder returns early in this case and records no error for
    // it.
    if (PathExists(folder) && !IsExistingFolder(folder))
        return OperationText::FileInPlaceOfFolder(folder);
    const QString text = inItemLine ? OperationText::FailedToCreateFolderInLine(folder)
                                    : OperationText::FailedToCreateFolder(folder);
    // A record for a different folder says nothing about this one, so its error is not used and
    // the text goes without a reason.
    const int error = t_folderFailure.folder == folder ? t_folderFailure.error : 0;
    if (error == 0)
        return text;
    return text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// Tests by doing: it makes the folder if needed, then makes a probe folder in it and removes that
// again. The folder itself stays, and a probe left over from an earlier run counts as success.
int COperationClient::IsFolderWritable(const QString& folder)
{
    if (EnsureLocalFolder(folder) == 0)
        return 0;
    const QString probe = CGlobalFunctions::JoinLocalPath(folder, QString::fromLatin1(kWritableProbeName));
    if (EnsureLocalFolder(probe) == 0)
        return 0;
    ::rmdir(Native(probe).constData());
    return 1;
}

// Mode 0 matches no file and mode 1 every file; any other value compares the extension with the
// mergeable ones, ignoring case. A name without an extension never matches there.
int COperationClient::MatchesExtensionList(const QString& fileName, int typeMode) const
{
    if (typeMode == 0)
        return 0;
    if (typeMode == 1)
        return 1;
    const QString extension = GetFileExtension(fileName);
    if (extension.isEmpty())
        return 0;
    for (const QString& entry : GetMergeableExtensions()) {
        if (entry.compare(extension, Qt::CaseInsensitive) == 0)
            return 1;
    }
    return 0;
}

void COperationClient::SplitServerPath(const QString& path, QString& parent, QString& name)
{
    CDirectoryCache::SplitPath(path, parent, name);
}

void COperationClient::SplitLocalPath(const QString& path, QString& folder, QString& name)
{
    ::SplitLocalPath(path, folder, name);
}

// An empty list sets no restriction. Only the direct parent counts: "$/P/sub/x.c" matches the
// entry "$/P/sub" but not "$/P".
int COperationClient::IsParentProjectInList(const QString& serverPath, const QString& projectList)
{
    if (projectList.isEmpty())
        return 1;
    const QString parent = serverPath.left(serverPath.lastIndexOf(u'/') + 1);
    for (QString entry : projectList.split(u';')) {
        // parent keeps its final '/', so each entry needs one too before the two are compared.
        if (!entry.endsWith(u'/'))
            entry += u'/';
        if (entry.compare(parent, Qt::CaseInsensitive) == 0)
            return 1;
    }
    return 0;
}

// positions maps an index in workItems to the index in items it came from. Entries without a valid
// target are skipped and leave items unchanged, yet the result is the full size of workItems.
int COperationClient::RestoreItemOrder(
    const COperationItemArray& workItems, COperationItemArray& items, const QHash<int, int>& positions)
{
    const int count = static_cast<int>(workItems.size());
    for (int i = 0; i < count; ++i) {
        const auto found = positions.constFind(i);
        if (found == positions.constEnd() || found.value() < 0
            || static_cast<size_t>(found.value()) >= items.size())
            continue;
        items[static_cast<size_t>(found.value())] = workItems[static_cast<size_t>(i)];
    }
    return count;
}

// All conditions must hold: the user is listed, the machine is this one, the project is the item's
// parent, and both folders are equal. An empty machine or project skips its own test; the folders
// are compared exactly, case included.
int COperationClient::IsCheckedOutHere(const QString& checkOutUsers, const QString& userName,
    const QString& machine, const QString& project, const QString& serverPath, const QString& folderA,
    const QString& folderB) const
{
    const QString users = checkOutUsers.trimmed();
    // An unnamed user is nobody's check out, also where the list holds an empty name.
    if (users.isEmpty() || userName.isEmpty())
        return 0;
    const QStringList names = users.split(u',');
    const bool listed = std::any_of(names.begin(), names.end(),
        [&userName](const QString& name) { return name.compare(userName, Qt::CaseInsensitive) == 0; });
    if (!listed)
        return 0;
    if (!machine.isEmpty() && machine.compare(GetComputerName(), Qt::CaseInsensitive) != 0)
        return 0;
    if (!project.isEmpty()) {
        QString parent;
        QString name;
        SplitServerPath(serverPath, parent, name);
        if (project.compare(parent, Qt::CaseInsensitive) != 0)
            return 0;
    }
    return folderA == folderB ? 1 : 0;
}
