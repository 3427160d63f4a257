#pragma once

#include "foundation/digest_bytes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The small file rules the operation cores apply to every file they handle: file-layer calls that
// report failure through their result instead of throwing, the read-only flag and file time a
// handled file gets from the options, and the test whether a working copy still is the server's
// version. Stateless; the operation client derives from it, so the cores call these by their
// own class's name.
class CSessionFileHelpers
{
public:
    // Values of the option "Set File Time".
    enum FileTimeMode { FileTimeCurrent = 0, FileTimeModification = 1, FileTimeCheckIn = 2 };
    // Values of the option "Compare Files by".
    enum CompareMode { CompareByTime = 0, CompareByChecksum = 1 };

    virtual ~CSessionFileHelpers() = default;

    // --- no-throw file helpers (through the file layer)
    // false, time untouched, when the time cannot be read.
    static bool GetLocalFileTime(const QString& path, uint64_t& fileTime);
    static void SetLocalFileTimeNoThrow(const QString& path, uint64_t fileTime);
    static bool GetLocalFileSize(const QString& path, uint64_t& size);
    static void SetLocalReadOnly(const QString& path, bool readOnly);
    // Removes the file also when it is read-only.
    static void ForceDeleteFile(const QString& path);
    static void ReleaseTempFiles(const QStringList& paths);

    // --- straight to the file system (bodies held in memory are not seen)
    static void GetLocalPathState(const QString& path, int& isFile, int& isFolder);
    static bool IsLocalFileReadOnly(const QString& path);

    // --- stamping after an operation
    // Read-only when both flags are 0, writable otherwise.
    static void ApplyReadOnlyOption(const QString& path, int leaveWritable, int checkedOutByMe);
    // Gives the file the time the mode picks and returns it: the current time (0), the
    // modification time (1) or the check-in time (2); any other mode changes nothing and returns
    // the check-in time.
    static uint64_t ApplyFileTimeOnGet(
        const QString& path, uint64_t modificationTime, uint64_t checkInTime, int mode);
    // Gives the file the time when skip is 0 and the mode is 0 or 2.
    static void ApplyFileTimeOnCheckIn(const QString& path, uint64_t fileTime, int skip, int mode);

    // --- working-copy test
    // True when the working copy counts as the server's version. Paths whose digest was computed
    // are appended to digestedPaths.
    static bool CompareLocalFile(const QString& path, int compareMode, const DigestBytes& expectedDigest,
        uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode, QStringList& digestedPaths,
        bool verifyDigest);
    // The same test for a copy whose place was checked before: a link that stands there now is not
    // followed and only a regular file is read. unreadable tells a copy whose bytes could not be read
    // (it counts as changed then) from one whose bytes differ.
    static bool CompareLocalFileNoFollow(const QString& path, int compareMode,
        const DigestBytes& expectedDigest, uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode,
        QStringList& digestedPaths, bool verifyDigest, bool& unreadable);

    // The server's order of repository paths: the letters A to Z fold to lower case, then the texts
    // compare code unit by code unit. Every batch and result list of an operation is in this order.
    static int CompareByFirstText(const QString& a, const QString& b);

private:
    // The MD5 digest of the file through the file layer; false when it cannot be read.
    static bool DigestLocalFile(const QString& path, DigestBytes& digest, bool followLinks = true);
    static bool CompareCopy(const QString& path, int compareMode, const DigestBytes& expectedDigest,
        uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode, QStringList& digestedPaths,
        bool verifyDigest, bool followLinks, bool& unreadable);
};
