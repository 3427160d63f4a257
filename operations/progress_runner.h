#pragma once

#include "operations/command_status_view.h"
#include "operations/interactive_session.h"

#include <QString>

#include <cstdint>
#include <functional>

class CProgressChannel;

// How the user-interface thread runs an operation. Run is the one entry: it shows the modal Command
// Status window, runs the operation on a worker thread inside the session's idle-layer start and
// finish, carries its status lines and progress to the Output pane and the window every 300 ms, hands
// the session's changes to its ISessionEvents once the operation has ended, and returns the operation's
// result once the window has closed. The named methods, one per operation with the operation's own
// parameters, are one line each over Run. A call while another operation runs returns 12006 at once
// with its error line in the Output pane, and runs nothing. Callers test a result with
// OperationSucceeded (operations/operation_result_codes.h).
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

    // Whether the operation holds the idle timer: Untouched only for operations that use no
    // connection (the comparison of two local items).
    enum class IdleTimer { Stopped, Untouched };
    // operation runs on the worker thread with the session; its inputs must stay valid until Run
    // returns, and the user-interface thread must not change them meanwhile (copy them into the
    // callable).
    int Run(const std::function<int(COperationClient&)>& operation, IdleTimer timer = IdleTimer::Stopped);

    int Connect(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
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

    // --- check out and undo check out
    int CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    int CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);
    int UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results);
    int UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int buildTree, int localCopy, int changedFileStart,
        int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results);

    // --- the comparison of two local files (files 1) or folders in the external compare program
    int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message);

    static constexpr int PumpIntervalMilliseconds = 300;
    // Returned when the worker thread cannot be started; nothing ran.
    static constexpr int ThreadNotStarted = 2;

private:
    // Runs the operation inside the idle layer and makes sure the channel is marked done.
    void RunOnWorker(
        CProgressChannel& channel, const std::function<int(COperationClient&)>& operation, IdleTimer timer);
    // One pass of the output pump; true once it has forwarded the end of the operation.
    bool PumpPass(CProgressChannel& channel, ICommandStatusView& view, bool& promptParentSet);

    CInteractiveSession& m_session;
    CommandStatusViewFactory m_viewFactory;
    IOutputWindow* m_output;
    bool m_busy = false;
};
