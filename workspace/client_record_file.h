#pragma once

#include "foundation/digest_bytes.h"
#include "workspace/directory_cache_lock.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// A file of the client's own records beside the connection's directory cache file, which no other
// program reads. It is read whole, never through a symbolic link, and only when it is a regular file
// of this user and its content is a record document as the client writes it; it is changed under
// the lock "<file>.lck" by replacing it whole through a temp file (mode 0600), so a killed client
// leaves the old or the new one and clients of the same user and server change it one at a time. A
// file that is there but cannot be read is never replaced: its records may be others' (or those of
// a later version of the client) that a write would lose. The client never leaves an empty file: a
// write goes through a synced temp file and holds at least the document's frame.
// Stateless; safe from any thread.
namespace ClientRecordFile {

// "The file <path> could not be read: <reason>".
QString NotReadText(const QString& path, const QString& reason);

// The file's bytes into bytes (none when it is missing). false, with the file and the reason in
// message, when a file is there that cannot be read: a link, not a regular file, another user's,
// larger than any such file of the client, or an error of the system.
bool Read(const QString& path, std::optional<QByteArray>& bytes, QString& message);

// Gets the file's bytes as they are now (none: no file) and sets the new ones; false, with the
// reason, to leave the file as it is.
using Changer
    = std::function<bool(const std::optional<QByteArray>& bytes, QByteArray& replacement, QString& message)>;

// Under the lock, waited on by wait: change's new bytes replace the file. false, with the file as
// it was and the reason in message, when the lock is not had, the file cannot be read, change
// refuses or the write fails.
bool Change(const QString& path, const Changer& change, QString& message, const CLockWaitPolicy& wait = {});

// The document the record files hold: {"format": <format>, "items": [ {...}, ... ]}. The items of
// the document in bytes; false, with the reason, when the bytes are not one of the given format.
bool ReadItems(const QByteArray& bytes, int format, QJsonArray& items, QString& reason);
QByteArray WriteItems(int format, const QJsonArray& items);
// Why an item of such a document is refused (index from 0).
QString DamagedItemText(qsizetype index);

// The items of a document of the given format in bytes into records: parseItem reads each with its
// item id (false: it is not one the client writes), and keep adds those of an item (id not 0) to
// records. false, with the reason and records empty, when the document or any item is refused.
template<class Records, class Item, class Keep>
bool ParseItems(const QByteArray& bytes, int format, bool (*parseItem)(const QJsonValue&, uint64_t&, Item&),
    Keep keep, Records& records, QString& reason)
{
    records = Records();
    QJsonArray items;
    if (!ReadItems(bytes, format, items, reason))
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        uint64_t itemId = 0;
        Item item;
        if (!parseItem(items.at(i), itemId, item)) {
            records = Records();
            reason = DamagedItemText(i);
            return false;
        }
        if (itemId != 0)
            keep(records, itemId, item);
    }
    return true;
}

// A digest as the records write it (hexadecimal), and read back; false for a text that is not one.
QString DigestText(const DigestBytes& digest);
bool DigestFromText(const QString& text, DigestBytes& digest);
// A number as the records write it (a decimal text: a JSON number would round 64-bit values), and
// read back; false for a value that is not one.
QString NumberText(uint64_t number);
bool NumberFromValue(const QJsonValue& value, uint64_t& number);
bool DigestFromValue(const QJsonValue& value, DigestBytes& digest);
// A field that an item may leave out: true when it is missing (the out-values as they were, present
// false) or holds a valid value; false when it holds anything else.
bool OptionalNumber(const QJsonObject& item, const QString& key, uint64_t& number);
bool OptionalDigest(const QJsonObject& item, const QString& key, DigestBytes& digest, bool& present);

// Reads a document's bytes into records; false, with the reason, when they are not records of the
// kind.
template<class Records> using Parser = bool (*)(const QByteArray& bytes, Records& records, QString& reason);

// The records of the file at path into records, as parse reads them from its bytes; none for an
// empty path or a missing file. false, with the file and the reason in message, as Read or when
// parse refuses the bytes (records then empty).
template<class Records>
bool ReadRecords(const QString& path, Parser<Records> parse, Records& records, QString& message)
{
    records = Records();
    if (path.isEmpty())
        return true;
    std::optional<QByteArray> bytes;
    if (!Read(path, bytes, message))
        return false;
    if (!bytes)
        return true;
    if (QString reason; !parse(*bytes, records, reason)) {
        records = Records();
        message = NotReadText(path, reason);
        return false;
    }
    return true;
}

// Change over the records: parse reads them (none from a missing file), change edits them and
// serialize writes them back. A file parse refuses is left as it is (false, as ReadRecords). An
// empty path keeps nothing (true).
template<class Records>
bool ChangeRecords(const QString& path, Parser<Records> parse, QByteArray (*serialize)(const Records&),
    const std::function<void(Records&)>& change, QString& message, const CLockWaitPolicy& wait = {})
{
    if (path.isEmpty())
        return true;
    return Change(
        path,
        [&](const std::optional<QByteArray>& bytes, QByteArray& replacement, QString& refusal) {
            Records records;
            if (QString reason; bytes && !parse(*bytes, records, reason)) {
                refusal = NotReadText(path, reason);
                return false;
            }
            change(records);
            replacement = serialize(records);
            return true;
        },
        message, wait);
}

} // namespace ClientRecordFile
