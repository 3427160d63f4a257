#pragma once

#include <QString>

#include <cstdint>

// A file on disk behind a descriptor, opened with the file layer's open flags (see CLocalFile).
// Share modes become flock() holds taken without waiting: deny-none takes none, a deny-write open
// for reading takes a shared hold, any other share mode (and a deny-write open that writes) an
// exclusive one; a conflicting hold fails with 910. Every failure throws CKVException with the
// errno mapped and the path.
class CDiskFile
{
public:
    CDiskFile() = default;
    ~CDiskFile();
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    void Open(const QString& path, uint32_t openFlags);
    bool IsOpen() const { return m_fd >= 0; }
    // Closes; errors of the close are ignored (the data was written by then or the write threw).
    void Close() noexcept;

    int64_t Read(void* buffer, int64_t count);
    void Write(const void* buffer, int64_t count);
    int64_t Seek(int64_t offset, int origin);
    uint64_t GetPosition();
    uint64_t GetLength();
    void Sync();
    const QString& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }

private:
    [[noreturn]] void ThrowErrno(int errnum) const;

    int m_fd = -1;
    QString m_path;
};
