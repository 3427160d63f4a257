/*
 * Gives callers one file object whose content lies either in a memory body, reached through a
 * cursor of chunk and position, or in a disk file. Each operation first checks that the object is
 * open, those that transfer data also check the access mode, and then m_inMemory selects the side.
 * Memory writes only append; one that exceeds the memory budget or fails moves the file to disk
 * for good, at the same position. An in-memory open needs a body attached beforehand, and closing
 * detaches it again.
 */
#include "foundation/local_file.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {
// Offsets of a memory seek from here on are refused.
constexpr int64_t kMaxMemorySeekOffset = 0xF0000000LL;

bool AccessAllowsRead(uint32_t flags)
{
    // The access mode is a field compared as a whole after masking, not a set of separate bits.
    const uint32_t access = flags & CLocalFile::kAccessMask;
    return access == CLocalFile::modeRead || access == CLocalFile::modeReadWrite;
}

bool AccessAllowsWrite(uint32_t flags)
{
    const uint32_t access = flags & CLocalFile::kAccessMask;
    return access == CLocalFile::modeWrite || access == CLocalFile::modeReadWrite;
}

// Puts the cursor at the start: the first chunk, or none for a missing or empty body.
bool IsSymbolicLink(const QString& path)
{
    struct stat st
    { };
    // lstat looks at the link itself instead of its target; a path that cannot be examined counts
    // as no link.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void RewindCursor(CMemoryFileCursor& cursor)
{
    cursor.position = 0;
    cursor.chunk = cursor.body && cursor.body->ChunkCount() > 0 ? 0 : kNoChunk;
}
} // namespace

CLocalFile::CLocalFile(CMemoryFileBody* body)
{
    m_cursor.body = body;
}

CLocalFile::~CLocalFile()
{
    // Close swallows what CloseLocalFile throws, so a failure to save is not seen here; Flush lets
    // such an error through.
    Close();
}

void CLocalFile::RequireOpen() const
{
    if (!m_open)
        ThrowFileError(FileError::InvalidHandle, m_path);
}

void CLocalFile::RequireReadable() const
{
    RequireOpen();
    if (!AccessAllowsRead(m_openFlags))
        ThrowFileError(FileError::AccessDenied, m_path);
}

void CLocalFile::RequireWritable() const
{
    RequireOpen();
    if (!AccessAllowsWrite(m_openFlags))
        ThrowFileError(FileError::AccessDenied, m_path);
}

CMemoryFileBody& CLocalFile::CursorBody()
{
    if (!m_cursor.body)
        ThrowFileError(FileError::AccessDenied);
    // The body may have gained its first chunk since the cursor was set. After this, kNoChunk
    // means that the body has no chunks at all.
    if (m_cursor.chunk == kNoChunk && m_cursor.body->ChunkCount() > 0)
        m_cursor.chunk = 0;
    return *m_cursor.body;
}

uint64_t CLocalFile::GetPosition()
{
    RequireOpen();
    if (m_inMemory)
        return static_cast<uint64_t>(m_cursor.position);
    return m_disk.GetPosition();
}

int64_t CLocalFile::MemorySeek(int64_t offset, int origin)
{
    CMemoryFileBody& body = CursorBody();
    // In a body without chunks every seek ends at 0, whatever the offset and origin.
    if (m_cursor.chunk == kNoChunk)
        return 0;
    const int64_t length = body.Length();
    int64_t target;
    switch (origin) {
    case begin:
        target = offset;
        break;
    case current:
        target = m_cursor.position + offset;
        break;
    case end:
        target = length + offset;
        break;
    default:
        return -1;
    }
    // The end itself is a valid target, but nothing beyond it. With length 100 and position 40,
    // -10 from the current position gives 30, while +1 from the end gives 101 and so -1, with the
    // cursor unmoved.
    if (target < 0 || target > length)
        return -1;
    // FindChunk starts from the old chunk and position, so the position may change only
    // afterwards.
    m_cursor.chunk = body.FindChunk(m_cursor.chunk, m_cursor.position, target);
    m_cursor.position = target;
    return target;
}

int64_t CLocalFile::Seek(int64_t offset, int origin)
{
    RequireOpen();
    if (!m_inMemory)
        return m_disk.Seek(offset, origin);
    if (offset >= kMaxMemorySeekOffset)
        ThrowFileError(FileError::BadSeek);
    return MemorySeek(offset, origin);
}

int64_t CLocalFile::SeekToEnd()
{
    RequireOpen();
    if (!m_inMemory)
        return m_disk.Seek(0, end);
    CMemoryFileBody& body = CursorBody();
    m_cursor.position = body.Length();
    m_cursor.chunk = body.LastChunk();
    return m_cursor.position;
}

// Needs read access and moves the position: afterwards the next read starts behind the mark, at
// offset 3 for a UTF-8 one. In a file shorter than three bytes only the bytes really read are
// examined.
ByteOrderMark CLocalFile::ReadByteOrderMark()
{
    SeekToBegin();
    char start[3] = {};
    const int64_t read = Read(start, sizeof start);
    const ByteOrderMark mark = DetectByteOrderMark(QByteArrayView(start, static_cast<qsizetype>(read)));
    Seek(ByteOrderMarkLength(mark), begin);
    return mark;
}

void CLocalFile::SeekToBegin()
{
    RequireOpen();
    if (!m_inMemory) {
        m_disk.Seek(0, begin);
        return;
    }
    CursorBody(); // refuses a file without a body
    RewindCursor(m_cursor);
}

uint64_t CLocalFile::GetLength()
{
    RequireOpen();
    if (m_inMemory)
        return static_cast<uint64_t>(CursorBody().Length());
    return m_disk.GetLength();
}

int64_t CLocalFile::MemoryRead(void* buffer, int64_t count)
{
    CMemoryFileBody& body = CursorBody();
    if (count <= 0 || m_cursor.chunk == kNoChunk)
        return 0;
    const int64_t length = body.Length();
    if (length == 0 || m_cursor.position >= length)
        return 0;
    // Cuts the request to what is left: at position 90 of 100, a read of 50 gives 10.
    count = std::min(count, length - m_cursor.position);
    return body.ReadAt(m_cursor.chunk, m_cursor.position, static_cast<uint8_t*>(buffer), count);
}

int64_t CLocalFile::Read(void* buffer, int64_t count)
{
    RequireReadable();
    if (m_inMemory)
        return MemoryRead(buffer, count);
    return m_disk.Read(buffer, count);
}

void CLocalFile::MemoryWrite(const void* buffer, int64_t count)
{
    if (count <= 0)
        return;
    CMemoryFileBody& body = CursorBody();
    // The body grows only at its end. The error thrown for any other position does not reach the
    // caller of Write, which catches it and goes on on disk.
    if (m_cursor.position != body.Length())
        ThrowFileError(FileError::General);
    const int64_t growth = body.Append(static_cast<const uint8_t*>(buffer), count);
    m_cursor.position += count;
    m_cursor.chunk = body.LastChunk();
    // The budget is charged with the growth that Append reports, not with the number of bytes
    // written.
    if (growth > 0)
        AddMemoryInUse(growth);
}

void CLocalFile::Write(const void* buffer, int64_t count)
{
    RequireWritable();
    if (!m_inMemory) {
        ClearReadOnly(m_path);
        m_disk.Write(buffer, count);
        return;
    }
    const uint64_t limit = GetMemoryBudgetLimit();
    // Reaching the limit exactly is still allowed: with a limit of 1000 and 900 in use, 100 bytes
    // stay in memory and 101 go to disk.
    if (count > 0 && GetMemoryInUse() + static_cast<uint64_t>(count) > limit) {
        Spill(buffer, count);
        return;
    }
    try {
        MemoryWrite(buffer, count);
        return;
    } catch (...) {
        // Out of memory, or a write away from the end: the file goes on on disk.
    }
    Spill(buffer, count);
}

// Moves the file from memory to disk and then does the pending write. The old content must be on
// disk before the close, because ResetAfterClose detaches the body.
void CLocalFile::Spill(const void* buffer, int64_t count)
{
    // Path, position and the no-follow flag are copied first, since ResetAfterClose clears the
    // members. The link check comes before anything is written.
    const QString path = m_path;
    const int64_t position = m_cursor.position;
    const uint32_t noFollow = m_openFlags & modeNoFollow;
    if (noFollow != 0 && IsSymbolicLink(path))
        ThrowErrnoFileError(ELOOP, path);
    m_cursor.body->WriteToDisk();
    CloseLocalFile(*this);
    ResetAfterClose();
    ReleaseMemoryFile(path);
    ClearReadOnly(path);
    // The file is reopened for reading and writing whatever its access was before; of the old
    // flags only modeNoFollow is carried over.
    OpenInner(path, modeReadWrite | shareDenyWrite | typeBinary | noFollow, false);
    // The write lands where the caller's position was (the end, for a write over budget).
    m_disk.Seek(position, begin);
    m_disk.Write(buffer, count);
}

void CLocalFile::Flush()
{
    RequireWritable();
    // Writes the body out but stays in memory, so later writes still append there.
    if (m_inMemory)
        CursorBody().WriteToDisk();
}

void CLocalFile::OverwriteStart(const void* bytes, int64_t count)
{
    RequireWritable();
    if (!m_inMemory)
        ThrowFileError(FileError::AccessDenied);
    // Replaces bytes at the start without moving the cursor, so appending can go on where it was.
    CursorBody().OverwriteStart(static_cast<const uint8_t*>(bytes), count);
}

QString CLocalFile::GetFileName() const
{
    // Slashes at both ends are dropped before the last name is taken: "/a/b/c.txt/" gives "c.txt".
    QString name = m_path.trimmed();
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return m_path;
    return name.mid(slash + 1);
}

void CLocalFile::CopyBodyFrom(CLocalFile& source)
{
    RequireOpen();
    // A closed source is refused too, since closing clears its m_inMemory.
    if (!m_inMemory || !source.m_inMemory || !m_cursor.body || !source.m_cursor.body)
        ThrowFileError(FileError::AccessDenied);
    m_cursor.body->CopyFrom(*source.m_cursor.body);
    // The old chunk and position belong to the replaced content.
    RewindCursor(m_cursor);
}

bool CLocalFile::Close()
{
    if (!m_open)
        return false;
    try {
        // Must run before the reset, which clears the path, flags and body of the object passed
        // here.
        CloseLocalFile(*this);
    } catch (...) {
        // The object ends closed whatever the close reported.
    }
    ResetAfterClose();
    return true;
}

void CLocalFile::ResetAfterClose()
{
    m_path.clear();
    m_inMemory = false;
    m_openFlags = 0;
    m_open = false;
    // Only the pointer is dropped. Another in-memory open needs AttachBody first, or CursorBody
    // throws 904.
    m_cursor.body = nullptr;
    m_cursor.chunk = kNoChunk;
    m_cursor.position = 0;
    m_disk.Close();
}

void CLocalFile::OpenInner(const QString& path, uint32_t openFlags, bool inMemory)
{
    if (inMemory) {
        // Loading comes before the rewind, which picks the first chunk by the body's chunk count.
        CursorBody().Load(openFlags);
        RewindCursor(m_cursor);
    } else {
        m_disk.Open(path, openFlags);
    }
    // The state is set only after the load or open succeeded; if that throws, a closed object
    // stays closed.
    m_path = path;
    m_openFlags = openFlags;
    m_inMemory = inMemory;
    m_open = true;
}

void CLocalFile::AttachBody(CMemoryFileBody* body)
{
    m_cursor.body = body;
    // No chunk is chosen yet; CursorBody or RewindCursor does so once the body has one.
    m_cursor.chunk = kNoChunk;
    m_cursor.position = 0;
}

// Opens on the attached body as it stands, without the Load that OpenInner does, so the content
// must already be in place.
void CLocalFile::MarkOpenOnBody(const QString& path, uint32_t openFlags)
{
    m_path = path;
    m_openFlags = openFlags;
    m_inMemory = true;
    m_open = true;
    RewindCursor(m_cursor);
}
