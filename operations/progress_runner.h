#pragma once

#include "operations/command_status_view.h"
#include "operations/interactive_session.h"

#include <QString>

#include <cstdint>
#include <functional>

class CProgressChannel;

// How the user-interface thread runs an operation: one method per operation, with the operation's
// own parameters. Each shows the modal Command Status window, runs the operation on a worker thread
// through the session's idle-timer wrapper, carries its status lines and progress to the Output pane
// and the window every 300 ms, and returns the operation's result once the window has closed. A call
// while another operation runs returns 0 at once and runs nothing.
class CProgressRunner
{
public:
    // output may be null (no Output pane).
    CProgressRunner(
        CInteractiveSession& session, CommandStatusViewFactory viewFactory, IOutputWindow* output);
    virtual ~CProgressRunner();
    CProgressRunner(const CProgressRunner&) = delete;
    CProgressRunner& operator=(const CProgressRunner&) = delete;

    CInteractiveSession& GetSession() { return m_session; }
    bool IsBusy() const { return m_busy; }

    int Connect(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
    int Login(const QString& userName, const QString& password, const StreamKey& userKey, int& firstLogin,
        int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled, QString& message);
    int ChangePassword(const QString& newPassword, int& cancelled, QString& message);
    int SelectRepository(const QString& repositoryName, int& cancelled, QString& message);

    // --- session start, get and project get
    int StartSession(
        const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message);
    int GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    int GetFile(const QString& serverPath, uint64_t itemId, int idsKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message);
    int GetProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results);
    int GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
        const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results);

    // --- the comparison of two local files (files 1) or folders in the external compare program
    int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message);

    static constexpr int PumpIntervalMilliseconds = 300;
    // Returned when the worker thread cannot be started; nothing ran.
    static constexpr int ThreadNotStarted = 2;

protected:
    // The steps every method shares. operation runs on the worker thread and must go through one of
    // the session's wrappers, which report the end of the operation.
    int RunOperation(const std::function<int(CInteractiveSession&)>& operation);

private:
    // One pass of the output pump; true once it has forwarded the end of the operation.
    bool PumpPass(CProgressChannel& channel, ICommandStatusView& view, bool& promptParentSet);

    CInteractiveSession& m_session;
    CommandStatusViewFactory m_viewFactory;
    IOutputWindow* m_output;
    bool m_busy = false;
};
