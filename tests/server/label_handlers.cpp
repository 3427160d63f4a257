// Labels: the labels of items, a project as a label saw it, and labelling, relabelling, deleting and
// renaming labels. A label holds one LabelRecord per item it was put on.
#include "tests/server/handler_support.h"
#include "tests/server/item_tree_listing.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

constexpr int32_t CmdItemLabels = 100;
constexpr int32_t CmdProjectByLabel = 101;
constexpr int32_t CmdAddToLabel = 102;
constexpr int32_t CmdRemoveFromLabel = 103;
constexpr int32_t CmdChangeVersionInLabel = 104;
constexpr int32_t CmdLabelItems = 105;
constexpr int32_t CmdDeleteLabel = 106;
constexpr int32_t CmdRenameLabel = 107;
constexpr int32_t CmdItemLabelsEx = 113;

const QString& User(const RequestContext& ctx)
{
    return ctx.connection.user;
}

// One record is enough to show that a label exists, as a label has no entry of its own apart from
// its records. The pointer leads into repo.labels, so it must not be kept across a change to that
// container.
const LabelRecord* FirstOf(const Repository& repo, uint64_t labelId)
{
    for (const LabelRecord& l : repo.labels)
        if (l.id == labelId)
            return &l;
    return nullptr;
}

// On false the reply already carries the failure, so the caller just returns. Callers test
// RequireRepository first in the same condition, and short-circuiting then keeps this check from
// replacing that failure.
bool RequireLabel(const Repository& repo, uint64_t labelId, Reply& reply)
{
    if (FirstOf(repo, labelId) != nullptr)
        return true;
    reply.Fail(results::ItemNotFound, QStringLiteral("Label %1 does not exist.").arg(labelId));
    return false;
}

// own tells a label put on the item itself (true) from one it inherits from a project above
// (false). The item written is the one the label was put on, so an inherited label shows the
// project's path and id.
void WriteLabel(FieldWriter& w, const Repository& repo, const LabelRecord& l, bool own)
{
    w.Int64(l.id).String(l.name).Time(l.date).Time(l.date).Int64(l.itemId).Bytes(QByteArray(16, '\0'));
    // The root id, the labelled item's path, id, version and whether it is a project.
    const RepoItem* item = repo.Find(l.itemId);
    const bool isProject = item != nullptr && item->isProject;
    w.Bool(false).Int64(l.itemId).Bool(own).String(repo.PathOf(l.itemId)).Int64(l.itemId).Int64(l.version);
    w.Bool(isProject).Bool(false);
    w.String(repo.PathOf(l.itemId)).String(l.user).Time(l.date).String(l.comment);
}

// Points into repo.labels, so a result list is good only while the labels stay unchanged; the
// handlers that use it only read them.
struct Found
{
    const LabelRecord* label;
    bool own;
};

// The labels put on the item itself and, inherited, those on the projects above it.
void LabelsOf(const Repository& repo, const RepoItem& item, std::vector<Found>& out)
{
    for (const LabelRecord& l : repo.labels)
        if (l.itemId == item.id)
            out.push_back({&l, true});
    // Climbs by parentId until it reaches 0, so the labels of the nearest project come before
    // those of projects further up.
    for (uint64_t at = item.parentId; at != 0; at = repo.Find(at)->parentId)
        for (const LabelRecord& l : repo.labels)
            if (l.itemId == at)
                out.push_back({&l, false});
}

void WriteFound(Reply& reply, const Repository& repo, const std::vector<Found>& found)
{
    reply.data.Int32(static_cast<int32_t>(found.size()));
    for (const Found& f : found)
        WriteLabel(reply.data, repo, *f.label, f.own);
}

void ItemLabels(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    std::vector<Found> found;
    LabelsOf(ctx.repository, *item, found);
    WriteFound(reply, ctx.repository, found);
}

// Collects the labels put directly on the items below a project, depth first, as the tree stands
// at the current change. An item with three labels gives three entries, one with none gives none.
void CollectOwn(
    const Repository& repo, const RepoItem& project, bool files, bool projects, std::vector<Found>& out)
{
    for (const RepoItem* child : repo.ChildrenAt(project.id, repo.CurrentChange())) {
        if (child->isProject ? projects : files)
            for (const LabelRecord& l : repo.labels)
                if (l.itemId == child->id)
                    out.push_back({&l, true});
        // The descent does not depend on the projects flag: with files only, sub-projects add no
        // labels of their own, but the files inside them are still reached.
        if (child->isProject)
            CollectOwn(repo, *child, files, projects, out);
    }
}

void ItemLabelsEx(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const bool recursive = ctx.args.Bool();
    const bool files = ctx.args.Bool();
    const bool projects = ctx.args.Bool();
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    std::vector<Found> found;
    // The item's own and inherited labels are listed whatever the flags say; files and projects
    // filter only what CollectOwn adds below it.
    LabelsOf(ctx.repository, *item, found);
    if (recursive && item->isProject)
        CollectOwn(ctx.repository, *item, files, projects, found);
    WriteFound(reply, ctx.repository, found);
}

// The label's record on the project that rootId names: the project's id, as the label listings give
// it, or the label's own id, which a label entry of the history gives for the item the label was put on
// (its topmost project).
const LabelRecord* LabelRoot(const Repository& repo, uint64_t labelId, uint64_t rootId)
{
    const LabelRecord* topmost = nullptr;
    for (const LabelRecord& l : repo.labels) {
        if (l.id != labelId)
            continue;
        // An exact item match wins at once, even when a topmost candidate has been found already.
        // It may be a record on a file, so the caller still checks that the item is a project.
        if (l.itemId == rootId)
            return &l;
        const RepoItem* item = repo.Find(l.itemId);
        // A path is longer than that of any project above it, so the shortest path marks the
        // topmost project. On equal lengths the earlier record stays.
        if (rootId == labelId && item != nullptr && item->isProject
            && (topmost == nullptr || repo.PathOf(l.itemId).size() < repo.PathOf(topmost->itemId).size()))
            topmost = &l;
    }
    return topmost;
}

// What a label holds below a project: each item as it stood when the label was put on the project,
// at the version the label gives the item itself where it does (items added to the label later, 102,
// or moved in it, 104), with the items the label was given later that did not stand there then.
ChildrenOf LabelledChildren(const Repository& repo, uint64_t labelId, uint64_t change)
{
    // The callback keeps a reference to repo, which must outlive it, but copies labelId and
    // change.
    return [&repo, labelId, change](uint64_t projectId) {
        std::vector<ListedChild> children = ChildrenAtChange(repo, change)(projectId);
        for (const LabelRecord& l : repo.labels) {
            const RepoItem* own = repo.Find(l.itemId);
            // Labelled sub-projects are skipped here: they appear only if they stood there at the
            // change, and at their version of then.
            if (l.id != labelId || own == nullptr || own->parentId != projectId || own->isProject)
                continue;
            const ItemVersion* v = VersionOf(*own, l.version);
            const auto at = std::find_if(children.begin(), children.end(),
                [own](const ListedChild& child) { return child.first == own; });
            // The label's own version replaces the one of that change: a file at version 3 then,
            // but moved to 5 in the label, is listed at 5. If that version no longer resolves, v
            // is null and ListChildren leaves the file out.
            if (at != children.end())
                at->second = v;
            else if (v != nullptr)
                children.emplace_back(own, v);
        }
        // Files added above land at the end, so the order has to be restored before ListChildren
        // links neighbours of the same kind.
        SortListed(children);
        return children;
    };
}

// The project's entry, then every item under it, sub-projects and their items included, as the
// label records them.
void ProjectByLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    const uint64_t rootId = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    const LabelRecord* label = LabelRoot(repo, labelId, rootId);
    // Without a matching record, rootId is kept only so that the failure text can name it.
    const uint64_t projectId = label != nullptr ? label->itemId : rootId;
    const RepoItem* project = repo.Find(projectId);
    const ItemVersion* at = nullptr;
    if (label != nullptr && project != nullptr && project->isProject)
        at = VersionOf(*project, label->version);
    // One test covers every failure: no record, no such item, an item that is not a project, or a
    // labelled version that does not exist.
    if (at == nullptr) {
        reply.Fail(results::ItemNotFound,
            QStringLiteral("Label %1 is not on project %2.").arg(labelId).arg(projectId));
        return;
    }
    std::vector<ListEntry> list {{project, at}};
    // The labelled project version supplies the change at which the tree below is rebuilt, so
    // later additions show up only if the label names them.
    ListChildren(list, 0, LabelledChildren(repo, label->id, at->change), true);
    FieldWriter& w = reply.data;
    w.String(label->name).Int32(static_cast<int32_t>(list.size()));
    for (const ListEntry& e : list)
        WriteItemEntry(w, repo, *e.item, *e.version, ctx.connection.user, false, e.firstFile, e.firstProject,
            e.nextSibling);
}

// Puts the label on one item; the per-item result goes into the reply.
void PutLabel(
    RequestContext& ctx, Reply& reply, const LabelRecord& like, const ItemRef& ref, uint64_t version)
{
    Repository& repo = ctx.repository;
    const RepoItem* item = Resolve(repo, ref);
    if (item == nullptr) {
        // Only this row fails. The reply as a whole is not failed, so the callers go on with the
        // remaining items and the results keep the order of the request.
        reply.data.Int32(results::ItemNotFound).String(NotFoundText(ref));
        return;
    }
    // Version 0 asks for the latest one. The number is fixed now, so later check-ins do not move
    // the label.
    const uint64_t v = version == 0 ? item->Latest().version : version;
    if (VersionOf(*item, v) == nullptr) {
        reply.data.Int32(results::VersionNotFound)
            .String(QStringLiteral("Version %1 of %2 does not exist.").arg(v).arg(ref.path));
        return;
    }
    LabelRecord record = like;
    record.itemId = item->id;
    record.version = v;
    // Dropping the old record first keeps at most one record per label and item. Labelling an item
    // at version 2 and then at 4 leaves a single record at 4, though the history gets an entry for
    // each.
    std::erase_if(
        repo.labels, [&](const LabelRecord& l) { return l.id == record.id && l.itemId == item->id; });
    repo.labels.push_back(record);
    repo.history.push_back({item->id, v, record.date, actions::Label,
        QStringLiteral("Labeled %1").arg(record.name), record.user, record.comment});
    reply.data.Int32(results::Completed).String(QStringLiteral("Completed"));
}

void AddToLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    ctx.args.Int64(); // the current project's value
    const int32_t count = ctx.args.Count();
    std::vector<std::pair<ItemRef, uint64_t>> items;
    for (int32_t i = 0; i < count; ++i) {
        const ItemRef ref = ReadItemRef(ctx.args);
        items.emplace_back(ref, ctx.args.Int64());
    }
    if (!RequireRepository(ctx, reply) || !RequireLabel(ctx.repository, labelId, reply))
        return;
    // This must be a copy: PutLabel erases from and appends to repo.labels, which could invalidate
    // a reference into it. The added items thus take over the label's name, date, user and
    // comment.
    const LabelRecord like = *FirstOf(ctx.repository, labelId);
    for (const auto& [ref, version] : items)
        PutLabel(ctx, reply, like, ref, version);
}

// A label lives only through its records, so removing its last item ends the label, and later
// requests for it fail in RequireLabel. An id given twice succeeds the first time and is reported
// as not in the label the second time.
void RemoveFromLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    const int32_t count = ctx.args.Count();
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(ctx.args.Int64());
    if (!RequireRepository(ctx, reply) || !RequireLabel(ctx.repository, labelId, reply))
        return;
    for (uint64_t id : ids) {
        const auto removed = std::erase_if(
            ctx.repository.labels, [&](const LabelRecord& l) { return l.id == labelId && l.itemId == id; });
        if (removed == 0)
            reply.data.Int32(results::ItemNotFound)
                .String(QStringLiteral("Item %1 is not in the label.").arg(id));
        else
            reply.data.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
}

// Moves an existing record to another version of the same file; it adds no record and writes no
// history. Success leaves the reply data empty, and a missing file, version or record all end in
// the same failure. Version 0 is not turned into the latest here, unlike in PutLabel.
void ChangeVersionInLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    const uint64_t fileId = ctx.args.Int64();
    const uint64_t version = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    const RepoItem* file = ctx.repository.Find(fileId);
    for (LabelRecord& l : ctx.repository.labels)
        if (l.id == labelId && l.itemId == fileId && file != nullptr
            && VersionOf(*file, version) != nullptr) {
            l.version = version;
            return;
        }
    reply.Fail(results::ItemNotFound,
        QStringLiteral("Item %1 at version %2 cannot be in label %3.").arg(fileId).arg(version).arg(labelId));
}

void LabelItems(RequestContext& ctx, Reply& reply)
{
    const QString name = ctx.args.String();
    const QString comment = ctx.args.String();
    const int32_t count = ctx.args.Count();
    std::vector<std::pair<ItemRef, uint64_t>> targets;
    for (int32_t i = 0; i < count; ++i) {
        const ItemRef ref = ReadItemRef(ctx.args);
        const uint64_t version = ctx.args.Int64();
        ctx.args.Bool(); // the chosen version is a label
        ctx.args.Int64();
        targets.emplace_back(ref, version);
    }
    if (!RequireRepository(ctx, reply))
        return;
    // Trimming serves only this test; the name is stored with its spaces as sent.
    if (name.trimmed().isEmpty()) {
        reply.Fail(results::ServerError, QStringLiteral("A label needs a name."));
        return;
    }
    Repository& repo = ctx.repository;
    // The id and time are taken once, so all targets share them. A name already in use still gets
    // a new id, as labels are told apart by id. The two zeros are the item id and version, which
    // PutLabel fills in for each target.
    const LabelRecord like {repo.nextLabelId++, name, 0, 0, User(ctx), repo.NowTime(), comment};
    for (const auto& [ref, version] : targets)
        PutLabel(ctx, reply, like, ref, version);
}

void DeleteLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    if (!RequireRepository(ctx, reply) || !RequireLabel(ctx.repository, labelId, reply))
        return;
    // Only the records go. History entries written when the label was put on items remain.
    std::erase_if(ctx.repository.labels, [labelId](const LabelRecord& l) { return l.id == labelId; });
}

void RenameLabel(RequestContext& ctx, Reply& reply)
{
    const uint64_t labelId = ctx.args.Int64();
    const QString name = ctx.args.String();
    if (!RequireRepository(ctx, reply) || !RequireLabel(ctx.repository, labelId, reply))
        return;
    // Each record carries its own copy of the name, so all of them must change or the label would
    // show different names on different items. History texts keep the old name.
    for (LabelRecord& l : ctx.repository.labels)
        if (l.id == labelId)
            l.name = name;
}

} // namespace

// The handlers have internal linkage, so this table is the way to them from outside: a new one
// needs its entry here.
void RegisterLabelHandlers(DispatchTable& table)
{
    table[CmdItemLabels] = ItemLabels;
    table[CmdProjectByLabel] = ProjectByLabel;
    table[CmdAddToLabel] = AddToLabel;
    table[CmdRemoveFromLabel] = RemoveFromLabel;
    table[CmdChangeVersionInLabel] = ChangeVersionInLabel;
    table[CmdLabelItems] = LabelItems;
    table[CmdDeleteLabel] = DeleteLabel;
    table[CmdRenameLabel] = RenameLabel;
    table[CmdItemLabelsEx] = ItemLabelsEx;
}

} // namespace testserver
