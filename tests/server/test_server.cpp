/*
 * Runs a scriptable server on the loopback interface, with one thread that accepts and one thread
 * for each connection. A connection goes through Handshake, sends its key first if it is a
 * Blowfish transfer connection, and then loops: each frame is recorded and passed to Answer, which
 * applies a planned fault and replies through RunStream or Dispatch. Tests steer and inspect the
 * server from their own threads, so the repository, logins, handlers and scripts are guarded by
 * stateMutex_, the records by recordMutex_ and the connection list by liveMutex_. An exception
 * that leaves the loop in Serve is how a connection ends. Stop wakes and joins the threads before
 * it closes the shared descriptors.
 */
#include "tests/server/test_server.h"

#include "tests/server/server_connection.h"
#include "tests/server/server_results.h"
#include "tests/server/tls_authority.h"
#include "tests/server/zip_codec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testserver {

namespace {

constexpr int32_t CmdTransferKey = 53;

// A peer that has vanished makes writes fail with EPIPE on this thread instead of a signal.
void BlockSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// After a refused handshake the client is expected to close; whatever it sends is ignored.
[[noreturn]] void WaitForHangUp(ServerConnection& conn)
{
    for (;;)
        conn.ReceiveExact(1);
}

// The serving thread's connection as a message channel for the streaming handlers.
class LiveChannel : public MessageChannel
{
public:
    explicit LiveChannel(ServerConnection& connection)
        : connection_(connection)
    { }
    QByteArray Receive() override { return connection_.ReceiveFrame().body; }
    void Send(const QByteArray& body, bool mayCompress) override { connection_.SendFrame(body, mayCompress); }

private:
    ServerConnection& connection_;
};

} // namespace

// One accepted connection with its thread. The thread holds a reference to this object, so it must
// be joined before the object is destroyed.
struct TestServer::Live
{
    int id = 0;
    std::unique_ptr<ServerConnection> connection;
    std::thread thread;
    // Set by the serving thread as its last act and read by others, hence atomic. Once it is true,
    // joining the thread hardly waits.
    std::atomic<bool> done {false};
};

TestServer::TestServer(ServerOptions options)
    : options_(std::move(options))
{
    // The tables are filled before any thread exists, so no lock is needed here. SetHandler can
    // replace an entry later, even while the server runs.
    RegisterLoginHandlers(handlers_);
    RegisterListingHandlers(handlers_);
    RegisterItemInfoHandlers(handlers_);
    RegisterAccountHandlers(handlers_);
    RegisterItemChangeHandlers(handlers_);
    RegisterShareBranchHandlers(handlers_);
    RegisterHistoryHandlers(handlers_);
    RegisterLabelHandlers(handlers_);
    RegisterShelvesetHandlers(handlers_);
    RegisterGetHandlers(handlers_);
    RegisterCheckOutHandlers(handlers_);
    RegisterAddHandlers(handlers_);
    RegisterCheckInHandlers(handlers_);
    RegisterShelveTransferHandlers(handlers_);
    RegisterTransferHandlers(streamHandlers_, refusingStreams_);
}

TestServer::~TestServer()
{
    Stop();
}

void TestServer::Start()
{
    // A second call on a running server does nothing. After Stop the descriptor is -1 again and
    // the server can be started anew.
    if (listenFd_ >= 0)
        return;
    // Created before the accept thread, so the serving threads can use it without a lock.
    if (options_.transportMode == Protocol::Ssl)
        tls_ = std::make_unique<TlsAuthority>();
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (stopFd_ < 0 || listenFd_ < 0)
        throw std::runtime_error("cannot create the server's sockets");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below then reads the real number into
    // port_.
    addr.sin_port = htons(options_.port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(listenFd_, 16) != 0) {
        // The text is taken before Stop, whose system calls may overwrite errno.
        const std::string reason = std::strerror(errno);
        Stop();
        throw std::runtime_error(
            "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + reason);
    }
    socklen_t length = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    // Must be cleared before the thread starts, since an earlier Stop left it true and AcceptLoop
    // would return at once.
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// May be called repeatedly, also after a failed Start. It must not be called from a serving
// thread, because it joins all of them.
void TestServer::Stop()
{
    // Set before the wake-up below, so that AcceptLoop finds it true when poll returns.
    stopping_ = true;
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
    }
    sleepWake_.notify_all();
    // The accept thread goes first: once it has ended, no connection can be added after the list
    // is swapped out.
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::list<std::unique_ptr<Live>> lives;
    {
        std::lock_guard lock(liveMutex_);
        lives.swap(lives_);
    }
    // All connections are shut down before the first join, so the threads wind down side by side
    // instead of one after the other.
    for (auto& live : lives)
        live->connection->Shutdown();
    for (auto& live : lives)
        live->thread.join();
    lives.clear();
    // The descriptors are closed only now, because the joined threads were still using them.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

QByteArray TestServer::CaPem() const
{
    // Empty unless the server has been started in Ssl mode. The authority survives Stop, so the
    // certificate stays readable.
    return tls_ ? tls_->CaPem() : QByteArray();
}

// The callback runs with stateMutex_ held, which Dispatch needs as well. It must not wait for a
// reply from this server, as the request could not be handled until it returns.
void TestServer::EditRepository(const std::function<void(Repository&)>& edit)
{
    std::lock_guard lock(stateMutex_);
    edit(repository_);
}

void TestServer::SetHandler(int32_t command, Handler handler)
{
    std::lock_guard lock(stateMutex_);
    handlers_[command] = std::move(handler);
}

void TestServer::RemoveHandler(int32_t command)
{
    std::lock_guard lock(stateMutex_);
    handlers_.erase(command);
}

// Replies queue up per command and each is used once, in the order given. While one is queued it
// takes precedence over both kinds of handler; after the last one the registered handler answers
// again.
void TestServer::ScriptReply(int32_t command, const ScriptedReply& reply)
{
    std::lock_guard lock(stateMutex_);
    scripts_[command].push_back(reply);
}

std::vector<RecordedFrame> TestServer::ReceivedFrames() const
{
    std::lock_guard lock(recordMutex_);
    return frames_;
}

// A frame whose body is too short to hold a command appears as -1.
std::vector<int32_t> TestServer::ReceivedCommands() const
{
    std::lock_guard lock(recordMutex_);
    std::vector<int32_t> out;
    for (const RecordedFrame& f : frames_)
        out.push_back(f.command);
    return out;
}

std::vector<HandshakeRecord> TestServer::Handshakes() const
{
    std::lock_guard lock(recordMutex_);
    return handshakes_;
}

void TestServer::ClearRecords()
{
    std::lock_guard lock(recordMutex_);
    frames_.clear();
    handshakes_.clear();
}

// The count is the total since the last ClearRecords, not the number of new frames, so the call
// returns at once if enough have arrived; false means timeout. Frames are recorded before they are
// answered, so true does not mean that a reply was sent.
bool TestServer::WaitForFrames(size_t count, int timeoutMs) const
{
    std::unique_lock lock(recordMutex_);
    return recordChanged_.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= count; });
}

// Finished connections stay in the list until they are reaped, so the done flag decides and not
// the list's size. Connections still in their handshake count as open.
int TestServer::OpenConnections() const
{
    std::lock_guard lock(liveMutex_);
    int open = 0;
    for (const auto& live : lives_)
        open += live->done ? 0 : 1;
    return open;
}

void TestServer::Record(const RecordedFrame& frame)
{
    {
        std::lock_guard lock(recordMutex_);
        frames_.push_back(frame);
    }
    recordChanged_.notify_all();
}

void TestServer::ReapFinished()
{
    // Finished entries are moved out under the lock and joined after it is released, so
    // OpenConnections does not wait for a join.
    std::list<std::unique_ptr<Live>> finished;
    {
        std::lock_guard lock(liveMutex_);
        for (auto it = lives_.begin(); it != lives_.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = lives_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& live : finished)
        live->thread.join();
}

void TestServer::AcceptLoop()
{
    while (!stopping_) {
        // Built afresh each round, so revents is zero when poll is interrupted by a signal, and
        // the loop simply goes round again. The timeout of one second lets finished threads be
        // reaped even if nobody connects.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            break;
        ReapFinished();
        // On a stop event the loop condition ends the loop. The event is left unread, so it stays
        // signalled for other users of the descriptor.
        if (fds[1].revents != 0 || (fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The handshake consists of many small fields; without this option the kernel could hold
        // some back to merge them.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto live = std::make_unique<Live>();
        live->connection = std::make_unique<ServerConnection>(fd, stopFd_);
        std::lock_guard lock(liveMutex_);
        live->id = nextConnectionId_++;
        // The reference stays valid after the move, since only the pointer moves into the list and
        // the object stays where it is on the heap.
        Live& ref = *live;
        lives_.push_back(std::move(live));
        ref.thread = std::thread([this, &ref] { Serve(ref); });
    }
}

void TestServer::Serve(Live& live)
{
    BlockSigpipe();
    // Lives on this thread's stack and belongs to this connection alone, so it needs no lock.
    ConnectionState state;
    state.id = live.id;
    try {
        Handshake(live, state);
        ServerConnection& conn = *live.connection;
        // Lifts the limit that Handshake may have set to cut the greeting short. Otherwise it
        // would apply to the replies too.
        conn.SetSendLimit(-1);
        conn.SetCompression(options_.compressReplies, options_.compressThreshold);
        // Must come before the loop: this first frame arrives under the server's transport key,
        // and the ones after it under the user's own key.
        if (state.kind == Protocol::TransferConnection && state.transportMode == Protocol::Blowfish)
            AcceptTransferKey(live, state);
        for (;;) {
            ReceivedFrame frame = conn.ReceiveFrame();
            RecordedFrame record {live.id, state.kind, frame.header, frame.body, -1};
            // The check keeps ReadNetU32 within the body. A 3-byte body keeps -1, and without a
            // fault or script Dispatch fails to read its command and answers MalformedRequest.
            if (frame.body.size() >= 4)
                record.command = static_cast<int32_t>(ReadNetU32(frame.body.constData()));
            Record(record);
            Answer(live, state, record);
        }
    } catch (const std::exception&) {
        // The peer left, the server stops, a fault cut the line, or the peer broke the protocol:
        // in every case this connection is over.
    }
    live.connection->Close();
    // Comes after Close, so a connection that OpenConnections no longer counts has already been
    // closed.
    live.done = true;
}

void TestServer::Handshake(Live& live, ConnectionState& state)
{
    ServerConnection& conn = *live.connection;
    conn.SetSendLimit(options_.handshakeCloseAfterBytes);
    HandshakeRecord record;
    record.connectionId = live.id;
    // Each path out of the handshake publishes the record once, before it throws, waits or starts
    // TLS, so tests can see how far a refused client got. If the peer leaves in the middle of a
    // field, no record appears.
    auto publish = [&] {
        std::lock_guard lock(recordMutex_);
        handshakes_.push_back(record);
    };

    record.handshakeValue = conn.ReceiveNetInt();
    conn.SendNetInt(options_.handshakeAnswer.value_or(Protocol::HandshakeValue));
    if (record.handshakeValue != Protocol::HandshakeValue) {
        publish();
        throw ConnectionClosed("not a Keystead client");
    }
    record.version = conn.ReceiveString();
    const bool compatible = options_.compatible && record.version == QLatin1String(Protocol::VersionText);
    // The verdict is sent before the server gives up, so the client learns why the line closes.
    conn.SendRawInt(compatible ? 1 : 0);
    if (!compatible) {
        publish();
        throw ConnectionClosed("incompatible client");
    }
    record.kind = static_cast<int>(conn.ReceiveRawInt());
    record.connectValue = conn.ReceiveRawInt();
    record.connectText = conn.ReceiveString();
    state.kind = record.kind;
    state.connectValue = record.connectValue;
    state.connectText = record.connectText;
    state.transportMode = options_.transportMode;
    if (state.kind != Protocol::MainConnection && state.kind != Protocol::TransferConnection) {
        publish();
        throw ConnectionClosed("unknown connection kind");
    }

    // Only a main connection gets the status fields. With a non-zero status the server says
    // nothing more and leaves the hanging up to the client.
    if (state.kind == Protocol::MainConnection) {
        conn.SendNetInt(static_cast<uint32_t>(options_.handshakeStatus));
        conn.SendString(options_.handshakeStatusMessage);
        conn.SendNetInt(static_cast<uint32_t>(options_.handshakeStatusValue));
        if (options_.handshakeStatus != 0) {
            publish();
            WaitForHangUp(conn);
        }
    }
    // Unless the options override it, this is 1 in Blowfish mode and 0 in the others.
    const int userKeyRequired
        = options_.userKeyRequired.value_or(state.transportMode == Protocol::Blowfish ? 1 : 0);
    conn.SendRawInt(0);
    conn.SendNetInt(static_cast<uint32_t>(state.transportMode));
    conn.SendNetInt(0);
    conn.SendString(options_.identity1);
    conn.SendString(options_.identity2);
    conn.SendRawInt(static_cast<uint32_t>(userKeyRequired));

    switch (state.transportMode) {
    case Protocol::Plain:
        break;
    case Protocol::Blowfish:
        // Set after the last handshake field, so the whole handshake travels unenciphered and the
        // frames are the first data under this key.
        conn.SetCipherKey(options_.transportKey);
        break;
    case Protocol::Ssl:
        record.caRequest = static_cast<int>(conn.ReceiveRawInt());
        // The certificate has to go out before StartTls, while the line is still plain, because
        // the client needs it to check the TLS handshake. A value other than 1 goes straight to
        // TLS.
        if (record.caRequest == 1)
            conn.SendString(QString::fromLatin1(tls_->CaPem()));
        publish();
        conn.StartTls(tls_->ServerContext());
        return;
    default:
        publish();
        WaitForHangUp(conn); // an unknown mode: nothing more can be said on this connection
    }
    publish();
}

// A transfer connection in Blowfish mode names its login and the user's key in its first message.
void TestServer::AcceptTransferKey(Live& live, ConnectionState& state)
{
    ServerConnection& conn = *live.connection;
    ReceivedFrame frame = conn.ReceiveFrame();
    RecordedFrame record {live.id, state.kind, frame.header, frame.body, -1};
    FieldReader reader(frame.body);
    record.command = reader.Int32();
    // Recorded before the check, so a wrong first message is still visible to the test.
    Record(record);
    if (record.command != CmdTransferKey)
        throw ConnectionClosed("transfer connection did not send its key first");
    // After the command come two padding bytes, an unused integer, the login number and the key.
    reader.Bytes(2);
    reader.Int32();
    const int32_t loginNumber = reader.Int32();
    const QByteArray secondHalf = reader.Bytes(8);
    // The key's halves arrive swapped: ABCDEFGH followed by IJKLMNOP on the wire gives the key
    // IJKLMNOPABCDEFGH.
    const QByteArray key = reader.Bytes(8) + secondHalf;

    // Held to the end, because account points into the repository and is valid only while nobody
    // else can change it.
    std::lock_guard lock(stateMutex_);
    const auto login = logins_.users.find(loginNumber);
    const UserAccount* account = login == logins_.users.end() ? nullptr : repository_.FindUser(login->second);
    if (account == nullptr || account->blowfishKey != key)
        throw ConnectionClosed("transfer connection named an unknown login or a wrong key");
    state.user = account->name;
    state.loginNumber = loginNumber;
    state.userKey = key;
    // No reply is sent for this message. The next frame in either direction already uses the
    // user's key.
    conn.SetCipherKey(key);
}

void TestServer::Answer(Live& live, ConnectionState& state, const RecordedFrame& frame)
{
    const std::optional<Fault> fault = faults_.Take(frame.command);
    // The wait comes before handling and holds no lock, so other connections go on and the
    // repository is still unchanged. HoldReply below waits after handling, when the change is
    // already visible to others.
    if (fault && fault->kind == Fault::Kind::Delay && !SleepUnlessStopping(fault->delayMs))
        throw ConnectionClosed("server stopping");
    if (fault && fault->kind == Fault::Kind::CloseBeforeHandling)
        throw ConnectionClosed("closed before handling the request");

    // A streaming request whose exchange can say no is refused within it, so that the client, which
    // goes on with the exchange, stays in step; any other refusal is the plain reply below.
    const bool refused = fault && fault->kind == Fault::Kind::Refuse;
    if (!refused || refusingStreams_.contains(frame.command)) {
        // A fault that cuts the connection also cuts a body on its way out.
        if (fault && fault->kind == Fault::Kind::CloseAfterBytes)
            live.connection->SetSendLimit(fault->bytes);
        if (RunStream(live, state, frame, refused ? std::optional<QString>(fault->message) : std::nullopt))
            return;
        // No stream took the request, so the limit is lifted again. SendWithFault sets it anew for
        // the main reply, and leading bodies go out whole.
        live.connection->SetSendLimit(-1);
    }

    Reply reply;
    QByteArray body;
    // The handler does not run, so a refused request changes nothing in the repository.
    if (fault && fault->kind == Fault::Kind::Refuse) {
        reply.Fail(fault->result, fault->message);
        body = reply.Body();
    } else {
        FieldReader args(frame.body);
        body = Dispatch(state, frame.command, args, reply);
    }
    if (fault && fault->kind == Fault::Kind::HoldReply && !SleepUnlessStopping(fault->delayMs))
        throw ConnectionClosed("server stopping");
    for (const QByteArray& leading : reply.leadingBodies)
        live.connection->SendFrame(leading);
    // Returns before the fault's send step and before the key change, so neither applies to a
    // silent reply.
    if (reply.silent)
        return;
    SendWithFault(live, body, fault);
    // The reply itself must still go out under the old key; the new one holds from the next frame
    // on.
    if (reply.keyAfterSend)
        live.connection->SetCipherKey(*reply.keyAfterSend);
}

QByteArray TestServer::Dispatch(ConnectionState& state, int32_t command, FieldReader& args, Reply& reply)
{
    // Held while the handler runs, so requests from different connections are handled one at a
    // time and handlers need no locking of their own.
    std::lock_guard lock(stateMutex_);
    if (auto script = scripts_.find(command); script != scripts_.end() && !script->second.empty()) {
        // A copy, because pop_front destroys the element. The emptied queue stays in the map,
        // which is why lookups also test for empty.
        const ScriptedReply scripted = script->second.front();
        script->second.pop_front();
        // A scripted reply of a request with a closing message still expects that message.
        state.awaitingClose = handlers_.contains(ClosingOf(command)) ? command : 0;
        if (scripted.rawBody)
            return *scripted.rawBody;
        FieldWriter w;
        w.Int32(scripted.result).String(scripted.message).Bytes(scripted.data);
        return w.Data();
    }
    try {
        args.Int32();
        int32_t key = command;
        // A closing message carries command 0 and is told apart only by what came before. If
        // request 7 awaits its close, a 0 is handled under ClosingOf(7); with nothing awaited, 0
        // is looked up like any other command.
        if (command == 0 && state.awaitingClose != 0) {
            key = ClosingOf(state.awaitingClose); // a closing message has no padding
        } else {
            args.Bytes(2);
        }
        // Cleared before the handler runs, so a close is accepted only directly after its request.
        // Any other request drops the expectation.
        state.awaitingClose = 0;
        const auto handler = handlers_.find(key);
        if (handler == handlers_.end()) {
            reply.Fail(results::UnknownCommand, QStringLiteral("Unknown command %1.").arg(command));
        } else {
            RequestContext ctx {command, args, state, repository_, logins_, options_};
            handler->second(ctx, reply);
        }
    } catch (const WireError& e) {
        // Starts from an empty reply, so fields written before the failure do not end up in front
        // of the error.
        reply = Reply();
        reply.Fail(results::MalformedRequest,
            QStringLiteral("Malformed request: %1").arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        // A handler that cannot do what was asked (say, a name that exists already) answers with an
        // error; the connection goes on.
        reply = Reply();
        reply.Fail(results::ServerError, QStringLiteral("Server error: %1").arg(QString::fromUtf8(e.what())));
    }
    return reply.Body();
}

void TestServer::SendWithFault(Live& live, const QByteArray& body, const std::optional<Fault>& fault)
{
    ServerConnection& conn = *live.connection;
    if (!fault) {
        conn.SendFrame(body);
        return;
    }
    switch (fault->kind) {
    case Fault::Kind::CloseAfterBytes:
        // If the body is shorter than the limit, nothing is cut and the connection goes on
        // normally.
        conn.SetSendLimit(fault->bytes);
        conn.SendFrame(body); // throws once the limit cuts the connection
        conn.SetSendLimit(-1);
        break;
    case Fault::Kind::TruncatedField:
        // The shortened body gets a frame of its own, so the framing holds and the client runs out
        // of data inside a field. With 4 bytes to cut, a 20-byte body becomes 16 and a 3-byte body
        // becomes empty.
        conn.SendFrame(body.left(std::max<qsizetype>(0, body.size() - fault->bytes)));
        break;
    case Fault::Kind::MalformedFrame:
        SendMalformed(live, body, fault->malformed);
        break;
    case Fault::Kind::UnaskedReply: {
        Reply unasked;
        unasked.Fail(fault->result, fault->message);
        const auto frame = [&conn](const QByteArray& plain) {
            const QByteArray wire = conn.Encipher(plain);
            return EncodeFrameHeader(
                       {static_cast<uint32_t>(wire.size()), static_cast<uint32_t>(plain.size()), 0})
                + wire;
        };
        // Both frames go out in one write, so the unasked one can already be waiting when the
        // client has read its real answer.
        conn.SendRaw(frame(body) + frame(unasked.Body()));
        break;
    }
    // Nothing is left to do for these here: the waits are over, and a refusal is already in the
    // body.
    case Fault::Kind::Delay:
    case Fault::Kind::HoldReply:
    case Fault::Kind::CloseBeforeHandling:
    case Fault::Kind::Refuse:
        conn.SendFrame(body);
        break;
    }
}

void TestServer::SendMalformed(Live& live, const QByteArray& body, Fault::Malformed how)
{
    ServerConnection& conn = *live.connection;
    FrameHeader header;
    QByteArray wire;
    switch (how) {
    case Fault::Malformed::HugeLength:
        // Announces 2147483632 bytes, still positive as a signed 32-bit number, and sends none.
        // The client has to judge the header alone.
        header = {0x7FFFFFF0u, 0x7FFFFFF0u, 0};
        break;
    case Fault::Malformed::BadCompressedBody:
        wire = conn.Encipher(QByteArrayLiteral("this is not a zip archive"));
        header = {static_cast<uint32_t>(wire.size()), static_cast<uint32_t>(body.size()), 1};
        break;
    case Fault::Malformed::WrongOriginalLength:
        wire = conn.Encipher(ZipPack(body));
        // The archive is intact but the stated size is one too large: a 100-byte body is announced
        // as 101.
        header = {static_cast<uint32_t>(wire.size()), static_cast<uint32_t>(body.size() + 1), 1};
        break;
    case Fault::Malformed::PartialCipherBlock:
        wire = conn.Encipher(body);
        wire.chop(3);
        // Measured after the cut, so the frame is complete by its header while its last cipher
        // block is not: 24 enciphered bytes become 21.
        header = {static_cast<uint32_t>(wire.size()), static_cast<uint32_t>(body.size()), 0};
        break;
    }
    conn.SendFrameAs(header, wire);
}

// Returns false, with nothing read or sent, if the command has no stream handler or a scripted
// reply is queued; Answer then replies the plain way.
bool TestServer::RunStream(
    Live& live, ConnectionState& state, const RecordedFrame& frame, std::optional<QString> refusal)
{
    StreamHandler handler;
    {
        std::lock_guard lock(stateMutex_);
        const auto script = scripts_.find(frame.command);
        const auto found = streamHandlers_.find(frame.command);
        if ((script != scripts_.end() && !script->second.empty()) || found == streamHandlers_.end())
            return false;
        // Copied so that the lock can be released before the exchange, which may wait long for the
        // client and must not block other connections.
        handler = found->second;
    }
    FieldReader args(frame.body);
    args.Int32();
    args.Bytes(2);
    LiveChannel channel(*live.connection);
    // Gives the handler the shared state for one short step at a time. The callback must not
    // receive from the channel, or every other request would wait for this client.
    const StateAccess withState = [this](const std::function<void(Repository&, LoginRegistry&)>& use) {
        std::lock_guard lock(stateMutex_);
        use(repository_, logins_);
    };
    StreamContext ctx {frame.command, args, state, channel, withState, options_, std::move(refusal)};
    handler(ctx); // throws when the exchange breaks: the connection then ends
    live.connection->SetSendLimit(-1);
    return true;
}

bool TestServer::SleepUnlessStopping(int ms)
{
    std::unique_lock lock(sleepMutex_);
    // wait_for returns the predicate's value, so the negation gives true when the full time has
    // passed and false when the server is stopping. If it is stopping already, there is no wait.
    return !sleepWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

} // namespace testserver
