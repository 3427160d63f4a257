/*
 * Converts between file times in 100 ns units and timespec, and derives attribute bits from a
 * stat() mode and the last part of a path. The functions keep no state and touch no file.
 */
#include "foundation/file_attributes.h"

#include <sys/stat.h>

uint64_t FileTimeFromTimespec(const timespec& ts)
{
    const int64_t units = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    const int64_t epochOffset = static_cast<int64_t>(kUnixEpochAsFileTime);
    // Tested before the offset is added, because a negative sum would turn into a huge unsigned
    // time.
    if (units < -epochOffset)
        return 0;
    return static_cast<uint64_t>(units + epochOffset);
}

timespec TimespecFromFileTime(uint64_t fileTime)
{
    const int64_t units = static_cast<int64_t>(fileTime) - static_cast<int64_t>(kUnixEpochAsFileTime);
    int64_t seconds = units / 10000000;
    int64_t rest = units % 10000000;
    // Division truncates towards zero, but tv_nsec may not be negative: one unit before 1970 gives
    // 0 and -1, which becomes -1 s and 999999900 ns.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

bool IsHiddenFileName(const QString& fileName)
{
    return fileName.startsWith(QLatin1Char('.')) || fileName == QLatin1String("bvtk.scc")
        || fileName == QLatin1String("MSSCCPRJ.SCC");
}

uint32_t FileAttributesFromMode(unsigned mode, const QString& path)
{
    uint32_t attributes = 0;
    if (S_ISDIR(mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (IsHiddenFileName(slash < 0 ? path : path.mid(slash + 1)))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}
