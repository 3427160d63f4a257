/*
 * Carries out each path-level operation on the resident body when the path has one, and on the
 * disk file otherwise. The helpers that work on bodies expect the caller to hold the path's slot
 * for writing and do not take it themselves, which is why their temporary file objects close
 * through CloseWhileLocked. A lookup and the change that follows it thus form one step for other
 * threads. The disk part of a delete, move or copy runs after the slots are released; for a move
 * or copy, a flag carried out of the locked block decides whether it is needed.
 */
#include "foundation/local_file_ops.h"

#include "foundation/file_locks.h"
#include "foundation/kv_exception.h"
#include "foundation/memory_file_body.h"

#include <exception>

namespace {
// Files above this size are never kept in memory.
constexpr uint64_t kMaxResidentFileSize = 0x40000000;

// PathPairLock, then the slot of from, then the slot of to when it is another slot; released in
// reverse.
class CPathPairSlots
{
public:
    // With the pair lock held first, two calls with swapped paths cannot each hold one slot while
    // waiting for the other's.
    CPathPairSlots(const QString& from, const QString& to)
        : m_pair(PathPairLock())
        , m_first(PathSlotLock(from))
    {
        m_first.WriteLock();
        CReadWriteLock& second = PathSlotLock(to);
        // Different paths can share a slot, so the locks are compared by address; a shared slot is
        // locked, and later unlocked, only once.
        if (&second != &m_first) {
            second.WriteLock();
            m_second = &second;
        }
    }
    ~CPathPairSlots()
    {
        // The pair lock goes last: m_pair is destroyed after this body has run.
        if (m_second)
            m_second->WriteUnlock();
        m_first.WriteUnlock();
    }
    CPathPairSlots(const CPathPairSlots&) = delete;
    CPathPairSlots& operator=(const CPathPairSlots&) = delete;

private:
    CWriteLockGuard m_pair;
    CReadWriteLock& m_first;
    CReadWriteLock* m_second = nullptr;
};

// The close of a file object by a caller that already holds the path's slot.
void CloseWhileLocked(CLocalFile& file) noexcept
{
    // CLocalFile::Close goes through CloseLocalFile, which takes the slot the caller here already
    // holds, so the open is counted out directly.
    if (!file.IsOpen())
        return;
    if (file.IsInMemory()) {
        if (CMemoryFileBody* body = file.Body())
            body->UnregisterOpen(file.GetOpenFlags());
    }
    file.ResetAfterClose();
}

// A file object used inside one locked call; closed without taking the slot again.
class CLockedTempFile
{
public:
    explicit CLockedTempFile(CMemoryFileBody* body = nullptr)
        : file(body)
    { }
    // Runs before the member's own destructor, which then meets an object already reset.
    ~CLockedTempFile() { CloseWhileLocked(file); }
    CLockedTempFile(const CLockedTempFile&) = delete;
    CLockedTempFile& operator=(const CLockedTempFile&) = delete;

    CLocalFile file;
};

void AttachResidentBody(uint32_t openFlags, CLocalFile& file, CMemoryFileBody* body)
{
    // Registering comes first: a refused share mode throws before the object is attached, so no
    // later close counts out an open that was never counted. A positive result is memory the body
    // gave up, and it is taken off the budget.
    const int64_t freed = body->RegisterOpen(openFlags);
    if (freed > 0)
        AddMemoryInUse(-freed);
    file.AttachBody(body);
    file.MarkOpenOnBody(body->Path(), openFlags);
}

bool KeepsExistingFile(uint32_t openFlags, const QString& path)
{
    return (openFlags & CLocalFile::modeNoTruncate) && GetDiskFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// Tries to open path as a new body; false when the file is to be opened on disk instead.
bool OpenAsNewBody(const QString& path, uint32_t openFlags, CLocalFile& file)
{
    // Declared outside the try so that, until the registry takes it over, the body still exists
    // while undo resets the file object pointing to it.
    std::unique_ptr<CMemoryFileBody> owned;
    bool registered = false;
    const auto undo = [&] {
        file.ResetAfterClose();
        if (registered)
            UnregisterResidentBody(path);
    };
    try {
        owned = NewResidentBody(path);
        CMemoryFileBody* body = owned.get();
        file.AttachBody(body);
        file.OpenInner(path, openFlags, true);
        // The raw pointer body is used from here on, because owned is empty after the move.
        RegisterResidentBody(path, std::move(owned));
        registered = true;
        body->RegisterOpen(openFlags);
        AddMemoryInUse(body->Capacity());
        return true;
    } catch (const CKVException& e) {
        undo();
        // Only a lack of memory leads to the disk fallback; other file errors, such as a missing
        // file, reach the caller.
        if (e.Code() != FileError::NoMemory)
            throw;
    } catch (...) {
        undo();
    }
    return false;
}

void OpenUnresidentPath(const QString& path, uint32_t openFlags, CLocalFile& file)
{
    if (openFlags & (CLocalFile::modeReadThrough | CLocalFile::modeOnDisk)) {
        file.OpenInner(path, openFlags, false);
        return;
    }
    // A create that empties the file needs no room yet. With modeNoTruncate over an existing 5 MB
    // file the size is 5 MB, without it 0.
    const bool createsEmpty = (openFlags & CLocalFile::modeCreate) && !KeepsExistingFile(openFlags, path);
    const uint64_t size = createsEmpty ? 0 : GetDiskFileSize(path);
    if (size <= kMaxResidentFileSize) {
        const uint64_t free = GetFreeMemoryBudget();
        // The test for 0 matters for empty files: with the budget used up, free >= size would
        // still hold as 0 >= 0. When no body can be made, control falls through to the disk open.
        if (free != 0 && free >= size && OpenAsNewBody(path, openFlags, file))
            return;
    }
    file.OpenInner(path, openFlags, false);
}

void FlushResidentBody(const QString& path)
{
    CMemoryFileBody* body = LookupResidentBody(path);
    if (!body)
        return;
    {
        // The inner block closes the temporary object before the removal, which fails on an open
        // body. If the flush throws, the removal is not reached and the body stays resident.
        CLockedTempFile temp;
        AttachResidentBody(CLocalFile::modeReadWrite, temp.file, body);
        temp.file.Flush();
    }
    RemoveResidentBody(path);
}

// Copies the body of from into a new body at to; false (with nothing left behind) when it fails.
bool CopyBodyInMemory(CMemoryFileBody* source, const QString& to)
{
    std::unique_ptr<CMemoryFileBody> owned;
    try {
        // The new body is filled first and registered last, so a failed copy never shows up under
        // the target path.
        owned = NewResidentBody(to);
        CLockedTempFile from;
        CLockedTempFile target;
        AttachResidentBody(CLocalFile::modeRead | CLocalFile::shareDenyWrite, from.file, source);
        AttachResidentBody(CLocalFile::modeReadWrite, target.file, owned.get());
        target.file.CopyBodyFrom(from.file);
        // Read before the move below, which leaves owned empty.
        const int64_t capacity = owned->Capacity();
        // Closed by hand so the body enters the registry without an open counted on it.
        CloseWhileLocked(target.file);
        RegisterResidentBody(to, std::move(owned));
        AddMemoryInUse(capacity);
        return true;
    } catch (...) {
        return false;
    }
}

// Steps of a copy under the locks; true when the copy is still to be made on disk.
bool CopyUnderLocks(const QString& from, const QString& to, bool failIfExists)
{
    if (from == to)
        ThrowFileError(FileError::SharingViolation, to);
    CMemoryFileBody* source = LookupResidentBody(from);
    if (source && source->OpenCount() > 0) {
        const ShareModeTally tally = source->Tally();
        // An open source may be copied only if no opener is exclusive and at least one allows
        // other readers. A tally with denyWrite 1 passes; one with only deny-read openers has both
        // counts 0 and is refused.
        if (tally.exclusive || (tally.denyWrite == 0 && tally.denyNone == 0))
            ThrowFileError(FileError::SharingViolation, from);
    }
    // These checks come before any copying: an existing or open target body stops the call, and
    // only an idle one is dropped.
    if (CMemoryFileBody* target = LookupResidentBody(to)) {
        if (failIfExists)
            ThrowFileError(FileError::FileExists, to);
        if (target->OpenCount() > 0)
            ThrowFileError(FileError::SharingViolation, to);
        RemoveResidentBody(to);
    }
    if (source) {
        // Without room for a second body, or when the memory copy fails, the source is written out
        // so that the caller can copy the disk file.
        if (GetFreeMemoryBudget() >= static_cast<uint64_t>(source->Length()) && CopyBodyInMemory(source, to))
            return false;
        FlushResidentBody(from);
        return true;
    }
    bool inMemory = false;
    {
        // Opening the source loads it into a body if the budget allows. The block closes it again,
        // so the rename below works on a body that is not open.
        CLockedTempFile temp;
        OpenUnresidentPath(
            from, CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary, temp.file);
        inMemory = temp.file.IsInMemory();
    }
    if (!inMemory)
        return true;
    // Checked here because this path never reaches DiskCopyFile, which is given failIfExists
    // itself. The body just loaded is dropped before the throw.
    if (failIfExists && GetDiskFileAttributes(to) != INVALID_FILE_ATTRIBUTES) {
        RemoveResidentBody(from);
        ThrowFileError(FileError::FileExists, to);
    }
    // The loaded body becomes the target's, which saves a second copy in memory; the source path
    // is left with its disk file and no body.
    RenameResidentBody(from, to);
    return false;
}

template<typename Call> bool NoThrow(QString* errorText, Call call)
{
    // The text is written only on failure, so a caller's string keeps its old content when the
    // call succeeds.
    try {
        call();
        return true;
    } catch (const CKVException& e) {
        if (errorText)
            *errorText = e.GetErrorMessage();
    } catch (...) {
        if (errorText)
            *errorText = QStringLiteral("General error");
    }
    return false;
}
} // namespace

void OpenLocalFile(const QString& path, uint32_t openFlags, CLocalFile& file)
{
    InitMemoryBudget();
    // Must come before the lock: closing takes the slot of the old path, which may be the same
    // slot as the new one's.
    file.Close();
    // Held for writing across lookup and open, so two threads opening the same path cannot both
    // make a body for it.
    CWriteLockGuard slot(PathSlotLock(path));
    if (CMemoryFileBody* body = LookupResidentBody(path)) {
        AttachResidentBody(openFlags, file, body);
        return;
    }
    OpenUnresidentPath(path, openFlags, file);
}

void OpenLocalFile(const QString& path, uint32_t openFlags, CLocalFile* file)
{
    if (!file)
        ThrowFileError(FileError::InvalidHandle, path);
    OpenLocalFile(path, openFlags, *file);
}

void CloseLocalFile(CLocalFile& file)
{
    // Shared locking is enough to keep the body in place, since removals and renames hold the slot
    // for writing.
    CReadLockGuard slot(PathSlotLock(file.GetFilePath()));
    if (file.IsInMemory()) {
        if (CMemoryFileBody* body = file.Body())
            body->UnregisterOpen(file.GetOpenFlags());
        return;
    }
    file.DiskFile().Close();
}

void ReleaseMemoryFile(const QString& path)
{
    CWriteLockGuard slot(PathSlotLock(path));
    RemoveResidentBody(path);
}

void DeleteLocalFile(const QString& path)
{
    {
        CWriteLockGuard slot(PathSlotLock(path));
        // Throws while the body is open, and the disk file is then left untouched.
        RemoveResidentBody(path);
    }
    DiskDeleteFile(path);
}

void MoveLocalFile(const QString& from, const QString& to, uint32_t flags)
{
    bool fromHadBody = false;
    {
        CPathPairSlots slots(from, to);
        CMemoryFileBody* source = LookupResidentBody(from);
        if (source && source->OpenCount() > 0)
            ThrowFileError(FileError::SharingViolation, from);
        // Kept as a flag because it is needed after the locks are gone, when source may no longer
        // be valid.
        fromHadBody = source != nullptr;
        // A move onto itself leaves the body where it is.
        if (from == to && fromHadBody)
            return;
        if (CMemoryFileBody* target = LookupResidentBody(to)) {
            if (target->OpenCount() > 0)
                ThrowFileError(FileError::SharingViolation, to);
            if (!(flags & MOVEFILE_REPLACE_EXISTING))
                ThrowFileError(FileError::AccessDenied, to);
            // The old target body makes way before the rename puts the source's body under the
            // same path.
            RemoveResidentBody(to);
        }
        if (fromHadBody)
            RenameResidentBody(from, to);
    }
    if (!fromHadBody)
        DiskMoveFile(from, to, flags);
}

void MoveLocalFileReplace(const QString& from, const QString& to)
{
    MoveLocalFile(from, to, MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
}

void CopyLocalFile(const QString& from, const QString& to, bool failIfExists)
{
    InitMemoryBudget();
    bool onDisk = false;
    {
        // Scoped so that a long disk copy does not hold the pair lock, which would stall other
        // moves and copies.
        CPathPairSlots slots(from, to);
        onDisk = CopyUnderLocks(from, to, failIfExists);
    }
    if (onDisk)
        DiskCopyFile(from, to, failIfExists);
}

void FlushMemoryFile(const QString& path)
{
    CWriteLockGuard slot(PathSlotLock(path));
    FlushResidentBody(path);
}

uint32_t GetLocalFileAttributes(const QString& path)
{
    CReadLockGuard slot(PathSlotLock(path));
    if (const CMemoryFileBody* body = LookupResidentBody(path))
        return body->Attributes();
    return GetDiskFileAttributesOrThrow(path);
}

void SetLocalFileAttributes(const QString& path, uint32_t attributes)
{
    CReadLockGuard slot(PathSlotLock(path));
    if (CMemoryFileBody* body = LookupResidentBody(path)) {
        // Changes the body only; the disk file is not touched by this call.
        body->SetAttributes(attributes);
        return;
    }
    SetDiskFileAttributes(path, attributes);
}

uint64_t GetLocalFileTime(const QString& path)
{
    CReadLockGuard slot(PathSlotLock(path));
    if (const CMemoryFileBody* body = LookupResidentBody(path))
        return body->LastWriteTime();
    return GetDiskFileTime(path);
}

void SetLocalFileTime(const QString& path, uint64_t fileTime)
{
    CReadLockGuard slot(PathSlotLock(path));
    if (CMemoryFileBody* body = LookupResidentBody(path)) {
        body->SetLastWriteTime(fileTime);
        return;
    }
    SetDiskFileTime(path, fileTime);
}

uint64_t GetLocalFileSize(const QString& path)
{
    CReadLockGuard slot(PathSlotLock(path));
    if (const CMemoryFileBody* body = LookupResidentBody(path))
        return static_cast<uint64_t>(GetResidentFileLength(*body));
    return GetDiskFileSize(path);
}

void CheckFileExists(const QString& path)
{
    if (LookupResidentBody(path))
        return;
    const uint32_t attributes = GetDiskFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        ThrowFileError(FileError::FileNotFound, path);
}

bool CheckFileExistsNoThrow(const QString& path, QString* errorText)
{
    return NoThrow(errorText, [&] { CheckFileExists(path); });
}

bool ReleaseMemoryFileNoThrow(const QString& path, QString* errorText)
{
    return NoThrow(errorText, [&] { ReleaseMemoryFile(path); });
}

bool DeleteLocalFileNoThrow(const QString& path, QString* errorText)
{
    return NoThrow(errorText, [&] { DeleteLocalFile(path); });
}
