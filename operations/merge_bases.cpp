#include "operations/merge_bases.h"

#include "operations/operation_client.h"

#include <algorithm>

CMergeBases::CMergeBases(COperationClient& client)
    : m_client(client)
    , m_file(CWorkingCopyBases::PathBesideCache(client.GetDirectoryCache().GetCacheFilePath()))
    , m_records(m_file.Read())
{ }

CMergeBases::~CMergeBases()
{
    QString ignored;
    Save(ignored);
}

uint64_t CMergeBases::BaseOf(const COperationItem& item)
{
    const auto found = m_records.find(item.itemId);
    if (found != m_records.end() && found->second.localPath == item.localPath) {
        const CWorkingCopyBase& record = found->second;
        if (record.sent && record.sentDigest == item.digest && item.version > record.baseVersion)
            return item.version;
        const bool sameCheckOut
            = item.checkedOutVersion == 0 || item.checkedOutVersion == record.checkedOutVersion;
        if (sameCheckOut && record.baseVersion != 0)
            return record.baseVersion;
    }
    const SccCacheEntry written = m_client.RecordedSccEntry(item.itemId, item.localPath);
    const bool recorded = written.state != SccCacheEntry::StateDeleted && written.localVersion != 0;
    return recorded ? std::min(written.localVersion, item.checkedOutVersion) : item.checkedOutVersion;
}

void CMergeBases::NoteCheckedOut(const COperationItem& item, uint64_t checkedOutVersion, uint64_t base)
{
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion, base](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        // What an earlier check in of the same copy sent stays: its answer may still be unknown.
        if (record.localPath != localPath)
            record = CWorkingCopyBase();
        record.localPath = localPath;
        record.checkedOutVersion = checkedOutVersion;
        record.baseVersion = base;
    });
}

void CMergeBases::NoteNewestWritten(const COperationItem& item)
{
    const auto found = m_records.find(item.itemId);
    // A record of another copy stays: this one is not where the file was checked out to.
    if (found != m_records.end() && found->second.localPath != item.localPath)
        return;
    // The server's word on the check out, when the run asked for it, else what the record knows.
    uint64_t checkedOutVersion = item.checkedOutVersion;
    if (checkedOutVersion == 0 && found != m_records.end())
        checkedOutVersion = found->second.checkedOutVersion;
    if (checkedOutVersion == 0)
        return;
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion, version = item.version](
             auto& records) {
        CWorkingCopyBase& record = records[itemId];
        if (!record.localPath.isEmpty() && record.localPath != localPath)
            return;
        record.localPath = localPath;
        record.checkedOutVersion = checkedOutVersion;
        record.baseVersion = version;
    });
}

void CMergeBases::NoteSending(uint64_t itemId, const QString& localPath, const DigestBytes& digest)
{
    Note([itemId, localPath, digest](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        if (record.localPath != localPath)
            record = CWorkingCopyBase();
        record.localPath = localPath;
        record.sent = true;
        record.sentDigest = digest;
    });
}

void CMergeBases::NoteCheckInAnswer(uint64_t itemId, uint64_t newVersion, bool keptCheckedOut)
{
    Note([itemId, newVersion, keptCheckedOut](auto& records) {
        const auto found = records.find(itemId);
        if (found == records.end())
            return;
        if (newVersion == 0) {
            found->second.sent = false;
        } else if (!keptCheckedOut) {
            records.erase(found);
        } else {
            // Kept checked out: the server's check out now starts from the new version, as the copy does.
            found->second = CWorkingCopyBase {found->second.localPath, newVersion, newVersion, false, {}};
        }
    });
}

void CMergeBases::NoteCheckOutEnded(uint64_t itemId)
{
    Note([itemId](auto& records) {
        // A check in sent without an answer is kept: its version may be on the server.
        const auto found = records.find(itemId);
        if (found != records.end() && !found->second.sent)
            records.erase(found);
    });
}

bool CMergeBases::Save(QString& message)
{
    if (m_changes.empty())
        return true;
    const auto changes = std::move(m_changes);
    m_changes.clear();
    return m_file.Change(
        [&changes](CWorkingCopyBases::Records& records) {
            for (const auto& change : changes)
                change(records);
        },
        message);
}

void CMergeBases::Note(const std::function<void(CWorkingCopyBases::Records&)>& change)
{
    change(m_records);
    m_changes.push_back(change);
}
