/*
 * Asks statvfs about the folder that holds a path.
 */
#include "transfer/free_disk_space.h"

#include <QFileInfo>

#include <sys/statvfs.h>

bool QueryFreeDiskSpace(const QString& path, uint64_t& freeBytes)
{
    freeBytes = 0;
    const QString folder = QFileInfo(path).absolutePath();
    struct statvfs info
    { };
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    // Blocks are counted in f_frsize units; widening both first keeps the product in 64 bits.
    freeBytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}
