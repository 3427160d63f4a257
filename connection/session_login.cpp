// Login (with the key switch of transport mode 1) and repository selection.
#include "connection/client_session.h"

#include "connection/protocol_constants.h"
#include "connection/reply_readers.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "connection/wire_text.h"
#include "foundation/blowfish.h"

#include <new>
#include <vector>

using namespace TransportResult;

namespace {

// Logs the session in and selects a repository, in both cases through one Transact call that
// writes the arguments and reads the reply into locals. Login and SelectRepository hold the busy
// guard while the Locked methods do the work. LoginLocked reopens a dead connection, picks the
// command by transport mode and, on success, stores the credentials and login number and, in
// Blowfish mode, gives the user key to the socket buffers. The reply's values reach the session
// members and output arguments only after a result of 0.
constexpr int32_t CmdLogin = 2;
constexpr int32_t CmdBlowfishLogin = 48;
constexpr int32_t CmdSelectRepository = 521;

// A read takes the next bytes of the reply, so the order of these statements is the wire layout.
// text2 lies between the flags array and flag7 and has to be read there.
CRepositoryInfo ReadRepositoryInfo(CSocketReadBuffer& in)
{
    CRepositoryInfo info;
    info.name = in.ReadString();
    info.number = in.ReadInt32();
    info.text1 = in.ReadString();
    for (int& flag : info.flags)
        flag = in.ReadBool() ? 1 : 0;
    info.text2 = in.ReadString();
    info.flag7 = in.ReadBool() ? 1 : 0;
    info.text3 = in.ReadString();
    info.text4 = in.ReadString();
    info.text5 = in.ReadString();
    return info;
}

// What a successful login reply carries.
struct LoginReply
{
    int firstLogin = 0;
    int16_t days = 0;
    int32_t firstValue = 0;
    int32_t loginNumber = 0;
    CRepositoryInfoArray repositories;
};

// LoginLocked runs this on a local reply inside Transact, so a read that breaks off halfway leaves
// the caller's arguments as they were.
void ReadLoginReply(CSocketReadBuffer& in, LoginReply& reply)
{
    reply.firstLogin = in.ReadBool() ? 1 : 0;
    reply.days = in.ReadInt16();
    reply.firstValue = in.ReadInt32();
    reply.loginNumber = in.ReadInt32();
    // The cast below would turn a negative count into a huge reservation, so this relies on
    // ReadListCount not to return one.
    const int32_t count = ReadListCount(in, MinRepositoryInfoBytes);
    reply.repositories.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        reply.repositories.push_back(ReadRepositoryInfo(in));
}

// The Blowfish login's arguments: the password as UTF-16LE enciphered under the user key, and the user
// key enciphered under itself.
int WriteBlowfishLoginArgs(CSocketSendBuffer& out, const QString& userName, const QString& serverHost,
    const QString& password, const StreamKey& userKey)
{
    // Five Latin letters take 10 bytes in UTF-16LE. Blowfish works on blocks of 8 bytes, so they
    // need a buffer of 16.
    const QByteArray plain = TextToUtf16Le(password);
    std::vector<uint8_t> sealedPassword(BlowfishPaddedLength(size_t(plain.size())));
    // Has to hold the whole enciphered key, so userKey may not be longer than this array.
    std::array<uint8_t, 16> sealedKey {};
    CBlowfish cipher;
    cipher.SetKey(userKey.data(), userKey.size());
    cipher.Encrypt(
        reinterpret_cast<const uint8_t*>(plain.constData()), sealedPassword.data(), size_t(plain.size()));
    cipher.Encrypt(userKey.data(), sealedKey.data(), userKey.size());
    // A write runs only while rc is 0, so the first failure is the code that comes back and no
    // field goes out after a gap.
    int rc = out.WriteString(userName);
    if (rc == 0)
        rc = out.WriteString(serverHost);
    if (rc == 0)
        rc = out.WriteInt32(Protocol::Blowfish);
    // The length before padding goes out ahead of the enciphered bytes, because the padded buffer
    // alone does not tell where the password ends.
    if (rc == 0)
        rc = out.WriteInt32(static_cast<int32_t>(plain.size()));
    if (rc == 0)
        rc = out.WriteBytes(sealedPassword.data(), qsizetype(sealedPassword.size()));
    if (rc == 0)
        rc = out.WriteBytes(sealedKey.data(), qsizetype(sealedKey.size()));
    return rc;
}

} // namespace

int CClientSession::Login(const QString& userName, const QString& password, const StreamKey& userKey,
    int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
    QString& message)
{
    // Cleared before the guard is tried, so that a caller turned away as busy does not see an old
    // cancel.
    cancelled = 0;
    // Lives until the return and so spans all of LoginLocked, including a reconnect.
    BusyGuard busy(m_busy);
    if (!busy) {
        message = SessionText::Busy();
        return SessionResult::Busy;
    }
    return LoginLocked(
        userName, password, userKey, firstLogin, passwordDays, repositories, cancelled, message);
}

// Connects again from the host, port and proxy settings held in the session. The locals for the
// mode and the identities are dropped on return: LoginLocked goes by m_transportMode, and gets
// from here just the code, cancelled and message.
int CClientSession::ReconnectWithStoredParameters(int& cancelled, QString& message)
{
    int transportMode = 0;
    int value11 = 0;
    int value13 = 0;
    int userKeyRequired = 0;
    QString identity1;
    QString identity2;
    const int haveCaFile = 0;
    return ConnectLocked(m_serverHost, static_cast<uint16_t>(m_serverPort), transportMode, value11, value13,
        userKeyRequired, identity1, identity2, cancelled, message, m_connectValue, m_connectText, m_proxyType,
        m_proxyHost, static_cast<uint16_t>(m_proxyPort), m_proxyUseAuthentication, m_proxyUser,
        m_proxyPassword, &haveCaFile);
}

int CClientSession::LoginLocked(const QString& userName, const QString& password, const StreamKey& userKey,
    int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
    QString& message)
{
    // Cleared before anything can fail, so every early return below leaves the session logged out
    // until the last step sets it again.
    m_loggedIn = 0;
    cancelled = 0;
    // An open socket may belong to a connection the other side has already ended, hence the second
    // test.
    if (!m_socket.IsOpen() || !m_socket.IsConnectionAlive()) {
        const int rc = ReconnectWithStoredParameters(cancelled, message);
        if (rc != Completed)
            return rc;
    }

    int32_t command = 0;
    std::function<int(CSocketSendBuffer&)> writeArgs;
    switch (m_transportMode) {
    case Protocol::Plain:
    case Protocol::Ssl:
        command = CmdLogin;
        // Captures this method's arguments by reference. That holds because writeArgs is used up
        // by the Transact call below, before they go out of scope.
        writeArgs = [&](CSocketSendBuffer& out) {
            const int rc = out.WriteString(userName);
            return rc != 0 ? rc : out.WriteString(password);
        };
        break;
    case Protocol::Blowfish:
        command = CmdBlowfishLogin;
        writeArgs = [&](CSocketSendBuffer& out) {
            return WriteBlowfishLoginArgs(out, userName, m_serverHost, password, userKey);
        };
        break;
    default:
        message = QStringLiteral("Error connecting to server");
        return SessionResult::UnknownTransportMode;
    }

    LoginReply reply;
    int32_t result = 0;
    QString replyMessage;
    // Two outcomes have to be told apart: rc says whether the exchange itself worked, result is
    // the server's verdict on the login.
    const int rc = Transact(
        command, writeArgs, [&](CSocketReadBuffer& in) { ReadLoginReply(in, reply); }, result, replyMessage,
        cancelled, message);
    if (rc != Completed)
        return rc;
    CheckRequestResult(result, replyMessage, cancelled, message);
    // A refused login returns before anything is taken over: firstLogin, passwordDays and
    // repositories keep their values and m_loggedIn stays 0.
    if (result != 0)
        return result;

    // The reply was read whole: its effects hold even when a cancel came after it.
    m_userName = userName;
    m_password = password;
    firstLogin = reply.firstLogin;
    passwordDays = reply.days;
    m_loginFirstValue = reply.firstValue;
    m_loginNumber = reply.loginNumber;
    repositories = std::move(reply.repositories);
    // The buffers change keys only after the login reply has been read, because that exchange
    // still ran under their earlier key. A cast gives null when the buffer is absent or of another
    // kind; then m_userKey alone is updated.
    if (m_transportMode == Protocol::Blowfish) {
        m_userKey = userKey;
        if (auto* sender = dynamic_cast<CSocketCipherSendBuffer*>(m_sendBuffer.get()))
            sender->SetKey(userKey);
        if (auto* reader = dynamic_cast<CSocketCipherReadBuffer*>(m_readBuffer.get()))
            reader->SetKey(userKey);
    }
    m_loggedIn = 1;
    return result;
}

int CClientSession::SelectRepository(const QString& repositoryName, int keep, QStringList& list1,
    QStringList& list2, int& cancelled, QString& message)
{
    cancelled = 0;
    BusyGuard busy(m_busy);
    if (!busy) {
        message = SessionText::Busy();
        return SessionResult::Busy;
    }
    const int rc = EnsureConnectedLocked(cancelled, message, 0);
    if (rc != Completed)
        return rc;
    return SelectRepositoryLocked(repositoryName, keep, list1, list2, cancelled, message);
}

int CClientSession::SelectRepositoryLocked(const QString& repositoryName, int keep, QStringList& list1,
    QStringList& list2, int& cancelled, QString& message)
{
    // Collected in locals so that a failed read or a refusal leaves the session's lists and
    // presets untouched.
    QStringList first;
    QStringList second;
    QStringList third;
    CPresetCommentArray presets;
    int32_t trailing = 0;
    const auto readData = [&](CSocketReadBuffer& in) {
        // The three lists look alike on the wire and are told apart by their position alone.
        first = ReadStringList(in);
        second = ReadStringList(in);
        third = ReadStringList(in);
        // The presets are read whether or not keep is set, because the trailing number comes after
        // them in the stream.
        const int32_t count = ReadListCount(in, 8);
        presets.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            CPresetComment preset;
            preset.title = in.ReadString();
            preset.comment = in.ReadString();
            presets.push_back(std::move(preset));
        }
        trailing = in.ReadInt32();
    };
    int32_t result = 0;
    QString replyMessage;
    const int rc = Transact(
        CmdSelectRepository,
        [&](CSocketSendBuffer& out) {
            const int written = out.WriteString(repositoryName);
            return written != 0 ? written : out.WriteBool(keep != 0);
        },
        readData, result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    CheckRequestResult(result, replyMessage, cancelled, message);
    if (result != 0)
        return result;

    list1 = std::move(first);
    list2 = std::move(second);
    // Without keep, the third list is dropped and m_keptList stays. With 3 presets held and 5
    // received, the 3 are replaced and 2 dropped; with 5 held and 2 received, the last 3 stay as
    // they were.
    if (keep != 0) {
        m_keptList = std::move(third);
        m_presetComments = std::move(presets);
    } else {
        // Without keep the session keeps as many presets as it had, refreshed in order.
        for (size_t i = 0; i < m_presetComments.size() && i < presets.size(); ++i)
            m_presetComments[i] = presets[i];
    }
    m_repositoryTrailingValue = trailing;
    m_repositoryName = repositoryName;
    m_pendingCheckinsStamp = 0;
    return result;
}
