#include "operations/shelved_copy_records.h"

#include "operations/operation_client.h"
#include "workspace/directory_cache.h"
#include "workspace/shelved_copy_bases.h"

namespace {

CShelvedCopyBases RecordsOf(COperationClient& client)
{
    return CShelvedCopyBases(
        CShelvedCopyBases::PathBesideCache(client.GetDirectoryCache().GetCacheFilePath()));
}

} // namespace

namespace ShelvedCopyRecords {

void NoteShelved(COperationClient& client, const CShelveRowArray& rows)
{
    CMergeBases bases(client);
    std::vector<std::pair<uint64_t, CShelvedCopyBase>> shelved;
    for (const CShelveRow& row : rows) {
        // The caller may have named the file by its path alone: the cache knows the id it was
        // checked out under.
        const CCachedFileInfo* cached = client.GetDirectoryCache().FindFileByPath(row.serverPath);
        const uint64_t itemId = row.itemId != 0 ? row.itemId : (cached != nullptr ? cached->itemId : 0);
        if (row.result != 0 || itemId == 0)
            continue;
        CShelvedCopyBase copy;
        copy.content = row.digest;
        // The base the check in of the copy would take: after a check in whose answer never came,
        // that depends on whether the server holds the version it made. A request that fails leaves
        // the base unknown (its line is written).
        COperationItem item;
        item.itemId = itemId;
        item.serverPath = row.serverPath;
        item.localPath = row.localPath;
        std::optional<CKnownVersion> base;
        QString message;
        if (bases.CheckInBase(item, base, message) == 0 && base) {
            copy.baseKnown = true;
            copy.baseVersion = base->version;
            copy.baseDigest = base->digest;
        }
        shelved.emplace_back(itemId, copy);
    }
    if (shelved.empty())
        return;
    QString reason;
    const bool written = RecordsOf(client).Change(
        [&shelved](CShelvedCopyBases::Records& records) {
            for (const auto& [itemId, copy] : shelved)
                CShelvedCopyBases::Add(records, itemId, copy);
        },
        reason);
    if (!written)
        client.OutputStatusLine(QStringLiteral("The record of the versions your shelved files are based on "
                                               "could not be written: ")
                + reason,
            0);
}

std::optional<CKnownVersion> UnshelvedBase(COperationClient& client, uint64_t itemId,
    const QString& localPath, const std::optional<CKnownVersion>& listed)
{
    const std::optional<DigestBytes> content = CMergeBases::CopyDigest(localPath);
    if (!content)
        return std::nullopt;
    CShelvedCopyBases::Records records;
    if (QString message; !RecordsOf(client).Read(records, message)) {
        // What the shelved copy was based on may be in the record: nothing else is taken for it.
        client.OutputStatusLine(message, 0);
        return std::nullopt;
    }
    if (const auto found = records.find(itemId); found != records.end())
        for (auto copy = found->second.rbegin(); copy != found->second.rend(); ++copy)
            if (copy->content == *content)
                return copy->baseKnown ? std::optional(CKnownVersion {copy->baseVersion, copy->baseDigest})
                                       : std::nullopt;
    return listed;
}

} // namespace ShelvedCopyRecords
