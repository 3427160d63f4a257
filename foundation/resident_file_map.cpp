/*
 * Keeps the bodies of files held in memory in one process-wide map from path to body, which owns
 * them. A body is made, registered under its path, looked up by raw pointer, renamed, and finally
 * removed, when its recorded attributes and write time are put on the disk file of the same path.
 * The map is reached under one shared lock: lookups take it for reading, changes for writing.
 */
#include "foundation/file_attributes.h"
#include "foundation/file_locks.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"

#include <exception>
#include <new>
#include <unordered_map>

#include <QHashFunctions>

namespace {
struct PathHasher
{
    size_t operator()(const QString& path) const noexcept { return qHash(path); }
};

using ResidentMap = std::unordered_map<QString, std::unique_ptr<CMemoryFileBody>, PathHasher>;

ResidentMap& ResidentFileMap()
{
    static ResidentMap map;
    return map;
}
} // namespace

std::unique_ptr<CMemoryFileBody> NewResidentBody(const QString& path)
{
    // The non-throwing new turns a failed allocation into a file error that names the path.
    std::unique_ptr<CMemoryFileBody> body(new (std::nothrow) CMemoryFileBody(path));
    if (!body)
        ThrowFileError(FileError::NoMemory, path);
    return body;
}

// The lock covers only the search. The returned pointer stays owned by the map and ends with its
// entry, so it must not be kept past a removal or a replacement.
CMemoryFileBody* LookupResidentBody(const QString& path)
{
    CReadLockGuard guard(ResidentMapLock());
    const ResidentMap& map = ResidentFileMap();
    if (map.empty())
        return nullptr;
    const auto it = map.find(path);
    return it == map.end() ? nullptr : it->second.get();
}

CMemoryFileBody* RegisterResidentBody(const QString& path, std::unique_ptr<CMemoryFileBody> body)
{
    CWriteLockGuard guard(ResidentMapLock());
    // Taken before the move, which leaves body empty. A body already registered under this path is
    // destroyed by the assignment.
    CMemoryFileBody* raw = body.get();
    ResidentFileMap()[path] = std::move(body);
    return raw;
}

std::unique_ptr<CMemoryFileBody> UnregisterResidentBody(const QString& path)
{
    CWriteLockGuard guard(ResidentMapLock());
    ResidentMap& map = ResidentFileMap();
    const auto it = map.find(path);
    if (it == map.end())
        return nullptr;
    std::unique_ptr<CMemoryFileBody> body = std::move(it->second);
    map.erase(it);
    return body;
}

void RenameResidentBody(const QString& from, const QString& to)
{
    CWriteLockGuard guard(ResidentMapLock());
    ResidentMap& map = ResidentFileMap();
    const auto it = map.find(from);
    if (it == map.end())
        ThrowFileError(FileError::FileNotFound, from);
    // The body is moved out and its old entry erased before the new one is made, since inserting
    // can rehash the map and invalidate the iterator. A body already at the new path is replaced.
    std::unique_ptr<CMemoryFileBody> body = std::move(it->second);
    map.erase(it);
    body->SetPath(to);
    map[to] = std::move(body);
}

void RemoveResidentBody(const QString& path)
{
    CMemoryFileBody* found = LookupResidentBody(path);
    if (!found)
        return;
    if (found->OpenCount() > 0)
        ThrowFileError(FileError::SharingViolation, path);
    const std::unique_ptr<CMemoryFileBody> body = UnregisterResidentBody(path);
    AddMemoryInUse(-body->Capacity());

    // A failure to set the attributes is held back so that the write time is still tried. The
    // first failure is the one rethrown at the end; by then the body has left the map and its
    // memory is no longer counted.
    std::exception_ptr failure;
    const bool onDisk = GetDiskFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
    if (onDisk && body->AttributesSet() && body->Attributes() != INVALID_FILE_ATTRIBUTES) {
        try {
            SetDiskFileAttributes(path, body->Attributes());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (onDisk && body->TimesSet()) {
        try {
            SetDiskFileTime(path, body->LastWriteTime());
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

int64_t GetResidentFileLength(const CMemoryFileBody& body)
{
    return body.Length();
}
