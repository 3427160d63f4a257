/*
 * Wraps descriptor ownership and the raw read and write calls so that callers see neither
 * interrupted calls nor partial transfers. The I/O functions take plain descriptors and leave
 * ownership with the caller, reporting failure as a returned errno value; OpenDescriptor instead
 * returns a descriptor that is not open and leaves the reason in errno. CopyAll and the QByteArray
 * form of ReadAll are both built on the fixed-size ReadAll, whose short count is what marks the
 * end of the file.
 */
#include "platform/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int CFileDescriptor::Close()
{
    if (m_fd < 0)
        return 0;
    // Linux releases the descriptor even when close() fails, so it is never tried again.
    return ::close(Release()) == 0 ? 0 : errno;
}

CFileDescriptor OpenDescriptor(const char* path, int flags, mode_t mode)
{
    for (;;) {
        const int fd = ::open(path, flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR)
            return CFileDescriptor(fd);
    }
}

int WriteAll(int fd, const void* data, size_t size)
{
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Zero bytes accepted is no progress; trying again could loop forever.
        if (n == 0)
            return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int CopyAll(int from, int to)
{
    constexpr size_t kBlock = 0x10000;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    for (;;) {
        size_t got = 0;
        if (const int error = ReadAll(from, buffer.get(), kBlock, got); error != 0)
            return error;
        // ReadAll fills the block unless the file ends, so only the true end gives a count of
        // zero.
        if (got == 0)
            return 0;
        if (const int error = WriteAll(to, buffer.get(), got); error != 0)
            return error;
    }
}

int ReadAll(int fd, void* data, size_t size, size_t& got)
{
    auto* out = static_cast<char*>(data);
    // Counted as the bytes arrive, so after an error got still tells how many were stored.
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

int ReadAll(int fd, QByteArray& out, int64_t maxSize)
{
    out.clear();
    struct stat st
    { };
    // The size is a hint only: the file may grow or shrink while it is read.
    const int64_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    if (expected > maxSize)
        return EFBIG;
    qsizetype filled = 0;
    // One byte more than expected, so that the end of the file is seen without a second pass.
    out.resize(static_cast<qsizetype>(std::max<int64_t>(expected + 1, 16384)));
    for (;;) {
        size_t got = 0;
        const size_t room = static_cast<size_t>(out.size() - filled);
        if (const int err = ReadAll(fd, out.data() + filled, room, got); err != 0) {
            out.clear();
            return err;
        }
        filled += static_cast<qsizetype>(got);
        if (filled > maxSize) {
            out.clear();
            return EFBIG;
        }
        // A full buffer leaves the end unseen, so it doubles and reads on. A 40000-byte pipe has
        // no size hint: the buffer goes 16384, 32768, 65536, and the last pass gets 7232 bytes of
        // 32768 and stops.
        if (got < room)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(filled);
    return 0;
}

void CloseDescriptorsOnExec(int first)
{
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    // Only marks the descriptors, so the child can still use them until the exec.
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    // Older kernels: each descriptor that may be open, one by one.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    for (int fd = first; fd < last; ++fd) {
        // Fails for a number that is not open, which is then skipped.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}
