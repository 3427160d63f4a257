#pragma once

#include <QString>

#include <chrono>

// Temp files this client leaves behind when a write is killed: received bodies beside their targets
// (".<name>.~<random>.tmp"), the hidden ".<name>.~<random>.tmp" of a replacement and the transfer's
// own temp files ("~_~_~_<tag>kvFT...B5V9T~_.tmp"), each matched by its writer's exact form. A sweep removes
// those, in one folder, that are regular files of this user not held by a live writer (InFlightHold):
// where the file system keeps locks, a file whose writer holds it from its making on is taken as soon
// as no one holds it, whatever its age; any other goes once made longer than minimumAge ago (by its
// change time, never the modification time the client stamps on it), and only when no one holds it:
// age alone is no proof, as the clock may have moved. Links and folders are never followed or
// removed. Best effort: what cannot be read or removed stays.
namespace LeftoverSweep {

inline constexpr std::chrono::hours DefaultMinimumAge {1};

// Whether fileName is one of the client's temp file names.
bool IsLeftoverName(const QString& fileName);
// The folder given by an open descriptor (folderPath only names it).
void SweepFolder(int folderFd, std::chrono::seconds minimumAge = DefaultMinimumAge);
void SweepFolder(const QString& folderPath, std::chrono::seconds minimumAge = DefaultMinimumAge);

} // namespace LeftoverSweep
