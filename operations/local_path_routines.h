#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// Stateless path helpers the operation cores share. Members of the operation client that work on
// local files and the session (checks, folder creation, path splitting) are declared with it.

// The text after the last '.' of the name (the last component of a path), or "" without a '.'.
QString GetFileExtension(const QString& fileName);

// Sorts the server paths without regard to case and keeps each item id beside its path. Missing
// ids count as 0; the id array comes back as long as the path array.
void SortPathsWithIds(QStringList& serverPaths, std::vector<uint64_t>& itemIds);

// Texts keyed by a number, such as the local paths of the files of a shelveset.
using CKeyedTextArray = std::vector<std::pair<int32_t, QString>>;
// The text of the first pair with the key, or "".
QString FindKeyedText(const CKeyedTextArray& pairs, int32_t key);

// The local path of a server item name in folder. A name from the server must be usable as one
// path component (not empty, ".", "..", no '/', '\\', NUL or line break) and the joined path must
// stay under folder; false, path empty, otherwise.
bool JoinServerNameToLocalFolder(const QString& folder, const QString& name, QString& path);

// The first folder on the way from workingFolder down to folder (folder itself included) that is a
// symbolic link, or "" when there is none, folder does not lie under workingFolder, or the rest of
// the way does not exist yet. The working folder itself may be reached through links the user set
// up; a link below it could lead a write outside it.
QString FindSymbolicLinkBelow(const QString& workingFolder, const QString& folder);

// What stands at a local path, by lstat: a link is never looked through, and nothing is opened (a
// pipe would block the opener).
enum class ELocalEntry { Missing, File, Folder, Link, Special };
ELocalEntry GetLocalEntry(const QString& path);
