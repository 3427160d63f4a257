#pragma once

#include "connection/file_request_records.h"
#include "connection/request_records.h"
#include "foundation/digest_bytes.h"
#include "operations/merge_bases.h"
#include "operations/working_copy_merge.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class COperationClient;
struct COperationItem;

// A check in's body and the versions around it: the version it was based on (the version merged
// with, or the copy's base where nothing was merged), with the server's digest of it as the run found
// it, the version the server made of it, and the digest of what was sent.
struct CSentVersion
{
    uint64_t over = 0;
    DigestBytes overDigest {};
    uint64_t made = 0;
    DigestBytes sent {};
};

// The check-in request names no base, so the server makes its new version of the body whatever came
// in between: a version made above the one right after the body's base means that others' check ins
// (a colleague's, the user's other client's, one through a shared copy's path) slipped in between,
// and the new version does not hold their changes.
inline bool VersionsSlippedIn(const CSentVersion& sent)
{
    return sent.over != 0 && sent.made > sent.over + 1;
}

// What the server answered to the last check in of a file.
struct CCheckInAnswer
{
    CCheckInRow row;
    uint64_t checkInTime = 0;
    QStringList groups;
    std::vector<uint64_t> ids;
};

// Merges the changes of versions that slipped in under a check in into what it sent, and checks the
// result in again, until the server's newest version holds both (or a round finds nothing slipped).
// The merge starts from the version the sent body was based on, proven by the server's digest of it,
// with the newest of the slipped versions as theirs and the working copy, which must still hold the
// body sent, as yours; the user's merge settings apply as on any merge before a check in. Where the
// check in released the file, it is checked out again (keeping the copy) before the result is sent,
// and the check in keeps the user's choice. The merged copy is based on the version the check in
// made (it holds that version's bytes and the slipped changes), which is what its record says.
// Where this cannot be done without the user (a conflict, a merge not completed, a Cancel, a request
// refused or failed), the file fails with a line that says what happened: the copy keeps what was
// sent or the merge result, writable and checked out where that could be done, its record true.
// A copy left without the slipped changes, where the server showed them as they were made, keeps a
// note of them in its record (CMergeBases::NoteChangesLacking), so that its next check in merges
// them in before it sends it (MergeChangesLacking) and never sends it without them unasked.
//
// Lives for one file of one check in, on the operation's worker thread, and asks the user only
// through the merge (CWorkingCopyMerge, which reaches the UI through the session's prompter). Its
// requests go out on the operation's session; every one that fails or is cancelled ends the repair
// with the file failed (OperationResult::MergeFailed) and a line that names the version whose
// changes the newest version lacks, never with a false success. The records of the copy's base are
// noted through the check in's CMergeBases and saved before each request that could change what the
// copy is based on.
class CSlippedVersionsMerge
{
public:
    struct Options
    {
        int position; // of the item, for the temporary file names
        int eolStyle;
        QString mergeTool;
        QString comment;
        bool keepCheckedOut;
    };

    CSlippedVersionsMerge(COperationClient& client, CMergeBases& bases, COperationItem& item, Options options)
        : m_client(client)
        , m_bases(bases)
        , m_item(item)
        , m_options(std::move(options))
    { }

    // True when the newest version the check ins made holds the slipped changes (answer: the last
    // check in's); false with the item's result and message set and its line written.
    bool Run(CSentVersion sent, CCheckInAnswer& answer);

private:
    static constexpr int kRounds = 3;

    // The slipped versions' changes merged into the copy; merged false where the result is what was
    // sent. False with the reason where that could not be done.
    bool MergeSlipped(const CSentVersion& sent, bool& merged, QString& why);

    // The server still holds the version the body was based on as it was (a roll back gives numbers
    // out again), and the version made holds what was sent.
    bool ConfirmVersions(const CSentVersion& sent, QString& why);

    // The check in released the file: it is checked out again, keeping the copy, based on the
    // version made.
    bool CheckOutAgain(const CSentVersion& sent, QString& why);

    bool CheckInAgain(
        const CSentVersion& sent, const DigestBytes& result, CCheckInAnswer& answer, QString& why);

    static QString SlippedText(const CSentVersion& sent);

    bool Fail(const CSentVersion& sent, const QString& why);

    COperationClient& m_client;
    CMergeBases& m_bases;
    COperationItem& m_item;
    Options m_options;
    bool m_checkedOut = false;
    bool m_mergedCopy = false;
    // The newest slipped version as the server showed it, and the version made over it.
    std::optional<CKnownVersion> m_slipped;
    uint64_t m_slippedUnder = 0;
};

// What became of the changes a copy lacked at a check in of it (CMergeBases::ChangesLacking).
enum class ELackingMerge { Merged, ItemFailed, Stop };

// Before a check in sends a copy that lacks the changes of versions that slipped in under an earlier
// check in of it (their merge then was declined or could not finish): they are merged into the copy
// from the version that check in's body was based on, with the newest of them as theirs, under the
// user's merge settings as any merge before a check in; the copy stays based on the version it was
// (item's: the server's newest, which the run has merged in already). Nothing is asked of the server
// for a copy that lacks nothing. Merged where nothing lacks, where the merge was made, or where the
// server no longer holds those versions as they were (a roll back took them); ItemFailed with the
// item's line written where the merge failed or was not completed, the note kept for the next check
// in; Stop (stopCode, message) where a request failed or was cancelled.
ELackingMerge MergeChangesLacking(COperationClient& client, CMergeBases& bases, COperationItem& item,
    int position, int eolStyle, const QString& mergeTool, QString& message, int& stopCode);

// What a check in shares with the merges it makes (the merge before it and the one above).
namespace CheckInRun {

// The file's row fails with code, and its line (with the file named) is written.
void FailItem(COperationClient& client, COperationItem& item, int code, const QString& text);

// The temporary files of a merge before a check in: theirs, the common version and the result.
int MakeMergeFiles(COperationClient& client, int position, CWorkingCopyMerge::Files& files, QString& text);

// The rows that fetch the item's version theirs into files.theirs and, where base is another version
// (not 0, not theirs), base into files.base, to disk, where the merge program reads them.
CGetCheckInRowArray MergeFetchRows(const COperationItem& item, int eolStyle,
    const CWorkingCopyMerge::Files& files, uint64_t theirs, uint64_t base);

} // namespace CheckInRun
