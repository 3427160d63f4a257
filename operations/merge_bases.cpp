#include "operations/merge_bases.h"

#include "connection/transport_result.h"
#include "foundation/kv_exception.h"
#include "foundation/md5_digest.h"
#include "foundation/name_checks.h"
#include "operations/operation_client.h"
#include "operations/unknown_base_common_version.h"
#include "workspace/client_record_file.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// How far below the newest version a version made of a check in whose answer was lost is looked for.
constexpr uint64_t kSentVersionSearch = 32;

QString NotReadText(const QString& reason)
{
    return QStringLiteral("The record of the versions your checked-out files are based on could not be "
                          "read, so no merge into them is taken without you: ")
        + reason;
}

QString NotWrittenText(const QString& reason)
{
    return QStringLiteral("The record of the versions your checked-out files are based on could not be "
                          "written: ")
        + reason;
}

// A row of the version details that speaks of the item and version asked, and of nothing else.
bool Answers(const CItemVersionRecord& row, const CItemVersionRecord& asked)
{
    return row.result == 0 && row.itemId == asked.itemId && row.version == asked.version;
}

// A record of a replacement that was about to happen, read by what the copy holds now (none: no
// file): based on the version replaced in when the copy holds the result, on the base before when
// it holds what it held then, else on a version not known.
void SettleReplacement(CWorkingCopyBase& record, const std::optional<DigestBytes>& copy)
{
    if (!record.merging)
        return;
    if (copy && *copy == record.resultDigest) {
        record.baseKnown = true;
        record.baseVersion = record.mergedVersion;
        record.baseDigest = record.mergedDigest;
    } else if (copy != record.beforeDigest) {
        record.baseKnown = false;
    }
    record.merging = false;
}

// The record still notes the very replacement pending says was about to happen.
bool SamePending(const CWorkingCopyBase& record, const CWorkingCopyBase& pending)
{
    return record.merging && record.localPath == pending.localPath
        && record.mergedVersion == pending.mergedVersion && record.mergedDigest == pending.mergedDigest
        && record.resultDigest == pending.resultDigest && record.beforeDigest == pending.beforeDigest;
}

// The record speaks of the check out the server names for the item (none named: the record's own). A
// check in that kept the file checked out and whose answer was lost moved the server's check out up
// to the version it made, which a roll back may have taken away since: the record stays this check
// out's.
bool OfThisCheckOut(const CWorkingCopyBase& record, const COperationItem& item)
{
    return item.checkedOutVersion == 0 || item.checkedOutVersion == record.checkedOutVersion
        || (record.sent && item.checkedOutVersion > record.checkedOutVersion);
}

} // namespace

CMergeBases::CMergeBases(COperationClient& client)
    : m_client(client)
    , m_file(CWorkingCopyBases::PathBesideCache(client.GetDirectoryCache().GetCacheFilePath()))
{
    QString reason;
    m_recordsRead = m_file.Read(m_records, reason);
    if (!m_recordsRead) {
        m_client.OutputStatusLine(NotReadText(reason), 0);
        return;
    }
    SettleLeftReplacements();
}

CMergeBases::~CMergeBases()
{
    Save();
}

int CMergeBases::Resolve(const COperationItem& item, bool newest, CMergeBase& base, QString& message)
{
    base = CMergeBase();
    // Without the records the control files prove nothing either: a copy kept by its date alone
    // carries the newest version there.
    if (!m_recordsRead)
        return 0;
    const auto found = m_records.find(item.itemId);
    if (found != m_records.end() && found->second.localPath != item.localPath
        && KnowsCopyBeside(found->second, item.localPath))
        return 0;
    if (found == m_records.end() || found->second.localPath != item.localPath)
        return ResolveWithoutRecord(item, newest, base, message);
    // A copy: what is noted below changes the records.
    const CWorkingCopyBase record = found->second;
    if (record.sent) {
        // The copy is based on the version a check in whose answer was lost made, if it made one:
        // the user's own content, with others' check ins after it to merge.
        std::optional<CKnownVersion> made;
        if (const int code = FindSentVersion(item, record, made, message); code != 0)
            return code;
        // Noted before the check in is sent again, so that a retry that fails too leaves the copy
        // based on it.
        if (made)
            NoteSentVersionFound(item, *made);
        if (made && made->version == item.version) {
            base.kind = CMergeBase::EKind::Current;
            return 0;
        }
        if (made) {
            base.kind = CMergeBase::EKind::Older;
            base.version = made->version;
            return 0;
        }
    }
    // A record of an earlier check out, ended and made again by some other road.
    if (!OfThisCheckOut(record, item))
        return 0;
    const std::optional<CKnownVersion> recorded = RecordedBase(record, item.localPath);
    if (!recorded) {
        // A base by number alone, as a client that kept no digests wrote it.
        if (!record.merging && !record.sent && record.baseVersion != 0)
            return ResolveWithoutRecord(item, newest, base, message);
        return 0;
    }
    if (recorded->version == item.version) {
        if (recorded->digest == item.digest)
            base.kind = CMergeBase::EKind::Current;
        return 0;
    }
    if (recorded->version > item.version) {
        // Above the newest: that number was rolled back. Above an older version asked for: the
        // user goes back to it, and nothing is merged.
        if (!newest)
            base.kind = CMergeBase::EKind::Current;
        return 0;
    }
    bool same = false;
    if (const int code = StillOnServer(item, *recorded, same, message); code != 0)
        return code;
    if (!same)
        return 0;
    if (recorded->digest == item.digest) {
        // The versions since hold the base's bytes again (a rename makes a version of the same
        // content): there is nothing of theirs to merge.
        base.kind = CMergeBase::EKind::Current;
        return 0;
    }
    base.kind = CMergeBase::EKind::Older;
    base.version = recorded->version;
    return 0;
}

int CMergeBases::ResolveWithoutRecord(
    const COperationItem& item, bool newest, CMergeBase& base, QString& message)
{
    // Only the server's newest version, with no check in since this user's check out started from it.
    if (!newest || item.version == 0 || item.checkedOutVersion != item.version)
        return 0;
    // The control file of the copy's folder says the client wrote that version there (an entry
    // without a time is an unshelve's, whose body is not that version)...
    const SccCacheEntry entry = m_client.RecordedSccEntry(item.itemId, item.localPath);
    if (entry.state == SccCacheEntry::StateDeleted || entry.localVersion != item.version
        || entry.localFileTime == 0)
        return 0;
    // ...and that number is the version the client wrote. A stamp with a time the server gave that
    // very version (its check-in or modification time) proves it: a version whose number a roll back
    // gave out again has times of its own. A stamp of the client's own clock proves nothing, as the
    // server's clock may be behind it.
    if (entry.localFileTime == item.checkInTime || entry.localFileTime == item.modificationTime) {
        base.kind = CMergeBase::EKind::Current;
        return 0;
    }
    // Nor does it prove the copy held that version: compared by time, a check out keeps an edited
    // copy for its date alone and records it with the version's number.
    if (!m_comparedByContent)
        return 0;
    // A number is given out again only after a roll back to a version below it, and the server's
    // History lists every roll back: with none such, the version of that number is the one written.
    std::vector<uint64_t> rolledBackTo;
    if (const int code = UnknownBaseCommonVersion::RolledBackTo(m_client, item, rolledBackTo, message);
        code != 0)
        return code;
    if (std::none_of(rolledBackTo.begin(), rolledBackTo.end(),
            [&item](uint64_t version) { return version < item.version; }))
        base.kind = CMergeBase::EKind::Current;
    return 0;
}

std::optional<CKnownVersion> CMergeBases::RecordedBase(
    const CWorkingCopyBase& record, const QString& localPath) const
{
    if (record.merging) {
        const std::optional<DigestBytes> copy = CopyDigest(localPath);
        if (!copy)
            return std::nullopt;
        if (*copy == record.resultDigest)
            return CKnownVersion {record.mergedVersion, record.mergedDigest};
        // Edited after the merge replaced it: the edit may hold the merged version's lines or not.
        if (copy != record.beforeDigest)
            return std::nullopt;
    }
    if (!record.baseKnown)
        return std::nullopt;
    return CKnownVersion {record.baseVersion, record.baseDigest};
}

std::optional<CKnownVersion> CMergeBases::ProvenBase(const COperationItem& item) const
{
    if (!m_recordsRead)
        return std::nullopt;
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || found->second.localPath != item.localPath)
        return std::nullopt;
    if (!OfThisCheckOut(found->second, item))
        return std::nullopt;
    return RecordedBase(found->second, item.localPath);
}

bool CMergeBases::CanRecord(QString& message)
{
    QString reason;
    if (!m_recordsRead) {
        CWorkingCopyBases::Records records;
        if (m_file.Read(records, reason))
            reason = QStringLiteral("it could not be read when the operation started");
        message = NotWrittenText(reason);
        return false;
    }
    if (m_file.FilePath().isEmpty())
        return true;
    // The lock and the read a write goes through, stopped before anything is written.
    bool reached = false;
    ClientRecordFile::Change(
        m_file.FilePath(),
        [&reached](const std::optional<QByteArray>&, QByteArray&, QString&) {
            reached = true;
            return false;
        },
        reason);
    if (!reached)
        message = NotWrittenText(reason);
    return reached;
}

int CMergeBases::CheckInBase(const COperationItem& item, std::optional<CKnownVersion>& base, QString& message)
{
    base.reset();
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || found->second.localPath != item.localPath)
        return 0;
    const CWorkingCopyBase record = found->second;
    if (record.sent) {
        CItemVersionRecordArray rows(1);
        rows[0].path = item.serverPath;
        rows[0].itemId = item.itemId;
        rows[0].version = 0; // the newest
        if (const int code = AskVersions(rows, message); code != 0)
            return code;
        if (rows[0].result != 0 || rows[0].itemId != item.itemId || rows[0].version == 0)
            return 0; // the server does not say what it holds: not known
        COperationItem newest = item;
        newest.version = rows[0].version;
        newest.digest = rows[0].digest;
        if (const int code = FindSentVersion(newest, record, base, message); code != 0 || base)
            return code;
    }
    base = RecordedBase(record, item.localPath);
    return 0;
}

int CMergeBases::FindSentVersion(const COperationItem& item, const CWorkingCopyBase& record,
    std::optional<CKnownVersion>& made, QString& message)
{
    made.reset();
    if (record.sentDigest == item.digest) {
        made = CKnownVersion {item.version, item.digest};
        return 0;
    }
    // Others checked in after it. A version it made is above the newest it was sent over and above
    // the copy's base: an older version with the same bytes (a revert has them) is not it.
    uint64_t above = record.sentOver;
    if (const std::optional<CKnownVersion> recorded = RecordedBase(record, item.localPath))
        above = std::max(above, recorded->version);
    if (above == 0)
        return 0; // where the check in went is not known: so neither is what it made
    const uint64_t lowest
        = std::max(above + 1, item.version > kSentVersionSearch ? item.version - kSentVersionSearch : 1);
    CItemVersionRecordArray rows;
    for (uint64_t v = item.version; v-- > lowest;) {
        CItemVersionRecord row;
        row.path = item.serverPath;
        row.itemId = item.itemId;
        row.version = v;
        rows.push_back(row);
    }
    if (rows.empty())
        return 0;
    const CItemVersionRecordArray asked = rows;
    if (const int code = AskVersions(rows, message); code != 0)
        return code;
    for (size_t i = 0; i < rows.size() && i < asked.size(); ++i) {
        if (Answers(rows[i], asked[i]) && rows[i].digest == record.sentDigest) {
            made = CKnownVersion {rows[i].version, rows[i].digest};
            return 0;
        }
    }
    return 0;
}

int CMergeBases::AskVersions(CItemVersionRecordArray& rows, QString& message)
{
    int cancelled = 0;
    int code = m_client.GetItemsVersionInfo(rows, cancelled, message);
    if (code == 0 && cancelled != 0)
        code = TransportResult::Canceled;
    if (code != 0)
        m_client.OutputStatusLine(message, 0);
    return code;
}

int CMergeBases::StillOnServer(
    const COperationItem& item, const CKnownVersion& base, bool& same, QString& message)
{
    CItemVersionRecordArray rows(1);
    rows[0].path = item.serverPath;
    rows[0].itemId = item.itemId;
    rows[0].version = base.version;
    const CItemVersionRecord asked = rows[0];
    if (const int code = AskVersions(rows, message); code != 0)
        return code;
    same = Answers(rows[0], asked) && rows[0].digest == base.digest;
    return 0;
}

void CMergeBases::NoteCheckedOut(
    const COperationItem& item, uint64_t checkedOutVersion, const std::optional<CKnownVersion>& base)
{
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion, base](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        // What an earlier check in of the same copy sent stays: its answer may still be unknown.
        if (record.localPath != localPath)
            record = CWorkingCopyBase();
        record.localPath = localPath;
        record.leftAt.clear();
        record.checkedOutVersion = checkedOutVersion;
        record.baseKnown = base.has_value();
        record.baseVersion = base ? base->version : 0;
        record.baseDigest = base ? base->digest : DigestBytes {};
        record.merging = false;
    });
}

void CMergeBases::NoteSentVersionFound(const COperationItem& item, const CKnownVersion& made)
{
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || found->second.localPath != item.localPath)
        return;
    // A base recorded above it came later (a merge of a newer version): that one stays.
    if (const std::optional<CKnownVersion> recorded = RecordedBase(found->second, item.localPath);
        recorded && recorded->version > made.version)
        return;
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion = item.checkedOutVersion, made](
             auto& records) {
        const auto record = records.find(itemId);
        if (record == records.end() || record->second.localPath != localPath)
            return;
        // The server's word on the check out, which a check in that kept the file checked out moved.
        if (checkedOutVersion != 0)
            record->second.checkedOutVersion = checkedOutVersion;
        record->second.baseKnown = true;
        record->second.baseVersion = made.version;
        record->second.baseDigest = made.digest;
        record->second.merging = false;
    });
}

void CMergeBases::NoteNewestWritten(const COperationItem& item)
{
    const uint64_t checkedOutVersion = CheckedOutVersionOf(item);
    if (checkedOutVersion == 0)
        return;
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion, version = item.version,
             digest = item.digest](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        if (!record.localPath.isEmpty() && record.localPath != localPath)
            return;
        record.localPath = localPath;
        record.leftAt.clear();
        record.checkedOutVersion = checkedOutVersion;
        record.baseKnown = true;
        record.baseVersion = version;
        record.baseDigest = digest;
        record.merging = false;
    });
}

void CMergeBases::NoteNewestComing(const COperationItem& item)
{
    const uint64_t checkedOutVersion = CheckedOutVersionOf(item);
    if (checkedOutVersion == 0)
        return;
    // No copy to read: one found after a kill is not known to be based on anything.
    NoteReplacing(item, checkedOutVersion, CopyDigest(item.localPath), item.digest);
}

bool CMergeBases::NoteMergeResult(
    const COperationItem& item, const DigestBytes& before, const DigestBytes& result, QString& message)
{
    NoteReplacing(item, item.checkedOutVersion, before, result);
    return Save(message);
}

void CMergeBases::NoteReplacing(const COperationItem& item, uint64_t checkedOutVersion,
    const std::optional<DigestBytes>& before, const DigestBytes& result)
{
    Note([itemId = item.itemId, localPath = item.localPath, checkedOutVersion, version = item.version,
             digest = item.digest, before, result](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        if (record.localPath != localPath) {
            record = CWorkingCopyBase();
            record.localPath = localPath;
            record.checkedOutVersion = checkedOutVersion;
        }
        // A replacement noted earlier and never settled (its client died) says first what the copy
        // held before this one is based on.
        SettleReplacement(record, before);
        record.leftAt.clear();
        record.merging = true;
        record.mergedVersion = version;
        record.mergedDigest = digest;
        record.resultDigest = result;
        record.beforeDigest = before;
    });
}

uint64_t CMergeBases::CheckedOutVersionOf(const COperationItem& item) const
{
    const auto found = m_records.find(item.itemId);
    // A record of another copy stays: this one is not where the file was checked out to.
    if (found != m_records.end() && found->second.localPath != item.localPath)
        return 0;
    // The server's word on the check out, when the run asked for it, else what the record knows.
    if (item.checkedOutVersion != 0 || found == m_records.end())
        return item.checkedOutVersion;
    return found->second.checkedOutVersion;
}

void CMergeBases::NoteSending(
    uint64_t itemId, const QString& localPath, const DigestBytes& digest, uint64_t over)
{
    Note([itemId, localPath, digest, over](auto& records) {
        CWorkingCopyBase& record = records[itemId];
        if (record.localPath != localPath)
            record = CWorkingCopyBase();
        record.localPath = localPath;
        record.leftAt.clear();
        record.sent = true;
        record.sentDigest = digest;
        record.sentOver = over;
    });
}

void CMergeBases::NoteCheckInAnswer(
    uint64_t itemId, uint64_t newVersion, const std::optional<DigestBytes>& newDigest, bool keptCheckedOut)
{
    Note([itemId, newVersion, newDigest, keptCheckedOut](auto& records) {
        const auto found = records.find(itemId);
        if (found == records.end())
            return;
        if (newVersion == 0) {
            found->second.sent = false;
            found->second.sentOver = 0;
        } else if (!keptCheckedOut) {
            records.erase(found);
        } else {
            // Kept checked out: the server's check out now starts from the new version, as the copy does.
            CWorkingCopyBase kept;
            kept.localPath = found->second.localPath;
            kept.checkedOutVersion = newVersion;
            kept.baseKnown = newDigest.has_value();
            kept.baseVersion = newVersion;
            kept.baseDigest = newDigest.value_or(DigestBytes {});
            found->second = kept;
        }
    });
}

std::optional<CWorkingCopyBase> CMergeBases::NoteBodyComing(const COperationItem& item)
{
    // Without the records no base is known in any case.
    if (!m_recordsRead)
        return std::nullopt;
    std::optional<CWorkingCopyBase> prior;
    if (const auto found = m_records.find(item.itemId); found != m_records.end())
        prior = found->second;
    // A replacement, named after the version the body was made from, whose result is no digest a
    // copy holds: the copy is then based on the base before while it holds what it holds now, and on
    // a version not known once it holds anything else.
    NoteReplacing(item, 0, CopyDigest(item.localPath), DigestBytes {});
    return prior;
}

void CMergeBases::NoteBodyNotWritten(const COperationItem& item, const std::optional<CWorkingCopyBase>& prior)
{
    const auto found = m_records.find(item.itemId);
    if (!m_recordsRead || found == m_records.end() || !found->second.merging
        || found->second.localPath != item.localPath)
        return;
    const std::optional<DigestBytes> copy = CopyDigest(item.localPath);
    const bool asBefore = copy == found->second.beforeDigest;
    Note([itemId = item.itemId, pending = found->second, copy, asBefore, prior](auto& records) {
        // Another client may have noted a replacement of its own since: that one is left to it.
        const auto record = records.find(itemId);
        if (record == records.end() || !SamePending(record->second, pending))
            return;
        if (!asBefore)
            SettleReplacement(record->second, copy);
        else if (prior)
            record->second = *prior;
        else
            records.erase(record);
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

void CMergeBases::NoteCheckOutEndedCopyLeft(uint64_t itemId, const QString& localPath)
{
    Note([itemId, localPath](auto& records) {
        const auto found = records.find(itemId);
        if (found == records.end())
            return;
        if (found->second.localPath == localPath)
            found->second.checkedOutVersion = 0; // no longer checked out; the base stays the copy's
        else if (!found->second.sent)
            records.erase(found);
    });
}

std::optional<CKnownVersion> CMergeBases::KeptBase(const COperationItem& item) const
{
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || !IsLeftCopy(found->second, item.localPath))
        return std::nullopt;
    return RecordedBase(found->second, item.localPath);
}

void CMergeBases::NoteCopyReplaced(const COperationItem& item)
{
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || !IsLeftCopy(found->second, item.localPath))
        return;
    Note([itemId = item.itemId, localPath = item.localPath](auto& records) {
        const auto record = records.find(itemId);
        if (record != records.end() && IsLeftCopy(record->second, localPath))
            records.erase(record);
    });
}

void CMergeBases::NoteChangesLacking(const COperationItem& item, const std::optional<CKnownVersion>& base,
    const CKnownVersion& from, const CKnownVersion& theirs)
{
    Note([itemId = item.itemId, localPath = item.localPath, base, from, theirs](auto& records) {
        const auto found = records.find(itemId);
        if (found != records.end() && found->second.localPath != localPath)
            return;
        CWorkingCopyBase& record = records[itemId];
        if (record.localPath.isEmpty()) {
            record.localPath = localPath;
            record.baseKnown = base.has_value();
            record.baseVersion = base ? base->version : 0;
            record.baseDigest = base ? base->digest : DigestBytes {};
        }
        record.lacking = true;
        record.lackingFrom = from.version;
        record.lackingFromDigest = from.digest;
        record.lackingVersion = theirs.version;
        record.lackingDigest = theirs.digest;
    });
}

std::optional<std::pair<CKnownVersion, CKnownVersion>> CMergeBases::ChangesLacking(
    const COperationItem& item) const
{
    const auto found = m_records.find(item.itemId);
    if (found == m_records.end() || found->second.localPath != item.localPath || !found->second.lacking)
        return std::nullopt;
    const CWorkingCopyBase& record = found->second;
    return std::make_pair(CKnownVersion {record.lackingFrom, record.lackingFromDigest},
        CKnownVersion {record.lackingVersion, record.lackingDigest});
}

void CMergeBases::NoteChangesMerged(uint64_t itemId, const QString& localPath)
{
    Note([itemId, localPath](auto& records) {
        const auto found = records.find(itemId);
        if (found != records.end() && found->second.localPath == localPath)
            found->second.lacking = false;
    });
}

void CMergeBases::NoteRenamed(uint64_t itemId, const QString& oldName, const QString& newName)
{
    const auto found = m_records.find(itemId);
    if (found == m_records.end())
        return;
    QString folder;
    QString name;
    SplitLocalPath(found->second.localPath, folder, name);
    if (name != oldName || folder.isEmpty())
        return;
    const QString oldPath = found->second.localPath;
    const QString newPath = folder.endsWith(u'/') ? folder + newName : folder + u'/' + newName;
    // The user moves the copy to the new name afterwards, or moved it there first. A file already
    // there is that copy only where it holds what the record says the copy holds and the copy left
    // the places the record knew it at: the old name, and where it stayed at an earlier rename it did
    // not follow. Any other (a copy an earlier rename left, a file that only has the same bytes) the
    // record must not take for this one.
    const QFileInfo there(newPath);
    if (there.isSymLink())
        return;
    const QString& stayedAt = found->second.leftAt;
    const auto stillThere = [](const QString& path) {
        const QFileInfo info(path);
        return !path.isEmpty() && (info.exists() || info.isSymLink());
    };
    if (there.exists()
        && (!HoldsRecordedCopy(found->second, newPath) || stillThere(oldPath) || stillThere(stayedAt)))
        return;
    // Where the copy stays until the user moves it: at the old name, or still where it stayed before.
    const QString leftAt = there.exists() ? QString() : stillThere(oldPath) ? oldPath : stayedAt;
    Note([itemId, oldPath, newPath, leftAt](auto& records) {
        const auto record = records.find(itemId);
        if (record != records.end() && record->second.localPath == oldPath) {
            record->second.localPath = newPath;
            record->second.leftAt = leftAt;
        }
    });
}

void CMergeBases::SettleCopy(uint64_t itemId, const QString& localPath)
{
    const auto found = m_records.find(itemId);
    if (found != m_records.end() && found->second.merging && found->second.localPath == localPath)
        SettlePending(itemId, found->second);
}

void CMergeBases::SettleLeftReplacements()
{
    std::vector<std::pair<uint64_t, CWorkingCopyBase>> pending;
    for (const auto& [itemId, record] : m_records)
        if (record.merging)
            pending.emplace_back(itemId, record);
    for (const auto& [itemId, record] : pending)
        SettlePending(itemId, record);
}

void CMergeBases::SettlePending(uint64_t itemId, const CWorkingCopyBase& record)
{
    const std::optional<DigestBytes> copy = CopyDigest(record.localPath);
    // Edited since, or not there to read: the record stays as it is, and so does what it proves.
    if (!copy || (*copy != record.resultDigest && copy != record.beforeDigest))
        return;
    Note([itemId, pending = record, copy](auto& records) {
        // Another client may have noted a replacement of its own since: that one is left to it.
        const auto found = records.find(itemId);
        if (found != records.end() && SamePending(found->second, pending))
            SettleReplacement(found->second, copy);
    });
}

std::optional<DigestBytes> CMergeBases::CopyDigest(const QString& path)
{
    DigestBytes copy {};
    try {
        CMD5Digest::DigestFileOnce(path, copy);
    } catch (const CKVException&) {
        return std::nullopt;
    }
    return copy;
}

bool CMergeBases::CopyHolds(const QString& path, const DigestBytes& digest)
{
    return CopyDigest(path) == digest;
}

bool CMergeBases::HoldsRecordedCopy(const CWorkingCopyBase& record, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const std::optional<DigestBytes> copy = CopyDigest(path);
    if (!copy)
        return false;
    return (record.baseKnown && *copy == record.baseDigest) || (record.sent && *copy == record.sentDigest)
        || (record.merging && (*copy == record.resultDigest || copy == record.beforeDigest));
}

bool CMergeBases::KnowsCopyBeside(const CWorkingCopyBase& record, const QString& localPath)
{
    // Where the record knows the copy: where it stayed when a rename went ahead of it, else its path.
    const QString& copy = record.leftAt.isEmpty() ? record.localPath : record.leftAt;
    if (copy.isEmpty() || copy == localPath)
        return false;
    QString folder;
    QString name;
    SplitLocalPath(localPath, folder, name);
    QString copyFolder;
    QString copyName;
    SplitLocalPath(copy, copyFolder, copyName);
    return copyFolder == folder;
}

bool CMergeBases::IsLeftCopy(const CWorkingCopyBase& record, const QString& localPath)
{
    return record.localPath == localPath && record.checkedOutVersion == 0 && !record.sent;
}

bool CMergeBases::Save()
{
    QString message;
    if (Save(message))
        return true;
    m_client.OutputStatusLine(message, 0);
    return false;
}

bool CMergeBases::Save(QString& message)
{
    QString reason;
    if (WriteChanges(reason))
        return true;
    message = NotWrittenText(reason);
    return false;
}

bool CMergeBases::WriteChanges(QString& reason)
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
        reason);
}

void CMergeBases::Note(const std::function<void(CWorkingCopyBases::Records&)>& change)
{
    change(m_records);
    m_changes.push_back(change);
}
