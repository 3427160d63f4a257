// Listings of a project's items, now and at a version, and the numbers per item id.
#include "tests/server/handler_support.h"
#include "tests/server/item_tree_listing.h"
#include "tests/server/request_context.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

constexpr int32_t CmdItemNumbers = 16;
constexpr int32_t CmdSubItems = 20;
constexpr int32_t CmdSubItemsAtVersion = 21;

void WriteEntry(FieldWriter& w, const RequestContext& ctx, const ListEntry& e, bool withCheckOut)
{
    WriteItemEntry(w, ctx.repository, *e.item, *e.version, ctx.connection.user, withCheckOut, e.firstFile,
        e.firstProject, e.nextSibling);
}

const RepoItem* FindItem(const Repository& repo, const QString& path, uint64_t id, bool byId)
{
    return byId ? repo.Find(id) : repo.FindPath(path);
}

// Option 1 asks for the whole tree below the project; the other options change nothing here.
void SubItems(RequestContext& ctx, Reply& reply)
{
    const QString path = ctx.args.String();
    const uint64_t id = ctx.args.Int64();
    const bool byId = ctx.args.Bool();
    const bool recursive = ctx.args.Bool();
    ctx.args.Bool();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    const RepoItem* project = FindItem(repo, path, id, byId);
    const bool exists = project != nullptr && project->isProject;
    const bool deleted = exists && project->deletedChange != 0;

    std::vector<ListEntry> list;
    if (exists && !deleted) {
        list.push_back({project, &project->Latest()});
        ListChildren(list, 0, ChildrenAtChange(repo, repo.CurrentChange()), recursive);
    }
    FieldWriter& w = reply.data;
    w.Bool(exists).Bool(deleted).Int64(repo.pendingCheckinsStamp).Int32(static_cast<int32_t>(list.size()));
    for (const ListEntry& e : list)
        WriteEntry(w, ctx, e, true);
}

// Options 1 or 2 ask for the whole tree below the project.
void SubItemsAtVersion(RequestContext& ctx, Reply& reply)
{
    const QString path = ctx.args.String();
    const uint64_t id = ctx.args.Int64();
    const bool byId = ctx.args.Bool();
    const uint64_t version = ctx.args.Int64();
    const bool option1 = ctx.args.Bool();
    const bool option2 = ctx.args.Bool();
    ctx.args.Bool();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    const RepoItem* project = FindItem(repo, path, id, byId);
    if (project == nullptr || !project->isProject) {
        reply.Fail(results::ItemNotFound, QStringLiteral("%1 does not exist.").arg(path));
        return;
    }
    const ItemVersion* at = nullptr;
    for (const ItemVersion& v : project->versions)
        if (v.version == version)
            at = &v;
    if (version == 0) // the latest
        at = &project->Latest();
    if (at == nullptr) {
        reply.Fail(results::VersionNotFound,
            QStringLiteral("Version %1 of %2 does not exist.").arg(version).arg(path));
        return;
    }
    std::vector<ListEntry> list {{project, at}};
    ListChildren(list, 0, ChildrenAtChange(repo, at->change), option1 || option2);
    FieldWriter& w = reply.data;
    w.String(repo.PathOf(project->id)).Int32(static_cast<int32_t>(list.size()));
    for (const ListEntry& e : list)
        WriteEntry(w, ctx, e, false);
}

// The version the user's check out of the item started from, or 0 when the user has none.
uint64_t CheckedOutVersion(const Repository& repo, uint64_t itemId, const QString& user)
{
    for (const CheckOutRecord& c : repo.checkOuts)
        if (c.itemId == itemId && c.user.compare(user, Qt::CaseInsensitive) == 0)
            return c.version;
    return 0;
}

// Per item id: the version the requesting user's check out started from (the latest version when
// the user has none) and the change number of the latest version (0, 0 for an unknown id).
void ItemNumbers(RequestContext& ctx, Reply& reply)
{
    const int32_t count = ctx.args.Count();
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(ctx.args.Int64());
    if (!RequireRepository(ctx, reply))
        return;
    reply.data.Int32(count);
    for (uint64_t id : ids) {
        const RepoItem* item = ctx.repository.Find(id);
        const uint64_t checkedOut = item ? CheckedOutVersion(ctx.repository, id, ctx.connection.user) : 0;
        const uint64_t first = checkedOut != 0 ? checkedOut : (item ? item->Latest().version : 0);
        reply.data.Int64(first).Int64(item ? item->Latest().change : 0);
    }
}

} // namespace

void RegisterListingHandlers(DispatchTable& table)
{
    table[CmdItemNumbers] = ItemNumbers;
    table[CmdSubItems] = SubItems;
    table[CmdSubItemsAtVersion] = SubItemsAtVersion;
}

} // namespace testserver
