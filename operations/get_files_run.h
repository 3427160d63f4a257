#pragma once

#include "connection/request_records.h"
#include "operations/get_options.h"
#include "operations/item_path.h"
#include "operations/made_folders.h"
#include "operations/merge_bases.h"
#include "operations/operation_records.h"
#include "operations/working_copy_merge.h"
#include "workspace/scc_project_file.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class CGetItemParts;
class COperationClient;

// One run of the get core: the items are sorted, their ids and details asked for, each checked
// against its local copy (fetch, leave, replace, or merge with the server's version), the files to
// fetch received in batches of at most 500, and every fetched file stamped (read-only flag, file
// time, control files) before the pending check-ins are refreshed.
//
// A run over parts (CGetItemParts) takes each part through the steps up to the stamping, hands it
// back, and refreshes the pending check-ins once after the last; the answer to the modified-file
// question, with its "apply to all", holds across parts. When it stops, the items of the parts not
// yet taken get the code and text; what earlier parts fetched stays stamped.
//
// Runs on the operation's worker thread and lives for one call of COperationClient::GetFilesCore.
// Failure contract: the return value is 0 or the code that stopped the run; each item carries its
// own result. An item that cannot be handled (a folder in its place, an unusable local path, a merge
// that failed) fails alone with its line. A run that stops (a cancel, a folder that cannot be made,
// a failed request) gives the items it did not finish its code and text ("Canceled" for a cancel)
// instead of an earlier success; the files of the batches fetched before the stop, and those a cancel
// during a transfer found written whole, stay on disk and are stamped, their items keeping their
// outcome. Past a stop that was no cancel, each file not brought is named in a line, and an item of a
// listing whose copy already holds the listed version is no failure: the get had nothing to bring. No file is
// taken as got before it, its folder, and the parent of each folder the run made for it are on disk; one that
// did not get there fails alone with its line and is not recorded.
class CGetFilesRun
{
public:
    struct Arguments
    {
        int idsKnown = 0;
        int verifyDigest = 0;
        int askDetails = 0;
        CGetOptions options;
        int progressStart = 0;
        int progressEnd = 100;
        // The folder the user chose for a project get ("" for none): files below it are judged and
        // written as below a mapped working folder.
        QString chosenFolder;
    };

    CGetFilesRun(COperationClient& client, COperationItemArray& items, QStringList& readFiles,
        const Arguments& arguments, int& cancelled, QString& message);
    CGetFilesRun(COperationClient& client, CGetItemParts& parts, QStringList& readFiles,
        const Arguments& arguments, int& cancelled, QString& message);

    int Run();

    static constexpr int kBatchSize = 500;

private:
    int RunWholeArray();
    int RunParts();
    // The steps of one part (or of the whole array) up to the stamping, within m_partStart..m_partEnd.
    int RunPart();
    // Where the transfers' share of the part's progress range ends and the stamping's begins.
    int StampStart() const;
    void StopRemainingParts(int code);
    // Whether the run stopped for a cancel (the user's, or one a request noticed).
    bool StoppedByCancel(int code) const;
    // After a stop, of an item of a listing the run did not take through its checks: its local copy
    // is a plain file that holds the listed version already (judged as the local check judges it), so
    // the get had nothing to bring for it.
    bool HoldsListedVersion(const COperationItem& item);
    // After a stop that was no cancel: an item the get did not bring takes the code and text and is
    // named in a line; one whose copy holds the listed version keeps its result.
    void FailUnlessHeld(COperationItem& item, int code, const QString& text);

    // Steps of the run, in order; each returns 0 or the code that stops the run.
    int AskServerForItems();
    // The version each of the current user's check outs started from, when a merge may be asked for.
    int AskCheckedOutVersions();
    // Of the current user's checked-out files asked for at a version: whether that version is the
    // server's newest, which a get of it then writes into the copy.
    int AskWhichAreNewest();
    // After the ask-server step failed: each item of the part without a result of its own takes
    // the code and text, and is named in a line. Returns code.
    int FailUnaskedItems(int code);
    int CheckLocalCopies();
    // Before any copy is written over: the checked-out copies the run writes the server's newest
    // version into are recorded as about to hold it, in one write (see
    // CMergeBases::NoteNewestComing). A copy whose record cannot be written is not fetched: it
    // fails alone with its line.
    void NoteNewestComing();
    // Transfer with the syncs of all batches overlapping the later batches, ended before it returns
    // with those of the parents of the folders made for the files; a fetched file that did not reach
    // the disk then fails.
    int TransferDurably();
    void FailUnsyncedFiles(const CUnsyncedEntryArray& unsynced);
    // Without a transfer: syncs the parents of the folders made (for files that needed no fetch).
    int MakeMadeFoldersDurable();
    // A fetched file that is not on disk for certain: not got, with a line.
    void FailUnwritten(COperationItem& item, const QString& text);
    int Transfer();
    void StampFetchedFiles();
    void Finish();
    // After a stop: the control files and the views take what finished parts stamped.
    void SaveStamps();
    void PublishStamps();

    // The local check of one item (by position in the sorted items).
    int CheckItem(int position);
    // The first symbolic link between the chosen folder, or else the working folder mapped for the
    // item's project (or a project above it), and the folder of its local path; "" when there is
    // none or the path lies elsewhere. A write through it could land outside the working folder.
    QString LinkBelowWorkingFolder(const COperationItem& item);
    // Makes the folder of a file to fetch, with its parents; false when it cannot be made.
    bool EnsureFolder(const QString& folder);
    // Where the body is written: below the chosen folder or the working folder mapped for the
    // item's project, that folder's resolved path (it may be reached through links the user set up,
    // such as another disk), so every file below it is written alike and no link below it is
    // followed; else the local path as it stands.
    QString WritePath(const COperationItem& item) const;
    // The chosen folder, or else the working folder mapped for the item's project; "" when the
    // item's path lies below neither.
    QString RootOf(const COperationItem& item) const;
    // Whether the copy holds the item's version. By time, only the newest version is judged by the
    // copy's date, and only for a read-only copy the control file records at that version; a writable
    // copy's bytes must agree as well, and any other copy or version is compared by content. bytesCompared:
    // the answer rests on the copy's bytes. editedSince: a writable copy newer than the newest version by its
    // date holds other bytes (edited since): by time it is not a modified copy to fetch over or ask about,
    // nor the version; it stays as it is.
    bool IsUnchangedCopy(int position, const COperationItem& item, bool& bytesCompared, bool& editedSince);
    void KeepUnchangedFile(const COperationItem& item);
    // What to do with a writable copy that differs from the server's: 0 to go on, or 30016.
    int DecideModifiedFile(int position, const COperationItem& item);
    // 0 to go on (the item may have failed alone), or the code of a request that stops the run.
    int MergeWithServerVersion(int position, COperationItem& item, const CMergeBase& from);
    // The copy stays as the user has it: a line names it.
    void LeaveModifiedCopy(const COperationItem& item);
    // The option or an earlier answer asks for a merge, but none can run for the file (no program is
    // there, or none the file needs): the item fails before anything is fetched for it.
    void FailWithoutMergeProgram(int position, COperationItem item, bool baseKnown);
    // Fetches the version to get and the version the copy is based on (none when baseVersion is 0)
    // into temp files; 0, the code of a failed request, or -1 when only this item failed.
    int FetchMergeVersions(
        int position, COperationItem& item, uint64_t baseVersion, QString& theirs, QString& base);
    void AddDownload(int position);
    CGetCheckInRow MakeRow(const COperationItem& item) const;
    // The row asks for the file to be placed with its read-only flag and file time.
    void AskForArrivalStamp(const COperationItem& item, CGetCheckInRow& row) const;
    // The current user has the file checked out on this computer to localPath (or its folder).
    bool IsCheckedOutHere(const COperationItem& item, const QString& localPath) const;
    bool IsMine(const COperationItem& item) const;
    // The item's local path is where the current user's check out was made on this computer.
    bool IsCheckOutPlace(const COperationItem& item) const;
    // The merge bases of the checked-out copies, read when first needed.
    CMergeBases& Bases();
    // The item's version is the server's newest: the item asked for the latest version, the server
    // said the version it asked for is the newest, or the run's items are the newest ones (a project
    // get of the latest).
    bool IsNewest(int position) const;
    // A copy written or kept at this position holds the newest version of the current user's check
    // out made at that place: its base moves with it.
    bool MovesBase(int position, const COperationItem& item) const;
    // The checked-out copy now holds (or merged) the server's newest version: its base moves there.
    void NoteNewestWritten(int position, const COperationItem& item);
    // A fetched version was written into the copy: a checked-out copy's base moves to the newest,
    // and a record an ended check out left of the copy goes.
    void NoteCopyWritten(int position, const COperationItem& item);
    // The copy was found unchanged and kept: its base moves to the newest once its bytes are known
    // to be that version's (bytesCompared: they were compared already).
    void NoteUnchangedCopy(int position, const COperationItem& item, bool bytesCompared);

    int FetchBatch(size_t first, size_t count, int rangeStart, int rangeEnd);
    // The outcome of each row of a batch whose reply came whole goes to its item.
    void TakeBatch(const CGetCheckInRowArray& batch, size_t first);
    // A batch whose transfer a cancel cut short: the rows whose files were written whole go to their
    // items as after a whole batch; the others fail "Canceled".
    void TakeCanceledBatch(const CGetCheckInRowArray& batch, size_t first);
    // The checked-out copies of the downloads first..end-1 that failed before their newest version
    // was written (their row failed, or the batch or the run stopped): the records noted before the
    // transfer follow what each copy holds, at once. The copies written are settled once they are on
    // disk (StampFetchedFiles); one that did not get there is settled by the next run that reads the
    // records, by what it then holds.
    void SettleUnwritten(size_t first, size_t end);
    // When a batch stops the run: the items of the downloads from firstDownload on take the code and
    // text; those of the batches fetched before keep their own outcome.
    void MarkUnfetched(int code, const QString& text, size_t firstDownload);
    // When the run stops: the items to be fetched, and those not yet checked, take the code and
    // text instead of keeping an earlier success.
    void MarkUnfinished(int code, const QString& text, size_t firstUnchecked);
    void WriteItemLine(const COperationItem& item, const QString& text);

    COperationClient& m_client;
    CGetItemParts* m_parts = nullptr;
    COperationItemArray m_partItems; // the part being run, when the run goes by parts
    COperationItemArray& m_items;
    QStringList& m_readFiles;
    const Arguments m_args;
    int& m_cancelled;
    QString& m_message;

    int m_partStart = 0;
    int m_partEnd = 100;
    QString m_mergeTool;
    // Which merges can run: with the program, or for some files without one.
    CWorkingCopyMerge::Ability m_mergeAbility;
    int m_action = ModifiedFileAction::Ask;
    int m_startAction = ModifiedFileAction::Ask;
    int m_applyToAll = 0;
    QString m_stopText; // why the local checks stopped the run
    QString m_chosenResolved; // the chosen folder's resolved path, looked up once
    CItemPathList m_madeCurrent; // the files fetched or merged, with the paths their rows keep
    // The last folder looked at for links, and the last made sure of: the next file is most often
    // in the same folder.
    struct LinkCheck
    {
        QString root;
        QString folder;
        QString link;
    } m_linkChecked;
    QString m_ensuredFolder;
    CMadeFolders m_ownMadeFolders;
    CMadeFolders* m_madeFolders = &m_ownMadeFolders; // the parts' when they make folders

    // What stamping a fetched file needs of its request row; the rest of the row is dropped once its
    // batch is in, so a get of many files keeps no row per file.
    struct FetchedVersion
    {
        uint64_t version = 0;
        uint64_t modificationTime = 0;
        uint64_t checkInTime = 0;
        uint64_t arrivalTime = 0; // the file time it was placed with; 0: not stamped yet
    };

    std::optional<CMergeBases> m_bases;
    // By position in the part: the item's version is the server's newest (it asked for the latest, or
    // the server said its version is the newest).
    std::vector<bool> m_newest;
    std::vector<int> m_downloads; // positions of the items to fetch, in fetch order
    std::vector<FetchedVersion> m_fetched; // by download, for the batches fetched so far
    QString m_sccProject;
    CSccProjectFile m_sccModel;
};
