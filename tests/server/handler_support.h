#pragma once

// Pieces the request handlers share: item references, path lists and the standard refusals.
#include "tests/server/request_context.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace testserver {

// An item named by its server path, or by its id when the id flag is set.
struct ItemRef
{
    QString path;
    uint64_t id = 0;
    bool byId = false;
};

ItemRef ReadItemRef(FieldReader& args);
std::vector<ItemRef> ReadItemRefList(FieldReader& args);
QStringList ReadStringList(FieldReader& args);
void WriteStringList(FieldWriter& w, const QStringList& list);

// The live item a reference names, or null.
const RepoItem* Resolve(const Repository& repo, const ItemRef& ref);
RepoItem* Resolve(Repository& repo, const ItemRef& ref);
// A deleted item a reference names, or null.
RepoItem* ResolveDeleted(Repository& repo, const ItemRef& ref);

// The live item a reference names, once the repository check has passed; otherwise the reply is
// failed as RequireRepository and RequireItem fail it, and the result is null.
RepoItem* RequireResolved(RequestContext& ctx, Reply& reply, const ItemRef& ref);

// Fails the reply with "... does not exist." and returns false when item is null.
bool RequireItem(const RepoItem* item, const ItemRef& ref, Reply& reply);
QString NotFoundText(const ItemRef& ref);

// The shared copies of the items, as the replies list them: per shared item its own path, then the
// paths of its other copies, then an empty text. Items that are not shared add nothing.
QStringList SharedCopyGroups(const Repository& repo, const std::vector<uint64_t>& itemIds);
// The same, from paths taken before a change (first of each group: the item worked on).
void AppendGroup(QStringList& groups, const QStringList& paths);

// The ids of the items in the project now, in listing order; with recursive, each sub-project's
// items follow it.
void CollectItemIds(const Repository& repo, uint64_t projectId, bool recursive, std::vector<uint64_t>& out);

// The version of the item with that number, or null.
const ItemVersion* VersionOf(const RepoItem& item, uint64_t version);

// The digest the replies carry for a version's body: MD5 for a file, zeros for a project.
QByteArray ContentDigest(const RepoItem& item, const QByteArray& body);
// The same for a version, digested once however often it is listed.
QByteArray ContentDigest(const RepoItem& item, const ItemVersion& version);

// The file type flag every reply carries: set for a text (mergeable) file, clear for a Binary file
// and for a project.
inline bool FileTypeFlag(const RepoItem& item)
{
    return !item.isProject && item.mergeable;
}

// Lock status values, which the client also takes as the file's icon kind: as seen by one user.
namespace lock {
inline constexpr int32_t None = 0;
inline constexpr int32_t Pinned = 1;
inline constexpr int32_t Shared = 2; // a plain file shared with another project, which can be branched
inline constexpr int32_t CheckedOutByMe = 3;
inline constexpr int32_t CheckedOutByOther = 4;
inline constexpr int32_t CheckedOutBySeveralWithMe = 5;
inline constexpr int32_t CheckedOutBySeveral = 6;
inline constexpr int32_t HeldByOther = 7; // checked out exclusively by another user
} // namespace lock

// The lock status of a file as the user sees it; a file nobody holds reports its own kind.
int32_t LockStatus(const Repository& repo, const RepoItem& item, const QString& user);

// One entry of an item list as the user sees it: the item as it stood at version v, the check-out
// machine, path and text when withCheckOut, then the tree indexes.
void WriteItemEntry(FieldWriter& w, const Repository& repo, const RepoItem& item, const ItemVersion& v,
    const QString& user, bool withCheckOut, int32_t firstFile, int32_t firstProject, int32_t next);

// The project path and the last name of a server path ("$/a/b" -> "$/a", "b").
QString ParentPath(const QString& path);
QString LastName(const QString& path);
QString JoinPath(const QString& project, const QString& name);

// A name the repository accepts for an item: not empty, no path separators.
bool ValidItemName(const QString& name);

} // namespace testserver
