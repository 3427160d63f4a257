/*
 * Reads the files a client keeps its records in and refuses, with a text in why that names the
 * file, one whose layout is off. ReadWhole fetches the bytes for all the readers and tells a
 * missing file, which passes as holding nothing, from one that cannot be opened. The two JSON
 * records then share ReadItems, which checks the frame and the ids and hands the items in order to
 * a check of the record's own; the control file and the cache file are decoded from their bytes.
 * The bases and the cache are filled while the reading goes on, so after false they may hold a
 * part of the file.
 */
#include "tests/model/model_records.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <functional>

namespace model {

namespace {

// A JSON number is refused: ids and versions are 64-bit, more than a double holds exactly.
bool IsNumber(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    bool ok = false;
    text.toULongLong(&ok, 10);
    // The parser skips leading spaces and takes a sign, so the first character is tested too: " 5"
    // and "+5" are refused.
    return ok && !text.isEmpty() && text.front().isDigit();
}

bool IsDigest(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != 32)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return false;
    return true;
}

// The fields that may be missing are right where they are there.
bool Optional(const QJsonObject& item, const QString& key, bool (*valid)(const QJsonValue&))
{
    // A key that is there with a null value is still checked, and fails as it is no text.
    return !item.contains(key) || valid(item.value(key));
}

// The bytes of the file at path, none (with exists false) where it is missing; false, with why, where
// it is there but cannot be read.
bool ReadWhole(const QString& path, QByteArray& bytes, bool& exists, QString& why)
{
    bytes.clear();
    QFile file(path);
    exists = file.exists();
    if (!exists)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be opened").arg(path);
        return false;
    }
    bytes = file.readAll();
    return true;
}

// The items of the document at path into check, one by one; a missing file has none.
bool ReadItems(const QString& path, const std::function<bool(const QJsonObject&)>& check, QString& why)
{
    QByteArray bytes;
    bool exists = false;
    if (!ReadWhole(path, bytes, exists, why))
        return false;
    if (!exists)
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        why = QStringLiteral("%1 is no JSON document").arg(path);
        return false;
    }
    const QJsonObject root = document.object();
    // Unlike the ids, the format is a JSON number: toInt gives 0 for a missing value or the text
    // "1", and both are refused.
    if (root.value(QStringLiteral("format")).toInt() != 1 || !root.value(QStringLiteral("items")).isArray()) {
        why = QStringLiteral("%1 has no format 1 with a list of items").arg(path);
        return false;
    }
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    // The id is tested before check runs, so a check may convert it without testing it again. The
    // first bad item ends the reading; those before it have been through check already.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items.at(i).isObject() || !IsNumber(items.at(i).toObject().value(QStringLiteral("id")))
            || !check(items.at(i).toObject())) {
            why = QStringLiteral("%1: item %2 is not one the client writes").arg(path).arg(i + 1);
            return false;
        }
    return true;
}

} // namespace

bool ReadBasesRecord(const QString& path, CopyRecords& records, QString& why)
{
    records.clear();
    return ReadItems(
        path,
        [&](const QJsonObject& item) {
            if (!item.value(QStringLiteral("path")).isString())
                return false;
            for (const char* number : {"checkedOut", "base", "sentOver"})
                if (!Optional(item, QLatin1StringView(number), &IsNumber))
                    return false;
            for (const char* digest : {"baseDigest", "sent"})
                if (!Optional(item, QLatin1StringView(digest), &IsDigest))
                    return false;
            // A merging entry needs its version, digest and result; before may be missing.
            // toObject gives an empty object for a value of another type, so it may be called
            // ahead of the isObject test.
            if (item.contains(QStringLiteral("merging"))) {
                const QJsonObject merging = item.value(QStringLiteral("merging")).toObject();
                if (!item.value(QStringLiteral("merging")).isObject()
                    || !IsNumber(merging.value(QStringLiteral("version")))
                    || !IsDigest(merging.value(QStringLiteral("digest")))
                    || !IsDigest(merging.value(QStringLiteral("result")))
                    || !Optional(merging, QStringLiteral("before"), &IsDigest))
                    return false;
            }
            CopyRecord record;
            record.path = item.value(QStringLiteral("path")).toString();
            record.fields = item;
            record.fields.remove(QStringLiteral("path"));
            const uint64_t id = item.value(QStringLiteral("id")).toString().toULongLong();
            // An item with id 0 or an empty path passes the check but is not recorded. Where an id
            // comes twice, the later item replaces the earlier.
            if (id != 0 && !record.path.isEmpty())
                records[id] = record;
            return true;
        },
        why);
}

// Checks the layout and hands nothing back: content must be there, the other fields are tested
// where present, and a shelveset may be any text.
bool ReadShelvedRecord(const QString& path, QString& why)
{
    return ReadItems(
        path,
        [](const QJsonObject& item) {
            return IsDigest(item.value(QStringLiteral("content")))
                && Optional(item, QStringLiteral("base"), &IsNumber)
                && Optional(item, QStringLiteral("baseDigest"), &IsDigest)
                && (!item.contains(QStringLiteral("shelveset"))
                    || item.value(QStringLiteral("shelveset")).isString());
        },
        why);
}

bool ReadControlFile(const QString& path, QString& why, std::vector<ControlRecord>* records)
{
    if (records)
        records->clear();
    QByteArray bytes;
    bool exists = false;
    if (!ReadWhole(path, bytes, exists, why))
        return false;
    // A missing file ends here as well, since ReadWhole leaves bytes empty for it.
    if (bytes.isEmpty())
        return true;
    constexpr qsizetype kHeader = 2 + 4 + 8;
    constexpr qsizetype kRecord = 3 * 8;
    // The size test comes first, so the format at byte 2 is read only where it exists. Two records
    // make 14 + 2 * 24 = 62 bytes; 50 bytes leave 36, which is no multiple of 24. The mark and the
    // time stamp are not checked.
    if (bytes.size() < kHeader + kRecord || (bytes.size() - kHeader) % kRecord != 0
        || qFromLittleEndian<int32_t>(bytes.constData() + 2) != 2) {
        why = QStringLiteral("%1 (%2 bytes) is not a header of format 2 and whole records")
                  .arg(path)
                  .arg(bytes.size());
        return false;
    }
    if (records)
        for (qsizetype at = kHeader; at < bytes.size(); at += kRecord)
            records->push_back({qFromLittleEndian<uint64_t>(bytes.constData() + at),
                qFromLittleEndian<uint64_t>(bytes.constData() + at + 8),
                qFromLittleEndian<uint64_t>(bytes.constData() + at + 16)});
    return true;
}

namespace {

// Reads the LF-ended UTF-16LE lines of a cache file, after its byte order mark.
class CacheLines
{
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit CacheLines(const QByteArray& bytes)
        : m_bytes(bytes)
    { }

    // The next line; false where none is ended by LF.
    bool Next(QString& line)
    {
        // Steps by whole UTF-16 units and compares both bytes: U+010A (0A 01) ends no line, nor
        // does the 0A 00 that straddles U+0A00 and U+0100 (00 0A 00 01).
        for (qsizetype at = m_at; at + 1 < m_bytes.size(); at += 2) {
            if (m_bytes[at] == '\n' && m_bytes[at + 1] == '\0') {
                line = QString(reinterpret_cast<const QChar*>(m_bytes.constData() + m_at), (at - m_at) / 2);
                m_at = at + 2;
                return true;
            }
        }
        // Text after the last LF is not given out, and the position stays before it, so AtEnd is
        // then false.
        return false;
    }
    // Counted in bytes from the start of the file, the mark included, as the offset line counts.
    qsizetype At() const { return m_at; }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 2;
};

} // namespace

bool ReadCacheFile(const QString& path, CacheFile& cache, QString& why)
{
    cache = {};
    QByteArray bytes;
    bool exists = false;
    if (!ReadWhole(path, bytes, exists, why))
        return false;
    if (!exists)
        return true;
    const auto damaged = [&](const QString& what) {
        why = QStringLiteral("%1 (%2 bytes): %3").arg(path).arg(bytes.size()).arg(what);
        return false;
    };
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return damaged(QStringLiteral("no UTF-16LE text after a byte order mark"));
    CacheLines lines(bytes);
    QString line;
    if (!lines.Next(line) || line != QStringLiteral("$$$Version: 3.0$"))
        return damaged(QStringLiteral("no version line"));
    if (!lines.Next(cache.currentProject))
        return damaged(QStringLiteral("no current project"));
    bool ok = false;
    // The length is tested before trimming, so a number without its padding is refused.
    if (!lines.Next(line) || line.size() != 10)
        return damaged(QStringLiteral("no offset line"));
    const qsizetype offset = line.trimmed().toLongLong(&ok);
    if (!ok)
        return damaged(QStringLiteral("no offset line"));
    // The tree: the path of each project read and not yet closed, from the root down.
    QStringList open;
    // A non-empty line opens a project and an empty one closes the innermost. The lines "$/", "0",
    // "Sample", "0", "", "" give "$/" and "$/Sample", and the second empty line closes the root.
    do {
        QString flags;
        if (!lines.Next(line))
            return damaged(QStringLiteral("the project tree ends before it is closed"));
        if (line.isEmpty()) {
            if (open.isEmpty())
                return damaged(QStringLiteral("no root project"));
            open.pop_back();
            // Goes to the loop's condition, so closing the root ends the tree.
            continue;
        }
        if (!lines.Next(flags) || (flags != u"0" && flags != u"2"))
            return damaged(QStringLiteral("project %1 has no flags 0 or 2").arg(line));
        QString project;
        if (open.isEmpty()) {
            project = line;
        } else {
            if (line.contains(u'/'))
                return damaged(QStringLiteral("a project name %1 with a '/'").arg(line));
            // The root brings its own slash: "$/" and "Sample" give "$/Sample", while "$/Sample"
            // and "Lib" need one between them.
            project = open.back() + (open.back().endsWith(u'/') ? QString() : QStringLiteral("/")) + line;
        }
        // The placeholder "$Temp$" is entered like a project, and the flags are not kept.
        cache.projects.insert(project);
        open.push_back(project);
    } while (!open.isEmpty());
    for (int i = 0; i < 3; ++i)
        if (!lines.Next(line) || !line.isEmpty())
            return damaged(QStringLiteral("no three empty lines after the tree"));
    // Must come before the next line is read, while the position is still the start of the
    // section.
    if (lines.At() != offset)
        return damaged(QStringLiteral("the working folders are at %1, not at the offset %2")
                           .arg(lines.At())
                           .arg(offset));
    while (true) {
        QString key;
        if (!lines.Next(key))
            return damaged(QStringLiteral("the working folders are not closed"));
        if (key.isEmpty())
            break;
        QString folder;
        // The key must be in lower case already, as folders is looked up by it; a key that comes
        // twice keeps its last folder.
        if (!lines.Next(folder) || folder.isEmpty() || key != key.toLower())
            return damaged(QStringLiteral("the working folder of %1 is no pair of lines").arg(key));
        cache.folders[key] = folder;
    }
    if (!lines.AtEnd())
        return damaged(QStringLiteral("bytes after the working folders"));
    return true;
}

} // namespace model
