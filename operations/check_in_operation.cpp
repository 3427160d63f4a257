// Check in: the items' check outs are verified, newer server versions merged into the local copies,
// unchanged files undone or checked in as the answers say, and the rest sent as new versions; the
// local files, the directory cache and the folders' control files follow.
#include "connection/transport_result.h"
#include "foundation/completed_message.h"
#include "foundation/kv_exception.h"
#include "foundation/md5_digest.h"
#include "operations/external_tools.h"
#include "operations/item_run_steps.h"
#include "operations/local_path_confinement.h"
#include "operations/local_path_routines.h"
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/shared_copy_ids.h"
#include "operations/unknown_base_common_version.h"
#include "operations/working_copy_merge.h"
#include "workspace/client_options.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>

namespace {

constexpr int kNotCheckedOutByYou = 30019;
constexpr int kNotCheckedOut = 30027;
constexpr int kCancelled = 30016;

// One question's answer and its apply-to-all flag for the length of one run.
struct QuestionState
{
    int answer = Answer::NotDecided;
    int applyToAll = 0;
};

// What the checks decided for one item.
enum class Placement { Failed, CheckIn, CheckInUnchanged, Undo, LeaveAlone, StopCancelled };

QString CheckingInLine(const COperationItem& item, const QString& text)
{
    return QStringLiteral("Checking in ") + item.serverPath + QStringLiteral(" ... : ") + text;
}

// A run that stops leaves no file it did not check in with a row that reads as done: each takes the
// code that stopped the run and its reason. Returns code.
int StopRun(COperationItemArray& items, int code, const QString& reason)
{
    return MarkUnfinishedItems(items, code,
        reason.isEmpty() ? QStringLiteral("Not checked in: the check in stopped before this file") : reason);
}

// The done flag of a check in's rows says whether the server took the file as a new version, so
// that what follows a check in (the deploy) acts on those files alone.
void MarkCheckedInRows(const std::vector<bool>& checkedIn, COperationResultArray& rows)
{
    for (size_t i = 0; i < rows.size() && i < checkedIn.size(); ++i)
        rows[i].done = checkedIn[i] ? 1 : 0;
}

void FailItem(COperationClient& client, COperationItem& item, int code, const QString& text)
{
    item.result = code;
    item.message = CheckingInLine(item, text);
    client.OutputStatusLine(item.message, 0);
}

// A location question (mode 0: another project, 1: another place). True to go on with the item.
bool AskLocation(COperationClient& client, QuestionState& state, const QString& text, int mode)
{
    if (state.answer == Answer::NotDecided)
        client.AskCheckOutLocation(state.answer, state.applyToAll, text, mode);
    int answer = state.answer;
    if (answer == Answer::Cancelled) {
        state.applyToAll = 1;
        answer = Answer::No;
    }
    if (state.applyToAll == 0)
        state.answer = Answer::NotDecided;
    else
        state.answer = answer;
    return answer == Answer::Yes;
}

// Servers record the place of a check out as the file's path or as its folder.
bool IsSameCheckOutPlace(const COperationItem& item)
{
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(item.localPath, folder, name);
    return item.checkOutFolder.compare(item.localPath, Qt::CaseInsensitive) == 0
        || item.checkOutFolder.compare(folder, Qt::CaseInsensitive) == 0;
}

// What the merge before a check in needs besides the item.
struct CMergeVersions
{
    int position; // of the item, for the temporary file names
    CMergeBase base;
    int eolStyle;
    QString mergeTool;
};

enum class EMergeStep { Merged, ItemFailed, Stop };

// The working copy holds the server's newest version byte for byte: whatever it was based on, there
// is nothing to merge.
bool HoldsVersion(const COperationItem& item)
{
    DigestBytes digest {};
    try {
        CMD5Digest::DigestFileOnce(item.localPath, digest);
    } catch (const CKVException&) {
        return false;
    }
    return digest == item.digest;
}

// The server's newest version merged into the local copy over the version the copy is based on, or,
// where that is not known, by the user in the merge program, from a version both sides descend from.
// Stop (with stopCode) when a request for the versions failed or was cancelled; ItemFailed when this
// item alone failed (its line written, the local copy as it was).
// The temporary files of a merge before a check in: theirs, the common version and the result.
int MakeCheckInMergeFiles(
    COperationClient& client, int position, CWorkingCopyMerge::Files& files, QString& text)
{
    int code = client.MakeTempFileName(QStringLiteral("CheckinMergeFile1"), 0, position, files.theirs, text);
    if (code == 0)
        code = client.MakeTempFileName(QStringLiteral("CheckinMergeFile2"), 1, position, files.base, text);
    if (code == 0)
        code = client.MakeTempFileName(
            QStringLiteral("CheckinMergeFile3"), 2, position, files.resultCopy, text);
    return code;
}

EMergeStep MergeNewerVersion(COperationClient& client, CMergeBases& bases, COperationItem& item,
    const CMergeVersions& versions, int& cancelled, QString& message, int& stopCode)
{
    CWorkingCopyMerge::Files files;
    files.workingCopy = item.localPath;
    files.theirsLabel = QStringLiteral("%1 Version : %2").arg(item.serverPath).arg(item.version);
    files.itemName = item.serverPath;
    files.binary = item.fileType == 0;
    files.baseKnown = versions.base.kind == CMergeBase::EKind::Older;
    files.theirsVersion = item.version;
    if (!files.baseKnown) {
        const std::optional<CKnownVersion> proven = bases.ProvenBase(item);
        if (const int code = UnknownBaseCommonVersion::Find(
                client, item, proven ? proven->version : 0, files.commonVersion, message);
            code != 0) {
            item.result = code;
            item.message = message;
            stopCode = code;
            return EMergeStep::Stop;
        }
    }
    const uint64_t baseVersion = files.baseKnown ? versions.base.version : files.commonVersion;
    // Noted before the result replaces the copy, so that a kill at any point leaves a record that
    // matches the copy.
    files.beforeReplace = std::bind_front(&CMergeBases::NoteMergeResult, std::ref(bases), std::cref(item));
    files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(bases));
    QString text;
    int code = MakeCheckInMergeFiles(client, versions.position, files, text);
    if (code != 0) {
        FailItem(client, item, code, text);
        return EMergeStep::ItemFailed;
    }
    // A common version that is theirs, or none, is made of what is fetched.
    CGetCheckInRowArray rows(baseVersion != 0 && baseVersion != item.version ? 2 : 1);
    for (CGetCheckInRow& row : rows) {
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        row.idFlag = item.itemId != 0 ? 1 : 0;
        row.eolStyle = versions.eolStyle;
        row.fileType = item.fileType;
        // The merge program reads them from disk: memory would only hold them on their way there.
        row.bodyOnDisk = true;
    }
    rows[0].localPath = files.theirs;
    rows[0].version = item.version;
    if (rows.size() == 2) {
        rows[1].localPath = files.base;
        rows[1].version = baseVersion;
        // One line per merged file: the version fetched to merge says it arrived, the base does not.
        rows[1].quiet = true;
    }
    int getCancelled = 0;
    code = client.CClientSession::GetFiles(rows, getCancelled, message);
    EMergeStep step = EMergeStep::Merged;
    const auto failedRow
        = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.result != 0; });
    if (code != 0 || getCancelled != 0) {
        // A cancel the request noticed with its success is still a stop: this file was not checked in.
        if (code == 0)
            code = TransportResult::Canceled;
        item.result = code;
        item.message = message;
        client.OutputStatusLine(message, 0);
        cancelled = getCancelled;
        stopCode = code;
        step = EMergeStep::Stop;
    } else if (failedRow != rows.end()) {
        FailItem(client, item, OperationResult::MergeFailed, failedRow->message);
        step = EMergeStep::ItemFailed;
    } else if (!CWorkingCopyMerge(client, versions.mergeTool).Merge(files, text)) {
        FailItem(client, item, OperationResult::MergeFailed, text);
        // A result noted as about to replace the copy may not have: the record follows the copy.
        bases.SettleCopy(item.itemId, item.localPath);
        bases.Save();
        step = EMergeStep::ItemFailed;
    } else {
        // The copy holds the newest version now, whatever becomes of the check in; written before
        // the run goes on, so that an edit after a kill is known to be based on it.
        bases.NoteNewestWritten(item);
        bases.Save();
    }
    COperationClient::ForceDeleteFile(files.theirs);
    COperationClient::ForceDeleteFile(files.base);
    COperationClient::ForceDeleteFile(files.resultCopy);
    return step;
}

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
bool VersionsSlippedIn(const CSentVersion& sent)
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
    bool Run(CSentVersion sent, CCheckInAnswer& answer)
    {
        m_checkedOut = m_options.keepCheckedOut;
        for (int round = 0; round < kRounds; ++round) {
            QString why;
            bool merged = false;
            if (!MergeSlipped(sent, merged, why)) {
                // Left checked out, so that the user can merge and check in again.
                QString ignored;
                if (!m_checkedOut && !m_client.IsCanceled())
                    CheckOutAgain(sent, ignored);
                return Fail(sent, why);
            }
            if (!merged)
                return true; // what was sent holds their changes already
            if (!m_checkedOut && !CheckOutAgain(sent, why))
                return Fail(sent, why);
            const std::optional<DigestBytes> result = CMergeBases::CopyDigest(m_item.localPath);
            if (!result)
                return Fail(sent, QStringLiteral("the merge result could not be read to be sent"));
            if (!CheckInAgain(sent, *result, answer, why))
                return Fail(sent, why);
            m_client.OutputStatusLine(QStringLiteral("%1: %2 checked in by someone else while your check in "
                                                     "was on its way; merged into what you sent, checked in "
                                                     "again as version %3")
                                          .arg(m_item.serverPath, SlippedText(sent))
                                          .arg(answer.row.newVersion),
                1);
            sent = CSentVersion {sent.made, sent.sent, answer.row.newVersion, *result};
            m_checkedOut = m_options.keepCheckedOut;
            m_mergedCopy = false;
            if (!VersionsSlippedIn(sent))
                return true;
        }
        return Fail(sent, QStringLiteral("others kept checking in while it was merged"));
    }

private:
    static constexpr int kRounds = 3;

    // The slipped versions' changes merged into the copy; merged false where the result is what was
    // sent. False with the reason where that could not be done.
    bool MergeSlipped(const CSentVersion& sent, bool& merged, QString& why)
    {
        merged = false;
        if (m_client.IsCanceled() || m_client.KeptSuccessAfterCancel()) {
            why = OperationText::Canceled();
            return false;
        }
        if (!ConfirmVersions(sent, why))
            return false;
        if (!CMergeBases::CopyHolds(m_item.localPath, sent.sent)) {
            why = QStringLiteral("%1 was changed after it was sent").arg(m_item.localPath);
            return false;
        }
        const uint64_t theirs = sent.made - 1;
        CWorkingCopyMerge::Files files;
        files.workingCopy = m_item.localPath;
        files.theirsLabel = QStringLiteral("%1 Version : %2").arg(m_item.serverPath).arg(theirs);
        files.itemName = m_item.serverPath;
        files.binary = m_item.fileType == 0;
        files.baseKnown = true;
        files.theirsVersion = theirs;
        if (m_checkedOut) {
            // The merged copy holds the version made and the slipped changes: it is based on the
            // version made, as the copy that holds what was sent is.
            COperationItem made = m_item;
            made.version = sent.made;
            made.digest = sent.sent;
            files.beforeReplace
                = [this, made](const DigestBytes& before, const DigestBytes& result, QString& error) {
                      return m_bases.NoteMergeResult(made, before, result, error);
                  };
            files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(m_bases));
        }
        QString text;
        int code = MakeCheckInMergeFiles(m_client, m_options.position, files, text);
        if (code != 0) {
            why = text;
            return false;
        }
        CGetCheckInRowArray rows(2);
        for (CGetCheckInRow& row : rows) {
            row.serverPath = m_item.serverPath;
            row.itemId = m_item.itemId;
            row.idFlag = m_item.itemId != 0 ? 1 : 0;
            row.eolStyle = m_options.eolStyle;
            row.fileType = m_item.fileType;
            row.bodyOnDisk = true;
        }
        rows[0].localPath = files.theirs;
        rows[0].version = theirs;
        rows[1].localPath = files.base;
        rows[1].version = sent.over;
        rows[1].quiet = true;
        int cancelled = 0;
        QString message;
        code = m_client.CClientSession::GetFiles(rows, cancelled, message);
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
            merged = done && after != before;
            m_mergedCopy = merged;
        }
        COperationClient::ForceDeleteFile(files.theirs);
        COperationClient::ForceDeleteFile(files.base);
        COperationClient::ForceDeleteFile(files.resultCopy);
        return done;
    }

    // The server still holds the version the body was based on as it was (a roll back gives numbers
    // out again), and the version made holds what was sent.
    bool ConfirmVersions(const CSentVersion& sent, QString& why)
    {
        CItemVersionRecordArray rows(3);
        const uint64_t versions[] = {sent.over, sent.made - 1, sent.made};
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].path = m_item.serverPath;
            rows[i].itemId = m_item.itemId;
            rows[i].version = versions[i];
        }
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
            why = QStringLiteral(
                "version %1, which what you sent was based on, is no longer on the server as "
                "it was")
                      .arg(sent.over);
            return false;
        }
        if (!answers(1) || !answers(2) || rows[2].digest != sent.sent) {
            why = QStringLiteral("the server does not show versions %1 and %2 as they were made")
                      .arg(sent.made - 1)
                      .arg(sent.made);
            return false;
        }
        return true;
    }

    // The check in released the file: it is checked out again, keeping the copy, based on the
    // version made.
    bool CheckOutAgain(const CSentVersion& sent, QString& why)
    {
        CCheckOutRowArray rows(1);
        rows[0].serverPath = m_item.serverPath;
        rows[0].itemId = m_item.itemId;
        rows[0].idFlag = m_item.itemId != 0 ? 1 : 0;
        rows[0].localPath = m_item.localPath;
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
        m_item.lockStatus = rows[0].lockStatus;
        m_item.checkOutUsers = rows[0].checkOutUsers;
        m_item.checkedOutVersion = rows[0].version;
        m_bases.NoteCheckedOut(m_item, rows[0].version, CKnownVersion {sent.made, sent.sent});
        m_bases.Save();
        m_checkedOut = true;
        return true;
    }

    bool CheckInAgain(
        const CSentVersion& sent, const DigestBytes& result, CCheckInAnswer& answer, QString& why)
    {
        CCheckInRowArray rows(1);
        rows[0].serverPath = m_item.serverPath;
        rows[0].itemId = m_item.itemId;
        rows[0].idFlag = m_item.itemId != 0 ? 1 : 0;
        rows[0].localPath = m_item.localPath;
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
        answer = CCheckInAnswer {rows[0], checkInTime, groups, ids};
        return true;
    }

    static QString SlippedText(const CSentVersion& sent)
    {
        return sent.made - sent.over == 2
            ? QStringLiteral("version %1 was").arg(sent.over + 1)
            : QStringLiteral("versions %1 to %2 were").arg(sent.over + 1).arg(sent.made - 1);
    }

    bool Fail(const CSentVersion& sent, const QString& why)
    {
        const QString copy
            = m_mergedCopy ? QStringLiteral("the merge of both") : QStringLiteral("what you sent");
        const QString state = m_checkedOut
            ? QStringLiteral("Your copy, checked out, holds %1").arg(copy)
            : QStringLiteral("Your copy holds %1, and is not checked out").arg(copy);
        FailItem(m_client, m_item, OperationResult::MergeFailed,
            QStringLiteral("%1 checked in by someone else while this check in was on its way, so version "
                           "%2, made of what you sent, does not hold those changes, and they were not merged "
                           "into it: %3. %4: merge version %5 into it and check it in again")
                .arg(SlippedText(sent))
                .arg(sent.made)
                .arg(why, state)
                .arg(sent.made - 1));
        return false;
    }

    COperationClient& m_client;
    CMergeBases& m_bases;
    COperationItem& m_item;
    Options m_options;
    bool m_checkedOut = false;
    bool m_mergedCopy = false;
};

// Before the check in is sent: what each changed file sends, so that a version made of it is known
// for the user's own when the answer never comes. Returns, per row, the digest of what the new
// version holds when it is known.
std::vector<std::optional<DigestBytes>> NoteSending(
    CMergeBases& bases, const CCheckInRowArray& rows, const COperationItemArray& items)
{
    std::vector<std::optional<DigestBytes>> digests(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const CCheckInRow& row = rows[r];
        if (row.unchanged != 0) {
            // The server makes the new version of its own newest one.
            digests[r] = items[r].digest;
            continue;
        }
        DigestBytes digest {};
        try {
            CMD5Digest::DigestFileOnce(row.localPath, digest);
        } catch (const CKVException&) {
            continue; // unreadable now: the send fails it too
        }
        bases.NoteSending(row.itemId, row.localPath, digest, items[r].version);
        digests[r] = digest;
    }
    bases.Save();
    return digests;
}

} // namespace

int COperationClient::CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
{
    BeginOperation(QStringLiteral("Checking in files..."));
    cancelled = 0;
    COperationItemArray items;
    if (!BuildOperationItems(serverPaths, localPaths, itemIds, {}, items)) {
        message = QStringLiteral("The lists of the files to check in do not match");
        OutputStatusLine(message, 0);
        return 1;
    }
    SetProgressRange(0, 100);
    QStringList readFiles;
    std::vector<bool> checkedIn;
    const int rc = CheckInCoreWithin(chosenFolder, items, readFiles, idsKnown, 1, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled, message,
        &checkedIn);
    const int result = FinishItemRun(rc, cancelled, items, results, readFiles,
        QStringLiteral("Check in files completed"), QStringLiteral("Check in files"), message);
    MarkCheckedInRows(checkedIn, results);
    return result;
}

int COperationClient::CheckInCore(COperationItemArray& items, QStringList& readFiles, int idsKnown,
    int detailsFlag, const QString& comment, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, int& cancelled, QString& message)
{
    return CheckInCoreWithin(QString(), items, readFiles, idsKnown, detailsFlag, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled,
        message);
}

int COperationClient::CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Checking in project..."));
    cancelled = 0;
    QStringList readFiles;
    const int rc = CheckInProjectCore(readFiles, projectPath, projectId, idKnown, localFolder, recursive,
        overrideWorkingFolders, keepCheckedOut, removeLocal, compareMode, eolStyle, readOnlyOption,
        fileTimeMode, unchangedOption, comment, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(rc, cancelled, results, QStringLiteral("Check in project completed"),
        QStringLiteral("Check in project"), message);
}

int COperationClient::CheckInProjectCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, int recursive, int overrideWorkingFolders,
    int keepCheckedOut, int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
    int unchangedOption, const QString& comment, int& cancelled, QString& message,
    COperationResultArray& results)
{
    SetProgressRange(0, 100);
    QStringList dropped;
    if (const int rc = ListProjectIntoCache(projectPath, projectId, idKnown, recursive,
            QStringLiteral("Checking in "), dropped, cancelled, message);
        rc != 0)
        return rc;
    COperationItemArray items;
    ExpandProjectItems(
        projectPath, localFolder, recursive, overrideWorkingFolders, 0, 0, GetDirectoryCache(), items);
    // The files were placed below the chosen folder (and, without the override, below their
    // sub-projects' working folders): both are roots a project check in may send from.
    std::vector<bool> checkedIn;
    const int rc = CheckInCoreWithin(localFolder, items, readFiles, idKnown, 0, comment, keepCheckedOut,
        removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, cancelled, message,
        &checkedIn);
    CopyOperationResults(items, results);
    MarkCheckedInRows(checkedIn, results);
    AppendUnusableNameRows(dropped, results);
    return rc;
}

int COperationClient::CheckInCoreWithin(const QString& chosenFolder, COperationItemArray& items,
    QStringList& readFiles, int idsKnown, int detailsFlag, const QString& comment, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    int& cancelled, QString& message, std::vector<bool>* checkedIn)
{
    if (checkedIn != nullptr)
        checkedIn->assign(items.size(), false);
    if (items.empty()) {
        message = CompletedMessage();
        return 0;
    }
    SetProgressRange(0, 5);
    std::stable_sort(items.begin(), items.end(), [](const COperationItem& a, const COperationItem& b) {
        return CompareByFirstText(a.serverPath, b.serverPath) < 0;
    });
    int rc = 0;
    if (idsKnown == 0 && (rc = QueryItemIds(items, message)) != 0)
        return StopRun(items, rc, message);
    TransferProgress(100);
    SetProgressRange(5, 10);
    if (detailsFlag != 0 && (rc = QueryItemDetails(items)) != 0)
        return StopRun(items, rc, QString());
    TransferProgress(100);
    SetProgressRange(10, 20);

    const QString user = GetLoginUserName();
    std::vector<uint64_t> numberIds;
    std::vector<int> numberPositions;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].result == 0
            && IsCheckedOutHere(
                   items[i].checkOutUsers, user, QString(), QString(), QString(), QString(), QString())
                != 0) {
            numberIds.push_back(items[i].itemId);
            numberPositions.push_back(static_cast<int>(i));
        }
    if (!numberIds.empty() && (rc = QueryItemNumbers(items, numberIds, numberPositions)) != 0)
        return StopRun(items, rc, QString());

    CClientOptions toolOptions;
    QString toolStatus;
    LoadToolOptions(toolOptions, toolStatus);
    const QString mergeTool = GetMergeToolPath(toolOptions);
    CMergeBases bases(*this);
    bases.SetComparedByContent(compareMode == CompareByChecksum);

    QuestionState projectQuestion;
    QuestionState locationQuestion;
    QuestionState unchangedQuestion {unchangedOption, 0};

    CCheckInRowArray checkInRows;
    COperationItemArray checkInItems;
    QHash<int, int> checkInPositions;
    CCheckInUndoRowArray undoRows;
    COperationItemArray undoItems;
    QHash<int, int> undoPositions;

    for (size_t i = 0; i < items.size(); ++i) {
        COperationItem& item = items[i];
        if (item.result != 0) {
            item.message
                = QStringLiteral("Checking in ") + item.serverPath + QStringLiteral(" ...: ") + item.message;
            OutputStatusLine(item.message, 0);
            continue;
        }
        if (item.checkOutUsers.trimmed().isEmpty()) {
            FailItem(*this, item, kNotCheckedOut, item.serverPath + QStringLiteral(" is not checked out"));
            continue;
        }
        if (IsCheckedOutHere(item.checkOutUsers, user, QString(), QString(), QString(), QString(), QString())
            == 0) {
            FailItem(*this, item, kNotCheckedOutByYou,
                item.serverPath + QStringLiteral(" has not been checked out by you"));
            continue;
        }
        // The local path must lie in the project's working folder on this computer: pending
        // check-ins bring their local paths from the server, maybe another computer's.
        QString workingFolder;
        QString root;
        if (!IsInsideWorkingFolder(
                GetDirectoryCache(), item.serverPath, item.localPath, chosenFolder, workingFolder, root)) {
            FailItem(*this, item, kNotCheckedOutByYou,
                OutsideWorkingFolderText(GetDirectoryCache(), item.serverPath, item.localPath, workingFolder,
                    QStringLiteral("checked in")));
            continue;
        }
        if (!item.checkOutProject.isEmpty()) {
            QString parent;
            QString name;
            SplitServerPath(item.serverPath, parent, name);
            const QString text
                = QStringLiteral("File %1 is checked out to project %2, and you are in %3, continue?")
                      .arg(name, item.checkOutProject, parent);
            if (!AskLocation(*this, projectQuestion, text, 0)) {
                FailItem(*this, item, kNotCheckedOutByYou,
                    QStringLiteral("%1 is checked out to project %2, user cancelled")
                        .arg(item.serverPath, item.checkOutProject));
                continue;
            }
        }
        const bool otherMachine = !item.checkOutMachine.isEmpty()
            && item.checkOutMachine.compare(GetComputerName(), Qt::CaseInsensitive) != 0;
        if (otherMachine || (!item.checkOutMachine.isEmpty() && !IsSameCheckOutPlace(item))) {
            const QString text = otherMachine
                ? QStringLiteral("File %1 was checked out to [%2]%3, Proceed in %4?")
                      .arg(item.serverPath, item.checkOutMachine, item.checkOutFolder, item.localPath)
                : QStringLiteral("File %1 was checked out to %2, Proceed in %3?")
                      .arg(item.serverPath, item.checkOutFolder, item.localPath);
            if (!AskLocation(*this, locationQuestion, text, 1)) {
                FailItem(*this, item, kNotCheckedOutByYou,
                    QStringLiteral("File %1 was checked out to [%2]%3, user cancelled")
                        .arg(item.serverPath, item.checkOutMachine, item.checkOutFolder));
                continue;
            }
        }
        // Looked at without following anything before a byte is read or a mode changed: a link
        // could lead outside the working folder, a pipe would block the read.
        QString refusal;
        if (const int code = RefuseLocalEntry(
                item.localPath, root, ELocalPathUse::ExistingFile, QStringLiteral("checked in"), refusal);
            code != 0) {
            FailItem(*this, item, code, refusal);
            continue;
        }
        CMergeBase base;
        if (const int code = bases.Resolve(item, true, base, message); code != 0)
            return StopRun(items, code, message);
        // A copy that holds the newest version's bytes (the user made the very change, or copied it)
        // has nothing to merge, whatever it was based on: it goes on as an unchanged copy.
        if (base.kind != CMergeBase::EKind::Current && HoldsVersion(item)) {
            bases.NoteNewestWritten(item);
        } else if (base.kind != CMergeBase::EKind::Current) {
            const CMergeVersions versions {static_cast<int>(i), base, eolStyle, mergeTool};
            int stopCode = 0;
            const EMergeStep step
                = MergeNewerVersion(*this, bases, item, versions, cancelled, message, stopCode);
            if (step == EMergeStep::Stop)
                return StopRun(items, stopCode, message);
            if (step == EMergeStep::ItemFailed)
                continue;
        }
        // Read without following a link: one may have taken the file's place since it was looked at.
        bool unreadable = false;
        const bool unchanged = CompareLocalFileNoFollow(item.localPath, compareMode, item.digest,
            item.modificationTime, item.checkInTime, fileTimeMode, readFiles, true, unreadable);
        if (unreadable) {
            if (const int code = RefuseLocalEntry(
                    item.localPath, root, ELocalPathUse::ExistingFile, QStringLiteral("checked in"), refusal);
                code != 0) {
                FailItem(*this, item, code, refusal);
                continue;
            }
        }
        Placement placement = Placement::CheckIn;
        if (unchanged) {
            if (unchangedQuestion.answer == Answer::NotDecided) {
                AskCheckInUnchangedFile(unchangedQuestion.answer, unchangedQuestion.applyToAll,
                    QStringLiteral("File ") + item.localPath + QStringLiteral(" has not been changed.")
                        + u'\n'
                        + QStringLiteral("Do you want to create a new version of the file in server?"));
            }
            const int answer = unchangedQuestion.answer;
            if (unchangedQuestion.applyToAll == 0)
                unchangedQuestion.answer = unchangedOption;
            if (answer == Answer::Yes)
                placement = Placement::CheckInUnchanged;
            else if (answer == Answer::No)
                placement = keepCheckedOut != 0 ? Placement::LeaveAlone : Placement::Undo;
            else
                placement = Placement::StopCancelled;
        }
        switch (placement) {
        case Placement::StopCancelled:
            message = QStringLiteral("Canceled");
            OutputStatusLine(message, 0);
            return StopRun(items, kCancelled, message);
        case Placement::LeaveAlone:
            SetLocalReadOnly(item.localPath, false);
            break;
        case Placement::Undo: {
            CCheckInUndoRow row;
            row.path = item.serverPath;
            row.itemId = item.itemId;
            row.idFlag = idsKnown;
            undoRows.push_back(row);
            undoPositions.insert(undoItems.Add(item), static_cast<int>(i));
            break;
        }
        default: {
            CCheckInRow row;
            row.serverPath = item.serverPath;
            row.itemId = item.itemId;
            row.idFlag = idsKnown;
            row.localPath = item.localPath;
            row.unchanged = placement == Placement::CheckInUnchanged ? 1 : 0;
            checkInRows.push_back(row);
            checkInPositions.insert(checkInItems.Add(item), static_cast<int>(i));
            break;
        }
        case Placement::Failed:
            break;
        }
    }
    TransferProgress(100);
    SetProgressRange(20, 45);

    const int leaveWritable = readOnlyOption == 0 ? 1 : 0;
    if (!undoRows.empty()) {
        int zeroed = 0;
        QStringList paths;
        rc = KeepServerSuccess(
            CClientSession::UndoCheckOut(undoRows, zeroed, paths, cancelled, message), cancelled, message);
        if (rc != 0 || cancelled != 0) {
            OutputStatusLine(message, 0);
            return StopRun(items, rc, message);
        }
        for (size_t r = 0; r < undoRows.size(); ++r) {
            const CCheckInUndoRow& row = undoRows[r];
            COperationItem& item = undoItems[r];
            item.result = row.result;
            item.message = row.message;
            if (row.result == 0) {
                item.version = row.value;
                item.modificationTime = row.time1;
                item.checkInTime = row.time2;
                item.size = row.size;
                item.checkOutUsers = row.text;
                item.lockStatus = row.number;
                QString check;
                if (removeLocal != 0) {
                    ForceDeleteFile(item.localPath);
                } else if (CheckLocalFile(item.localPath, check) != 0) {
                    ApplyReadOnlyOption(item.localPath, leaveWritable,
                        IsCheckedOutHere(item.checkOutUsers, GetLoginUserName(), QString(), QString(),
                            QString(), QString(), QString()));
                }
                UpdateCachedFileInfo(item);
                uint64_t now = 0;
                GetLocalFileTime(item.localPath, now);
                UpdateSccCacheEntry(item.itemId, item.version, now, item.localPath);
                bases.NoteCheckOutEnded(item.itemId);
            }
            OutputStatusLine(QStringLiteral("Undoing check out ") + item.serverPath + QStringLiteral(" ...: ")
                    + row.message,
                row.result == 0 ? 1 : 0);
        }
        UpdateSharedCopiesInCache(paths, 0);
        RestoreItemOrder(undoItems, items, undoPositions);
    }
    TransferProgress(100);
    SetProgressRange(45, 90);

    if (!checkInRows.empty() && KeptSuccessAfterCancel()) {
        // Cancel came with the undo's answer: that work is the server's and was applied, and nothing
        // more is sent, so the files to check in stay checked out as they are.
        for (COperationItem& item : checkInItems) {
            item.result = TransportResult::Canceled;
            item.message = OperationText::Canceled();
        }
        RestoreItemOrder(checkInItems, items, checkInPositions);
        checkInRows.clear();
    }
    if (!checkInRows.empty()) {
        int sent = 0;
        QStringList groups;
        std::vector<uint64_t> ids;
        uint64_t checkInTime = 0;
        const std::vector<std::optional<DigestBytes>> newDigests
            = NoteSending(bases, checkInRows, checkInItems);
        rc = KeepServerSuccess(CClientSession::CheckInFiles(checkInRows, eolStyle, comment,
                                   keepCheckedOut != 0, sent, groups, ids, checkInTime, cancelled, message),
            cancelled, message);
        if (rc != 0 || cancelled != 0) {
            TransferProgress(100);
            OutputStatusLine(message, 0);
            // Rows whose body never reached the server failed whatever stopped the run; of the
            // others the server may have made versions, but only once the check-in request left.
            for (size_t r = 0; r < checkInRows.size(); ++r) {
                if (checkInRows[r].result != 0) {
                    checkInItems[r].result = checkInRows[r].result;
                    checkInItems[r].message = checkInRows[r].message;
                }
                if (checkInRows[r].result != 0 || sent == 0)
                    bases.NoteCheckInAnswer(checkInRows[r].itemId, 0, std::nullopt, keepCheckedOut != 0);
            }
            StopRun(checkInItems, rc, message);
            RestoreItemOrder(checkInItems, items, checkInPositions);
            return rc;
        }
        const bool stamped = compareMode == CompareByTime
            && (fileTimeMode == FileTimeCurrent || fileTimeMode == FileTimeCheckIn);
        // The shared copies named by the check ins that brought slipped changes in.
        QStringList laterGroups;
        std::unordered_set<uint64_t> checkedInIds;
        for (const COperationItem& item : checkInItems)
            checkedInIds.insert(item.itemId);
        for (size_t r = 0; r < checkInRows.size(); ++r) {
            const CCheckInRow& row = checkInRows[r];
            COperationItem& item = checkInItems[r];
            item.result = row.result;
            item.message = row.message;
            bases.NoteCheckInAnswer(
                row.itemId, row.result == 0 ? row.newVersion : 0, newDigests[r], keepCheckedOut != 0);
            if (row.result != 0)
                continue; // not checked in: the local file stays checked out and as it was
            CCheckInAnswer answer {row, checkInTime, groups, ids};
            if (const CSentVersion sentVersion {
                    item.version, item.digest, row.newVersion, newDigests[r].value_or(DigestBytes {})};
                row.unchanged == 0 && VersionsSlippedIn(sentVersion)) {
                // What the server holds of the check out now; a check out made again says it anew.
                item.lockStatus = row.lockStatus;
                item.checkOutUsers = row.checkOutUsers;
                CSlippedVersionsMerge slipped(*this, bases, item,
                    {static_cast<int>(checkInPositions.value(static_cast<int>(r))), eolStyle, mergeTool,
                        comment, keepCheckedOut != 0});
                const bool whole = slipped.Run(sentVersion, answer);
                if (answer.groups != groups)
                    laterGroups += answer.groups;
                if (!whole) {
                    // The server holds the last version made; the copy stays as the merge left it,
                    // writable, neither removed nor stamped as that version.
                    uint64_t localTime = 0;
                    GetLocalFileTime(item.localPath, localTime);
                    GetLocalFileSize(item.localPath, item.size);
                    item.version = answer.row.newVersion;
                    item.modificationTime = answer.checkInTime;
                    item.checkInTime = answer.checkInTime;
                    SetLocalReadOnly(item.localPath, false);
                    UpdateCachedFileInfo(item);
                    UpdateSccCacheEntry(item.itemId, item.version, localTime, item.localPath);
                    continue;
                }
            }
            if (checkedIn != nullptr)
                (*checkedIn)[static_cast<size_t>(checkInPositions.value(static_cast<int>(r)))] = true;
            uint64_t localTime = 0;
            GetLocalFileTime(item.localPath, localTime);
            GetLocalFileSize(item.localPath, item.size);
            // A new version is dated by the server with the check-in time it answered; a file checked
            // in unchanged keeps the version, and the dates, the server had.
            if (answer.row.newVersion != item.version) {
                item.modificationTime = answer.checkInTime;
                item.checkInTime = answer.checkInTime;
            }
            item.version = answer.row.newVersion;
            item.lockStatus = answer.row.lockStatus;
            item.checkOutUsers = answer.row.checkOutUsers;
            if (keepCheckedOut != 0)
                SetLocalReadOnly(item.localPath, false);
            else if (removeLocal != 0)
                ForceDeleteFile(item.localPath);
            else
                ApplyReadOnlyOption(item.localPath, leaveWritable,
                    IsCheckedOutHere(item.checkOutUsers, GetLoginUserName(), QString(), QString(), QString(),
                        QString(), QString()));
            ApplyFileTimeOnCheckIn(item.localPath, answer.checkInTime, compareMode, fileTimeMode);
            UpdateCachedFileInfo(item);
            const uint64_t entryTime = stamped ? answer.checkInTime : localTime;
            UpdateSccCacheEntry(item.itemId, item.version, entryTime, item.localPath);
            for (const uint64_t copy : SharedCopyIdsOf(
                     GetDirectoryCache(), item.serverPath, answer.groups, answer.ids, checkedInIds))
                UpdateSccCacheEntry(copy, item.version, entryTime, item.localPath);
        }
        UpdateSharedCopiesInCache(groups + laterGroups, 0);
        RestoreItemOrder(checkInItems, items, checkInPositions);
    }
    RefreshPendingCheckinsAndReport(true);
    TransferProgress(100);
    SetProgressRange(90, 100);
    UpdateSccCaches();
    TransferProgress(100);
    return 0;
}
