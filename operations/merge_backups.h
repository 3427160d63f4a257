#pragma once

#include <QString>

#include <chrono>

// The client's own folder of users' copies kept before a merge result replaced them: "merge backups"
// in the client's data folder, which no temp-file sweep and no "Delete all temporary files" touches.
// One file per copy, named by the item's file name, the time and (for a second copy in the same
// second) a number. The folder keeps the newest kCopiesPerFile copies of each file name and none
// made longer than kKeptFor ago (by when the copy was made, its change time, never its name); only
// names of that form are ever removed.
//
// Safe on any thread; each call stands alone.
namespace MergeBackups {

inline constexpr int kCopiesPerFile = 10;
inline constexpr std::chrono::days kKeptFor {30};

// The folder's path ("" when the client has no data folder).
QString Folder();

// Copies the file at path into the folder, in 64 KiB reads, as a new private file named for
// itemName (the item's server path, or a local path) and now, plus what (e.g. "merged") when given;
// the copy is on disk when this returns. True with the copy's path in keptPath, and the copies of the
// same file name past the newest kCopiesPerFile, and all past kKeptFor, are removed; otherwise false
// with "Your copy of <path> could not be kept in <folder>: <why>" in error and no copy left.
bool Keep(
    const QString& path, const QString& itemName, const QString& what, QString& keptPath, QString& error);

// Removes the copies made longer than kKeptFor ago. Best effort: what cannot be removed stays.
void RemoveOld();

} // namespace MergeBackups
