// The file bodies on the transfer connections (or on the main connection of a serial transfer):
// command 81 sends the bodies that a get, check-out or unshelve request offered; command 80 takes
// the bodies that an add, check-in or shelve request registers afterwards. Neither logs in: each
// names the user and the login value, which must belong together.
#include "tests/server/body_stream.h"
#include "tests/server/check_in_journal.h"
#include "tests/server/delta_codec.h"
#include "tests/server/server_options.h"

namespace testserver {

namespace {

constexpr int32_t CmdSendBodies = 80; // client to server
constexpr int32_t CmdReceiveBodies = 81; // server to client
// Rebuilds from a delta that do not match are retried this often before the whole body is asked.
constexpr int DeltaAttempts = 3;
// Bodies staged for one login before its add, check-in or shelve request takes them.
constexpr qsizetype MaxStagedBytes = 256 << 20;

// The login value names a login of this user; on a transfer connection that sent its key, that login.
bool LoginMatches(const StreamContext& ctx, const LoginRegistry& logins, const QString& user, int32_t login)
{
    const auto found = logins.users.find(login);
    if (found == logins.users.end() || found->second.compare(user, Qt::CaseInsensitive) != 0)
        return false;
    return ctx.connection.loginNumber == 0 || ctx.connection.loginNumber == login;
}

// --- command 81

void SendDelta(MessageChannel& channel, const QByteArray& body, bool zipped, int deflateLevel)
{
    for (int round = 0; round < DeltaAttempts; ++round) {
        if (!ReceiveBools(channel, 1)[0]) { // the client has no copy to build on
            SendBody(channel, body, zipped, deflateLevel);
            return;
        }
        const BasisDigest digest = ReadDigestFile(ReceiveBody(channel, zipped, MaxFileBody));
        SendBody(channel, ComputeDelta(body, digest), zipped, deflateLevel);
        const std::vector<bool> verdict = ReceiveBools(channel, 2);
        if (verdict[0])
            return;
        if (!verdict[1]) {
            SendBody(channel, body, zipped, deflateLevel);
            return;
        }
    }
    throw WireError("the client asks for more delta rounds than it may");
}

// The bodies of the named files, one after the other as one stream. A name this login was not
// offered ends the connection: the stream has no way to say no.
void ReceiveBodies(StreamContext& ctx)
{
    const bool zipped = ctx.args.Bool();
    const bool delta = ctx.args.Bool();
    const QString user = ctx.args.String();
    const int32_t login = ctx.args.Int32();
    const int32_t count = ctx.args.Count();
    QStringList names;
    for (int32_t i = 0; i < count; ++i) {
        ctx.args.Int32(); // row index
        names << ctx.args.String();
    }
    QByteArray package;
    bool known = true;
    ctx.withState([&](Repository& repo, LoginRegistry& logins) {
        const auto area = repo.transfers.find(login);
        known = LoginMatches(ctx, logins, user, login) && area != repo.transfers.end();
        for (const QString& name : names) {
            if (!known)
                return;
            const auto body = area->second.offered.find(name);
            known = body != area->second.offered.end()
                && static_cast<uint64_t>(package.size() + body->second.size()) <= MaxFileBody;
            if (!known)
                return;
            package.append(body->second);
        }
    });
    if (!known)
        throw WireError("the bodies asked for were not offered to this login");
    if (delta && count == 1)
        SendDelta(ctx.channel, package, zipped, ctx.options.bodyDeflateLevel);
    else
        SendBody(ctx.channel, package, zipped, ctx.options.bodyDeflateLevel);
}

// --- command 80

struct SentFile
{
    int32_t rowIndex = 0;
    uint64_t size = 0;
    QString basisName;
};

// The body rebuilt from a delta on basis, or sent whole; arrived: the delta file or the body.
QByteArray ReceiveDelta(MessageChannel& channel, const std::optional<QByteArray>& basis, bool zipped,
    uint64_t size, QByteArray& arrived)
{
    for (int attempt = 1;; ++attempt) {
        if (!basis) {
            SendBools(channel, {false});
            return arrived = ReceiveBody(channel, zipped, size);
        }
        SendBools(channel, {true});
        const uint32_t blockSize = ChooseBlockSize(static_cast<uint64_t>(basis->size()));
        SendBody(channel, WriteDigestFile(*basis, blockSize), zipped);
        // A delta is at most the body in literal records of 32,767 bytes, each with a 2-byte count.
        const QByteArray deltaFile = ReceiveBody(channel, zipped, size + size / 16 + 64);
        const RebuiltBody rebuilt = Reconstruct(*basis, blockSize, deltaFile, size);
        if (rebuilt.matches) {
            SendBools(channel, {true});
            arrived = deltaFile;
            return rebuilt.body;
        }
        if (attempt < DeltaAttempts) {
            SendBools(channel, {false, true});
            continue;
        }
        SendBools(channel, {false, false});
        return arrived = ReceiveBody(channel, zipped, size);
    }
}

// Stages the bodies by row index for the request that follows; the reply tells, per file, whether
// the server holds its body. A refused request still takes the whole exchange and then says no to
// every file.
void SendBodies(StreamContext& ctx)
{
    const bool zipped = ctx.args.Bool();
    const bool delta = ctx.args.Bool();
    const QString user = ctx.args.String();
    const int32_t login = ctx.args.Int32();
    const int32_t count = ctx.args.Count();
    std::vector<SentFile> files;
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        SentFile f;
        f.rowIndex = ctx.args.Int32();
        f.size = ctx.args.Int64();
        f.basisName = ctx.args.String();
        if (f.size > MaxFileBody || (total += f.size) > MaxFileBody)
            throw WireError("the bodies are larger than the server takes");
        files.push_back(f);
    }
    bool authorised = false;
    std::optional<QByteArray> basis;
    ctx.withState([&](Repository& repo, LoginRegistry& logins) {
        authorised = LoginMatches(ctx, logins, user, login);
        const auto area = repo.transfers.find(login);
        if (!authorised || files.size() != 1 || area == repo.transfers.end())
            return;
        if (const auto found = area->second.offered.find(files[0].basisName);
            found != area->second.offered.end())
            basis = found->second;
    });
    QByteArray arrived;
    const QByteArray package = delta && files.size() == 1
        ? ReceiveDelta(ctx.channel, basis, zipped, total, arrived)
        : (arrived = ReceiveBody(ctx.channel, zipped, total));
    // The journal takes what arrived before the bodies are staged, outside the state lock.
    const bool journalled = !authorised || ctx.refusal || static_cast<uint64_t>(package.size()) != total
        || !ctx.options.checkInJournal || ctx.options.checkInJournal->Append(login, arrived);

    std::vector<std::pair<bool, QString>> verdicts(files.size(), {false, QString()});
    ctx.withState([&](Repository& repo, LoginRegistry&) {
        if (!authorised) {
            for (auto& verdict : verdicts)
                verdict.second = QStringLiteral("Invalid user name or login.");
            return;
        }
        QString refusal;
        if (ctx.refusal)
            refusal = ctx.refusal->isEmpty() ? QStringLiteral("Refused.") : *ctx.refusal;
        else if (static_cast<uint64_t>(package.size()) != total)
            refusal = QStringLiteral("The body does not hold the announced sizes.");
        else if (!journalled)
            refusal = QStringLiteral("The server cannot write its journal.");
        TransferArea& area = repo.transfers[login]; // a login of this user: one area each
        qsizetype at = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const auto size = static_cast<qsizetype>(files[i].size);
            const QByteArray body = package.mid(at, size);
            at += size;
            if (!refusal.isEmpty()) {
                verdicts[i].second = refusal;
                continue;
            }
            const auto old = area.received.find(files[i].rowIndex);
            const qsizetype replaced = old == area.received.end() ? 0 : old->second.size();
            if (area.receivedBytes - replaced + size > MaxStagedBytes) {
                verdicts[i].second = QStringLiteral("The server holds too many bodies for this login.");
                continue;
            }
            area.receivedBytes += size - replaced;
            area.received[files[i].rowIndex] = body;
            verdicts[i] = {true, QStringLiteral("Completed")};
        }
    });
    FieldWriter w;
    for (const auto& [done, text] : verdicts)
        w.Bool(done).String(text);
    ctx.channel.Send(w.Data(), true);
}

} // namespace

void RegisterTransferHandlers(StreamTable& table, RefusingStreams& refusing)
{
    table[CmdSendBodies] = SendBodies;
    table[CmdReceiveBodies] = ReceiveBodies;
    // A body the client sends can be refused file by file; a body it asks for has no way to say no.
    refusing.insert(CmdSendBodies);
}

} // namespace testserver
