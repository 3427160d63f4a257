/*
 * Wraps the file layer in helpers that turn its exceptions into false or drop them, and builds the
 * stamping rules and the working-copy test on top. Both public compare methods end in CompareCopy,
 * which judges a copy by its digest, by its last-write time, or by the time and then the digest.
 * Nothing is kept between calls: results leave through return values and reference parameters.
 */
#include "workspace/session_file_helpers.h"

#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_digest.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"

#include <algorithm>
#include <vector>

namespace {

// Turns any exception into false and loses its reason. Whatever the call did before it threw stays
// done.
template<typename Call> bool Quietly(Call call)
{
    try {
        call();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool CSessionFileHelpers::GetLocalFileTime(const QString& path, uint64_t& fileTime)
{
    // Read into a local first, so that fileTime keeps the caller's value when the call throws. The
    // :: is needed because inside the class the plain name finds this member instead of the file
    // layer's function.
    uint64_t value = 0;
    if (!Quietly([&] { value = ::GetLocalFileTime(path); }))
        return false;
    fileTime = value;
    return true;
}

void CSessionFileHelpers::SetLocalFileTimeNoThrow(const QString& path, uint64_t fileTime)
{
    Quietly([&] { ::SetLocalFileTime(path, fileTime); });
}

bool CSessionFileHelpers::GetLocalFileSize(const QString& path, uint64_t& size)
{
    uint64_t value = 0;
    if (!Quietly([&] { value = ::GetLocalFileSize(path); }))
        return false;
    size = value;
    return true;
}

void CSessionFileHelpers::SetLocalReadOnly(const QString& path, bool readOnly)
{
    Quietly([&] {
        // Only the read-only bit changes; the other attributes are written back as read. If
        // reading them throws, nothing is written.
        uint32_t attributes = GetLocalFileAttributes(path);
        if (readOnly)
            attributes |= FILE_ATTRIBUTE_READONLY;
        else
            attributes &= ~FILE_ATTRIBUTE_READONLY;
        SetLocalFileAttributes(path, attributes);
    });
}

void CSessionFileHelpers::ForceDeleteFile(const QString& path)
{
    // Normal attributes clear a read-only flag that could block the delete. The delete is tried
    // even when this step fails.
    Quietly([&] { SetLocalFileAttributes(path, FILE_ATTRIBUTE_NORMAL); });
    DeleteLocalFileNoThrow(path);
}

void CSessionFileHelpers::ReleaseTempFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        ReleaseMemoryFileNoThrow(path);
}

void CSessionFileHelpers::GetLocalPathState(const QString& path, int& isFile, int& isFolder)
{
    const uint32_t attributes = GetDiskFileAttributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a missing path would pass for a folder. Such a path ends with both flags 0.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        isFile = 0;
        isFolder = 1;
        return;
    }
    isFile = attributes != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    isFolder = 0;
}

bool CSessionFileHelpers::IsLocalFileReadOnly(const QString& path)
{
    const uint32_t attributes = GetDiskFileAttributes(path);
    // The first test keeps a missing path from counting as read-only, for the same reason as in
    // GetLocalPathState.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void CSessionFileHelpers::ApplyReadOnlyOption(const QString& path, int leaveWritable, int checkedOutByMe)
{
    SetLocalReadOnly(path, leaveWritable == 0 && checkedOutByMe == 0);
}

uint64_t CSessionFileHelpers::ApplyFileTimeOnGet(
    const QString& path, uint64_t modificationTime, uint64_t checkInTime, int mode)
{
    uint64_t stamp = 0;
    switch (mode) {
    case FileTimeCurrent:
        stamp = GetCurrentFileTime();
        break;
    case FileTimeModification:
        stamp = modificationTime;
        break;
    case FileTimeCheckIn:
        stamp = checkInTime;
        break;
    default:
        return checkInTime;
    }
    // The returned value is the time asked for, not one read back from the file, so the caller
    // gets it even when the stamping failed.
    SetLocalFileTimeNoThrow(path, stamp);
    return stamp;
}

void CSessionFileHelpers::ApplyFileTimeOnCheckIn(const QString& path, uint64_t fileTime, int skip, int mode)
{
    if (skip == 0 && (mode == FileTimeCurrent || mode == FileTimeCheckIn))
        SetLocalFileTimeNoThrow(path, fileTime);
}

bool CSessionFileHelpers::DigestLocalFile(const QString& path, DigestBytes& digest, bool followLinks)
{
    try {
        if (followLinks)
            CMD5Digest::DigestFile(path, digest);
        else
            ::DigestLocalFile<CMD5Digest>(path, digest, CLocalFile::modeNoFollow);
    } catch (...) {
        return false;
    }
    return true;
}

bool CSessionFileHelpers::CompareLocalFile(const QString& path, int compareMode,
    const DigestBytes& expectedDigest, uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode,
    QStringList& digestedPaths, bool verifyDigest)
{
    // This form drops the flag: its callers get the same false for an unreadable copy as for a
    // changed one.
    bool unreadable = false;
    return CompareCopy(path, compareMode, expectedDigest, modificationTime, checkInTime, fileTimeMode,
        digestedPaths, verifyDigest, true, unreadable);
}

bool CSessionFileHelpers::CompareLocalFileNoFollow(const QString& path, int compareMode,
    const DigestBytes& expectedDigest, uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode,
    QStringList& digestedPaths, bool verifyDigest, bool& unreadable)
{
    return CompareCopy(path, compareMode, expectedDigest, modificationTime, checkInTime, fileTimeMode,
        digestedPaths, verifyDigest, false, unreadable);
}

bool CSessionFileHelpers::CompareCopy(const QString& path, int compareMode, const DigestBytes& expectedDigest,
    uint64_t modificationTime, uint64_t checkInTime, int fileTimeMode, QStringList& digestedPaths,
    bool verifyDigest, bool followLinks, bool& unreadable)
{
    // Only a failed digest sets this; the answers reached by time alone leave it false.
    unreadable = false;
    auto digestMatches = [&] {
        DigestBytes digest {};
        if (!DigestLocalFile(path, digest, followLinks)) {
            unreadable = true;
            return false;
        }
        // Listed once the bytes were read, whether or not they match.
        digestedPaths.append(path);
        return digest == expectedDigest;
    };

    if (compareMode == CompareByChecksum)
        return digestMatches();
    if (compareMode != CompareByTime)
        return false;

    uint64_t lastWrite = 0;
    if (!GetLocalFileTime(path, lastWrite))
        return false; // a time that cannot be read counts as a changed copy
    switch (fileTimeMode) {
    // With check-in time 100, a last write of 90 means changed, while 100 or 120 passes. A later
    // edit also has a time above 100, so only the digest, computed when verifyDigest is set, can
    // reveal it.
    case FileTimeCurrent:
        // The copy got the time of the moment it was written, after the check-in.
        if (checkInTime > lastWrite)
            return false;
        return verifyDigest ? digestMatches() : true;
    case FileTimeModification:
        // A difference in either direction counts as changed: for modification time 500, both 499
        // and 501 return false.
        return lastWrite == modificationTime;
    case FileTimeCheckIn:
        return lastWrite == checkInTime;
    default:
        return false;
    }
}

namespace {
// Only the letters A to Z fold, as the server orders paths; other letters keep their code units.
char16_t FoldAsciiLetter(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}
} // namespace

// "B" against "a" gives 1, because the folded b follows a, although the unfolded B has the lower
// code.
int CSessionFileHelpers::CompareByFirstText(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = FoldAsciiLetter(a[i].unicode());
        const char16_t y = FoldAsciiLetter(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text begins the other, the shorter sorts first: "src" before "src/a". Texts that
    // differ only in the case of A to Z give 0.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
