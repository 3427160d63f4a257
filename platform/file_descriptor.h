#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

// An owned POSIX file descriptor, closed when its owner goes. Close() reports what close() said,
// for writers that must know their data reached the file.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd)
        : m_fd(fd)
    { }
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept
        : m_fd(other.Release())
    { }
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // 0, or the errno of close(); the descriptor is gone either way.
    int Close();

private:
    int m_fd = -1;
};

// open() with O_CLOEXEC, tried again when a signal interrupts it; errno tells why it failed.
CFileDescriptor OpenDescriptor(const char* path, int flags, mode_t mode = 0);

// Writes every byte; 0, or the errno of the failing write (ENOSPC when the file takes no more).
int WriteAll(int fd, const void* data, size_t size);
inline int WriteAll(int fd, const QByteArray& bytes)
{
    return WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Copies from's bytes, from its current position to its end, to to in blocks; 0, or the errno of the
// failing read or write.
int CopyAll(int from, int to);

// Reads until size bytes are in or the file ends; got is the count read. 0, or the errno of the
// failing read.
int ReadAll(int fd, void* data, size_t size, size_t& got);
// Reads from the current position to the end of the file into out; 0, or the errno of the failing
// read, or EFBIG when the file holds more than maxSize bytes (out is then empty).
int ReadAll(int fd, QByteArray& out, int64_t maxSize);

// In a child process between fork and exec: every descriptor from `first` on is closed by the exec,
// so a started program holds none of the client's sockets and files, whatever flags they were
// opened with. Only async-signal-safe calls.
void CloseDescriptorsOnExec(int first);
