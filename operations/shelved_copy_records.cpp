#include "operations/shelved_copy_records.h"

#include "operations/operation_client.h"
#include "workspace/directory_cache.h"
#include "workspace/shelved_copy_bases.h"

#include <algorithm>

namespace {

CShelvedCopyBases RecordsOf(COperationClient& client)
{
    return CShelvedCopyBases(
        CShelvedCopyBases::PathBesideCache(client.GetDirectoryCache().GetCacheFilePath()));
}

// The copies of shelvesets the server no longer lists, read before the list is asked for, so that
// a record another client writes meanwhile is not among them. Asked only when some item's records
// are to be trimmed; none when no trimming is due or the list cannot be had.
CShelvedCopyBases::Records GoneCopies(COperationClient& client, const CShelvedCopyBases& file,
    const std::vector<std::pair<uint64_t, CShelvedCopyBase>>& shelved)
{
    CShelvedCopyBases::Records records;
    if (QString message; !file.Read(records, message))
        return {};
    const bool crowded = std::any_of(shelved.begin(), shelved.end(),
        [&](const auto& copy) { return CShelvedCopyBases::Crowded(records, copy.first); });
    // After a Cancel nothing more goes to the server.
    if (!crowded || client.KeptSuccessAfterCancel())
        return {};
    CShelvesetRecordArray shelvesets;
    int cancelled = 0;
    QString message;
    if (client.CClientSession::GetShelvesets(client.GetLoginUserName(), shelvesets, cancelled, message) != 0
        || cancelled != 0)
        return {};
    QStringList live;
    for (const CShelvesetRecord& shelveset : shelvesets)
        live << shelveset.name;
    CShelvedCopyBases::Records gone;
    for (const auto& [itemId, copy] : shelved)
        CShelvedCopyBases::NoteGone(records, itemId, live, gone);
    return gone;
}

} // namespace

namespace ShelvedCopyRecords {

void NoteShelved(COperationClient& client, const QString& shelvesetName, const CShelveRowArray& rows)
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
    for (auto& [itemId, copy] : shelved)
        copy.shelveset = shelvesetName;
    const CShelvedCopyBases file = RecordsOf(client);
    const CShelvedCopyBases::Records gone = GoneCopies(client, file, shelved);
    QString reason;
    const bool written = file.Change(
        [&shelved, &gone](CShelvedCopyBases::Records& records) {
            for (const auto& [itemId, copy] : shelved) {
                CShelvedCopyBases::Add(records, itemId, copy);
                CShelvedCopyBases::Prune(records, itemId, gone);
            }
        },
        reason);
    if (!written)
        client.OutputStatusLine(QStringLiteral("The record of the versions your shelved files are based on "
                                               "could not be written: ")
                + reason,
            0);
}

std::optional<CKnownVersion> UnshelvedBase(
    COperationClient& client, uint64_t itemId, const QString& localPath)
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
    // Only this client's own record of the body tells its base: the version the shelveset listing
    // names may be one the body was never made on (a get wrote a newer one into the copy, a roll
    // back gave the number out again, the copy was kept modified at check out).
    const std::optional<CShelvedCopyBase> copy = CShelvedCopyBases::KnownBase(records, itemId, *content);
    if (!copy)
        return std::nullopt;
    return CKnownVersion {copy->baseVersion, copy->baseDigest};
}

} // namespace ShelvedCopyRecords
