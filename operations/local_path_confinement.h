#pragma once

#include <QString>

class CDirectoryCache;

// Local paths the server hands back (the folder a check out was made in, a pending check-in's local
// path) may name any place, on any computer. Every road that reads, writes, deletes or uploads such
// a path (check in, undo, edit, shelve, and the gets they start) uses it only when it lies inside
// the working folder of the item's project on this computer, or below the folder the user chose for
// the run, or is the file this client's own check out put into a folder the user chose, with no
// symbolic link on the way down from that folder, and names a regular file (or
// nothing, where the road may create the file or has nothing to remove). Stateless: the directory
// cache is read, never changed; the files read are the client's record of its check outs into chosen
// folders and a folder's control file, never through a link.

// What the road needs at the path.
enum class ELocalPathUse {
    ExistingFile, // the file is read or uploaded: it must be there
    FileOrNothing, // the file is written, replaced or deleted: nothing there is fine
};

// The copy of the item the cache knows at serverPath that this client's last check out of it put
// into a folder the user chose: the local path recorded with the check out (CChosenFolderCopies),
// while the control file of its folder still holds a live entry for the item. "" when there is none.
// The server names folders and items; it cannot write either record.
QString RecordedChosenFolderCopy(CDirectoryCache& cache, const QString& serverPath);
// The same; problem: why the client's record could not be read (then "" is given), else "".
QString RecordedChosenFolderCopy(CDirectoryCache& cache, const QString& serverPath, QString& problem);

// Whether localPath is that recorded copy itself: a folder the user chose admits only the file the
// check out put there, whatever the server calls the item now.
bool IsRecordedByThisClient(CDirectoryCache& cache, const QString& serverPath, const QString& localPath);

// Whether localPath lies inside the working folder of serverPath's project.
bool LiesInWorkingFolder(CDirectoryCache& cache, const QString& serverPath, const QString& localPath);

// Whether localPath lies inside the working folder of serverPath's project, or below chosenFolder
// (empty: the working folder alone counts), or in a folder this client recorded the item in.
// folder: that working folder ("" when the cache maps none); root: the folder the user set up for
// the path (the mapped working folder it derives from, the chosen folder, or the recorded folder),
// below which no link is followed.
bool IsInsideWorkingFolder(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, QString& folder, QString& root);

// Why localPath, which lies neither inside folder (the working folder IsInsideWorkingFolder gave)
// nor below the chosen folder, is not used: the line names the recorded copy too when localPath lies
// in its folder, and the client's record with the reason when it could not be read. outcome names what did
// not happen to the file ("checked in", ...).
QString OutsideWorkingFolderText(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& folder, const QString& outcome);

// Why what stands at localPath, or on the way to it from root, keeps the road from using it; 0 when
// nothing does. outcome names what did not happen to the file ("checked in", "shelved", ...).
int RefuseLocalEntry(
    const QString& localPath, const QString& root, ELocalPathUse use, const QString& outcome, QString& text);

// Both checks: 0 when the road may use localPath; otherwise the item's result code, with the reason
// in text.
int CheckLocalPathFromServer(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, ELocalPathUse use, const QString& outcome, QString& text);
