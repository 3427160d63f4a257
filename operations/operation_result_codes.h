#pragma once

#include "foundation/completed_message.h"

#include <QString>

// The operation layer's own result codes. Per-item codes live in the items and result rows; an
// operation's return value says only whether the run stopped.
namespace OperationResult {
inline constexpr int NotFound = 30002; // file or project not on the server or not cached
inline constexpr int LocalItemUnusable = 30003; // a local compare found a file or folder unusable
inline constexpr int LocalFileMissing = 30004;
inline constexpr int LocalPathTooLong = 30005;
inline constexpr int ProjectFolderNotCreated = 30006; // the local folder of a project get
inline constexpr int FolderNotCreated = 30007; // a local folder during a run
inline constexpr int MergeFailed = 30008; // the three-way merge or its checksum
inline constexpr int NameExists = 30011;
inline constexpr int FolderInTheWay = 30012; // a folder stands where a file is to go
inline constexpr int RootNotRenamed = 30013;
inline constexpr int TempFolderUnavailable = 30015;
inline constexpr int Canceled = 30016; // at a question, or the option's action is Cancel
inline constexpr int ControlFile = 30017; // the name is one of the client's control files
inline constexpr int ExcludedFileType = 30018;
inline constexpr int NotCheckedOutByYou = 30019;
inline constexpr int AlreadyCheckedOut = 30020;
inline constexpr int Pinned = 30023;
inline constexpr int BadLocalName = 30025;
inline constexpr int CheckInNotCheckedOut = 30027;
inline constexpr int UndoNotCheckedOut = 30028;
inline constexpr int ItemsFailed = 30029; // the run went to its end, but some of its items failed
inline constexpr int MoveUnderItself = 30030; // a project moved into itself or below itself
inline constexpr int LocalCopyKept
    = 30031; // unshelve: the modified local copy stayed, the shelved body did not come
} // namespace OperationResult

// The one test of an operation's outcome: it succeeded only when it returned 0 and its status flag
// (the cancelled flag of the operations that have one) is 0. A busy refusal, a cancel and a partial
// result all fail it.
inline bool OperationSucceeded(int result, int statusFlag = 0)
{
    return result == 0 && statusFlag == 0;
}

// The texts that go with them; "path" and "name" are the item the text names.
namespace OperationText {
inline QString Completed()
{
    return CompletedMessage();
}
inline QString Canceled()
{
    return QStringLiteral("Canceled");
}
// What stayed of a run whose request the server had carried out before a Cancel could stop it.
inline QString RequestCarriedOut()
{
    return QStringLiteral("the server had already carried out the request");
}
// The last line of a run whose server work was done before a Cancel could stop it; whatStayed says
// what of it stayed.
inline QString DoneAlthoughCanceled(const QString& whatStayed = RequestCarriedOut())
{
    return QStringLiteral("Done, although Cancel was pressed: ") + whatStayed;
}
// The closing line of a named run that went to its end with failed items, in place of its completion
// line, e.g. "Get project failed: 4 of 6 files failed"; noun names what the run counts.
inline QString ItemsFailed(
    const QString& run, qsizetype failed, qsizetype total, const QString& noun = QStringLiteral("files"))
{
    return ItemsFailedMessage(run, failed, total, noun);
}
// A merge that did not come about: the program could not start, crashed or failed.
inline QString FailedToMerge()
{
    return QStringLiteral("Failed to merge file");
}
inline QString CannotSaveMergedFile(const QString& path)
{
    return QStringLiteral("Can not save merged file at ") + path;
}
inline QString MergeNotCompleted(const QString& path)
{
    return QStringLiteral("The merge of %1 was not completed").arg(path);
}
// A file the repository types Binary with no merge program the user configured (the installed ones
// read text only): the merge is refused, and the line says how the user goes on.
inline QString BinaryFileNotMerged()
{
    return QStringLiteral(
        "You cannot perform the merge operation on a binary file. Take the server's version with a get that "
        "replaces your copy, or keep yours: copy it aside, get the latest version, put your copy back and "
        "check it in. Only a merge program that reads files of this kind can merge it: set one in Tools > "
        "Options > External Programs, with its \"Arguments for Three-way merge\" (meld and kdiff3 merge "
        "text files only).");
}
inline QString ListsDoNotMatch()
{
    return QStringLiteral("The lists of files do not match");
}
// A listing entry whose name cannot become a local name.
inline QString UnusableServerName()
{
    return QStringLiteral("The server sent an item name that cannot be a local file name");
}
inline QString FileOrProjectNotFound()
{
    return QStringLiteral("File or project not found");
}
inline QString ProjectNotFound()
{
    return QStringLiteral("Project not found");
}
inline QString FileDoesNotExist(const QString& path)
{
    return QStringLiteral("File ") + path + QStringLiteral(" does not exist");
}
inline QString ProjectDoesNotExist(const QString& path)
{
    return QStringLiteral("Project ") + path + QStringLiteral(" does not exist");
}
inline QString ProjectPathNotFound(const QString& path)
{
    return QStringLiteral("Project ") + path + QStringLiteral(" not found");
}
inline QString LocalFileNotFound(const QString& path)
{
    return QStringLiteral("Local File ") + path + QStringLiteral(" not found");
}
inline QString PathDoesNotExist(const QString& path)
{
    return path + QStringLiteral(" does not exist");
}
inline QString LocalFileNameTooLong(const QString& path)
{
    return QStringLiteral("The name of the local file name ") + path + QStringLiteral(" is too long");
}
inline QString QuotedLocalFileNameTooLong(const QString& path)
{
    return QStringLiteral("The name of the local file name \"") + path + QStringLiteral("\" is too long");
}
inline QString LocalItemNameTooLong(const QString& path)
{
    return QStringLiteral("The name of local item ") + path + QStringLiteral(" is too long");
}
// What did not happen to a file because a link or a special file stands in its place or on its way
// (outcome: "written", "checked in", "shelved", ...).
inline QString FolderIsSymbolicLink(const QString& folder, const QString& path, const QString& outcome)
{
    return QStringLiteral("The folder %1 is a symbolic link: %2 was not %3.").arg(folder, path, outcome);
}
// The same words the file layer uses when the file's own folder is a link.
inline QString FolderIsSymbolicLink(const QString& folder, const QString& path)
{
    return FolderIsSymbolicLink(folder, path, QStringLiteral("written"));
}
inline QString FileIsSymbolicLink(const QString& path, const QString& outcome)
{
    return QStringLiteral("The file %1 is a symbolic link: it was not %2.").arg(path, outcome);
}
inline QString NotARegularFile(const QString& path, const QString& outcome)
{
    return QStringLiteral("%1 is not a regular file: it was not %2.").arg(path, outcome);
}
// A local path from the server outside the working folder of its project on this computer.
inline QString NotInWorkingFolder(const QString& path, const QString& workingFolder)
{
    return QStringLiteral("%1 is not in the working folder %2").arg(path, workingFolder);
}
// A server-named path in a folder this client checked the item out into, but not the copy it put
// there (copy): the item has another name now, or the server names another file.
inline QString NotTheCheckedOutCopy(const QString& path, const QString& copy, const QString& outcome)
{
    return QStringLiteral("%1 was not %3: it is not the copy checked out into that folder, which is %2 (the "
                          "item was renamed since)")
        .arg(path, copy, outcome);
}
inline QString NoWorkingFolderFor(const QString& serverPath)
{
    return QStringLiteral("No working folder is set for the project of %1").arg(serverPath);
}
// A pipe, socket or device in a file's place is neither read, asked about nor replaced.
inline QString NotARegularFileNotWritten(const QString& path)
{
    return QStringLiteral("%1 is not a regular file: it was not written.").arg(path);
}
// A get that leaves a writable local copy that differs from the server's, as the user chose.
inline QString ModifiedCopyLeft(const QString& path)
{
    return QStringLiteral("The writable and modified copy %1 was left as it is").arg(path);
}
// An undo check out whose question about a changed copy was answered "Do not undo check out".
inline QString ChangedCopyKeptCheckedOut(const QString& path)
{
    return QStringLiteral("Not undone: the changed copy %1 stays checked out").arg(path);
}
// The closing line of an undo check out that kept changed copies checked out, in place of its
// completion line, e.g. "Undo check out files: 0 of 1 files undone, 1 kept checked out".
inline QString UndoneAndKept(const QString& run, qsizetype total, qsizetype kept)
{
    return QStringLiteral("%1: %2 of %3 files undone, %4 kept checked out")
        .arg(run)
        .arg(total - kept)
        .arg(total)
        .arg(kept);
}
inline QString FailedToCreateFolder(const QString& folder)
{
    return QStringLiteral("Failed to create folder ") + folder;
}
inline QString FailedToCreateFolderInLine(const QString& folder)
{
    return QStringLiteral("Failed to create Folder ") + folder;
}
// Something that is not a folder stands where a folder has to be made.
inline QString FileInPlaceOfFolder(const QString& folder)
{
    return QStringLiteral("A file with the name %1 stands where a folder is needed").arg(folder);
}
inline QString ChecksumFailed()
{
    return QStringLiteral("Error occurred while getting file checksum");
}
inline QString FileExists(const QString& name)
{
    return QStringLiteral("File ") + name + QStringLiteral(" exists already");
}
inline QString ProjectExists(const QString& name)
{
    return QStringLiteral("Project ") + name + QStringLiteral(" exists already");
}
inline QString ItemExistsUnder(const QString& name, const QString& path)
{
    return QStringLiteral("An item with the name ") + name + QStringLiteral(" exists already under item ")
        + path;
}
inline QString FileExistsOnServer()
{
    return QStringLiteral("The file exists on server already");
}
inline QString ItemUnderAlready(const QString& name, const QString& path)
{
    return QStringLiteral("An item with the name ") + name + QStringLiteral(" under ") + path
        + QStringLiteral(" already");
}
inline QString DirectoryExists(const QString& path)
{
    return QStringLiteral("A directory with the name ") + path + QStringLiteral(" exists");
}
// Two blanks before "name", as the client has always written it.
inline QString FolderExistsCannotAdd(const QString& path)
{
    return QStringLiteral("A folder with the  name ") + path + QStringLiteral(" exists,can not to add file");
}
inline QString FolderExistsCannotShelve(const QString& path)
{
    return QStringLiteral("A folder with the  name ") + path + QStringLiteral(" exists, can not to add file");
}
inline QString RootNotRenamed()
{
    return QStringLiteral("You can not rename the root project");
}
inline QString TempFolderUnavailable()
{
    return QStringLiteral("Temp dir is not available");
}
inline QString ConfigurationFileNamed(const QString& name)
{
    return QStringLiteral("The ") + name
        + QStringLiteral(" is a Vortelian Brimvault Keystead configuration file and can not be added");
}
inline QString LocalCacheFileNamed(const QString& name)
{
    return QStringLiteral("The ") + name
        + QStringLiteral(" is a Vortelian Brimvault Keystead local cache file and can not be added");
}
inline QString ConfigurationFileNotAdded()
{
    return QStringLiteral(
        "The file is a Vortelian Brimvault Keystead configuration file and can not be added");
}
inline QString LocalCacheFileNotAdded()
{
    return QStringLiteral("The file is a Vortelian Brimvault Keystead local cache file and can not be added");
}
inline QString ConfigurationFileNotShelved()
{
    return QStringLiteral(
        "The file is a Vortelian Brimvault Keystead configuration file and can not be shelved");
}
inline QString LocalCacheFileNotShelved()
{
    return QStringLiteral(
        "The file is a Vortelian Brimvault Keystead local cache file and can not be shelved");
}
// A server file named like a file the client keeps in every working folder: a get would write one
// over the other.
inline QString ConfigurationFileNotFetched()
{
    return QStringLiteral(
        "The file is a Vortelian Brimvault Keystead configuration file and can not be fetched");
}
inline QString LocalCacheFileNotFetched()
{
    return QStringLiteral(
        "The file is a Vortelian Brimvault Keystead local cache file and can not be fetched");
}
inline QString ExcludedFileType()
{
    return QStringLiteral("The file type is excluded by server");
}
inline QString NotCheckedOutByYou(const QString& path)
{
    return path + QStringLiteral(" has not been checked out by you");
}
inline QString CheckedOutToProjectCancelled(const QString& path, const QString& project)
{
    return QStringLiteral("%1 is checked out to project %2, user cancelled").arg(path, project);
}
inline QString CheckedOutElsewhereCancelled(
    const QString& path, const QString& machine, const QString& folder)
{
    return QStringLiteral("File %1 was checked out to [%2]%3, user cancelled").arg(path, machine, folder);
}
inline QString AlreadyCheckedOutByYou(const QString& path)
{
    return QStringLiteral("You already have checked out file %1").arg(path);
}
inline QString CheckedOutByOthersCancelled(const QString& path)
{
    return path + QStringLiteral(" has been checked out by others, user cancelled");
}
inline QString ExclusivelyCheckedOut(const QString& path)
{
    return path + QStringLiteral(" has been exclusively checked out by others");
}
inline QString PinnedToVersion(const QString& path)
{
    return path + QStringLiteral(" is pinned to a specific version");
}
inline QString NotCheckedOut(const QString& path)
{
    return path + QStringLiteral(" is not checked out");
}
} // namespace OperationText
