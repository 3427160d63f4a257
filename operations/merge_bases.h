#pragma once

#include "foundation/digest_bytes.h"
#include "foundation/shared_records.h"
#include "workspace/working_copy_bases.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class COperationClient;
struct COperationItem;

// A server version known by content: its number and the server's digest of it.
struct CKnownVersion
{
    uint64_t version = 0;
    DigestBytes digest {};
};

// What a merge of a server version into a checked-out working copy starts from.
struct CMergeBase
{
    enum class EKind {
        Current, // the copy is based on that version (or a later one): nothing to merge
        Older, // the copy is based on version, an older version the server still holds as it was
        Unknown, // the client does not know: no merge may be skipped or taken without the user
    };
    EKind kind = EKind::Unknown;
    uint64_t version = 0; // Older: the version to merge from
};

// Which version a merge into a checked-out working copy starts from, for check in and get alike,
// and the records that decide it (CWorkingCopyBases, beside the connection's directory cache file).
//
// The base is known only by content: the version the working copy was based on when this client
// checked it out (the version it fetched, or an unchanged copy it kept), with the server's digest of
// it. A get that writes the server's newest version into the copy (replacing or merging it) moves it
// to that version, and so does a check in that keeps the file checked out; an older version got into
// the working folder later does not, so going back to it and checking in sends it as it is. A newest
// version whose digest is that of the check in this client last sent for the copy, and never heard
// the answer to, is the user's own content (and when others checked in since, the version that holds
// it is the base, looked for only above the version the check in went over and the copy's base: an
// older version with the same bytes is a revert's, not that check in's). Once found, it is recorded
// as the copy's base before anything is sent again, so that a retry that fails too changes nothing.
// A check in whose check-in request never left made nothing. Version numbers alone prove nothing (a
// roll back gives them out again): a base above the server's newest, or a number whose server
// version no longer has the recorded digest, is unknown, and so is the base of a modified copy kept
// at check out. An unshelve's copy is based only on what this client recorded when it shelved that
// body (ShelvedCopyRecords), never on the version the unshelve checked out or the shelveset listing
// names; without such a record its base is unknown.
//
// An undo that leaves the copy keeps its record, marked as no longer checked out, and a check out
// that keeps the copy again takes its base from it; anything else that writes the copy drops it.
// A copy with no record of its check out (made by another client, before records were kept, or
// whose record was lost) is based on the server's newest version only where the client's own
// control file says it wrote that version's number at that place (the entry is the item's in that
// folder, whatever its copy's name: where the record knows the copy there under another name, a
// rename it did not follow, the entry speaks of that copy), nobody checked in since the check out,
// and the number is proved to be the version written: by a time the server gave that
// version (the entry's stamp is its check-in or modification time, never one of the client's
// clock), or by the server's History. A number is given out again only after a roll back to a
// version below it, and the History lists every roll back (of a shared file, under the path it was
// made through, which may be another copy's): with none such, the version of that number is the one
// the client wrote. That is the one place a number counts, and only where copies are compared by
// content: compared by time, a check out keeps an edited copy for its date alone and records the
// version's number for it all the same.
//
// A replacement noted before it happens (a merge's result, a get's newest version) is settled by
// what the copy holds as soon as the client next reads the records (the session's start, the next
// operation), at once where the replacement failed or the copy was not written, and by a get for
// each batch whose files did not arrive: the copy that holds the result or its bytes from before is
// based on the version merged in or on the base before, and the user's next edit is known to be
// based on it. A copy that holds neither keeps the record as it is, and its base is not known.
//
// Lives for one operation on its worker thread: the records are read once when it is made, the
// changes noted are seen by Resolve at once and reach the file in one locked write at Save, or when
// it goes; the callers save after each merge that replaced a copy, and a get saves before it writes
// the newest version over checked-out copies and again once they are on disk. A record that cannot
// be read (every base is then unknown, the control files prove nothing, and the file is never
// replaced) or written is named on the Output pane.
class CMergeBases
{
public:
    explicit CMergeBases(COperationClient& client);
    ~CMergeBases();
    CMergeBases(const CMergeBases&) = delete;
    CMergeBases& operator=(const CMergeBases&) = delete;

    // item: its local path, the server's version to merge in (and its digest), and the version the
    // check out started from as the server says it (0 when not asked for). newest: that version is
    // the server's newest (a base above it is then unknown, not later). Returns 0, or the code of
    // the request for the base's digest that failed or was cancelled (message holds its text).
    int Resolve(const COperationItem& item, bool newest, CMergeBase& base, QString& message);

    // The version this client's record proves the copy at item's local path descends from: the base
    // it names, known by content, whether or not the server still holds that version as recorded;
    // none without such a record (or with one of an earlier check out). A merge whose base is not
    // known starts from no version the copy is not proved to descend from (UnknownBaseCommonVersion).
    std::optional<CKnownVersion> ProvenBase(const COperationItem& item) const;

    // Whether the record a merge's result is noted in before it replaces a copy (NoteMergeResult) can
    // be written now, found by taking its lock and reading it as a write does, writing nothing; false
    // with the reason (a record that could not be read is never replaced), so that no merge program
    // starts whose result could not be taken.
    bool CanRecord(QString& message);

    // What the working copy at item's local path is based on now, known by content, as a check in
    // would take it: none without a record of its check out; where a check in of the copy was sent
    // and its answer never came, the server is asked: the version that check in made while the
    // server holds it, else the recorded base. item: its id, server path and local path. Returns 0, or the
    // code of the request for the versions that failed or was cancelled (message holds its text).
    int CheckInBase(const COperationItem& item, std::optional<CKnownVersion>& base, QString& message);

    // A check out made, with the copy based on base (none: not known by content).
    void NoteCheckedOut(
        const COperationItem& item, uint64_t checkedOutVersion, const std::optional<CKnownVersion>& base);
    // The server's newest version (item.version, item.digest) was written or merged into the
    // checked-out copy.
    void NoteNewestWritten(const COperationItem& item);
    // The server's newest version (item.version, item.digest) is about to be written over the
    // checked-out copy. Once saved, the record matches the copy whenever the client dies: based on
    // the newest while the copy holds its bytes, on the base before while it holds what it holds
    // now, else (edited since) on a version not known. Saved before the copies of a run are
    // replaced, so that a run of many files writes the record once.
    void NoteNewestComing(const COperationItem& item);
    // A merge of the server's newest version (item.version, item.digest) is about to replace the
    // checked-out copy, which holds content with the digest before, by a result with the digest
    // result: written at once, so that the record matches the copy whenever the client dies. False
    // with the reason when it could not be written.
    bool NoteMergeResult(
        const COperationItem& item, const DigestBytes& before, const DigestBytes& result, QString& message);
    // A check in of the copy is about to send content with this digest; over is the server's newest
    // version as the run found it.
    void NoteSending(uint64_t itemId, const QString& localPath, const DigestBytes& digest, uint64_t over);
    // The server answered the check in: newVersion (with the digest of what it holds, when known)
    // when it made one (0 when it refused the file), and whether the file stays checked out.
    void NoteCheckInAnswer(uint64_t itemId, uint64_t newVersion, const std::optional<DigestBytes>& newDigest,
        bool keptCheckedOut);
    // A body that is no version of the file (an unshelve's shelved body) is about to be written over
    // the copy at item's local path (which may not be there). Once saved, a copy found holding
    // anything but what it holds now (the client died after the body came, before it wrote what the
    // copy is based on) is based on a version not known, whatever the control file says the client
    // wrote there before. Returns the record it replaces, for NoteBodyNotWritten.
    std::optional<CWorkingCopyBase> NoteBodyComing(const COperationItem& item);
    // The body noted as coming (NoteBodyComing) was not written: where the copy still holds what it
    // held, its record is again prior (none: no record); otherwise its base is not known.
    void NoteBodyNotWritten(const COperationItem& item, const std::optional<CWorkingCopyBase>& prior);
    // The check out ended without a check in.
    void NoteCheckOutEnded(uint64_t itemId);
    // The check out ended and the copy at localPath stays as it was: it is still based on the
    // version its record names, which a later check out that keeps the copy takes up (KeptBase).
    void NoteCheckOutEndedCopyLeft(uint64_t itemId, const QString& localPath);
    // The base of a copy whose check out ended with the copy left (NoteCheckOutEndedCopyLeft); none
    // when there is no such record for item's local path or it does not know the base by content.
    std::optional<CKnownVersion> KeptBase(const COperationItem& item) const;
    // Something other than this user's check out wrote the copy at item's local path: a record left
    // by an ended check out no longer speaks of it.
    void NoteCopyReplaced(const COperationItem& item);
    // Versions that slipped in under a check in of the copy at item's local path and whose changes
    // it lacks, as their merge was declined or could not finish: the changes from version from to
    // version theirs, both known by content. Noted in the copy's record (a copy without one, whose
    // check out ended, gets one as a copy left, based on base), so that the next check in merges
    // them in before it sends the copy; a record of another copy of the item is left as it is.
    void NoteChangesLacking(const COperationItem& item, const std::optional<CKnownVersion>& base,
        const CKnownVersion& from, const CKnownVersion& theirs);
    // The changes the copy at item's local path lacks (from, theirs) as noted; none when none are.
    std::optional<std::pair<CKnownVersion, CKnownVersion>> ChangesLacking(const COperationItem& item) const;
    // The changes the copy at localPath lacked are in it now, or the server no longer holds them.
    void NoteChangesMerged(uint64_t itemId, const QString& localPath);
    // The item was renamed on the server within its folder: the record of its copy follows the name,
    // and remembers where the copy stays until the user moves it. A file already there is the copy,
    // moved first, only where it holds what the record says the copy holds and no file is left where
    // the record knew the copy (the old name, or where it stayed at an earlier rename); any other is
    // not the copy, which the user has yet to move, and the record stays as it is.
    void NoteRenamed(uint64_t itemId, const QString& oldName, const QString& newName);
    // A replacement of the copy at localPath noted before (NoteNewestComing, NoteMergeResult) failed
    // or did not happen: the record follows what the copy holds now (see the class comment).
    void SettleCopy(uint64_t itemId, const QString& localPath);

    // How this operation's options compare a copy with a version: by content (a check out keeps a copy
    // in place of a version only when it holds that version's bytes) or by time (the default here:
    // a copy may have been kept for its date alone).
    void SetComparedByContent(bool byContent) { m_comparedByContent = byContent; }

    // Writes the changes noted so far; false when the file could not be written (a line says so).
    bool Save();
    // As above, but false with the text of the failure instead of the line.
    bool Save(QString& message);

    // The digest of the file at path; none when it cannot be read.
    static std::optional<DigestBytes> CopyDigest(const QString& path);
    // Whether the file at path holds the bytes whose digest is given; false when it cannot be read.
    static bool CopyHolds(const QString& path, const DigestBytes& digest);

private:
    void Note(const std::function<void(CWorkingCopyBases::Records&)>& change);
    // Every replacement a client noted and never settled (it died, or its write failed) that the
    // copy shows the end of.
    void SettleLeftReplacements();
    // The pending replacement of record (of itemId) settled by what its copy holds now, when that is
    // the result or the bytes from before.
    void SettlePending(uint64_t itemId, const CWorkingCopyBase& record);
    // The record knows the item's copy in the folder of localPath under another name (where a rename
    // the copy did not follow left it). The folder's control file has one entry per item, whatever
    // its copy's name: the entry then speaks of that copy, and proves nothing of a file at localPath.
    static bool KnowsCopyBeside(const CWorkingCopyBase& record, const QString& localPath);
    // The record speaks of the copy at localPath, left by a check out that ended without a check in.
    static bool IsLeftCopy(const CWorkingCopyBase& record, const QString& localPath);
    // The regular file at path holds what record says its copy holds (its base, what its check in
    // sent, or either side of a replacement noted for it).
    static bool HoldsRecordedCopy(const CWorkingCopyBase& record, const QString& path);
    // Notes that the server's newest version is about to replace the copy, which holds content with
    // the digest before (none: no file), by content with the digest result.
    void NoteReplacing(const COperationItem& item, uint64_t checkedOutVersion,
        const std::optional<DigestBytes>& before, const DigestBytes& result);
    // Where the check out of item's copy started, by the server's word or else the record's; 0 when
    // the copy has no record of it here (or the record is of another copy).
    uint64_t CheckedOutVersionOf(const COperationItem& item) const;
    // The changes noted so far, in one locked write; false with the reason when it failed.
    bool WriteChanges(QString& reason);
    // The version the record says the copy is based on now (after a merge that was about to replace
    // it: by what the copy holds); none when it is not known by content.
    std::optional<CKnownVersion> RecordedBase(const CWorkingCopyBase& record, const QString& localPath) const;
    // Without a record by content of the copy at item's local path: the base is the newest version
    // when the client's own control file proves it (see the class comment), else unknown. Returns 0,
    // or the code of the history request that failed or was cancelled (message holds its text).
    int ResolveWithoutRecord(const COperationItem& item, bool newest, CMergeBase& base, QString& message);
    // A check in whose answer was lost made the version made, which the server still holds as sent:
    // the copy is based on it (unless the record names a later base), and the server's check out
    // starts where item says.
    void NoteSentVersionFound(const COperationItem& item, const CKnownVersion& made);
    // The version a check in of the record's copy whose answer was lost made, where the server
    // (whose newest is item's version and digest) holds it; none when it made none or the server no
    // longer holds it as sent.
    int FindSentVersion(const COperationItem& item, const CWorkingCopyBase& record,
        std::optional<CKnownVersion>& made, QString& message);
    // The details of the versions the rows name; a failed or cancelled request writes its line.
    int AskVersions(CItemVersionRecordArray& rows, QString& message);
    // Whether the server's version of that number still has the recorded digest.
    int StillOnServer(const COperationItem& item, const CKnownVersion& base, bool& same, QString& message);

    COperationClient& m_client;
    CWorkingCopyBases m_file;
    bool m_recordsRead = false; // false: the file is there but could not be read
    bool m_comparedByContent = false;
    CWorkingCopyBases::Records m_records;
    std::vector<std::function<void(CWorkingCopyBases::Records&)>> m_changes;
};
