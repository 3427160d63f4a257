// Changes of items: create project, rename, move, undo check out, file type, pin and unpin, purge,
// delete, recover and roll back.
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

constexpr int32_t CmdCreateProject = 5;
constexpr int32_t CmdRename = 6;
constexpr int32_t CmdMove = 7;
constexpr int32_t CmdUndoCheckOut = 38;
constexpr int32_t CmdSetFileType = 82;
constexpr int32_t CmdPin = 83;
constexpr int32_t CmdUnpin = 84;
constexpr int32_t CmdPurge = 85;
constexpr int32_t CmdDelete = 86;
constexpr int32_t CmdRecover = 87;
constexpr int32_t CmdRollback = 93;
constexpr int32_t CmdPinById = 109;

// Lock status values of the replies.
constexpr int32_t StatusNone = 0;
// Must keep the same value as lock::Pinned, because the client reads both as a lock status.
constexpr int32_t StatusPinned = 1;

const QString& User(const RequestContext& ctx)
{
    return ctx.connection.user;
}

// Names in a project are unique regardless of case. Passing the item's own id as except lets
// "Readme" be renamed to "README", which would otherwise collide with itself.
bool NameTaken(const Repository& repo, uint64_t projectId, const QString& name, uint64_t except = 0)
{
    for (const RepoItem* sibling : repo.ChildrenAt(projectId, repo.CurrentChange()))
        if (sibling->id != except && sibling->name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CreateProject(RequestContext& ctx, Reply& reply)
{
    const ItemRef parentRef = ReadItemRef(ctx.args);
    const QString name = ctx.args.String();
    const QString comment = ctx.args.String();
    const RepoItem* parent = RequireResolved(ctx, reply, parentRef);
    if (parent == nullptr)
        return;
    Repository& repo = ctx.repository;
    if (!parent->isProject || !ValidItemName(name)) {
        reply.Fail(results::ServerError, QStringLiteral("Cannot create project %1 there.").arg(name));
        return;
    }
    // An existing name is an answer, not a failure: the reply says true and gives the sibling's
    // id, and nothing is added.
    for (const RepoItem* sibling : repo.ChildrenAt(parent->id, repo.CurrentChange()))
        if (sibling->name.compare(name, Qt::CaseInsensitive) == 0) {
            reply.data.Bool(true).Int64(repo.CurrentChange()).Int64(sibling->id);
            return;
        }
    // The path is built from the parent's id because a reference by id need not carry a usable
    // path. The change number is read only after the project has been added.
    const uint64_t id = repo.AddProject(JoinPath(repo.PathOf(parent->id), name), User(ctx), comment);
    reply.data.Bool(false).Int64(repo.CurrentChange()).Int64(id);
}

// Renames every shared copy; the reply lists the copies' paths as they were before.
void Rename(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const QString newName = ctx.args.String();
    RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    Repository& repo = ctx.repository;
    if (item->id == Repository::RootId || !ValidItemName(newName)) {
        reply.Fail(results::ServerError, QStringLiteral("Cannot rename %1 to %2.").arg(ref.path, newName));
        return;
    }
    // One request covers the whole share group, so the copies end up with the same name.
    const std::vector<uint64_t> copies = repo.ShareGroupOf(item->id);
    // Every copy is checked in its own project before any name is changed, so a clash in one
    // project leaves all copies as they were.
    for (uint64_t copy : copies)
        if (NameTaken(repo, repo.Find(copy)->parentId, newName, copy)) {
            reply.Fail(results::ServerError, QStringLiteral("An item named %1 exists already.").arg(newName));
            return;
        }
    // Must run before the names are assigned, because the client needs the old paths to find its
    // entries.
    QStringList before;
    for (uint64_t copy : copies)
        before << repo.PathOf(copy);
    for (uint64_t copy : copies)
        repo.Find(copy)->name = newName;
    // The rename is recorded as a version of its own with the body unchanged, and the history row
    // carries that version's number.
    const uint64_t version = repo.AddVersion(item->id, User(ctx), {}, item->Latest().body);
    repo.AddHistory(item->id, version, actions::Rename, QStringLiteral("Renamed"), User(ctx), {});
    QStringList groups;
    // A file without other copies gives fewer than two paths, so the list is sent empty.
    AppendGroup(groups, before);
    reply.data.Int64(repo.CurrentChange()).Int64(version);
    WriteStringList(reply.data, groups);
}

// Rows succeed or fail one by one, and a refused row does not undo the earlier ones. Each row is
// resolved when its turn comes, so a path is looked up in the tree as the preceding moves left it.
void Move(RequestContext& ctx, Reply& reply)
{
    const ItemRef targetRef = ReadItemRef(ctx.args);
    const QString comment = ctx.args.String();
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    const RepoItem* target = RequireResolved(ctx, reply, targetRef);
    if (target == nullptr)
        return;
    Repository& repo = ctx.repository;
    const uint64_t targetId = target->id;
    reply.data.Int64(repo.CurrentChange()).Int32(static_cast<int32_t>(rows.size()));
    for (const ItemRef& row : rows) {
        RepoItem* item = Resolve(repo, row);
        if (item == nullptr) {
            reply.data.Int32(results::ItemNotFound).String(NotFoundText(row));
            continue;
        }
        bool intoItself = false;
        // Walks from the target up through its parents until the parent id is 0. Moving "$/a" into
        // "$/a/b" visits b, then a, and is refused; without this the project would be cut off in a
        // loop. The target itself is the first step, so moving an item into itself is caught too.
        for (uint64_t at = targetId; at != 0 && !intoItself; at = repo.Find(at)->parentId)
            intoItself = at == item->id;
        // A target that is a file refuses each row instead of the whole request, so the row count
        // already written stays true. The item's own id is excepted, so its present place in the
        // target is no clash.
        if (intoItself || !target->isProject || NameTaken(repo, targetId, item->name, item->id)) {
            reply.data.Int32(results::ServerError)
                .String(QStringLiteral("Cannot move %1 there.").arg(row.path));
            continue;
        }
        // Written before the move, while parentId still names the old project. The two history
        // rows belong to the projects involved, not to the moved item.
        repo.AddHistory(item->parentId, repo.Find(item->parentId)->Latest().version, actions::MoveOut,
            QStringLiteral("Moved out"), User(ctx), comment);
        repo.Move(item->id, targetId);
        repo.AddHistory(targetId, target->Latest().version, actions::MoveIn, QStringLiteral("Moved in"),
            User(ctx), comment);
        reply.data.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

// Per row: type, version, times, size and check-out users after the undo, result and message.
void UndoCheckOut(RequestContext& ctx, Reply& reply)
{
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    std::vector<uint64_t> undone;
    for (const ItemRef& row : rows) {
        const RepoItem* item = Resolve(repo, row);
        // An unresolved row takes the end iterator, so wasMine is false for it without a search.
        // Only the current user's check-out can match; those of other users stay.
        const auto mine = item == nullptr
            ? repo.checkOuts.end()
            : std::find_if(repo.checkOuts.begin(), repo.checkOuts.end(), [&](const CheckOutRecord& c) {
                  return c.itemId == item->id && c.user.compare(User(ctx), Qt::CaseInsensitive) == 0;
              });
        const bool wasMine = mine != repo.checkOuts.end();
        if (wasMine) {
            // The erase comes before the status and user list are written, since both are worked
            // out from repo.checkOuts.
            repo.checkOuts.erase(mine);
            ++repo.pendingCheckinsStamp;
            undone.push_back(item->id);
        }
        // Rows that fail still carry all fields, with zeros and an empty text for an unknown item,
        // so the client can read every row with the same layout.
        const ItemVersion* v = item ? &item->Latest() : nullptr;
        // The file's lock status as it stands after the undo, as a listing would give it now.
        reply.data.Int32(item ? LockStatus(repo, *item, User(ctx)) : 0)
            .Int64(v ? v->version : 0)
            .Time(v ? v->date : 0);
        reply.data.Time(v ? v->date : 0).Int64(v ? static_cast<uint64_t>(v->body.size()) : 0);
        reply.data.String(item ? repo.CheckOutUsers(item->id) : QString());
        if (item == nullptr)
            reply.data.Int32(results::ItemNotFound).String(NotFoundText(row));
        else if (!wasMine)
            reply.data.Int32(results::ServerError)
                .String(QStringLiteral("%1 is not checked out.").arg(row.path));
        else
            reply.data.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
    // Only rows that really lost a check-out add a group, so refused rows do not appear here.
    WriteStringList(reply.data, SharedCopyGroups(repo, undone));
}

void SetFileType(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const bool mergeable = ctx.args.Bool();
    RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    if (item->isProject) {
        reply.Fail(results::ServerError, QStringLiteral("%1 is a project.").arg(ref.path));
        return;
    }
    // Only the flag changes: no version and no history row is added, and the successful reply has
    // no data of its own.
    item->mergeable = mergeable;
}

// Pins a file at a version; fails the reply and returns null when it cannot.
const ItemVersion* PinAt(
    RequestContext& ctx, Reply& reply, RepoItem* item, const ItemRef& ref, uint64_t version)
{
    if (!RequireItem(item, ref, reply))
        return nullptr;
    // Version 0 pins the latest version.
    const ItemVersion* v
        = item->isProject ? nullptr : (version == 0 ? &item->Latest() : VersionOf(*item, version));
    // A project arrives here as well, since it was given a null version above, and gets the same
    // refusal as an unknown version number.
    if (v == nullptr) {
        reply.Fail(results::VersionNotFound,
            QStringLiteral("Version %1 of %2 does not exist.").arg(version).arg(ref.path));
        return nullptr;
    }
    // Stores the number of the version found, not the one requested, because 0 in pinnedVersion
    // means not pinned. A request for 0 on a file whose latest version is 5 pins it at 5, and
    // later versions do not move the pin.
    item->pinnedVersion = v->version;
    ctx.repository.AddHistory(item->id, v->version, actions::Pin, QStringLiteral("Pinned"), User(ctx), {});
    return v;
}

// The status comes from the item's current pin, so callers must change pinnedVersion before
// calling this.
void WritePinState(FieldWriter& w, const Repository& repo, const RepoItem& item, const ItemVersion& v)
{
    w.String(repo.PathOf(item.id)).Time(v.date).Time(v.date).Int64(static_cast<uint64_t>(v.body.size()));
    w.Int32(item.pinnedVersion != 0 ? StatusPinned : StatusNone);
}

void Pin(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const uint64_t version = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    // Resolve may return null here; PinAt makes the refusal. A non-null version from it therefore
    // also proves that item can be dereferenced.
    RepoItem* item = Resolve(ctx.repository, ref);
    if (const ItemVersion* v = PinAt(ctx, reply, item, ref, version))
        WritePinState(reply.data, ctx.repository, *item, *v);
}

void PinById(RequestContext& ctx, Reply& reply)
{
    const uint64_t id = ctx.args.Int64();
    const uint64_t version = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    // This request sends no path, so a text such as "Item 12" takes its place in refusals. With
    // byId set it is not used for the lookup.
    const ItemRef ref {QStringLiteral("Item %1").arg(id), id, true};
    RepoItem* item = Resolve(ctx.repository, ref);
    if (const ItemVersion* v = PinAt(ctx, reply, item, ref, version)) {
        WritePinState(reply.data, ctx.repository, *item, *v);
        // Echoes the requested number, so a request for version 0 gets 0 back and not the number
        // that was pinned.
        reply.data.Int64(version);
    }
}

void Unpin(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    Repository& repo = ctx.repository;
    if (item->pinnedVersion == 0) {
        reply.Fail(results::ServerError, QStringLiteral("%1 is not pinned.").arg(ref.path));
        return;
    }
    // Cleared before the reply is written, so WritePinState reports StatusNone. The version, date
    // and size sent are those of the latest version, which the file now follows again.
    item->pinnedVersion = 0;
    const ItemVersion& v = item->Latest();
    repo.AddHistory(item->id, v.version, actions::Unpin, QStringLiteral("Unpinned"), User(ctx), {});
    reply.data.Int64(v.version);
    WritePinState(reply.data, repo, *item, v);
    reply.data.String(repo.CheckOutUsers(item->id));
    WriteStringList(reply.data, SharedCopyGroups(repo, {item->id}));
}

void Purge(RequestContext& ctx, Reply& reply)
{
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    for (const ItemRef& row : rows) {
        // Only items already deleted qualify; a live item is refused like an unknown one, so this
        // request cannot remove it.
        const RepoItem* item = ResolveDeleted(ctx.repository, row);
        if (item == nullptr) {
            reply.data.Bool(false)
                .Int32(results::ItemNotFound)
                .String(QStringLiteral("%1 is not a deleted item.").arg(row.path));
            continue;
        }
        // Read before the purge, after which the item must not be touched.
        const bool isProject = item->isProject;
        ctx.repository.Purge(item->id);
        reply.data.Bool(isProject).Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

// With destroy set, each item is deleted and then purged in the same step, leaving nothing for
// Recover to find. Otherwise it stays behind as a deleted item.
void Delete(RequestContext& ctx, Reply& reply)
{
    const bool destroy = ctx.args.Bool();
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    for (const ItemRef& row : rows) {
        const RepoItem* item = Resolve(repo, row);
        // The root is answered as if it did not exist, so the tree cannot lose its top.
        if (item == nullptr || item->id == Repository::RootId) {
            reply.data.Int32(results::ItemNotFound).String(NotFoundText(row));
            continue;
        }
        // The id is copied out so that the steps below do not depend on the pointer once the item
        // has been deleted.
        const uint64_t id = item->id;
        repo.Delete(id, User(ctx));
        // Drops the check-outs of all users, not just the caller's, so no record is left pointing
        // at the deleted item.
        std::erase_if(repo.checkOuts, [id](const CheckOutRecord& c) { return c.itemId == id; });
        ++repo.pendingCheckinsStamp;
        if (destroy)
            repo.Purge(id);
        reply.data.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

void Recover(RequestContext& ctx, Reply& reply)
{
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    for (const ItemRef& row : rows) {
        RepoItem* item = ResolveDeleted(repo, row);
        FieldWriter& w = reply.data;
        // Another item may have taken the name since the deletion. Recovering then would put two
        // items of one name in the project, so the row is refused.
        if (item == nullptr || NameTaken(repo, item->parentId, item->name)) {
            // These fields match the successful row in type and order, so the result code sits at
            // the same place in both.
            w.Bool(false).Time(0).Time(0).Int64(0).Int32(0).Int64(0).String({});
            w.Int32(results::ItemNotFound).String(QStringLiteral("%1 cannot be recovered.").arg(row.path));
            continue;
        }
        // Clearing the mark is what makes the item live again for Resolve; its versions and its
        // place in the project were kept.
        item->deletedChange = 0;
        const ItemVersion& v = item->Latest();
        repo.AddHistory(item->id, v.version, actions::Recover, QStringLiteral("Recovered"), User(ctx), {});
        w.Bool(item->isProject).Time(v.date).Time(v.date).Int64(static_cast<uint64_t>(v.body.size()));
        w.Int32(item->isProject ? 0 : item->type).Int64(v.version).String(repo.CheckOutUsers(item->id));
        w.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

// Drops every version after the given one, and the history rows of those versions: their numbers
// are given out again.
void Rollback(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const uint64_t version = ctx.args.Int64();
    const QString comment = ctx.args.String();
    RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    Repository& repo = ctx.repository;
    // Since the version must exist, the erase below leaves at least that one, and Latest has
    // something to return. A project is refused with the same text.
    if (item->isProject || VersionOf(*item, version) == nullptr) {
        reply.Fail(results::VersionNotFound,
            QStringLiteral("Version %1 of %2 does not exist.").arg(version).arg(ref.path));
        return;
    }
    // A shared file is one file under several paths: its copies roll back with it.
    for (const uint64_t copy : repo.ShareGroupOf(item->id)) {
        RepoItem* shared = repo.Find(copy);
        // A copy that does not hold this version is left as it is, because erasing by number could
        // empty its version list.
        if (copy != item->id && VersionOf(*shared, version) == nullptr)
            continue;
        // With versions 1 to 5 and a request for 3, versions 4 and 5 go and 3 becomes the latest.
        std::erase_if(shared->versions, [version](const ItemVersion& v) { return v.version > version; });
        // Rows of the dropped versions would otherwise be taken for the later versions that reuse
        // those numbers. Label rows are kept whatever version they name.
        std::erase_if(repo.history, [&](const HistoryRecord& h) {
            return h.itemId == copy && h.version > version && h.actionCode != actions::Label;
        });
    }
    repo.AddHistory(item->id, version, actions::Rollback, QStringLiteral("Rolled back"), User(ctx), comment);
    // The groups tell the client which other paths hold the same file and need refreshing; an
    // unshared file gives an empty list.
    WriteStringList(reply.data, SharedCopyGroups(repo, {item->id}));
}

} // namespace

void RegisterItemChangeHandlers(DispatchTable& table)
{
    table[CmdCreateProject] = CreateProject;
    table[CmdRename] = Rename;
    table[CmdMove] = Move;
    table[CmdUndoCheckOut] = UndoCheckOut;
    table[CmdSetFileType] = SetFileType;
    table[CmdPin] = Pin;
    table[CmdUnpin] = Unpin;
    table[CmdPurge] = Purge;
    table[CmdDelete] = Delete;
    table[CmdRecover] = Recover;
    table[CmdRollback] = Rollback;
    table[CmdPinById] = PinById;
}

} // namespace testserver
