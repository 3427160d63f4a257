#include "transfer/leftover_sweep.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LeftoverSweep {
namespace {

// "~_~_~_<tag>kvFT...B5V9T~_.tmp": the transfer's temp files and received bodies of earlier versions.
const QRegularExpression& TransferTempName()
{
    static const QRegularExpression pattern(QStringLiteral("^~_~_~_.+B5V9T~_\\.tmp$"));
    return pattern;
}

// ".<name>.<random>.tmp": a replacement written beside <name>. The random part is 13 base-36 digits
// for received files, 5 to 7 for other replacements, which count only while <name> is there too.
const QRegularExpression& ReplacementTempName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.([0-9a-z]{5,7}|[0-9a-z]{13})\\.tmp$"));
    return pattern;
}

bool IsOwnOldRegularFile(const struct stat& st, time_t cutoff)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_mtime < cutoff;
}

bool IsLeftover(int folderFd, const QString& fileName)
{
    if (TransferTempName().match(fileName).hasMatch())
        return true;
    const QRegularExpressionMatch match = ReplacementTempName().match(fileName);
    if (!match.hasMatch())
        return false;
    if (match.capturedLength(2) == 13)
        return true;
    struct stat sibling
    { };
    return ::fstatat(
               folderFd, QFile::encodeName(match.captured(1)).constData(), &sibling, AT_SYMLINK_NOFOLLOW)
        == 0;
}

} // namespace

bool IsLeftoverName(const QString& fileName)
{
    return TransferTempName().match(fileName).hasMatch() || ReplacementTempName().match(fileName).hasMatch();
}

void SweepFolder(int folderFd, std::chrono::seconds minimumAge)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return;
    }
    const time_t cutoff = ::time(nullptr) - static_cast<time_t>(minimumAge.count());
    while (const dirent* entry = ::readdir(listing)) {
        const QString fileName = QFile::decodeName(entry->d_name);
        if (!IsLeftoverName(fileName))
            continue;
        struct stat st
        { };
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !IsOwnOldRegularFile(st, cutoff) || !IsLeftover(folderFd, fileName))
            continue;
        ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

void SweepFolder(const QString& folderPath, std::chrono::seconds minimumAge)
{
    const int folderFd
        = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return;
    SweepFolder(folderFd, minimumAge);
    ::close(folderFd);
}

} // namespace LeftoverSweep
