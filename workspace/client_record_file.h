#pragma once

#include "foundation/digest_bytes.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A file of the client's own records beside the connection's directory cache file, which no other
// program reads. It is read whole, never through a symbolic link, and only when it is a regular file
// of this user; it is changed under the lock "<file>.lck" by replacing it whole through a temp file
// (mode 0600), so a killed client leaves the old or the new one and clients of the same user and
// server change it one at a time. A file that is there but cannot be read is never replaced: its
// records may be others' that a write would lose. Stateless; safe from any thread.
namespace ClientRecordFile {

// The file's bytes into bytes (none when it is missing). false, with the file and the reason in
// message, when a file is there that cannot be read: a link, not a regular file, another user's,
// larger than any such file of the client, or an error of the system.
bool Read(const QString& path, QByteArray& bytes, QString& message);

// Under the lock: change gets the file's bytes as they are now and returns the new ones, which
// replace the file. false, with the file as it was and the reason in message, when the lock is not
// had, the file cannot be read or the write fails.
bool Change(
    const QString& path, const std::function<QByteArray(const QByteArray&)>& change, QString& message);

// A digest as the records write it (hexadecimal), and read back; false for a text that is not one.
QString DigestText(const DigestBytes& digest);
bool DigestFromText(const QString& text, DigestBytes& digest);

// The records of the file at path into records, as parse reads them from its bytes; none for an
// empty path. false as Read (records then empty).
template<class Records>
bool ReadRecords(const QString& path, Records (*parse)(const QByteArray&), Records& records, QString& message)
{
    records = Records();
    if (path.isEmpty())
        return true;
    QByteArray bytes;
    if (!Read(path, bytes, message))
        return false;
    records = parse(bytes);
    return true;
}

// Change over the records: parse reads them, change edits them and serialize writes them back. An
// empty path keeps nothing (true).
template<class Records>
bool ChangeRecords(const QString& path, Records (*parse)(const QByteArray&),
    QByteArray (*serialize)(const Records&), const std::function<void(Records&)>& change, QString& message)
{
    if (path.isEmpty())
        return true;
    return Change(
        path,
        [&](const QByteArray& bytes) {
            Records records = parse(bytes);
            change(records);
            return serialize(records);
        },
        message);
}

} // namespace ClientRecordFile
