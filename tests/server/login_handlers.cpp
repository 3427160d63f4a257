// Login, repository selection and the keep-alive check.
#include "tests/server/blowfish_codec.h"
#include "tests/server/request_context.h"
#include "tests/server/server_options.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

// Each number is the slot in the dispatch table that RegisterLoginHandlers fills at the end, so
// two commands must not share one.
constexpr int32_t CmdLogin = 2;
constexpr int32_t CmdKeepAlive = 8;
constexpr int32_t CmdBlowfishLogin = 48;
constexpr int32_t CmdSelectRepository = 521;
constexpr int MaxPasswordBytes = 4096;

// The reply is the same for an unknown user, a wrong password and a wrong key, so a client cannot
// tell which check failed.
void RefuseLogin(Reply& reply)
{
    reply.Fail(results::BadLogin, QStringLiteral("Invalid user name or password."));
}

// The count goes first because the reader needs it to know how many strings follow; an empty list
// is just a 0.
void WriteStrings(FieldWriter& w, const QStringList& list)
{
    w.Int32(static_cast<int32_t>(list.size()));
    for (const QString& s : list)
        w.String(s);
}

// Both login commands end here once their own checks have passed. It marks the connection, logs
// the login and writes the reply in the order the client reads it, so fields must not be
// reordered.
void AcceptLogin(RequestContext& ctx, Reply& reply, const UserAccount& account)
{
    ConnectionState& c = ctx.connection;
    c.loggedIn = true;
    c.user = account.name;
    // A new login drops the earlier selection, so RequireRepository refuses until SelectRepository
    // runs again.
    c.repository.clear();
    c.loginNumber = ctx.logins.Add(account.name);
    ctx.repository.loginLog.push_back({account.name, true, 0, QStringLiteral("127.0.0.1"),
        QStringLiteral("localhost"), ctx.repository.NowTime()});

    FieldWriter& w = reply.data;
    w.Bool(account.mustChangePassword).Int16(account.passwordDays).Int32(0).Int32(c.loginNumber);
    w.Int32(static_cast<int32_t>(ctx.repository.repositories.size()));
    for (const RepositoryRecord& r : ctx.repository.repositories) {
        w.String(r.name).Int32(r.number).String(r.text1);
        // The first six flags stand together; the seventh follows text2 on the wire and is written
        // separately below.
        for (int i = 0; i < 6; ++i)
            w.Bool(r.flags[i]);
        w.String(r.text2).Bool(r.flags[6]).String(r.text3).String(r.text4).String(r.text5);
    }
}

void Login(RequestContext& ctx, Reply& reply)
{
    const QString user = ctx.args.String();
    const QString password = ctx.args.String();
    // Cleared before any check, so a failed login on a connection that was logged in leaves it
    // logged out.
    ctx.connection.loggedIn = false;
    if (ctx.connection.transportMode == Protocol::Blowfish) {
        reply.Fail(results::WrongLoginKind, QStringLiteral("This server expects the Blowfish login."));
        return;
    }
    const UserAccount* account = ctx.repository.FindUser(user);
    if (account == nullptr || account->password != password)
        return RefuseLogin(reply);
    AcceptLogin(ctx, reply, *account);
}

// The password and the user key travel enciphered under the user's key; the key enciphered under
// itself proves that client and server hold the same key.
void BlowfishLogin(RequestContext& ctx, Reply& reply)
{
    const QString user = ctx.args.String();
    ctx.args.String(); // the host as the client named it
    ctx.args.Int32(); // transport mode
    const int32_t passwordBytes = ctx.args.Int32();
    // Checked before the length is used: a negative or huge value would otherwise set the size of
    // the next read.
    if (passwordBytes < 0 || passwordBytes > MaxPasswordBytes)
        throw WireError("password length out of range");
    // The cipher works on blocks of 8 bytes, so the length is rounded up: 13 gives (13 + 7) / 8 *
    // 8 = 16, and 0 stays 0.
    const QByteArray sealedPassword = ctx.args.Bytes((passwordBytes + 7) / 8 * 8);
    const QByteArray sealedKey = ctx.args.Bytes(16);
    ctx.connection.loggedIn = false;
    if (ctx.connection.transportMode != Protocol::Blowfish) {
        reply.Fail(results::WrongLoginKind, QStringLiteral("This server expects the plain login."));
        return;
    }

    const UserAccount* account = ctx.repository.FindUser(user);
    if (account == nullptr || account->blowfishKey.size() != 16)
        return RefuseLogin(reply);
    const BlowfishCodec codec(account->blowfishKey);
    if (codec.Decrypt(sealedKey) != account->blowfishKey)
        return RefuseLogin(reply);
    // Cutting to the announced length drops the bytes that only filled the last block.
    const QByteArray plain = codec.Decrypt(sealedPassword).left(passwordBytes);
    // The bytes are wrapped as a length-prefixed field so that FieldReader decodes them just like
    // the password in the plain login.
    FieldWriter asField;
    asField.Int32(static_cast<int32_t>(plain.size())).Bytes(plain);
    if (FieldReader(asField.Data()).String() != account->password)
        return RefuseLogin(reply);
    AcceptLogin(ctx, reply, *account);
    // Keys are set only after AcceptLogin, so a refused login leaves them as they were.
    ctx.connection.userKey = account->blowfishKey;
    reply.keyAfterSend = account->blowfishKey;
}

// Needs a login but no earlier selection. A refused or unknown name leaves the previous selection
// in place.
void SelectRepository(RequestContext& ctx, Reply& reply)
{
    const QString name = ctx.args.String();
    ctx.args.Bool(); // keep flag: the client's business
    if (!RequireLogin(ctx, reply))
        return;
    const RepositoryRecord* repo = ctx.repository.FindRepository(name);
    if (repo == nullptr) {
        reply.Fail(results::NoSuchRepository, QStringLiteral("Repository %1 does not exist.").arg(name));
        return;
    }
    if (!repo->refuseSelection.isEmpty()) {
        reply.Fail(results::NoSuchRepository, repo->refuseSelection);
        return;
    }
    // FindRepository ignores case, so the record's spelling is stored rather than the client's.
    ctx.connection.repository = repo->name;
    FieldWriter& w = reply.data;
    WriteStrings(w, repo->addExtensions);
    WriteStrings(w, repo->excludedFileTypes);
    WriteStrings(w, repo->transferTypes);
    w.Int32(static_cast<int32_t>(repo->presets.size()));
    for (const PresetComment& p : repo->presets)
        w.String(p.title).String(p.comment);
    w.Int32(repo->trailing);
}

// The empty reply is the answer; no login is required.
void KeepAlive(RequestContext&, Reply&)
{ }

} // namespace

// On false the failure is already in the reply, so the caller must return without writing more.
bool RequireLogin(RequestContext& ctx, Reply& reply)
{
    if (ctx.connection.loggedIn)
        return true;
    reply.Fail(results::NotLoggedIn, QStringLiteral("Please log in first."));
    return false;
}

// Login is tested first, so a client that has done neither step is told to log in.
bool RequireRepository(RequestContext& ctx, Reply& reply)
{
    if (!RequireLogin(ctx, reply))
        return false;
    if (!ctx.connection.repository.isEmpty())
        return true;
    reply.Fail(results::NoRepositorySelected, QStringLiteral("Please select a repository first."));
    return false;
}

void RegisterLoginHandlers(DispatchTable& table)
{
    table[CmdLogin] = Login;
    table[CmdBlowfishLogin] = BlowfishLogin;
    table[CmdSelectRepository] = SelectRepository;
    table[CmdKeepAlive] = KeepAlive;
}

} // namespace testserver
