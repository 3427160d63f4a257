/*
 * Decides whether a local path belonging to a server item may be used, and explains a refusal.
 * CheckLocalPathFromServer first asks IsInsideWorkingFolder, which accepts the working folder, the
 * chosen folder or the recorded copy and also yields the root. RefuseLocalEntry then looks for
 * symbolic links below that root and at what stands at the path itself. A path outside gets its
 * text from OutsideWorkingFolderText, which reads the recorded copy again.
 */
#include "operations/local_path_confinement.h"

#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/chosen_folder_copies.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>

namespace {

// A check out made elsewhere is answered by the same code as one made by somebody else.
constexpr int kNotCheckedOutHere = 30019;

// The slash added to the folder keeps "/work/ab/x" from counting as below "/work/a"; a root folder
// "/" already ends in one. localPath must be clean as given, so "/work/a/../b" is refused, while
// folder may be unclean. A folder does not lie below itself.
bool LiesBelow(const QString& folder, const QString& localPath)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(localPath))
        return false;
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(localPath);
    const QString prefix = cleanFolder.endsWith(u'/') ? cleanFolder : cleanFolder + u'/';
    return cleanPath == localPath && cleanPath.startsWith(prefix);
}

} // namespace

QString RecordedChosenFolderCopy(CDirectoryCache& cache, const QString& serverPath)
{
    QString ignored;
    return RecordedChosenFolderCopy(cache, serverPath, ignored);
}

// Returns the copy only when the cache record, the record of chosen folders and the control file
// in the copy's folder agree on it. problem is set only when CopyOf fails; the other ways out
// return a null text and leave problem empty.
QString RecordedChosenFolderCopy(CDirectoryCache& cache, const QString& serverPath, QString& problem)
{
    problem.clear();
    const CCachedFileInfo* record = cache.FindFileByPath(serverPath);
    if (record == nullptr || record->itemId == 0)
        return QString();
    const uint64_t itemId = record->itemId;
    QString copy;
    QString reason;
    if (!CChosenFolderCopies(CChosenFolderCopies::PathBesideCache(cache.GetCacheFilePath()))
             .CopyOf(itemId, copy, reason)) {
        problem
            = QStringLiteral("The record of your check outs into folders you chose is not used: ") + reason;
        return QString();
    }
    if (!QDir::isAbsolutePath(copy) || QDir::cleanPath(copy) != copy)
        return QString();
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(copy, folder, name);
    // Read only when it is the regular file this client writes: opening the control file makes it
    // writable, and that must not reach through a link to some other file.
    CSccCacheFile control;
    control.SetFolder(folder, false);
    QString ignored;
    if (GetLocalEntry(control.GetFilePath()) != ELocalEntry::File || !control.Load(ignored))
        return QString();
    const SccCacheEntry entry = control.GetEntry(itemId);
    // An entry marked deleted, or one with local version 0, does not count as a copy this client
    // holds.
    return entry.state != SccCacheEntry::StateDeleted && entry.localVersion != 0 ? copy : QString();
}

bool IsRecordedByThisClient(CDirectoryCache& cache, const QString& serverPath, const QString& localPath)
{
    // The empty test is needed because a missing record gives a null text, which Qt finds equal to
    // an empty localPath.
    return !localPath.isEmpty() && RecordedChosenFolderCopy(cache, serverPath) == localPath;
}

bool LiesInWorkingFolder(CDirectoryCache& cache, const QString& serverPath, const QString& localPath)
{
    QString project;
    QString name;
    COperationClient::SplitServerPath(serverPath, project, name);
    return LiesBelow(cache.GetWorkingFolder(project), localPath);
}

bool IsInsideWorkingFolder(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, QString& folder, QString& root)
{
    QString project;
    QString name;
    COperationClient::SplitServerPath(serverPath, project, name);
    // folder is set whatever the outcome, since the refusal text needs it to tell a missing
    // working folder from a path outside one.
    folder = cache.GetWorkingFolder(project);
    if (LiesBelow(folder, localPath)) {
        const QString mapped = cache.GetMappedWorkingFolder(project);
        // With /work mapped and /work/a as the project's folder, the path /work/a/f gets /work as
        // root, so the link search in RefuseLocalEntry starts from the higher folder.
        root = LiesBelow(mapped, localPath) ? mapped : folder;
        return true;
    }
    if (LiesBelow(chosenFolder, localPath)) {
        root = chosenFolder;
        return true;
    }
    // Last resort, as it reads files. The root becomes the copy's own folder.
    if (IsRecordedByThisClient(cache, serverPath, localPath)) {
        QString name;
        COperationClient::SplitLocalPath(localPath, root, name);
        return true;
    }
    root = chosenFolder;
    return false;
}

int RefuseLocalEntry(
    const QString& localPath, const QString& root, ELocalPathUse use, const QString& outcome, QString& text)
{
    using namespace OperationResult;
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(localPath, folder, name);
    // The folders are searched before the entry itself is looked at: an ordinary file reached
    // through a linked folder is still refused.
    if (const QString link = FindSymbolicLinkBelow(root, folder); !link.isEmpty()) {
        text = OperationText::FolderIsSymbolicLink(link, localPath, outcome);
        return LocalItemUnusable;
    }
    switch (GetLocalEntry(localPath)) {
    case ELocalEntry::File:
        return 0;
    case ELocalEntry::Folder:
        text = OperationText::DirectoryExists(localPath);
        return FolderInTheWay;
    case ELocalEntry::Missing:
        // Nothing at the path is fine for a caller about to write there; other uses need the file
        // to exist.
        if (use == ELocalPathUse::FileOrNothing)
            return 0;
        text = OperationText::PathDoesNotExist(localPath);
        return LocalFileMissing;
    case ELocalEntry::Link:
        text = OperationText::FileIsSymbolicLink(localPath, outcome);
        return LocalItemUnusable;
    case ELocalEntry::Special:
        break;
    }
    text = OperationText::NotARegularFile(localPath, outcome);
    return LocalItemUnusable;
}

QString OutsideWorkingFolderText(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& folder, const QString& outcome)
{
    QString problem;
    const QString copy = RecordedChosenFolderCopy(cache, serverPath, problem);
    QString copyFolder;
    QString copyName;
    COperationClient::SplitLocalPath(copy, copyFolder, copyName);
    QString pathFolder;
    QString pathName;
    COperationClient::SplitLocalPath(localPath, pathFolder, pathName);
    // When the recorded copy is in the same folder as the refused path, naming that copy tells the
    // user more than the working folder would. Otherwise the problem with the record, if there is
    // one, is added to the text.
    if (!copy.isEmpty() && copyFolder == pathFolder)
        return OperationText::NotTheCheckedOutCopy(localPath, copy, outcome);
    const QString text = folder.isEmpty() ? OperationText::NoWorkingFolderFor(serverPath)
                                          : OperationText::NotInWorkingFolder(localPath, folder);
    return problem.isEmpty() ? text : text + QStringLiteral(". ") + problem;
}

int CheckLocalPathFromServer(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, ELocalPathUse use, const QString& outcome, QString& text)
{
    QString folder;
    QString root;
    // Returning here keeps RefuseLocalEntry from touching the disk for a path that was not
    // accepted, and root is meaningful only after a true answer.
    if (!IsInsideWorkingFolder(cache, serverPath, localPath, chosenFolder, folder, root)) {
        text = OutsideWorkingFolderText(cache, serverPath, localPath, folder, outcome);
        return kNotCheckedOutHere;
    }
    return RefuseLocalEntry(localPath, root, use, outcome, text);
}
