#include "tests/model/model_records.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <functional>

namespace model {

namespace {

bool IsNumber(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    bool ok = false;
    text.toULongLong(&ok, 10);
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
    return !item.contains(key) || valid(item.value(key));
}

// The items of the document at path into check, one by one; a missing file has none.
bool ReadItems(const QString& path, const std::function<bool(const QJsonObject&)>& check, QString& why)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be opened").arg(path);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        why = QStringLiteral("%1 is no JSON document").arg(path);
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toInt() != 1 || !root.value(QStringLiteral("items")).isArray()) {
        why = QStringLiteral("%1 has no format 1 with a list of items").arg(path);
        return false;
    }
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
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
            if (id != 0 && !record.path.isEmpty())
                records[id] = record;
            return true;
        },
        why);
}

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

bool ReadControlFile(const QString& path, QString& why)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be opened").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return true;
    constexpr qsizetype kHeader = 2 + 4 + 8;
    constexpr qsizetype kRecord = 3 * 8;
    if (bytes.size() < kHeader + kRecord || (bytes.size() - kHeader) % kRecord != 0
        || qFromLittleEndian<int32_t>(bytes.constData() + 2) != 2) {
        why = QStringLiteral("%1 (%2 bytes) is not a header of format 2 and whole records")
                  .arg(path)
                  .arg(bytes.size());
        return false;
    }
    return true;
}

} // namespace model
