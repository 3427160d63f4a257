/*
 * Runs the operations of the COperationClient base one at a time and keeps the idle timer in step
 * with them. Each wrapper packs its arguments into a lambda and hands it to RunTimed or
 * RunUntimed, and both lead to Run. Run takes the operation mark, holds off the timer if the
 * operation is timed, calls the base and then undoes both in a fixed order, also when the base
 * throws. When the mark is already taken the base is not called: the wrapper returns
 * SessionResult::Busy and leaves the output arguments as the caller passed them. The setters go
 * straight to the base and involve neither the mark nor the timer.
 */
#include "operations/idle_timed_client.h"

#include "connection/file_transfer_manager.h"

namespace {

// Goes to OnOperationDone alone. The caller of Run gets the exception itself and never this value,
// and an operation may also return 1 of its own accord.
constexpr int OperationThrew = 1;

} // namespace

// Build the client on the thread that is to run the timer, since the timer belongs to the thread
// of its constructor. The lambda calls Disconnect directly. A Disconnect that went through
// RunTimed would block on the timer's mutex, which the firing holds during the callback.
CIdleTimedClient::CIdleTimedClient(int idlePeriodMilliseconds)
    : m_idleTimer([this]() { Disconnect(); }, idlePeriodMilliseconds)
{ }

// m_idleTimer, as a member, is destroyed before the base class, so no firing can reach a base that
// is already gone. Destroy the client on the timer's thread, because the timer's destructor stops
// its QTimer directly.
CIdleTimedClient::~CIdleTimedClient() = default;

// The setting goes to two places, as 0 or 1 to SetCheckSocketFlag and as a bool to
// CFileTransferManager. Change both together, or the two will disagree.
void CIdleTimedClient::SetCheckSocketValid(bool value)
{
    SetCheckSocketFlag(value ? 1 : 0);
    CFileTransferManager::SetCheckSocketValid(value);
}

// The first flag goes out as 1 whatever the caller passes, and only the second follows an
// argument: (false, true) and (true, true) both become SetFileTransferFlags(1, 1), and (true,
// false) becomes (1, 0).
void CIdleTimedClient::SetDeltaTransfer(bool /*first*/, bool value)
{
    SetFileTransferFlags(1, value ? 1 : 0);
}

void CIdleTimedClient::SetConnectionType(int type)
{
    SetTransferMode(type);
}

// Run calls this last, on the thread that ran the operation, for timed and untimed operations
// alike. A call refused as busy does not get here.
void CIdleTimedClient::OnOperationDone(int /*result*/)
{ }

// The count starts afresh when the operation ends, whatever its result: a failed operation arms
// the timer just as a successful one does.
int CIdleTimedClient::RunTimed(const std::function<int()>& operation)
{
    return Run(operation, true);
}

// Takes the operation mark like a timed run, so a timed operation started meanwhile gets Busy, but
// a count already running goes on and may reach its end during the operation.
int CIdleTimedClient::RunUntimed(const std::function<int()>& operation)
{
    return Run(operation, false);
}

// Calls the operation on the current thread and returns only when it is over. The wrappers rely on
// this: their lambdas capture parameters by reference, so the operation must not be stored or run
// later.
int CIdleTimedClient::Run(const std::function<int()>& operation, bool timed)
{
    // Tested before the timer is touched. A refused call that went on to OperationEnded would arm
    // the timer while the other operation is still running.
    if (!MarkOperationStarted())
        return SessionResult::Busy;
    if (timed)
        m_idleTimer.OperationStarting();
    // Shared by the normal and the throwing path, so that both release the same things in the same
    // order.
    const auto finish = [&](int result) {
        // Done while the operation is still marked and the timer still held off, so neither
        // another operation nor an idle disconnect can come in between.
        CloseKeptSuccessAfterCancel();
        // The timer is armed before the mark is given up. The other way round, a second operation
        // could start in the gap and call OperationStarting, and the late OperationEnded of this
        // one would then clear its suppression and start the count under it.
        if (timed)
            m_idleTimer.OperationEnded();
        MarkOperationEnded();
        // Comes after the mark is released, so an operation started from the hook is not refused
        // because of the one that has just ended.
        OnOperationDone(result);
    };
    int result = 0;
    try {
        result = operation();
    } catch (...) {
        // Without this the mark would stay set after an exception and later operations would be
        // refused as busy.
        finish(OperationThrew);
        throw;
    }
    // Stands outside the try block: an exception from finish itself must not land in the handler
    // above, which would run finish a second time.
    finish(result);
    return result;
}

// The qualified call in the lambda is essential here and in the wrappers below. A plain Connect
// would name this method again and re-enter the wrapper instead of reaching the base.
int CIdleTimedClient::Connect(const QString& host, uint16_t port, int& transportMode, int& value11,
    int& value13, int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled,
    QString& message, int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
    uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
    const int* haveCaFile)
{
    return RunTimed([&] {
        return COperationClient::Connect(host, port, transportMode, value11, value13, userKeyRequired,
            identity1, identity2, cancelled, message, connectValue, connectText, proxyType, proxyHost,
            proxyPort, useAuthentication, proxyUser, proxyPassword, haveCaFile);
    });
}

// Connecting, logging in and selecting a repository are separate timed operations, so the count
// runs between them. With the default period of 180000 ms, a login that starts 150 seconds after
// the connect ended stops the count in time; a caller that waits 200 seconds finds that the timer
// has already run the disconnect.
int CIdleTimedClient::Login(const QString& userName, const QString& password, const StreamKey& userKey,
    int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::Login(
            userName, password, userKey, firstLogin, passwordDays, repositories, cancelled, message);
    });
}

int CIdleTimedClient::ChangePassword(const QString& newPassword, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::ChangePassword(newPassword, cancelled, message); });
}

int CIdleTimedClient::SelectRepository(const QString& repositoryName, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::SelectRepository(repositoryName, cancelled, message); });
}

// The one untimed operation here: it works on two local paths, so it neither holds off nor extends
// the idle period. If the last timed operation ended 120 seconds ago and the compare takes 90, a
// period of 180 seconds runs out during the compare and the disconnect runs then.
int CIdleTimedClient::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    return RunUntimed(
        [&] { return COperationClient::CompareLocalItems(firstPath, secondPath, program, files, message); });
}

// The whole start is one operation. Whatever steps the base takes inside it share a single mark,
// and the count begins only after the last of them.
int CIdleTimedClient::StartSession(
    const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::StartSession(settings, cacheCreated, cancelled, message); });
}

// The int returned speaks for the call as a whole, and results is filled by the base. After Busy,
// results still holds what it held before, so a caller that reuses an array must look at the
// return value first.
int CIdleTimedClient::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetFiles(
            serverPaths, itemIds, idsKnown, localPaths, options, cancelled, message, results);
    });
}

// This layer does not compare the lengths of the lists. Paths, ids, versions and local paths go on
// as they came, so keeping them matched is up to the caller and the base.
int CIdleTimedClient::GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetFilesAtVersions(
            serverPaths, itemIds, versions, idsKnown, localPaths, options, cancelled, message, results);
    });
}

// Takes a single file and has no results array, so the outcome is told by the return value,
// cancelled and message alone.
int CIdleTimedClient::GetFile(const QString& serverPath, uint64_t itemId, int idsKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetFile(serverPath, itemId, idsKnown, localPath, digest, modificationTime,
            checkInTime, version, options, cancelled, message);
    });
}

// However long a recursive get takes, it is one operation: a get of ten minutes with a period of
// three is not cut off, and the three minutes count from its end.
int CIdleTimedClient::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetProject(projectPath, projectId, idKnown, localFolder, recursive,
            buildTree, options, cancelled, message, results);
    });
}

// Has no buildTree argument, unlike GetProject, so recursive is followed directly by the options.
int CIdleTimedClient::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetProjectAtVersion(projectPath, projectId, idKnown, localFolder, version,
            recursive, options, cancelled, message, results);
    });
}

// The two ids come first here, the project before the label. Both are uint64_t, so the compiler
// accepts them in the wrong order.
int CIdleTimedClient::GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
    const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetProjectByLabel(
            projectId, labelId, projectPath, localFolder, recursive, options, cancelled, message, results);
    });
}

int CIdleTimedClient::CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::CheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, exclusive, comment,
            dontGetLocalCopy, options, cancelled, message, results);
    });
}

// The comment comes before exclusive here but after it in CheckOutFiles. The four flags from
// exclusive to buildTree are plain ints in a row, so keep their order when changing either
// signature.
int CIdleTimedClient::CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy, int recursive,
    int buildTree, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::CheckOutProject(projectPath, projectId, idKnown, localFolder, comment,
            exclusive, dontGetLocalCopy, recursive, buildTree, options, cancelled, message, results);
    });
}

// Both readOnlyOption and options.makeWritable are passed on, and this layer does not reconcile
// them.
int CIdleTimedClient::UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::UndoCheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, localCopy,
            changedFileStart, readOnlyOption, options, cancelled, message, results);
    });
}

// recursive and buildTree stand before the three undo settings, which makes five ints in a row
// that the compiler cannot tell apart.
int CIdleTimedClient::UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
    int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::UndoCheckOutProject(projectPath, projectId, idKnown, localFolder, recursive,
            buildTree, localCopy, changedFileStart, readOnlyOption, options, cancelled, message, results);
    });
}

int CIdleTimedClient::Rollback(const QString& path, uint64_t itemId, int idKnown, uint64_t version,
    const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::Rollback(path, itemId, idKnown, version, comment, cancelled, message);
    });
}

int CIdleTimedClient::GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
    int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::GetShareLinks(path, itemId, idKnown, links, cancelled, message); });
}

int CIdleTimedClient::GetBranchLinks(const QString& path, uint64_t itemId, int idKnown,
    CBranchLinkArray& links, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::GetBranchLinks(path, itemId, idKnown, links, cancelled, message); });
}

int CIdleTimedClient::SaveComment(
    uint64_t versionKey, const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::SaveComment(versionKey, comment, cancelled, message); });
}

// Here comment is an output, as are mergeable, version, date and size. In SaveComment and Rollback
// the argument of that name is an input.
int CIdleTimedClient::GetFileGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& mergeable,
    uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetFileGeneralInfo(
            path, itemId, idKnown, mergeable, version, date, size, comment, cancelled, message);
    });
}

// notFound is an output of its own beside the return value, so a caller should look at both before
// using the counts. The four counts are int references in a row: subprojects, deleted subprojects,
// files, deleted files.
int CIdleTimedClient::GetProjectGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& notFound,
    int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
    uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetProjectGeneralInfo(path, itemId, idKnown, notFound, subProjects,
            deletedSubProjects, files, deletedFiles, version, date, comment, links, cancelled, message);
    });
}

int CIdleTimedClient::SetFileType(
    const QString& path, uint64_t itemId, int idKnown, int mergeable, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::SetFileType(path, itemId, idKnown, mergeable, cancelled, message); });
}

int CIdleTimedClient::GetItemAccessRights(
    const QString& path, uint64_t itemId, int idKnown, int& rights, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetItemAccessRights(path, itemId, idKnown, rights, cancelled, message);
    });
}

int CIdleTimedClient::PinItem(
    const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::PinItem(path, itemId, idKnown, version, cancelled, message); });
}

// Takes no idKnown, unlike PinItem and UnpinItemById, and has an extra output, serverPath, which
// stays unchanged if the call is refused as busy.
int CIdleTimedClient::PinItemById(const QString& path, uint64_t itemId, uint64_t version, QString& serverPath,
    int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::PinItemById(path, itemId, version, serverPath, cancelled, message); });
}

int CIdleTimedClient::UnpinItem(
    const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::UnpinItem(path, itemId, idKnown, cancelled, message); });
}

int CIdleTimedClient::UnpinItemById(
    const QString& path, uint64_t itemId, int idKnown, QString& serverPath, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::UnpinItemById(path, itemId, idKnown, serverPath, cancelled, message);
    });
}

int CIdleTimedClient::RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName,
    int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::RenameFile(path, itemId, idKnown, newName, cancelled, message); });
}

// rows is passed by non-const reference, so the base may write into the caller's array. Pass a
// copy if the original rows are still needed.
int CIdleTimedClient::LabelItems(CLabelTargetItemArray& rows, const QString& labelName,
    const QString& comment, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::LabelItems(rows, labelName, comment, cancelled, message); });
}

int CIdleTimedClient::GetItemLabels(const QString& path, uint64_t itemId, int idKnown,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::GetItemLabels(path, itemId, idKnown, labels, cancelled, message); });
}

// Adds three int switches to the arguments of GetItemLabels, in the order recursive, includeFiles,
// includeProjects.
int CIdleTimedClient::GetItemLabelsEx(const QString& path, uint64_t itemId, int idKnown, int recursive,
    int includeFiles, int includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetItemLabelsEx(
            path, itemId, idKnown, recursive, includeFiles, includeProjects, labels, cancelled, message);
    });
}

int CIdleTimedClient::GetProjectItemsByLabel(
    uint64_t projectId, uint64_t labelId, CServerItemInfoArray& items, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetProjectItemsByLabel(projectId, labelId, items, cancelled, message);
    });
}

// The label comes first here, while GetProjectItemsByLabel takes the project first. Both values
// are uint64_t, so a call copied from one to the other compiles with the two exchanged.
int CIdleTimedClient::AddItemsToLabel(
    uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::AddItemsToLabel(labelId, projectValue, items, cancelled, message); });
}

int CIdleTimedClient::DeleteItemsFromLabel(
    uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::DeleteItemsFromLabel(labelId, items, cancelled, message); });
}

// Three uint64_t values in a row: version 3 of file 42 in label 7 is passed as (7, 42, 3), and
// another order would compile as well.
int CIdleTimedClient::ChangeFileVersionInLabel(
    uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::ChangeFileVersionInLabel(labelId, fileId, version, cancelled, message);
    });
}

int CIdleTimedClient::DeleteLabel(uint64_t labelId, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::DeleteLabel(labelId, cancelled, message); });
}

int CIdleTimedClient::RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::RenameLabel(labelId, newName, cancelled, message); });
}

int CIdleTimedClient::GetShelvesets(
    const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::GetShelvesets(userName, shelvesets, cancelled, message); });
}

// The shelveset id is an int32_t, unlike the 64-bit item, project and label ids, so a wider value
// passed here may be narrowed without an error.
int CIdleTimedClient::DeleteShelveset(int32_t shelvesetId, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::DeleteShelveset(shelvesetId, cancelled, message); });
}

// anonymous is not acted on here: userName and password go on to the base even when it is set. The
// lambda holds only references to them, so this layer keeps no copy after the call.
int CIdleTimedClient::DeployItem(const QString& projectPath, const QString& deployText,
    const QStringList& filePaths, const std::vector<uint64_t>& fileIds, int anonymous,
    const QString& userName, const QString& password, int makeWritable, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::DeployItem(projectPath, deployText, filePaths, fileIds, anonymous, userName,
            password, makeWritable, cancelled, message);
    });
}

int CIdleTimedClient::GetChangeSetInfo(
    uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetChangeSetInfo(itemId, changeSetValue, items, cancelled, message);
    });
}

// users, extensions and substrings have the same type and stand side by side, as do from and to,
// so only their position tells them apart.
int CIdleTimedClient::GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
    const QStringList& users, const QStringList& extensions, const QStringList& substrings, int actionFlags,
    int nonEmptyComments, const QString& commentText, const CHistorySortKeyArray& sortKeys, uint64_t from,
    uint64_t to, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetProjectHistory(path, itemId, idKnown, recursive, users, extensions,
            substrings, actionFlags, nonEmptyComments, commentText, sortKeys, from, to, entries, cancelled,
            message);
    });
}

int CIdleTimedClient::GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown,
    uint64_t from, uint64_t to, int number, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetProjectHistoryByDate(
            path, itemId, idKnown, from, to, number, entries, cancelled, message);
    });
}

// The file form leaves out recursive, extensions and substrings, and the remaining filters keep
// the order they have in GetProjectHistory.
int CIdleTimedClient::GetFileHistory(const QString& path, uint64_t itemId, int idKnown,
    const QStringList& users, int actionFlags, int nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
    int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetFileHistory(path, itemId, idKnown, users, actionFlags, nonEmptyComments,
            commentText, sortKeys, from, to, entries, cancelled, message);
    });
}

int CIdleTimedClient::GetAllUsers(QStringList& users, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::GetAllUsers(users, cancelled, message); });
}

int CIdleTimedClient::GetFileCheckoutStatus(const QString& path, uint64_t itemId, int idKnown,
    CCheckOutRecordArray& records, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetFileCheckoutStatus(path, itemId, idKnown, records, cancelled, message);
    });
}

int CIdleTimedClient::GetSubItemsAtVersion(const QString& path, uint64_t itemId, int idKnown,
    uint64_t version, int option1, int option2, int option3, CServerItemInfoArray& items, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetSubItemsAtVersion(
            path, itemId, idKnown, version, option1, option2, option3, items, cancelled, message);
    });
}

// rows is the only argument that names the items, so it carries the request in and, being a
// non-const reference, can carry the answer back.
int CIdleTimedClient::GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::GetItemsLastVersion(rows, cancelled, message); });
}

int CIdleTimedClient::GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::GetLoginInfo(logins, cancelled, message); });
}

int CIdleTimedClient::DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::DeleteProject(
            paths, ids, idsKnown, destroyPermanently, cancelled, message, results);
    });
}

// destroyPermanently comes before removeLocal, and both are ints. Exchanged, a request to remove
// local copies would become one to destroy the files permanently.
int CIdleTimedClient::DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int destroyPermanently, int removeLocal, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::DeleteFiles(
            paths, ids, idsKnown, destroyPermanently, removeLocal, cancelled, message, results);
    });
}

int CIdleTimedClient::PurgeItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed(
        [&] { return COperationClient::PurgeItems(paths, ids, idsKnown, cancelled, message, results); });
}

// Unlike its neighbours, this calls a base method of another name, CheckAndRecoverItems. All that
// method does happens under one mark, so no other operation of this client can start partway
// through.
int CIdleTimedClient::RecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::CheckAndRecoverItems(paths, ids, idsKnown, cancelled, message, results);
    });
}

// The target has targetIdKnown and the shared items have itemIdFlag; the two are passed separately
// and neither is derived from the other.
int CIdleTimedClient::ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown,
    int branchAfterShare, const QStringList& paths, const std::vector<uint64_t>& ids, int itemIdFlag,
    const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::ShareFiles(targetPath, targetId, targetIdKnown, branchAfterShare, paths, ids,
            itemIdFlag, comment, cancelled, message);
    });
}

// Handles one source item in spite of the plural name. size, modificationTime and checkInTime are
// three uint64_t in a row, so check their order at each call.
int CIdleTimedClient::BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
    uint64_t version, const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
    uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::BranchSharedFiles(sourcePath, sourceId, sourceIdKnown, version, targetPath,
            targetId, targetIdKnown, comment, size, modificationTime, checkInTime, cancelled, message);
    });
}
