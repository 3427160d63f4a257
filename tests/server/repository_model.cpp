/*
 * Keeps a tree of projects and files in memory, with their versions, history rows, shares and
 * check outs, and finds items by id, by path or as of a change. items_ holds the items, children_
 * indexes their ids by parent, and pathCache_ remembers resolved paths. A change to an item draws
 * a number with NextChange, and Record or AddHistory then uses that number, still in change_, to
 * give the projects above a version. Nothing may draw another number between those two steps.
 * Mutating calls throw std::invalid_argument on items they cannot handle, while lookups return
 * null, false or something empty.
 */
#include "tests/server/repository_model.h"

#include "tests/server/wire_codec.h"

#include <algorithm>
#include <stdexcept>

namespace testserver {

namespace {

// Yields the names below the root. Empty parts are dropped, so "$/a//b/" gives a and b, while "$"
// and "$/" both give an empty list, which callers take as the root.
QStringList SplitPath(const QString& path)
{
    if (!path.startsWith(QLatin1String("$/")) && path != QLatin1String("$"))
        throw std::invalid_argument("server paths start with $/");
    return path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

// Relies on versions standing in ascending order of change, so the last match is the newest. With
// versions from changes 3, 7 and 9, change 8 gives the one from 7 and change 2 gives null.
const ItemVersion* RepoItem::AtChange(uint64_t change) const
{
    const ItemVersion* found = nullptr;
    for (const ItemVersion& v : versions)
        if (v.change <= change)
            found = &v;
    return found;
}

// The root must be the first item made, because it takes the first id and the other methods know
// it as RootId. Its name keeps the slash, which PathOf allows for.
Repository::Repository()
{
    RepoItem root;
    root.id = nextId_++;
    root.isProject = true;
    root.name = QStringLiteral("$/");
    root.createdChange = NextChange();
    root.versions.push_back({1, root.createdChange, Now(), QStringLiteral("admin"), {}, {}});
    items_.emplace(root.id, root);
}

uint64_t Repository::Now() const
{
    // A clock_ other than 0 stops time at that value. Otherwise the offset shifts the system time;
    // a negative one still subtracts after the cast, since unsigned addition wraps around.
    return clock_ != 0 ? clock_ : CurrentFileTime() + static_cast<uint64_t>(clockOffset_);
}

// Asking for a project that exists returns its id and changes nothing. A live file at that path
// does not count, and AddItem then throws because the name is taken.
uint64_t Repository::AddProject(const QString& path, const QString& user, const QString& comment)
{
    if (const RepoItem* existing = FindPath(path); existing != nullptr && existing->isProject)
        return existing->id;
    return AddItem(path, true, {}, user, comment);
}

uint64_t Repository::AddFile(
    const QString& path, const QByteArray& body, const QString& user, const QString& comment)
{
    const uint64_t id = AddItem(path, false, body, user, comment);
    // Decided once from the first body; CheckIn does not look at it again.
    Find(id)->mergeable = LooksLikeText(body);
    return id;
}

// A zero byte within the first 8192 marks the body as binary. An empty body counts as text, and a
// zero byte further on goes unnoticed.
bool Repository::LooksLikeText(const QByteArray& body)
{
    constexpr qsizetype SniffedBytes = 8192;
    return !body.left(SniffedBytes).contains('\0');
}

// Missing parents are created on the way: for "$/a/b/c.txt" the name is c.txt and AddProject is
// asked for "$/a/b", which in turn asks for "$/a". Each project created so takes a change number
// of its own, lower than that of the item.
uint64_t Repository::AddItem(
    const QString& path, bool isProject, const QByteArray& body, const QString& user, const QString& comment)
{
    QStringList parts = SplitPath(path);
    if (parts.isEmpty())
        throw std::invalid_argument("the root exists already");
    const QString name = parts.takeLast();
    QString parentPath = QStringLiteral("$/") + parts.join(QLatin1Char('/'));
    const uint64_t parentId = parts.isEmpty() ? RootId : AddProject(parentPath, user);
    if (HasLiveChildNamed(parentId, name))
        throw std::invalid_argument("an item of that name exists already");

    RepoItem item;
    item.id = nextId_++;
    item.parentId = parentId;
    item.isProject = isProject;
    item.name = name;
    item.createdChange = NextChange();
    item.versions.push_back({1, item.createdChange, Now(), user, comment, body});
    LinkChild(item);
    items_.emplace(item.id, item);
    // Record comes first because it gives the parent its new version, which RecordInParent then
    // reads. With the parent at version 3, the item's row says 1 and the parent's row says 4.
    Record(item.id, 1, QStringLiteral("Created"), user, comment);
    RecordInParent(item.id, actions::Add, QStringLiteral("Added %1").arg(name), user, comment);
    return item.id;
}

uint64_t Repository::CheckIn(
    uint64_t fileId, const QByteArray& body, const QString& user, const QString& comment)
{
    RepoItem* item = Find(fileId);
    if (item == nullptr || item->isProject)
        throw std::invalid_argument("no such file");
    // Read before the push, since Latest() refers to the version being succeeded.
    const uint64_t version = item->Latest().version + 1;
    item->versions.push_back({version, NextChange(), Now(), user, comment, body});
    Record(fileId, version, QStringLiteral("Checked in"), user, comment);
    return version;
}

// Only marks the item. It stays in items_ and children_, so FindDeletedPath and listings at older
// changes still find it, and items below a deleted project get no mark of their own.
void Repository::Delete(uint64_t id, const QString& user)
{
    RepoItem* item = Find(id);
    if (item == nullptr || id == RootId)
        throw std::invalid_argument("cannot delete that item");
    item->deletedChange = NextChange();
    Record(id, item->Latest().version, QStringLiteral("Deleted"), user, {});
    RecordInParent(id, actions::Delete, QStringLiteral("Deleted %1").arg(item->name), user, {});
}

// The parent project's own row of a change to its items, at the version the change gave it.
void Repository::RecordInParent(uint64_t itemId, int32_t actionCode, const QString& actionText,
    const QString& user, const QString& comment)
{
    const RepoItem* parent = Find(Find(itemId)->parentId);
    // Pushed directly rather than through AddHistory, which would treat the row as a further
    // change.
    history.push_back({parent->id, parent->Latest().version, Now(), actionCode, actionText, user, comment});
}

// Walks from the given project up to the root and gives each one a version for this change.
void Repository::BumpProjects(
    uint64_t projectId, uint64_t change, const QString& user, const QString& comment)
{
    for (RepoItem* project = Find(projectId); project != nullptr; project = Find(project->parentId)) {
        // A project that already has a version for this change is skipped, so several rows
        // recorded under one change number raise it only once.
        if (project->Latest().change < change)
            project->versions.push_back({project->Latest().version + 1, change, Now(), user, comment, {}});
        if (project->id == RootId)
            break;
    }
}

void Repository::Record(
    uint64_t itemId, uint64_t version, const QString& action, const QString& user, const QString& comment)
{
    // Any action text other than the two below is filed as a check in.
    int32_t code = actions::CheckIn;
    if (action == QLatin1String("Created"))
        code = actions::Add;
    else if (action == QLatin1String("Deleted"))
        code = actions::Delete;
    AddHistory(itemId, version, code, action, user, comment);
}

// Rows for labels, and rows for ids that are no longer found, are kept in the history but raise no
// project.
void Repository::AddHistory(uint64_t itemId, uint64_t version, int32_t actionCode, const QString& actionText,
    const QString& user, const QString& comment)
{
    history.push_back({itemId, version, Now(), actionCode, actionText, user, comment});
    const RepoItem* item = Find(itemId);
    if (actionCode == actions::Label || item == nullptr)
        return;
    // A project changed itself (renamed, moved, branched) takes the version too.
    const bool ownChange = item->isProject && actionCode != actions::Add && actionCode != actions::Delete;
    BumpProjects(ownChange ? item->id : item->parentId, change_, user, comment);
}

// Adds the version but neither a history row nor versions for the projects above. A caller that
// wants those must call AddHistory before the next change number is drawn.
uint64_t Repository::AddVersion(
    uint64_t id, const QString& user, const QString& comment, const QByteArray& body)
{
    RepoItem* item = Find(id);
    if (item == nullptr)
        throw std::invalid_argument("no such item");
    const uint64_t version = item->Latest().version + 1;
    item->versions.push_back({version, NextChange(), Now(), user, comment, body});
    return version;
}

// The id asked for always comes first, even when it is unknown or deleted; the others are live
// members only. A shareGroup of 0 means not shared, so such items are not grouped together.
std::vector<uint64_t> Repository::ShareGroupOf(uint64_t id) const
{
    std::vector<uint64_t> out {id};
    const RepoItem* item = Find(id);
    if (item == nullptr || item->shareGroup == 0)
        return out;
    for (const auto& [otherId, other] : items_)
        if (otherId != id && other.shareGroup == item->shareGroup && other.deletedChange == 0)
            out.push_back(otherId);
    return out;
}

// Copies an item with its versions up to a change, then its children by calling itself. Without
// the recursive option the files directly inside a project are still copied, but its subprojects
// are left out.
uint64_t Repository::CopyInto(
    uint64_t id, uint64_t targetProjectId, const QString& name, const CopyOptions& options)
{
    RepoItem* source = Find(id);
    if (source == nullptr || Find(targetProjectId) == nullptr)
        throw std::invalid_argument("no such item");
    if (HasLiveChildNamed(targetProjectId, name))
        throw std::invalid_argument("an item of that name exists already");
    // Taken before NextChange below, so without a given change the copy reflects the state just
    // before it was made.
    const uint64_t asOf = options.asOfChange != 0 ? options.asOfChange : change_;
    // The source joins the group too; with only the copy in it, ShareGroupOf would not link the
    // two.
    if (options.share && source->shareGroup == 0)
        source->shareGroup = NewShareGroup();
    RepoItem copy = *source;
    copy.id = nextId_++;
    copy.parentId = targetProjectId;
    copy.name = name;
    copy.createdChange = NextChange();
    // The copy is live and unpinned even when its source is deleted or pinned.
    copy.deletedChange = 0;
    copy.shareGroup = options.share ? source->shareGroup : 0;
    copy.pinnedVersion = 0;
    // A copy is no branch of what the source was branched off until it is branched itself.
    copy.branchedFrom = 0;
    copy.branchVersion = 0;
    std::erase_if(copy.versions, [asOf](const ItemVersion& v) { return v.change > asOf; });
    // When all versions are newer than asOf the first one is kept, because Latest() needs at least
    // one.
    if (copy.versions.empty())
        copy.versions.push_back(source->versions.front());
    std::vector<const RepoItem*> children;
    for (const RepoItem* child : ChildrenAt(id, asOf))
        if (options.recursive || !child->isProject)
            children.push_back(child);
    // The id is saved because copy is moved into items_ before the children need it as their
    // parent.
    const uint64_t copyId = copy.id;
    LinkChild(copy);
    items_.emplace(copyId, std::move(copy));
    // No history row is written here, so the projects are raised directly, with the change number
    // the copy was created under.
    BumpProjects(targetProjectId, change_, QStringLiteral("admin"), {});
    for (const RepoItem* child : children)
        CopyInto(child->id, copyId, child->name, options);
    return copyId;
}

const RepoItem* Repository::Find(uint64_t id) const
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

RepoItem* Repository::Find(uint64_t id)
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

// Different spellings share one cache entry: "$/Docs/A.txt" and "$/docs//a.TXT" both become
// "$/docs/a.txt". A malformed path gives null instead of an exception.
const RepoItem* Repository::FindPath(const QString& path) const
{
    QStringList parts;
    try {
        parts = SplitPath(path);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    const QString key = (QStringLiteral("$/") + parts.join(QLatin1Char('/'))).toCaseFolded();
    if (const auto cached = pathCache_.find(key); cached != pathCache_.end()) {
        // Delete, Move and Purge do not touch the cache, so a cached id is checked against the
        // tree on each use; a stale entry is erased and the path walked anew.
        const RepoItem* item = Find(cached->second);
        if (item != nullptr && IsLivePath(*item, key))
            return item;
        pathCache_.erase(cached);
    }
    const RepoItem* found = WalkPath(parts);
    // Misses are not remembered, so an item added later is found at once.
    if (found != nullptr)
        pathCache_[key] = found->id;
    return found;
}

// One step per path part through the child index; among live children of one name the last by id.
const RepoItem* Repository::WalkPath(const QStringList& parts) const
{
    const RepoItem* at = Find(RootId);
    for (const QString& part : parts) {
        const RepoItem* next = nullptr;
        if (const auto kids = children_.find(at->id); kids != children_.end()) {
            for (const uint64_t id : kids->second) {
                const RepoItem* item = Find(id);
                if (item != nullptr && item->parentId == at->id && item->deletedChange == 0
                    && item->name.compare(part, Qt::CaseInsensitive) == 0)
                    next = item;
            }
        }
        if (next == nullptr)
            return nullptr;
        at = next;
    }
    return at;
}

// Whether item and every project above it are live and together spell foldedPath.
bool Repository::IsLivePath(const RepoItem& item, const QString& foldedPath) const
{
    for (const RepoItem* at = &item; at->id != RootId; at = Find(at->parentId)) {
        // The parent is looked up before the loop steps to it, so at never becomes null.
        if (at->deletedChange != 0 || Find(at->parentId) == nullptr)
            return false;
    }
    return PathOf(item.id).toCaseFolded() == foldedPath;
}

// The parent must be live, because it is resolved through FindPath; only the last part may be
// deleted. If several deleted items had that name, the one deleted last wins: of changes 12 and
// 20, the one from 20.
const RepoItem* Repository::FindDeletedPath(const QString& path) const
{
    QStringList parts;
    try {
        parts = SplitPath(path);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    if (parts.isEmpty())
        return nullptr;
    const QString name = parts.takeLast();
    const RepoItem* parent = FindPath(QStringLiteral("$/") + parts.join(QLatin1Char('/')));
    if (parent == nullptr)
        return nullptr;
    const RepoItem* found = nullptr;
    if (const auto kids = children_.find(parent->id); kids != children_.end()) {
        for (const uint64_t id : kids->second) {
            const RepoItem* item = Find(id);
            if (item != nullptr && item->parentId == parent->id && item->deletedChange != 0
                && item->name.compare(name, Qt::CaseInsensitive) == 0
                && (found == nullptr || item->deletedChange > found->deletedChange))
                found = item;
        }
    }
    return found;
}

// Removes the item and everything below it, deleted children included, without a change number or
// history row.
void Repository::Purge(uint64_t id)
{
    // The ids are copied first because each nested call erases its own id from the set being read.
    std::vector<uint64_t> children;
    if (const auto kids = children_.find(id); kids != children_.end()) {
        for (const uint64_t childId : kids->second) {
            const RepoItem* item = Find(childId);
            if (item != nullptr && item->parentId == id && childId != RootId)
                children.push_back(childId);
        }
    }
    for (uint64_t child : children)
        Purge(child);
    if (const RepoItem* item = Find(id); item != nullptr && id != RootId)
        children_[item->parentId].erase(id);
    children_.erase(id);
    items_.erase(id);
}

// Moves only the link in the tree. Version, history and change number are left to the caller.
void Repository::Move(uint64_t id, uint64_t newParentId)
{
    RepoItem* item = Find(id);
    if (item == nullptr || id == RootId || Find(newParentId) == nullptr)
        throw std::invalid_argument("cannot move that item");
    // Must run while parentId still names the old parent, or the id would stay in the old set.
    children_[item->parentId].erase(id);
    item->parentId = newParentId;
    LinkChild(*item);
}

// Includes deleted items. Being a copy, the list stays usable while the caller adds or purges
// items.
std::vector<uint64_t> Repository::ItemIds() const
{
    std::vector<uint64_t> ids;
    for (const auto& [id, item] : items_)
        ids.push_back(id);
    return ids;
}

// Builds the path from the root down. The root's name already ends in a slash, so a child gives
// "$/a" and its child "$/a/b". Deleted items still have a path, an unknown id gives an empty
// string.
QString Repository::PathOf(uint64_t id) const
{
    const RepoItem* item = Find(id);
    if (item == nullptr)
        return {};
    if (item->id == RootId)
        return item->name;
    const QString parent = PathOf(item->parentId);
    return parent + (parent.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + item->name;
}

// A scan without the listing's sort: imports add thousands of files to one project.
bool Repository::HasLiveChildNamed(uint64_t projectId, const QString& name) const
{
    const auto kids = children_.find(projectId);
    if (kids == children_.end())
        return false;
    for (const uint64_t id : kids->second) {
        const RepoItem* item = Find(id);
        if (item != nullptr && item->parentId == projectId && id != RootId && item->AliveAt(change_)
            && item->name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The change only decides which items were alive; parent and name are today's, so a moved item is
// listed under its present project. Projects come before files, each sorted by name without regard
// to case.
std::vector<const RepoItem*> Repository::ChildrenAt(uint64_t projectId, uint64_t change) const
{
    std::vector<const RepoItem*> out;
    if (const auto kids = children_.find(projectId); kids != children_.end()) {
        for (const uint64_t id : kids->second) {
            const RepoItem* item = Find(id);
            if (item != nullptr && item->parentId == projectId && id != RootId && item->AliveAt(change))
                out.push_back(item);
        }
    }
    std::sort(out.begin(), out.end(), [](const RepoItem* a, const RepoItem* b) {
        if (a->isProject != b->isProject)
            return a->isProject;
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// Case is ignored, so the record's name may differ from the one asked for; callers that store a
// name should take it from the record.
const UserAccount* Repository::FindUser(const QString& name) const
{
    for (const UserAccount& u : users)
        if (u.name.compare(name, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

const RepositoryRecord* Repository::FindRepository(const QString& name) const
{
    for (const RepositoryRecord& r : repositories)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QString Repository::CheckOutUsers(uint64_t itemId) const
{
    QStringList names;
    for (const CheckOutRecord& c : checkOuts)
        if (c.itemId == itemId)
            names << c.user;
    return names.join(QLatin1Char(','));
}

// With several users on one item this gives only the first record; CheckOutUsers lists them all.
const CheckOutRecord* Repository::CheckOutOf(uint64_t itemId) const
{
    for (const CheckOutRecord& c : checkOuts)
        if (c.itemId == itemId)
            return &c;
    return nullptr;
}

// The counter is shared by all logins, so a name is not handed out twice: after body7.kvb comes
// body8.kvb, even for another login. The body is filed under the login number and can be looked up
// only there.
QString Repository::OfferBody(int32_t loginNumber, const QByteArray& body)
{
    const QString name = QStringLiteral("body%1.kvb").arg(nextBodyName_++);
    transfers[loginNumber].offered[name] = body;
    return name;
}

} // namespace testserver
