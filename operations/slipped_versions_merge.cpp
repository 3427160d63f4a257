/*
 * Repairs a check in that went out while other people's versions were being made, so that their
 * changes are not lost from the newest version. Each round proves the versions by digest, fetches
 * the sent body's base and the newest slipped version, merges them with the working copy and
 * checks the result in again. The new version then becomes the round's subject, because more check
 * ins may have slipped in under it. CMergeBases is told of every check out, sending and answer, so
 * its record keeps matching the copy. When a round fails, a note can be left there, which
 * MergeChangesLacking reads at a later check in to finish the merge first.
 */
#include "operations/slipped_versions_merge.h"

#include "connection/transport_result.h"
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

#include <algorithm>
#include <functional>
#include <optional>

using CheckInRun::FailItem;

// Expects a sent for which VersionsSlippedIn holds, since the first round does not test it. Take a
// body based on version 5 that became version 8: versions 6 and 7 slipped in. The round merges 7
// against 5 into the copy and sends the result. If that becomes 9, nothing lies between 8 and 9
// and the run ends; if it becomes 10, version 9 slipped in and another round starts.
bool CSlippedVersionsMerge::Run(CSentVersion sent, CCheckInAnswer& answer)
{
    // A check in releases the file unless the user chose to keep it checked out, so this option
    // also tells the state the first check in left behind.
    m_checkedOut = m_options.keepCheckedOut;
    for (int round = 0; round < kRounds; ++round) {
        QString why;
        bool merged = false;
        if (!MergeSlipped(sent, merged, why)) {
            // Left checked out, so that the user can merge and check in again.
            QString ignored;
            // The second reason goes into a string of its own, so that a failed check out cannot
            // replace the merge's reason in the line the user reads. A cancelled run sends no
            // further request.
            if (!m_checkedOut && !m_client.IsCanceled())
                CheckOutAgain(sent, ignored);
            return Fail(sent, why);
        }
        // answer stays as the caller passed it here, because no further version was made in this
        // round.
        if (!merged)
            return true; // what was sent holds their changes already
        // The check out comes after the merge, so a file is not locked again when the merge turns
        // out to add nothing.
        if (!m_checkedOut && !CheckOutAgain(sent, why))
            return Fail(sent, why);
        // Taken once, after the merge: this digest goes into the record before sending and becomes
        // sent.sent, which the next round compares the copy with.
        const std::optional<DigestBytes> result = CMergeBases::CopyDigest(m_item.localPath);
        if (!result)
            return Fail(sent, QStringLiteral("the merge result could not be read to be sent"));
        if (!CheckInAgain(sent, *result, answer, why))
            return Fail(sent, why);
        // Must be written before sent is replaced below, as SlippedText names the versions of the
        // round just finished.
        m_client.OutputStatusLine(QStringLiteral("%1: %2 checked in by someone else while your check in "
                                                 "was on its way; merged into what you sent, checked in "
                                                 "again as version %3")
                                      .arg(m_item.serverPath, SlippedText(sent))
                                      .arg(answer.row.newVersion),
            1);
        // The version made last is the base of the new body: after over 5 and made 8, a check in
        // that gives 9 leaves over 8 and made 9.
        sent = CSentVersion {sent.made, sent.sent, answer.row.newVersion, *result};
        m_checkedOut = m_options.keepCheckedOut;
        // The merge result is now itself what was sent, so a later failure has to describe the
        // copy that way.
        m_mergedCopy = false;
        if (!VersionsSlippedIn(sent))
            return true;
    }
    // Reached when the last allowed round was also overtaken. m_slippedUnder still holds the
    // earlier made version, so Fail writes no note about versions that were not confirmed.
    return Fail(sent, QStringLiteral("others kept checking in while it was merged"));
}

// Works in the order prove, fetch, merge, compare. The working copy is not touched until the
// server has confirmed the versions and the copy is known to hold the sent bytes.
bool CSlippedVersionsMerge::MergeSlipped(const CSentVersion& sent, bool& merged, QString& why)
{
    merged = false;
    if (m_client.IsCanceled() || m_client.KeptSuccessAfterCancel()) {
        why = OperationText::Canceled();
        return false;
    }
    if (!ConfirmVersions(sent, why))
        return false;
    // Edits saved since the sending would otherwise be merged and checked in although the user
    // never sent them.
    if (!CMergeBases::CopyHolds(m_item.localPath, sent.sent)) {
        why = QStringLiteral("%1 was changed after it was sent").arg(m_item.localPath);
        return false;
    }
    // Cannot wrap below zero: a slipped version means made is at least over + 2, so theirs is also
    // above over.
    const uint64_t theirs = sent.made - 1;
    CWorkingCopyMerge::Files files;
    files.workingCopy = m_item.localPath;
    files.theirsLabel = QStringLiteral("%1 Version : %2").arg(m_item.serverPath).arg(theirs);
    files.itemName = m_item.serverPath;
    files.binary = m_item.fileType == 0;
    files.baseKnown = true;
    files.theirsVersion = theirs;
    // Without a check out no hooks are set here; CheckOutAgain notes the copy's base once the
    // merge is done.
    if (m_checkedOut) {
        // The merged copy holds the version made and the slipped changes: it is based on the
        // version made, as the copy that holds what was sent is.
        COperationItem made = m_item;
        // A changed copy of the item, captured by value, since this block ends before the merge
        // calls the hook. m_item keeps its own version and digest.
        made.version = sent.made;
        made.digest = sent.sent;
        files.beforeReplace
            = [this, made](const DigestBytes& before, const DigestBytes& result, QString& error) {
                  return m_bases.NoteMergeResult(made, before, result, error);
              };
        files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(m_bases));
    }
    QString text;
    int code = CheckInRun::MakeMergeFiles(m_client, m_options.position, files, text);
    if (code != 0) {
        why = text;
        return false;
    }
    // over and theirs differ in a slipped check in, so this gives two rows: theirs first, the
    // common base second.
    CGetCheckInRowArray rows
        = CheckInRun::MergeFetchRows(m_item, m_options.eolStyle, files, theirs, sent.over);
    int cancelled = 0;
    QString message;
    code = m_client.CClientSession::GetFiles(rows, cancelled, message);
    // The request as a whole can succeed while a single row fails; merging then would work with a
    // file that did not arrive.
    const auto failedRow
        = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.result != 0; });
    bool done = false;
    if (code != 0 || cancelled != 0) {
        why = cancelled != 0 ? OperationText::Canceled() : message;
    } else if (failedRow != rows.end()) {
        why = failedRow->message;
    } else {
        const std::optional<DigestBytes> before = CMergeBases::CopyDigest(m_item.localPath);
        done = CWorkingCopyMerge(m_client, m_options.mergeTool).Merge(files, why);
        if (m_checkedOut) {
            // A result noted as about to replace the copy may not have: the record follows the copy.
            m_bases.SettleCopy(m_item.itemId, m_item.localPath);
            m_bases.Save();
        }
        const std::optional<DigestBytes> after = CMergeBases::CopyDigest(m_item.localPath);
        // A merge can succeed and change nothing, for example when both sides made the same edit.
        // If the copy was readable before but not after, the two differ and merged is true; Run
        // then stops when it cannot read the digest.
        merged = done && after != before;
        m_mergedCopy = merged;
    }
    // The branches above set done and why instead of returning, so the temporary files are removed
    // after a failed fetch or merge too.
    COperationClient::ForceDeleteFile(files.theirs);
    COperationClient::ForceDeleteFile(files.base);
    COperationClient::ForceDeleteFile(files.resultCopy);
    return done;
}

// Asks for three versions in one request: for over 5 and made 8 these are 5, 7 and 8. Digests are
// compared as well as numbers, because after a roll back the same number can stand for other
// bytes.
bool CSlippedVersionsMerge::ConfirmVersions(const CSentVersion& sent, QString& why)
{
    CItemVersionRecordArray rows(3);
    const uint64_t versions[] = {sent.over, sent.made - 1, sent.made};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].path = m_item.serverPath;
        rows[i].itemId = m_item.itemId;
        rows[i].version = versions[i];
    }
    // The call fills rows in place. The untouched copy shows whether an answer is about the item
    // and version asked for, and the size test below covers an answer with fewer rows.
    const CItemVersionRecordArray asked = rows;
    int cancelled = 0;
    QString message;
    int code = m_client.GetItemsVersionInfo(rows, cancelled, message);
    if (code != 0 || cancelled != 0) {
        why = cancelled != 0 ? OperationText::Canceled() : message;
        return false;
    }
    const auto answers = [&](size_t i) {
        return i < rows.size() && rows[i].result == 0 && rows[i].itemId == asked[i].itemId
            && rows[i].version == asked[i].version;
    };
    if (!answers(0) || rows[0].digest != sent.overDigest) {
        why = QStringLiteral("version %1, which what you sent was based on, is no longer on the server as "
                             "it was")
                  .arg(sent.over);
        return false;
    }
    // The slipped version has no known digest to compare with, so it only has to be answered; the
    // version made must hold exactly the bytes sent.
    if (!answers(1) || !answers(2) || rows[2].digest != sent.sent) {
        why = QStringLiteral("the server does not show versions %1 and %2 as they were made")
                  .arg(sent.made - 1)
                  .arg(sent.made);
        return false;
    }
    // Set only after all three versions passed. The made version is kept beside it so that Fail
    // can tell this round's finding from an earlier round's.
    m_slipped = CKnownVersion {sent.made - 1, rows[1].digest};
    m_slippedUnder = sent.made;
    return true;
}

bool CSlippedVersionsMerge::CheckOutAgain(const CSentVersion& sent, QString& why)
{
    CCheckOutRowArray rows(1);
    rows[0].serverPath = m_item.serverPath;
    rows[0].itemId = m_item.itemId;
    rows[0].idFlag = m_item.itemId != 0 ? 1 : 0;
    rows[0].localPath = m_item.localPath;
    // No copy is fetched: the local file may already hold the merge result, which a download would
    // replace.
    rows[0].getCopy = 0;
    rows[0].eolStyle = m_options.eolStyle;
    rows[0].machine = m_client.GetComputerName();
    rows[0].size = m_item.size;
    QStringList groups;
    int cancelled = 0;
    QString message;
    const int code = m_client.KeepServerSuccess(
        m_client.CheckOutItems(rows, QString(), 0, groups, cancelled, message), cancelled, message);
    if (code != 0 || cancelled != 0 || rows[0].result != 0) {
        why = QStringLiteral("it could not be checked out again: ")
            + (code != 0 || cancelled != 0 ? message : rows[0].message);
        return false;
    }
    // m_item refers to the caller's item, so the caller sees the new lock state as well.
    m_item.lockStatus = rows[0].lockStatus;
    m_item.checkOutUsers = rows[0].checkOutUsers;
    m_item.checkedOutVersion = rows[0].version;
    // The base is given as the version made with the digest sent, separately from the version the
    // server reports as checked out, which can be newer if someone checked in meanwhile.
    m_bases.NoteCheckedOut(m_item, rows[0].version, CKnownVersion {sent.made, sent.sent});
    m_bases.Save();
    m_checkedOut = true;
    return true;
}

bool CSlippedVersionsMerge::CheckInAgain(
    const CSentVersion& sent, const DigestBytes& result, CCheckInAnswer& answer, QString& why)
{
    CCheckInRowArray rows(1);
    rows[0].serverPath = m_item.serverPath;
    rows[0].itemId = m_item.itemId;
    rows[0].idFlag = m_item.itemId != 0 ? 1 : 0;
    rows[0].localPath = m_item.localPath;
    // Saved before the request goes out, so that if no answer comes back the record still tells
    // which bytes were sent and on which base.
    m_bases.NoteSending(m_item.itemId, m_item.localPath, result, sent.made);
    m_bases.Save();
    int sentFlag = 0;
    QStringList groups;
    std::vector<uint64_t> ids;
    uint64_t checkInTime = 0;
    int cancelled = 0;
    QString message;
    const int code = m_client.KeepServerSuccess(
        m_client.CClientSession::CheckInFiles(rows, m_options.eolStyle, m_options.comment,
            m_options.keepCheckedOut, sentFlag, groups, ids, checkInTime, cancelled, message),
        cancelled, message);
    if (code != 0 || cancelled != 0 || rows[0].result != 0) {
        // Where the request left, the server may have made a version of it: the record finds it.
        if (rows[0].result != 0 || sentFlag == 0)
            m_bases.NoteCheckInAnswer(m_item.itemId, 0, std::nullopt, true);
        why = QStringLiteral("the merge result could not be checked in: ")
            + (code != 0 || cancelled != 0 ? message : rows[0].message);
        return false;
    }
    m_bases.NoteCheckInAnswer(m_item.itemId, rows[0].newVersion, result, m_options.keepCheckedOut);
    m_bases.Save();
    m_item.lockStatus = rows[0].lockStatus;
    m_item.checkOutUsers = rows[0].checkOutUsers;
    // Written only on success: if a later round fails, answer still describes the last check in
    // that went through.
    answer = CCheckInAnswer {rows[0], checkInTime, groups, ids};
    return true;
}

QString CSlippedVersionsMerge::SlippedText(const CSentVersion& sent)
{
    // With over 5, made 7 gives "version 6 was" and made 8 gives "versions 6 to 7 were". The verb
    // belongs to the text because the callers' sentences go on from it.
    return sent.made - sent.over == 2
        ? QStringLiteral("version %1 was").arg(sent.over + 1)
        : QStringLiteral("versions %1 to %2 were").arg(sent.over + 1).arg(sent.made - 1);
}

// Returns false in every case, so that Run can end with it directly. The item gets MergeFailed
// whatever the reason, a cancel included; why carries the difference.
bool CSlippedVersionsMerge::Fail(const CSentVersion& sent, const QString& why)
{
    const QString copy = m_mergedCopy ? QStringLiteral("the merge of both") : QStringLiteral("what you sent");
    const QString state = m_checkedOut
        ? QStringLiteral("Your copy, checked out, holds %1").arg(copy)
        : QStringLiteral("Your copy holds %1, and is not checked out").arg(copy);
    // A copy without the slipped changes keeps a note of them where the server showed them as they
    // were made, so that no later check in sends it without them unasked.
    const bool noted = !m_mergedCopy && m_slipped && m_slippedUnder == sent.made;
    if (noted) {
        // The copy's base is stated only if the copy still holds the sent bytes. After other edits
        // it cannot be proven, and the note is made without one.
        const std::optional<CKnownVersion> base = CMergeBases::CopyHolds(m_item.localPath, sent.sent)
            ? std::optional(CKnownVersion {sent.made, sent.sent})
            : std::nullopt;
        m_bases.NoteChangesLacking(m_item, base, CKnownVersion {sent.over, sent.overDigest}, *m_slipped);
        m_bases.Save();
    }
    FailItem(m_client, m_item, OperationResult::MergeFailed,
        QStringLiteral("%1 checked in by someone else while this check in was on its way, so version "
                       "%2, made of what you sent, does not hold those changes, and they were not merged "
                       "into it: %3. %4: merge version %5 into it and check it in again%6")
            .arg(SlippedText(sent))
            .arg(sent.made)
            .arg(why, state)
            .arg(sent.made - 1)
            .arg(noted ? QStringLiteral(" (its next check in merges that version in first)") : QString()));
    return false;
}

// The later half of the repair: it takes up the pair of versions Fail noted and merges them before
// the copy is sent. Unlike the class it makes no check in itself; the caller goes on with that
// when the result is Merged.
ELackingMerge MergeChangesLacking(COperationClient& client, CMergeBases& bases, COperationItem& item,
    int position, int eolStyle, const QString& mergeTool, QString& message, int& stopCode)
{
    const std::optional<std::pair<CKnownVersion, CKnownVersion>> lacking = bases.ChangesLacking(item);
    if (!lacking)
        return ELackingMerge::Merged;
    const auto [from, theirs] = *lacking;
    // For failures of a request, not of this one file: the error is put on the item and also
    // handed back in stopCode. message is captured by reference, so it must hold the reason before
    // the call.
    const auto stop = [&](int code) {
        item.result = code;
        item.message = message;
        client.OutputStatusLine(message, 0);
        stopCode = code;
        return ELackingMerge::Stop;
    };
    // Both versions as they were when the note was made: a roll back may have taken them.
    CItemVersionRecordArray versions(2);
    const CKnownVersion known[] = {from, theirs};
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].path = item.serverPath;
        versions[i].itemId = item.itemId;
        versions[i].version = known[i].version;
    }
    int cancelled = 0;
    int code = client.GetItemsVersionInfo(versions, cancelled, message);
    // A cancel may come with code 0, which would read as success, so it is given a code of its
    // own.
    if (code != 0 || cancelled != 0)
        return stop(code != 0 ? code : TransportResult::Canceled);
    for (size_t i = 0; i < versions.size(); ++i) {
        if (versions[i].result != 0 || versions[i].itemId != item.itemId
            || versions[i].version != known[i].version || versions[i].digest != known[i].digest) {
            // One version that is gone or differs is enough to drop the note, as the merge would
            // start from other bytes than those noted. Merged here means that nothing is left to
            // merge.
            bases.NoteChangesMerged(item.itemId, item.localPath);
            bases.Save();
            return ELackingMerge::Merged;
        }
    }
    CWorkingCopyMerge::Files files;
    files.workingCopy = item.localPath;
    files.theirsLabel = QStringLiteral("%1 Version : %2").arg(item.serverPath).arg(theirs.version);
    files.itemName = item.serverPath;
    files.binary = item.fileType == 0;
    files.baseKnown = true;
    files.theirsVersion = theirs.version;
    // The result stays based on the version the copy is based on now, the server's newest.
    files.beforeReplace = std::bind_front(&CMergeBases::NoteMergeResult, std::ref(bases), std::cref(item));
    files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(bases));
    const QString missing
        = QStringLiteral("version %1 was checked in by someone else while an earlier check in "
                         "of your copy was on its way, and your copy does not hold its "
                         "changes yet")
              .arg(theirs.version);
    QString text;
    code = CheckInRun::MakeMergeFiles(client, position, files, text);
    if (code != 0) {
        FailItem(client, item, code, text);
        return ELackingMerge::ItemFailed;
    }
    CGetCheckInRowArray rows
        = CheckInRun::MergeFetchRows(item, eolStyle, files, theirs.version, from.version);
    code = client.CClientSession::GetFiles(rows, cancelled, message);
    // Starts as success and is lowered by the failing branches, none of which return, so that the
    // temporary files are deleted below.
    ELackingMerge step = ELackingMerge::Merged;
    const auto failedRow
        = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.result != 0; });
    if (code != 0 || cancelled != 0) {
        step = stop(code != 0 ? code : TransportResult::Canceled);
    } else if (failedRow != rows.end()) {
        FailItem(
            client, item, OperationResult::MergeFailed, missing + QStringLiteral(": ") + failedRow->message);
        step = ELackingMerge::ItemFailed;
    } else if (!CWorkingCopyMerge(client, mergeTool).Merge(files, text)) {
        FailItem(client, item, OperationResult::MergeFailed,
            missing + QStringLiteral(": ") + text
                + QStringLiteral(". Merge version %1 into it and check it in again").arg(theirs.version));
        // A result noted as about to replace the copy may not have: the record follows the copy.
        bases.SettleCopy(item.itemId, item.localPath);
        bases.Save();
        step = ELackingMerge::ItemFailed;
    } else {
        // Both changes to the record are saved together, and only after a finished merge. The
        // failing branches leave the note in place, so the next check in tries again.
        bases.NoteNewestWritten(item);
        bases.NoteChangesMerged(item.itemId, item.localPath);
        bases.Save();
        client.OutputStatusLine(
            QStringLiteral("%1: the changes of version %2, checked in by someone else while "
                           "an earlier check in was on its way, were merged into your copy")
                .arg(item.serverPath)
                .arg(theirs.version),
            1);
    }
    COperationClient::ForceDeleteFile(files.theirs);
    COperationClient::ForceDeleteFile(files.base);
    COperationClient::ForceDeleteFile(files.resultCopy);
    return step;
}

namespace CheckInRun {

namespace {

QString CheckingInLine(const COperationItem& item, const QString& text)
{
    return QStringLiteral("Checking in ") + item.serverPath + QStringLiteral(" ... : ") + text;
}

} // namespace

void FailItem(COperationClient& client, COperationItem& item, int code, const QString& text)
{
    item.result = code;
    item.message = CheckingInLine(item, text);
    client.OutputStatusLine(item.message, 0);
}

// Stops at the first name that fails and leaves the later paths unset. On success text holds the
// completion text, so it is a reason only when the code is not 0. The numbers 0 to 2 become part
// of the file names.
int MakeMergeFiles(COperationClient& client, int position, CWorkingCopyMerge::Files& files, QString& text)
{
    int code = client.MakeTempFileName(QStringLiteral("CheckinMergeFile1"), 0, position, files.theirs, text);
    if (code == 0)
        code = client.MakeTempFileName(QStringLiteral("CheckinMergeFile2"), 1, position, files.base, text);
    if (code == 0)
        code = client.MakeTempFileName(
            QStringLiteral("CheckinMergeFile3"), 2, position, files.resultCopy, text);
    return code;
}

CGetCheckInRowArray MergeFetchRows(const COperationItem& item, int eolStyle,
    const CWorkingCopyMerge::Files& files, uint64_t theirs, uint64_t base)
{
    // For theirs 7, a base of 5 gives two rows. A base of 0 or 7 gives one, and nothing is then
    // fetched into files.base.
    CGetCheckInRowArray rows(base != 0 && base != theirs ? 2 : 1);
    for (CGetCheckInRow& row : rows) {
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        row.idFlag = item.itemId != 0 ? 1 : 0;
        row.eolStyle = eolStyle;
        row.fileType = item.fileType;
        // The merge program reads them from disk: memory would only hold them on their way there.
        row.bodyOnDisk = true;
    }
    rows[0].localPath = files.theirs;
    rows[0].version = theirs;
    if (rows.size() == 2) {
        rows[1].localPath = files.base;
        rows[1].version = base;
        // One line per merged file: the version fetched to merge says it arrived, the base does not.
        rows[1].quiet = true;
    }
    return rows;
}

} // namespace CheckInRun
