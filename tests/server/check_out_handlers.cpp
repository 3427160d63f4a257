// Check out files, offering the latest bodies for the transfer connections; the closing message
// tells which check outs arrived complete.
#include "tests/server/file_request_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

constexpr int32_t CmdCheckOut = 37;

struct CheckOutRow
{
    ItemRef ref;
    bool getCopy = false;
    bool exclusive = false;
    QString machine;
    QString localPath;
};

// Reads the whole request before acting, then checks out row by row: a refused row gets its own
// code and message while the others go on. What the closing message needs is left on the
// connection.
void CheckOut(RequestContext& ctx, Reply& reply)
{
    const QString comment = ctx.args.String();
    const int32_t login = ctx.args.Int32();
    const int32_t count = ctx.args.Count();
    std::vector<CheckOutRow> rows;
    for (int32_t i = 0; i < count; ++i) {
        CheckOutRow row;
        row.ref = ReadItemRef(ctx.args);
        row.getCopy = ctx.args.Int32() != 0;
        row.exclusive = ctx.args.Bool();
        row.machine = ctx.args.String();
        row.localPath = ctx.args.String();
        rows.push_back(row);
    }
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    Repository& repo = ctx.repository;
    const QString& user = ctx.connection.user;
    // Offers left from an earlier request go first, so the names offered below are the only ones
    // for this login.
    repo.transfers[login].offered.clear();
    std::vector<uint64_t> pending;
    std::vector<uint64_t> checkedOut;
    FieldWriter& w = reply.data;
    for (const CheckOutRow& row : rows) {
        const RepoItem* item = Resolve(repo, row.ref);
        CheckOutRecord record;
        record.machine = row.machine;
        record.localPath = row.localPath;
        record.comment = comment;
        record.exclusive = row.exclusive;
        QString message;
        const int32_t code = CheckOutFile(repo, item, row.ref.path, user, record, message);
        // Each row adds an entry, 0 when it was refused, so positions in this list match the rows
        // of the request.
        pending.push_back(code == results::Completed ? item->id : 0);
        const bool isFile = item != nullptr && !item->isProject;
        const ItemVersion* v = isFile ? &item->Latest() : nullptr;
        // Completed must imply an item that is a file: the id is read on that code alone, and the
        // offer reads the body through v, which is null for a project or an unknown item.
        const bool offer = code == results::Completed && row.getCopy;
        if (code == results::Completed)
            checkedOut.push_back(item->id);
        w.String(offer ? repo.OfferBody(login, v->body) : QString());
        w.Int64(v ? static_cast<uint64_t>(v->body.size()) : 0).Int64(v ? v->version : 0);
        // Lock status and users are read after CheckOutFile has run, so the reply shows the state
        // this row left behind.
        w.Int32(isFile ? LockStatus(repo, *item, user) : lock::None);
        w.String(isFile ? repo.CheckOutUsers(item->id) : QString());
        w.Time(v ? v->date : 0).Time(v ? v->date : 0).Bool(isFile && FileTypeFlag(*item));
        w.Int32(code).String(message);
    }
    WriteStringList(w, SharedCopyGroups(repo, checkedOut));
    ctx.connection.pendingCheckOuts = pending;
    // Marks which command's closing message is due; SettleCheckOuts is registered for it below.
    ctx.connection.awaitingClose = CmdCheckOut;
}

} // namespace

void RegisterCheckOutHandlers(DispatchTable& table)
{
    table[CmdCheckOut] = CheckOut;
    table[ClosingOf(CmdCheckOut)] = SettleCheckOuts;
}

} // namespace testserver
