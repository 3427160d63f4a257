#pragma once

#include "tests/server/repository_model.h"
#include "tests/server/wire_codec.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>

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
    // Blowfish key both directions switch to once this reply is out (the Blowfish login).
    std::optional<QByteArray> keyAfterSend;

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

// Handlers, one file per request family.
void RegisterLoginHandlers(DispatchTable& table); // 2, 48, 521, 8
void RegisterListingHandlers(DispatchTable& table); // 16, 20, 21

// Shared checks: fail the reply and return false when the connection may not run the request.
bool RequireLogin(RequestContext& ctx, Reply& reply);
bool RequireRepository(RequestContext& ctx, Reply& reply);

} // namespace testserver
