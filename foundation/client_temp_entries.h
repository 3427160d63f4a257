#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// What the client makes in a temp folder, named so that nothing else is ever taken for it, and the
// removal of exactly that. Every name carries a marker no person types:
//   "~_~_~_<tag>kvFT<HHMMSS><16 hex digits>B5V9T~_.tmp"  work files (transfers, line ends, keywords)
//   "^_^~_~0918_<HHMMSS><16 hex digits>..."              compare and merge copies, files or folders
//   "^_^~_~view"                                          the folder of viewed copies (one folder each)
//   "^_^~_~annotate-<random>"                             the versions an annotate compares
//   the folder that proves a temp folder writable
// A temp folder may be shared or hold the user's own files (Options can name any folder): everything
// else in it stays. Entries are removed without following links: a link goes as a link, a folder
// with everything in it. Best effort: what cannot be read or removed stays.
namespace ClientTempEntries {

// An entry's age is the time since it was made or last changed (its change time), never the time
// the client stamps on a copy. Work files may be a live writer's for this long (their writers change
// them all the time); copies may be open in a program for a day. The temp folder is shared by every
// running client of the user: what is younger than kInUseAge may be another one's, in use now.
inline constexpr std::chrono::hours kWorkFileAge {1};
inline constexpr std::chrono::hours kCopyAge {24};
inline constexpr std::chrono::minutes kInUseAge {5};

// "~_~_~_<tag>kvFT<HHMMSS><16 random hex digits>B5V9T~_.tmp"; tag holds letters only.
QString MakeWorkFileName(const QString& tag);
// Whether fileName has the work-file form.
bool IsWorkFileName(const QString& fileName);
// The folder of viewed copies inside a temp folder.
QString ViewFolderName();
// QTemporaryDir's template for an annotate's folder inside a temp folder.
QString AnnotateFolderTemplate();

// Whether an entry of a temp folder has one of the client's forms.
bool IsClientEntryName(const QString& name);

// Removes the client's entries of folder older than their form's age (the entries of the view
// folder one by one): the leftovers of runs that were killed. At session start. A work file its
// writer holds in flight (InFlightHold) stays, whatever its age.
void SweepOldEntries(const QString& folder);
// Removes every entry of folder the client makes but those younger than kInUseAge ("Delete all
// temporary files").
void RemoveAllEntries(const QString& folder);

// Removes path: a link or file as itself, a folder with its content, never following a link.
// Whether nothing is left under the name.
bool RemoveEntry(const QString& path);
// The same for the entry name of the open folder folderFd.
bool RemoveEntryAt(int folderFd, const QByteArray& name);
// Removes everything inside the open folder the same way; the folder itself stays.
void EmptyFolderAt(int folderFd);

} // namespace ClientTempEntries
