#pragma once

#include <QString>

class CDirectoryCache;

// Local paths the server hands back (the folder a check out was made in, a pending check-in's local
// path) may name any place, on any computer. Every road that reads, writes, deletes or uploads such
// a path (check in, undo, edit, shelve, and the gets they start) uses it only when it lies inside
// the working folder of the item's project on this computer, or below the folder the user chose for
// the run, or in a folder this client itself put the item into (a check out into a folder the user
// chose), with no symbolic link on the way down from that folder, and names a regular file (or
// nothing, where the road may create the file or has nothing to remove). Stateless: the directory
// cache is read, never changed; the one file read is a folder's control file, never through a link.

// What the road needs at the path.
enum class ELocalPathUse {
    ExistingFile, // the file is read or uploaded: it must be there
    FileOrNothing, // the file is written, replaced or deleted: nothing there is fine
};

// Whether this client put the file at localPath there itself: the control file of its folder holds a
// live entry for the item the cache knows at serverPath, as the check out (or get) that wrote the
// file there left it. The server names folders and items; it cannot write that file.
bool IsRecordedByThisClient(CDirectoryCache& cache, const QString& serverPath, const QString& localPath);

// Whether localPath lies inside the working folder of serverPath's project, or below chosenFolder
// (empty: the working folder alone counts), or in a folder this client recorded the item in.
// folder: that working folder ("" when the cache maps none); root: the folder the user set up for
// the path (the mapped working folder it derives from, the chosen folder, or the recorded folder),
// below which no link is followed.
bool IsInsideWorkingFolder(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, QString& folder, QString& root);

// Why what stands at localPath, or on the way to it from root, keeps the road from using it; 0 when
// nothing does. outcome names what did not happen to the file ("checked in", "shelved", ...).
int RefuseLocalEntry(
    const QString& localPath, const QString& root, ELocalPathUse use, const QString& outcome, QString& text);

// Both checks: 0 when the road may use localPath; otherwise the item's result code, with the reason
// in text.
int CheckLocalPathFromServer(CDirectoryCache& cache, const QString& serverPath, const QString& localPath,
    const QString& chosenFolder, ELocalPathUse use, const QString& outcome, QString& text);
