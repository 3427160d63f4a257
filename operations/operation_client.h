#pragma once

#include "connection/client_session.h"
#include "operations/detached_tool_runs.h"
#include "operations/get_options.h"
#include "operations/local_path_routines.h"
#include "operations/merge_backups.h"
#include "operations/operation_records.h"
#include "operations/session_event_queue.h"
#include "transfer/transfer_body_loops.h"
#include "workspace/cache_tree_sync.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_project_file.h"
#include "workspace/session_cache_helpers.h"
#include "workspace/session_cache_services.h"
#include "workspace/session_file_helpers.h"
#include "workspace/session_scc_caches.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

class CMadeFolders;
class CClientOptions; // the external compare and merge tools
class CCheckOutRun;
class CGetFilesRun;
class CGetItemParts;
class CUndoCheckOutRun;
class QThread;

// Answers of every question to the user. Not decided is the callers' value for "ask"; a question
// never returns it.
namespace Answer {
inline constexpr int Cancelled = 0;
inline constexpr int NotDecided = 1;
inline constexpr int Yes = 2; // for a local file: replace it
inline constexpr int No = 3; // for a local file: leave it
inline constexpr int Merge = 4;
} // namespace Answer

// What undo check out does with the local copy of a file.
namespace UndoLocalCopy {
inline constexpr int Leave = 0;
inline constexpr int Replace = 1; // by the server's version
inline constexpr int Delete = 2;
} // namespace UndoLocalCopy

// The layer of the session chain that turns a user-level operation into server requests, local file
// work and status lines. Every operation runs on the worker thread of the progress runner through
// the idle-timer wrapper of the same name, and follows one skeleton: connection check, cancel flag
// cleared, title line, the work, result line. It returns 0 or the first error that stopped it; the
// results of single items are in their rows.
//
// The callbacks through which an operation talks to the user do nothing here (a status line is
// dropped, a question is cancelled); the interactive session answers them.
//
// While an operation runs, the directory cache, the pending check-ins and the session's state belong
// to the thread that runs it. The user interface keeps its own copies of what it shows and reads the
// getters below only when no operation runs (IsOperationRunning false); a debug build stops at a read
// from the user-interface thread during an operation. What an operation changed reaches the user
// interface afterwards, on its thread, through ISessionEvents (DeliverSessionEvents).
class COperationClient : public CClientSession,
                         public CSessionFileHelpers,
                         public CSessionSccCaches,
                         public CSessionCacheHelpers
{
public:
    // Build on the user-interface thread.
    COperationClient();
    ~COperationClient() override;

    // --- callbacks of a running operation
    // Each question writes the answer and, when the user confirms, the apply-to-all flag; a
    // cancelled question writes answer 0 and leaves the flag.
    virtual void AskUndoCheckOutChangedFile(int& answer, int& applyToAll, const QString& text);
    virtual void ReportProgress(int percent);
    // kind 0 is an error line, any other kind a normal line (1 for titles and completions).
    virtual void OutputStatusLine(const QString& text, int kind);
    virtual void AskReplaceLocalFile(
        int& answer, int& applyToAll, const int& mergePossible, const QString& text);
    virtual void AskCheckInUnchangedFile(int& answer, int& applyToAll, const QString& text);
    virtual void AskPurgeDeletedItem(int& answer, int& applyToAll, const QString& text);
    // mode is the help page of the question (0, 1 or 3).
    virtual void AskCheckOutLocation(int& answer, int& applyToAll, const QString& text, int mode);
    // Whether a merge whose result does not look finished (unchanged, still holding conflicts, or the
    // base), or whose base is not known, was completed; the text says what was found. Answer::Yes or
    // Answer::No. yesByDefault: the text found nothing missing, and Enter answers Yes.
    virtual int AskMergeCompleted(const QString& text, bool yesByDefault = false);

    // --- the operation in progress
    // True from the start to the end of a wrapped operation, on any thread.
    bool IsOperationRunning() const { return m_operationRunning.load() != 0; }

    // --- what operations changed, for the user interface
    // The receiver of the changes; user-interface thread, while no operation runs. May be null.
    void SetSessionEvents(ISessionEvents* events) { m_eventReceiver = events; }
    // Hands every change collected so far to the receiver, in order; user-interface thread, after the
    // operation has ended (the progress runner calls it).
    void DeliverSessionEvents();
    // Called by the operations on their thread as they change the cache or the session.
    void NoteProjectListingChanged(const QString& projectPath);
    void NoteFileRecordsChanged(const QStringList& filePaths);
    void NoteFileRecordsChanged(const CItemPathList& filePaths);
    void NotePendingCheckinsChanged();
    void NoteLoggedInStateChanged(bool loggedIn);

    // --- the transfer manager's reports, into the current progress range
    void TransferOutputMessages(const CRequestResultArray& messages) override;
    void TransferProgress(int percent) override;

    // --- connection operations
    int Connect(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
    int Login(const QString& userName, const QString& password, const StreamKey& userKey, int& firstLogin,
        int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled, QString& message);
    int ChangePassword(const QString& newPassword, int& cancelled, QString& message);
    int SelectRepository(const QString& repositoryName, int& cancelled, QString& message);

    // --- session start (session_start_operation.cpp)
    // Hands the session its temp folder and transfer options, opens the connection's directory
    // cache and, for a new cache file, reads "$/" from the server; then reads the web projects (their
    // failure is not checked). 0, or the code and message of the step that failed; cacheCreated
    // tells whether the cache file was new.
    int StartSession(
        const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message);

    // --- get (get_operation.cpp, get_files_run.cpp)
    // The requests of the same names stay callable beside the operations.
    using CClientSession::GetFiles;
    using CClientSession::GetProjectByLabel;
    // The latest versions of files into their local paths; the lists are parallel, one entry per id.
    int GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    // The same at a version per file; the server paths give the number of files.
    int GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    // One file; returns the item's own code when the run succeeded but the file did not come.
    int GetFile(const QString& serverPath, uint64_t itemId, int idsKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message);
    // The get every fetch into local files goes through: sort, ids and details, the local check of
    // each item, the transfer in batches of 500 and the local update of each fetched file, within
    // the progress range progressStart..progressEnd. Each item ends with its own result; the
    // return value says whether the run stopped.
    int GetFilesCore(COperationItemArray& items, QStringList& readFiles, int idsKnown, int verifyDigest,
        int askDetails, const CGetOptions& options, int& cancelled, QString& message, int progressStart,
        int progressEnd);
    // The same run over items handed a part at a time, over the whole progress range; chosenFolder
    // is the folder a project get was given, resolved once for the run.
    int GetFilesCore(CGetItemParts& parts, QStringList& readFiles, int idsKnown, int verifyDigest,
        int askDetails, const CGetOptions& options, int& cancelled, QString& message,
        const QString& chosenFolder);

    // --- project expansion and project get (project_get_operation.cpp)
    // Appends one item per cached file of the project (and, recursively, of its sub-projects) with
    // the local path it is to have. 0 when the cache does not hold the project. workingFolder is
    // the folder nothing may pass a symbolic link below ("": localFolder itself); a file whose
    // folder does fails alone, and no folder is made through the link.
    int ExpandProjectItems(const QString& projectPath, const QString& localFolder, int recursive,
        int buildTree, int includeCloaked, int createFolders, CDirectoryCache& cache,
        COperationItemArray& items, const QString& workingFolder = QString());
    int GetProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int GetProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results);
    int GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results);
    int GetProjectAtVersionCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
        int idKnown, const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results);
    int GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
        const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results);
    int GetProjectByLabelCore(QStringList& readFiles, uint64_t projectId, uint64_t labelId,
        const QString& projectPath, const QString& localFolder, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results);

    // --- check out (check_out_operation.cpp)
    using CClientSession::CheckOutFiles;
    // Checks the files out and, unless dontGetLocalCopy, makes each local copy the server's latest
    // version (a changed writable copy as options.modifiedFileAction or the user says) and writable.
    // Pinned files, files this user or somebody else exclusively has checked out fail alone; a file
    // somebody else has checked out is asked about. The lists are parallel, one entry per id.
    int CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    // The same for the files of a project (and its sub-projects when recursive), listed anew; buildTree
    // puts sub-projects below localFolder instead of their working folders.
    int CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int CheckOutProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
        int idKnown, const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    // The check out every entry goes through: the items are sorted and end with their own results;
    // the return value says whether the run stopped.
    int CheckOutCore(COperationItemArray& items, QStringList& readFiles, int idsKnown, int askDetails,
        int exclusive, const QString& comment, int dontGetLocalCopy, const CGetOptions& options,
        int& cancelled, QString& message);

    // --- undo check out (undo_check_out_operation.cpp)
    // Gives up the check outs; localCopy (UndoLocalCopy) says what becomes of each local copy, and a
    // changed copy is asked about when changedFileStart is Answer::NotDecided (Answer::Yes: thrown
    // away without asking). readOnlyOption is the read-only flag kept or replaced copies get. The
    // lists are parallel, one entry per id.
    int UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    int UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
        int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int UndoCheckOutProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
        int idKnown, const QString& localFolder, int recursive, int buildTree, int localCopy,
        int changedFileStart, int readOnlyOption, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results, int* keptCount = nullptr);
    // A copy is replaced or deleted only inside the working folder of its project on this computer,
    // or below chosenFolder (the folder the user chose for a project's files); otherwise its item
    // fails with the reason and keeps its check out. A changed copy the user chose to keep keeps its
    // check out without a failure; keptCount (when given) counts those.
    int UndoCheckOutCore(COperationItemArray& items, QStringList& readFiles, int idsKnown, int askDetails,
        int localCopy, int changedFileStart, int readOnlyOption, const CGetOptions& options, int& cancelled,
        QString& message, const QString& chosenFolder = QString(), int* keptCount = nullptr);

    // --- single-request operations (request_operations*.cpp); the requests of the same names stay
    // callable. Each writes its title, sends its request and writes the request's message as a normal
    // line only when the request succeeded and was not cancelled, else as an error line; the result
    // is the request's. The caller's out parameters and arrays are filled by the request.
    using CClientSession::AddItemsToLabel;
    using CClientSession::ChangeFileVersionInLabel;
    using CClientSession::DeleteItemsFromLabel;
    using CClientSession::DeleteLabel;
    using CClientSession::DeleteShelveset;
    using CClientSession::DeployItem;
    using CClientSession::GetAllUsers;
    using CClientSession::GetBranchLinks;
    using CClientSession::GetChangeSetInfo;
    using CClientSession::GetFileCheckoutStatus;
    using CClientSession::GetFileGeneralInfo;
    using CClientSession::GetFileHistory;
    using CClientSession::GetItemAccessRights;
    using CClientSession::GetItemLabels;
    using CClientSession::GetItemLabelsEx;
    using CClientSession::GetItemsLastVersion;
    using CClientSession::GetLoginInfo;
    using CClientSession::GetProjectGeneralInfo;
    using CClientSession::GetProjectHistory;
    using CClientSession::GetProjectHistoryByDate;
    using CClientSession::GetShareLinks;
    using CClientSession::GetShelvesets;
    using CClientSession::GetSubItemsAtVersion;
    using CClientSession::LabelItems;
    using CClientSession::PinItem;
    using CClientSession::PinItemById;
    using CClientSession::RenameLabel;
    using CClientSession::Rollback;
    using CClientSession::SaveComment;
    using CClientSession::SetFileType;
    using CClientSession::UnpinItem;
    int Rollback(const QString& path, uint64_t itemId, int idKnown, uint64_t version, const QString& comment,
        int& cancelled, QString& message);
    int GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
        int& cancelled, QString& message);
    int GetBranchLinks(const QString& path, uint64_t itemId, int idKnown, CBranchLinkArray& links,
        int& cancelled, QString& message);
    int SaveComment(uint64_t versionKey, const QString& comment, int& cancelled, QString& message);
    int GetFileGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& mergeable,
        uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled,
        QString& message);
    int GetProjectGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& notFound,
        int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
        uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message);
    int SetFileType(
        const QString& path, uint64_t itemId, int idKnown, int mergeable, int& cancelled, QString& message);
    // On success rights becomes the OR of the reply's two rights words; otherwise it stays.
    int GetItemAccessRights(
        const QString& path, uint64_t itemId, int idKnown, int& rights, int& cancelled, QString& message);
    // Pin and unpin bring the cached record of a file at path in step with the reply; a project or
    // an uncached file changes nothing. Version 0 pins the latest and keeps the cached version.
    int PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled,
        QString& message);
    int PinItemById(const QString& path, uint64_t itemId, uint64_t version, QString& serverPath,
        int& cancelled, QString& message);
    int UnpinItem(const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message);
    int UnpinItemById(const QString& path, uint64_t itemId, int idKnown, QString& serverPath, int& cancelled,
        QString& message);
    // Refuses control-file names (30017), an uncached file (30002) and a name taken in the project
    // (30011) before sending anything; a change of case only is sent.
    int RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName, int& cancelled,
        QString& message);
    // The rows are sorted by path (ignoring case), sent and reported in that order.
    int LabelItems(CLabelTargetItemArray& rows, const QString& labelName, const QString& comment,
        int& cancelled, QString& message);
    int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message);
    int GetItemLabelsEx(const QString& path, uint64_t itemId, int idKnown, int recursive, int includeFiles,
        int includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message);
    int GetProjectItemsByLabel(
        uint64_t projectId, uint64_t labelId, CServerItemInfoArray& items, int& cancelled, QString& message);
    int AddItemsToLabel(
        uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message);
    int DeleteItemsFromLabel(
        uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message);
    int ChangeFileVersionInLabel(
        uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message);
    int DeleteLabel(uint64_t labelId, int& cancelled, QString& message);
    int RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message);
    int GetShelvesets(
        const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message);
    int DeleteShelveset(int32_t shelvesetId, int& cancelled, QString& message);
    // The server's messages reach the Output pane as they arrive; "Completed" after the last.
    int DeployItem(const QString& projectPath, const QString& deployText, const QStringList& filePaths,
        const std::vector<uint64_t>& fileIds, int anonymous, const QString& userName, const QString& password,
        int makeWritable, int& cancelled, QString& message);
    int GetChangeSetInfo(uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled,
        QString& message);
    int GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
        const QStringList& users, const QStringList& extensions, const QStringList& substrings,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
        int& cancelled, QString& message);
    int GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown, uint64_t from, uint64_t to,
        int number, CHistoryEntryArray& entries, int& cancelled, QString& message);
    int GetFileHistory(const QString& path, uint64_t itemId, int idKnown, const QStringList& users,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
        int& cancelled, QString& message);
    int GetAllUsers(QStringList& users, int& cancelled, QString& message);
    int GetFileCheckoutStatus(const QString& path, uint64_t itemId, int idKnown,
        CCheckOutRecordArray& records, int& cancelled, QString& message);
    int GetSubItemsAtVersion(const QString& path, uint64_t itemId, int idKnown, uint64_t version, int option1,
        int option2, int option3, CServerItemInfoArray& items, int& cancelled, QString& message);
    int GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message);
    int GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message);

    using CClientSession::ShareFiles;
    // Shares the files into the target project (request 89, one line per file); each new copy enters
    // the target project in the cache, without its lock status when branchAfterShare.
    int ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown, int branchAfterShare,
        const QStringList& paths, const std::vector<uint64_t>& ids, int itemIdFlag, const QString& comment,
        int& cancelled, QString& message);
    // Branches a version of a shared file into the target project (request 91); the new copy enters
    // the cache there under the source's name with the given version, size and times.
    int BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, uint64_t version,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled, QString& message);

    // --- delete, purge and recover (delete_operations.cpp); the lists are parallel, one id per path
    // Deletes the cached projects and drops them with their subtrees from the cache.
    int DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results);
    // Deletes the cached files, first asking whether to purge a deleted item of the same name. With
    // removeLocal each existing local copy is asked about (AskDeleteLocalFile) and removed only
    // when it is a plain file inside its project's working folder.
    int DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int removeLocal, int& cancelled, QString& message,
        COperationResultArray& results);
    int PurgeItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown, int& cancelled,
        QString& message, COperationResultArray& results);
    // Recovered files enter the cache; a recovered project has its parent project read anew.
    int RecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown, int& cancelled,
        QString& message, COperationResultArray& results);
    int CheckAndRecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int& cancelled, QString& message, COperationResultArray& results);
    // Asks whether the local copy of a deleted file is to go; Answer::Yes or Answer::No.
    virtual int AskDeleteLocalFile(const QString& text);
    // --- end of single-request operations and delete, purge and recover

    // --- rename, move, share and branch (move_branch_operations.cpp); the requests of the same names
    // stay callable. New names must be valid
    // project names (30025 otherwise); ids known 1 when the ids given name the items.
    using CClientSession::BranchFiles;
    using CClientSession::BranchProject;
    // Renames a cached project other than the root; its cached subtree follows and the cache file is
    // written at once. 30013 for the root, 30002 when not cached, 30011 when the name is taken.
    int RenameProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& newName,
        int& cancelled, QString& message);
    // One result row per file; cached files the server moved leave their project for the target's.
    int MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        int& cancelled, QString& message, COperationResultArray& results);
    // The cached project record moves under the target, which is then read anew.
    int MoveProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& targetPath,
        uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled, QString& message);
    int BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
        const QString& comment, int& cancelled, QString& message, COperationResultArray& results);
    // Shares the source project into the target under name (30002: target not cached; 30011: the
    // name is taken there); returns the result of reading the source anew.
    int ShareProject(const QString& name, const QString& targetPath, uint64_t targetId, int targetIdKnown,
        const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare, int recursive,
        const QString& comment, int& cancelled, QString& message);
    int CheckAndShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        int branchAfterShare, int recursive, const QString& comment, int& cancelled, QString& message);
    int BranchProject(const QString& projectPath, uint64_t projectId, int idKnown, int recursive,
        const QString& comment, int& cancelled, QString& message);
    // A project as of a version, branched into the target under newName.
    int BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& comment, int& cancelled, QString& message);
    // A project as a label recorded it (the label entry's two values, passed unchanged).
    int BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
        const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
        QString& message);
    // Adds name under the target with the source project's cached record (and, when recursive, its
    // cached sub-projects); files are read when the copy is shown.
    void CopyCachedProjectTree(
        const QString& sourcePath, const QString& targetPath, const QString& name, int recursive);
    // Three-way comparison of two 64-bit values given as halves: 1, 0 or -1.
    static int CompareUInt64(uint32_t firstLow, uint32_t firstHigh, uint32_t secondLow, uint32_t secondHigh);

    // --- refresh, web projects and sub-items (refresh_operations.cpp)
    using CClientSession::GetSubItems;
    using CClientSession::GetWebProjects;
    // Replaces the session's web projects by the server's list and updates the cached records of the
    // projects it names; a failure changes nothing.
    int GetWebProjects(int& cancelled, QString& message);
    int CheckAndGetWebProjects(int& cancelled, QString& message);
    // Reads the project anew (with its whole tree when optionFlag or searchFlag is set); on failure
    // or cancel its cached files and sub-projects are dropped so that it is read again next time.
    int CheckAndRefreshProject(const QString& projectPath, uint64_t projectId, int idKnown, int optionFlag,
        int& cancelled, QString& message);
    int CheckAndRefreshProjectForSearch(const QString& projectPath, uint64_t projectId, int idKnown,
        int optionFlag, int searchFlag, int& cancelled, QString& message);
    int GetSubItems(const QString& projectPath, uint64_t projectId, int idKnown, int projectFlag, int option1,
        int option2, CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled,
        QString& message);

    // --- merge branches and show differences (merge_branches_operation.cpp, show_difference_operations.cpp)
    // Merges the other branch's latest file into the current one's working copy with the merge
    // tool over the base version; a changed result is checked out without being fetched again. A
    // writable working copy with local changes is asked about first (Answer::Yes replaces it).
    int CheckAndMergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int& cancelled,
        QString& message);
    int MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode,
        QStringList& readFiles, int& cancelled, QString& message);
    // A local file (files 1) or folder against a server version in the compare program; what was
    // fetched is removed once the program has ended. 30003 when the program could not be used.
    int CompareWithServerVersion(const QString& localPath, const QString& serverPath, uint64_t itemId,
        uint64_t version, int idsKnown, QString program, int files, int recursive, int eolStyle,
        int compareMode, int fileTimeMode, int& messageWanted, int& identical, int& cancelled,
        QString& message);
    // Two server files (files not 0) or projects, each at a version (0 the latest).
    int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown, QString program,
        int files, int recursive, int eolStyle, int fileTimeMode, int& messageWanted, int& identical,
        int& cancelled, QString& message);

    // --- the directory cache kept in step with the listings the operations read
    // Applies a listing of request 20, 21 or 101 to cache (the session's when none is given) and
    // saves it; filesOnly is 1 for a listing that is not recursive. 0 with "Completed", or 30002.
    int SyncProjectTree(const CServerItemInfoArray& items, const QString& projectPath, int filesOnly,
        CDirectoryCache* cache, QString& message);
    // Re-reads a project's sub-items into the session's cache (request 20).
    int RefreshProject(const QString& projectPath, uint64_t projectId, int idKnown, int recursive,
        int& cancelled, QString& message);
    CCacheTreeSync& GetTreeSync() { return m_treeSync; }

    // --- queries the operation cores share
    // Request 116 by path for every item: each takes its row's id, code and message. A failed
    // request leaves the items as they were and writes nothing.
    int QueryItemIds(COperationItemArray& items, QString& message);
    // Request 116 for one path; a failed request writes "Getting Items ID... " and its message.
    int QueryItemId(const QString& path, int idKnown, uint64_t& itemId, QString& message);
    // Request 88 for every item at its version (0 the latest); a failure is written as an error line,
    // and its text is handed back in message.
    int QueryItemDetails(COperationItemArray& items);
    int QueryItemDetails(COperationItemArray& items, QString& message);
    // Request 16: the version each listed id's check out started from goes to the item that
    // positions[i] names for ids[i]. A failure is written as an error line and handed back in message.
    int QueryItemNumbers(
        COperationItemArray& items, const std::vector<uint64_t>& ids, const std::vector<int>& positions);
    int QueryItemNumbers(COperationItemArray& items, const std::vector<uint64_t>& ids,
        const std::vector<int>& positions, QString& message);
    int GetProjectId(const QString& path, uint64_t& itemId, QString& message);

    // --- helpers of the operation records
    // A fresh name in the session's temp folder that carries the time, the process, the thread, a
    // and b, and the last name of stem; whatever stood at that path is removed. 0, 30015 or 30005.
    int MakeTempFileName(const QString& stem, int a, int b, QString& path, QString& message);
    // 1 when the file's extension is one the repository excludes (without regard to case).
    int IsExcludedFileType(const QString& path) const;
    int RefreshPendingCheckins(bool forced, int& cancelled, QString& message);
    void RefreshPendingCheckinsAndReport(bool forced);

    // --- local checks and path routines (local_path_routines.cpp); results 1 or 0, nothing thrown
    // 1 when the path names an existing file; else 0 and the reason in message.
    static int CheckLocalFile(const QString& path, QString& message);
    // 1 when the path names an existing folder; else 0 and the reason in message.
    static int CheckLocalFolder(const QString& path, QString& message);
    // Creates the folder and every missing folder above it; 1 when it is a folder afterwards (a file
    // standing in its place gives 0). With made, each folder it made is added there.
    static int EnsureLocalFolder(const QString& path, CMadeFolders* made = nullptr);
    // Why EnsureLocalFolder gave 0 for folder: a file stands there, or it could not be made (in the
    // wording of an item's line, or of a run's own folder), with the system's reason when this
    // thread's last EnsureLocalFolder that failed was for this folder.
    static QString LocalFolderFailure(const QString& folder, bool inItemLine);
    // 1 when the folder exists (created when missing) and a folder can be created in it.
    static int IsFolderWritable(const QString& folder);
    // typeMode 0 (binary) gives 0, 1 (mergeable) gives 1; any other mode: 1 when the name's
    // extension is on the repository's mergeable list.
    int MatchesExtensionList(const QString& fileName, int typeMode) const;
    // "$/a/b" -> "$/a", "b"; "$/a" -> "$/", "a"; a text without '/' is both parent and name.
    static void SplitServerPath(const QString& path, QString& parent, QString& name);
    // "/w/a.txt" -> "/w", "a.txt"; "/a.txt" -> "/", "a.txt"; a name without '/' -> "", name.
    static void SplitLocalPath(const QString& path, QString& folder, QString& name);
    // 1 when the list (project paths separated by ';') is empty or names the path's parent project.
    static int IsParentProjectInList(const QString& serverPath, const QString& projectList);
    // Writes each work item back over the caller's item that positions maps its index to; work
    // items without a valid mapping are passed over. Returns the number of work items.
    static int RestoreItemOrder(
        const COperationItemArray& workItems, COperationItemArray& items, const QHash<int, int>& positions);
    // 1 when userName is one of the comma-separated check-out users and the check out was made on
    // this computer (when machine is given), for the path's own project (when project is given) and
    // into the same folder (folderA equals folderB; local paths compare case-sensitively).
    int IsCheckedOutHere(const QString& checkOutUsers, const QString& userName, const QString& machine,
        const QString& project, const QString& serverPath, const QString& folderA,
        const QString& folderB) const;

    // --- cache upkeep after operations (cache_upkeep.cpp); worker thread of the running operation
    // Keeps the binding file of the local file's folder: switches the model to that folder when the
    // server project changed (saving the previous file) and sets the file's entry. The caller
    // saves the model after its last file.
    void UpdateSccProjectFile(
        const QString& serverPath, const QString& localPath, QString& currentProject, CSccProjectFile& model);
    // Records {version, file time} of a file the operation made equal to a server version in the
    // per-folder cache of its folder. Item id 0 stores nothing.
    void UpdateSccCacheEntry(uint64_t itemId, uint64_t version, uint64_t fileTime, const QString& localPath);
    // While off, the two calls above write nothing: copies fetched for a comparison hold the
    // server's files alone, never the client's own control files. Worker thread of the operation.
    void SetControlFilesWritten(bool written) { m_controlFilesWritten = written; }
    // The per-folder cache of the copy's folder records it at that version, with the copy's present
    // file time: the client wrote the version there, or kept the copy as its bytes, and nothing has
    // written the copy since. Compared by time, only such a copy's date speaks for its bytes; one
    // recorded at another version (a version since rolled back, an older one got after the newest was
    // checked in), or written after its entry (a get killed before the control file followed), is as
    // new by its date. An entry without a time (an unshelve's) speaks for no copy. Item id 0 is
    // recorded nowhere.
    bool IsCopyRecordedAt(uint64_t itemId, uint64_t version, const QString& localPath);
    // The same for the item's copy at the item's version, and a copy kept byte for byte (no line ends
    // turned by eolStyle) must also have the version's size: a roll back hands its version numbers out
    // again, and the entry of a copy got before it names the number, not the bytes it holds now.
    bool IsCopyRecordedAt(const COperationItem& item, int eolStyle);
    // The cache path of the file's folder; 1 when it is the first folder cache's file.
    int IsCurrentSccCache(const QString& localPath, QString& cachePath) const;
    // Copies the item's server state into its cached record; the check-out folder is the local
    // folder when this user has the file checked out, else empty.
    void UpdateCachedFileInfo(COperationItem item);
    // Groups of server paths, separated by empty texts: the first path of a group is the copy the
    // operation worked on, the others its shared copies, which take its state unless pinned.
    void UpdateSharedCopiesInCache(const QStringList& pathGroups, int twoCopies);
    void UpdateSharedCopiesAfterRename(
        const QStringList& shareLinks, const QString& newPath, const QString& oldName);
    // The check-out machine, folder and project of the first linked copy that has no check-out
    // project; the out texts stay as they were when none has.
    void CopyCheckOutInfoFromLinks(
        const QStringList& shareLinks, QString& machine, QString& folder, QString& project);
    // Adds the project and any missing project above it; 0 for an invalid path.
    static int EnsureProjectInCache(const QString& projectPath, CDirectoryCache& cache);
    // Removes the project's sub-projects with their subtrees; the project and its files stay.
    static void RemoveSubProjectsFromCache(const QString& projectPath, CDirectoryCache& cache);
    // Adds the projects and files of this user's pending check-ins that the cache lacks (a project a
    // colleague renamed is followed, see FollowRenamedProject), and gives each file the check out's
    // id, folder, machine and project.
    void ApplyPendingCheckinsToCache(const CPendingCheckinArray& pendingCheckins);
    // A check out's server path names a project the cache does not hold: when the server gives it the
    // id of a cached project of the same parent, a colleague renamed that project, and the cached one
    // takes the new name with its files and working folder. True when it did.
    bool FollowRenamedProject(const QString& projectPath);

    // --- web projects, keyed by the lower-cased project path
    void AddWebProject(const CWebProjectEntry& entry);
    const COwnedObjectMap& GetWebProjects() const { return (AssertStateReadable(), m_webProjects); }

    // --- state the main window reads between operations (and the running operation itself)
    QString GetConnectedServer() const { return (AssertStateReadable(), m_serverName); }
    int GetConnectedPort() const { return (AssertStateReadable(), m_port); }
    QString GetLoginUserName() const { return (AssertStateReadable(), m_userName); }
    const QStringList& GetMergeableExtensions() const
    {
        return (AssertStateReadable(), m_mergeableExtensions);
    }
    const QStringList& GetExcludedExtensions() const { return (AssertStateReadable(), m_excludedExtensions); }
    CDirectoryCache& GetDirectoryCache() { return (AssertStateReadable(), m_directoryCache); }
    CSessionCacheServices& GetCacheServices() { return (AssertStateReadable(), m_cacheServices); }
    const CPendingCheckinArray& GetPendingCheckinList() const
    {
        return (AssertStateReadable(), m_cacheServices.GetPendingCheckins());
    }
    int GetProgressPosition() const { return m_progressPosition; }

    // --- external compare and merge tools (operations/tool_operations.cpp)
    // Runs the merge program on the four files and waits until it has ended. 1 when the result file
    // exists afterwards; else 0 and the message ("Failed to merge file" when the program could not be
    // started or crashed, "Can not save merged file at " + result file when it left no result).
    // requireCleanExit also takes an exit code other than 0 as a failed merge (a tool that stopped
    // at conflicts or an error). byHand opens the program without merging anything by itself, whatever
    // "Use Visual Merge" says (a merge whose base the client does not know). baseLabel names the common
    // version where the program labels it. A configured program that would get no files is not started
    // (the message names the field to fill).
    int MergeFileWithTool(const QString& program, const QString& baseFile, const QString& theirsFile,
        const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
        const QString& secondLabel, QString& message, bool requireCleanExit = false, bool byHand = false,
        const QString& baseLabel = QString());
    // Opens the compare program on two local files (files 1) or folders and goes on without waiting.
    // 0, or 30003 when an item or the program cannot be used; the reason is written as an error line.
    int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message);
    int CompareLocalFiles(
        const QString& firstPath, const QString& secondPath, const QString& program, QString& message);
    int CompareLocalFolders(
        const QString& firstPath, const QString& secondPath, const QString& program, QString& message);
    // The compare programs left open, with the temporary copies they show.
    CDetachedToolRuns& DetachedToolRuns() { return m_detachedTools; }
    // Whether the merge program can be run: true, or false with the message a merge would give (and,
    // when reportMissing is set and none is configured, the user told once, as a merge does).
    bool CheckMergeProgram(const QString& program, QString& message, bool reportMissing);
    // Tells the user once per operation that no program is there to merge with (text says what to
    // install or set); by default nothing is shown.
    virtual void ReportMissingTool(const QString& text);
    // The options the tools read, loaded on every use; by default the user's settings.
    virtual int LoadToolOptions(CClientOptions& options, QString& status);
    // --- end of external compare and merge tools

    // --- add files and folders, create project, pending check-ins (add_files_operation.cpp,
    // create_project_operation.cpp). The request methods of the same names stay reachable as
    // CClientSession::AddFiles and CClientSession::CreateProject.
    // Adds local files to the project (fileType 0 binary, 1 mergeable, 2 by the repository's list).
    int AddFiles(const QString& projectPath, uint64_t projectId, int idKnown, const QStringList& localPaths,
        int fileType, int readOnlyOption, const QString& comment, int compareMode, int fileTimeMode,
        int removeLocal, int& cancelled, QString& message);
    // Adds a local folder (with its sub-folders when recursive) as a tree of new projects and files.
    int AddFolders(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, const QString& comment, int readOnlyOption, int fileType, int compareMode,
        int fileTimeMode, int removeLocal, int& cancelled, QString& message, COperationResultArray& results);
    // Appends the files of folder (server paths relative to root's parent part) and its folders.
    void ScanLocalFolder(const QString& folder, const QString& root, int recursive, int fileType,
        COperationItemArray& items, QStringList& folders);
    // Checks the items, adds the accepted ones and the folders (request 36) and keeps the local files
    // and caches in step. 0 when it ran to its end; the items carry their own results.
    int AddFilesCore(const QString& projectPath, COperationItemArray& items, uint64_t projectId, int idKnown,
        const QStringList& folders, int readOnlyOption, const QString& comment, int skipCacheUpdate,
        int compareMode, int fileTimeMode, int removeLocal, int& cancelled, QString& message);
    // The closing line of an add that ran to its end: "Add files completed" and 0 when every file went
    // in; otherwise the count of refused files (also the message) and ItemsFailed.
    int CloseAddRun(const COperationItemArray& items, QString& message);
    int CreateProject(const QString& parentPath, uint64_t parentId, int idKnown, const QString& name,
        const QString& comment, int& cancelled, QString& message);
    // Re-reads this user's pending check-ins whether or not the server's stamp moved.
    int GetPendingCheckins(int& cancelled, QString& message);
    // The keyword steps of the add and check-in requests, through the keyword expander.
    bool LocalFileHasKeywords(const QString& localPath) override;
    void ExpandKeywordsOfSentFile(const QString& localPath, const QString& serverPath,
        const QString& userName, uint64_t fileTime, uint64_t date, uint64_t version,
        const QString& comment) override;
    // --- end of add files and folders, create project, pending check-ins

    // --- check in (check_in_operation.cpp). The request stays reachable as CClientSession::CheckInFiles.
    // Checks in the listed files (parallel lists; idsKnown 1 when every id is non-zero). The options
    // are "Compare Files by", "EOL", "Read Only Flag For Not Checkout", "Set File Time" and "Check In
    // Unchanged Files" (0 Cancel, 1 Ask, 2 CheckIn, 3 UndoCheckOut). chosenFolder: the folder the user
    // chose to check the files in from ("" for none); files below it are sent like those inside
    // their working folders.
    int CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment, int& cancelled,
        QString& message, COperationResultArray& results, const QString& chosenFolder = QString());
    // Sorts the items, checks each against its check out and local copy, undoes the unchanged ones
    // the answers send to the undo list, checks in the rest and keeps the local files and caches in
    // step. Only files checked out by this user on this computer, inside the working folder of their
    // project, are sent. 0 when it ran to its end; the items carry their own results.
    int CheckInCore(COperationItemArray& items, QStringList& readFiles, int idsKnown, int detailsFlag,
        const QString& comment, int keepCheckedOut, int removeLocal, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int unchangedOption, int& cancelled, QString& message);
    // Checks in the files of a project (and its sub-projects when recursive), listed anew;
    // overrideWorkingFolders places sub-projects below localFolder instead of their working folders.
    // A file is sent from below localFolder or below its own project's working folder.
    int CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
        int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
        int unchangedOption, const QString& comment, int& cancelled, QString& message,
        COperationResultArray& results);
    int CheckInProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
        int idKnown, const QString& localFolder, int recursive, int overrideWorkingFolders,
        int keepCheckedOut, int removeLocal, int compareMode, int eolStyle, int readOnlyOption,
        int fileTimeMode, int unchangedOption, const QString& comment, int& cancelled, QString& message,
        COperationResultArray& results);
    // The core with one more folder a local path may lie below (empty: only the project's working
    // folder counts). When checkedIn is given it ends with one flag per item, in the items' final order:
    // true for the files the server took as new versions (not for those undone or left alone).
    int CheckInCoreWithin(const QString& chosenFolder, COperationItemArray& items, QStringList& readFiles,
        int idsKnown, int detailsFlag, const QString& comment, int keepCheckedOut, int removeLocal,
        int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
        int& cancelled, QString& message, std::vector<bool>* checkedIn = nullptr);
    // --- end of check in

    // --- shelve and unshelve (shelve_operations.cpp). The requests stay reachable as
    // CClientSession::ShelveFiles and CClientSession::UnshelveCheckOut.
    // Shelves the files (parallel lists) and, unless preserve is set, undoes the check outs of the
    // files that were shelved; refused files keep their check outs and changes. A result row's done
    // flag is 1 exactly when its file is in the stored shelveset, also when the undo that follows
    // failed or was cancelled: a caller must not store the shelveset a second time.
    int ShelveFiles(const QString& shelvesetName, const QStringList& serverPaths,
        const QStringList& localPaths, const std::vector<uint64_t>& itemIds, const QString& comment,
        int preserve, int idsKnown, int localCopy, int changedFileStart, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int& cancelled, QString& message,
        COperationResultArray& results);
    int ShelveCore(const QString& shelvesetName, COperationItemArray& items, const QString& comment,
        int& cancelled, QString& message);
    // Checks the chosen files of a shelveset out again and brings their shelved contents into the
    // working folders; local paths are the server names joined to the caller's folder for each file
    // (or the project's working folder) through the name checks. A modified local copy the user keeps
    // is not checked out. The shelveset is deleted only when preserve is 0, every file came back, the
    // files chosen are the whole shelveset and no Cancel came with the unshelve's answer.
    int UnshelveFiles(int32_t shelvesetId, const CShelvedItemRecordArray& shelvedFiles,
        const CKeyedTextArray& localPathsByKey, int preserveShelveset, int modifiedAction, int compareMode,
        int eolStyle, int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results);
    // answered: the server's answer reached the rows; a run that then failed returns its code with
    // each item's own outcome applied (the check outs the server made recorded).
    int UnshelveCheckOutCore(int32_t shelvesetId, COperationItemArray& items, QStringList& readFiles,
        int modifiedAction, int compareMode, int eolStyle, int fileTimeMode, int& cancelled, QString& message,
        bool& answered);
    // --- end of shelve and unshelve

    // --- a cancel that meets a request's answer
    // The one rule, applied to every request that changes something on the server. A cancel noticed
    // before the server's success was read whole stopped the request: its code (11003, 12007) stands
    // and the run applies nothing. A cancel noticed only once that success was read (result 0 with
    // cancelled set) came too late to stop anything: the server has done the work, so the run applies
    // it as on success. Then cancelled is cleared, message becomes the completion text, and the run
    // ends with the line that says the work was done although Cancel was pressed. Returns result.
    int KeepServerSuccess(int result, int& cancelled, QString& message);
    // Whether a request of the running operation kept a success that Cancel came too late for.
    bool KeptSuccessAfterCancel() const { return m_keptSuccessAfterCancel; }
    // The merge backups the running operation kept, which stay while it runs: its lines name them.
    MergeBackups::RunCopies& MergeBackupsOfRun() { return m_mergeBackupsOfRun; }
    // What of a run with a kept success stayed, for its last line ("the server had already carried
    // out the request" unless said here); empty when nothing stayed after all (the run gave the
    // server's work back): the last line then says the run was cancelled.
    void NoteWhatStayedAfterCancel(const QString& whatStayed) { m_whatStayedAfterCancel = whatStayed; }

protected:
    // --- the mark of a running operation, set by the wrapper that runs it
    // false, and nothing marked, when an operation runs already.
    bool MarkOperationStarted();
    void MarkOperationEnded();

    // --- steps of the common skeleton
    // Connection check (unless told not to), cancel flag cleared, title line.
    void BeginOperation(const QString& title, bool checkConnection = true);
    // The sub-range that the next transfer's percentages fill.
    void SetProgressRange(int start, int end);
    // One item per entry of serverPaths, each taking the i-th entry of the other lists; an empty
    // list leaves that field at its default. false, items empty, when a non-empty list is shorter
    // than serverPaths.
    static bool BuildOperationItems(const QStringList& serverPaths, const QStringList& localPaths,
        const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions,
        COperationItemArray& items);
    // The closing line of a run over items, and its result. A run that stopped keeps its result; its
    // closing line counts the rows it left failed (when any), and a cancel reported with result 0 becomes
    // 12007 ("Canceled"). A run that went to its end writes the completion line only when every row
    // succeeded; otherwise an error line naming the run and the count of failed rows, which also becomes the
    // message, and the result is ItemsFailed. The entry point clears cancelled when it starts, as a run may
    // send no request that would.
    int CloseItemRun(int result, int cancelled, const COperationResultArray& rows, const QString& completion,
        const QString& run, QString& message);
    // Copies the items' results into rows, releases the temp files read, then closes as CloseItemRun.
    int FinishItemRun(int result, int cancelled, const COperationItemArray& items,
        COperationResultArray& rows, const QStringList& readFiles, const QString& completion,
        const QString& run, QString& message);
    // The end of a single-request operation: its message as a normal or an error line.
    int FinishSingleRequest(int result, const QString& message);
    // The last line of an operation in which KeepServerSuccess kept a success; clears the note.
    void CloseKeptSuccessAfterCancel();
    // Reports a progress value that the run reached by itself (not through a transfer).
    void ReportProgressAt(int position);
    // --- steps of the check-out and undo forms (operation_steps.cpp)
    // One item per id (per path when no ids are given); false when a list is too short.
    static bool BuildItemsPerId(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const QStringList& localPaths, COperationItemArray& items);
    // The project's id (unless known), its listing and the session's cache brought in step with it.
    // Listing entries whose names cannot be local names are left out with an error line (linePrefix,
    // the path, the reason) and named in droppedPaths. 0, or the code of the step that failed.
    int ListProjectIntoCache(const QString& projectPath, uint64_t projectId, int idKnown, int recursive,
        const QString& linePrefix, QStringList& droppedPaths, int& cancelled, QString& message);
    // A failed result row for each entry left out of a listing.
    static void AppendUnusableNameRows(const QStringList& droppedPaths, COperationResultArray& results);

private:
    friend class CCheckOutRun;
    friend class CGetFilesRun;
    friend class CUndoCheckOutRun;

    // A debug build stops when the user-interface thread reads the session's state while another
    // thread runs an operation.
    void AssertStateReadable() const;

    // The thread that built the session: the user interface's.
    QThread* const m_userInterfaceThread;
    std::atomic<int> m_operationRunning {0};
    std::atomic<QThread*> m_operationThread {nullptr};
    CSessionEventQueue m_sessionEvents;
    ISessionEvents* m_eventReceiver = nullptr;
    bool m_loggedIn = false;
    bool m_keptSuccessAfterCancel = false;
    MergeBackups::RunCopies m_mergeBackupsOfRun;
    QString m_whatStayedAfterCancel;

    QString m_serverName;
    int m_port = 0;
    QString m_userName;
    int m_progressEnd = 0;
    int m_progressStart = 0;
    int m_progressPosition = 0;
    QStringList m_mergeableExtensions;
    QStringList m_excludedExtensions;
    COwnedObjectMap m_webProjects;
    CDirectoryCache m_directoryCache;
    // Keeps the pending check-ins with the stamp they were read at; one per session.
    CSessionCacheServices m_cacheServices;
    CCacheTreeSync m_treeSync;

    // --- File body loops: the session's transfer manager runs them (set by the constructor, taken
    // back by the destructor before the manager goes).
    CTransferBodyLoops m_packageLoops;

    CDetachedToolRuns m_detachedTools;
    bool m_controlFilesWritten = true;
};
