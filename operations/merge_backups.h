#pragma once

#include <QString>

// The client's own folder of users' copies kept before a merge result replaced them: "merge backups"
// in the client's data folder, which no temp-file sweep and no "Delete all temporary files" touches.
// One file per copy, named by the item, the time and (for a second copy in the same second) a
// number; nothing in the folder is ever removed by the client.
//
// Safe on any thread; each call stands alone.
namespace MergeBackups {

// The folder's path ("" when the client has no data folder).
QString Folder();

// Copies the file at path into the folder, in 64 KiB reads, as a new private file named for
// itemName (the item's server path, or a local path) and now, plus what (e.g. "merged") when given;
// the copy is on disk when this returns. True with the copy's path in keptPath; otherwise false with
// the reason in error and no copy left.
bool Keep(
    const QString& path, const QString& itemName, const QString& what, QString& keptPath, QString& error);

} // namespace MergeBackups
