#pragma once

#include "foundation/file_locks.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A file kept in memory instead of on disk. The layer keeps created and read files as bodies while
// a process-wide byte budget allows; a body reaches the disk only when it is flushed, spilled by a
// write, or released with attributes or times to apply to an existing disk file.

// One block of a body's content. Every chunk is exactly filled (used == capacity).
struct MemoryFileChunk
{
    std::unique_ptr<uint8_t[]> data;
    int64_t capacity = 0;
    int64_t offset = 0;
    int64_t used = 0;
};

// The open modes and share modes of the current opens of a body.
struct ShareModeTally
{
    int denyWrite = 0;
    int denyRead = 0;
    int denyNone = 0;
    int readMode = 0;
    int writeMode = 0;
    int readWriteMode = 0;
    bool exclusive = false;

    // Classifies one open's flags (access: 0/3 read, 1 write, 2 read-write; sharing 0x20 deny-write,
    // 0x30 deny-read, 0x40 deny-none, anything else exclusive).
    static ShareModeTally FromOpenFlags(uint32_t openFlags);
    // Adds (sign 1) or takes away (sign -1) the counts of one open; exclusive is left to the caller.
    void AddCounts(const ShareModeTally& open, int sign);
};

// No chunk: the index a cursor holds before its first read or write and after the end.
inline constexpr size_t kNoChunk = static_cast<size_t>(-1);

class CMemoryFileBody
{
public:
    static constexpr int64_t kFallbackChunkSize = 0x10000;

    explicit CMemoryFileBody(QString path);
    ~CMemoryFileBody() = default;
    CMemoryFileBody(const CMemoryFileBody&) = delete;
    CMemoryFileBody& operator=(const CMemoryFileBody&) = delete;

    // Fills a new body at its first open: empty for modeCreate (attributes read from any existing
    // disk file), otherwise the whole disk file. Throws CKVException on disk errors, code 2 when
    // no memory can be had for the content.
    void Load(uint32_t openFlags);

    // Counts an open in; throws 910 when the share modes do not fit or when a modeCreate open finds
    // the body open. A modeCreate open (without modeNoTruncate) empties the body. Returns the bytes
    // of capacity given up by emptying it, which the caller takes off the budget.
    int64_t RegisterOpen(uint32_t openFlags);
    void UnregisterOpen(uint32_t openFlags);
    bool CheckShareCompatible(const ShareModeTally& newOpen) const; // caller holds the lock

    // Adds bytes at the end; returns the growth of the capacity. Throws code 2 with the path when
    // no memory can be had.
    int64_t Append(const uint8_t* bytes, int64_t count);
    // Copies count bytes from position on, moving chunk and position; count is already clamped.
    int64_t ReadAt(size_t& chunk, int64_t& position, uint8_t* buffer, int64_t count) const;
    // The chunk that holds newPosition, searched from chunk (which holds oldPosition).
    size_t FindChunk(size_t chunk, int64_t oldPosition, int64_t newPosition) const;
    // Replaces the first count bytes in place; code 2 with the path when the body is shorter.
    void OverwriteStart(const uint8_t* bytes, int64_t count);
    // Fills this new, empty body with the whole content of source. 913 when fewer bytes arrive.
    void CopyFrom(const CMemoryFileBody& source);
    // Writes the content to the disk file at the body's path (kept resident), replacing the file
    // whole: a temp file beside it, synced and renamed over it. 910 while another open holds it.
    void WriteToDisk() const;

    void SetAttributes(uint32_t attributes);
    void SetLastWriteTime(uint64_t fileTime); // 910 while open

    QString Path() const;
    void SetPath(const QString& path);
    uint32_t Attributes() const;
    uint64_t LastWriteTime() const;
    uint64_t CreationTime() const;
    bool TimesSet() const;
    bool AttributesSet() const;
    int OpenCount() const;
    ShareModeTally Tally() const;
    int64_t Capacity() const;
    int64_t Length() const;
    size_t ChunkCount() const;
    size_t LastChunk() const; // kNoChunk for an empty body

private:
    void FreeChunksLocked();
    uint8_t* NewChunkLocked(int64_t size); // nullptr when no memory
    void CommitLocked(int64_t count);
    void ReadFromDiskLocked(uint32_t openFlags);
    // Adds count bytes as one new chunk; code 2 with the path when no memory can be had.
    void AppendChunkLocked(const uint8_t* bytes, int64_t count);
    // A copy of one member taken under the read lock.
    template<typename T> T ReadLocked(const T& member) const
    {
        CReadLockGuard guard(m_lock);
        return member;
    }

    mutable CReadWriteLock m_lock;
    int m_openCount = 0;
    ShareModeTally m_tally;
    QString m_path;
    int64_t m_capacity = 0;
    int64_t m_length = 0;
    uint32_t m_attributes;
    uint64_t m_lastWriteTime = 0;
    uint64_t m_creationTime = 0;
    bool m_timesSet = false;
    bool m_attributesSet = false;
    int64_t m_chunkSize = kFallbackChunkSize;
    std::vector<MemoryFileChunk> m_chunks;
};

// The budget: the bytes all bodies in the map may hold together.
// The limit from the physical memory: total / 16 + 10 MiB.
uint64_t MemoryBudgetLimitFor(uint64_t totalPhysicalBytes);
// On the first call only, sets the limit from the machine's physical memory.
void InitMemoryBudget();
// Sets the limit and marks the budget initialised (tests, and callers that want a fixed budget).
void SetMemoryBudgetLimit(uint64_t limit);
uint64_t GetMemoryBudgetLimit();
uint64_t GetMemoryInUse();
// Limit minus bytes in use, 0 when the budget is used up; read under the budget lock.
uint64_t GetFreeMemoryBudget();
void AddMemoryInUse(int64_t delta);

// The process-wide map from path to body. Paths are compared exactly (local paths are
// case-sensitive here). The map owns the bodies; the pointers it hands out stay valid while the
// caller holds the path's slot lock.
std::unique_ptr<CMemoryFileBody> NewResidentBody(const QString& path);
CMemoryFileBody* LookupResidentBody(const QString& path);
CMemoryFileBody* RegisterResidentBody(const QString& path, std::unique_ptr<CMemoryFileBody> body);
// Takes the body out of the map and hands it back (null when the path had none).
std::unique_ptr<CMemoryFileBody> UnregisterResidentBody(const QString& path);
// Moves the body of from to the key to and sets its path; 901 with from when from has no body.
void RenameResidentBody(const QString& from, const QString& to);
// Drops the body of path (910 while open), applies its marked attributes and times to an existing
// disk file and takes its capacity off the budget.
void RemoveResidentBody(const QString& path);
int64_t GetResidentFileLength(const CMemoryFileBody& body);
