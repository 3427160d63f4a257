// Histories of a file, of a project under a query, and of a project between two dates.
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

#include <algorithm>

namespace testserver {

namespace {

constexpr int32_t CmdFileHistory = 32;
constexpr int32_t CmdProjectHistory = 33;
constexpr int32_t CmdProjectHistoryByDate = 42;
// Applies when a request sends no action mask, as in ProjectHistoryByDate.
constexpr int32_t AllActions = 0xE49FF;
constexpr int MaxSortKeys = 16;

struct SortKey
{
    int32_t key = 2;
    bool ascending = false;
};

// The defaults let everything outside the action mask's concern through: empty lists and texts,
// and a bound of 0, do not filter. ProjectHistoryByDate relies on them, since it reads only the
// range.
struct Query
{
    QStringList users;
    QStringList extensions;
    QStringList substrings;
    int32_t actions = AllActions;
    bool nonEmptyComments = false;
    QString commentText;
    std::vector<SortKey> sort {{2, false}};
    uint64_t from = 0;
    uint64_t to = 0;
};

// Reads must follow the wire order exactly. A file history sends no extension or substring lists,
// so withNames must be false there or the later fields would be read from the wrong place.
void ReadFilters(FieldReader& args, Query& q, bool withNames)
{
    q.users = ReadStringList(args);
    if (withNames) {
        q.extensions = ReadStringList(args);
        q.substrings = ReadStringList(args);
    }
    q.actions = args.Int32();
    q.nonEmptyComments = args.Bool();
    q.commentText = args.String();
    const int32_t keys = args.Count();
    // Checked before the loop, so an excessive count ends the request without reading any keys.
    if (keys > MaxSortKeys)
        throw WireError("too many sort keys");
    // Removes the default key. A request with zero keys therefore keeps the order of repo.history.
    q.sort.clear();
    for (int32_t i = 0; i < keys; ++i) {
        const int32_t key = args.Int32();
        q.sort.push_back({key, args.Bool()});
    }
}

void ReadRange(FieldReader& args, Query& q)
{
    q.from = args.Time();
    q.to = args.Time();
    args.Int32(); // reserved
}

// Both pointers lead into the repository, so rows last only as long as its history and items stay
// unchanged; Answer uses them up within one call.
struct Row
{
    const HistoryRecord* record;
    const RepoItem* item;
};

// Different filters must all pass, while within one list a single match is enough. The cheap tests
// on the record come before the loops over names.
bool Matches(const Query& q, const Row& row)
{
    const HistoryRecord& h = *row.record;
    // A mask of 0 means no action filter; otherwise one shared bit is enough.
    if (q.actions != 0 && (h.actionCode & q.actions) == 0)
        return false;
    if (!q.users.isEmpty() && !q.users.contains(h.user, Qt::CaseInsensitive))
        return false;
    if (q.nonEmptyComments && h.comment.isEmpty())
        return false;
    if (!q.commentText.isEmpty() && !h.comment.contains(q.commentText, Qt::CaseInsensitive))
        return false;
    // Both bounds are inclusive, so a record dated exactly from or to is kept.
    if ((q.from != 0 && h.date < q.from) || (q.to != 0 && h.date > q.to))
        return false;
    const QString& name = row.item->name;
    // Projects skip the extension filter, so their own entries remain in a query for certain file
    // types. The substring filter below applies to them as well.
    if (!q.extensions.isEmpty() && !row.item->isProject) {
        bool any = false;
        // Dots are removed before one is put in front, so "cpp" and ".cpp" both look for names
        // ending in ".cpp".
        for (const QString& ext : q.extensions)
            any = any
                || name.endsWith(
                    QLatin1Char('.') + QString(ext).remove(QLatin1Char('.')), Qt::CaseInsensitive);
        if (!any)
            return false;
    }
    if (!q.substrings.isEmpty()) {
        bool any = false;
        for (const QString& part : q.substrings)
            any = any || name.contains(part, Qt::CaseInsensitive);
        if (!any)
            return false;
    }
    return true;
}

int Compare(const SortKey& key, const Row& a, const Row& b)
{
    // Comparing instead of subtracting keeps unsigned values from wrapping round.
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key.key) {
    case 0:
        return a.item->name.compare(b.item->name, Qt::CaseInsensitive);
    case 1:
        return a.record->user.compare(b.record->user, Qt::CaseInsensitive);
    case 3:
        return three(a.record->version, b.record->version);
    case 4:
        return three(a.record->actionCode, b.record->actionCode);
    // Key 2 and any number not listed above sort by date, so an unknown key is not an error.
    default:
        return three(a.record->date, b.record->date);
    }
}

// A label entry's key values are the label's id; any other entry's are the change of its version.
void WriteEntry(FieldWriter& w, const Repository& repo, const Row& row)
{
    const HistoryRecord& h = *row.record;
    const RepoItem& item = *row.item;
    const ItemVersion* v = nullptr;
    // A record can name a version the item does not hold. Then v stays null and the entry carries
    // zero dates, an empty body and, unless a label matches, a key of 0.
    for (const ItemVersion& candidate : item.versions)
        if (candidate.version == h.version)
            v = &candidate;
    uint64_t key = v ? v->change : 0;
    QString labelName;
    // The history record has no label id, so the label is found by item, version and date
    // together. A match replaces the change number as key and supplies the name.
    if (h.actionCode == actions::Label)
        for (const LabelRecord& l : repo.labels)
            if (l.itemId == item.id && l.version == h.version && l.date == h.date) {
                key = l.id;
                labelName = l.name;
            }
    const QByteArray body = v ? v->body : QByteArray();
    const QByteArray digest = ContentDigest(item, body);
    // The item by its full path, as every entry names it.
    w.Int64(item.id).String(repo.PathOf(item.id)).Time(v ? v->date : 0).Time(v ? v->date : 0);
    // A flag the client only keeps, then whether the item is a project.
    w.Int64(static_cast<uint64_t>(body.size())).Bytes(digest).Bool(false).Bool(item.isProject);
    w.Int64(key).Int64(h.version).Int64(key).Time(h.date).Int32(h.actionCode).String(h.actionText);
    w.String(h.user).String(labelName).String(h.comment).Bool(false);
}

void Answer(RequestContext& ctx, Reply& reply, const std::vector<uint64_t>& ids, const Query& q)
{
    const Repository& repo = ctx.repository;
    std::vector<Row> rows;
    // Records whose item can no longer be found are left out, so the count sent first has to come
    // from the collected rows.
    for (const HistoryRecord& h : repo.history)
        if (std::find(ids.begin(), ids.end(), h.itemId) != ids.end())
            if (const RepoItem* item = repo.Find(h.itemId); item != nullptr && Matches(q, {&h, item}))
                rows.push_back({&h, item});
    // The first key that differs decides, and its direction is applied there. Stability leaves
    // full ties in history order; with the default key, newer dates come first.
    std::stable_sort(rows.begin(), rows.end(), [&q](const Row& a, const Row& b) {
        for (const SortKey& key : q.sort)
            if (const int c = Compare(key, a, b); c != 0)
                return key.ascending ? c < 0 : c > 0;
        return false;
    });
    reply.data.Int32(static_cast<int32_t>(rows.size()));
    for (const Row& row : rows)
        WriteEntry(reply.data, repo, row);
}

void FileHistory(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    Query q;
    ReadFilters(ctx.args, q, false);
    ReadRange(ctx.args, q);
    const RepoItem* item = RequireResolved(ctx, reply, ref);
    if (item == nullptr)
        return;
    // The total number of versions goes ahead of the row count and does not depend on the filters.
    reply.data.Int32(static_cast<int32_t>(item->versions.size()));
    Answer(ctx, reply, {item->id}, q);
}

void ProjectHistory(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    const bool recursive = ctx.args.Bool();
    Query q;
    ReadFilters(ctx.args, q, true);
    ReadRange(ctx.args, q);
    const RepoItem* project = RequireResolved(ctx, reply, ref);
    if (project == nullptr)
        return;
    // The project's own id goes in first, so its own records are part of the answer beside those
    // of its items.
    std::vector<uint64_t> ids {project->id};
    CollectItemIds(ctx.repository, project->id, recursive, ids);
    Answer(ctx, reply, ids, q);
}

void ProjectHistoryByDate(RequestContext& ctx, Reply& reply)
{
    const ItemRef ref = ReadItemRef(ctx.args);
    Query q;
    ReadRange(ctx.args, q);
    const RepoItem* project = RequireResolved(ctx, reply, ref);
    if (project == nullptr)
        return;
    std::vector<uint64_t> ids {project->id};
    // This request has no recursive flag; sub-projects are included throughout.
    CollectItemIds(ctx.repository, project->id, true, ids);
    Answer(ctx, reply, ids, q);
}

} // namespace

void RegisterHistoryHandlers(DispatchTable& table)
{
    table[CmdFileHistory] = FileHistory;
    table[CmdProjectHistory] = ProjectHistory;
    table[CmdProjectHistoryByDate] = ProjectHistoryByDate;
}

} // namespace testserver
