#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace testserver {

// Writes all size bytes to fd, going on after a short write or an interruption; false on an error.
inline bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace testserver
