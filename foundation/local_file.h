#pragma once

#include "foundation/disk_file.h"
#include "platform/byte_order_mark.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class CMemoryFileBody;

// A position in a memory-resident body. The cursor does not own the body.
class CMemoryFileCursor
{
public:
    virtual ~CMemoryFileCursor() = default;

    int64_t position = 0;
    size_t chunk = static_cast<size_t>(-1);
    CMemoryFileBody* body = nullptr;
};

// The file object through which the program reads and writes local files: a disk file or a cursor
// on a memory-resident body, with the same operations either way. Objects are opened only through
// OpenLocalFile (local_file_ops.h) and closed through Close(). Every failure throws CKVException.
class CLocalFile
{
public:
    // Open flags.
    static constexpr uint32_t modeRead = 0x0000;
    static constexpr uint32_t modeWrite = 0x0001;
    static constexpr uint32_t modeReadWrite = 0x0002;
    static constexpr uint32_t shareCompat = 0x0000;
    static constexpr uint32_t shareExclusive = 0x0010;
    static constexpr uint32_t shareDenyWrite = 0x0020;
    static constexpr uint32_t shareDenyRead = 0x0030;
    static constexpr uint32_t shareDenyNone = 0x0040;
    static constexpr uint32_t modeNoInherit = 0x0080;
    static constexpr uint32_t modeCreate = 0x1000;
    static constexpr uint32_t modeNoTruncate = 0x2000;
    static constexpr uint32_t typeText = 0x4000;
    static constexpr uint32_t typeBinary = 0x8000;
    // With modeCreate: a new file only (an existing name, a link included, fails) that its owner
    // alone may read (0600). For temp files whose name others must not reach first.
    static constexpr uint32_t modeCreateNew = 0x10000;
    // With modeRead: a path without a memory-resident body is read from the disk file and gets no
    // body. For a single pass over a file (a digest), which a body would only copy once more.
    static constexpr uint32_t modeReadThrough = 0x20000;
    // The path itself is the file: a symbolic link there fails the open (and a write that moves the
    // file to disk) instead of being followed. For temp files made with O_EXCL and opened again by
    // name, so that a link put in their place meanwhile redirects nothing.
    static constexpr uint32_t modeNoFollow = 0x40000;
    // A path without a memory-resident body is opened on the disk file and gets no body, whatever
    // the budget allows. For files another program reads from disk, and large ones that would only
    // pass through memory on their way to their place.
    static constexpr uint32_t modeOnDisk = 0x80000;

    static constexpr uint32_t kAccessMask = 0x0003;
    static constexpr uint32_t kShareMask = 0x0070;

    // Seek origins.
    static constexpr int begin = 0;
    static constexpr int current = 1;
    static constexpr int end = 2;

    explicit CLocalFile(CMemoryFileBody* body = nullptr);
    virtual ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    uint64_t GetPosition();
    // Memory: offsets of 0xF0000000 or more throw 908; a target outside 0..length gives -1 and
    // leaves the position alone.
    int64_t Seek(int64_t offset, int origin);
    int64_t SeekToEnd();
    void SeekToBegin();
    uint64_t GetLength();
    // Reads up to count bytes; 904 when the object was opened write-only.
    int64_t Read(void* buffer, int64_t count);
    // The byte-order mark the file begins with; the position is left just after it.
    ByteOrderMark ReadByteOrderMark();
    // 904 when the object was opened read-only. A memory write that does not fit the budget, or
    // that is not at the end of the body, moves the file to disk first (transparent to the caller).
    void Write(const void* buffer, int64_t count);
    // Memory: writes the body to disk, the body stays resident. Disk: nothing.
    void Flush();
    // Memory: replaces the first count bytes in place, the position stays. Disk: 904.
    void OverwriteStart(const void* bytes, int64_t count);
    QString GetFilePath() const { return m_path; }
    QString GetFileName() const;
    // Fills this object's new, empty body with source's body; the position goes to the start.
    void CopyBodyFrom(CLocalFile& source);
    // Closes; 0 when the object was not open. Never throws; the object ends closed.
    bool Close();

    bool IsOpen() const { return m_open; }
    bool IsInMemory() const { return m_inMemory; }
    uint32_t GetOpenFlags() const { return m_openFlags; }

    // For the path-level operations (local_file_ops.cpp) only.
    void OpenInner(const QString& path, uint32_t openFlags, bool inMemory);
    void AttachBody(CMemoryFileBody* body);
    void MarkOpenOnBody(const QString& path, uint32_t openFlags);
    CMemoryFileBody* Body() const { return m_cursor.body; }
    CDiskFile& DiskFile() { return m_disk; }
    void ResetAfterClose();

private:
    void RequireOpen() const;
    void RequireReadable() const;
    void RequireWritable() const;
    CMemoryFileBody& CursorBody(); // 904 without a body; takes the first chunk when none is held
    int64_t MemorySeek(int64_t offset, int origin);
    int64_t MemoryRead(void* buffer, int64_t count);
    void MemoryWrite(const void* buffer, int64_t count);
    void Spill(const void* buffer, int64_t count);

    QString m_path;
    bool m_inMemory = false;
    bool m_open = false;
    uint32_t m_openFlags = 0;
    CMemoryFileCursor m_cursor;
    CDiskFile m_disk;
};
