// Add files: registers the files whose bodies came over the transfer connections, and creates the
// folders that are to become projects.
#include "tests/server/file_request_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

constexpr int32_t CmdAddFiles = 36;

// One row of the request. AddOne hands the row index, size and digest to ReceivedBody, which uses
// them to pick out the body that belongs to this row.
struct AddRecord
{
    int32_t rowIndex = 0;
    QString name;
    bool mergeable = true;
    QByteArray digest;
    uint64_t size = 0;
};

// "a/b" or "/a/b" below the project; every part must be a valid item name.
std::optional<QString> PathBelow(const QString& project, const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are dropped by the split, so "/a//b" gives a and b, while "" and "/" give no
    // parts and are refused rather than standing for the project itself.
    if (parts.isEmpty())
        return std::nullopt;
    QString path = project;
    for (const QString& part : parts) {
        if (!ValidItemName(part))
            return std::nullopt;
        path = JoinPath(path, part);
    }
    return path;
}

// The result for one file, reported to the client row by row. The defaults describe success, so a
// success needs only its id; an id of 0 means that nothing was added.
struct AddOutcome
{
    uint64_t id = 0;
    int32_t code = results::Completed;
    QString message = QStringLiteral("Completed");
};

// Checks one row and adds the file only after every check has passed, so a refused row leaves no
// item behind. Refusals come back as an outcome instead of failing the reply, which lets AddFiles
// carry on with the other rows.
AddOutcome AddOne(RequestContext& ctx, const QString& projectPath, const AddRecord& record, int32_t login,
    const QString& comment)
{
    Repository& repo = ctx.repository;
    const std::optional<QString> path = PathBelow(projectPath, record.name);
    if (!path)
        return {0, results::ServerError, QStringLiteral("%1 is not a valid file name.").arg(record.name)};
    // Parents aren't created here. For "a/b.txt", the project "a" must exist already or be among
    // the request's folders, which AddFiles creates first.
    const RepoItem* parent = repo.FindPath(ParentPath(*path));
    if (parent == nullptr || !parent->isProject)
        return {0, results::ItemNotFound, QStringLiteral("%1 does not exist.").arg(ParentPath(*path))};
    // This also catches a name repeated within one request: the first row adds the item and the
    // second is refused.
    if (repo.FindPath(*path) != nullptr)
        return {0, results::ServerError, QStringLiteral("An item named %1 exists already.").arg(*path)};
    QString refusal;
    const QByteArray* body
        = ReceivedBody(repo, login, record.rowIndex, record.size, record.digest, *path, refusal);
    if (body == nullptr)
        return {0, results::ServerError, refusal};
    const uint64_t id = repo.AddFile(*path, *body, ctx.connection.user, comment);
    repo.Find(id)->mergeable = record.mergeable;
    return {id};
}

void AddFiles(RequestContext& ctx, Reply& reply)
{
    const ItemRef projectRef = ReadItemRef(ctx.args);
    const QString comment = ctx.args.String();
    const int32_t login = ctx.args.Int32();
    const QStringList folders = ReadStringList(ctx.args);
    const int32_t count = ctx.args.Count();
    std::vector<AddRecord> records;
    for (int32_t i = 0; i < count; ++i) {
        AddRecord r;
        r.rowIndex = ctx.args.Int32();
        r.name = ctx.args.String();
        r.mergeable = ctx.args.Bool();
        r.digest = ctx.args.Bytes(16);
        r.size = ctx.args.Int64();
        ctx.args.Bytes(16); // the file's time: the server dates the version itself
        ctx.args.Bool(); // keyword flag: the client expands keywords itself
        records.push_back(r);
    }
    // This login number selects the received bodies that are used and later dropped, so it is
    // checked before anything is touched.
    if (!RequireOwnLogin(ctx, reply, login))
        return;
    const RepoItem* project = RequireResolved(ctx, reply, projectRef);
    if (project == nullptr)
        return;
    if (!project->isProject) {
        reply.Fail(results::ServerError, QStringLiteral("%1 is not a project.").arg(projectRef.path));
        return;
    }
    Repository& repo = ctx.repository;
    // From here on, the steps that change the repository work from this path and no longer need
    // the project pointer.
    const QString projectPath = repo.PathOf(project->id);
    // All folders are checked before the first is created, so one bad name refuses the request
    // with nothing changed. A folder that is already a project is accepted; only a file in its
    // place is an error.
    for (const QString& folder : folders) {
        const std::optional<QString> path = PathBelow(projectPath, folder);
        if (!path) {
            reply.Fail(results::ServerError, QStringLiteral("%1 is not a valid folder name.").arg(folder));
            return;
        }
        if (const RepoItem* existing = repo.FindPath(*path); existing != nullptr && !existing->isProject) {
            reply.Fail(results::ServerError, QStringLiteral("A file named %1 exists already.").arg(*path));
            return;
        }
    }
    // The result of PathBelow is used unchecked because the loop above has already returned for
    // any folder that gives none.
    for (const QString& folder : folders)
        repo.AddProject(*PathBelow(projectPath, folder), ctx.connection.user, comment);

    std::vector<AddOutcome> outcomes;
    std::vector<uint64_t> added;
    for (const AddRecord& record : records) {
        outcomes.push_back(AddOne(ctx, projectPath, record, login, comment));
        if (outcomes.back().id != 0)
            added.push_back(outcomes.back().id);
    }
    // Bodies are dropped only after the last row, as AddOne reads them from the repository. Those
    // of refused rows go too, so they have to be sent again for another try.
    DropReceived(repo, login);

    FieldWriter& w = reply.data;
    // Time and change number are read after the additions, so they reflect the state that includes
    // the new files.
    w.Time(repo.NowTime()).Int64(repo.CurrentChange());
    w.Int32(static_cast<int32_t>(added.size()));
    for (const uint64_t id : added)
        w.Int64(id);
    // There is one outcome per requested row, in request order, whereas the list before it holds
    // successes only. With three rows and the second refused, the client reads two ids, then three
    // outcomes, the middle one with id 0.
    w.Int32(static_cast<int32_t>(outcomes.size()));
    for (const AddOutcome& o : outcomes)
        w.Int64(o.id).Int32(o.code).String(o.message);
}

} // namespace

void RegisterAddHandlers(DispatchTable& table)
{
    table[CmdAddFiles] = AddFiles;
}

} // namespace testserver
