// Sharing items into other projects and branching shared items off.
#include "tests/server/branch_links.h"
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

// Places repository items into further projects and takes copies out of their share groups, for
// six request codes. The handlers read their arguments to the end in wire order before checking
// anything, then resolve the items, change the repository and write the reply. Unshare is the
// common step: sharing with an immediate branch, branching files, branching an item and branching
// a project go through it, and the paths it returns feed the group lists sent back.
// BranchFromLabel, and ShareProject when asked to branch, have CopyInto make unshared copies
// instead.
constexpr int32_t CmdShareFiles = 89;
constexpr int32_t CmdBranchFiles = 90;
constexpr int32_t CmdBranchItem = 91;
constexpr int32_t CmdShareProject = 97;
constexpr int32_t CmdBranchProject = 98;
constexpr int32_t CmdBranchFromLabel = 108;

// Lock status of a shared copy in the replies.
constexpr int32_t StatusShared = 2;

const QString& User(const RequestContext& ctx)
{
    return ctx.connection.user;
}

// The project a reference names, or null after failing the reply.
const RepoItem* TargetProject(RequestContext& ctx, Reply& reply, const ItemRef& ref)
{
    const RepoItem* target = Resolve(ctx.repository, ref);
    if (!RequireItem(target, ref, reply))
        return nullptr;
    if (!target->isProject) {
        reply.Fail(results::ServerError, QStringLiteral("%1 is not a project.").arg(ref.path));
        return nullptr;
    }
    return target;
}

// Takes an item out of its share group; returns the paths of the group as it was, the item first.
QStringList Unshare(Repository& repo, uint64_t id)
{
    QStringList paths;
    // The paths are gathered before the group changes, because callers report the group as it was
    // before the branch.
    const std::vector<uint64_t> group = repo.ShareGroupOf(id);
    for (uint64_t copy : group)
        paths << repo.PathOf(copy);
    RepoItem* item = repo.Find(id);
    // An item that is not shared is left untouched and comes back as a single path, which is how
    // BranchFiles recognises it.
    if (paths.size() > 1) {
        item->shareGroup = 0;
        // The item comes first in the group, so group[1] is the first of the other copies and the
        // branch is linked to that one. With the group 7, 9, 12 and id 7, the link is 7 to 9, and
        // the shareGroup of 9 and 12 is not changed here.
        branches::Record(repo, id, group[1]);
        repo.AddHistory(id, item->Latest().version, actions::Branch, QStringLiteral("Branched"),
            QStringLiteral("admin"), {});
    }
    return paths;
}

void ShareFiles(RequestContext& ctx, Reply& reply)
{
    const ItemRef targetRef = ReadItemRef(ctx.args);
    const bool branchAfter = ctx.args.Bool();
    const QString comment = ctx.args.String();
    const std::vector<ItemRef> files = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    const RepoItem* target = TargetProject(ctx, reply, targetRef);
    if (target == nullptr)
        return;
    // The loop works from the id, so it does not rely on the target pointer while CopyInto adds
    // items to the repository.
    const uint64_t targetId = target->id;
    std::vector<uint64_t> shared;
    for (const ItemRef& ref : files) {
        const RepoItem* file = Resolve(repo, ref);
        FieldWriter& w = reply.data;
        if (file == nullptr || file->isProject) {
            // A file that cannot be shared still gets the same five fields as a shared one, so the
            // rows keep the order and number of the requested files.
            w.Int32(0).Time(0).Int64(0).Int32(results::ItemNotFound).String(NotFoundText(ref));
            continue;
        }
        // A file that CopyInto refuses with std::invalid_argument costs only its own row; files
        // shared earlier in the loop stay shared.
        try {
            const uint64_t copy = repo.CopyInto(file->id, targetId, file->name, {true});
            repo.AddHistory(copy, repo.Find(copy)->Latest().version, actions::Share, QStringLiteral("Shared"),
                User(ctx), comment);
            // The copy is shared first and then taken out again, so its history gets the share
            // entry before the branch entry. A branched copy is kept out of the list, since the
            // closing groups cover only copies that are still shared.
            if (branchAfter)
                Unshare(repo, copy);
            else
                shared.push_back(copy);
            const RepoItem* made = repo.Find(copy);
            // The row is written after the repository calls, so an exception from one of them
            // cannot leave half a row in front of the one the handler below writes.
            w.Int32(branchAfter ? 0 : StatusShared).Time(made->Latest().date).Int64(copy);
            w.Int32(results::Completed).String(QStringLiteral("Completed"));
        } catch (const std::invalid_argument& e) {
            w.Int32(0).Time(0).Int64(0).Int32(results::ServerError).String(QString::fromUtf8(e.what()));
        }
    }
    WriteStringList(reply.data, SharedCopyGroups(repo, shared));
}

void BranchFiles(RequestContext& ctx, Reply& reply)
{
    const QString comment = ctx.args.String();
    const std::vector<ItemRef> files = ReadItemRefList(ctx.args);
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    QStringList groups;
    for (const ItemRef& ref : files) {
        const RepoItem* file = Resolve(repo, ref);
        FieldWriter& w = reply.data;
        if (file == nullptr || file->isProject) {
            // Rows here have four fields, without the id that ShareFiles sends, because branching
            // changes the file in place and makes no new item.
            w.Int32(0).Time(0).Int32(results::ItemNotFound).String(NotFoundText(ref));
            continue;
        }
        // Files are taken out one after the other, so a later file sees its group without the
        // earlier ones. If two files share only with each other and both are requested, the second
        // is reported as not shared.
        const QStringList before = Unshare(repo, file->id);
        if (before.size() < 2) {
            w.Int32(0)
                .Time(0)
                .Int32(results::ServerError)
                .String(QStringLiteral("%1 is not shared.").arg(ref.path));
            continue;
        }
        AppendGroup(groups, before);
        w.Int32(0).Time(file->Latest().date).Int32(results::Completed).String(QStringLiteral("Completed"));
    }
    WriteStringList(reply.data, groups);
}

// Branches the shared copy of the source in the target project, or copies the source there
// unshared when the target holds no copy of it.
void BranchItem(RequestContext& ctx, Reply& reply)
{
    const ItemRef sourceRef = ReadItemRef(ctx.args);
    const QString newName = ctx.args.String();
    const uint64_t version = ctx.args.Int64(); // 0: as the source is now
    const ItemRef targetRef = ReadItemRef(ctx.args);
    ctx.args.String(); // comment
    const RepoItem* source = RequireResolved(ctx, reply, sourceRef);
    if (source == nullptr)
        return;
    Repository& repo = ctx.repository;
    const RepoItem* target = TargetProject(ctx, reply, targetRef);
    if (target == nullptr)
        return;
    const uint64_t sourceId = source->id;
    const uint64_t targetId = target->id;
    // The source is first in its own group, so a shared source that lies directly in the target
    // project is itself the copy that gets branched.
    for (uint64_t copy : repo.ShareGroupOf(sourceId)) {
        RepoItem* item = repo.Find(copy);
        if (item->parentId != targetId)
            continue;
        Unshare(repo, copy);
        if (!newName.isEmpty())
            item->name = newName;
        reply.data.Int64(copy);
        // Returning at the first match also means the loop does not go on over a group it has just
        // changed.
        return;
    }
    // CopyInto takes a change, not a version number, so the version is looked up for the change
    // that made it. If version 3 was made by change 41, 41 is passed on; version 0 passes 0.
    const ItemVersion* asOf = version != 0 ? VersionOf(*source, version) : nullptr;
    const uint64_t copy = repo.CopyInto(sourceId, targetId, newName.isEmpty() ? source->name : newName,
        {false, true, asOf != nullptr ? asOf->change : 0});
    // This copy was unshared from the start and did not pass through Unshare, so its link to the
    // source has to be recorded here.
    branches::Record(repo, copy, sourceId);
    reply.data.Int64(copy);
}

void ShareProject(RequestContext& ctx, Reply& reply)
{
    const ItemRef sourceRef = ReadItemRef(ctx.args);
    const QString name = ctx.args.String();
    const ItemRef targetRef = ReadItemRef(ctx.args);
    const bool recursive = ctx.args.Bool();
    const bool branchAfter = ctx.args.Bool();
    const QString comment = ctx.args.String();
    const RepoItem* source = RequireResolved(ctx, reply, sourceRef);
    if (source == nullptr)
        return;
    Repository& repo = ctx.repository;
    const RepoItem* target = TargetProject(ctx, reply, targetRef);
    if (target == nullptr)
        return;
    // Checked before CopyInto, so a refused request leaves no partial copy behind.
    if (!source->isProject || !ValidItemName(name)) {
        reply.Fail(results::ServerError, QStringLiteral("Cannot share %1 as %2.").arg(sourceRef.path, name));
        return;
    }
    // With branchAfter the copies are made unshared at once, instead of being shared and then
    // taken out as in ShareFiles. That leaves no groups to report, hence the empty list below.
    const uint64_t copy = repo.CopyInto(source->id, target->id, name, {!branchAfter, recursive});
    repo.AddHistory(copy, 1, actions::Share, QStringLiteral("Shared"), User(ctx), comment);
    WriteStringList(reply.data, branchAfter ? QStringList() : SharedCopyGroups(repo, {copy}));
}

// Branches every shared item of the project in place.
void BranchProject(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const bool recursive = ctx.args.Bool();
    ctx.args.String(); // comment
    const RepoItem* project = RequireResolved(ctx, reply, ref);
    if (project == nullptr)
        return;
    Repository& repo = ctx.repository;
    // The list starts with the project's own id because a project can be shared too. The ids are
    // collected before the first change, so branching does not disturb the walk.
    std::vector<uint64_t> items {project->id};
    CollectItemIds(repo, project->id, recursive, items);
    QStringList groups;
    // Items that are not shared pass through unchanged and are no error here, unlike in
    // BranchFiles.
    for (uint64_t id : items)
        AppendGroup(groups, Unshare(repo, id));
    WriteStringList(reply.data, groups);
}

// The two label values are the label id and the id of the labelled project; the branch holds the
// project as it stood when the label was put on it.
void BranchFromLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    const uint64_t projectId = ctx.args.Int64();
    const QString targetPath = ctx.args.String();
    const QString newName = ctx.args.String();
    const uint64_t targetId = ctx.args.Int64();
    const bool targetById = ctx.args.Bool();
    ctx.args.String(); // comment
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    const LabelRecord* label = nullptr;
    // Both ids must match, so a label id sent with another project's id finds nothing.
    for (const LabelRecord& l : repo.labels)
        if (l.id == labelId && l.itemId == projectId)
            label = &l;
    const RepoItem* project = repo.Find(projectId);
    const ItemVersion* labelled = nullptr;
    if (label != nullptr && project != nullptr && project->deletedChange == 0)
        for (const ItemVersion& v : project->versions)
            if (v.version == label->version)
                labelled = &v;
    // One check covers an unknown label, a missing or deleted project, and a labelled version the
    // project does not hold.
    if (labelled == nullptr) {
        reply.Fail(results::ItemNotFound, QStringLiteral("Label %1 does not exist.").arg(labelId));
        return;
    }
    const RepoItem* target = TargetProject(ctx, reply, {targetPath, targetId, targetById});
    if (target == nullptr)
        return;
    if (!ValidItemName(newName)) {
        reply.Fail(results::ServerError, QStringLiteral("Invalid name %1.").arg(newName));
        return;
    }
    // The project as the label saw it.
    const uint64_t copy = repo.CopyInto(projectId, target->id, newName, {false, true, labelled->change});
    repo.AddHistory(copy, 1, actions::Branch, QStringLiteral("Branched"), User(ctx), {});
}

} // namespace

void RegisterShareBranchHandlers(DispatchTable& table)
{
    table[CmdShareFiles] = ShareFiles;
    table[CmdBranchFiles] = BranchFiles;
    table[CmdBranchItem] = BranchItem;
    table[CmdShareProject] = ShareProject;
    table[CmdBranchProject] = BranchProject;
    table[CmdBranchFromLabel] = BranchFromLabel;
}

} // namespace testserver
