/*
 * Remembers, per item, which base each shelved copy came from, and stores that as a JSON document.
 * Read and Change pass Parse and Serialize to ClientRecordFile, while the static methods edit or
 * query a Records map in memory, so an edit lasts only when it is made inside Change. For
 * trimming, NoteGone collects the copies whose shelvesets have disappeared, and Prune then removes
 * them from the records.
 */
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
    // Records written before shelvesets were named have none.
    const QJsonValue shelveset = entry.value(QStringLiteral("shelveset"));
    // A missing name is accepted, but one of another type rejects the item.
    if (!shelveset.isUndefined() && !shelveset.isString())
        return false;
    // For a missing key this gives an empty string, which the other methods take as "names no
    // shelveset".
    copy.shelveset = shelveset.toString();
    return true;
}

// The server tells shelveset names apart without regard to case.
bool SameShelveset(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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
    // Creates an empty list for an item seen for the first time.
    std::vector<CShelvedCopyBase>& copies = records[itemId];
    std::erase_if(copies, [&](const CShelvedCopyBase& c) {
        return c.content == copy.content && SameShelveset(c.shelveset, copy.shelveset);
    });
    // A replaced copy moves to the end and so counts as the newest. The order matters because
    // Prune drops from the front.
    copies.push_back(copy);
}

bool CShelvedCopyBases::Crowded(const Records& records, uint64_t itemId)
{
    const auto found = records.find(itemId);
    // True from 8 copies on, since one more would make 9, the first size that Prune trims.
    return found != records.end() && found->second.size() >= KeptPerItem;
}

void CShelvedCopyBases::NoteGone(
    const Records& records, uint64_t itemId, const QStringList& live, Records& gone)
{
    const auto found = records.find(itemId);
    if (found == records.end())
        return;
    // With an empty live list every copy that names a shelveset is noted as gone, so a caller must
    // not pass the result of a failed listing.
    for (const CShelvedCopyBase& copy : found->second) {
        const bool listed = std::any_of(live.begin(), live.end(),
            [&](const QString& name) { return SameShelveset(name, copy.shelveset); });
        // The item gets an entry in gone only when there is a copy to put in it.
        if (!copy.shelveset.isEmpty() && !listed)
            gone[itemId].push_back(copy);
    }
}

void CShelvedCopyBases::Prune(Records& records, uint64_t itemId, const Records& gone)
{
    const auto found = records.find(itemId);
    if (found == records.end() || found->second.size() <= KeptPerItem)
        return;
    // All copies found in gone are removed, not just enough to reach the limit: 10 copies with 5
    // gone leave 5. With 1 gone, 9 remain and the oldest unnamed one goes too. If all 9 name a
    // shelveset, all 9 stay, so the limit can be exceeded.
    std::vector<CShelvedCopyBase>& copies = found->second;
    if (const auto goneCopies = gone.find(itemId); goneCopies != gone.end())
        std::erase_if(copies, [&](const CShelvedCopyBase& c) {
            return std::any_of(
                goneCopies->second.begin(), goneCopies->second.end(), [&](const CShelvedCopyBase& g) {
                    return g.content == c.content && SameShelveset(g.shelveset, c.shelveset);
                });
        });
    // Records that name no shelveset cannot be told apart: the oldest go.
    for (auto c = copies.begin(); copies.size() > KeptPerItem && c != copies.end();)
        c = c->shelveset.isEmpty() ? copies.erase(c) : std::next(c);
}

std::optional<CShelvedCopyBase> CShelvedCopyBases::KnownBase(
    const Records& records, uint64_t itemId, const DigestBytes& content)
{
    const auto found = records.find(itemId);
    if (found == records.end())
        return std::nullopt;
    std::optional<CShelvedCopyBase> known;
    for (const CShelvedCopyBase& copy : found->second) {
        if (copy.content != content)
            continue;
        // One record without a known base voids the answer, even if an earlier one had a base.
        if (!copy.baseKnown)
            return std::nullopt;
        // The same body shelved from version 5 and again from version 7 gives no answer, as the
        // content cannot tell which base is meant.
        if (known && (known->baseVersion != copy.baseVersion || known->baseDigest != copy.baseDigest))
            return std::nullopt;
        // Among agreeing records the newest is returned, with its shelveset name.
        known = copy;
    }
    return known;
}

bool CShelvedCopyBases::Parse(const QByteArray& bytes, Records& records, QString& reason)
{
    // Items enter through Add, so repeated ones in the file collapse to the last.
    return ClientRecordFile::ParseItems(bytes, kFormat, &ParseItem, &Add, records, reason);
}

QByteArray CShelvedCopyBases::Serialize(const Records& records)
{
    QJsonArray items;
    // Items come in the map's arbitrary order, but the copies of one item stay oldest first, and
    // reading them back keeps that.
    for (const auto& [itemId, copies] : records)
        for (const CShelvedCopyBase& copy : copies) {
            // Ids and versions are written as text because many JSON readers hold numbers as
            // doubles, which are exact only up to 2^53.
            QJsonObject entry {
                {QStringLiteral("id"), QString::number(itemId)},
                {QStringLiteral("content"), ClientRecordFile::DigestText(copy.content)},
            };
            // Without these two keys ParseItem reads the copy back with baseKnown false.
            if (copy.baseKnown) {
                entry.insert(QStringLiteral("base"), QString::number(copy.baseVersion));
                entry.insert(QStringLiteral("baseDigest"), ClientRecordFile::DigestText(copy.baseDigest));
            }
            if (!copy.shelveset.isEmpty())
                entry.insert(QStringLiteral("shelveset"), copy.shelveset);
            items.append(entry);
        }
    return ClientRecordFile::WriteItems(kFormat, items);
}
