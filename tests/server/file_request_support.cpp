/*
 * Backs the requests that move file bodies: it checks the login value, looks up bodies staged
 * under that login and keeps the check-out list. Staged bodies live in repo.transfers by login
 * number until DropReceived clears them. CheckOutFile records a check-out at once, and
 * SettleCheckOuts later takes back those whose rows the client marks incomplete. Both that path
 * and a plain undo match users without regard to case.
 */
#include "tests/server/file_request_support.h"

#include "tests/server/server_results.h"

#include <QCryptographicHash>

#include <algorithm>

namespace testserver {

bool RequireOwnLogin(RequestContext& ctx, Reply& reply, int32_t loginNumber)
{
    if (!RequireRepository(ctx, reply))
        return false;
    if (loginNumber == ctx.connection.loginNumber)
        return true;
    reply.Fail(results::BadLogin, QStringLiteral("The login value does not belong to this connection."));
    return false;
}

// The result points into the staging area, so it must not be used after DropReceived for the same
// login.
const QByteArray* ReceivedBody(Repository& repo, int32_t loginNumber, int32_t rowIndex, uint64_t size,
    const QByteArray& digest, const QString& path, QString& refusal)
{
    const auto area = repo.transfers.find(loginNumber);
    if (area == repo.transfers.end() || !area->second.received.contains(rowIndex)) {
        refusal = QStringLiteral("The body of %1 did not arrive.").arg(path);
        return nullptr;
    }
    const QByteArray& body = area->second.received.at(rowIndex);
    // The size is compared first, so the MD5 is computed only for a body of the right length.
    if (static_cast<uint64_t>(body.size()) != size
        || QCryptographicHash::hash(body, QCryptographicHash::Md5) != digest) {
        refusal = QStringLiteral("The body of %1 does not match its size and digest.").arg(path);
        return nullptr;
    }
    return &body;
}

void DropReceived(Repository& repo, int32_t loginNumber)
{
    if (const auto area = repo.transfers.find(loginNumber); area != repo.transfers.end()) {
        area->second.received.clear();
        area->second.receivedBytes = 0;
    }
}

QString NotAFileText(const QString& path)
{
    return QStringLiteral("%1 is not a file.").arg(path);
}

int32_t CheckOutFile(Repository& repo, const RepoItem* item, const QString& path, const QString& user,
    const CheckOutRecord& record, QString& message)
{
    if (item == nullptr) {
        message = QStringLiteral("%1 does not exist.").arg(path);
        return results::ItemNotFound;
    }
    if (item->isProject) {
        message = NotAFileText(path);
        return results::ServerError;
    }
    if (item->pinnedVersion != 0) {
        message = QStringLiteral("%1 is pinned and cannot be checked out.").arg(path);
        return results::ServerError;
    }
    // One user cannot hold a file twice, and an exclusive check-out tolerates no other on either
    // side. If ann holds a file non-exclusively, bob may join her non-exclusively, but his
    // exclusive request is refused with her name.
    for (const CheckOutRecord& c : repo.checkOuts) {
        if (c.itemId != item->id)
            continue;
        if (c.user.compare(user, Qt::CaseInsensitive) == 0) {
            message = QStringLiteral("%1 is checked out by you already.").arg(path);
            return results::ServerError;
        }
        if (c.exclusive || record.exclusive) {
            message = QStringLiteral("%1 is checked out by %2.").arg(path, c.user);
            return results::ServerError;
        }
    }
    // The caller's record supplies the remaining fields, such as exclusive; whatever it holds in
    // these four is overwritten.
    CheckOutRecord added = record;
    added.itemId = item->id;
    added.user = user;
    added.date = repo.NowTime();
    added.version = item->Latest().version;
    repo.checkOuts.push_back(added);
    ++repo.pendingCheckinsStamp;
    message = QStringLiteral("Completed");
    return results::Completed;
}

void UndoCheckOutOf(Repository& repo, uint64_t itemId, const QString& user)
{
    std::erase_if(repo.checkOuts, [&](const CheckOutRecord& c) {
        return c.itemId == itemId && c.user.compare(user, Qt::CaseInsensitive) == 0;
    });
    ++repo.pendingCheckinsStamp;
}

void SettleCheckOuts(RequestContext& ctx, Reply& reply)
{
    std::vector<uint64_t> pending;
    // The swap empties the connection's list, so a repeated closing message finds nothing left to
    // settle.
    pending.swap(ctx.connection.pendingCheckOuts);
    std::vector<bool> complete;
    // The message carries no count of its own: one flag is read for each pending entry, in the
    // same order.
    for (size_t i = 0; i < pending.size(); ++i)
        complete.push_back(ctx.args.Bool());
    // An id of 0 uses up a flag but has nothing to undo. With pending 7, 0, 9 and flags true,
    // false, false, only item 9 is taken back and the reply is 1.
    for (size_t i = 0; i < pending.size(); ++i)
        if (!complete[i] && pending[i] != 0)
            UndoCheckOutOf(ctx.repository, pending[i], ctx.connection.user);
    ctx.repository.transfers[ctx.connection.loginNumber].offered.clear();
    reply.data.Int32(static_cast<int32_t>(std::count(complete.begin(), complete.end(), true)));
}

} // namespace testserver
