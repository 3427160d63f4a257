// Facts about items: check-out status, general information, links, versions, rights, change sets, latest
// versions, ids, existence and the pending check-ins of the logged-in user.
#include "tests/server/branch_links.h"
#include "tests/server/file_request_support.h"
#include "tests/server/handler_support.h"
#include "tests/server/request_context.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

constexpr int32_t CmdFileCheckoutStatus = 17;
constexpr int32_t CmdFileGeneralInfo = 18;
constexpr int32_t CmdProjectGeneralInfo = 19;
constexpr int32_t CmdShareLinks = 22;
constexpr int32_t CmdBranchLinks = 23;
constexpr int32_t CmdItemsVersionInfo = 88;
constexpr int32_t CmdItemAccessRights = 96;
constexpr int32_t CmdChangeSetInfo = 99;
constexpr int32_t CmdItemsLastVersion = 114;
constexpr int32_t CmdItemExists = 115;
constexpr int32_t CmdItemIds = 116;
constexpr int32_t CmdPendingCheckins = 516;

// Rights: the administrator holds every right, other users read, check out and check in, and add.
constexpr int32_t AllRights = 0x1 | 0x2 | 0x4 | 0x8 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x100000
    | 0x200000 | 0x400000 | 0x1000000;
constexpr int32_t UserRights = 0x1 | 0x2 | 0x4;

// A share link names the item as the sharing project holds it: its path there and its id.
void WriteShareLink(FieldWriter& w, const Repository& repo, const RepoItem& item)
{
    w.String(repo.PathOf(item.id)).Int64(item.id).Bool(item.deletedChange != 0);
}

void FileCheckoutStatus(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    std::vector<const CheckOutRecord*> records;
    for (const CheckOutRecord& c : ctx.repository.checkOuts)
        if (c.itemId == item->id)
            records.push_back(&c);
    FieldWriter& w = reply.data;
    w.Int32(static_cast<int32_t>(records.size()));
    for (const CheckOutRecord* c : records) {
        const QString project = ctx.repository.PathOf(item->parentId);
        const QString folder = c->localPath.section(QLatin1Char('\\'), 0, -2);
        w.String(c->user).Time(c->date).Int64(c->version).String(project).String(c->machine).String(folder);
        w.String(c->comment);
    }
}

void FileGeneralInfo(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    if (item->isProject) {
        reply.Fail(results::ItemNotFound, QStringLiteral("%1 is not a file.").arg(ref.path));
        return;
    }
    const ItemVersion& v = item->Latest();
    reply.data.Bool(item->mergeable)
        .Int64(v.version)
        .Time(v.date)
        .Int64(static_cast<uint64_t>(v.body.size()));
    reply.data.String(v.comment);
}

// A missing project is no failure here: the reply says "not found" and carries empty values.
void ProjectGeneralInfo(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    const RepoItem* project = Resolve(repo, ref);
    FieldWriter& w = reply.data;
    if (project == nullptr || !project->isProject) {
        w.Bool(true).Int32(0).Int32(0).Int32(0).Int32(0).Int64(0).Time(0).String(QString()).Int32(0);
        return;
    }
    int32_t projects = 0;
    int32_t files = 0;
    for (const RepoItem* child : repo.ChildrenAt(project->id, repo.CurrentChange()))
        ++(child->isProject ? projects : files);
    const ItemVersion& v = project->Latest();
    // The trailing list is the project's deleted items: path, id and whether it is a project.
    std::vector<const RepoItem*> deletedItems;
    for (uint64_t id : repo.ItemIds()) {
        const RepoItem* item = repo.Find(id);
        if (item != nullptr && item->parentId == project->id && item->deletedChange != 0)
            deletedItems.push_back(item);
    }
    int32_t deletedProjects = 0;
    for (const RepoItem* item : deletedItems)
        deletedProjects += item->isProject ? 1 : 0;
    w.Bool(false)
        .Int32(projects)
        .Int32(deletedProjects)
        .Int32(files)
        .Int32(static_cast<int32_t>(deletedItems.size()) - deletedProjects)
        .Int64(v.version)
        .Time(v.date)
        .String(v.comment);
    w.Int32(static_cast<int32_t>(deletedItems.size()));
    for (const RepoItem* item : deletedItems)
        w.String(repo.PathOf(item->id)).Int64(item->id).Bool(item->isProject);
}

// One link per project that holds a copy of the item: the item itself first, then its shared copies.
void ShareLinks(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    const Repository& repo = ctx.repository;
    const std::vector<uint64_t> copies = repo.ShareGroupOf(item->id);
    reply.data.Int32(static_cast<int32_t>(copies.size()));
    for (const uint64_t copy : copies)
        WriteShareLink(reply.data, repo, *repo.Find(copy));
}

void BranchLinks(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    if (const RepoItem* item = RequireResolved(ctx, reply, ref); item != nullptr)
        branches::WriteLinks(reply.data, ctx.repository, item->id);
}

// The check out of the item by user, else the first check out of the item (none: null).
const CheckOutRecord* CheckOutFor(const Repository& repo, uint64_t itemId, const QString& user)
{
    for (const CheckOutRecord& c : repo.checkOuts)
        if (c.itemId == itemId && c.user.compare(user, Qt::CaseInsensitive) == 0)
            return &c;
    return repo.CheckOutOf(itemId);
}

// The folder of a check-out path made on either kind of client.
QString CheckOutFolderOf(const QString& localPath)
{
    const qsizetype cut = std::max(localPath.lastIndexOf(u'\\'), localPath.lastIndexOf(u'/'));
    return cut < 0 ? QString() : localPath.left(cut);
}

// Per row: the item at the version (0: the latest) with its check-out users and the place of the
// check out (machine, project, folder; the project is empty, as every check out here is made in the
// item's own project), or the row's own failure.
void ItemsVersionInfo(RequestContext& ctx, Reply& reply)
{
    struct Row
    {
        QString path;
        uint64_t id, version;
    };
    std::vector<Row> rows;
    const int32_t count = ctx.args.Count();
    for (int32_t i = 0; i < count; ++i) {
        Row row;
        row.path = ctx.args.String();
        row.id = ctx.args.Int64();
        row.version = ctx.args.Int64();
        rows.push_back(row);
    }
    if (!RequireRepository(ctx, reply))
        return;
    FieldWriter& w = reply.data;
    for (const Row& row : rows) {
        const RepoItem* item = row.id != 0 ? ctx.repository.Find(row.id) : ctx.repository.FindPath(row.path);
        const ItemVersion* v = nullptr;
        if (item != nullptr)
            for (const ItemVersion& candidate : item->versions)
                if (row.version == 0 || candidate.version == row.version)
                    v = &candidate;
        if (v == nullptr) {
            w.Int64(row.id).Int64(row.version).String(QString()).Bool(false).Int32(0).Time(0).Time(0);
            w.Bytes(QByteArray(16, '\0')).Int64(0).String(QString()).String(QString()).String(QString());
            w.Int32(results::VersionNotFound).String(QStringLiteral("%1 has no such version.").arg(row.path));
            continue;
        }
        // The same kinds as the listing's entry: its lock status (field 6) and its file type (field 8).
        w.Int64(item->id).Int64(v->version).String(ctx.repository.CheckOutUsers(item->id));
        w.Bool(FileTypeFlag(*item))
            .Int32(item->isProject ? lock::None : LockStatus(ctx.repository, *item, ctx.connection.user));
        w.Time(v->date)
            .Time(v->date)
            .Bytes(ContentDigest(*item, v->body))
            .Int64(static_cast<uint64_t>(v->body.size()));
        const CheckOutRecord* c = CheckOutFor(ctx.repository, item->id, ctx.connection.user);
        w.String(c ? c->machine : QString())
            .String(QString()) // the project of the check out: always the item's own here
            .String(c ? CheckOutFolderOf(c->localPath) : QString());
        w.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

void ItemAccessRights(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    if (RequireResolved(ctx, reply, ref) == nullptr)
        return;
    const bool admin = ctx.connection.user.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
    reply.data.Int32(admin ? AllRights : UserRights).Int32(0);
}

// The items that got a version at the given change number.
void ChangeSetInfo(RequestContext& ctx, Reply& reply)
{
    const uint64_t itemId = ctx.args.Int64();
    const uint64_t change = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    const RepoItem* item = repo.Find(itemId);
    if (item == nullptr) {
        reply.Fail(results::ItemNotFound, QStringLiteral("Item %1 does not exist.").arg(itemId));
        return;
    }
    std::vector<std::pair<const RepoItem*, const ItemVersion*>> entries;
    const RepoItem* parent = repo.Find(item->parentId);
    std::vector<const RepoItem*> candidates {item};
    if (parent != nullptr)
        for (const RepoItem* sibling : repo.ChildrenAt(parent->id, repo.CurrentChange()))
            if (sibling != item)
                candidates.push_back(sibling);
    for (const RepoItem* candidate : candidates)
        for (const ItemVersion& v : candidate->versions)
            if (v.change == change)
                entries.emplace_back(candidate, &v);
    FieldWriter& w = reply.data;
    w.Int32(static_cast<int32_t>(entries.size()));
    for (const auto& [entryItem, v] : entries) {
        w.String(entryItem->name).Int64(entryItem->id).Int64(v->version).Time(v->date);
        w.String(repo.PathOf(entryItem->id)).String(v->user).Int32(v->version == 1 ? 1 : 2);
        w.String(v->version == 1 ? QStringLiteral("Added") : QStringLiteral("Checked in")).String(v->comment);
    }
}

// Per row: the latest version, or the row's own failure.
void ItemsLastVersion(RequestContext& ctx, Reply& reply)
{
    const std::vector<ItemRef> rows = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    for (const ItemRef& row : rows) {
        const RepoItem* item = Resolve(ctx.repository, row);
        if (item == nullptr)
            reply.data.Int64(0).Int32(results::ItemNotFound).String(NotFoundText(row));
        else
            reply.data.Int64(item->Latest().version)
                .Int32(results::Completed)
                .String(QStringLiteral("Completed"));
    }
}

void ItemExists(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    // The server answers for projects only: a file's path counts as not found.
    const RepoItem* item = Resolve(ctx.repository, ref);
    reply.data.Bool(item != nullptr && item->isProject);
}

// Per row: the id of the item at the path (rows ask by path only).
void ItemIds(RequestContext& ctx, Reply& reply)
{
    std::vector<QString> paths;
    const int32_t count = ctx.args.Count();
    for (int32_t i = 0; i < count; ++i) {
        paths.push_back(ctx.args.String());
        ctx.args.Bool();
    }
    if (!RequireRepository(ctx, reply))
        return;
    for (const QString& path : paths) {
        const RepoItem* item = ctx.repository.FindPath(path);
        if (item == nullptr || item->deletedChange != 0)
            reply.data.Int64(0)
                .Int32(results::ItemNotFound)
                .String(QStringLiteral("%1 does not exist.").arg(path));
        else
            reply.data.Int64(item->id).Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

// The logged-in user's check outs; "changed" when the client's stamp is not the repository's.
void PendingCheckins(RequestContext& ctx, Reply& reply)
{
    const uint64_t clientStamp = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    std::vector<const CheckOutRecord*> mine;
    for (const CheckOutRecord& c : repo.checkOuts)
        if (c.user.compare(ctx.connection.user, Qt::CaseInsensitive) == 0)
            mine.push_back(&c);
    FieldWriter& w = reply.data;
    w.Bool(clientStamp != repo.pendingCheckinsStamp).Int64(repo.pendingCheckinsStamp);
    w.Int32(static_cast<int32_t>(mine.size()));
    for (const CheckOutRecord* c : mine) {
        w.Int64(c->itemId).Bool(false).Time(c->date).String(c->localPath).String(c->comment);
        w.String(c->user).String(c->machine).String(repo.PathOf(c->itemId)).Int64(c->version);
    }
}

} // namespace

void RegisterItemInfoHandlers(DispatchTable& table)
{
    table[CmdFileCheckoutStatus] = FileCheckoutStatus;
    table[CmdFileGeneralInfo] = FileGeneralInfo;
    table[CmdProjectGeneralInfo] = ProjectGeneralInfo;
    table[CmdShareLinks] = ShareLinks;
    table[CmdBranchLinks] = BranchLinks;
    table[CmdItemsVersionInfo] = ItemsVersionInfo;
    table[CmdItemAccessRights] = ItemAccessRights;
    table[CmdChangeSetInfo] = ChangeSetInfo;
    table[CmdItemsLastVersion] = ItemsLastVersion;
    table[CmdItemExists] = ItemExists;
    table[CmdItemIds] = ItemIds;
    table[CmdPendingCheckins] = PendingCheckins;
}

} // namespace testserver
