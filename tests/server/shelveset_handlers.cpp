// Listing and deleting shelvesets.
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

// Answers two requests on the shelvesets held in the repository: one writes them out with their
// items, the other removes one by id. Both work directly on repo.shelvesets, and the bodies
// themselves are not sent.
constexpr int32_t CmdShelvesets = 517;
constexpr int32_t CmdDeleteShelveset = 519;

// An empty user name lists every user's shelvesets. An item's record key is its position, from 1;
// its version is the one its shelved body was made from.
void Shelvesets(RequestContext& ctx, Reply& reply)
{
    const QString user = ctx.args.String();
    if (!RequireRepository(ctx, reply))
        return;
    const Repository& repo = ctx.repository;
    // Matches are collected first because their number goes out ahead of the entries.
    std::vector<const ShelvesetRecord*> listed;
    for (const ShelvesetRecord& s : repo.shelvesets)
        if (user.isEmpty() || s.user.compare(user, Qt::CaseInsensitive) == 0)
            listed.push_back(&s);
    FieldWriter& w = reply.data;
    w.Int32(static_cast<int32_t>(listed.size()));
    for (const ShelvesetRecord* s : listed) {
        w.Int32(s->id).String(s->user).String(s->name).String(s->comment).Time(s->date);
        w.Int32(static_cast<int32_t>(s->items.size()));
        // Unshelve takes the same keys back and uses key - 1 as the index, so the items must be
        // written in stored order.
        int32_t key = 1;
        for (const ShelvedItem& item : s->items) {
            w.Int32(key++).Int64(item.itemId).String(item.serverPath);
            w.Int64(item.version).Bool(false).Int64(0).Time(s->date);
        }
    }
}

void DeleteShelveset(RequestContext& ctx, Reply& reply)
{
    const uint64_t id = ctx.args.Int64();
    if (!RequireRepository(ctx, reply))
        return;
    // The stored id is widened instead of the requested one being narrowed, so a request for
    // 4294967297 does not match id 1.
    const auto removed = std::erase_if(ctx.repository.shelvesets,
        [id](const ShelvesetRecord& s) { return static_cast<uint64_t>(s.id) == id; });
    if (removed == 0)
        reply.Fail(results::ItemNotFound, QStringLiteral("Shelveset %1 does not exist.").arg(id));
}

} // namespace

void RegisterShelvesetHandlers(DispatchTable& table)
{
    table[CmdShelvesets] = Shelvesets;
    table[CmdDeleteShelveset] = DeleteShelveset;
}

} // namespace testserver
