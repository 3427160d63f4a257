/*
 * Turns the callers' path, id and version lists into an item array, hands it to one CGetFilesRun,
 * and turns the run's code and the items' results into the caller's answer. Each public get opens
 * the operation, clears the cancel flag and sets the progress range before it builds items, then
 * goes through GetFilesCore, where a run lives for a single call. The list gets refuse lists that
 * do not match before any run starts and leave the closing to FinishItemRun. The single-file get
 * closes itself, because its one item's result has to become the return value.
 */
#include "operations/get_files_run.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

// The get entry points: files at their latest versions, files at given versions, and one file.

namespace {

constexpr int kListsDoNotMatch = 1;

} // namespace

namespace {

// Leaves chosenFolder empty, which the run takes as no chosen folder; only the overload for parts
// fills it in afterwards.
CGetFilesRun::Arguments RunArguments(int idsKnown, int verifyDigest, int askDetails,
    const CGetOptions& options, int progressStart, int progressEnd)
{
    CGetFilesRun::Arguments arguments;
    arguments.idsKnown = idsKnown;
    arguments.verifyDigest = verifyDigest;
    arguments.askDetails = askDetails;
    arguments.options = options;
    arguments.progressStart = progressStart;
    arguments.progressEnd = progressEnd;
    return arguments;
}

} // namespace

int COperationClient::GetFilesCore(COperationItemArray& items, QStringList& readFiles, int idsKnown,
    int verifyDigest, int askDetails, const CGetOptions& options, int& cancelled, QString& message,
    int progressStart, int progressEnd)
{
    const CGetFilesRun::Arguments arguments
        = RunArguments(idsKnown, verifyDigest, askDetails, options, progressStart, progressEnd);
    // The run keeps references to items, readFiles, cancelled and message, so it is a temporary
    // that ends with this statement, while all of them are still alive.
    return CGetFilesRun(*this, items, readFiles, arguments, cancelled, message).Run();
}

int COperationClient::GetFilesCore(CGetItemParts& parts, QStringList& readFiles, int idsKnown,
    int verifyDigest, int askDetails, const CGetOptions& options, int& cancelled, QString& message,
    const QString& chosenFolder)
{
    // A run over parts takes the whole 0 to 100 range, as it divides the range among the parts
    // itself.
    CGetFilesRun::Arguments arguments = RunArguments(idsKnown, verifyDigest, askDetails, options, 0, 100);
    arguments.chosenFolder = chosenFolder;
    return CGetFilesRun(*this, parts, readFiles, arguments, cancelled, message).Run();
}

int COperationClient::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting files..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    // One item per id (per path when no ids are given); the path lists must cover every item.
    const qsizetype count = itemIds.empty() ? serverPaths.size() : static_cast<qsizetype>(itemIds.size());
    COperationItemArray items;
    // The sizes are compared first, so mid() has count paths to take. With 3 ids and 2 server
    // paths, count is 3 and the get is refused; with 2 ids and 5 server paths, only the first 2
    // paths are used. On refusal results stays as the caller passed it.
    if (serverPaths.size() < count || localPaths.size() < count
        || !BuildOperationItems(serverPaths.mid(0, count), localPaths, itemIds, {}, items)) {
        message = QStringLiteral("The lists of files to get do not match");
        OutputStatusLine(message, 0);
        return kListsDoNotMatch;
    }
    QStringList readFiles;
    const int result = GetFilesCore(items, readFiles, idsKnown, 0, 1, options, cancelled, message, 0, 100);
    return FinishItemRun(result, cancelled, items, results, readFiles, QStringLiteral("Get files completed"),
        QStringLiteral("Get files"), message);
}

int COperationClient::GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting files..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    const size_t count = static_cast<size_t>(serverPaths.size());
    COperationItemArray items;
    // Here the server paths set the count, and ids matter only when idsKnown is not 0. Three paths
    // with one id pass when idsKnown is 0, since an empty id list is handed on below, but are
    // refused when it is 1.
    const bool listsMatch = localPaths.size() >= serverPaths.size() && versions.size() >= count
        && (idsKnown == 0 || itemIds.size() >= count);
    if (!listsMatch
        || !BuildOperationItems(
            serverPaths, localPaths, idsKnown != 0 ? itemIds : std::vector<uint64_t> {}, versions, items)) {
        message = QStringLiteral("The lists of files to get do not match");
        OutputStatusLine(message, 0);
        return kListsDoNotMatch;
    }
    QStringList readFiles;
    const int result = GetFilesCore(items, readFiles, idsKnown, 0, 1, options, cancelled, message, 0, 100);
    return FinishItemRun(result, cancelled, items, results, readFiles, QStringLiteral("Get files completed"),
        QStringLiteral("Get files"), message);
}

int COperationClient::GetFile(const QString& serverPath, uint64_t itemId, int idsKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting file..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    COperationItemArray items(1);
    COperationItem& item = items.front();
    item.serverPath = serverPath;
    item.localPath = localPath;
    item.itemId = itemId;
    item.version = version;
    item.digest = digest;
    item.modificationTime = modificationTime;
    item.checkInTime = checkInTime;
    CDirectoryCache& cache = GetDirectoryCache();
    // The lookup comes first so that GetFileByPath is asked only for a path the cache holds; for
    // any other path the item's checkOutUsers stays as constructed.
    if (cache.FindFileByPath(serverPath) != nullptr)
        item.checkOutUsers = cache.GetFileByPath(serverPath).CheckOutUsers();

    QStringList readFiles;
    // Unlike the list gets, this one passes 1 for verifyDigest, as the caller supplied the digest
    // stored in the item.
    const int result = GetFilesCore(items, readFiles, idsKnown, 1, 1, options, cancelled, message, 0, 100);
    // Done before the outcome is looked at, so that each return below leaves the temp files
    // already released.
    ReleaseTempFiles(readFiles);
    if (result != 0) {
        // A run that stopped (the server gone, a folder not made) closes as every failed get does.
        OutputStatusLine(OperationText::ItemsFailed(QStringLiteral("Get file"), 1, 1), 0);
        return result;
    }
    // The result is 0 here, so a caller has to read cancelled to tell this return from a completed
    // get.
    if (cancelled != 0)
        return result;
    // The one file's own outcome is the result: a file not got never reads as completed.
    if (items.front().result != 0) {
        // A run can return 0 although its item failed alone, so the item's text and code replace
        // the run's.
        message = items.front().message;
        OutputStatusLine(OperationText::ItemsFailed(QStringLiteral("Get file"), 1, 1), 0);
        return items.front().result;
    }
    OutputStatusLine(OperationText::Completed(), 1);
    return 0;
}
