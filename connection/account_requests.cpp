// Requests about the account and the repository as a whole: password change, web projects, users,
// login log, web deploy and version comments.
#include "connection/client_session.h"

#include "connection/reply_readers.h"
#include "connection/request_fields.h"
#include "connection/request_record_readers.h"
#include "connection/secret_redaction.h"
#include "connection/socket_read_buffer.h"
#include "connection/transport_result.h"

namespace {

constexpr int32_t CmdChangePassword = 4;
constexpr int32_t CmdGetWebProjects = 34;
constexpr int32_t CmdGetAllUsers = 43;
constexpr int32_t CmdDeployItem = 514;
constexpr int32_t CmdSaveComment = 515;
constexpr int32_t CmdGetLoginInfo = 121;
// The code of a deploy progress message; any other code ends the deploy.
constexpr int32_t DeployProgress = 46;

constexpr qsizetype MinWebProjectBytes = 4 + 4 + 4 + 4;
constexpr qsizetype MinLoginEntryBytes = 4 + 4 + 4 + 4 + 16;

void ReadWebProject(CSocketReadBuffer& in, CWebProjectEntry& e)
{
    e.projectPath = in.ReadString();
    e.firstFlag = in.ReadBool() ? 1 : 0;
    e.deployText = in.ReadString();
    e.secondFlag = in.ReadBool() ? 1 : 0;
}

void ReadLoginEntry(CSocketReadBuffer& in, CLoginLogEntry& e)
{
    e.successful = in.ReadBool() ? 1 : 0;
    e.clientType = in.ReadInt32();
    e.fromIp = in.ReadString();
    e.dns = in.ReadString();
    e.loginTime = in.ReadFileTime();
}

} // namespace

int CClientSession::ChangePassword(const QString& newPassword, int& cancelled, QString& message)
{
    // A lost connection is logged in again with the old password; the repository is not selected.
    const int result = RunRequest(
        CmdChangePassword, 0, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).String(newPassword).Result(); }, nullptr);
    if (result == 0 && cancelled == 0)
        m_password = newPassword;
    return result;
}

int CClientSession::GetWebProjects(CWebProjectEntryArray& entries, int& cancelled, QString& message)
{
    CWebProjectEntryArray list;
    const int result
        = RunRequest(CmdGetWebProjects, 1, cancelled, message, nullptr, [&](CSocketReadBuffer& in) {
              list = ReadCountedList<CWebProjectEntry>(in, MinWebProjectBytes, ReadWebProject);
          });
    if (result == 0)
        entries = std::move(list);
    return result;
}

int CClientSession::GetAllUsers(QStringList& users, int& cancelled, QString& message)
{
    QStringList list;
    const int result = RunRequest(CmdGetAllUsers, 1, cancelled, message, nullptr,
        [&](CSocketReadBuffer& in) { list = ReadStringList(in); });
    if (result == 0)
        users = std::move(list);
    return result;
}

int CClientSession::GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message)
{
    CLoginLogEntryArray list;
    const int result
        = RunRequest(CmdGetLoginInfo, 1, cancelled, message, nullptr, [&](CSocketReadBuffer& in) {
              list = ReadCountedList<CLoginLogEntry>(in, MinLoginEntryBytes, ReadLoginEntry);
          });
    if (result == 0)
        logins = std::move(list);
    return result;
}

int CClientSession::SaveComment(uint64_t versionKey, const QString& comment, int& cancelled, QString& message)
{
    return RunRequest(
        CmdSaveComment, 1, cancelled, message,
        [&](CSocketSendBuffer& out) { return CRequestArgs(out).UInt64(versionKey).String(comment).Result(); },
        nullptr);
}

// The deploy answers with any number of progress messages before its final reply, so it runs the
// request frame's steps itself: the session stays busy until a reply other than a progress message.
int CClientSession::DeployItem(const QString& projectPath, const QString& deployText,
    const QStringList& filePaths, const std::vector<uint64_t>& fileIds, bool anonymous,
    const QString& userName, const QString& password, bool makeWritable, CDeployLineArray& lines,
    int& cancelled, QString& message)
{
    using namespace TransportResult;
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, 1);
    if (rc != Completed)
        return rc;
    rc = SendRequestLocked(
        CmdDeployItem,
        [&](CSocketSendBuffer& out) {
            CRequestArgs fields(out);
            fields.String(projectPath).String(deployText).Strings(filePaths).Count(fileIds.size());
            for (uint64_t id : fileIds)
                fields.UInt64(id);
            return fields.Bool(anonymous).String(userName).String(password).Bool(makeWritable).Result();
        },
        cancelled, message);
    if (rc != Completed)
        return rc;

    int32_t result = 0;
    QString replyMessage;
    CDeployLineArray itemLines;
    rc = ReceiveGuarded(
        [&] {
            for (;;) {
                const int received = m_readBuffer->ReceiveMessage(m_socket);
                if (!CheckTransportResult(received, cancelled, message))
                    return received;
                result = m_readBuffer->ReadInt32();
                if (result != DeployProgress)
                    break;
                const CRequestResultArray progress = ReadOutputLines(*m_readBuffer, password);
                for (const CRequestResult& line : progress)
                    itemLines.push_back({line.result, line.message});
                TransferOutputMessages(progress);
            }
            replyMessage = RedactSecret(m_readBuffer->ReadString(), password);
            if (result == 0)
                TransferOutputMessages(ReadOutputLines(*m_readBuffer, password));
            return Completed;
        },
        message);
    if (rc != Completed)
        return rc;
    // The caller's lines change only with a whole answer of success (kept also when a cancel came
    // with it: the server has deployed).
    CheckRequestResult(result, replyMessage, cancelled, message);
    if (result == 0)
        lines.insert(lines.end(), itemLines.begin(), itemLines.end());
    return result;
}
