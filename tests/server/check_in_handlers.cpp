// Check in: command 39 names the delta bases of large files before their bodies travel; command 40
// turns the bodies that arrived (or unchanged files) into new versions.
#include "tests/server/check_in_journal.h"
#include "tests/server/file_request_support.h"
#include "tests/server/server_options.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

constexpr int32_t CmdDeltaBases = 39;
constexpr int32_t CmdCheckIn = 40;

// Each candidate's basis is its latest version, offered by name; the send of its body names it back.
// A new check-in begins here, so bodies left from an earlier one are dropped.
void DeltaBases(RequestContext& ctx, Reply& reply)
{
    const int32_t login = ctx.args.Int32();
    const std::vector<ItemRef> refs = [&] {
        const int32_t count = ctx.args.Count();
        std::vector<ItemRef> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(ReadItemRef(ctx.args));
            ctx.args.Int32(); // row index: the names are answered in request order
        }
        return out;
    }();
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    Repository& repo = ctx.repository;
    DropReceived(repo, login);
    repo.transfers[login].offered.clear();
    for (const ItemRef& ref : refs) {
        const RepoItem* item = Resolve(repo, ref);
        const bool usable = item != nullptr && !item->isProject;
        reply.data.String(usable ? repo.OfferBody(login, item->Latest().body) : QString());
    }
}

struct CheckInRow
{
    ItemRef ref;
    bool unchanged = false;
    int32_t rowIndex = 0;
    QByteArray digest;
    uint64_t size = 0;
};

struct CheckInOutcome
{
    int32_t rowIndex = 0;
    uint64_t version = 0;
    int32_t lockStatus = lock::None;
    QString users;
    int32_t code = results::Completed;
    QString message = QStringLiteral("Completed");
};

CheckInOutcome CheckInOne(RequestContext& ctx, const CheckInRow& row, bool keep, const QString& comment,
    std::vector<uint64_t>& checkedIn)
{
    Repository& repo = ctx.repository;
    const QString& user = ctx.connection.user;
    CheckInOutcome out;
    out.rowIndex = row.rowIndex;
    RepoItem* item = Resolve(repo, row.ref);
    auto refuse = [&](int32_t code, const QString& message) {
        out.code = code;
        out.message = message;
        if (item != nullptr && !item->isProject) {
            out.version = item->Latest().version;
            out.lockStatus = LockStatus(repo, *item, user);
            out.users = repo.CheckOutUsers(item->id);
        }
        return out;
    };
    if (item == nullptr)
        return refuse(results::ItemNotFound, NotFoundText(row.ref));
    if (item->isProject)
        return refuse(results::ServerError, NotAFileText(row.ref.path));
    const auto mine
        = std::find_if(repo.checkOuts.begin(), repo.checkOuts.end(), [&](const CheckOutRecord& c) {
              return c.itemId == item->id && c.user.compare(user, Qt::CaseInsensitive) == 0;
          });
    if (mine == repo.checkOuts.end())
        return refuse(
            results::ServerError, QStringLiteral("%1 is not checked out by you.").arg(row.ref.path));
    uint64_t version = item->Latest().version;
    if (!row.unchanged) {
        QString refusal;
        const QByteArray* body = ReceivedBody(
            repo, ctx.connection.loginNumber, row.rowIndex, row.size, row.digest, row.ref.path, refusal);
        if (body == nullptr)
            return refuse(results::ServerError, refusal);
        const QByteArray newBody = *body;
        version = repo.CheckIn(item->id, newBody, user, comment);
        for (const uint64_t copy : repo.ShareGroupOf(item->id))
            if (copy != item->id)
                repo.CheckIn(copy, newBody, user, comment); // shared copies carry the same body
    }
    if (keep)
        mine->version = version;
    else
        repo.checkOuts.erase(mine);
    ++repo.pendingCheckinsStamp;
    checkedIn.push_back(item->id);
    out.version = version;
    out.lockStatus = LockStatus(repo, *item, user);
    out.users = repo.CheckOutUsers(item->id);
    return out;
}

// Unchanged rows keep their version and only give up (or keep) the check out.
void CheckIn(RequestContext& ctx, Reply& reply)
{
    const bool keep = ctx.args.Bool();
    const QString comment = ctx.args.String();
    const int32_t count = ctx.args.Count();
    std::vector<CheckInRow> rows;
    for (int32_t i = 0; i < count; ++i) {
        CheckInRow row;
        row.ref = ReadItemRef(ctx.args);
        row.unchanged = ctx.args.Bool();
        row.rowIndex = ctx.args.Int32();
        row.digest = ctx.args.Bytes(16);
        row.size = ctx.args.Int64();
        ctx.args.Bytes(16); // the file's time: the server dates the version itself
        ctx.args.Bool(); // keyword flag: the client expands keywords itself
        rows.push_back(row);
    }
    if (!RequireRepository(ctx, reply))
        return;
    if (ctx.options.checkInJournal && !ctx.options.checkInJournal->Sync()) {
        reply.Fail(results::ServerError, QStringLiteral("The server cannot write its journal to disk."));
        return;
    }
    Repository& repo = ctx.repository;
    std::vector<uint64_t> checkedIn;
    std::vector<CheckInOutcome> outcomes;
    for (const CheckInRow& row : rows)
        outcomes.push_back(CheckInOne(ctx, row, keep, comment, checkedIn));
    DropReceived(repo, ctx.connection.loginNumber);
    repo.transfers[ctx.connection.loginNumber].offered.clear();

    FieldWriter& w = reply.data;
    w.Time(repo.NowTime());
    for (const CheckInOutcome& o : outcomes)
        w.Int32(o.rowIndex)
            .Int64(o.version)
            .Int32(o.lockStatus)
            .String(o.users)
            .Int32(o.code)
            .String(o.message);
    WriteStringList(w, SharedCopyGroups(repo, checkedIn));
    // The ids of the same groups in the same order, each group ended by 0.
    std::vector<uint64_t> groupIds;
    for (const uint64_t id : checkedIn) {
        if (const std::vector<uint64_t> group = repo.ShareGroupOf(id); group.size() > 1) {
            groupIds.insert(groupIds.end(), group.begin(), group.end());
            groupIds.push_back(0);
        }
    }
    w.Int32(static_cast<int32_t>(groupIds.size()));
    for (const uint64_t id : groupIds)
        w.Int64(id);
}

} // namespace

void RegisterCheckInHandlers(DispatchTable& table)
{
    table[CmdDeltaBases] = DeltaBases;
    table[CmdCheckIn] = CheckIn;
}

} // namespace testserver
