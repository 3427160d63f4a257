/*
 * Runs client operations on a worker thread while the calling thread shows a modal status window,
 * and returns the operation's result as if the call had been synchronous. Each public operation
 * wraps its arguments in a lambda and hands it to Run. The worker writes lines, progress and the
 * end into a channel on Run's stack; a timer on the calling thread empties it into the window and
 * the output. Run joins the worker before it returns, which is why the lambdas may hold references
 * to the caller's variables.
 */
#include "operations/progress_runner.h"

#include "operations/progress_channel.h"

#include <QTimer>

#include <system_error>
#include <thread>

namespace {

// The result of an operation that ended by an exception.
constexpr int OperationThrew = 1;

} // namespace

// The session is held by reference and the output by plain pointer, so both must outlive the
// runner. The output may be null; each use checks it. The factory is kept because each run that is
// not refused builds a new window.
CProgressRunner::CProgressRunner(
    CInteractiveSession& session, CommandStatusViewFactory viewFactory, IOutputWindow* output)
    : m_session(session)
    , m_viewFactory(std::move(viewFactory))
    , m_output(output)
{ }

CProgressRunner::~CProgressRunner() = default;

// Moves what the worker has posted so far into the window and returns true once the operation has
// ended. Runs on the window's thread only. Done is read in the same TakeAll as the lines, so the
// pass that ends the window has also shown the last line.
bool CProgressRunner::PumpPass(CProgressChannel& channel, ICommandStatusView& view, bool& promptParentSet)
{
    // Before the window is shown nothing is taken from the channel. Lines, progress and even the
    // done flag wait there for a later pass, so an operation that ends at once loses no output.
    if (!view.IsShown())
        return false;
    // Set once per run, at the first pass that finds the window shown, so that the operation's
    // questions come up modal over this window.
    if (!promptParentSet) {
        m_session.SetPromptParent(view.PromptParent());
        promptParentSet = true;
    }
    CStatusLineArray lines;
    int done = 0;
    int progress = 0;
    channel.TakeAll(&lines, &done, &progress);
    // One batch per pass: a get of many files posts thousands of lines between two passes, and the
    // window shows only the last one anyway.
    if (!lines.empty()) {
        // The output gets the whole batch and the window just its last line: with A, B and C
        // queued, all three are written in that order and the window shows C.
        if (m_output != nullptr)
            m_output->WriteOutputLines(lines);
        view.ShowStatusLine(lines.back().text, lines.back().kind);
    }
    // The cell starts at 0, so an operation that reports no progress leaves the window's display
    // alone. A reported 0 is not shown either.
    if (progress > 0)
        view.ShowProgress(progress);
    // Comes after the lines and the progress, so the window has its final state before it is told
    // that the command is done.
    if (done != 0)
        view.CommandDone();
    return done != 0;
}

// The body of the worker thread. It connects the session to the channel, runs the operation and
// posts the end in every case: normal return, refusal by the session or exception. Without that
// last post the pump would not learn that the work is over and the window would stay open.
void CProgressRunner::RunOnWorker(
    CProgressChannel& channel, const std::function<int(COperationClient&)>& operation, IdleTimer timer)
{
    // Attached before the operation starts, so its first line already reaches the window.
    m_session.SetProgressChannel(&channel);
    const std::function<int()> run = [this, &operation] { return operation(m_session); };
    // Stays in place only when the call below throws; a normal return overwrites it.
    int result = OperationThrew;
    // An exception that left the thread function would call std::terminate, so the handler catches
    // every type and the caller sees the plain code 1 instead.
    try {
        // Stopped goes through RunTimed, the other choice through RunUntimed. Both hand back the
        // operation's own code: a Canceled, 30016, is stored here, posted by SetDone and returned
        // by Run unchanged.
        result = timer == IdleTimer::Stopped ? m_session.RunTimed(run) : m_session.RunUntimed(run);
    } catch (...) {
        // The idle layer has reported the end already; the exception goes no further.
    }
    // The idle layer reported the end through the session; this also ends the window when it refused
    // to run the operation, which reports nothing.
    m_session.SetProgressChannel(nullptr);
    // The last write to the channel. The session has let go of it by now, so it keeps no pointer
    // into Run's stack frame after Run returns.
    channel.SetDone(1, result);
}

// Returns the operation's code, Busy when something is already running, ThreadNotStarted when no
// worker could be created, or OperationThrew. In the Busy and ThreadNotStarted cases the operation
// was not called, so the caller's output arguments, cancelled among them, still hold what the
// caller put there. Must be called on the user-interface thread, since it runs the window's modal
// loop.
int CProgressRunner::Run(const std::function<int(COperationClient&)>& operation, IdleTimer timer)
{
    // The flag covers runs of this object, the session's answer an operation that did not come
    // through it. The modal loop below goes on handling events, so a second command can arrive
    // here on the same thread while the first is still running; it is turned away without a
    // window.
    if (m_busy || m_session.IsOperationRunning()) {
        if (m_output != nullptr)
            m_output->WriteOutput(SessionText::Busy(), 0);
        return SessionResult::Busy;
    }
    // Set before the factory is called, so a command triggered while the window is being built is
    // refused too.
    m_busy = true;
    const std::unique_ptr<ICommandStatusView> view = m_viewFactory(*this);
    // Lives on this stack frame and is used by the worker; the join below must therefore stay
    // ahead of every return once the thread has started.
    CProgressChannel channel;

    // The pump runs on this thread inside the window's modal loop, so it never touches a widget from
    // another thread; it starts with the first pass once the window is shown.
    bool promptParentSet = false;
    // The channel's done flag stays set after it is read, so without this guard a pass already
    // queued would call CommandDone a second time. The timer, the single shot and the worker's
    // post all use copies of the same lambda, but its references lead to this one variable. They
    // all run on this thread, so it needs no lock.
    bool finished = false;
    QTimer pump;
    pump.setInterval(PumpIntervalMilliseconds);
    const auto pass = [&] {
        if (!finished && PumpPass(channel, *view, promptParentSet)) {
            finished = true;
            pump.stop();
        }
    };
    QObject::connect(&pump, &QTimer::timeout, pass);

    std::thread worker;
    try {
        // Everything captured by reference is a local of Run or an argument of its caller and
        // stays alive until the join.
        worker = std::thread([this, &channel, &operation, timer, &pump, &pass] {
            RunOnWorker(channel, operation, timer);
            // The window closes at once rather than at the next tick. The pump outlives the worker
            // (joined below), and a pass posted after the window closed is dropped with the pump.
            QMetaObject::invokeMethod(&pump, pass, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // The session has not been touched yet, because the channel is attached on the worker.
        // Releasing the flag is all the cleanup needed; the window was built but not shown.
        m_busy = false;
        return ThreadNotStarted;
    }
    pump.start();
    // Runs the first pass as soon as the modal loop handles events, without waiting a whole
    // interval. If the window is not shown by then, the regular ticks take over.
    QTimer::singleShot(0, &pump, pass);
    // Blocks until the window ends. Timer ticks and the worker's queued pass are delivered by this
    // loop, so no line reaches the window outside it.
    view->RunModal();
    pump.stop();

    // The window is destroyed when Run returns, so the session must not keep it as the parent for
    // later questions.
    m_session.SetPromptParent(nullptr);
    // If the window ended before the operation did, this waits for the operation. After it the
    // output arguments are complete and this thread may read them.
    worker.join();
    // Cleared before the session's events are delivered, so a handler that starts another command
    // is not refused by this flag.
    m_busy = false;
    m_session.DeliverSessionEvents();
    // The worker stored the result before it ended and has been joined, so this is the final
    // value.
    return channel.GetResult();
}

// Inputs are copied into the lambda and outputs are captured by reference, so a new output
// argument has to be added to the capture list as well. Of haveCaFile only the pointer is copied:
// what it points to must stay valid until Run returns.
int CProgressRunner::Connect(const QString& host, uint16_t port, int& transportMode, int& value11,
    int& value13, int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled,
    QString& message, int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
    uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
    const int* haveCaFile)
{
    return Run([=, &transportMode, &value11, &value13, &userKeyRequired, &identity1, &identity2, &cancelled,
                   &message](COperationClient& session) {
        return session.Connect(host, port, transportMode, value11, value13, userKeyRequired, identity1,
            identity2, cancelled, message, connectValue, connectText, proxyType, proxyHost, proxyPort,
            useAuthentication, proxyUser, proxyPassword, haveCaFile);
    });
}

// After a refused run firstLogin, passwordDays and repositories hold their old values, so look at
// the return value before using them.
int CProgressRunner::Login(const QString& userName, const QString& password, const StreamKey& userKey,
    int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
    QString& message)
{
    return Run(
        [=, &firstLogin, &passwordDays, &repositories, &cancelled, &message](COperationClient& session) {
            return session.Login(
                userName, password, userKey, firstLogin, passwordDays, repositories, cancelled, message);
        });
}

int CProgressRunner::ChangePassword(const QString& newPassword, int& cancelled, QString& message)
{
    return Run([=, &cancelled, &message](COperationClient& session) {
        return session.ChangePassword(newPassword, cancelled, message);
    });
}

// Calls CheckAndRefreshProject and fixes its fourth argument at 0; callers that need another value
// cannot get it through this method.
int CProgressRunner::RefreshProject(
    const QString& projectPath, uint64_t projectId, int idKnown, int& cancelled, QString& message)
{
    return Run([=, &cancelled, &message](COperationClient& session) {
        return session.CheckAndRefreshProject(projectPath, projectId, idKnown, 0, cancelled, message);
    });
}

int CProgressRunner::SelectRepository(const QString& repositoryName, int& cancelled, QString& message)
{
    return Run([=, &cancelled, &message](COperationClient& session) {
        return session.SelectRepository(repositoryName, cancelled, message);
    });
}

// Names IdleTimer::Untouched itself and so goes through RunUntimed; the other operations here
// leave the timer to Run's default. It has no cancelled flag, so the return value and the message
// are all that a caller can test.
int CProgressRunner::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    return Run(
        [=, &message](COperationClient& session) {
            return session.CompareLocalItems(firstPath, secondPath, program, files, message);
        },
        IdleTimer::Untouched);
}

// From here on the lambdas capture everything by reference. The worker reads settings while this
// thread still handles events in the modal loop, so no event handler may change the arguments or
// rely on the outputs before Run returns.
int CProgressRunner::StartSession(
    const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.StartSession(settings, cacheCreated, cancelled, message);
    });
}

// The outcome of a single file is in its row of results. For the run as a whole, test the return
// value together with cancelled, as OperationSucceeded does: a 0 with cancelled set is no success.
int CProgressRunner::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetFiles(
            serverPaths, itemIds, idsKnown, localPaths, options, cancelled, message, results);
    });
}

// The paths, ids, versions and local paths are parallel lists. Nothing here compares their
// lengths; they reach the session as given.
int CProgressRunner::GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetFilesAtVersions(
            serverPaths, itemIds, versions, idsKnown, localPaths, options, cancelled, message, results);
    });
}

// One file and no result rows: the outcome is in the return value, cancelled and message alone.
// The two times come before version, and all three are uint64_t, so a changed order would still
// compile.
int CProgressRunner::GetFile(const QString& serverPath, uint64_t itemId, int idsKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetFile(serverPath, itemId, idsKnown, localPath, digest, modificationTime, checkInTime,
            version, options, cancelled, message);
    });
}

int CProgressRunner::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetProject(projectPath, projectId, idKnown, localFolder, recursive, buildTree, options,
            cancelled, message, results);
    });
}

int CProgressRunner::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectAtVersion(projectPath, projectId, idKnown, localFolder, version, recursive,
            options, cancelled, message, results);
    });
}

// Takes no idKnown flag, so the caller needs both ids beforehand. The project's id comes first,
// the label's second; they have the same type and a swap would compile.
int CProgressRunner::GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
    const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectByLabel(
            projectId, labelId, projectPath, localFolder, recursive, options, cancelled, message, results);
    });
}

int CProgressRunner::CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.CheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, exclusive, comment,
            dontGetLocalCopy, options, cancelled, message, results);
    });
}

// Here comment comes before exclusive, while CheckOutFiles takes exclusive first. Keep this in
// mind when a call is turned from one form into the other.
int CProgressRunner::CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy, int recursive,
    int buildTree, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.CheckOutProject(projectPath, projectId, idKnown, localFolder, comment, exclusive,
            dontGetLocalCopy, recursive, buildTree, options, cancelled, message, results);
    });
}

int CProgressRunner::UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.UndoCheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, localCopy,
            changedFileStart, readOnlyOption, options, cancelled, message, results);
    });
}

// Five int arguments follow localFolder: recursive, buildTree, localCopy, changedFileStart,
// readOnlyOption. The compiler cannot tell them apart, so their order must match the session's
// method exactly.
int CProgressRunner::UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
    int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.UndoCheckOutProject(projectPath, projectId, idKnown, localFolder, recursive, buildTree,
            localCopy, changedFileStart, readOnlyOption, options, cancelled, message, results);
    });
}

int CProgressRunner::Rollback(const QString& path, uint64_t itemId, int idKnown, uint64_t version,
    const QString& comment, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.Rollback(path, itemId, idKnown, version, comment, cancelled, message);
    });
}

int CProgressRunner::GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
    int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetShareLinks(path, itemId, idKnown, links, cancelled, message);
    });
}

int CProgressRunner::GetBranchLinks(const QString& path, uint64_t itemId, int idKnown,
    CBranchLinkArray& links, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetBranchLinks(path, itemId, idKnown, links, cancelled, message);
    });
}

// The comment is addressed by versionKey alone; there is no path to fall back on.
int CProgressRunner::SaveComment(
    uint64_t versionKey, const QString& comment, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.SaveComment(versionKey, comment, cancelled, message);
    });
}

// Here mergeable is an output, whereas SetFileType takes it as its input.
int CProgressRunner::GetFileGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& mergeable,
    uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetFileGeneralInfo(
            path, itemId, idKnown, mergeable, version, date, size, comment, cancelled, message);
    });
}

// notFound is reported apart from the return value, so check it before using the counts.
int CProgressRunner::GetProjectGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& notFound,
    int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
    uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectGeneralInfo(path, itemId, idKnown, notFound, subProjects, deletedSubProjects,
            files, deletedFiles, version, date, comment, links, cancelled, message);
    });
}

int CProgressRunner::SetFileType(
    const QString& path, uint64_t itemId, int idKnown, int mergeable, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.SetFileType(path, itemId, idKnown, mergeable, cancelled, message);
    });
}

int CProgressRunner::GetItemAccessRights(
    const QString& path, uint64_t itemId, int idKnown, int& rights, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetItemAccessRights(path, itemId, idKnown, rights, cancelled, message);
    });
}

int CProgressRunner::PinItem(
    const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.PinItem(path, itemId, idKnown, version, cancelled, message);
    });
}

// Has no idKnown flag, unlike UnpinItemById. In both of them serverPath is an output and path the
// input.
int CProgressRunner::PinItemById(const QString& path, uint64_t itemId, uint64_t version, QString& serverPath,
    int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.PinItemById(path, itemId, version, serverPath, cancelled, message);
    });
}

int CProgressRunner::UnpinItem(
    const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.UnpinItem(path, itemId, idKnown, cancelled, message);
    });
}

int CProgressRunner::UnpinItemById(
    const QString& path, uint64_t itemId, int idKnown, QString& serverPath, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.UnpinItemById(path, itemId, idKnown, serverPath, cancelled, message);
    });
}

int CProgressRunner::RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName,
    int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.RenameFile(path, itemId, idKnown, newName, cancelled, message);
    });
}

// The rows are handed over by non-const reference in place of a separate result array, so the
// operation may change them; a caller who needs its original rows keeps a copy.
int CProgressRunner::LabelItems(CLabelTargetItemArray& rows, const QString& labelName, const QString& comment,
    int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.LabelItems(rows, labelName, comment, cancelled, message);
    });
}

int CProgressRunner::GetItemLabels(const QString& path, uint64_t itemId, int idKnown,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetItemLabels(path, itemId, idKnown, labels, cancelled, message);
    });
}

int CProgressRunner::GetItemLabelsEx(const QString& path, uint64_t itemId, int idKnown, int recursive,
    int includeFiles, int includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetItemLabelsEx(
            path, itemId, idKnown, recursive, includeFiles, includeProjects, labels, cancelled, message);
    });
}

int CProgressRunner::GetProjectItemsByLabel(
    uint64_t projectId, uint64_t labelId, CServerItemInfoArray& items, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectItemsByLabel(projectId, labelId, items, cancelled, message);
    });
}

int CProgressRunner::AddItemsToLabel(
    uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.AddItemsToLabel(labelId, projectValue, items, cancelled, message);
    });
}

int CProgressRunner::DeleteItemsFromLabel(
    uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.DeleteItemsFromLabel(labelId, items, cancelled, message);
    });
}

// Three uint64_t values in the order label, file, version; a swap would compile.
int CProgressRunner::ChangeFileVersionInLabel(
    uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.ChangeFileVersionInLabel(labelId, fileId, version, cancelled, message);
    });
}

int CProgressRunner::DeleteLabel(uint64_t labelId, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) { return session.DeleteLabel(labelId, cancelled, message); });
}

int CProgressRunner::RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message)
{
    return Run(
        [&](COperationClient& session) { return session.RenameLabel(labelId, newName, cancelled, message); });
}

int CProgressRunner::GetShelvesets(
    const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetShelvesets(userName, shelvesets, cancelled, message);
    });
}

int CProgressRunner::DeleteShelveset(int32_t shelvesetId, int& cancelled, QString& message)
{
    return Run(
        [&](COperationClient& session) { return session.DeleteShelveset(shelvesetId, cancelled, message); });
}

int CProgressRunner::DeployItem(const QString& projectPath, const QString& deployText,
    const QStringList& filePaths, const std::vector<uint64_t>& fileIds, int anonymous,
    const QString& userName, const QString& password, int makeWritable, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.DeployItem(projectPath, deployText, filePaths, fileIds, anonymous, userName, password,
            makeWritable, cancelled, message);
    });
}

int CProgressRunner::GetChangeSetInfo(
    uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetChangeSetInfo(itemId, changeSetValue, items, cancelled, message);
    });
}

// Three string lists stand side by side: users, extensions, substrings. GetFileHistory has only
// the first of them, so the arguments of the two calls do not line up.
int CProgressRunner::GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
    const QStringList& users, const QStringList& extensions, const QStringList& substrings, int actionFlags,
    int nonEmptyComments, const QString& commentText, const CHistorySortKeyArray& sortKeys, uint64_t from,
    uint64_t to, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectHistory(path, itemId, idKnown, recursive, users, extensions, substrings,
            actionFlags, nonEmptyComments, commentText, sortKeys, from, to, entries, cancelled, message);
    });
}

int CProgressRunner::GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown, uint64_t from,
    uint64_t to, int number, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetProjectHistoryByDate(
            path, itemId, idKnown, from, to, number, entries, cancelled, message);
    });
}

int CProgressRunner::GetFileHistory(const QString& path, uint64_t itemId, int idKnown,
    const QStringList& users, int actionFlags, int nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
    int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetFileHistory(path, itemId, idKnown, users, actionFlags, nonEmptyComments,
            commentText, sortKeys, from, to, entries, cancelled, message);
    });
}

int CProgressRunner::GetAllUsers(QStringList& users, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) { return session.GetAllUsers(users, cancelled, message); });
}

int CProgressRunner::GetFileCheckoutStatus(const QString& path, uint64_t itemId, int idKnown,
    CCheckOutRecordArray& records, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetFileCheckoutStatus(path, itemId, idKnown, records, cancelled, message);
    });
}

int CProgressRunner::GetSubItemsAtVersion(const QString& path, uint64_t itemId, int idKnown, uint64_t version,
    int option1, int option2, int option3, CServerItemInfoArray& items, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.GetSubItemsAtVersion(
            path, itemId, idKnown, version, option1, option2, option3, items, cancelled, message);
    });
}

// With no other input argument, rows has to be filled by the caller before the call.
int CProgressRunner::GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message)
{
    return Run(
        [&](COperationClient& session) { return session.GetItemsLastVersion(rows, cancelled, message); });
}

int CProgressRunner::GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) { return session.GetLoginInfo(logins, cancelled, message); });
}

// Despite the singular name it takes lists, with one idsKnown flag for all the ids.
int CProgressRunner::DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.DeleteProject(paths, ids, idsKnown, destroyPermanently, cancelled, message, results);
    });
}

// A question such as DeleteLocalFile comes up while the caller is still blocked in Run, over the
// window set as prompt parent.
int CProgressRunner::DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int destroyPermanently, int removeLocal, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.DeleteFiles(
            paths, ids, idsKnown, destroyPermanently, removeLocal, cancelled, message, results);
    });
}

int CProgressRunner::PurgeItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.PurgeItems(paths, ids, idsKnown, cancelled, message, results);
    });
}

// Forwards to CheckAndRecoverItems, not to a session method of its own name.
int CProgressRunner::RecoverItems(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.CheckAndRecoverItems(paths, ids, idsKnown, cancelled, message, results);
    });
}

// The target and the shared items have separate id flags, targetIdKnown and itemIdFlag, so one may
// be known by id and the other by path.
int CProgressRunner::ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown,
    int branchAfterShare, const QStringList& paths, const std::vector<uint64_t>& ids, int itemIdFlag,
    const QString& comment, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.ShareFiles(targetPath, targetId, targetIdKnown, branchAfterShare, paths, ids,
            itemIdFlag, comment, cancelled, message);
    });
}

// Source and target each bring their own id and flag, with version between the two groups. Size,
// modification time and check-in time are all uint64_t and must keep this order.
int CProgressRunner::BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
    uint64_t version, const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
    uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.BranchSharedFiles(sourcePath, sourceId, sourceIdKnown, version, targetPath, targetId,
            targetIdKnown, comment, size, modificationTime, checkInTime, cancelled, message);
    });
}
