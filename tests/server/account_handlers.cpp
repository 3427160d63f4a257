// The account and the repository as a whole: password, web projects, users, login log, web deploy
// and version comments.
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

namespace testserver {

namespace {

constexpr int32_t CmdChangePassword = 4;
constexpr int32_t CmdWebProjects = 34;
constexpr int32_t CmdAllUsers = 43;
constexpr int32_t CmdLoginLog = 121;
constexpr int32_t CmdDeploy = 514;
constexpr int32_t CmdSaveComment = 515;
constexpr int32_t DeployProgress = 46;

// The account is found by the connection's own user name, ignoring case, so the request carries
// only the new password and can't name another user's account.
void ChangePassword(RequestContext& ctx, Reply& reply)
{
    const QString password = ctx.args.String();
    if (!RequireLogin(ctx, reply))
        return;
    for (UserAccount& account : ctx.repository.users)
        if (account.name.compare(ctx.connection.user, Qt::CaseInsensitive) == 0) {
            account.password = password;
            // A new password also ends a pending forced change and restarts the count of days, so
            // all three fields have to be set together.
            account.mustChangePassword = false;
            account.passwordDays = PasswordDaysAfterChange;
            return;
        }
    // Reached only when no account in the repository matches the connection's user, so nothing has
    // been changed at this point.
    reply.Fail(results::BadLogin, QStringLiteral("Unknown user %1.").arg(ctx.connection.user));
}

void WebProjects(RequestContext& ctx, Reply& reply)
{
    if (!RequireRepository(ctx, reply))
        return;
    FieldWriter& w = reply.data;
    // The row count goes first, and each row is then four fields in a fixed order. An empty list
    // is still a valid answer: a count of 0 and no rows.
    w.Int32(static_cast<int32_t>(ctx.repository.webProjects.size()));
    for (const WebProjectRecord& p : ctx.repository.webProjects)
        w.String(p.projectPath).Bool(p.firstFlag).String(p.deployText).Bool(p.secondFlag);
}

void AllUsers(RequestContext& ctx, Reply& reply)
{
    if (!RequireRepository(ctx, reply))
        return;
    // Only the names are copied out; the passwords and other fields of the accounts stay out of
    // the reply.
    QStringList names;
    for (const UserAccount& account : ctx.repository.users)
        names << account.name;
    WriteStringList(reply.data, names);
}

void LoginLog(RequestContext& ctx, Reply& reply)
{
    if (!RequireLogin(ctx, reply))
        return;
    // The matching records are gathered before anything is written, because their count has to
    // precede them. The pointers refer into the repository's log, so the log must not change until
    // the loop below is done.
    std::vector<const LoginLogRecord*> mine;
    for (const LoginLogRecord& r : ctx.repository.loginLog)
        if (r.user.compare(ctx.connection.user, Qt::CaseInsensitive) == 0)
            mine.push_back(&r);
    FieldWriter& w = reply.data;
    w.Int32(static_cast<int32_t>(mine.size()));
    for (const LoginLogRecord* r : mine)
        w.Bool(r->successful).Int32(r->clientType).String(r->fromIp).String(r->dns).Time(r->time);
}

// Builds one progress message: the progress code, the number of lines, then a flag and a text for
// each. A single line {0, "Deploying a"} becomes 46, 1, 0, "Deploying a". Deploy uses flag 0 for a
// file it found and 1 for one it didn't.
QByteArray ProgressBody(const std::vector<std::pair<int32_t, QString>>& lines)
{
    FieldWriter w;
    w.Int32(DeployProgress).Int32(static_cast<int32_t>(lines.size()));
    for (const auto& [flag, text] : lines)
        w.Int32(flag).String(text);
    return w.Data();
}

// One progress message per file, then the final reply with a summary line. The FTP login is taken
// as given; a real server would use it for the upload.
void Deploy(RequestContext& ctx, Reply& reply)
{
    const QString projectPath = ctx.args.String();
    const QString deployText = ctx.args.String();
    // Paths and ids arrive as two separate lists that belong together by position: ids[i] goes
    // with paths[i].
    const QStringList paths = ReadStringList(ctx.args);
    const int32_t idCount = ctx.args.Count();
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < idCount; ++i)
        ids.push_back(ctx.args.Int64());
    ctx.args.Bool(); // anonymous
    ctx.args.String(); // FTP user
    ctx.args.String(); // FTP password
    ctx.args.Bool(); // make writable
    // The loop below indexes ids by the position in paths, so two paths with one id would read
    // past the end of ids.
    if (ids.size() != static_cast<size_t>(paths.size()))
        throw WireError("deploy lists of different lengths");
    if (!RequireRepository(ctx, reply))
        return;
    // Path and deploy text must match within the same record; a path from one project with the
    // text of another is refused.
    bool known = false;
    for (const WebProjectRecord& p : ctx.repository.webProjects)
        known = known
            || (p.projectPath.compare(projectPath, Qt::CaseInsensitive) == 0
                && p.deployText.compare(deployText, Qt::CaseInsensitive) == 0);
    if (!known) {
        reply.Fail(results::ItemNotFound, QStringLiteral("%1 is not a web project.").arg(projectPath));
        return;
    }
    int deployed = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // An id of 0 makes the last value false, leaving the path as the only usable part of the
        // reference.
        const ItemRef ref {paths[i], ids[static_cast<size_t>(i)], ids[static_cast<size_t>(i)] != 0};
        // A file that can't be resolved is reported and skipped without ending the deployment.
        // With three paths, one of them unknown, the client gets three progress messages and a
        // summary that counts 2.
        if (Resolve(ctx.repository, ref) == nullptr) {
            reply.leadingBodies.push_back(ProgressBody({{1, NotFoundText(ref)}}));
            continue;
        }
        ++deployed;
        reply.leadingBodies.push_back(ProgressBody({{0, QStringLiteral("Deploying %1").arg(paths[i])}}));
    }
    // The summary is laid out like the lines of a progress message: one line, flag 0, then the
    // text. It is sent even if no file was found, and then counts 0.
    reply.data.Int32(1).Int32(0).String(
        QStringLiteral("%1 file(s) deployed to %2").arg(deployed).arg(deployText));
}

// The version key is the repository-wide change number at which the version was made.
void SaveComment(RequestContext& ctx, Reply& reply)
{
    const uint64_t key = ctx.args.Int64();
    const QString comment = ctx.args.String();
    if (!RequireRepository(ctx, reply))
        return;
    Repository& repo = ctx.repository;
    // One change gives versions to the item and to the projects above it: the comment is the change's.
    bool found = false;
    // The search goes on after a match, since the same change number can appear on several items.
    for (uint64_t id : repo.ItemIds()) {
        RepoItem* item = repo.Find(id);
        for (ItemVersion& v : item->versions) {
            if (v.change != key)
                continue;
            found = true;
            v.comment = comment;
            // History keeps its own copy of the comment, so it is updated along with the version.
            // Label records for the same version are passed over and keep the text they have.
            for (HistoryRecord& h : repo.history)
                if (h.itemId == id && h.version == v.version && h.actionCode != actions::Label)
                    h.comment = comment;
        }
    }
    if (!found)
        reply.Fail(results::VersionNotFound, QStringLiteral("Version key %1 does not exist.").arg(key));
}

} // namespace

void RegisterAccountHandlers(DispatchTable& table)
{
    table[CmdChangePassword] = ChangePassword;
    table[CmdWebProjects] = WebProjects;
    table[CmdAllUsers] = AllUsers;
    table[CmdLoginLog] = LoginLog;
    table[CmdDeploy] = Deploy;
    table[CmdSaveComment] = SaveComment;
}

} // namespace testserver
