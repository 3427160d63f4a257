/*
 * Supplies what the separate server operations have in common: claiming the client for one
 * operation at a time, opening it, mapping progress, closing it with a status line, and posting
 * notices for the views. An operation usually opens with BeginOperation, sends a session request,
 * and passes the outcome through KeepServerSuccess or one of the closing methods. The cancel and
 * message arguments travel through all these steps, so their order matters. Questions, status
 * lines and progress end in default methods that work without a user interface. Connecting,
 * logging in and selecting a repository are built on the same steps and reset the state that
 * belonged to the previous session.
 */
#include "operations/operation_client.h"

#include "connection/file_transfer_manager.h"

#include "operations/operation_result_codes.h"

#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// The session's code for a cancel that a request noticed.
constexpr int kCanceledInRequest = 12007;

} // namespace

// The thread that constructs the client is remembered as the user-interface thread, which
// AssertStateReadable relies on. The callbacks handed out here capture this, so the object must
// stay at its address while they are in use.
COperationClient::COperationClient()
    : m_userInterfaceThread(QThread::currentThread())
    , m_cacheServices(
          *this, m_webProjects, [this](const QString& text, int kind) { OutputStatusLine(text, kind); })
    , m_treeSync(m_cacheServices, m_directoryCache)
{
    // The cache takes in the new list before the notice is posted, so whoever reacts to the notice
    // finds the updated state.
    m_cacheServices.SetPendingCheckinsHandler([this](const CPendingCheckinArray& items) {
        ApplyPendingCheckinsToCache(items);
        NotePendingCheckinsChanged();
    });
    GetTransferManager().SetPackageLoops(&m_packageLoops);
}

COperationClient::~COperationClient()
{
    // The transfer manager holds a pointer to a member of this object, which must not outlive it.
    GetTransferManager().SetPackageLoops(nullptr);
}

// Claims the client by switching the flag from 0 to 1 in one atomic step, so of two threads trying
// at once only one gets true. Whoever gets false has claimed nothing and must not call
// MarkOperationEnded.
bool COperationClient::MarkOperationStarted()
{
    int idle = 0;
    if (!m_operationRunning.compare_exchange_strong(idle, 1))
        return false;
    m_operationThread.store(QThread::currentThread());
    // What the previous run remembered about a cancel or its merge backups must not show up in
    // this one.
    m_keptSuccessAfterCancel = false;
    m_mergeBackupsOfRun.clear();
    return true;
}

void COperationClient::MarkOperationEnded()
{
    // The thread is cleared before the flag is released. In the opposite order another thread
    // could claim the client in between, and its entry would be wiped out here.
    m_operationThread.store(nullptr);
    m_operationRunning.store(0);
}

// A check for debug builds: state may be read freely while no operation runs. During one, only the
// user-interface thread is stopped, unless the operation runs on that very thread.
void COperationClient::AssertStateReadable() const
{
#ifndef QT_NO_DEBUG
    if (m_operationRunning.load() == 0)
        return;
    QThread* const current = QThread::currentThread();
    if (current == m_userInterfaceThread && current != m_operationThread.load())
        qFatal("Session state read on the user-interface thread while an operation runs");
#endif
}

void COperationClient::DeliverSessionEvents()
{
    m_sessionEvents.Deliver(m_eventReceiver);
}

void COperationClient::NoteProjectListingChanged(const QString& projectPath)
{
    m_sessionEvents.PostProjectListingChanged(projectPath);
}

void COperationClient::NoteFileRecordsChanged(const QStringList& filePaths)
{
    // An empty list posts nothing, so callers need not test for it.
    if (!filePaths.isEmpty())
        m_sessionEvents.PostFileRecordsChanged(filePaths);
}

void COperationClient::NoteFileRecordsChanged(const CItemPathList& filePaths)
{
    if (!filePaths.IsEmpty())
        m_sessionEvents.PostFileRecordsChanged(filePaths);
}

void COperationClient::NotePendingCheckinsChanged()
{
    m_sessionEvents.PostPendingCheckinsChanged();
}

void COperationClient::NoteLoggedInStateChanged(bool loggedIn)
{
    // Only a real change is posted; a second failed login in a row, for instance, stays silent.
    if (loggedIn == m_loggedIn)
        return;
    m_loggedIn = loggedIn;
    m_sessionEvents.PostLoggedInStateChanged(loggedIn);
}

// With nobody to ask, the question is answered as cancelled and applyToAll is left untouched. The
// other questions below that take an answer argument do the same.
void COperationClient::AskUndoCheckOutChangedFile(int& answer, int& /*applyToAll*/, const QString& /*text*/)
{
    answer = Answer::Cancelled;
}

void COperationClient::ReportProgress(int /*percent*/)
{ }

// Status lines are dropped by default, so operations can write them whether or not anyone is
// listening.
void COperationClient::OutputStatusLine(const QString& /*text*/, int /*kind*/)
{ }

void COperationClient::AskReplaceLocalFile(
    int& answer, int& /*applyToAll*/, const int& /*mergePossible*/, const QString& /*text*/)
{
    answer = Answer::Cancelled;
}

void COperationClient::AskCheckInUnchangedFile(int& answer, int& /*applyToAll*/, const QString& /*text*/)
{
    answer = Answer::Cancelled;
}

void COperationClient::AskPurgeDeletedItem(int& answer, int& /*applyToAll*/, const QString& /*text*/)
{
    answer = Answer::Cancelled;
}

void COperationClient::AskCheckOutLocation(
    int& answer, int& /*applyToAll*/, const QString& /*text*/, int /*mode*/)
{
    answer = Answer::Cancelled;
}

int COperationClient::AskMergeCompleted(const QString& /*text*/, bool /*yesByDefault*/)
{
    // Without a user to ask, a result that does not look finished is no merge.
    return Answer::No;
}

void COperationClient::TransferOutputMessages(const CRequestResultArray& messages)
{
    // The two scales run opposite ways: a result of 0 is success and becomes kind 1, while any
    // other result becomes the error kind 0.
    for (const CRequestResult& entry : messages)
        OutputStatusLine(entry.message, entry.result != 0 ? 0 : 1);
}

void COperationClient::TransferProgress(int percent)
{
    // 64-bit intermediate: a wild percentage must not overflow; the quotient truncates toward zero.
    const int64_t span = static_cast<int64_t>(m_progressEnd) - m_progressStart;
    // Maps the percentage of one transfer into the current range: with 90 to 100, 50 percent gives
    // 95; with 0 to 90, 33 percent gives 29.
    m_progressPosition = static_cast<int>(m_progressStart + span * percent / 100);
    ReportProgress(m_progressPosition);
}

void COperationClient::BeginOperation(const QString& title, bool checkConnection)
{
    if (checkConnection)
        CheckConnection();
    // A cancel left over from an earlier operation would otherwise stop this one as soon as it
    // began.
    ClearCancel();
    OutputStatusLine(title, 1);
}

void COperationClient::SetProgressRange(int start, int end)
{
    // Nothing is reported here; the range takes effect with the next TransferProgress.
    m_progressStart = start;
    m_progressEnd = end;
}

// The position is absolute and does not pass through the range: 90 is reported as 90 whatever
// range is set.
void COperationClient::ReportProgressAt(int position)
{
    m_progressPosition = position;
    ReportProgress(position);
}

int COperationClient::SyncProjectTree(const CServerItemInfoArray& items, const QString& projectPath,
    int filesOnly, CDirectoryCache* cache, QString& message)
{
    // A null cache stands for the client's own directory cache.
    CDirectoryCache& target = cache != nullptr ? *cache : m_directoryCache;
    const CTreeSyncScope scope = filesOnly != 0 ? CTreeSyncScope::OneLevel : CTreeSyncScope::WholeTree;
    const int result = m_treeSync.SyncProjectTree(items, projectPath, scope, target, message);
    // Comparing addresses also covers a caller that passes the client's own cache explicitly.
    // Changes to another cache are not announced, since the notices concern the client's own one.
    if (result == 0 && &target == &m_directoryCache)
        NoteProjectListingChanged(projectPath);
    return result;
}

int COperationClient::RefreshProject(const QString& projectPath, uint64_t projectId, int idKnown,
    int recursive, int& cancelled, QString& message)
{
    // The sync expects the opposite flag, whether the id is unknown, hence the comparison with 0.
    const int result
        = m_treeSync.RefreshProject(projectPath, projectId, idKnown == 0, recursive != 0, cancelled, message);
    if (result == 0)
        NoteProjectListingChanged(projectPath);
    return result;
}

// Joins parallel lists into one item per server path. Each of the other lists may be empty, which
// leaves that field of the items at its default.
bool COperationClient::BuildOperationItems(const QStringList& serverPaths, const QStringList& localPaths,
    const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, COperationItemArray& items)
{
    const size_t count = static_cast<size_t>(serverPaths.size());
    // For three paths, lists of 0, 3 or more entries pass; one or two entries are refused, as the
    // loop below would read past their end.
    const auto fits = [count](size_t size) { return size == 0 || size >= count; };
    // Clearing comes before the check, so a refused call leaves no items from an earlier one.
    items.clear();
    if (!fits(static_cast<size_t>(localPaths.size())) || !fits(itemIds.size()) || !fits(versions.size()))
        return false;
    items.resize(count);
    for (size_t i = 0; i < count; ++i) {
        COperationItem& item = items[i];
        item.serverPath = serverPaths[static_cast<qsizetype>(i)];
        if (!localPaths.isEmpty())
            item.localPath = localPaths[static_cast<qsizetype>(i)];
        if (!itemIds.empty())
            item.itemId = itemIds[i];
        if (!versions.empty())
            item.version = versions[i];
    }
    return true;
}

// The order of the tests sets the precedence: an error of the whole run first, then a cancel, then
// failures of single rows. Completion is written only when none of them applies.
int COperationClient::CloseItemRun(int result, int cancelled, const COperationResultArray& rows,
    const QString& completion, const QString& run, QString& message)
{
    const auto failed = std::count_if(
        rows.begin(), rows.end(), [](const COperationResult& row) { return row.result != 0; });
    if (result != 0) {
        // A run that stopped still says how many of its files it left undone.
        if (failed != 0) {
            const QString closing
                = OperationText::ItemsFailed(run, failed, static_cast<qsizetype>(rows.size()));
            OutputStatusLine(closing, 0);
            // A specific error text is kept; the count replaces it only when the message is empty
            // or merely says completed.
            if (message.isEmpty() || message == OperationText::Completed())
                message = closing;
        }
        return result;
    }
    if (cancelled != 0) {
        // A request that noticed the cancel may return 0 with the flag set: never a success here.
        message = OperationText::Canceled();
        return kCanceledInRequest;
    }
    if (failed == 0) {
        OutputStatusLine(completion, 1);
        return 0;
    }
    // The caller gets the same text that is written as the error line, together with a code that
    // stands for partial failure.
    message = OperationText::ItemsFailed(run, failed, static_cast<qsizetype>(rows.size()));
    OutputStatusLine(message, 0);
    return OperationResult::ItemsFailed;
}

int COperationClient::FinishItemRun(int result, int cancelled, const COperationItemArray& items,
    COperationResultArray& rows, const QStringList& readFiles, const QString& completion, const QString& run,
    QString& message)
{
    // The rows must be filled before CloseItemRun, which counts the failures in them. The
    // temporary files are released whatever the outcome.
    CopyOperationResults(items, rows);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(result, cancelled, rows, completion, run, message);
}

// A cancel that arrives too late leaves a result of 0 with the flag set. The flag is cleared so
// that the caller goes on to record what the server did, and the late cancel is remembered for
// CloseKeptSuccessAfterCancel. Other results pass through with flag and message unchanged.
int COperationClient::KeepServerSuccess(int result, int& cancelled, QString& message)
{
    if (result == 0 && cancelled != 0) {
        cancelled = 0;
        message = OperationText::Completed();
        // Only the first late cancel of a run sets this text; a later one keeps what has been
        // noted since.
        if (!m_keptSuccessAfterCancel)
            m_whatStayedAfterCancel = OperationText::RequestCarriedOut();
        m_keptSuccessAfterCancel = true;
    }
    return result;
}

void COperationClient::CloseKeptSuccessAfterCancel()
{
    if (!m_keptSuccessAfterCancel)
        return;
    // Resetting the flag makes a second call write nothing.
    m_keptSuccessAfterCancel = false;
    // An empty text means that nothing worth naming stayed, so the run is shown as plainly
    // canceled.
    if (m_whatStayedAfterCancel.isEmpty())
        OutputStatusLine(OperationText::Canceled(), 0);
    else
        OutputStatusLine(OperationText::DoneAlthoughCanceled(m_whatStayedAfterCancel), 1);
}

int COperationClient::FinishSingleRequest(int result, const QString& message)
{
    OutputStatusLine(message, result == 0 ? 1 : 0);
    return result;
}

int COperationClient::Connect(const QString& host, uint16_t port, int& transportMode, int& value11,
    int& value13, int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled,
    QString& message, int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
    uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
    const int* haveCaFile)
{
    // The one operation without the connection check: it makes the connection.
    BeginOperation(QStringLiteral("Connecting to server..."), false);
    const int result = CClientSession::Connect(host, port, transportMode, value11, value13, userKeyRequired,
        identity1, identity2, cancelled, message, connectValue, connectText, proxyType, proxyHost, proxyPort,
        useAuthentication, proxyUser, proxyPassword, haveCaFile);
    // Host and port are stored only on success; a failed attempt leaves the earlier values in
    // place.
    if (result == 0) {
        m_serverName = host;
        m_port = port;
        // A new connection has not logged in yet.
        NoteLoggedInStateChanged(false);
    }
    return FinishSingleRequest(result, message);
}

int COperationClient::Login(const QString& userName, const QString& password, const StreamKey& userKey,
    int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
    QString& message)
{
    BeginOperation(QStringLiteral("Logging in ..."));
    // These lists are filled by SelectRepository, so those of the previous session are dropped
    // before the request, even if the login then fails.
    m_mergeableExtensions.clear();
    m_excludedExtensions.clear();
    m_cacheServices.ResetChangeStamps();
    const int result = CClientSession::Login(
        userName, password, userKey, firstLogin, passwordDays, repositories, cancelled, message);
    if (result == 0)
        m_userName = userName;
    // A failed login also counts as logged out, whatever the state was before.
    NoteLoggedInStateChanged(result == 0);
    return FinishSingleRequest(result, message);
}

int COperationClient::ChangePassword(const QString& newPassword, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Changing password..."));
    return FinishSingleRequest(CClientSession::ChangePassword(newPassword, cancelled, message), message);
}

int COperationClient::SelectRepository(const QString& repositoryName, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Selecting repository..."));
    // The lists are emptied before the request fills them, so entries of the previous repository
    // cannot mix with the new ones.
    m_mergeableExtensions.clear();
    m_excludedExtensions.clear();
    m_cacheServices.ResetChangeStamps();
    const int result = CClientSession::SelectRepository(
        repositoryName, 1, m_mergeableExtensions, m_excludedExtensions, cancelled, message);
    return FinishSingleRequest(result, message);
}

int COperationClient::IsExcludedFileType(const QString& path) const
{
    // Only the last path component counts, so a dot in a folder name is ignored. Without a slash,
    // lastIndexOf gives -1 and the whole path is taken.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "readme" and "name." have no extension and are never excluded, while ".obj" has the
    // extension "obj".
    if (dot < 0 || dot + 1 >= name.size())
        return 0;
    const QString extension = name.mid(dot + 1);
    // Each entry is taken by value because its leading characters are stripped; the stored list
    // stays as it was read.
    for (QString excluded : m_excludedExtensions) {
        // Servers write an entry as "obj", ".obj" or "*.obj".
        if (excluded.startsWith(QLatin1Char('*')))
            excluded.remove(0, 1);
        if (excluded.startsWith(QLatin1Char('.')))
            excluded.remove(0, 1);
        if (excluded.compare(extension, Qt::CaseInsensitive) == 0)
            return 1;
    }
    return 0;
}

int COperationClient::RefreshPendingCheckins(bool forced, int& cancelled, QString& message)
{
    return m_cacheServices.RefreshPendingCheckins(forced, cancelled, message);
}

// For callers that have no use for the outcome: success is silent, and a failure becomes an error
// line.
void COperationClient::RefreshPendingCheckinsAndReport(bool forced)
{
    int cancelled = 0;
    QString message;
    if (RefreshPendingCheckins(forced, cancelled, message) != 0)
        OutputStatusLine(message, 0);
}

void COperationClient::AddWebProject(const CWebProjectEntry& entry)
{
    // The lower-case key brings different spellings of one project path to the same list.
    const QString key = entry.projectPath.toLower();
    CWebProjectEntryArray entries;
    m_webProjects.LookupArray(key, entries);
    // An entry whose deploy text differs only in case counts as a duplicate and leaves the list
    // unchanged.
    for (const CWebProjectEntry& existing : entries)
        if (existing.deployText.compare(entry.deployText, Qt::CaseInsensitive) == 0)
            return;
    // A new list holding the old entries and the added one takes the place of the old list, and
    // its ownership passes to the map.
    auto list = std::make_unique<CWebProjectList>();
    list->entries = std::move(entries);
    list->entries.push_back(entry);
    m_webProjects.SetObject(key, std::move(list));
}

int COperationClient::CompareUInt64(
    uint32_t firstLow, uint32_t firstHigh, uint32_t secondLow, uint32_t secondHigh)
{
    // The high halves decide unless they are equal: high 1 with low 5 is greater than high 0 with
    // low 9. Comparing the halves, and not subtracting them, avoids unsigned wraparound.
    if (firstHigh != secondHigh)
        return firstHigh > secondHigh ? 1 : -1;
    if (firstLow != secondLow)
        return firstLow > secondLow ? 1 : -1;
    return 0;
}
