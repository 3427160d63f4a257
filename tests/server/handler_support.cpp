/*
 * Turns the references in a request into repository items and turns items back into reply fields.
 * A handler typically reads an ItemRef, resolves it through RequireResolved, which has already
 * failed the reply when it returns null, and then writes lists or entries. The readers and writers
 * here fix the field order on the wire, so each must stay in step with the client. Nothing here
 * changes items except the digest cache kept inside a version.
 */
#include "tests/server/handler_support.h"

#include "tests/server/server_results.h"

#include <QCryptographicHash>

namespace testserver {

ItemRef ReadItemRef(FieldReader& args)
{
    ItemRef ref;
    ref.path = args.String();
    ref.id = args.Int64();
    ref.byId = args.Bool();
    return ref;
}

std::vector<ItemRef> ReadItemRefList(FieldReader& args)
{
    const int32_t count = args.Count();
    std::vector<ItemRef> refs;
    for (int32_t i = 0; i < count; ++i)
        refs.push_back(ReadItemRef(args));
    return refs;
}

QStringList ReadStringList(FieldReader& args)
{
    const int32_t count = args.Count();
    QStringList list;
    for (int32_t i = 0; i < count; ++i)
        list << args.String();
    return list;
}

void WriteStringList(FieldWriter& w, const QStringList& list)
{
    w.Int32(static_cast<int32_t>(list.size()));
    for (const QString& s : list)
        w.String(s);
}

const RepoItem* Resolve(const Repository& repo, const ItemRef& ref)
{
    if (!ref.byId)
        return repo.FindPath(ref.path);
    const RepoItem* item = repo.Find(ref.id);
    return item != nullptr && item->deletedChange == 0 ? item : nullptr;
}

// The const overload decides what counts as live; this one only looks the result up again by id to
// get a mutable pointer.
RepoItem* Resolve(Repository& repo, const ItemRef& ref)
{
    const RepoItem* item = Resolve(static_cast<const Repository&>(repo), ref);
    return item == nullptr ? nullptr : repo.Find(item->id);
}

RepoItem* ResolveDeleted(Repository& repo, const ItemRef& ref)
{
    const RepoItem* item = ref.byId ? repo.Find(ref.id) : repo.FindDeletedPath(ref.path);
    // A lookup by id can also return a live item, so the deletion mark is tested for both kinds of
    // reference.
    if (item == nullptr || item->deletedChange == 0)
        return nullptr;
    return repo.Find(item->id);
}

QString NotFoundText(const ItemRef& ref)
{
    return QStringLiteral("%1 does not exist.").arg(ref.path);
}

bool RequireItem(const RepoItem* item, const ItemRef& ref, Reply& reply)
{
    if (item != nullptr)
        return true;
    reply.Fail(results::ItemNotFound, NotFoundText(ref));
    return false;
}

RepoItem* RequireResolved(RequestContext& ctx, Reply& reply, const ItemRef& ref)
{
    if (!RequireRepository(ctx, reply))
        return nullptr;
    RepoItem* item = Resolve(ctx.repository, ref);
    return RequireItem(item, ref, reply) ? item : nullptr;
}

void AppendGroup(QStringList& groups, const QStringList& paths)
{
    // A single path means there is no other copy, so no group is written. Two paths such as
    // "$/a/x" and "$/b/x" become those two texts and an empty one that ends the group.
    if (paths.size() < 2)
        return;
    groups << paths << QString();
}

QStringList SharedCopyGroups(const Repository& repo, const std::vector<uint64_t>& itemIds)
{
    QStringList groups;
    for (uint64_t id : itemIds) {
        QStringList paths;
        for (uint64_t copy : repo.ShareGroupOf(id))
            paths << repo.PathOf(copy);
        AppendGroup(groups, paths);
    }
    return groups;
}

// Appends to out without clearing it and leaves out projectId itself; callers that want the
// project add it first.
void CollectItemIds(const Repository& repo, uint64_t projectId, bool recursive, std::vector<uint64_t>& out)
{
    for (const RepoItem* child : repo.ChildrenAt(projectId, repo.CurrentChange())) {
        out.push_back(child->id);
        if (child->isProject && recursive)
            CollectItemIds(repo, child->id, true, out);
    }
}

// The pointer leads into item.versions and is good only until that list changes.
const ItemVersion* VersionOf(const RepoItem& item, uint64_t version)
{
    for (const ItemVersion& v : item.versions)
        if (v.version == version)
            return &v;
    return nullptr;
}

QByteArray ContentDigest(const RepoItem& item, const QByteArray& body)
{
    // The zeros have the length of an MD5, so the digest field is 16 bytes for either kind of
    // item.
    return item.isProject ? QByteArray(16, '\0') : QCryptographicHash::hash(body, QCryptographicHash::Md5);
}

QByteArray ContentDigest(const RepoItem& item, const ItemVersion& version)
{
    // Comparing buffer address and size avoids reading the body. This works because digestedBody
    // shares the buffer: it keeps the address from being reused, and a write to body detaches it
    // to a new one. The test for an empty digest covers a version not digested yet.
    const bool digested = version.digestedBody.constData() == version.body.constData()
        && version.digestedBody.size() == version.body.size() && !version.digest.isEmpty();
    if (!digested) {
        version.digest = ContentDigest(item, version.body);
        version.digestedBody = version.body;
    }
    return version.digest;
}

// The first rule that applies wins: a pin hides check-outs, and a check-out hides sharing. With
// ann and bob both holding a file non-exclusively, ann gets CheckedOutBySeveralWithMe and a third
// user gets CheckedOutBySeveral.
int32_t LockStatus(const Repository& repo, const RepoItem& item, const QString& user)
{
    if (item.pinnedVersion != 0)
        return lock::Pinned;
    int holders = 0;
    bool mine = false;
    for (const CheckOutRecord& c : repo.checkOuts) {
        if (c.itemId != item.id)
            continue;
        const bool byUser = c.user.compare(user, Qt::CaseInsensitive) == 0;
        if (c.exclusive && !byUser)
            return lock::HeldByOther;
        ++holders;
        mine = mine || byUser;
    }
    if (holders > 1)
        return mine ? lock::CheckedOutBySeveralWithMe : lock::CheckedOutBySeveral;
    if (holders == 1)
        return mine ? lock::CheckedOutByMe : lock::CheckedOutByOther;
    // A share group that has shrunk to one item no longer counts as shared, hence the size test.
    if (item.type == lock::None && item.shareGroup != 0 && repo.ShareGroupOf(item.id).size() > 1)
        return lock::Shared;
    return item.type;
}

void WriteItemEntry(FieldWriter& w, const Repository& repo, const RepoItem& item, const ItemVersion& v,
    const QString& user, bool withCheckOut, int32_t firstFile, int32_t firstProject, int32_t next)
{
    w.Int64(item.id).Bool(item.itemFlag).String(item.name).Int64(v.change).Int64(item.value2);
    w.Int32(item.isProject ? lock::None : LockStatus(repo, item, user))
        .String(repo.CheckOutUsers(item.id))
        .Bool(FileTypeFlag(item));
    // A version has one date, which fills both time fields.
    w.Time(v.date).Time(v.date).Int64(static_cast<uint64_t>(v.body.size())).Bytes(ContentDigest(item, v));
    w.Int64(v.version);
    if (withCheckOut) {
        const CheckOutRecord* c = repo.CheckOutOf(item.id);
        w.String(c ? c->machine : QString()).String(c ? c->localPath : QString()).String(item.text);
    }
    w.Int32(firstFile).Int32(firstProject).Int32(next);
}

QString ParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "$/a" the slash is at 1 and the root keeps its slash; a path without a slash gives -1
    // and also yields the root. For "$/a/b" the slash is at 3, giving "$/a".
    if (slash <= 1)
        return QStringLiteral("$/");
    return path.left(slash);
}

QString LastName(const QString& path)
{
    // Without a slash the index is -1 + 1 = 0, so the whole text is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString JoinPath(const QString& project, const QString& name)
{
    // The root "$/" ends in a slash already, and a second one would spoil the path.
    return project.endsWith(QLatin1Char('/')) ? project + name : project + QLatin1Char('/') + name;
}

bool ValidItemName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace testserver
