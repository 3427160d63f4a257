#include "operations/idle_timed_client.h"

#include "connection/file_transfer_manager.h"

namespace {

constexpr int OperationThrew = 1;

} // namespace

CIdleTimedClient::CIdleTimedClient(int idlePeriodMilliseconds)
    : m_idleTimer([this]() { Disconnect(); }, idlePeriodMilliseconds)
{ }

CIdleTimedClient::~CIdleTimedClient() = default;

void CIdleTimedClient::SetCheckSocketValid(bool value)
{
    SetCheckSocketFlag(value ? 1 : 0);
    CFileTransferManager::SetCheckSocketValid(value);
}

void CIdleTimedClient::SetDeltaTransfer(bool /*first*/, bool value)
{
    SetFileTransferFlags(1, value ? 1 : 0);
}

void CIdleTimedClient::SetConnectionType(int type)
{
    SetTransferMode(type);
}

void CIdleTimedClient::OnOperationDone(int /*result*/)
{ }

int CIdleTimedClient::RunTimed(const std::function<int()>& operation)
{
    return Run(operation, true);
}

int CIdleTimedClient::RunUntimed(const std::function<int()>& operation)
{
    return Run(operation, false);
}

int CIdleTimedClient::Run(const std::function<int()>& operation, bool timed)
{
    if (!MarkOperationStarted())
        return SessionResult::Busy;
    if (timed)
        m_idleTimer.OperationStarting();
    const auto finish = [&](int result) {
        if (timed)
            m_idleTimer.OperationEnded();
        MarkOperationEnded();
        OnOperationDone(result);
    };
    int result = 0;
    try {
        result = operation();
    } catch (...) {
        finish(OperationThrew);
        throw;
    }
    finish(result);
    return result;
}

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

int CIdleTimedClient::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    return RunUntimed(
        [&] { return COperationClient::CompareLocalItems(firstPath, secondPath, program, files, message); });
}

int CIdleTimedClient::StartSession(
    const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message)
{
    return RunTimed(
        [&] { return COperationClient::StartSession(settings, cacheCreated, cancelled, message); });
}

int CIdleTimedClient::GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetFiles(
            serverPaths, itemIds, idsKnown, localPaths, options, cancelled, message, results);
    });
}

int CIdleTimedClient::GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetFilesAtVersions(
            serverPaths, itemIds, versions, idsKnown, localPaths, options, cancelled, message, results);
    });
}

int CIdleTimedClient::GetFile(const QString& serverPath, uint64_t itemId, int idsKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetFile(serverPath, itemId, idsKnown, localPath, digest, modificationTime,
            checkInTime, version, options, cancelled, message);
    });
}

int CIdleTimedClient::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetProject(projectPath, projectId, idKnown, localFolder, recursive,
            buildTree, options, cancelled, message, results);
    });
}

int CIdleTimedClient::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::GetProjectAtVersion(projectPath, projectId, idKnown, localFolder, version,
            recursive, options, cancelled, message, results);
    });
}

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

int CIdleTimedClient::UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int localCopy, int changedFileStart, int readOnlyOption,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::UndoCheckOutFiles(serverPaths, itemIds, idsKnown, localPaths, localCopy,
            changedFileStart, readOnlyOption, options, cancelled, message, results);
    });
}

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
