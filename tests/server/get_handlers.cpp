// Get files: the bodies of files at requested versions, offered for the transfer connections.
#include "tests/server/file_request_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

constexpr int32_t CmdGetFiles = 35;

struct GetRow
{
    QString path;
    uint64_t id = 0;
    uint64_t version = 0;
};

// A row names its file by path; an id that names a live file wins (the path may be outdated). A
// deleted file is still there at its versions (a label or a project version may hold one), when the row
// names it by id and version.
const RepoItem* FindFile(const Repository& repo, const GetRow& row)
{
    if (row.id != 0)
        if (const RepoItem* item = repo.Find(row.id);
            item != nullptr && (item->deletedChange == 0 || row.version != 0))
            return item;
    return repo.FindPath(row.path);
}

void WriteRefused(FieldWriter& w, uint64_t version, int32_t code, const QString& message)
{
    w.String({}).Int64(0).Int64(version).Time(0).Time(0).Int32(code).String(message);
}

// Version 0 asks for the latest version, or the pinned one of a pinned file.
void GetFiles(RequestContext& ctx, Reply& reply)
{
    const int32_t login = ctx.args.Int32();
    const int32_t count = ctx.args.Count();
    std::vector<GetRow> rows;
    for (int32_t i = 0; i < count; ++i) {
        GetRow row;
        row.path = ctx.args.String();
        row.id = ctx.args.Int64();
        row.version = ctx.args.Int64();
        ctx.args.Int32(); // row index: the rows are answered in request order
        rows.push_back(row);
    }
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    Repository& repo = ctx.repository;
    repo.transfers[login].offered.clear();
    FieldWriter& w = reply.data;
    for (const GetRow& row : rows) {
        const RepoItem* item = FindFile(repo, row);
        if (item == nullptr) {
            WriteRefused(
                w, row.version, results::ItemNotFound, QStringLiteral("%1 does not exist.").arg(row.path));
            continue;
        }
        if (item->isProject) {
            WriteRefused(w, row.version, results::ServerError, NotAFileText(row.path));
            continue;
        }
        const uint64_t wanted = row.version != 0 ? row.version : item->pinnedVersion;
        const ItemVersion* v = wanted != 0 ? VersionOf(*item, wanted) : &item->Latest();
        if (v == nullptr) {
            WriteRefused(w, row.version, results::VersionNotFound,
                QStringLiteral("Version %1 of %2 does not exist.").arg(wanted).arg(row.path));
            continue;
        }
        w.String(repo.OfferBody(login, v->body)).Int64(static_cast<uint64_t>(v->body.size()));
        w.Int64(v->version).Time(v->date).Time(v->date);
        w.Int32(results::Completed).String(QStringLiteral("Completed"));
    }
    ctx.connection.awaitingClose = CmdGetFiles;
}

// The client has fetched what it could; it waits for no answer.
void CloseGetFiles(RequestContext& ctx, Reply& reply)
{
    ctx.repository.transfers[ctx.connection.loginNumber].offered.clear();
    reply.silent = true;
}

} // namespace

void RegisterGetHandlers(DispatchTable& table)
{
    table[CmdGetFiles] = GetFiles;
    table[ClosingOf(CmdGetFiles)] = CloseGetFiles;
}

} // namespace testserver
