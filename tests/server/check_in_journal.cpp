/*
 * Appends received bytes as length-prefixed records to a file that starts empty with each journal
 * object, and flushes it on request. One mutex covers appending and syncing.
 */
#include "tests/server/check_in_journal.h"
#include "tests/server/write_all.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testserver {

CheckInJournal::CheckInJournal(const QString& folder)
    : path_(QDir(folder).filePath(QStringLiteral("check-ins.journal")))
{
    fd_ = ::open(QFile::encodeName(path_).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw std::runtime_error(
            "cannot create the journal " + path_.toStdString() + ": " + std::strerror(errno));
}

CheckInJournal::~CheckInJournal()
{
    ::close(fd_);
}

bool CheckInJournal::Append(int32_t login, const QByteArray& bytes)
{
    // Bytes 0 to 3 hold the login, bytes 4 to 11 the length.
    char header[12];
    qToLittleEndian(login, header);
    qToLittleEndian(static_cast<uint64_t>(bytes.size()), header + 4);
    // The lock spans both writes, so records from two threads can't interleave and part a header
    // from its bytes.
    const std::lock_guard lock(mutex_);
    return WriteAll(fd_, header, sizeof header)
        && WriteAll(fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool CheckInJournal::Sync()
{
    const std::lock_guard lock(mutex_);
    return ::fdatasync(fd_) == 0;
}

} // namespace testserver
