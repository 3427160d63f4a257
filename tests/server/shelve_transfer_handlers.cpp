// Shelve: parks the bodies that came over the transfer connections under a shelveset name.
// Unshelve: checks the shelveset's files out and offers their shelved bodies; the closing message
// tells which check outs arrived complete.
#include "tests/server/file_request_support.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

// Ties shelvesets to the transfer state that the repository keeps for a login. Shelve can only
// succeed after the bodies have arrived, since it looks them up by login and record key, and it
// drops them once the shelveset is stored. Unshelve works the other way: it checks files out,
// offers bodies under the login, and leaves pendingCheckOuts and awaitingClose on the connection
// for the closing message, which is routed to SettleCheckOuts.
constexpr int32_t CmdShelve = 518;
constexpr int32_t CmdUnshelve = 520;

// One file as the shelve request lists it. The key picks the body among those received for the
// login; size and digest go along with it to ReceivedBody.
struct ShelveRecord
{
    int32_t key = 0;
    QString path;
    QByteArray digest;
    uint64_t size = 0;
    uint64_t itemId = 0;
};

// Finds the check out this user holds on the item, or null; names that differ only in case count
// as the same user. The pointer leads into repo.checkOuts and must not be kept across a change to
// that list.
const CheckOutRecord* OwnCheckOut(const Repository& repo, uint64_t itemId, const QString& user)
{
    for (const CheckOutRecord& c : repo.checkOuts)
        if (c.itemId == itemId && c.user.compare(user, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// All or nothing: a record whose body did not arrive, or names no file, refuses the whole shelveset.
void Shelve(RequestContext& ctx, Reply& reply)
{
    const QString name = ctx.args.String();
    const QString comment = ctx.args.String();
    const int32_t login = ctx.args.Int32();
    const int32_t count = ctx.args.Count();
    std::vector<ShelveRecord> records;
    for (int32_t i = 0; i < count; ++i) {
        ShelveRecord r;
        r.key = ctx.args.Int32();
        r.path = ctx.args.String();
        r.digest = ctx.args.Bytes(16);
        r.size = ctx.args.Int64();
        ctx.args.Bytes(16); // the file's time
        r.itemId = ctx.args.Int64();
        records.push_back(r);
    }
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    Repository& repo = ctx.repository;
    const QString& user = ctx.connection.user;
    if (name.trimmed().isEmpty()) {
        reply.Fail(results::ServerError, QStringLiteral("A shelveset needs a name."));
        return;
    }
    // Names are unique per user, ignoring case, so two users may each have a shelveset of the same
    // name.
    for (const ShelvesetRecord& s : repo.shelvesets)
        if (s.user.compare(user, Qt::CaseInsensitive) == 0
            && s.name.compare(name, Qt::CaseInsensitive) == 0) {
            reply.Fail(
                results::ServerError, QStringLiteral("A shelveset named %1 exists already.").arg(name));
            return;
        }
    // Built aside with a provisional id of 0 and stored only after the last record has passed. The
    // early returns in the loop below therefore leave the list of shelvesets as it was.
    ShelvesetRecord shelveset {0, user, name, comment, repo.NowTime(), {}};
    for (const ShelveRecord& r : records) {
        // A non-zero item id identifies the file; with id 0 the path does.
        const ItemRef ref {r.path, r.itemId, r.itemId != 0};
        const RepoItem* item = Resolve(repo, ref);
        if (item == nullptr || item->isProject) {
            reply.Fail(
                results::ItemNotFound, QStringLiteral("%1 is not a file of the repository.").arg(r.path));
            return;
        }
        QString refusal;
        const QByteArray* body = ReceivedBody(repo, login, r.key, r.size, r.digest, r.path, refusal);
        if (body == nullptr) {
            reply.Fail(results::ServerError, refusal);
            return;
        }
        const CheckOutRecord* checkOut = repo.CheckOutOf(item->id);
        const CheckOutRecord* own = OwnCheckOut(repo, item->id, user);
        // The version stored is the one the user's edit started from. A user who checked out
        // version 3 while the latest is 5 gets 3; without an own check out the latest is taken.
        shelveset.items.push_back({item->id, repo.PathOf(item->id),
            checkOut ? checkOut->localPath : QString(), *body, own ? own->version : item->Latest().version});
    }
    // The new id is one above the highest in use: 1 for an empty list, 5 when ids 1 and 4 exist.
    int32_t id = 1;
    for (const ShelvesetRecord& s : repo.shelvesets)
        id = std::max(id, s.id + 1);
    shelveset.id = id;
    repo.shelvesets.push_back(shelveset);
    // Done last, so a refused request leaves the received bodies in place.
    DropReceived(repo, login);
}

struct UnshelveRow
{
    int32_t key = 0;
    QString localPath;
    bool getCopy = false;
};

// Writes the same thirteen fields whatever happened, with zeros and empty texts for what is not
// there, so a failed row does not shift the ones after it. shelved is null for an unknown key,
// item for a missing or deleted file.
void WriteUnshelveRow(FieldWriter& w, const Repository& repo, const ShelvedItem* shelved,
    const RepoItem* item, const QString& bodyName, const QString& user, int32_t code, const QString& message)
{
    // Null for a missing item and for a project alike; the checks on v below also keep *item from
    // being dereferenced when there is none.
    const ItemVersion* v = item != nullptr && !item->isProject ? &item->Latest() : nullptr;
    w.Int64(shelved ? shelved->itemId : 0).String(bodyName).String(shelved ? shelved->serverPath : QString());
    w.Int64(shelved ? static_cast<uint64_t>(shelved->body.size()) : 0);
    w.Int64(v ? v->version : 0).Int64(v ? v->version : 0);
    w.Int32(v ? LockStatus(repo, *item, user) : lock::None)
        .String(v ? repo.CheckOutUsers(item->id) : QString());
    w.Time(v ? v->date : 0).Time(v ? v->date : 0).Bool(v != nullptr && FileTypeFlag(*item));
    w.Int32(code).String(message);
}

// A row names a shelved file by its record key, its position in the shelveset from 1.
void Unshelve(RequestContext& ctx, Reply& reply)
{
    const int32_t login = ctx.args.Int32();
    const int32_t shelvesetId = ctx.args.Int32();
    const QString machine = ctx.args.String();
    const int32_t count = ctx.args.Count();
    std::vector<UnshelveRow> rows;
    for (int32_t i = 0; i < count; ++i) {
        UnshelveRow row;
        row.key = ctx.args.Int32();
        row.localPath = ctx.args.String();
        row.getCopy = ctx.args.Bool();
        rows.push_back(row);
    }
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    Repository& repo = ctx.repository;
    const auto found = std::find_if(repo.shelvesets.begin(), repo.shelvesets.end(),
        [&](const ShelvesetRecord& s) { return s.id == shelvesetId; });
    if (found == repo.shelvesets.end()) {
        reply.Fail(results::ItemNotFound, QStringLiteral("Shelveset %1 does not exist.").arg(shelvesetId));
        return;
    }
    const std::vector<ShelvedItem> items = found->items; // check outs below may not touch the list
    const QString& user = ctx.connection.user;
    // Offers left from an earlier request of this login are dropped, so only the bodies of this
    // one remain on offer.
    repo.transfers[login].offered.clear();
    std::vector<uint64_t> pending;
    std::vector<uint64_t> checkedOut;
    for (const UnshelveRow& row : rows) {
        // Keys count from 1. With three items, keys 1 to 3 give indexes 0 to 2, while 0, 4 and
        // negative keys are unknown; the sign is tested before the cast to size_t.
        const bool known = row.key >= 1 && static_cast<size_t>(row.key) <= items.size();
        const ShelvedItem* shelved = known ? &items[static_cast<size_t>(row.key) - 1] : nullptr;
        const RepoItem* item = shelved ? repo.Find(shelved->itemId) : nullptr;
        // A deleted file is handled as a missing one, so CheckOutFile gets null together with the
        // shelved path.
        if (item != nullptr && item->deletedChange != 0)
            item = nullptr;
        QString message;
        int32_t code = results::ItemNotFound;
        if (shelved == nullptr) {
            message = QStringLiteral("The shelveset holds no file %1.").arg(row.key);
        } else {
            CheckOutRecord record;
            record.machine = machine;
            record.localPath = row.localPath;
            code = CheckOutFile(repo, item, shelved->serverPath, user, record, message);
        }
        const bool done = code == results::Completed;
        // Failed rows hold a 0, so the positions match the rows of the request: success, failure,
        // success gives id, 0, id.
        pending.push_back(done ? item->id : 0);
        if (done)
            checkedOut.push_back(item->id);
        const QString bodyName = done && row.getCopy ? repo.OfferBody(login, shelved->body) : QString();
        // Written after the check out, so the lock status and the users in the row already include
        // it.
        WriteUnshelveRow(reply.data, repo, shelved, item, bodyName, user, code, message);
    }
    WriteStringList(reply.data, SharedCopyGroups(repo, checkedOut));
    // Set only once the rows are done; a request refused above leaves the connection's pending
    // state as it was.
    ctx.connection.pendingCheckOuts = pending;
    ctx.connection.awaitingClose = CmdUnshelve;
}

} // namespace

void RegisterShelveTransferHandlers(DispatchTable& table)
{
    table[CmdShelve] = Shelve;
    table[CmdUnshelve] = Unshelve;
    table[ClosingOf(CmdUnshelve)] = SettleCheckOuts;
}

} // namespace testserver
