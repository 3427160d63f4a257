#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <chrono>

// The client's own folder of users' copies kept before a merge result replaced them: "merge backups"
// in the client's data folder, which no temp-file sweep and no "Delete all temporary files" touches.
// One file per copy, named by the item's whole path (a server path without its "$/"; '%', '/' and
// control characters written as %XX), the time and (for a second copy in the same second) a number,
// so that same-named files of different projects keep copies a user can tell apart; a path too long
// for a file name keeps its end after a digest of the whole. The folder keeps the newest
// kCopiesPerItem copies of each item and none made longer than kKeptFor ago (by when the copy was
// made, its change time, never its name); a copy the running operation kept stays whatever the
// count, as its Output line names it; only names of that form are ever removed.
//
// Safe on any thread; each call stands alone but for the run's names, which the run's thread owns.
namespace MergeBackups {

inline constexpr int kCopiesPerItem = 10;
inline constexpr std::chrono::days kKeptFor {30};

// The file names of the copies one operation run kept.
using RunCopies = QSet<QByteArray>;

// The folder's path ("" when the client has no data folder).
QString Folder();

// Copies the file at path into the folder, in 64 KiB reads, as a new private file named for
// itemName (the item's server path, or a local path) and now, plus what (e.g. "merged") when given;
// the copy is on disk when this returns. True with the copy's path in keptPath and its name added to
// run; then the item's copies past the newest kCopiesPerItem, and all past kKeptFor, are removed,
// none of those named in run. Otherwise false with "Your copy of <path> could not be kept in
// <folder>: <why>" in error and no copy left.
bool Keep(const QString& path, const QString& itemName, const QString& what, RunCopies& run,
    QString& keptPath, QString& error);

// Removes the copies made longer than kKeptFor ago. Best effort: what cannot be removed stays.
void RemoveOld();

} // namespace MergeBackups
