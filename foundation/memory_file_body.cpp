/*
 * Keeps a file's whole content in memory as a list of chunks laid end to end, each knowing the
 * offset at which it starts. Load fills the list from disk or leaves it empty, Append adds chunks
 * at the end, ReadAt and FindChunk walk it with a cursor held by the caller, and WriteToDisk sends
 * it out in order. RegisterOpen and UnregisterOpen keep the tally that decides whether a further
 * open fits beside the current ones. The private methods that change the chunks expect the caller
 * to hold the write lock.
 */
#include "foundation/memory_file_body.h"

#include "foundation/disk_file.h"
#include "foundation/disk_file_replacement.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>

#include <unistd.h>

ShareModeTally ShareModeTally::FromOpenFlags(uint32_t openFlags)
{
    // Each open ends up with one access count and either one share count or exclusive. For example
    // modeReadWrite with shareDenyWrite gives readWriteMode 1 and denyWrite 1.
    ShareModeTally tally;
    switch (openFlags & CLocalFile::kAccessMask) {
    case CLocalFile::modeWrite:
        tally.writeMode = 1;
        break;
    case CLocalFile::modeReadWrite:
        tally.readWriteMode = 1;
        break;
    default:
        tally.readMode = 1;
        break;
    }
    switch (openFlags & CLocalFile::kShareMask) {
    case CLocalFile::shareDenyWrite:
        tally.denyWrite = 1;
        break;
    case CLocalFile::shareDenyRead:
        tally.denyRead = 1;
        break;
    case CLocalFile::shareDenyNone:
        tally.denyNone = 1;
        break;
    default:
        tally.exclusive = true;
        break;
    }
    return tally;
}

void ShareModeTally::AddCounts(const ShareModeTally& open, int sign)
{
    denyWrite += sign * open.denyWrite;
    denyRead += sign * open.denyRead;
    denyNone += sign * open.denyNone;
    readMode += sign * open.readMode;
    writeMode += sign * open.writeMode;
    readWriteMode += sign * open.readWriteMode;
}

CMemoryFileBody::CMemoryFileBody(QString path)
    : m_path(std::move(path))
    , m_attributes(INVALID_FILE_ATTRIBUTES)
{ }

// Length and capacity go back to 0 with the chunks, because NewChunkLocked takes the next offset
// from m_length. Times, attributes and the open tally are left as they are.
void CMemoryFileBody::FreeChunksLocked()
{
    m_chunks.clear();
    m_capacity = 0;
    m_length = 0;
}

// First half of adding a chunk: it joins the list with used 0 and its offset at the current end,
// while m_length and m_capacity stay unchanged. The caller fills the memory and then calls
// CommitLocked, or takes the chunk off again with pop_back when filling fails. A failed block and
// a failed growth of the vector both come back as nullptr, so the caller can try smaller pieces.
uint8_t* CMemoryFileBody::NewChunkLocked(int64_t size)
{
    MemoryFileChunk chunk;
    chunk.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!chunk.data)
        return nullptr;
    chunk.capacity = size;
    chunk.offset = m_length;
    chunk.used = 0;
    try {
        m_chunks.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m_chunks.back().data.get();
}

// Second half of adding a chunk; it works on the last one, so it must follow a successful
// NewChunkLocked. With m_length 100 and 50 new bytes, the chunk keeps offset 100 and m_length
// becomes 150, the offset of the next chunk.
void CMemoryFileBody::CommitLocked(int64_t count)
{
    MemoryFileChunk& chunk = m_chunks.back();
    chunk.used = count;
    m_length += count;
    m_capacity += chunk.capacity;
}

void CMemoryFileBody::AppendChunkLocked(const uint8_t* bytes, int64_t count)
{
    uint8_t* data = NewChunkLocked(count);
    if (!data)
        ThrowFileError(FileError::NoMemory, m_path);
    std::memcpy(data, bytes, static_cast<size_t>(count));
    CommitLocked(count);
}

void CMemoryFileBody::Load(uint32_t openFlags)
{
    CWriteLockGuard guard(m_lock);
    FreeChunksLocked();
    m_attributes = GetDiskFileAttributes(m_path);
    // modeNoTruncate counts only when the disk file exists: its content is then read even with
    // modeCreate, while a missing file still starts empty.
    const bool keepExisting
        = (openFlags & CLocalFile::modeNoTruncate) && m_attributes != INVALID_FILE_ATTRIBUTES;
    if ((openFlags & CLocalFile::modeCreate) && !keepExisting) {
        m_creationTime = m_lastWriteTime = GetCurrentFileTime();
        m_timesSet = true;
        return;
    }
    ReadFromDiskLocked(openFlags);
}

void CMemoryFileBody::ReadFromDiskLocked(uint32_t openFlags)
{
    // The disk file is only read here, but it is opened with the caller's access so that a file the
    // caller may not write is refused now rather than at the flush.
    uint32_t flags = openFlags & ~(CLocalFile::modeCreate | CLocalFile::modeNoTruncate);
    // Write-only access would not allow the Read below, so it is widened to read-write, which
    // still asks for the right to write.
    if ((flags & CLocalFile::kAccessMask) == CLocalFile::modeWrite)
        flags = (flags & ~CLocalFile::kAccessMask) | CLocalFile::modeReadWrite;
    CDiskFile disk;
    disk.Open(m_path, flags);
    m_lastWriteTime = m_creationTime = GetDiskFileTime(m_path);
    const int64_t length = static_cast<int64_t>(disk.GetLength());
    if (length == 0)
        return;
    uint8_t* data = NewChunkLocked(length);
    if (!data)
        ThrowFileError(FileError::NoMemory);
    const int64_t got = disk.Read(data, length);
    // Nothing has been committed yet, so dropping the chunk is enough to leave an empty body.
    if (got == 0) {
        m_chunks.pop_back();
        return;
    }
    // A read may bring fewer bytes than the length promised. Lowering the capacity before the
    // commit keeps used equal to capacity: with 900 of 1000 bytes read, both become 900.
    m_chunks.back().capacity = got;
    CommitLocked(got);
}

// Each test narrows what the next has to deal with. A first open fits; after that, exclusive or
// write access on either side refuses. From there on both sides are readers, and a deny-read on
// either side refuses too. What remains is read opens with deny-write or deny-none, so a second
// shareDenyWrite reader fits beside a first one.
bool CMemoryFileBody::CheckShareCompatible(const ShareModeTally& added) const
{
    if (m_openCount == 0)
        return true;
    const ShareModeTally& t = m_tally;
    if (added.exclusive || t.exclusive)
        return false;
    if (t.writeMode || t.readWriteMode || added.writeMode || added.readWriteMode)
        return false;
    if (added.denyWrite && t.denyRead)
        return false;
    if (added.denyRead && (t.denyWrite || t.readMode))
        return false;
    if (t.denyRead && (added.denyWrite || added.readMode))
        return false;
    return true;
}

int64_t CMemoryFileBody::RegisterOpen(uint32_t openFlags)
{
    CWriteLockGuard guard(m_lock);
    const ShareModeTally added = ShareModeTally::FromOpenFlags(openFlags);
    // Both refusals come before any change, so an open that throws leaves the content and the
    // tally as they were.
    if (!CheckShareCompatible(added))
        ThrowFileError(FileError::SharingViolation, m_path);
    int64_t freed = 0;
    if (openFlags & CLocalFile::modeCreate) {
        // Stricter than the share check: a reader that would fit beside the others is still
        // refused when it asks for modeCreate, even with modeNoTruncate.
        if (m_openCount > 0)
            ThrowFileError(FileError::SharingViolation, m_path);
        if (!(openFlags & CLocalFile::modeNoTruncate)) {
            // Taken before FreeChunksLocked sets it to 0.
            freed = m_capacity;
            FreeChunksLocked();
            m_lastWriteTime = GetCurrentFileTime();
        }
    }
    ++m_openCount;
    m_tally.AddCounts(added, 1);
    m_tally.exclusive = m_tally.exclusive || added.exclusive;
    return freed;
}

// openFlags must be the flags given to the matching RegisterOpen; with others the counts drift and
// later share checks decide wrongly.
void CMemoryFileBody::UnregisterOpen(uint32_t openFlags)
{
    CWriteLockGuard guard(m_lock);
    const ShareModeTally removed = ShareModeTally::FromOpenFlags(openFlags);
    --m_openCount;
    // No other open is admitted beside an exclusive one, so the flag needs no count and can simply
    // be cleared.
    if (removed.exclusive)
        m_tally.exclusive = false;
    m_tally.AddCounts(removed, -1);
}

int64_t CMemoryFileBody::Append(const uint8_t* bytes, int64_t count)
{
    CWriteLockGuard guard(m_lock);
    const int64_t capacityBefore = m_capacity;
    if (count > 0) {
        // One chunk for the whole write is tried first. If no block that large can be had, the
        // bytes go in pieces of m_chunkSize: 150000 bytes at 65536 become chunks of 65536, 65536
        // and 18928.
        if (uint8_t* data = NewChunkLocked(count)) {
            std::memcpy(data, bytes, static_cast<size_t>(count));
            CommitLocked(count);
        } else {
            for (int64_t done = 0; done < count;) {
                const int64_t part = std::min(count - done, m_chunkSize);
                AppendChunkLocked(bytes + done, part);
                done += part;
            }
        }
    }
    // Also set for a count of 0, which adds no chunk and returns 0.
    m_lastWriteTime = GetCurrentFileTime();
    m_timesSet = true;
    return m_capacity - capacityBefore;
}

// The chunk that holds position; the last chunk for a position at the end.
static size_t LocateChunk(const std::vector<MemoryFileChunk>& chunks, int64_t position)
{
    if (chunks.empty())
        return kNoChunk;
    // Finds the first chunk that starts after position; the one before it holds the position. With
    // offsets 0, 100 and 250, position 100 finds the third chunk and gives index 1. This relies on
    // the chunks being sorted by offset.
    const auto after = std::upper_bound(chunks.begin(), chunks.end(), position,
        [](int64_t pos, const MemoryFileChunk& chunk) { return pos < chunk.offset; });
    if (after == chunks.begin())
        return 0;
    return static_cast<size_t>(after - chunks.begin()) - 1;
}

int64_t CMemoryFileBody::ReadAt(size_t& chunk, int64_t& position, uint8_t* buffer, int64_t count) const
{
    CReadLockGuard guard(m_lock);
    // The caller's cursor may be kNoChunk or out of date because the body was emptied and
    // refilled, so it is checked before use. A position right at the end of the chunk is accepted,
    // as the loop then steps on to the next one.
    if (chunk >= m_chunks.size() || position < m_chunks[chunk].offset
        || position > m_chunks[chunk].offset + m_chunks[chunk].used)
        chunk = LocateChunk(m_chunks, position);
    int64_t copied = 0;
    while (copied < count && chunk < m_chunks.size()) {
        const MemoryFileChunk& c = m_chunks[chunk];
        const int64_t inChunk = position - c.offset;
        const int64_t take = std::min(c.used - inChunk, count - copied);
        if (take > 0) {
            std::memcpy(buffer + copied, c.data.get() + inChunk, static_cast<size_t>(take));
            copied += take;
            position += take;
        }
        // Steps on even when the copy is complete, so the cursor rests at the start of the next
        // chunk; at the last chunk it stays there. With chunks of 100 and 150 bytes, reading 30
        // from position 90 takes 10, moves on, takes 20 and ends at position 120.
        if (position >= c.offset + c.used) {
            if (chunk + 1 >= m_chunks.size())
                break;
            ++chunk;
        }
    }
    return copied;
}

size_t CMemoryFileBody::FindChunk(size_t chunk, int64_t oldPosition, int64_t newPosition) const
{
    CReadLockGuard guard(m_lock);
    if (m_chunks.empty())
        return kNoChunk;
    if (chunk >= m_chunks.size())
        chunk = LocateChunk(m_chunks, oldPosition);
    if (newPosition >= oldPosition) {
        // Stops at a chunk that ends exactly at newPosition, which ReadAt accepts, and at the last
        // chunk when newPosition lies beyond the end.
        while (chunk + 1 < m_chunks.size() && m_chunks[chunk].offset + m_chunks[chunk].used < newPosition)
            ++chunk;
    } else {
        while (chunk > 0 && newPosition < m_chunks[chunk].offset)
            --chunk;
    }
    return chunk;
}

void CMemoryFileBody::OverwriteStart(const uint8_t* bytes, int64_t count)
{
    CWriteLockGuard guard(m_lock);
    // Enough content for count is what keeps the index in the loop below within the list. For
    // count 150 over chunks of 100 and 200 bytes, the loop takes 100 and then 50.
    if (m_chunks.empty() || m_length < count)
        ThrowFileError(FileError::NoMemory, m_path);
    // The start may span several chunks when it was written in several pieces.
    int64_t done = 0;
    for (size_t i = 0; done < count; ++i) {
        const int64_t take = std::min(count - done, m_chunks[i].used);
        std::memcpy(m_chunks[i].data.get(), bytes + done, static_cast<size_t>(take));
        done += take;
    }
}

void CMemoryFileBody::CopyFrom(const CMemoryFileBody& source)
{
    CWriteLockGuard guard(m_lock);
    FreeChunksLocked();
    {
        // Held just for these two members, since Length and ReadAt below take the source's lock
        // themselves.
        CReadLockGuard sourceGuard(source.m_lock);
        m_attributes = source.m_attributes;
        m_chunkSize = source.m_chunkSize;
    }
    m_creationTime = m_lastWriteTime = GetCurrentFileTime();
    const int64_t length = source.Length();
    if (length == 0)
        return;
    if (uint8_t* data = NewChunkLocked(length)) {
        size_t chunk = 0;
        int64_t position = 0;
        const int64_t got = source.ReadAt(chunk, position, data, length);
        // The source is unlocked between Length and ReadAt and may have shrunk meanwhile. The
        // uncommitted chunk is then dropped, which leaves this body empty.
        if (got < length) {
            m_chunks.pop_back();
            ThrowFileError(FileError::EndOfFile, m_path);
        }
        CommitLocked(length);
        return;
    }
    // Reached when no single block of the full length could be had. Copying chunk by chunk asks
    // for no block larger than the source already holds.
    CReadLockGuard sourceGuard(source.m_lock);
    for (const MemoryFileChunk& piece : source.m_chunks)
        AppendChunkLocked(piece.data.get(), piece.used);
}

void CMemoryFileBody::WriteToDisk() const
{
    CReadLockGuard guard(m_lock);
    // The exclusive hold that a write open denying writes takes: a file that another open holds is
    // not replaced under it.
    CDiskFileReplacement disk(m_path, CDiskFileReplacement::Hold::Exclusive);
    // The chunks lie in offset order without gaps, so writing them in turn gives the file's
    // content. The lock is held throughout, so the list cannot change halfway.
    for (const MemoryFileChunk& chunk : m_chunks)
        disk.Write(chunk.data.get(), chunk.used);
    disk.Commit();
}

void CMemoryFileBody::SetAttributes(uint32_t attributes)
{
    CWriteLockGuard guard(m_lock);
    m_attributes = attributes;
    m_attributesSet = true;
}

void CMemoryFileBody::SetLastWriteTime(uint64_t fileTime)
{
    CWriteLockGuard guard(m_lock);
    // Checked under the same lock that RegisterOpen takes, so no open can slip in between the
    // check and the change.
    if (m_openCount > 0)
        ThrowFileError(FileError::SharingViolation, m_path);
    m_lastWriteTime = fileTime;
    m_timesSet = true;
}

QString CMemoryFileBody::Path() const
{
    // Copies one member under its own lock, as the getters below do. Two getters called in a row
    // may therefore describe different states of the body.
    return ReadLocked(m_path);
}

void CMemoryFileBody::SetPath(const QString& path)
{
    CWriteLockGuard guard(m_lock);
    m_path = path;
}

uint32_t CMemoryFileBody::Attributes() const
{
    return ReadLocked(m_attributes);
}

uint64_t CMemoryFileBody::LastWriteTime() const
{
    return ReadLocked(m_lastWriteTime);
}

uint64_t CMemoryFileBody::CreationTime() const
{
    return ReadLocked(m_creationTime);
}

bool CMemoryFileBody::TimesSet() const
{
    return ReadLocked(m_timesSet);
}

bool CMemoryFileBody::AttributesSet() const
{
    return ReadLocked(m_attributesSet);
}

int CMemoryFileBody::OpenCount() const
{
    return ReadLocked(m_openCount);
}

ShareModeTally CMemoryFileBody::Tally() const
{
    return ReadLocked(m_tally);
}

int64_t CMemoryFileBody::Capacity() const
{
    return ReadLocked(m_capacity);
}

int64_t CMemoryFileBody::Length() const
{
    return ReadLocked(m_length);
}

size_t CMemoryFileBody::ChunkCount() const
{
    CReadLockGuard guard(m_lock);
    return m_chunks.size();
}

size_t CMemoryFileBody::LastChunk() const
{
    CReadLockGuard guard(m_lock);
    return m_chunks.empty() ? kNoChunk : m_chunks.size() - 1;
}
