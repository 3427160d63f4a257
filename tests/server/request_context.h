#pragma once

#include "tests/server/repository_model.h"
#include "tests/server/wire_codec.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testserver {

struct ServerOptions;

// What the server knows about one connection.
struct ConnectionState
{
    int id = 0;
    int kind = 1; // 1 main connection, 0 transfer connection
    int transportMode = 0; // 0 plain, 1 Blowfish, 2 SSL
    uint32_t connectValue = 0;
    QString connectText;
    bool loggedIn = false;
    QString user;
    QString repository; // empty until one is selected
    int32_t loginNumber = 0;
    QByteArray userKey;
    // A request whose exchange ends with a closing message (an int32 0 with no padding) waits here
    // for it; any other request ends the wait.
    int32_t awaitingClose = 0;
    // Per row of the last check-out request: the item it checked out, 0 for a refused row.
    std::vector<uint64_t> pendingCheckOuts;
};

// Logins of the running server, by login number; transfer connections name theirs.
struct LoginRegistry
{
    int32_t Add(const QString& user)
    {
        users[next] = user;
        return next++;
    }
    std::map<int32_t, QString> users;
    int32_t next = 1001;
};

// The reply a handler builds: result and message, then the data, which goes out only with result 0.
struct Reply
{
    int32_t result = 0;
    QString message = QStringLiteral("Completed");
    FieldWriter data;
    // Whole reply bodies sent ahead of this one, in order (the progress messages of a long request).
    std::vector<QByteArray> leadingBodies;
    // Blowfish key both directions switch to once this reply is out (the Blowfish login).
    std::optional<QByteArray> keyAfterSend;
    // Nothing goes back (a closing message that the client sends without waiting).
    bool silent = false;

    void Fail(int32_t code, const QString& text)
    {
        result = code;
        message = text;
    }
    QByteArray Body() const
    {
        FieldWriter w;
        w.Int32(result).String(message);
        if (result == 0)
            w.Bytes(data.Data());
        return w.Data();
    }
};

// Everything a handler may read or change. The server holds its state lock while a handler runs.
struct RequestContext
{
    int32_t command;
    FieldReader& args; // positioned after the command code and its two zero bytes
    ConnectionState& connection;
    Repository& repository;
    LoginRegistry& logins;
    const ServerOptions& options;
};

using Handler = std::function<void(RequestContext&, Reply&)>;
using DispatchTable = std::map<int32_t, Handler>;

// The dispatch key of the closing message that ends the exchange of a command.
constexpr int32_t ClosingOf(int32_t command)
{
    return -command;
}

// The connection as a run of framed messages, for requests whose exchange goes on after the
// request message (the file bodies). Both throw once the connection is gone.
class MessageChannel
{
public:
    virtual ~MessageChannel() = default;
    virtual QByteArray Receive() = 0; // the next message body, deciphered and expanded
    virtual void Send(const QByteArray& body, bool mayCompress) = 0;
};

// Runs a function with the repository and the logins under the server's state lock.
using StateAccess = std::function<void(const std::function<void(Repository&, LoginRegistry&)>&)>;

// What a streaming request may use. It runs without the state lock, so that parallel transfer
// connections move their bodies at the same time; it takes the lock through withState. A peer that
// breaks the exchange makes the handler throw, and the connection ends.
struct StreamContext
{
    int32_t command;
    FieldReader& args; // positioned after the command code and its two zero bytes
    ConnectionState& connection;
    MessageChannel& channel;
    const StateAccess& withState;
    const ServerOptions& options;
    // Set when a fault has the server refuse a request that can say no within its own exchange: the
    // exchange still runs to its end, so the connection stays in step, and the answer refuses.
    std::optional<QString> refusal = std::nullopt;
};

using StreamHandler = std::function<void(StreamContext&)>;
using StreamTable = std::map<int32_t, StreamHandler>;
// The streaming requests whose exchange has a way to refuse (see StreamContext::refusal). A refusal
// of any other streaming request goes out as a plain reply in place of the stream.
using RefusingStreams = std::set<int32_t>;

// Handlers, one file per request family.
void RegisterLoginHandlers(DispatchTable& table); // 2, 48, 521, 8
void RegisterListingHandlers(DispatchTable& table); // 16, 20, 21
void RegisterItemInfoHandlers(DispatchTable& table); // 17, 18, 19, 22, 23, 88, 96, 99, 114, 115, 116, 516
void RegisterAccountHandlers(DispatchTable& table); // 4, 34, 43, 121, 514, 515
void RegisterItemChangeHandlers(DispatchTable& table); // 5, 6, 7, 38, 82-87, 93, 109
void RegisterShareBranchHandlers(DispatchTable& table); // 89, 90, 91, 97, 98, 108
void RegisterHistoryHandlers(DispatchTable& table); // 32, 33, 42
void RegisterLabelHandlers(DispatchTable& table); // 100-107, 113
void RegisterShelvesetHandlers(DispatchTable& table); // 517, 519
void RegisterGetHandlers(DispatchTable& table); // 35 and its closing message
void RegisterCheckOutHandlers(DispatchTable& table); // 37 and its closing message
void RegisterAddHandlers(DispatchTable& table); // 36
void RegisterCheckInHandlers(DispatchTable& table); // 39, 40
void RegisterShelveTransferHandlers(DispatchTable& table); // 518, 520 and the closing message of 520
void RegisterTransferHandlers(StreamTable& table, RefusingStreams& refusing); // 80, 81: the file bodies

// Shared checks: fail the reply and return false when the connection may not run the request.
bool RequireLogin(RequestContext& ctx, Reply& reply);
bool RequireRepository(RequestContext& ctx, Reply& reply);

} // namespace testserver
