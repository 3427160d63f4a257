#include "workspace/shelved_copy_bases.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr int kFormat = 1;

// One item of the document into copy; false when it is not one the client writes.
bool ParseItem(const QJsonValue& value, uint64_t& itemId, CShelvedCopyBase& copy)
{
    using namespace ClientRecordFile;
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    bool hasBaseDigest = false;
    if (!NumberFromValue(entry.value(QStringLiteral("id")), itemId)
        || !DigestFromValue(entry.value(QStringLiteral("content")), copy.content)
        || !OptionalNumber(entry, QStringLiteral("base"), copy.baseVersion)
        || !OptionalDigest(entry, QStringLiteral("baseDigest"), copy.baseDigest, hasBaseDigest))
        return false;
    // A base written without its digest is known by number alone: not known.
    copy.baseKnown = copy.baseVersion != 0 && hasBaseDigest;
    return true;
}

} // namespace

CShelvedCopyBases::CShelvedCopyBases(const QString& path)
    : m_path(path)
{ }

QString CShelvedCopyBases::PathBesideCache(const QString& cacheFilePath)
{
    return cacheFilePath.isEmpty() ? QString() : cacheFilePath + QStringLiteral(".shelved");
}

bool CShelvedCopyBases::Read(Records& records, QString& message) const
{
    return ClientRecordFile::ReadRecords(m_path, &Parse, records, message);
}

bool CShelvedCopyBases::Change(const std::function<void(Records&)>& change, QString& message) const
{
    return ClientRecordFile::ChangeRecords(m_path, &Parse, &Serialize, change, message);
}

void CShelvedCopyBases::Add(Records& records, uint64_t itemId, const CShelvedCopyBase& copy)
{
    std::vector<CShelvedCopyBase>& copies = records[itemId];
    std::erase_if(copies, [&](const CShelvedCopyBase& c) { return c.content == copy.content; });
    copies.push_back(copy);
    if (copies.size() > KeptPerItem)
        copies.erase(copies.begin(), copies.end() - static_cast<std::ptrdiff_t>(KeptPerItem));
}

bool CShelvedCopyBases::Parse(const QByteArray& bytes, Records& records, QString& reason)
{
    records.clear();
    QJsonArray items;
    if (!ClientRecordFile::ReadItems(bytes, kFormat, items, reason))
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        uint64_t itemId = 0;
        CShelvedCopyBase copy;
        if (!ParseItem(items.at(i), itemId, copy)) {
            records.clear();
            reason = ClientRecordFile::DamagedItemText(i);
            return false;
        }
        if (itemId != 0)
            Add(records, itemId, copy);
    }
    return true;
}

QByteArray CShelvedCopyBases::Serialize(const Records& records)
{
    QJsonArray items;
    for (const auto& [itemId, copies] : records)
        for (const CShelvedCopyBase& copy : copies) {
            QJsonObject entry {
                {QStringLiteral("id"), QString::number(itemId)},
                {QStringLiteral("content"), ClientRecordFile::DigestText(copy.content)},
            };
            if (copy.baseKnown) {
                entry.insert(QStringLiteral("base"), QString::number(copy.baseVersion));
                entry.insert(QStringLiteral("baseDigest"), ClientRecordFile::DigestText(copy.baseDigest));
            }
            items.append(entry);
        }
    return ClientRecordFile::WriteItems(kFormat, items);
}
