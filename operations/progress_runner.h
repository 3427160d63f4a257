/*
 * Lets user-interface code call a server operation as if it were an ordinary blocking function
 * while the work happens on another thread. A named method wraps its arguments in a callable that
 * takes a COperationClient and hands it to Run. RunOnWorker executes the callable, and repeated
 * PumpPass calls move its output from the shared CProgressChannel to the view until the end has
 * been forwarded. Values come back through non-const references, which may refer to the caller's
 * locals because Run returns only after the operation has ended. The busy flag keeps a second
 * operation from entering the same runner.
 */
#pragma once

#include "operations/command_status_view.h"
#include "operations/interactive_session.h"

#include <QString>

#include <cstdint>
#include <functional>

// A forward declaration is enough here because the private methods only take the channel by
// reference. The source files that create or use a channel need its full definition; code that
// merely includes this header does not.
class CProgressChannel;

// How the user-interface thread runs an operation. Run is the one entry: it shows the modal Command
// Status window, runs the operation on a worker thread inside the session's idle-layer start and
// finish, carries its status lines and progress to the Output pane and the window every 300 ms (the
// lines of a pass as one batch, of which the window shows the newest) and once more as soon as the
// operation has ended, hands the session's changes to its ISessionEvents once the operation has ended,
// and returns the operation's result once the window has closed.
// The named methods, one per operation with the operation's own parameters, are one line each over Run. A
// call while another operation runs returns 12006 at once with its error line in the Output pane, and runs
// nothing. Callers test a result with OperationSucceeded (operations/operation_result_codes.h).
class CProgressRunner
{
public:
    // output may be null (no Output pane).
    CProgressRunner(
        CInteractiveSession& session, CommandStatusViewFactory viewFactory, IOutputWindow* output);
    // Virtual, so a derived runner can be deleted through a CProgressRunner pointer. The operation
    // methods and Run are not virtual: a derived class can add to them or hide them, but a call
    // through the base type still reaches the versions declared here.
    virtual ~CProgressRunner();
    // A copy would carry its own m_busy while sharing the same session, so two operations could be
    // admitted at once. Deleting the copy operations also stops the compiler from generating
    // moves, so pass the runner by reference or pointer.
    CProgressRunner(const CProgressRunner&) = delete;
    CProgressRunner& operator=(const CProgressRunner&) = delete;

    // Hands out the very object the worker thread operates on, not a snapshot. While IsBusy is
    // true, a change made through this reference can meet the running operation.
    CInteractiveSession& GetSession() { return m_session; }
    // Becomes useful during the modal window: Run has not returned yet, but event handlers can
    // still execute on the user-interface thread and could start something else. Reads a plain
    // bool without a lock, so ask only from that thread.
    bool IsBusy() const { return m_busy; }

    // Whether the operation holds the idle timer: Untouched only for operations that use no
    // connection (the comparison of two local items).
    enum class IdleTimer { Stopped, Untouched };
    // operation runs on the worker thread with the session; its inputs must stay valid until Run
    // returns, and the user-interface thread must not change them meanwhile (copy them into the
    // callable).
    int Run(const std::function<int(COperationClient&)>& operation, IdleTimer timer = IdleTimer::Stopped);

    // When Run refuses the call or cannot start its thread, nothing writes the reference
    // parameters, so initialize cancelled and the other outputs beforehand. Both ports are 16 bits
    // wide: an int of 70000 would arrive as 4464 (70000 - 65536). haveCaFile is a pointer, and
    // what it points to must stay alive until the call returns.
    int Connect(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
    // passwordDays needs a real int16_t variable, since an int does not bind to this reference.
    // The repositories come back in the array, separately from the return code.
    int Login(const QString& userName, const QString& password, const StreamKey& userKey, int& firstLogin,
        int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled, QString& message);
    int ChangePassword(const QString& newPassword, int& cancelled, QString& message);
    int SelectRepository(const QString& repositoryName, int& cancelled, QString& message);

    // Reads a project's sub-items from the server into the directory cache (not recursive).
    int RefreshProject(
        const QString& projectPath, uint64_t projectId, int idKnown, int& cancelled, QString& message);

    // --- session start, get and project get
    int StartSession(
        const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message);
    // Paths and ids travel in separate containers, and the signature cannot check that their
    // lengths agree; the caller answers for how the entries correspond. One idsKnown flag speaks
    // for the whole id list, so a single unknown id cannot be marked on its own.
    int GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    // itemIds and versions have the same type and stand side by side, so exchanging them compiles
    // without a diagnostic.
    int GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    // The single-file form has no results array; the outcome is the return code, cancelled and
    // message. modificationTime, checkInTime and version are three neighbouring uint64_t values
    // that the compiler cannot tell apart.
    int GetFile(const QString& serverPath, uint64_t itemId, int idsKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message);
    int GetProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    // Has the same shape as GetProject, but the two arguments after localFolder mean something
    // else. Passing 1, 0 there gives recursive 1 and buildTree 0 in GetProject, yet version 1 and
    // recursive 0 here, and both calls compile.
    int GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results);
    // The ids come first and the path third, unlike the neighbouring project methods. There is no
    // idKnown flag, so a caller has no means of saying that projectId is unknown.
    int GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
        const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results);

    // --- check out and undo check out
    int CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    // comment stands before exclusive here and after it in CheckOutFiles, so an argument list
    // cannot be carried over unchanged.
    int CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    // Five int options follow localFolder in a row. Any exchange among them compiles, so check the
    // order against this declaration when adding or editing a call.
    int UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
        int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);

    // --- single-request operations, delete, purge and recover
    int Rollback(const QString& path, uint64_t itemId, int idKnown, uint64_t version, const QString& comment,
        int& cancelled, QString& message);
    int GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
        int& cancelled, QString& message);
    int GetBranchLinks(const QString& path, uint64_t itemId, int idKnown, CBranchLinkArray& links,
        int& cancelled, QString& message);
    int SaveComment(uint64_t versionKey, const QString& comment, int& cancelled, QString& message);
    // version, date and size are outputs of one type; swapped variables at the call compile and
    // receive each other's values.
    int GetFileGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& mergeable,
        uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled,
        QString& message);
    // notFound is an output separate from the return code, so a successful result and the value of
    // notFound are two things to test before using the counts.
    int GetProjectGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& notFound,
        int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
        uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message);
    int SetFileType(
        const QString& path, uint64_t itemId, int idKnown, int mergeable, int& cancelled, QString& message);
    int GetItemAccessRights(
        const QString& path, uint64_t itemId, int idKnown, int& rights, int& cancelled, QString& message);
    int PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled,
        QString& message);
    // Still takes a path despite its name, but no idKnown flag. Use a separate variable for
    // serverPath: giving the same QString as path and serverPath makes the input change when the
    // output is written.
    int PinItemById(const QString& path, uint64_t itemId, uint64_t version, QString& serverPath,
        int& cancelled, QString& message);
    int UnpinItem(const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message);
    // Unlike PinItemById, this one keeps the idKnown flag. The warning about sharing one variable
    // between path and serverPath applies here too.
    int UnpinItemById(const QString& path, uint64_t itemId, int idKnown, QString& serverPath, int& cancelled,
        QString& message);
    int RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName, int& cancelled,
        QString& message);
    // rows is a non-const reference, so the operation may alter the caller's array. Pass a copy if
    // the original contents are needed afterwards.
    int LabelItems(CLabelTargetItemArray& rows, const QString& labelName, const QString& comment,
        int& cancelled, QString& message);
    int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message);
    // idKnown and the three filters form a run of four ints, so a forgotten or exchanged flag is
    // easy to overlook at the call.
    int GetItemLabelsEx(const QString& path, uint64_t itemId, int idKnown, int recursive, int includeFiles,
        int includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message);
    int GetProjectItemsByLabel(
        uint64_t projectId, uint64_t labelId, CServerItemInfoArray& items, int& cancelled, QString& message);
    // The label comes first here, whereas GetProjectItemsByLabel takes the project first. For
    // label 7 and project 40 the calls begin (7, 40) here and (40, 7) there; both values are
    // uint64_t, so the compiler accepts either order.
    int AddItemsToLabel(
        uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message);
    int DeleteItemsFromLabel(
        uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message);
    // Three uint64_t values in a row: label, file, version. Their order is the only thing that
    // tells them apart.
    int ChangeFileVersionInLabel(
        uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message);
    int DeleteLabel(uint64_t labelId, int& cancelled, QString& message);
    int RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message);
    int GetShelvesets(
        const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message);
    // Shelveset ids are int32_t, as in UnshelveFiles, while most other ids in this class are
    // uint64_t. A wider variable is narrowed silently unless compiler warnings catch it.
    int DeleteShelveset(int32_t shelvesetId, int& cancelled, QString& message);
    // userName and password have no defaults, so a call supplies both whatever value anonymous
    // has.
    int DeployItem(const QString& projectPath, const QString& deployText, const QStringList& filePaths,
        const std::vector<uint64_t>& fileIds, int anonymous, const QString& userName, const QString& password,
        int makeWritable, int& cancelled, QString& message);
    int GetChangeSetInfo(uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled,
        QString& message);
    // users, extensions and substrings are three adjacent lists of one type, and from and to are
    // two adjacent uint64_t values; a mix-up in either group compiles and merely changes what is
    // selected.
    int GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
        const QStringList& users, const QStringList& extensions, const QStringList& substrings,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
        int& cancelled, QString& message);
    int GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown, uint64_t from, uint64_t to,
        int number, CHistoryEntryArray& entries, int& cancelled, QString& message);
    // Takes neither recursive nor the extension and substring lists of GetProjectHistory, so users
    // is followed directly by actionFlags.
    int GetFileHistory(const QString& path, uint64_t itemId, int idKnown, const QStringList& users,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
        int& cancelled, QString& message);
    int GetAllUsers(QStringList& users, int& cancelled, QString& message);
    int GetFileCheckoutStatus(const QString& path, uint64_t itemId, int idKnown,
        CCheckOutRecordArray& records, int& cancelled, QString& message);
    int GetSubItemsAtVersion(const QString& path, uint64_t itemId, int idKnown, uint64_t version, int option1,
        int option2, int option3, CServerItemInfoArray& items, int& cancelled, QString& message);
    // rows is the only argument that can say which items are meant and also the only place for the
    // answer, so fill it before the call and expect its entries to change.
    int GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message);
    int GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message);
    // Takes lists of paths and ids even though its name is singular.
    int DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results);
    // destroyPermanently and removeLocal are neighbouring ints with very different consequences;
    // exchanging them compiles.
    int DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int removeLocal, int& cancelled, QString& message,
        COperationResultArray& results);
    int PurgeItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown, int& cancelled,
        QString& message, COperationResultArray& results);
    // Has exactly the same parameter list as PurgeItems, so choosing the wrong name of the two
    // gives no compile error.
    int RecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown, int& cancelled,
        QString& message, COperationResultArray& results);

    // The target comes before the items, the reverse of MoveFiles. targetIdKnown concerns the
    // target only, and itemIdFlag is a separate argument for the list. With no results array, a
    // call over several files yields one code and one message.
    int ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown, int branchAfterShare,
        const QStringList& paths, const std::vector<uint64_t>& ids, int itemIdFlag, const QString& comment,
        int& cancelled, QString& message);
    int BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, uint64_t version,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled, QString& message);

    // --- add files and folders, create project, pending check-ins, check in
    // (progress_runner_file_operations.cpp)
    int AddFiles(const QString& projectPath, uint64_t projectId, int idKnown, const QStringList& localPaths,
        int fileType, int readOnlyOption, const QString& comment, int compareMode, int fileTimeMode,
        int removeLocal, int& cancelled, QString& message);
    // readOnlyOption precedes fileType here, but AddFiles has fileType first. Both are ints, so
    // values copied from one call to the other land in the wrong parameter. This method also fills
    // a results array, which AddFiles does not have.
    int AddFolders(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, const QString& comment, int readOnlyOption, int fileType, int compareMode,
        int fileTimeMode, int removeLocal, int& cancelled, QString& message, COperationResultArray& results);
    int CreateProject(const QString& parentPath, uint64_t parentId, int idKnown, const QString& name,
        const QString& comment, int& cancelled, QString& message);
    // No list is passed back: the caller receives only the code, cancelled and message, and cannot
    // read the pending items from its arguments.
    int GetPendingCheckins(int& cancelled, QString& message);
    // chosenFolder comes last, after the outputs, because only trailing parameters can have
    // defaults; calls that do not need it leave it out. The default temporary lives until the
    // whole call expression ends, which covers the run on the worker.
    int CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment, int& cancelled,
        QString& message, COperationResultArray& results, const QString& chosenFolder = QString());
    // Nine ints follow localFolder. The last seven, from keepCheckedOut to unchangedOption, keep
    // the order of CheckInFiles; recursive and overrideWorkingFolders are put in front of them.
    int CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
        int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
        int unchangedOption, const QString& comment, int& cancelled, QString& message,
        COperationResultArray& results);

    // --- shelve and unshelve
    int ShelveFiles(const QString& shelvesetName, const QStringList& serverPaths,
        const QStringList& localPaths, const std::vector<uint64_t>& itemIds, const QString& comment,
        int preserve, int idsKnown, int localCopy, int changedFileStart, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int& cancelled, QString& message,
        COperationResultArray& results);
    // Local paths arrive as keyed text rather than as a list parallel to the files, so position in
    // the array is not what the signature offers for matching them.
    int UnshelveFiles(int32_t shelvesetId, const CShelvedItemRecordArray& shelvedFiles,
        const CKeyedTextArray& localPathsByKey, int preserveShelveset, int modifiedAction, int compareMode,
        int eolStyle, int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results);

    // --- the comparison of two local files (files 1) or folders in the external compare program
    int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message);

    // --- rename, move, share and branch; merge branches and show differences; refresh, web projects
    // and sub-items (progress_runner_move_operations.cpp)
    int RenameProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& newName,
        int& cancelled, QString& message);
    // idKnown covers every entry of ids, while targetIdKnown covers only targetId, so the state of
    // the sources and of the target can differ.
    int MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        int& cancelled, QString& message, COperationResultArray& results);
    int MoveProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& targetPath,
        uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled, QString& message);
    int BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
        const QString& comment, int& cancelled, QString& message, COperationResultArray& results);
    int ShareProject(const QString& name, const QString& targetPath, uint64_t targetId, int targetIdKnown,
        const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare, int recursive,
        const QString& comment, int& cancelled, QString& message);
    int BranchProject(const QString& projectPath, uint64_t projectId, int idKnown, int recursive,
        const QString& comment, int& cancelled, QString& message);
    // Source comes before target, the opposite of ShareProject. Path, id and flag have the same
    // types on both sides, so take care when turning one call into the other.
    int BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& comment, int& cancelled, QString& message);
    int BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
        const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
        QString& message);
    // One idsKnown flag stands for currentId, otherId and baseId together; there is no way to mark
    // just one of them as unknown. Only the base carries a version, and localPath has no id.
    int MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int& cancelled,
        QString& message);
    // messageWanted, identical and cancelled are three neighbouring int references, so variables
    // given in the wrong order compile. The comparison's answer is in identical, not in the return
    // code.
    int CompareWithServerVersion(const QString& localPath, const QString& serverPath, uint64_t itemId,
        uint64_t version, int idsKnown, const QString& program, int files, int recursive, int eolStyle,
        int compareMode, int fileTimeMode, int& messageWanted, int& identical, int& cancelled,
        QString& message);
    // Has no compareMode, unlike CompareWithServerVersion: after eolStyle comes fileTimeMode
    // directly. A single idsKnown covers both firstId and secondId.
    int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
        const QString& program, int files, int recursive, int eolStyle, int fileTimeMode, int& messageWanted,
        int& identical, int& cancelled, QString& message);
    int GetWebProjects(int& cancelled, QString& message);
    // The project and, with searchFlag, its whole tree read anew.
    int RefreshProjectForSearch(const QString& projectPath, uint64_t projectId, int idKnown, int optionFlag,
        int searchFlag, int& cancelled, QString& message);
    // Hands the items to the caller in an array, where RefreshProject has no such output and works
    // on the directory cache. exists and deleted are outputs of their own, to be read along with
    // the return code.
    int GetSubItems(const QString& projectPath, uint64_t projectId, int idKnown, int projectFlag, int option1,
        int option2, CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled,
        QString& message);

    // An operation lasting 1000 ms gets passes at about 300, 600 and 900 ms and a last one at its
    // end; one lasting 100 ms gets only the last. A larger value makes the window lag, a smaller
    // one makes more and shorter batches.
    static constexpr int PumpIntervalMilliseconds = 300;
    // Returned when the worker thread cannot be started; nothing ran.
    static constexpr int ThreadNotStarted = 2;

private:
    // Runs the operation inside the idle layer and makes sure the channel is marked done.
    void RunOnWorker(
        CProgressChannel& channel, const std::function<int(COperationClient&)>& operation, IdleTimer timer);
    // One pass of the output pump; true once it has forwarded the end of the operation.
    bool PumpPass(CProgressChannel& channel, ICommandStatusView& view, bool& promptParentSet);

    // A reference cannot be reseated, so a runner serves one session for its whole life, and that
    // session must outlive it.
    CInteractiveSession& m_session;
    // Kept as a factory rather than a finished view, so that a window can be made when an
    // operation needs one.
    CommandStatusViewFactory m_viewFactory;
    // Null when there is no Output pane, so test it before each use. A non-null pane must stay
    // alive as long as the runner may write to it.
    IOutputWindow* m_output;
    // Neither atomic nor guarded by a lock: keep reads and writes on the user-interface thread. It
    // has to be cleared on every way out of a run, a failed thread start included, or later calls
    // would keep getting 12006.
    bool m_busy = false;
};
