#pragma once

#include "tests/server/fault_plan.h"
#include "tests/server/repository_model.h"
#include "tests/server/request_context.h"
#include "tests/server/server_options.h"
#include "tests/server/wire_codec.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testserver {

class TlsAuthority;

// A request frame as the server received it.
struct RecordedFrame
{
    int connectionId = 0;
    int connectionKind = 1;
    FrameHeader header; // as it came off the wire
    QByteArray body; // deciphered and expanded
    int32_t command = -1;
};

// The client's side of one handshake.
struct HandshakeRecord
{
    int connectionId = 0;
    uint32_t handshakeValue = 0;
    QString version;
    int kind = -1;
    uint32_t connectValue = 0;
    QString connectText;
    int caRequest = -1; // transport mode 2: 1 asked for the authority text, 0 did not; -1 not asked
};

// A reply the test dictates for the next request of a command, in place of the handler's.
struct ScriptedReply
{
    int32_t result = 0;
    QString message = QStringLiteral("Completed");
    QByteArray data; // reply fields after result and message
    std::optional<QByteArray> rawBody; // when set, the whole body as it is
};

// A Keystead server on 127.0.0.1 that serves an in-memory repository: the handshake in every
// transport mode, framed requests dispatched by command code, scripted replies and injected faults.
// One thread accepts, one thread serves each connection; Stop() ends them all.
class TestServer
{
public:
    explicit TestServer(ServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void Start(); // throws std::runtime_error when it cannot listen
    void Stop();
    uint16_t Port() const { return port_; }
    const ServerOptions& Options() const { return options_; }
    QByteArray CaPem() const; // empty unless the transport mode is SSL

    // The repository, under the server's lock.
    void EditRepository(const std::function<void(Repository&)>& edit);

    // Replace or add the handler of a command.
    void SetHandler(int32_t command, Handler handler);
    void RemoveHandler(int32_t command);
    void ScriptReply(int32_t command, const ScriptedReply& reply);
    void InjectFault(const Fault& fault) { faults_.Add(fault); }
    void ClearFaults() { faults_.Clear(); }

    std::vector<RecordedFrame> ReceivedFrames() const;
    std::vector<int32_t> ReceivedCommands() const;
    std::vector<HandshakeRecord> Handshakes() const;
    void ClearRecords();
    // Waits until at least `count` frames have arrived; false on time-out.
    bool WaitForFrames(size_t count, int timeoutMs = 5000) const;
    int OpenConnections() const;

private:
    struct Live;

    void AcceptLoop();
    void Serve(Live& live);
    void Handshake(Live& live, ConnectionState& state);
    void AcceptTransferKey(Live& live, ConnectionState& state);
    void Answer(Live& live, ConnectionState& state, const RecordedFrame& frame);
    QByteArray Dispatch(ConnectionState& state, int32_t command, FieldReader& args, Reply& reply);
    // Runs the streaming handler of the frame's command; false when the command has none (or a
    // scripted reply waits for it).
    bool RunStream(
        Live& live, ConnectionState& state, const RecordedFrame& frame, std::optional<QString> refusal);
    void SendWithFault(Live& live, const QByteArray& body, const std::optional<Fault>& fault);
    void SendMalformed(Live& live, const QByteArray& body, Fault::Malformed how);
    void Record(const RecordedFrame& frame);
    void ReapFinished();
    bool SleepUnlessStopping(int ms);

    ServerOptions options_;
    std::unique_ptr<TlsAuthority> tls_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread acceptThread_;

    mutable std::mutex liveMutex_;
    std::list<std::unique_ptr<Live>> lives_;
    int nextConnectionId_ = 1;

    // Repository, logins, handlers and scripts: guarded by stateMutex_.
    mutable std::mutex stateMutex_;
    Repository repository_;
    LoginRegistry logins_;
    DispatchTable handlers_;
    StreamTable streamHandlers_;
    RefusingStreams refusingStreams_; // set once, in the constructor
    std::map<int32_t, std::deque<ScriptedReply>> scripts_;

    FaultPlan faults_;

    mutable std::mutex recordMutex_;
    mutable std::condition_variable recordChanged_;
    std::vector<RecordedFrame> frames_;
    std::vector<HandshakeRecord> handshakes_;

    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
};

} // namespace testserver
