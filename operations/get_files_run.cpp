#include "operations/get_files_run.h"

#include "connection/durability_deferral.h"
#include "connection/file_request_steps.h"
#include "operations/external_tools.h"
#include "operations/get_item_parts.h"
#include "operations/item_run_steps.h"
#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/unknown_base_common_version.h"
#include "operations/working_copy_merge.h"
#include "workspace/client_options.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// The get request's code for a cancel noticed after its reply.
constexpr int kCanceledAfterReply = 12007;

// FetchMergeVersions: this item cannot be merged, the run goes on.
constexpr int kMergeItemFailed = -1;

const QString kModifiedCopyQuestion
    = QStringLiteral("Your working folder contains a writable and modified copy of %1.");

QString GettingLine(const QString& serverPath, const QString& text)
{
    return QStringLiteral("Getting ") + serverPath + QStringLiteral(" ... : ") + text;
}

// Why a file may not be written at localPath because the client keeps its own file of that name in
// each working folder (compared without regard to case, as the names are on the server); "" when
// it may.
QString ControlFileRefusal(const QString& localPath)
{
    const QString name = localPath.mid(localPath.lastIndexOf(u'/') + 1);
    if (name.compare(QLatin1String("bvtk.scc"), Qt::CaseInsensitive) == 0)
        return OperationText::LocalCacheFileNotFetched();
    if (name.compare(QLatin1String("MSSCCPRJ.SCC"), Qt::CaseInsensitive) == 0)
        return OperationText::ConfigurationFileNotFetched();
    return QString();
}

} // namespace

CGetFilesRun::CGetFilesRun(COperationClient& client, COperationItemArray& items, QStringList& readFiles,
    const Arguments& arguments, int& cancelled, QString& message)
    : m_client(client)
    , m_items(items)
    , m_readFiles(readFiles)
    , m_args(arguments)
    , m_cancelled(cancelled)
    , m_message(message)
    , m_action(arguments.options.modifiedFileAction)
    , m_startAction(arguments.options.modifiedFileAction)
    , m_chosenResolved(arguments.chosenFolder.isEmpty()
              ? QString()
              : QFileInfo(arguments.chosenFolder).canonicalFilePath())
{ }

CGetFilesRun::CGetFilesRun(COperationClient& client, CGetItemParts& parts, QStringList& readFiles,
    const Arguments& arguments, int& cancelled, QString& message)
    : CGetFilesRun(client, m_partItems, readFiles, arguments, cancelled, message)
{
    m_parts = &parts;
    if (CMadeFolders* made = parts.MadeFolders())
        m_madeFolders = made;
}

int CGetFilesRun::Run()
{
    m_client.SetProgressRange(m_args.progressStart, m_args.progressEnd);
    return m_parts != nullptr ? RunParts() : RunWholeArray();
}

int CGetFilesRun::RunWholeArray()
{
    if (m_items.empty()) {
        m_message = OperationText::Completed();
        return 0;
    }
    m_partStart = m_args.progressStart;
    m_partEnd = m_args.progressEnd;
    if (const int result = RunPart(); result != 0) {
        if (!m_madeCurrent.IsEmpty())
            SaveStamps();
        return result;
    }
    Finish();
    return 0;
}

int CGetFilesRun::RunParts()
{
    const int64_t span = m_args.progressEnd - m_args.progressStart;
    const size_t total = std::max<size_t>(m_parts->ItemCount(), 1);
    const auto progressAt = [&](size_t items) {
        return m_args.progressStart
            + static_cast<int>(
                span * static_cast<int64_t>(std::min(items, total)) / static_cast<int64_t>(total));
    };
    size_t given = 0;
    bool anyPartDone = false;
    while (m_parts->NextPart(m_items)) {
        m_partStart = progressAt(given);
        given += m_items.size();
        m_partEnd = m_parts->HasMoreParts() ? progressAt(given) : m_args.progressEnd;
        const int result = RunPart();
        m_parts->PartDone(m_items);
        m_downloads.clear();
        m_fetched.clear();
        if (result != 0) {
            StopRemainingParts(result);
            // What the finished parts wrote is stamped already: the control files and the views
            // learn of it as after a whole run.
            if (anyPartDone || !m_madeCurrent.IsEmpty())
                SaveStamps();
            return result;
        }
        anyPartDone = true;
    }
    if (!anyPartDone) {
        m_message = OperationText::Completed();
        return 0;
    }
    Finish();
    return 0;
}

void CGetFilesRun::StopRemainingParts(int code)
{
    const QString text = m_stopText.isEmpty() ? m_message : m_stopText;
    while (m_parts->NextPart(m_items)) {
        if (StoppedByCancel(code)) {
            MarkUnfinishedItems(m_items, code, text);
        } else {
            for (COperationItem& item : m_items)
                FailUnlessHeld(item, code, text);
        }
        m_parts->PartDone(m_items);
    }
}

bool CGetFilesRun::StoppedByCancel(int code) const
{
    return code == OperationResult::Canceled || code == kCanceledAfterReply || m_cancelled != 0;
}

bool CGetFilesRun::HoldsListedVersion(const COperationItem& item)
{
    // Only the items of a listing carry the digest and times of the version to get before the
    // server is asked about them.
    if (m_parts == nullptr || item.result != 0)
        return false;
    if (!IsUsableLocalPath(item.localPath) || !ControlFileRefusal(item.localPath).isEmpty()
        || !LinkBelowWorkingFolder(item).isEmpty() || GetLocalEntry(WritePath(item)) != ELocalEntry::File)
        return false;
    // By time, as the local check judges it: a read-only copy's date speaks only where the copy is
    // recorded at that version.
    const int compareMode = m_args.options.compareMode == COperationClient::CompareByTime
            && COperationClient::IsLocalFileReadOnly(item.localPath)
            && !m_client.IsCopyRecordedAt(item, m_args.options.eolStyle)
        ? COperationClient::CompareByChecksum
        : m_args.options.compareMode;
    return COperationClient::CompareLocalFile(item.localPath, compareMode, item.digest, item.modificationTime,
        item.checkInTime, m_args.options.fileTimeMode, m_readFiles, m_args.verifyDigest != 0);
}

void CGetFilesRun::FailUnlessHeld(COperationItem& item, int code, const QString& text)
{
    if (item.result != 0 || HoldsListedVersion(item))
        return;
    item.result = code;
    item.message = text;
    WriteItemLine(item, text);
}

int CGetFilesRun::RunPart()
{
    const int start = m_partStart;
    const int span = m_partEnd - m_partStart;
    const int stampStart = StampStart();
    m_client.SetProgressRange(start, start + span * 5 / 100);
    SortByServerPath(m_items);
    m_newest.assign(m_items.size(), false);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_newest[i] = m_items[i].version == 0;
    if (const int result = AskServerForItems(); result != 0)
        return FailUnaskedItems(result);

    m_client.ReportProgressAt(start + span * 5 / 100);
    m_client.SetProgressRange(start + span * 5 / 100, start + span * 15 / 100);
    if (const int result = CheckLocalCopies(); result != 0)
        return result;
    NoteNewestComing();

    m_client.ReportProgressAt(start + span * 15 / 100);
    m_client.SetProgressRange(start + span * 15 / 100, stampStart);
    const int transferred = m_downloads.empty() ? MakeMadeFoldersDurable() : TransferDurably();
    if (transferred != 0) {
        // The batches fetched before the stop are on disk: they are stamped as after a whole run.
        StampFetchedFiles();
        return transferred;
    }
    m_client.ReportProgressAt(stampStart);
    m_client.SetProgressRange(stampStart, m_partEnd);
    StampFetchedFiles();
    return 0;
}

int CGetFilesRun::AskServerForItems()
{
    if (m_args.idsKnown == 0) {
        if (const int result = m_client.QueryItemIds(m_items, m_message); result != 0) {
            // The details query writes why it failed; this one leaves it to the run, which may name
            // no file after it (all of them on disk already).
            m_client.OutputStatusLine(m_message, 0);
            return result;
        }
    }
    if (m_args.askDetails != 0) {
        if (const int result = m_client.QueryItemDetails(m_items, m_message); result != 0)
            return result;
    }
    if (const int result = AskCheckedOutVersions(); result != 0)
        return result;
    return AskWhichAreNewest();
}

int CGetFilesRun::AskCheckedOutVersions()
{
    const int action = m_args.options.modifiedFileAction;
    if (action != ModifiedFileAction::Ask && action != ModifiedFileAction::Merge)
        return 0;
    std::vector<uint64_t> ids;
    std::vector<int> positions;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].result == 0 && IsMine(m_items[i])) {
            ids.push_back(m_items[i].itemId);
            positions.push_back(static_cast<int>(i));
        }
    }
    if (ids.empty())
        return 0;
    return m_client.QueryItemNumbers(m_items, ids, positions, m_message);
}

int CGetFilesRun::AskWhichAreNewest()
{
    if (m_parts != nullptr && m_parts->AreNewestVersions())
        return 0;
    COperationItemArray newest;
    std::vector<size_t> positions;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_newest[i] || m_items[i].result != 0 || !IsMine(m_items[i]) || !IsCheckOutPlace(m_items[i]))
            continue;
        COperationItem probe = m_items[i];
        probe.version = 0;
        newest.push_back(probe);
        positions.push_back(i);
    }
    if (newest.empty())
        return 0;
    if (const int result = m_client.QueryItemDetails(newest, m_message); result != 0)
        return result;
    for (size_t k = 0; k < newest.size(); ++k) {
        const COperationItem& server = newest[k];
        const COperationItem& item = m_items[positions[k]];
        m_newest[positions[k]]
            = server.result == 0 && server.version == item.version && server.digest == item.digest;
    }
    return 0;
}

int CGetFilesRun::FailUnaskedItems(int code)
{
    const bool canceled = StoppedByCancel(code);
    for (COperationItem& item : m_items) {
        if (item.result != 0)
            continue;
        if (!canceled) {
            FailUnlessHeld(item, code, m_message);
            continue;
        }
        item.result = code;
        item.message = m_message;
        WriteItemLine(item, m_message);
    }
    return code;
}

int CGetFilesRun::CheckLocalCopies()
{
    CClientOptions toolOptions;
    QString status;
    m_client.LoadToolOptions(toolOptions, status);
    m_mergeTool = GetMergeToolPath(toolOptions);
    m_mergeAbility = CWorkingCopyMerge::AbilityOf(m_client, m_mergeTool);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (const int result = CheckItem(static_cast<int>(i)); result != 0) {
            MarkUnfinished(result, m_stopText, i);
            return result;
        }
    }
    return 0;
}

int CGetFilesRun::CheckItem(int position)
{
    COperationItem item = m_items[static_cast<size_t>(position)];
    if (item.result != 0) {
        WriteItemLine(item, item.message);
        return 0;
    }
    if (!IsUsableLocalPath(item.localPath)) {
        item.result = OperationResult::BadLocalName;
        item.message = QStringLiteral("Invalid local path: %1").arg(item.localPath);
        WriteItemLine(item, item.message);
        m_items[static_cast<size_t>(position)] = item;
        return 0;
    }
    if (const QString refusal = ControlFileRefusal(item.localPath); !refusal.isEmpty()) {
        item.result = OperationResult::ControlFile;
        item.message = refusal;
        WriteItemLine(item, item.message);
        m_items[static_cast<size_t>(position)] = item;
        return 0;
    }
    if (const QString link = LinkBelowWorkingFolder(item); !link.isEmpty()) {
        item.result = OperationResult::BadLocalName;
        item.message = OperationText::FolderIsSymbolicLink(link, item.localPath);
        WriteItemLine(item, item.message);
        m_items[static_cast<size_t>(position)] = item;
        return 0;
    }
    // Reading a pipe for the comparison or a merge could wait for ever: refused before any question.
    const ELocalEntry entry = GetLocalEntry(WritePath(item));
    if (entry == ELocalEntry::Special) {
        item.result = OperationResult::LocalItemUnusable;
        item.message = OperationText::NotARegularFileNotWritten(item.localPath);
        WriteItemLine(item, item.message);
        m_items[static_cast<size_t>(position)] = item;
        return 0;
    }
    int isFile = 0;
    int isFolder = 0;
    // Nothing there, not even a link: no second look is needed.
    if (entry != ELocalEntry::Missing)
        COperationClient::GetLocalPathState(item.localPath, isFile, isFolder);
    if (isFile != 0) {
        bool bytesCompared = false;
        bool editedSince = false;
        if (IsUnchangedCopy(position, item, bytesCompared, editedSince)) {
            KeepUnchangedFile(item);
            NoteUnchangedCopy(position, item, bytesCompared);
            return 0;
        }
        if (editedSince) {
            LeaveModifiedCopy(item);
            return 0;
        }
        if (COperationClient::IsLocalFileReadOnly(item.localPath)) {
            AddDownload(position);
            return 0;
        }
        return DecideModifiedFile(position, item);
    }
    if (isFolder != 0) {
        // Nothing is written over the folder: the item fails, so that no row reads as got.
        item.result = OperationResult::FolderInTheWay;
        item.message = OperationText::DirectoryExists(item.localPath);
        WriteItemLine(item, item.message);
        m_items[static_cast<size_t>(position)] = item;
        return 0;
    }
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(item.localPath, folder, name);
    if (!EnsureFolder(folder)) {
        m_stopText = COperationClient::LocalFolderFailure(folder, true);
        WriteItemLine(item, m_stopText);
        return OperationResult::FolderNotCreated;
    }
    AddDownload(position);
    return 0;
}

QString CGetFilesRun::RootOf(const COperationItem& item) const
{
    const QString path = QDir::cleanPath(item.localPath);
    const auto below = [&path](const QString& root) {
        return !root.isEmpty() && root != QStringLiteral(".")
            && path.startsWith(root.endsWith(u'/') ? root : root + u'/');
    };
    if (const QString chosen = QDir::cleanPath(m_args.chosenFolder);
        !m_args.chosenFolder.isEmpty() && below(chosen))
        return chosen;
    QString project;
    QString name;
    COperationClient::SplitServerPath(item.serverPath, project, name);
    const QString mapped = QDir::cleanPath(m_client.GetDirectoryCache().GetMappedWorkingFolder(project));
    return below(mapped) ? mapped : QString();
}

QString CGetFilesRun::LinkBelowWorkingFolder(const COperationItem& item)
{
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(item.localPath, folder, name);
    // The items are sorted by path: the files of a folder follow one another and share its answer.
    const QString root = RootOf(item);
    if (folder != m_linkChecked.folder || root != m_linkChecked.root)
        m_linkChecked = {root, folder, FindSymbolicLinkBelow(root, folder)};
    return m_linkChecked.link;
}

bool CGetFilesRun::EnsureFolder(const QString& folder)
{
    if (folder == m_ensuredFolder)
        return true;
    if (COperationClient::EnsureLocalFolder(folder, m_madeFolders) == 0)
        return false;
    m_ensuredFolder = folder;
    return true;
}

bool CGetFilesRun::IsUnchangedCopy(
    int position, const COperationItem& item, bool& bytesCompared, bool& editedSince)
{
    editedSince = false;
    const CGetOptions& options = m_args.options;
    const auto compareBytes = [&] {
        bytesCompared = true;
        return COperationClient::CompareLocalFile(item.localPath, COperationClient::CompareByChecksum,
            item.digest, item.modificationTime, item.checkInTime, options.fileTimeMode, m_readFiles, true);
    };
    const bool byTime = options.compareMode == COperationClient::CompareByTime;
    // Every copy is newer than an older version's check in: its date says nothing of it.
    if (byTime && !IsNewest(position))
        return compareBytes();
    bytesCompared
        = !byTime || (m_args.verifyDigest != 0 && options.fileTimeMode == COperationClient::FileTimeCurrent);
    const bool unchanged = COperationClient::CompareLocalFile(item.localPath, options.compareMode,
        item.digest, item.modificationTime, item.checkInTime, options.fileTimeMode, m_readFiles,
        m_args.verifyDigest != 0);
    if (!unchanged || bytesCompared)
        return unchanged;
    // A read-only copy's date speaks for its bytes only where the client recorded the copy at that
    // version: one recorded at another (a version since rolled back, an older one got after the
    // newest was checked in) is newer than the newest's check in too, and is compared by content.
    if (COperationClient::IsLocalFileReadOnly(item.localPath))
        return m_client.IsCopyRecordedAt(item, options.eolStyle) || compareBytes();
    // An edit made after the check in is newer too: a copy the user can edit is kept as the version
    // (made read-only, recorded) only when its bytes are that version's. One that holds other bytes
    // is as new as the option asks, and stays as the user has it.
    editedSince = !compareBytes();
    return !editedSince;
}

void CGetFilesRun::KeepUnchangedFile(const COperationItem& item)
{
    COperationClient::ApplyReadOnlyOption(
        item.localPath, m_args.options.makeWritable, IsCheckedOutHere(item, item.localPath) ? 1 : 0);
    // With the copy's own time, which the file list compares it by.
    uint64_t fileTime = 0;
    COperationClient::GetLocalFileTime(item.localPath, fileTime);
    m_client.UpdateSccCacheEntry(item.itemId, item.version, fileTime, item.localPath);
}

int CGetFilesRun::DecideModifiedFile(int position, const COperationItem& item)
{
    CMergeBase base;
    if (IsMine(item)) {
        if (const int code = Bases().Resolve(item, IsNewest(position), base, m_message); code != 0) {
            m_stopText = m_message;
            return code;
        }
    } else {
        base.kind = CMergeBase::EKind::Current;
    }
    const int mergePossible = base.kind != CMergeBase::EKind::Current ? 1 : 0;
    const bool mergeRuns = m_mergeAbility.CanMerge(item.fileType == 0, base.kind == CMergeBase::EKind::Older);
    if (m_action == ModifiedFileAction::Ask) {
        // Merge is offered only where it can run: for this file, a program is there or none is needed.
        const int offerMerge = mergePossible != 0 && mergeRuns ? 1 : 0;
        int answer = m_action;
        m_client.AskReplaceLocalFile(
            answer, m_applyToAll, offerMerge, kModifiedCopyQuestion.arg(item.localPath));
        m_action = answer;
    }
    switch (m_action) {
    case ModifiedFileAction::Replace:
        AddDownload(position);
        break;
    case ModifiedFileAction::Merge:
        if (mergePossible != 0 && !mergeRuns) {
            FailWithoutMergeProgram(position, item, base.kind == CMergeBase::EKind::Older);
        } else if (mergePossible != 0) {
            COperationItem merged = item;
            const int stopped = MergeWithServerVersion(position, merged, base);
            m_items[static_cast<size_t>(position)] = merged;
            if (stopped != 0) {
                m_stopText = merged.message;
                return stopped;
            }
        } else {
            LeaveModifiedCopy(item);
        }
        break;
    case ModifiedFileAction::Skip:
        LeaveModifiedCopy(item);
        break;
    default: // Cancel, or an answer no question gives
        m_stopText = OperationText::Canceled();
        return OperationResult::Canceled;
    }
    if (m_applyToAll == 0)
        m_action = m_startAction;
    return 0;
}

void CGetFilesRun::LeaveModifiedCopy(const COperationItem& item)
{
    m_client.OutputStatusLine(
        GettingLine(item.serverPath, OperationText::ModifiedCopyLeft(item.localPath)), 1);
}

void CGetFilesRun::FailWithoutMergeProgram(int position, COperationItem item, bool baseKnown)
{
    const bool binary = item.fileType == 0;
    if (!binary || m_mergeAbility.programConfigured) {
        QString told; // the user is told once that no program is there
        m_client.CheckMergeProgram(m_mergeTool, told, true);
    }
    item.result = OperationResult::MergeFailed;
    item.message = m_mergeAbility.CannotMergeText(item.localPath, binary, baseKnown);
    WriteItemLine(item, item.message);
    m_items[static_cast<size_t>(position)] = item;
}

int CGetFilesRun::MergeWithServerVersion(int position, COperationItem& item, const CMergeBase& from)
{
    if (CMergeBases::CopyHolds(item.localPath, item.digest)) {
        // The copy holds the version's bytes already (the user made the very change, or copied it):
        // whatever it was based on, there is nothing to merge.
        KeepUnchangedFile(item);
        NoteUnchangedCopy(position, item, true);
        return 0;
    }
    QString theirs;
    QString base;
    const bool baseKnown = from.kind == CMergeBase::EKind::Older;
    uint64_t common = 0;
    if (!baseKnown) {
        const std::optional<CKnownVersion> proven = Bases().ProvenBase(item);
        if (const int code
            = UnknownBaseCommonVersion::Find(m_client, item, proven ? proven->version : 0, common, m_message);
            code != 0) {
            item.result = code;
            item.message = m_message;
            return code;
        }
    }
    const uint64_t baseVersion = baseKnown ? from.version : common;
    // A common version that is theirs, or none, is made of what is fetched.
    if (const int result
        = FetchMergeVersions(position, item, baseVersion != item.version ? baseVersion : 0, theirs, base);
        result != 0) {
        COperationClient::ForceDeleteFile(theirs);
        COperationClient::ForceDeleteFile(base);
        // A request that failed or was cancelled stops the run; a version the server refused or a
        // temp file that could not be named fails this item alone.
        return result == kMergeItemFailed ? 0 : result;
    }
    CWorkingCopyMerge::Files files;
    files.base = base;
    files.theirs = theirs;
    files.workingCopy = item.localPath;
    files.theirsLabel = QStringLiteral("%1 Version : %2").arg(item.serverPath).arg(item.version);
    files.itemName = item.serverPath;
    files.binary = item.fileType == 0;
    files.baseKnown = baseKnown;
    files.commonVersion = common;
    files.theirsVersion = item.version;
    // Noted before the result replaces the copy, so that a kill at any point leaves a record that
    // matches the copy; only the server's newest version becomes its base.
    if (IsNewest(position)) {
        files.beforeReplace
            = std::bind_front(&CMergeBases::NoteMergeResult, std::ref(Bases()), std::cref(item));
        files.beforeMerge = std::bind_front(&CMergeBases::CanRecord, std::ref(Bases()));
    }
    QString error;
    const bool merged = m_client.MakeTempFileName(
                            QStringLiteral("GetThreeWayMergeFile3"), 2, position, files.resultCopy, error)
            == 0
        && CWorkingCopyMerge(m_client, m_mergeTool).Merge(files, error);
    if (merged) {
        m_madeCurrent.Append(RowPath(item));
        NoteNewestWritten(position, item);
        // Written before the run goes on, so that an edit after a kill is known to be based on it.
        if (m_bases)
            m_bases->Save();
    } else {
        item.result = OperationResult::MergeFailed;
        item.message = error.isEmpty() ? OperationText::FailedToMerge() : error;
        WriteItemLine(item, item.message);
        // A result noted as about to replace the copy may not have: the record follows the copy.
        if (m_bases) {
            m_bases->SettleCopy(item.itemId, item.localPath);
            m_bases->Save();
        }
    }
    COperationClient::ForceDeleteFile(files.resultCopy);
    COperationClient::ForceDeleteFile(theirs);
    COperationClient::ForceDeleteFile(base);
    return 0;
}

int CGetFilesRun::FetchMergeVersions(
    int position, COperationItem& item, uint64_t baseVersion, QString& theirs, QString& base)
{
    QString error;
    if (m_client.MakeTempFileName(QStringLiteral("GetThreeWayMergeFile1"), 0, position, theirs, error) != 0
        || m_client.MakeTempFileName(QStringLiteral("GetThreeWayMergeFile2"), 1, position, base, error)
            != 0) {
        WriteItemLine(item, error);
        return kMergeItemFailed;
    }
    // Without a base version to fetch only the version to get is fetched; the merge makes the common
    // version of it.
    CGetCheckInRowArray rows(baseVersion != 0 ? 2 : 1);
    for (CGetCheckInRow& row : rows) {
        row.serverPath = item.serverPath;
        row.itemId = item.itemId;
        row.idFlag = 1;
        row.eolStyle = m_args.options.eolStyle;
        row.fileType = item.fileType;
        // The merge program reads them from disk: memory would only hold them on their way there.
        row.bodyOnDisk = true;
    }
    rows[0].localPath = theirs;
    rows[0].version = item.version;
    if (baseVersion != 0) {
        rows[1].localPath = base;
        rows[1].version = baseVersion;
        // One line per merged file: the version got says it arrived, the base fetched beside it does not.
        rows[1].quiet = true;
    }
    int result = m_client.CClientSession::GetFiles(rows, m_cancelled, m_message);
    if (result == 0 && m_cancelled != 0) {
        result = kCanceledAfterReply;
        m_message = OperationText::Canceled();
    }
    const auto failed
        = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.result != 0; });
    if (result == 0 && failed != rows.end()) {
        // A version the server did not send leaves nothing to merge; the local file stays.
        item.result = failed->result;
        item.message = failed->message;
        WriteItemLine(item, failed->message);
        return kMergeItemFailed;
    }
    if (result != 0) {
        item.result = result;
        item.message = m_message;
        m_client.OutputStatusLine(m_message, 0);
    }
    return result;
}

QString CGetFilesRun::WritePath(const COperationItem& item) const
{
    const QString root = RootOf(item);
    if (root.isEmpty())
        return item.localPath;
    const QString path = QDir::cleanPath(item.localPath);
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    const QString resolved = root == QDir::cleanPath(m_args.chosenFolder)
        ? m_chosenResolved
        : QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty())
        return item.localPath;
    return (resolved.endsWith(u'/') ? resolved : resolved + u'/') + path.mid(prefix.size());
}

void CGetFilesRun::AddDownload(int position)
{
    m_downloads.push_back(position);
}

CGetCheckInRow CGetFilesRun::MakeRow(const COperationItem& item) const
{
    CGetCheckInRow row;
    row.serverPath = item.serverPath;
    row.itemId = item.itemId;
    row.idFlag = item.itemId != 0 ? 1 : 0;
    row.eolStyle = m_args.options.eolStyle;
    row.localPath = item.localPath;
    row.fileType = item.fileType;
    row.version = item.version;
    return row;
}

void CGetFilesRun::AskForArrivalStamp(const COperationItem& item, CGetCheckInRow& row) const
{
    using Time = CGetCheckInRow::ArrivalTime;
    switch (m_args.options.fileTimeMode) {
    case ClientOption::FileTimeCurrent:
        row.arrivalTimeFrom = Time::Now;
        break;
    case ClientOption::FileTimeModification:
        row.arrivalTimeFrom = Time::Modification;
        break;
    case ClientOption::FileTimeCheckIn:
        row.arrivalTimeFrom = Time::CheckIn;
        break;
    default:
        return; // no time of its own: stamped afterwards, as a file fetched some other way
    }
    const bool writable = m_args.options.makeWritable != 0 || IsCheckedOutHere(item, item.localPath);
    row.readOnlyOnArrival = writable ? 0 : 1;
}

bool CGetFilesRun::IsMine(const COperationItem& item) const
{
    return m_client.IsCheckedOutHere(item.checkOutUsers, m_client.GetLoginUserName(), QString(), QString(),
               QString(), QString(), QString())
        != 0;
}

CMergeBases& CGetFilesRun::Bases()
{
    if (!m_bases) {
        m_bases.emplace(m_client);
        m_bases->SetComparedByContent(m_args.options.compareMode == COperationClient::CompareByChecksum);
    }
    return *m_bases;
}

bool CGetFilesRun::IsNewest(int position) const
{
    const auto index = static_cast<size_t>(position);
    return (m_parts != nullptr && m_parts->AreNewestVersions())
        || (index < m_newest.size() && m_newest[index]);
}

bool CGetFilesRun::MovesBase(int position, const COperationItem& item) const
{
    return IsNewest(position) && IsMine(item) && IsCheckOutPlace(item);
}

void CGetFilesRun::NoteNewestWritten(int position, const COperationItem& item)
{
    if (MovesBase(position, item))
        Bases().NoteNewestWritten(item);
}

void CGetFilesRun::NoteCopyWritten(int position, const COperationItem& item)
{
    if (MovesBase(position, item))
        Bases().NoteNewestWritten(item);
    else
        Bases().NoteCopyReplaced(item);
}

void CGetFilesRun::NoteUnchangedCopy(int position, const COperationItem& item, bool bytesCompared)
{
    if (!MovesBase(position, item))
        return;
    // Only bytes prove that the copy holds the version: a copy edited after the version was checked
    // in looks unchanged by its date.
    if (bytesCompared || CMergeBases::CopyHolds(item.localPath, item.digest))
        Bases().NoteNewestWritten(item);
}

void CGetFilesRun::NoteNewestComing()
{
    std::vector<int> noted;
    for (const int position : m_downloads) {
        const COperationItem& item = m_items[static_cast<size_t>(position)];
        if (MovesBase(position, item)) {
            Bases().NoteNewestComing(item);
            noted.push_back(position);
        }
    }
    QString text;
    if (noted.empty() || Bases().Save(text))
        return;
    // A copy written over without that record could later be taken as based on the version it held
    // before: those copies stay as they are.
    for (const int position : noted) {
        COperationItem& item = m_items[static_cast<size_t>(position)];
        item.result = OperationResult::LocalItemUnusable;
        item.message = text;
        WriteItemLine(item, text);
    }
    std::erase_if(
        m_downloads, [this](int position) { return m_items[static_cast<size_t>(position)].result != 0; });
}

bool CGetFilesRun::IsCheckOutPlace(const COperationItem& item) const
{
    // Servers record the place as the file's path or as its folder.
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(item.localPath, folder, name);
    const bool sameMachine = item.checkOutMachine.isEmpty()
        || item.checkOutMachine.compare(m_client.GetComputerName(), Qt::CaseInsensitive) == 0;
    return sameMachine
        && (item.checkOutFolder.compare(item.localPath, Qt::CaseInsensitive) == 0
            || item.checkOutFolder.compare(folder, Qt::CaseInsensitive) == 0);
}

bool CGetFilesRun::IsCheckedOutHere(const COperationItem& item, const QString& localPath) const
{
    // Servers record the place as the file's path or as its folder.
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(localPath, folder, name);
    const QString& place = item.checkOutFolder == folder ? localPath : item.checkOutFolder;
    return m_client.IsCheckedOutHere(item.checkOutUsers, m_client.GetLoginUserName(), item.checkOutMachine,
               item.checkOutProject, item.serverPath, localPath, place)
        != 0;
}

int CGetFilesRun::StampStart() const
{
    return m_partEnd - (m_partEnd - m_partStart) * 10 / 100;
}

int CGetFilesRun::TransferDurably()
{
    // The batches' files are synced while the later batches arrive; all of them are on disk before
    // any is stamped, however the transfer ends.
    CDurabilityDeferral deferral(m_client.GetTransferManager());
    const int result = Transfer();
    // The parents of the folders made for the files are synced with the folders written into.
    const CUnsyncedEntryArray unsynced = deferral.End(m_madeFolders->Parents());
    if (!unsynced.empty())
        FailUnsyncedFiles(unsynced);
    m_madeFolders->Clear();
    return result;
}

void CGetFilesRun::FailUnsyncedFiles(const CUnsyncedEntryArray& unsynced)
{
    std::map<QString, QString> files;
    std::map<QString, QString> folders;
    std::vector<std::pair<QString, QString>> madeFolders; // below a parent that did not reach the disk
    for (const CUnsyncedEntry& entry : unsynced) {
        (entry.folder ? folders : files).emplace(entry.path, entry.text);
        if (entry.folder)
            for (const QString& made : m_madeFolders->MadeIn(entry.path))
                madeFolders.emplace_back(made + u'/', entry.text);
    }
    for (size_t i = 0; i < m_fetched.size(); ++i) {
        COperationItem& item = m_items[static_cast<size_t>(m_downloads[i])];
        if (item.result != 0)
            continue;
        // The transfer knows the file by the path it was written through, the made folders by the
        // path the user gave.
        const QString path = WritePath(item);
        if (const auto file = files.find(path); file != files.end()) {
            FailUnwritten(item, file->second);
        } else if (const auto folder = folders.find(QFileInfo(path).path()); folder != folders.end()) {
            FailUnwritten(item, folder->second);
        } else {
            for (const auto& [below, text] : madeFolders) {
                if (item.localPath.startsWith(below)) {
                    FailUnwritten(item, text);
                    break;
                }
            }
        }
    }
}

int CGetFilesRun::MakeMadeFoldersDurable()
{
    // Nothing was fetched into them: there is no file to fail.
    m_madeFolders->SyncParents();
    m_madeFolders->Clear();
    return 0;
}

void CGetFilesRun::FailUnwritten(COperationItem& item, const QString& text)
{
    item.result = BodyNotTransferred;
    item.message = text;
    WriteItemLine(item, text);
}

int CGetFilesRun::Transfer()
{
    const int stampStart = StampStart();
    const size_t count = m_downloads.size();
    if (count <= kBatchSize)
        return FetchBatch(0, count, m_client.m_progressStart, stampStart);
    const int share = stampStart - m_client.m_progressStart;
    const double perRow = static_cast<double>(share) / static_cast<double>(count);
    int position = m_client.m_progressStart;
    size_t first = 0;
    for (; first + kBatchSize <= count; first += kBatchSize) {
        const int end = static_cast<int>(perRow * kBatchSize + position);
        if (const int result = FetchBatch(first, kBatchSize, position, end); result != 0)
            return result;
        position = end;
    }
    if (first < count)
        return FetchBatch(first, count - first, position, stampStart);
    return 0;
}

int CGetFilesRun::FetchBatch(size_t first, size_t count, int rangeStart, int rangeEnd)
{
    m_client.SetProgressRange(rangeStart, rangeEnd);
    CGetCheckInRowArray batch;
    batch.reserve(count);
    for (size_t i = first; i < first + count; ++i) {
        const COperationItem& item = m_items[static_cast<size_t>(m_downloads[i])];
        batch.push_back(MakeRow(item));
        batch.back().localPath = WritePath(item);
        AskForArrivalStamp(item, batch.back());
    }
    int result = m_client.CClientSession::GetFiles(batch, m_cancelled, m_message);
    if (result == 0 && m_cancelled != 0) {
        // The reply came, but the user asked to stop before the bodies were fetched: the run ends
        // here, this batch unfetched.
        result = kCanceledAfterReply;
        m_message = OperationText::Canceled();
    } else if (result == kCanceledAfterReply) {
        // A cancel during the transfer: the files written whole before it are got; the rest of the
        // batch, and the later batches, are not.
        m_client.OutputStatusLine(m_message, 0);
        TakeCanceledBatch(batch, first);
        MarkUnfetched(result, m_message, first + batch.size());
        SettleUnwritten(first, m_downloads.size());
        return result;
    }
    if (result != 0) {
        // The files of earlier batches are on disk and are stamped; this batch and the later ones fail.
        m_client.OutputStatusLine(m_message, 0);
        MarkUnfetched(result, m_message, first);
        SettleUnwritten(first, m_downloads.size());
        return result;
    }
    TakeBatch(batch, first);
    SettleUnwritten(first, first + batch.size());
    return 0;
}

void CGetFilesRun::SettleUnwritten(size_t first, size_t end)
{
    bool settled = false;
    for (size_t i = first; i < end && i < m_downloads.size(); ++i) {
        const int position = m_downloads[i];
        const COperationItem& item = m_items[static_cast<size_t>(position)];
        if (item.result == 0 || !MovesBase(position, item))
            continue;
        Bases().SettleCopy(item.itemId, item.localPath);
        settled = true;
    }
    if (settled)
        Bases().Save();
}

void CGetFilesRun::TakeBatch(const CGetCheckInRowArray& batch, size_t first)
{
    // Each item takes its outcome now; of the row, only what stamping the file needs is kept.
    for (size_t i = 0; i < batch.size(); ++i) {
        const CGetCheckInRow& row = batch[i];
        COperationItem& item = m_items[static_cast<size_t>(m_downloads[first + i])];
        item.result = row.result;
        // Nearly every row reads the same: one shared text serves them all.
        item.message = row.message == CompletedMessage() ? CompletedMessage() : row.message;
        m_fetched.push_back({row.version, row.modificationTime, row.checkInTime, row.arrivalTime});
    }
}

void CGetFilesRun::TakeCanceledBatch(const CGetCheckInRowArray& batch, size_t first)
{
    TakeBatch(batch, first);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].result != BodyNotTransferred)
            continue;
        COperationItem& item = m_items[static_cast<size_t>(m_downloads[first + i])];
        item.result = kCanceledAfterReply;
        item.message = OperationText::Canceled();
    }
}

void CGetFilesRun::MarkUnfetched(int code, const QString& text, size_t firstDownload)
{
    // Past a cancel, one line said it; otherwise each file the get did not bring is named.
    const bool named = !StoppedByCancel(code);
    for (size_t i = firstDownload; i < m_downloads.size(); ++i) {
        COperationItem& item = m_items[static_cast<size_t>(m_downloads[i])];
        item.result = code;
        item.message = text;
        if (named)
            WriteItemLine(item, text);
    }
}

void CGetFilesRun::MarkUnfinished(int code, const QString& text, size_t firstUnchecked)
{
    for (const int position : m_downloads) {
        m_items[static_cast<size_t>(position)].result = code;
        m_items[static_cast<size_t>(position)].message = text;
    }
    // The stop's line named its reason once; a copy that holds its listed version already is no
    // failure.
    const bool canceled = StoppedByCancel(code);
    for (size_t i = firstUnchecked; i < m_items.size(); ++i) {
        if (m_items[i].result != 0 || (!canceled && i != firstUnchecked && HoldsListedVersion(m_items[i])))
            continue;
        m_items[i].result = code;
        m_items[i].message = text;
    }
}

void CGetFilesRun::StampFetchedFiles()
{
    for (size_t i = 0; i < m_fetched.size(); ++i) {
        const FetchedVersion& fetched = m_fetched[i];
        const COperationItem& item = m_items[static_cast<size_t>(m_downloads[i])];
        if (item.result != 0)
            continue;
        // The file is known by the path the user sees, not by the one it was written through.
        const QString& localPath = item.localPath;
        m_madeCurrent.Append(RowPath(item));
        // A file placed with its flag and time needs no second pass.
        if (fetched.arrivalTime == 0)
            COperationClient::ApplyReadOnlyOption(
                localPath, m_args.options.makeWritable, IsCheckedOutHere(item, localPath) ? 1 : 0);
        m_client.UpdateSccProjectFile(item.serverPath, localPath, m_sccProject, m_sccModel);
        const uint64_t fileTime = fetched.arrivalTime != 0
            ? fetched.arrivalTime
            : COperationClient::ApplyFileTimeOnGet(
                localPath, fetched.modificationTime, fetched.checkInTime, m_args.options.fileTimeMode);
        m_client.UpdateSccCacheEntry(item.itemId, fetched.version, fileTime, localPath);
        NoteCopyWritten(m_downloads[i], item);
    }
    // The files are on disk for certain: the copies' new bases are written before the run goes on,
    // so that an edit after a kill is known to be based on them.
    if (m_bases)
        m_bases->Save();
}

void CGetFilesRun::Finish()
{
    QString ignored;
    m_sccModel.Save(ignored);
    m_client.RefreshPendingCheckinsAndReport(false);
    m_client.ReportProgressAt(m_args.progressEnd);
    PublishStamps();
}

void CGetFilesRun::SaveStamps()
{
    QString ignored;
    m_sccModel.Save(ignored);
    PublishStamps();
}

void CGetFilesRun::PublishStamps()
{
    m_client.UpdateSccCaches();
    if (m_bases)
        m_bases->Save();
    // The file list shows each file's local state: the rows of the files written here change.
    m_client.NoteFileRecordsChanged(m_madeCurrent);
}

void CGetFilesRun::WriteItemLine(const COperationItem& item, const QString& text)
{
    m_client.OutputStatusLine(GettingLine(item.serverPath, text), 0);
}
