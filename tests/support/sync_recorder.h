#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// Records, while an instance lives, the syncs (fsync, fdatasync: by the path of the file or folder
// synced; an unnamed file by the name it was linked under while recording) and renames (and links,
// which give a file its name as a rename does) the whole process makes, in order, so that a test can
// see that a file replacement reaches the disk before and after its rename. The calls are
// interposed by this test library's own definitions of them, which pass every call on to the C
// library unchanged. One recorder at a time.
class SyncRecorder
{
public:
    struct Event
    {
        enum Kind { Sync, Rename } kind;
        QString path; // the file or folder synced; the file renamed
        QString to; // the name it was renamed to
    };

    SyncRecorder();
    ~SyncRecorder();
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    std::vector<Event> Events() const;

    // Empty when at least one rename onto target was recorded and every one was preceded by a sync
    // of the file renamed and followed by a sync of target's folder; else what is missing, with
    // the events recorded.
    std::string MissingSyncs(const QString& target) const;
};

// Calls a function just before each rename (or link) the process makes, while an instance lives, with the
// resolved names (from, to): a test's way to end a writer between its temp file and its rename, in
// code that has no seam of its own there. One hook at a time.
class BeforeRenameHook
{
public:
    using Hook = std::function<void(const QString& from, const QString& to)>;
    explicit BeforeRenameHook(Hook hook);
    ~BeforeRenameHook();
    BeforeRenameHook(const BeforeRenameHook&) = delete;
    BeforeRenameHook& operator=(const BeforeRenameHook&) = delete;
};

// Calls a function just before each call the process makes that writes to a file or folder, while an
// instance lives and only in the process that made it (not in a child it forks): an open for writing
// or creating, write and pwrite, ftruncate, fsync and fdatasync, a rename, a link, an unlink, mkdir
// and rmdir. Calls on descriptors that are no regular file or folder (sockets, pipes, terminals) and
// on the standard streams (where the sanitizers report) are not passed on. path is the file or folder
// as the kernel names it (for a rename or link, the source). A test's way to end a writer between any
// two of its writes. Without an instance each interposed call costs one atomic load. One hook at a
// time; the hook itself may make such calls, which are not passed on to it.
class BeforeWriteHook
{
public:
    enum class Call { Open, Write, Truncate, Sync, Rename, Link, Unlink, MakeFolder, RemoveFolder };
    using Hook = std::function<void(Call call, const QString& path)>;
    explicit BeforeWriteHook(Hook hook);
    ~BeforeWriteHook();
    BeforeWriteHook(const BeforeWriteHook&) = delete;
    BeforeWriteHook& operator=(const BeforeWriteHook&) = delete;
};

// Makes the syncs (fsync, fdatasync) of the files and folders at syncs, and the closes of those at
// closes, fail with errnum while an instance lives, as a disk that loses its writes does; each call is
// passed on to the C library first (a close still closes). A descriptor matches a path when it refers
// to the file or folder found at that path at the time of the call (an unnamed file linked there
// since counts); a path that ends in '/' matches every regular file named directly in that folder,
// such as a writer's temp file whose name is not known beforehand. One instance at a time.
class FailingDiskWrites
{
public:
    FailingDiskWrites(const QStringList& syncs, const QStringList& closes, int errnum);
    ~FailingDiskWrites();
    FailingDiskWrites(const FailingDiskWrites&) = delete;
    FailingDiskWrites& operator=(const FailingDiskWrites&) = delete;

    // How many calls were made to fail.
    int Failed() const;
};
