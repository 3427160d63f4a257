#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

namespace testserver {

// The bytes that arrive for check ins (a delta file, or the bodies where no delta travelled), appended
// to one file that a check in syncs to disk before it answers, as a server that keeps its versions
// durable must. The server runs without one unless told (keystead-testserver --sync): the tests keep
// everything in memory. Thread-safe; a failed write or sync comes back as false.
class CheckInJournal
{
public:
    // Creates (or empties) the journal file in folder; throws std::runtime_error when it cannot.
    explicit CheckInJournal(const QString& folder);
    ~CheckInJournal();
    CheckInJournal(const CheckInJournal&) = delete;
    CheckInJournal& operator=(const CheckInJournal&) = delete;

    QString Path() const { return path_; }
    // One record: the login number and the length (little-endian), then the bytes.
    bool Append(int32_t login, const QByteArray& bytes);
    // Everything appended so far reaches the disk.
    bool Sync();

private:
    std::mutex mutex_;
    QString path_;
    int fd_ = -1;
};

} // namespace testserver
