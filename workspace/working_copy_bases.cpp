/*
 * Turns the per-item records of checked-out working copies into a JSON document and back. Read and
 * Change hand Parse and Serialize to ClientRecordFile, which does the file work, so the code here
 * settles only what one item looks like. Parse passes each item through ParseItem, and Serialize
 * writes the same keys, so a field added to one needs its counterpart in the other. Optional parts
 * of a record are written only when their flag or value is set, and a missing key reads back as
 * not set.
 */
#include "workspace/working_copy_bases.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Serialize writes this number and Parse hands the same one to ParseItems, so both sides have to
// go on sharing it.
constexpr int kFormat = 1;

using ClientRecordFile::NumberText;

// One item of the document into record; false when it is not one the client writes. Fields that
// clients before this one did not write may be missing.
bool ParseItem(const QJsonValue& value, uint64_t& itemId, CWorkingCopyBase& record)
{
    using namespace ClientRecordFile;
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    const QJsonValue path = entry.value(QStringLiteral("path"));
    // Only the id and the path are required here. The chain stops at the first field that fails,
    // so on false itemId and record may be partly filled.
    if (!NumberFromValue(entry.value(QStringLiteral("id")), itemId) || !path.isString()
        || !OptionalNumber(entry, QStringLiteral("checkedOut"), record.checkedOutVersion)
        || !OptionalNumber(entry, QStringLiteral("base"), record.baseVersion)
        // A base written without its digest is known by number alone: not known.
        || !OptionalDigest(entry, QStringLiteral("baseDigest"), record.baseDigest, record.baseKnown)
        || !OptionalDigest(entry, QStringLiteral("sent"), record.sentDigest, record.sent)
        || !OptionalNumber(entry, QStringLiteral("sentOver"), record.sentOver))
        return false;
    record.localPath = path.toString();
    const QJsonValue leftAt = entry.value(QStringLiteral("leftAt"));
    // A missing key is undefined and becomes an empty string below; a JSON null is not undefined,
    // so it fails the item.
    if (!leftAt.isUndefined() && !leftAt.isString())
        return false;
    record.leftAt = leftAt.toString();
    // The number means something only beside the digest of what was sent, so one that stands alone
    // is dropped.
    if (!record.sent)
        record.sentOver = 0;
    // The object may be absent, but once there it needs all four fields; the flag is set only
    // after they have all been read.
    if (const auto lacking = entry.constFind(QStringLiteral("lacking")); lacking != entry.constEnd()) {
        if (!lacking->isObject())
            return false;
        const QJsonObject changes = lacking->toObject();
        if (!NumberFromValue(changes.value(QStringLiteral("from")), record.lackingFrom)
            || !DigestFromValue(changes.value(QStringLiteral("fromDigest")), record.lackingFromDigest)
            || !NumberFromValue(changes.value(QStringLiteral("version")), record.lackingVersion)
            || !DigestFromValue(changes.value(QStringLiteral("digest")), record.lackingDigest))
            return false;
        record.lacking = true;
    }
    const auto merging = entry.constFind(QStringLiteral("merging"));
    // This ends the parse early for a record without a merge, so fields that don't belong to the
    // merge must be read above it.
    if (merging == entry.constEnd())
        return true;
    if (!merging->isObject())
        return false;
    const QJsonObject replacement = merging->toObject();
    bool hasBefore = false;
    DigestBytes before {};
    if (!NumberFromValue(replacement.value(QStringLiteral("version")), record.mergedVersion)
        || !DigestFromValue(replacement.value(QStringLiteral("digest")), record.mergedDigest)
        || !DigestFromValue(replacement.value(QStringLiteral("result")), record.resultDigest)
        || !OptionalDigest(replacement, QStringLiteral("before"), before, hasBefore))
        return false;
    // Version 0 counts as no merge: the item is still accepted, but Serialize then leaves the
    // whole object out.
    record.merging = record.mergedVersion != 0;
    if (record.merging && hasBefore)
        record.beforeDigest = before;
    return true;
}

} // namespace

CWorkingCopyBases::CWorkingCopyBases(const QString& path)
    : m_path(path)
{ }

QString CWorkingCopyBases::PathBesideCache(const QString& cacheFilePath)
{
    // For example, "dir.cache" gives "dir.cache.bases". An empty path stays empty, as the suffix
    // alone would name a real file.
    return cacheFilePath.isEmpty() ? QString() : cacheFilePath + QStringLiteral(".bases");
}

bool CWorkingCopyBases::Read(Records& records, QString& message) const
{
    return ClientRecordFile::ReadRecords(m_path, &Parse, records, message);
}

bool CWorkingCopyBases::Change(const std::function<void(Records&)>& change, QString& message) const
{
    return ClientRecordFile::ChangeRecords(m_path, &Parse, &Serialize, change, message);
}

bool CWorkingCopyBases::Parse(const QByteArray& bytes, Records& records, QString& reason)
{
    // An item with an empty path is skipped without failing the document, and a repeated id
    // overwrites the record kept before it.
    const auto keep = [](Records& kept, uint64_t itemId, const CWorkingCopyBase& record) {
        if (!record.localPath.isEmpty())
            kept[itemId] = record;
    };
    return ClientRecordFile::ParseItems(bytes, kFormat, &ParseItem, keep, records, reason);
}

QByteArray CWorkingCopyBases::Serialize(const Records& records)
{
    QJsonArray items;
    // The map is unordered, so the order of items in the file carries no meaning.
    for (const auto& [itemId, record] : records) {
        QJsonObject entry {
            {QStringLiteral("id"), NumberText(itemId)},
            {QStringLiteral("path"), record.localPath},
            {QStringLiteral("checkedOut"), NumberText(record.checkedOutVersion)},
            {QStringLiteral("base"), NumberText(record.baseVersion)},
        };
        if (!record.leftAt.isEmpty())
            entry.insert(QStringLiteral("leftAt"), record.leftAt);
        // Without a known digest the base number is still written, but it reads back with
        // baseKnown false.
        if (record.baseKnown)
            entry.insert(QStringLiteral("baseDigest"), ClientRecordFile::DigestText(record.baseDigest));
        if (record.merging) {
            QJsonObject merging {
                {QStringLiteral("version"), NumberText(record.mergedVersion)},
                {QStringLiteral("digest"), ClientRecordFile::DigestText(record.mergedDigest)},
                {QStringLiteral("result"), ClientRecordFile::DigestText(record.resultDigest)},
            };
            // Left out when there is no digest, so beforeDigest stays empty on reading too.
            if (record.beforeDigest)
                merging.insert(QStringLiteral("before"), ClientRecordFile::DigestText(*record.beforeDigest));
            entry.insert(QStringLiteral("merging"), merging);
        }
        if (record.sent) {
            entry.insert(QStringLiteral("sent"), ClientRecordFile::DigestText(record.sentDigest));
            entry.insert(QStringLiteral("sentOver"), NumberText(record.sentOver));
        }
        // All four fields go out together, as ParseItem refuses the object if one is missing.
        if (record.lacking)
            entry.insert(QStringLiteral("lacking"),
                QJsonObject {
                    {QStringLiteral("from"), NumberText(record.lackingFrom)},
                    {QStringLiteral("fromDigest"), ClientRecordFile::DigestText(record.lackingFromDigest)},
                    {QStringLiteral("version"), NumberText(record.lackingVersion)},
                    {QStringLiteral("digest"), ClientRecordFile::DigestText(record.lackingDigest)},
                });
        items.append(entry);
    }
    return ClientRecordFile::WriteItems(kFormat, items);
}
