#include "operations/progress_runner.h"

#include "operations/progress_channel.h"

#include <QTimer>

#include <system_error>
#include <thread>

namespace {

// The result of an operation that ended by an exception.
constexpr int OperationThrew = 1;

} // namespace

CProgressRunner::CProgressRunner(
    CInteractiveSession& session, CommandStatusViewFactory viewFactory, IOutputWindow* output)
    : m_session(session)
    , m_viewFactory(std::move(viewFactory))
    , m_output(output)
{ }

CProgressRunner::~CProgressRunner() = default;

bool CProgressRunner::PumpPass(CProgressChannel& channel, ICommandStatusView& view, bool& promptParentSet)
{
    if (!view.IsShown())
        return false;
    if (!promptParentSet) {
        m_session.SetPromptParent(view.PromptParent());
        promptParentSet = true;
    }
    CStatusLineArray lines;
    int done = 0;
    int progress = 0;
    channel.TakeAll(&lines, &done, &progress);
    for (const CStatusLine& line : lines) {
        if (m_output != nullptr)
            m_output->WriteOutput(line.text, line.kind);
        view.ShowStatusLine(line.text, line.kind);
    }
    if (progress > 0)
        view.ShowProgress(progress);
    if (done != 0)
        view.CommandDone();
    return done != 0;
}

void CProgressRunner::RunOnWorker(
    CProgressChannel& channel, const std::function<int(COperationClient&)>& operation, IdleTimer timer)
{
    m_session.SetProgressChannel(&channel);
    const std::function<int()> run = [this, &operation] { return operation(m_session); };
    int result = OperationThrew;
    try {
        result = timer == IdleTimer::Stopped ? m_session.RunTimed(run) : m_session.RunUntimed(run);
    } catch (...) {
        // The idle layer has reported the end already; the exception goes no further.
    }
    // The idle layer reported the end through the session; this also ends the window when it refused
    // to run the operation, which reports nothing.
    m_session.SetProgressChannel(nullptr);
    channel.SetDone(1, result);
}

int CProgressRunner::Run(const std::function<int(COperationClient&)>& operation, IdleTimer timer)
{
    if (m_busy || m_session.IsOperationRunning()) {
        if (m_output != nullptr)
            m_output->WriteOutput(SessionText::Busy(), 0);
        return SessionResult::Busy;
    }
    m_busy = true;
    const std::unique_ptr<ICommandStatusView> view = m_viewFactory(*this);
    CProgressChannel channel;

    std::thread worker;
    try {
        worker = std::thread([this, &channel, &operation, timer] { RunOnWorker(channel, operation, timer); });
    } catch (const std::system_error&) {
        m_busy = false;
        return ThreadNotStarted;
    }

    // The pump runs on this thread inside the window's modal loop, so it never touches a widget from
    // another thread; it starts with the first pass once the window is shown.
    bool promptParentSet = false;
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
    pump.start();
    QTimer::singleShot(0, &pump, pass);
    view->RunModal();
    pump.stop();

    m_session.SetPromptParent(nullptr);
    worker.join();
    m_busy = false;
    m_session.DeliverSessionEvents();
    return channel.GetResult();
}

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

int CProgressRunner::RefreshProject(
    const QString& projectPath, uint64_t projectId, int idKnown, int& cancelled, QString& message)
{
    return Run([=, &cancelled, &message](COperationClient& session) {
        return session.RefreshProject(projectPath, projectId, idKnown, 0, cancelled, message);
    });
}

int CProgressRunner::SelectRepository(const QString& repositoryName, int& cancelled, QString& message)
{
    return Run([=, &cancelled, &message](COperationClient& session) {
        return session.SelectRepository(repositoryName, cancelled, message);
    });
}

int CProgressRunner::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    return Run(
        [=, &message](COperationClient& session) {
            return session.CompareLocalItems(firstPath, secondPath, program, files, message);
        },
        IdleTimer::Untouched);
}

int CProgressRunner::StartSession(
    const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.StartSession(settings, cacheCreated, cancelled, message);
    });
}

int CProgressRunner::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetFiles(
            serverPaths, itemIds, idsKnown, localPaths, options, cancelled, message, results);
    });
}

int CProgressRunner::GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.GetFilesAtVersions(
            serverPaths, itemIds, versions, idsKnown, localPaths, options, cancelled, message, results);
    });
}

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
