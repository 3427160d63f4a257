#include "transfer/leftover_sweep.h"

#include "foundation/client_temp_entries.h"
#include "platform/in_flight_hold.h"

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

// Each pattern is exactly what one writer makes (its alphabet and lengths), so a user's own file
// that merely looks similar is never taken for a leftover.

// ".<name>.~<13 base-36 digits>.tmp": a received file's temp file beside its target (the 64-bit
// random number written in base 36, so the first digit is at most 3). The target may be new.
const QRegularExpression& ReceivedTempName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.~[0-3][0-9a-z]{12}\\.tmp$"));
    return pattern;
}

// ".<name>.~<12 base-36 digits>.tmp": a replacement of <name> (CAtomicFileWriter), which counts only
// while <name> is there too.
const QRegularExpression& ReplacementTempName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.~[0-9a-z]{12}\\.tmp$"));
    return pattern;
}

bool IsOwnRegularFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Old by when the file was made (its change time, which only the system sets): its modification time
// is what the client stamps on a received file, often years back, while it is still being written.
bool IsOld(const struct stat& st, time_t cutoff)
{
    return st.st_ctim.tv_sec < cutoff;
}

// Whether the file's writer holds it in flight from its making until it is gone or has taken its
// name, so that a file no one holds is a dead writer's. The line-end converter and the keyword
// expander hold their work files only while they write them: theirs are judged by age alone.
bool HeldByItsWriterThroughout(const QString& fileName)
{
    return !fileName.startsWith(QLatin1String("~_~_~_eolconvertkvFT"))
        && !fileName.startsWith(QLatin1String("~_~_~_keywordskvFT"));
}

bool IsLeftover(int folderFd, const QString& fileName)
{
    if (ClientTempEntries::IsWorkFileName(fileName) || ReceivedTempName().match(fileName).hasMatch())
        return true;
    const QRegularExpressionMatch match = ReplacementTempName().match(fileName);
    if (!match.hasMatch())
        return false;
    struct stat sibling
    { };
    return ::fstatat(
               folderFd, QFile::encodeName(match.captured(1)).constData(), &sibling, AT_SYMLINK_NOFOLLOW)
        == 0;
}

} // namespace

bool IsLeftoverName(const QString& fileName)
{
    return ClientTempEntries::IsWorkFileName(fileName) || ReceivedTempName().match(fileName).hasMatch()
        || ReplacementTempName().match(fileName).hasMatch();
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
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnRegularFile(st)
            || !IsLeftover(folderFd, fileName))
            continue;
        if (IsOld(st, cutoff))
            InFlightHold::RemoveUnlessHeld(folderFd, entry->d_name);
        else if (HeldByItsWriterThroughout(fileName))
            InFlightHold::RemoveIfProvedUnheld(folderFd, entry->d_name);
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
