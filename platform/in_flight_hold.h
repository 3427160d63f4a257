#pragma once

// A temp file in flight is held by its writer: a lock on a descriptor open for writing that the
// writer keeps until the file is gone or has taken its name. The lock belongs to that open file (it
// holds against the writer's own process too, and over network file systems), and goes when the
// writer's process ends. A sweep takes no file so held, whatever its age or the clock says.
//
// A file is visible under its name from its making, before its writer can hold it. So a sweep
// holds a file itself while it removes it, and a writer checks, once it holds the file it made, that
// the name still names it: whichever comes first, the sweep or the writer, the other sees it, and a
// writer never writes into a file a sweep has taken. Where the file system keeps no such locks,
// files are judged by age alone. Stateless; safe from any thread; no call throws.
namespace InFlightHold {

// Holds fd, the file just made under name in the open folder folderFd (or AT_FDCWD and a path), for
// as long as fd, or a duplicate of it, is open. False when a sweep took the file first: the writer
// closes fd and makes another file under a new name.
bool HoldMadeFile(int fd, int folderFd, const char* name) noexcept;

// Removes the regular file name of the open folder folderFd unless its writer holds it in flight.
// Whether it went (true also when it was already gone); a file that cannot be opened to tell stays.
bool RemoveUnlessHeld(int folderFd, const char* name) noexcept;
// The same, but only where the file system keeps locks: there a file no writer holds is proved no
// live writer's, whatever its age. Where it keeps none, the file stays (its age is for the caller to
// judge) and false comes back.
bool RemoveIfProvedUnheld(int folderFd, const char* name) noexcept;

} // namespace InFlightHold
