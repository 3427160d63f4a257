/*
 * Derives a descriptor count from the soft limit: 1024 with divisor 4 and bounds 16 and 2048 gives
 * 256.
 */
#include "transfer/open_file_share.h"

#include <algorithm>

#include <sys/resource.h>

size_t ShareOfOpenFileLimit(size_t divisor, size_t fewest, size_t most) noexcept
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return most;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / divisor), fewest, most);
}
