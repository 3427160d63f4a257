#include "tests/model/model_world.h"

#include "operations/merge_backups.h"
#include "operations/operation_client.h"
#include "tests/server/sample_repository.h"
#include "tests/support/sync_recorder.h"
#include "workspace/client_options.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

namespace model {

namespace {

const QString kProject = QStringLiteral("$/Sample");
constexpr int kInitialLines = 6;
// The transfer line of a check out that comes with the server's answer, before any body.
constexpr int kCheckOutAnswerLine = 2;

bool IsTag(const QByteArray& line)
{
    static const QRegularExpression tag(QStringLiteral("^[a-z0-9]+:[0-9]+$"));
    // A tag is short: a long line (a large file's) is none, and needs no copy to say so.
    if (line.size() > 64)
        return false;
    return tag.match(QString::fromLatin1(line)).hasMatch();
}

QByteArray Joined(const QList<QByteArray>& lines, bool crlf = false, bool finalNewline = true)
{
    QByteArray body;
    for (const QByteArray& line : lines)
        body += line + (crlf ? "\r\n" : "\n");
    if (!finalNewline && !body.isEmpty())
        body.chop(crlf ? 2 : 1);
    return body;
}

bool Writable(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & 0200);
}

// Moves the file's modification time on, as an editor's save does, far enough that a compare by
// time always sees the change.
void TouchLater(const QString& path)
{
    struct stat st
    { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 2;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// A question the client asked, as the session logged it: its kind is the prompt seam's method, and
// program the merge program's last run when it was asked (for "merge-completed", the run asked of).
// The text is for the log only.
struct Question
{
    QString label;
    QString kind;
    int answer = 0;
    bool applyToAll = false;
    int program = 0;
    QString text;
};

std::vector<Question> TakeQuestions(const QString& path)
{
    std::vector<Question> out;
    for (const QByteArray& line : ReadFile(path).split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() < 6)
            continue;
        out.push_back({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), parts[2].toInt(),
            parts[3] == "1", parts[4].toInt(),
            QString::fromUtf8(parts[5]).replace(QStringLiteral("\\n"), QStringLiteral("\n"))});
    }
    QFile::remove(path);
    return out;
}

} // namespace

QList<QByteArray> Lines(const QByteArray& body)
{
    QList<QByteArray> lines = body.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

LineSet Minus(const LineSet& a, const LineSet& b)
{
    LineSet out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

QByteArray ReadFile(const QString& path, bool* exists)
{
    QFile file(path);
    const bool open = file.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    return open ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void Add(LineSet& to, const LineSet& from)
{
    to.insert(from.begin(), from.end());
}

QString Listed(const LineSet& lines)
{
    QStringList out;
    for (const QByteArray& line : lines)
        out << QString::fromLatin1(line);
    return out.join(u' ');
}

LineSet TaggedLines(const QByteArray& body)
{
    LineSet out;
    for (const QByteArray& line : Lines(body))
        if (IsTag(line))
            out.insert(line);
    return out;
}

World::World(uint64_t seed, const RunShape& shape)
    : m_seed(seed)
    , m_shape(shape)
    , m_binaryFile(shape.binaryFile ? shape.files - 1 : -1)
{
    if (!m_root.isValid())
        return;
    // The client's data folder is the process's (the client finds it once); each run starts with
    // no merge backups, so that lines of an earlier run's backups count for nothing.
    if (const QString backups = MergeBackups::Folder(); !backups.isEmpty())
        QDir(backups).removeRecursively();
    static const char* const users[] = {"admin", "alice", "bob"};
    static const char* const passwords[] = {"admin", "wonderland", "builder"};
    for (int i = 0; i < shape.clients; ++i) {
        const int user = (i == 2 && shape.secondClientOfOneUser) ? 0 : i;
        ClientSpec spec;
        spec.user = QLatin1StringView(users[user]);
        spec.password = QLatin1StringView(passwords[user]);
        spec.label = i == 2 && shape.secondClientOfOneUser ? QStringLiteral("admintwo") : spec.user;
        spec.home = m_root.filePath(QStringLiteral("client-") + spec.label);
        if (shape.binaryFile || shape.largeFile) {
            spec.connectionType = 2;
            spec.deltaTransfer = true;
        }
        spec.otherProject = shape.share;
        m_specs.push_back(spec);
    }
    // One program stands in for the user's merge program: it notes that it started, keeps the files
    // it was given, merges as the step says (the file "merge-kind" names the way) and keeps the
    // result it made, which is what the user saw and answers the client's question about. Its union
    // takes a line once whatever its line end.
    const QByteArray starts = QFile::encodeName(m_root.filePath(QStringLiteral("program-starts")));
    QDir(m_root.path()).mkdir(QStringLiteral("merge-inputs"));
    const QByteArray inputs = QFile::encodeName(m_root.filePath(QStringLiteral("merge-inputs")));
    const QByteArray killFlag = QFile::encodeName(m_root.filePath(QStringLiteral("kill-in-program")));
    const QByteArray kind = QFile::encodeName(m_root.filePath(QStringLiteral("merge-kind")));
    // Runs of two clients stepping together take turns (their numbers and inputs stay apart).
    const QByteArray lock = QFile::encodeName(m_root.filePath(QStringLiteral("program-lock")));
    const QByteArray script = "#!/bin/sh\nPATH=/usr/local/bin:/usr/bin:/bin\nexec 9>>'" + lock
        + "'\nflock 9\necho started >> '" + starts + "'\nn=$(wc -l < '" + starts + "')\ncp \"$1\" '" + inputs
        + "'/$n-base\ncp \"$2\" '" + inputs + "'/$n-theirs\ncp \"$3\" '" + inputs
        + "'/$n-yours\necho \"$3\" > '" + inputs + "'/$n-copy\n[ -f '" + killFlag
        + "' ] && kill -9 $PPID\n"
        // Started in automatic mode: merges by itself, and where nothing conflicts writes the result
        // and exits without its window; else the user merges in it as the step says.
        + "if [ -n \"$KEYSTEAD_MODEL_AUTOMATIC\" ]; then\n  echo automatic > '" + inputs
        + "'/$n-automatic\n  if diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\"; then echo clean >> '" + inputs
        + "'/$n-automatic; cp \"$4\" '" + inputs + "'/$n-result; exit 0; fi\nfi\ncase $(cat '" + kind
        + "') in\n" + "union) awk '{ k = $0; sub(/\\r$/, \"\", k) } !seen[k]++' \"$2\" \"$3\" > \"$4\" ;;\n"
        + "self-merging) diff3 -m \"$3\" \"$1\" \"$2\" > \"$4\" ;;\n" + "takes-mine) cp \"$3\" \"$4\" ;;\n"
        + "takes-theirs) cp \"$2\" \"$4\" ;;\n" + "*) exit 1 ;;\nesac\ncp \"$4\" '" + inputs
        + "'/$n-result\nexit 0\n";
    const QString program = m_root.filePath(QStringLiteral("merge-program"));
    WriteFile(program, script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The same program under a name the client knows, which it gives its own arguments (the output
    // file, and --auto for its automatic mode) and the files base, theirs, yours last.
    QDir(m_root.path()).mkdir(QStringLiteral("known"));
    const QString known = m_root.filePath(QStringLiteral("known/kdiff3"));
    WriteFile(known,
        "#!/bin/sh\nautomatic=\nout=\nwhile [ $# -gt 3 ]; do\n  case \"$1\" in\n    --auto) automatic=1; "
        "shift ;;\n    --output) out=$2; shift 2 ;;\n    --L1|--L2|--L3) shift 2 ;;\n    *) shift ;;\n  "
        "esac\ndone\nKEYSTEAD_MODEL_AUTOMATIC=$automatic exec '"
            + QFile::encodeName(program) + "' \"$1\" \"$2\" \"$3\" \"$out\"\n");
    QFile::setPermissions(known, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Killed clients run in processes forked before the server's threads start.
    StartLauncher();

    testserver::ServerOptions options;
    options.port = 0;
    m_server = std::make_unique<testserver::TestServer>(options);
    m_server->EditRepository([&](testserver::Repository& repo) {
        repo.SetClockOffset(int64_t {shape.clockOffsetSeconds} * 10'000'000);
        testserver::LoadSampleAccounts(repo);
        testserver::UserAccount bob = repo.users.front();
        bob.name = QStringLiteral("bob");
        bob.password = QStringLiteral("builder");
        repo.users.push_back(bob);
        for (int f = 0; f < shape.files; ++f) {
            QList<QByteArray> lines;
            for (int n = 1; n <= kInitialLines; ++n)
                lines << QByteArray("init") + QByteArray::number(f) + ':' + QByteArray::number(n);
            repo.AddFile(kProject + u'/' + FileName(f),
                Joined(KindLines(f, lines), shape.lineEnds && f == 0, !(shape.lineEnds && f == 1)));
        }
        MarkKinds(repo);
        if (shape.projectRoads)
            repo.AddFile(kProject + u'/' + kSubProjectFile, kSubProjectBody);
        if (shape.share)
            repo.AddProject(QStringLiteral("$/Other"));
    });
    m_server->Start();
    for (const ClientSpec& spec : m_specs) {
        ClientModel model;
        model.client = std::make_unique<ModelClient>(spec, m_root.filePath(QStringLiteral("questions")));
        ConfigureProgram(*model.client, (shape.onConflictOnly >> m_clients.size()) & 1,
            (shape.noProgram >> m_clients.size()) & 1, (shape.automaticProgram >> m_clients.size()) & 1);
        QString why;
        if (!model.client->Start(m_server->Port(), why)) {
            m_failure = QStringLiteral("client %1 did not start: %2").arg(spec.label, why);
            return;
        }
        m_clients.push_back(std::move(model));
    }
    m_ready = true;
}

World::~World()
{
    m_clients.clear();
    if (m_server)
        m_server->Stop();
}

World::Before World::TakeBefore(int client)
{
    ClientModel& model = m_clients[static_cast<size_t>(client)];
    Before before;
    for (int f = 0; f < m_shape.files; ++f) {
        const auto versions = Versions(f);
        before.server.push_back(TaggedLines(versions.back().second));
        before.newest.push_back(versions.back().first);
        before.copy.push_back(ReadFile(model.client->WorkPath(FileName(f))));
        before.newestAncestry.push_back(AncestryOf(f, versions.back().first, versions.back().second));
        before.checkedOutHere.push_back(CheckedOutHere(client, f));
        const QString copyPath = model.client->WorkPath(FileName(f));
        before.readOnly.push_back(QFileInfo(copyPath).isFile() && !Writable(copyPath));
    }
    for (int f = 0; f < m_shape.files; ++f)
        for (const QString& name : NamesOf(f))
            before.named[model.client->WorkPath(name)] = ReadFile(model.client->WorkPath(name));
    for (int f = 0; f < m_shape.files; ++f) {
        before.lineage.push_back(model.lineage[f]);
        Add(before.lineage.back(), TaggedLines(before.copy[static_cast<size_t>(f)]));
    }
    before.programStarts = ProgramStarts();
    return before;
}

void World::StartLauncher()
{
    m_launcher.Start([this](uint16_t port) { return ChildRun(port); });
}

// In the forked child: the planned client and action, started from what is on disk.
int World::ChildRun(uint16_t port)
{
    // Of clients stepping together, each has its own plan and question log, and starts its step once
    // both are logged in.
    const int slot = CheckInLauncher::Slot();
    const QString suffix = slot < 0 ? QString() : QStringLiteral("-%1").arg(slot);
    const QList<QByteArray> plan = ReadFile(m_root.filePath(QStringLiteral("plan") + suffix)).split('\n');
    if (plan.size() < 2)
        return 2;
    const int index = plan[0].toInt();
    const Action action = Action::Parse(plan[1]);
    ModelClient client(
        m_specs[static_cast<size_t>(index)], m_root.filePath(QStringLiteral("questions") + suffix));
    QString why;
    if (!client.Start(port, why))
        return 3;
    if (slot >= 0)
        AwaitPartner(m_root.filePath(QStringLiteral("ready-")), slot, plan.size() > 2 ? plan[2].toInt() : 0);
    std::optional<BeforeRenameHook> hook;
    if (action.killAtRename > 0 || action.killAtCopyReplacement > 0) {
        const QFileInfo copy(client.WorkPath(action.name));
        const QString copyPath = QFileInfo(copy.absolutePath()).canonicalFilePath() + u'/' + copy.fileName();
        hook.emplace([renamesToLive = action.killAtRename, atCopy = action.killAtCopyReplacement, copyPath,
                         copyReplaced = false](const QString&, const QString& to) mutable {
            if (copyReplaced || --renamesToLive == 0)
                ::raise(SIGKILL);
            if (atCopy != 0 && to == copyPath) {
                if (atCopy == 1)
                    ::raise(SIGKILL);
                copyReplaced = true;
            }
        });
    }
    // The harness's own log of the questions is no write of the client's.
    const QString questions
        = QFileInfo(m_root.path()).canonicalFilePath() + QStringLiteral("/questions") + suffix;
    std::optional<BeforeWriteHook> writes;
    if (action.killAtWrite > 0)
        writes.emplace([writesToLive = action.killAtWrite, questions](
                           BeforeWriteHook::Call, const QString& path) mutable {
            if (path != questions && --writesToLive == 0)
                ::raise(SIGKILL);
        });
    const Outcome outcome = client.Run(action);
    if (slot >= 0)
        WriteOutcome(m_root.filePath(QStringLiteral("outcome") + suffix), outcome);
    return outcome.Completed() ? 0 : 1;
}

QString World::FileName(int file) const
{
    const auto renamed = m_renamed.find(file);
    return renamed != m_renamed.end() ? renamed->second : NamesOf(file).front();
}

uint64_t World::ItemId(int file)
{
    uint64_t id = 0;
    m_server->EditRepository([&](testserver::Repository& repo) {
        if (const testserver::RepoItem* item = repo.FindPath(kProject + u'/' + FileName(file)))
            id = item->id;
    });
    return id;
}

std::vector<std::pair<uint64_t, QByteArray>> World::Versions(int file)
{
    std::vector<std::pair<uint64_t, QByteArray>> out;
    m_server->EditRepository([&](testserver::Repository& repo) {
        if (const testserver::RepoItem* item = repo.FindPath(kProject + u'/' + FileName(file)))
            for (const testserver::ItemVersion& v : item->versions)
                out.emplace_back(v.version, v.body);
    });
    return out;
}

bool World::HoldsVersion(const QByteArray& bytes, int file, uint64_t version)
{
    for (const auto& [number, body] : Versions(file))
        if (number == version)
            return body == bytes;
    return false;
}

bool World::CheckedOutHere(int client, int file)
{
    const ClientModel& model = m_clients[static_cast<size_t>(client)];
    const uint64_t id = ItemId(file);
    const QString path = model.client->WorkPath(FileName(file));
    bool found = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::CheckOutRecord& c : repo.checkOuts)
            found = found
                || (c.itemId == id && c.localPath == path
                    && c.user.compare(model.client->Spec().user, Qt::CaseInsensitive) == 0);
    });
    return found;
}

// The copy is the user's to change and check in: a writable one, or one the client shows checked out
// to them though it left it read-only (a Cancel stopped the body of the check out, or the client
// died before it made the copy writable), whose flag the user clears as their editor asks.
bool World::Editable(int client, int file)
{
    const QString path = m_clients[static_cast<size_t>(client)].client->WorkPath(FileName(file));
    return Writable(path) || (QFileInfo(path).isFile() && CheckedOutHere(client, file));
}

// The check out of the step is to bring the newest version over a copy that holds other bytes: one
// left read-only, or one the user has the check out replace (Prepare's choice), of a file not
// checked out here already.
bool World::ReplacesOtherVersion(const Step& step)
{
    const QString path = m_clients[static_cast<size_t>(step.client)].client->WorkPath(FileName(step.file));
    bool exists = false;
    const QByteArray copy = ReadFile(path, &exists);
    return exists && copy != Newest(step.file) && (!Writable(path) || step.a % 2 == 1)
        && !CheckedOutHere(step.client, step.file);
}

QByteArray World::Newest(int file)
{
    const auto versions = Versions(file);
    return versions.empty() ? QByteArray() : versions.back().second;
}

// An unshelve brings what the user shelved from any of their clients: the lines another client of
// the user wrote that it put into this client's copies are this client's to keep from here on (the
// shelveset may be gone with the unshelve, and the other client's copy may change).
void World::TakeOverUnshelvedLines(const Step& step, const Before& before)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    for (int f = 0; f < m_shape.files; ++f) {
        const LineSet arrived = Minus(TaggedLines(ReadFile(model.client->WorkPath(FileName(f)))),
            TaggedLines(before.copy[static_cast<size_t>(f)]));
        for (ClientModel& other : m_clients) {
            if (&other == &model || !SameUser(other, model))
                continue;
            for (const QByteArray& line : arrived)
                if (other.intent.erase(line) > 0)
                    model.intent.insert(line);
        }
    }
}

bool World::SameUser(const ClientModel& a, const ClientModel& b)
{
    return a.client->Spec().user.compare(b.client->Spec().user, Qt::CaseInsensitive) == 0;
}

LineSet World::ShelvedLines(const QString& user)
{
    LineSet out;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::ShelvesetRecord& s : repo.shelvesets)
            if (m_shelvedRemovals.contains(s.id) && s.user.compare(user, Qt::CaseInsensitive) == 0)
                for (const testserver::ShelvedItem& item : s.items)
                    Add(out, TaggedLines(item.body));
    });
    return out;
}

std::vector<World::ProgramRun> World::ProgramRunsAfter(int startsBefore) const
{
    std::vector<ProgramRun> runs;
    for (int n = startsBefore + 1; n <= ProgramStarts(); ++n) {
        const QString inputs = m_root.filePath(QStringLiteral("merge-inputs/%1-").arg(n));
        ProgramRun run;
        run.number = n;
        run.base = ReadFile(inputs + QStringLiteral("base"));
        run.theirs = ReadFile(inputs + QStringLiteral("theirs"));
        run.yours = ReadFile(inputs + QStringLiteral("yours"));
        run.copy = QString::fromLocal8Bit(ReadFile(inputs + QStringLiteral("copy")).trimmed());
        bool made = false;
        const QByteArray result = ReadFile(inputs + QStringLiteral("result"), &made);
        if (made)
            run.result = result;
        bool automatic = false;
        run.mergedByItself = ReadFile(inputs + QStringLiteral("automatic"), &automatic).contains("clean");
        run.automatic = automatic;
        runs.push_back(run);
    }
    KeepRunsOfPairSide(runs);
    return runs;
}

std::vector<int> World::StepFiles(const Step& step, const Action& action) const
{
    std::vector<int> files;
    for (int f = 0; f < m_shape.files; ++f)
        if (step.kind == StepKind::Unshelve || f == step.file || action.names.contains(FileName(f)))
            files.push_back(f);
    return files;
}

int World::FileOfRun(int client, const ProgramRun& run, int otherwise) const
{
    const QString copy = QFileInfo(run.copy).absoluteFilePath();
    // A copy in the second project's folder is no copy of a file of $/Sample (after a branch, not
    // even of its item).
    if (!run.copy.isEmpty()
        && QFileInfo(copy).absolutePath()
            == QFileInfo(m_clients[static_cast<size_t>(client)].client->OtherWorkPath(QStringLiteral("x")))
                   .absolutePath())
        return -1;
    for (int f = 0; f < m_shape.files; ++f) {
        const QFileInfo path(m_clients[static_cast<size_t>(client)].client->WorkPath(FileName(f)));
        if (path.absoluteFilePath() == copy
            || (!path.canonicalFilePath().isEmpty()
                && path.canonicalFilePath() == QFileInfo(run.copy).canonicalFilePath()))
            return f;
    }
    return otherwise;
}

int World::ProgramStarts() const
{
    return static_cast<int>(ReadFile(m_root.filePath(QStringLiteral("program-starts"))).count('\n'));
}

void World::Fail(const QString& why)
{
    if (m_failure.isEmpty())
        m_failure = why;
}

bool World::Do(int index, const Step& drawn)
{
    // A client left down by a road's kill starts again before two users step together.
    if (drawn.kind == StepKind::Together)
        for (ClientModel& c : m_clients)
            if (QString why; !c.client->Running() && !c.client->Start(m_server->Port(), why))
                Fail(QStringLiteral("%1 did not start again: %2").arg(c.client->Spec().label, why));
    if (drawn.kind == StepKind::Together)
        return DoTogether(index, drawn);
    Step step = drawn;
    m_stepOnShelveRoad = false;
    m_roadStep.reset();
    if (!TakeRoadStep(step)) {
        SteerRetry(step);
        SteerShelveRoad(step);
        MaybeStartRoad(step);
        if (!m_roadStep)
            MaybeStartMoreRoad(step);
        if (!m_roadStep)
            MaybeStartRoadOfAnUnshelveElsewhere(step);
        if (!m_roadStep)
            MaybeStartRoadOfAnOlderVersionOverALeftCopy(step);
    }
    SteerProjectRoad(step);
    // A step that needs the file checked out, where this client has no copy of it to change, checks
    // it out first: the user's road to it.
    const bool needsCheckOut = step.kind == StepKind::CheckIn || step.kind == StepKind::UndoCheckOut
        || step.kind == StepKind::Shelve || (step.kind == StepKind::Edit && step.a % 2 == 0);
    if (needsCheckOut && !Editable(step.client, step.file))
        step.kind = StepKind::CheckOut;
    // Half the check outs that bring a body over a copy of another version, and carry no fault of
    // their own, see Cancel pressed as the server's answer comes, before the body: the moment where
    // the copy and what the client records of its base can part. A drawn Cancel seldom meets it.
    if (step.kind == StepKind::CheckOut && step.fault == FaultKind::None && step.c % 2 == 0
        && ReplacesOtherVersion(step)) {
        step.fault = FaultKind::Cancel;
        step.faultArg = kCheckOutAnswerLine;
    }
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    m_report = QStringLiteral("%1 %2 %3").arg(KindName(step.kind), label, FileName(step.file));
    if (m_roadStep)
        m_report += QStringLiteral(" (road: %1)").arg(m_roadStep->road);

    NoteAncestry();
    Before before = TakeBefore(step.client);
    TakeQuestions(m_root.filePath(QStringLiteral("questions")));

    Action action;
    bool killed = false;
    Outcome outcome;
    switch (step.kind) {
    case StepKind::Edit:
        // A copy edited while its client is down, after a kill that may have left the merge's
        // replacement unsettled: the client cannot tell what the edit started from.
        if (!model.client->Running())
            model.plainBase.clear();
        Edit(step);
        break;
    case StepKind::BreakRecord:
        BreakRecord(step);
        break;
    case StepKind::CompareBy:
        model.compareMode = step.a % 2;
        m_report += model.compareMode == 0 ? QStringLiteral(" time") : QStringLiteral(" checksum");
        break;
    case StepKind::Share:
        DoShareStep(step, before, action, outcome);
        break;
    case StepKind::Restart: {
        QString why;
        if (!model.client->Start(m_server->Port(), why))
            Fail(QStringLiteral("%1 did not start again: %2").arg(label, why));
        break;
    }
    case StepKind::ChosenFolderGet:
    case StepKind::AddFile:
    case StepKind::DeleteFile:
        DoProjectStep(step, before, outcome, killed);
        break;
    default:
        if (!Prepare(index, step, action))
            return m_failure.isEmpty();
        UseProgram(step);
        outcome = Execute(step, action, killed);
        m_report += QStringLiteral(" -> %1").arg(outcome.result) + TransferNote();
        if (!outcome.rows.empty())
            m_report += QStringLiteral(" rows %1").arg(outcome.rows.front());
        if (killed)
            m_report += QStringLiteral(" (killed)");
        if (step.kind == StepKind::Rename)
            FollowRename(step, action, outcome, before);
        break;
    }
    Check(step, action, outcome, before, killed);
    FollowProjectRoad(step, action, outcome, killed);
    // A road's failed check in is the road's: no retry follows it.
    if (m_roadStep) {
        FollowRoad(step, outcome);
        return m_failure.isEmpty();
    }
    if (step.kind == StepKind::CheckIn && !outcome.Completed())
        m_retry = std::pair(std::pair(step.client, step.file), step.c % 2 == 0 ? 0 : 3);
    if (m_shape.retries && step.kind == StepKind::CheckIn && !outcome.Completed()
        && m_clients[static_cast<size_t>(step.client)].unanswered.contains(step.file) && step.b % 2 == 0) {
        m_shelveRoad = ShelveRoad {step.client, step.file, false};
        m_retry.reset();
    }
    return m_failure.isEmpty();
}

// In runs with retries, a user whose check in did not complete (refused, dropped, cancelled, killed, a
// merge not finished) tries it again, as users do: the road where what the failed one left (a merge
// result in the copy, a record of a check in sent) must hold. Half the time at their next step (after
// an edit, if one was drawn), else after three more edits of the file. Meanwhile a colleague's step
// works, half the time, towards a check in of the file (a check out, an edit, the check in), so that
// the retry often meets a newer version to merge with.
void World::SteerRetry(Step& step)
{
    if (!m_shape.retries || !m_retry || step.kind == StepKind::Restart)
        return;
    const auto [user, file] = m_retry->first;
    const StepKind drawn = step.kind;
    if (step.client == user) {
        step.file = file;
        if (m_retry->second > 0) {
            --m_retry->second;
            step.kind = StepKind::Edit;
        } else if (drawn != StepKind::Edit) {
            step.kind = StepKind::CheckIn;
            m_retry.reset();
        }
    } else {
        if (step.c % 2 == 0 || drawn == StepKind::Rollback || drawn == StepKind::Rename)
            return;
        step.file = file;
        const QString path = m_clients[static_cast<size_t>(step.client)].client->WorkPath(FileName(file));
        if (!Editable(step.client, file)) {
            step.kind = StepKind::CheckOut;
        } else if (ReadFile(path) == Newest(file)) {
            step.kind = StepKind::Edit;
            step.a = 0; // a line added
        } else {
            step.kind = StepKind::CheckIn;
        }
    }
    // A fault drawn for a step of another kind is no fault of this one.
    if (step.kind != drawn)
        step.fault = FaultKind::None;
}

// In runs with retries, half the users whose check in reached the server with its answer lost shelve
// the copy and unshelve it at their next two steps (the road where the shelve must record the version
// the lost check in made for the copy's base), then work on it as after a failed check in.
void World::SteerShelveRoad(Step& step)
{
    if (!m_shelveRoad || step.client != m_shelveRoad->client || step.kind == StepKind::Restart)
        return;
    step.file = m_shelveRoad->file;
    step.fault = FaultKind::None;
    m_stepOnShelveRoad = true;
    if (!m_shelveRoad->shelved) {
        step.kind = StepKind::Shelve;
        step.a = 0; // the copy not kept checked out
        m_shelveRoad->shelved = true;
        return;
    }
    step.kind = StepKind::Unshelve;
    step.a = -1; // the newest shelveset
    step.b = 0; // not kept on the server
    step.c = 1; // the copy replaced by the shelved body
    m_retry = std::pair(std::pair(step.client, step.file), 3);
    m_shelveRoad.reset();
}

// Takes from the server what the step needs; false when the step does not fit (it does nothing).
bool World::Prepare(int index, const Step& step, Action& action)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    action.kind = step.kind;
    action.name = FileName(step.file);
    action.compareMode = model.compareMode;
    action.mergeCompletedAnswer = step.mergeCompletedAnswer;
    static constexpr int replaceAnswers[] = {Answer::Yes, Answer::No, Answer::Merge, Answer::Cancelled};
    action.replaceAnswer = replaceAnswers[step.b % 4];
    if (step.fault == FaultKind::Cancel)
        action.cancelAtLine = step.faultArg;
    if (step.fault == FaultKind::KillAtRename)
        action.killAtRename = step.faultArg;
    if (step.fault == FaultKind::KillAtCopyReplacement)
        action.killAtCopyReplacement = 1 + step.faultArg;
    if (step.fault == FaultKind::KillAtWrite)
        action.killAtWrite = step.faultArg;
    const auto versions = Versions(step.file);
    const uint64_t newest = versions.back().first;
    switch (step.kind) {
    case StepKind::Get:
        m_report += QStringLiteral(" answer %1").arg(action.replaceAnswer);
        break;
    case StepKind::CheckOut:
        action.choice = step.a % 2;
        m_report += action.choice == 0 ? QStringLiteral(" keep") : QStringLiteral(" replace");
        break;
    case StepKind::CheckIn:
        action.choice = step.a % 4;
        m_report += QStringLiteral(" keep-checked-out %1 undo-unchanged %2")
                        .arg(action.choice & 1)
                        .arg((action.choice >> 1) & 1);
        break;
    case StepKind::UndoCheckOut:
        action.choice = step.a % 3;
        m_report += QStringList {
            QStringLiteral(" leave"), QStringLiteral(" replace"), QStringLiteral(" delete")}[action.choice];
        break;
    case StepKind::Shelve:
        action.choice = step.a % 2;
        action.version = static_cast<uint64_t>(index);
        // The Shelve window names each file by the id the server's list of pending check ins gives.
        action.itemId = ItemId(step.file);
        m_report += action.choice != 0 ? QStringLiteral(" preserve") : QString();
        break;
    case StepKind::Unshelve: {
        std::vector<int32_t> ids;
        const QString user = model.client->Spec().user;
        m_server->EditRepository([&](testserver::Repository& repo) {
            for (const testserver::ShelvesetRecord& s : repo.shelvesets)
                if (s.user.compare(user, Qt::CaseInsensitive) == 0)
                    ids.push_back(s.id);
        });
        if (ids.empty())
            return false;
        std::sort(ids.begin(), ids.end());
        // -1: the user's newest shelveset, -2 the one before it, and so on.
        action.shelvesetId = step.a < 0 ? ids[ids.size() - std::min(ids.size(), static_cast<size_t>(-step.a))]
                                        : ids[static_cast<size_t>(step.a) % ids.size()];
        static constexpr int actions[] = {ModifiedFileAction::Ask, ModifiedFileAction::Replace,
            ModifiedFileAction::Skip, ModifiedFileAction::Merge};
        action.choice = (step.b % 2) | (actions[step.c % 4] << 1);
        m_report += QStringLiteral(" shelveset %1 preserve %2 changed-copy %3")
                        .arg(action.shelvesetId)
                        .arg(action.choice & 1)
                        .arg(action.choice >> 1);
        break;
    }
    case StepKind::Rollback:
        if (newest < 2)
            return false;
        action.version = std::max<uint64_t>(1, newest - 1 - static_cast<uint64_t>(step.a % 2));
        m_report += QStringLiteral(" to %1").arg(action.version);
        break;
    case StepKind::HistoryGet:
        action.itemId = ItemId(step.file);
        action.version = 1 + static_cast<uint64_t>(step.a) % newest;
        action.choice = step.makeWritable ? 1 : 0;
        m_report += QStringLiteral(" version %1 answer %2").arg(action.version).arg(action.replaceAnswer);
        m_report += step.makeWritable ? QStringLiteral(" make-writable") : QString();
        break;
    case StepKind::Rename:
        PrepareRename(step, action);
        break;
    default:
        return false;
    }
    // A selection of every file the step fits, each answered in turn or the first for all.
    const bool severalKind = step.kind == StepKind::Get || step.kind == StepKind::CheckOut
        || step.kind == StepKind::CheckIn || step.kind == StepKind::UndoCheckOut;
    if (step.allFiles && severalKind) {
        QStringList names;
        for (int f = 0; f < m_shape.files; ++f)
            if (step.kind == StepKind::Get
                || (step.kind == StepKind::CheckOut ? !CheckedOutHere(step.client, f)
                                                    : Editable(step.client, f)))
                names << FileName(f);
        if (names.size() > 1 && names.contains(action.name)) {
            action.names = names;
            action.replaceAnswers = {replaceAnswers[step.b % 4], replaceAnswers[(step.b / 4) % 4]};
            action.applyToAll = step.applyToAll;
            m_report += QStringLiteral(" (all files, answers %1 %2%3)")
                            .arg(action.replaceAnswers[0])
                            .arg(action.replaceAnswers[1])
                            .arg(action.applyToAll ? QStringLiteral(" to all") : QString());
        }
    }
    PrepareRoute(step, action);
    if (step.fault != FaultKind::None) {
        m_report += QStringLiteral(" [%1").arg(FaultName(step.fault));
        if (step.faultCommand != 0 && step.fault <= FaultKind::DropAfter)
            m_report += QStringLiteral(" %1").arg(step.faultCommand);
        if (step.faultArg != 0)
            m_report += QStringLiteral(" %1").arg(step.faultArg);
        m_report += u']';
    }
    return true;
}

void World::UseProgram(const Step& step)
{
    WriteFile(m_root.filePath(QStringLiteral("merge-kind")), ProgramName(step.program).toUtf8());
}

// The merge program for good; the client merges by itself where nothing conflicts when onConflictOnly.
void World::ConfigureProgram(ModelClient& client, bool onConflictOnly, bool noProgram, bool automatic)
{
    CClientOptions options(client.Store(), client.Secrets());
    QString status;
    options.Load(status);
    // A user with no program has the client merge what does not conflict by itself.
    if (noProgram) {
        options.SetCompareTool(QString());
        options.SetVisualMergeMode(ClientOption::VisualMergeOnConflict);
        options.Save(status);
        return;
    }
    // A program the client knows by name, with no arguments of the user's: the client asks it to
    // merge by itself where nothing conflicts.
    if (automatic) {
        options.SetCompareTool(m_root.filePath(QStringLiteral("known/kdiff3")));
        options.SetMergeThreeFileArguments(QString());
        options.SetVisualMergeMode(ClientOption::VisualMergeOnConflict);
        options.Save(status);
        return;
    }
    options.SetCompareTool(m_root.filePath(QStringLiteral("merge-program")));
    options.SetMergeThreeFileArguments(
        QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
    options.SetVisualMergeMode(
        onConflictOnly ? ClientOption::VisualMergeOnConflict : ClientOption::VisualMerge);
    options.Save(status);
}

Outcome World::Execute(const Step& step, const Action& action, bool& killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    switch (step.fault) {
    case FaultKind::Refuse:
        m_server->InjectFault(testserver::Fault::RefuseWith(
            step.faultCommand, 1000 + step.faultCommand, QStringLiteral("Refused for the model.")));
        break;
    case FaultKind::DropBefore:
        m_server->InjectFault(
            testserver::Fault::Make(testserver::Fault::Kind::CloseBeforeHandling, step.faultCommand));
        break;
    case FaultKind::DropDuring:
        m_server->InjectFault(testserver::Fault::CloseAfter(step.faultCommand, step.faultArg));
        break;
    case FaultKind::DropAfter:
        m_server->InjectFault(testserver::Fault::CloseAfter(step.faultCommand, 0));
        break;
    default:
        break;
    }
    Outcome outcome;
    if (step.fault == FaultKind::KillAtRename || step.fault == FaultKind::KillInProgram
        || step.fault == FaultKind::KillAtCopyReplacement || step.fault == FaultKind::KillAtWrite) {
        const QString flag = m_root.filePath(QStringLiteral("kill-in-program"));
        if (step.fault == FaultKind::KillInProgram)
            WriteFile(flag, "1");
        WriteFile(m_root.filePath(QStringLiteral("plan")),
            QByteArray::number(step.client) + '\n' + action.Serialize() + '\n');
        const pid_t child = m_launcher.Launch(m_server->Port());
        const int status = child > 0 ? m_launcher.WaitStatus() : -1;
        QFile::remove(flag);
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        outcome.result = killed ? -9 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // The child's run was completed only when it exited 0; its rows died with it.
        if (!killed && outcome.result != 0)
            outcome.rows = {outcome.result};
        QString why;
        if (m_roadStep && m_roadStep->leavesClientDown)
            model.client->Stop();
        else if (!model.client->Start(m_server->Port(), why))
            Fail(QStringLiteral("%1 did not start after the child ended: %2")
                     .arg(model.client->Spec().label, why));
    } else if (step.fault == FaultKind::FailedSync) {
        // The working copy, the record of the bases, every file the client writes beside its cache
        // (the records and the directory cache, through their temp files), or every file it writes
        // in the working folder (copies and the control file).
        const QString targets[] = {model.client->WorkPath(action.name), model.client->BasesFile(),
            QFileInfo(model.client->CacheFile()).absolutePath() + u'/', model.client->WorkPath(QString())};
        FailingDiskWrites failing({targets[std::clamp(step.faultArg, 0, 3)]}, {}, EIO);
        outcome = model.client->Run(action);
    } else {
        outcome = model.client->Run(action);
    }
    m_server->ClearFaults();
    return outcome;
}

void World::Edit(const Step& step)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    // The user edits the file chosen, or else another one they can change.
    int file = step.file;
    for (int other = 0; other < m_shape.files && !Editable(step.client, file); ++other)
        file = other;
    const QString path = model.client->WorkPath(FileName(file));
    if (file != step.file)
        m_report += QStringLiteral(" (%1 instead)").arg(FileName(file));
    if (!Editable(step.client, file)) {
        m_report += QStringLiteral(" (not writable: nothing)");
        return;
    }
    if (!Writable(path)) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        m_report += QStringLiteral(" (made writable)");
    }
    const QByteArray before = ReadFile(path);
    QList<QByteArray> lines = Lines(before);
    const QByteArray label = model.client->Spec().label.toLatin1();
    const auto fresh = [&] { return label + ':' + QByteArray::number(++model.counter); };
    const int kind = step.a % 10;
    std::optional<QByteArray> restored; // a version's bytes, as they were
    const int at = lines.isEmpty() ? 0 : step.b % static_cast<int>(lines.size());
    if (kind <= 3 || lines.isEmpty()) {
        lines.insert(lines.isEmpty() ? 0 : step.b % (static_cast<int>(lines.size()) + 1), fresh());
        if (step.c % 3 == 0)
            lines.insert(step.c % (static_cast<int>(lines.size()) + 1), fresh());
        m_report += QStringLiteral(" add");
    } else if (kind <= 5) {
        lines[at] = fresh();
        m_report += QStringLiteral(" change line %1").arg(at + 1);
    } else if (kind <= 7) {
        lines.removeAt(at);
        m_report += QStringLiteral(" remove line %1").arg(at + 1);
    } else {
        // Back to an older version's bytes (8), or to the bytes of any version (9).
        const auto versions = Versions(file);
        const size_t count = kind == 8 && versions.size() > 1 ? versions.size() - 1 : versions.size();
        const auto& chosen = versions[static_cast<size_t>(step.c) % count];
        lines = Lines(chosen.second);
        restored = chosen.second;
        m_report += QStringLiteral(" bytes of version %1").arg(chosen.first);
    }
    // An edit keeps the file's line ends and final newline, but where the run changes them.
    bool crlf = before.contains("\r\n");
    bool finalNewline = before.isEmpty() || before.endsWith('\n');
    if (m_shape.lineEnds && step.c % 13 == 0) {
        finalNewline = !finalNewline;
        m_report += finalNewline ? QStringLiteral(" (final newline)") : QStringLiteral(" (no final newline)");
    }
    if (m_shape.lineEnds && step.c % 17 == 0) {
        crlf = !crlf;
        m_report += crlf ? QStringLiteral(" (CR LF)") : QStringLiteral(" (LF)");
    }
    const QByteArray after = restored ? *restored : Joined(lines, crlf, finalNewline);
    if (!WriteFile(path, after)) {
        Fail(QStringLiteral("the model could not write %1").arg(path));
        return;
    }
    TouchLater(path);
    NoteEdit(model, model.removed, model.pendingRemoval[file], before, after);
    NoteBinaryEdit(model, file, after);
}

void World::NoteEdit(ClientModel& model, LineSet& removed, LineSet& pendingRemoval, const QByteArray& before,
    const QByteArray& after)
{
    const QByteArray label = model.client->Spec().label.toLatin1();
    const LineSet gone = Minus(TaggedLines(before), TaggedLines(after));
    const LineSet added = Minus(TaggedLines(after), TaggedLines(before));
    Add(removed, gone);
    Add(pendingRemoval, gone);
    for (const QByteArray& line : added)
        pendingRemoval.erase(line);
    for (const QByteArray& line : gone)
        model.intent.erase(line);
    for (const QByteArray& line : added)
        if (line.startsWith(label + ':'))
            model.intent.insert(line);
}

void World::BreakRecord(const Step& step)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString paths[]
        = {model.client->BasesFile(), model.client->ShelvedFile(), model.client->ControlFile()};
    const QString path = paths[step.a % 3];
    if (step.b % 2 == 0) {
        QFile::remove(path);
        model.broken.erase(path);
        m_report += QStringLiteral(" removed ") + QFileInfo(path).fileName();
    } else {
        const QByteArray garbage = "\x01{ broken by the model " + QByteArray::number(step.c) + '\n';
        QFile::remove(path);
        WriteFile(path, garbage);
        model.broken[path] = garbage;
        m_report += QStringLiteral(" broke ") + QFileInfo(path).fileName();
    }
    model.plainBase.clear();
    // The note of a version that slipped in under a check in lives in the record of the copies'
    // bases alone: with that record gone or unreadable no client can know the copy lacks it, and its
    // next check in owes nothing the server's history does not show.
    for (ClientModel& c : m_clients)
        if (c.client->BasesFile() == path)
            c.slippedLinesMissing.clear();
}

void World::Check(
    const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    std::vector<Question> questions = TakeQuestions(QuestionLog());
    const std::vector<ProgramRun> runs = ProgramRunsAfter(before.programStarts);
    const int programStarts = static_cast<int>(runs.size());
    // The user's answer to the question asked of each run, where one was.
    std::map<int, int> answerOfRun;
    for (const Question& q : questions)
        if (q.kind == QStringLiteral("merge-completed") && q.program > 0)
            answerOfRun[q.program] = q.answer;
    // A result taken without a question comes from a merge whose base is the copy's: a version of the
    // file (with lines, unless a version was checked in empty). A merge from nothing, from the
    // server's version itself or from bytes no version has is one whose base is not known, whose
    // result is the user's to take.
    for (const ProgramRun& run : runs) {
        if (!run.result || answerOfRun.contains(run.number) || killed)
            continue;
        if (const QString unknown = UnknownBaseOf(step.client, run, step.file); !unknown.isEmpty())
            Fail(QStringLiteral("%1 of %2 by %3: the result of a merge that started from %4 was taken "
                                "without a question")
                     .arg(KindName(step.kind), FileName(step.file), label, unknown));
    }
    for (const Question& q : questions)
        m_report += QStringLiteral("\n      asked %1 (answer %2): %3")
                        .arg(q.kind)
                        .arg(q.answer)
                        .arg(q.text.left(300).replace(u'\n', QStringLiteral(" / ")));
    if (programStarts > 0)
        m_report += QStringLiteral("\n      merge program (%1) started %2 time(s)")
                        .arg(ProgramName(step.program))
                        .arg(programStarts);
    CheckAutomaticRuns(step, runs);
    CheckGotVersions(step, action, outcome, before, killed);

    std::vector<LineSet> server;
    std::vector<uint64_t> newest;
    LineSet onServer;
    for (int f = 0; f < m_shape.files; ++f) {
        const auto versions = Versions(f);
        server.push_back(TaggedLines(versions.back().second));
        newest.push_back(versions.back().first);
        Add(onServer, server.back());
    }
    const LineSet copyBefore = TaggedLines(before.copy[static_cast<size_t>(step.file)]);
    const QByteArray copyAfterBytes = ReadFile(model.client->WorkPath(FileName(step.file)));
    const LineSet copyAfter = TaggedLines(copyAfterBytes);

    // Lines the user's own answers dropped: a copy replaced or deleted at the user's word.
    const bool droppedByOption = (step.kind == StepKind::CheckOut && action.choice == 1)
        || (step.kind == StepKind::UndoCheckOut && action.choice != UndoLocalCopy::Leave)
        || (step.kind == StepKind::Unshelve && (action.choice >> 1) == ModifiedFileAction::Replace);
    bool droppedByAnswer = droppedByOption;
    bool appliedToAll = droppedByOption;
    int yesAnswers = 0;
    for (const Question& q : questions)
        if ((q.kind == QStringLiteral("replace") || q.kind == QStringLiteral("undo-changed"))
            && q.answer == Answer::Yes) {
            droppedByAnswer = true;
            appliedToAll = appliedToAll || q.applyToAll;
            ++yesAnswers;
        }
    if (droppedByAnswer || step.kind == StepKind::Unshelve || step.kind == StepKind::HistoryGet) {
        // What the copy was is gone at the user's word, its removals with it (an unshelve or an
        // older version brings back what the user asked for).
        model.pendingRemoval[step.file].clear();
    }
    // The copies the user's answers dropped: every copy of the step's (an unshelve brings the files
    // of its shelveset, whichever the step named) where its option or an answer for all did, else
    // one per Yes, of those that lost the user's lines. No answer covers a copy it was not asked of:
    // a copy beyond them that lost lines lost them unasked.
    std::set<int> droppedCopies;
    for (int f : StepFiles(step, action)) {
        const QByteArray after = ReadFile(model.client->WorkPath(FileName(f)));
        // A copy that held the user's unsent lines or removals was changed: only an answer did that.
        const LineSet gone = Minus(TaggedLines(before.copy[static_cast<size_t>(f)]), TaggedLines(after));
        bool changedMine = !model.pendingRemoval[f].empty()
            || (f == BinaryFile() && model.binaryPending == before.copy[static_cast<size_t>(f)]);
        for (const QByteArray& line : gone)
            changedMine = changedMine || model.intent.contains(line);
        const bool replaced = after != before.copy[static_cast<size_t>(f)] && changedMine;
        if (!appliedToAll && (!replaced || yesAnswers == 0))
            continue;
        if (!appliedToAll)
            --yesAnswers;
        droppedCopies.insert(f);
        for (const QByteArray& line : TaggedLines(before.copy[static_cast<size_t>(f)]))
            model.intent.erase(line);
        model.pendingRemoval[f].clear();
    }

    // A merge the user called completed drops what the result they were asked about leaves out of
    // either side: the user saw it in their program. Only where that result is what the copy it
    // merged into holds (a copy kept under a name its file no longer has too, which a check in from
    // Pending Checkins sends): one the client did not take (another body written in its place) drops
    // nothing.
    // A result the user took that a later merge of the step started from (a version that slipped in
    // under the check in, merged into the copy that held it) was taken all the same.
    const auto copyOfRun = [&](const ProgramRun& run) {
        return run.copy.isEmpty() ? model.client->WorkPath(FileName(FileOfRun(step.client, run, step.file)))
                                  : run.copy;
    };
    const auto mergedOnFrom = [&](const ProgramRun& run) {
        for (const ProgramRun& later : runs)
            if (later.number > run.number && copyOfRun(later) == copyOfRun(run) && later.yours == *run.result)
                return true;
        return false;
    };
    LineSet toldDropped;
    for (const ProgramRun& run : runs) {
        const auto answer = answerOfRun.find(run.number);
        if (!run.result || answer == answerOfRun.end() || answer->second != Answer::Yes
            || (*run.result != ReadFile(copyOfRun(run)) && !mergedOnFrom(run)))
            continue;
        LineSet sides = TaggedLines(run.theirs);
        Add(sides, TaggedLines(run.yours));
        Add(toldDropped, Minus(sides, TaggedLines(*run.result)));
    }
    Add(model.removed, toldDropped);
    for (const QByteArray& line : toldDropped)
        model.intent.erase(line);

    // A shelveset keeps the lines the user had taken out of the copy it was made from, though the
    // copy itself may get them back (a shelve that does not keep it); its unshelve takes them out
    // again, on purpose.
    if (step.kind == StepKind::Shelve)
        NoteShelvedRemovals(step, action, model);
    if (step.kind == StepKind::Unshelve && outcome.Completed())
        if (const auto it = m_shelvedRemovals.find(action.shelvesetId); it != m_shelvedRemovals.end())
            Add(model.removed, Minus(it->second, copyAfter));

    // The server's newest versions lose nothing but what was taken out on purpose.
    std::set<int> stepFiles;
    for (int f : StepFiles(step, action))
        stepFiles.insert(f);
    for (int f = 0; f < m_shape.files; ++f) {
        // Pending Checkins also sends the copy under a branched file's own path: the next share step
        // judges only what its own steps did there.
        if (action.route == 2)
            if (const auto shared = m_shared.find(f); shared != m_shared.end() && shared->second.branched)
                shared->second.otherVersions = OtherVersions(f);
        const LineSet lost = Minus(before.server[static_cast<size_t>(f)], server[static_cast<size_t>(f)]);
        // A share step judges the file's versions itself (model_world_share.cpp).
        if (lost.empty() || step.kind == StepKind::Rollback || step.kind == StepKind::Share)
            continue;
        // The Pending Checkins list holds the check outs of both paths of a shared file.
        const auto other = m_otherCopies.find({step.client, f});
        const bool otherCopySent = action.route == 2 && other != m_otherCopies.end() && m_shared.contains(f)
            && !m_shared.at(f).branched;
        LineSet unexplained;
        for (const QByteArray& line : lost)
            if (!(step.kind == StepKind::CheckIn && stepFiles.contains(f)
                    && (model.removed.contains(line)
                        || (otherCopySent && other->second.removed.contains(line))
                        || (action.route == 2 && RemovedFromSentParkedCopy(model, f, line))))
                && !PartnerRemoved(f, line))
                unexplained.insert(line);
        if (!unexplained.empty())
            Fail(QStringLiteral("%1 (result %2%3): the server's newest version of %4 lost %5")
                     .arg(KindName(step.kind))
                     .arg(outcome.result)
                     .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString())
                     .arg(FileName(f), Listed(unexplained)));
        // What the copy under the second path had taken out is on the server once it was sent.
        if (otherCopySent && outcome.Completed()
            && Newest(f) == ReadFile(model.client->OtherWorkPath(NamesOf(f).front())))
            other->second.pendingRemoval.clear();
        // Marks the user already let through (a copy that held them before the step) are theirs; a
        // rename's version holds what the version before it held.
        const bool newVersion = newest[static_cast<size_t>(f)] != before.newest[static_cast<size_t>(f)];
        if (newVersion && step.kind != StepKind::Rollback && step.kind != StepKind::Rename && !InPair()
            && questions.empty() && HasMarks(Newest(f)) && !HasMarks(before.copy[static_cast<size_t>(f)]))
            Fail(QStringLiteral("%1: %2 went to the server with conflict marks, nobody asked")
                     .arg(KindName(step.kind), FileName(f)));
    }

    if (step.kind == StepKind::Unshelve)
        TakeOverUnshelvedLines(step, before);

    // Lines on the server are the server's to keep; the rest stay with the user who wrote them. Of a
    // pair, so are the lines of every version either side made: where the other side's version left
    // them out, the pair's own check judged that.
    if (InPair())
        for (int f = 0; f < m_shape.files; ++f)
            for (const auto& [number, body] : Versions(f))
                if (number > before.newest[static_cast<size_t>(f)])
                    Add(onServer, TaggedLines(body));
    for (ClientModel& c : m_clients) {
        for (const QByteArray& line : onServer)
            c.intent.erase(line);
    }
    // A merge backup is no place where a line counts as kept: the user does not see it.
    for (ClientModel& c : m_clients) {
        // The other side of a pair is judged after this one, once its own answers are known.
        if (InPair() && m_pair->judged == 0 && &c == &m_clients[static_cast<size_t>(m_pair->sides[1].client)])
            continue;
        const LineSet shelved = ShelvedLines(c.client->Spec().user);
        LineSet present;
        for (int f = 0; f < m_shape.files; ++f)
            Add(present, TaggedLines(ReadFile(c.client->WorkPath(FileName(f)))));
        for (const QByteArray& line : present)
            c.removed.erase(line);
        Add(present, KeptCopyLines(c));
        Add(present, shelved);
        const LineSet lost = Minus(c.intent, present);
        if (!lost.empty()) {
            Fail(QStringLiteral(
                "%1 (result %2%3): %4's lines %5 are in no working copy or shelveset of the user's, "
                "nor on the server")
                     .arg(KindName(step.kind))
                     .arg(outcome.result)
                     .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString())
                     .arg(c.client->Spec().label, Listed(lost)));
            for (const QByteArray& line : lost)
                c.intent.erase(line);
        }
    }

    bool asked = programStarts > 0;
    for (const Question& q : questions)
        asked = asked || q.kind == QStringLiteral("merge-completed") || q.kind == QStringLiteral("replace");
    for (int f : StepFiles(step, action))
        CheckRemovals(step, f, outcome, TaggedLines(ReadFile(model.client->WorkPath(FileName(f)))),
            SentOrNewest(step.client, f, server[static_cast<size_t>(f)]), asked || droppedByAnswer);
    CheckContent(step, outcome, before, runs, answerOfRun, StepFiles(step, action), killed);

    // A plain road: nobody else changed the file since the copy's base (a check in where it was
    // checked out).
    const uint64_t plainBefore = model.plainBase.contains(step.file) ? model.plainBase[step.file] : 0;
    // Where the model knows the copy's base, so does the client: its merges start from that version,
    // and every merge starts from one the copy comes from. Not where the file is checked out to
    // another folder (the user's other client): the server's check out, whose version a merge whose
    // base is not known starts from, is not the copy's.
    bool elsewhere = false;
    for (const Question& q : questions)
        elsewhere = elsewhere || (step.kind == StepKind::CheckIn && q.kind == QStringLiteral("location"));
    // Nor in runs with renames (a record does not follow its copy onto a name where a file is already)
    // or where the user's other client may have moved the check out: there the model's plain base
    // serves the plain-road check alone.
    bool sharedUser = false;
    for (const ClientModel& c : m_clients)
        sharedUser = sharedUser || (&c != &model && c.client->Spec().user == model.client->Spec().user);
    const uint64_t knownBase
        = model.broken.empty() && !elsewhere && !sharedUser && !m_shape.renames ? plainBefore : 0;
    if (!elsewhere)
        CheckMergeBases(step, before, knownBase);
    // (From Pending Checkins the copy the file's row names goes, which may be another than this.)
    if (step.kind == StepKind::CheckIn && step.fault == FaultKind::None && plainBefore != 0 && !elsewhere
        && plainBefore == before.newest[static_cast<size_t>(step.file)] && model.broken.empty()
        && FirstOfPair(step) && OtherRowCopy(step.client, step.file).isEmpty()
        && !model.unmergedSlips.contains(step.file)) {
        // Of the file's own: in a step of several files the runs and their questions are told apart
        // by the copy the program merged into (one left under a name another file had is not this
        // file's, though a check in from Pending Checkins sends it with it).
        const auto ofStepsFile = [&](const ProgramRun& run) {
            return FileOfRun(step.client, run, run.copy.isEmpty() ? step.file : -1) == step.file;
        };
        int asked = 0;
        int started = 0;
        for (const ProgramRun& run : runs)
            started += ofStepsFile(run) ? 1 : 0;
        for (const Question& q : questions) {
            if (q.kind == QStringLiteral("replace") && action.names.isEmpty())
                ++asked;
            if (q.kind != QStringLiteral("merge-completed"))
                continue;
            bool ofFile = q.program == 0 && action.names.isEmpty();
            for (const ProgramRun& run : runs)
                ofFile = ofFile || (run.number == q.program && ofStepsFile(run));
            asked += ofFile ? 1 : 0;
        }
        if (asked > 0 || started > 0)
            Fail(QStringLiteral(
                "check-in of %1 by %2 on a plain road (based on version %3, the newest) asked %4 "
                "question(s) and started the merge program %5 time(s)")
                     .arg(FileName(step.file), label)
                     .arg(plainBefore)
                     .arg(asked)
                     .arg(started));
    }

    // What the model knows of the copy's base from here on.
    const QByteArray newestBody = Newest(step.file);
    const bool copyIsNewest = copyAfterBytes == newestBody && !copyAfterBytes.isEmpty();
    bool copyIsAVersion = false;
    for (const auto& [number, body] : Versions(step.file))
        copyIsAVersion = copyIsAVersion || body == copyAfterBytes;
    const bool fileChanged
        = newest[static_cast<size_t>(step.file)] != before.newest[static_cast<size_t>(step.file)];
    const bool mergesWithNewest
        = step.kind == StepKind::Get || step.kind == StepKind::CheckOut || step.kind == StepKind::CheckIn;
    // A merge result replaced the copy (only a merge makes bytes no version has in these steps).
    const bool mergeReplaced = mergesWithNewest && !fileChanged && !copyAfterBytes.isEmpty()
        && copyAfterBytes != before.copy[static_cast<size_t>(step.file)] && !copyIsAVersion;
    // A check in that completed sent the copy with what slipped in under an earlier one merged.
    if (step.kind == StepKind::CheckIn && step.fault == FaultKind::None && outcome.Completed()) {
        if (const auto missing = model.slippedLinesMissing.find(step.file);
            missing != model.slippedLinesMissing.end() && fileChanged) {
            const LineSet lost = Minus(Minus(missing->second, TaggedLines(newestBody)), model.removed);
            if (!lost.empty())
                Fail(QStringLiteral(
                    "check-in of %1 by %2 made version %3 without %4, of a version that slipped "
                    "in under its earlier check in, with nobody asked")
                         .arg(FileName(step.file), label)
                         .arg(newest[static_cast<size_t>(step.file)])
                         .arg(Listed(lost)));
        }
        model.slippedLinesMissing.erase(step.file);
        model.unmergedSlips.erase(step.file);
    }
    switch (step.kind) {
    case StepKind::CheckOut:
    case StepKind::CheckIn:
    case StepKind::Get:
    case StepKind::UndoCheckOut:
        if (step.fault != FaultKind::None || !outcome.Completed())
            model.plainBase.erase(step.file);
        else if (copyIsNewest)
            model.plainBase[step.file] = newest[static_cast<size_t>(step.file)];
        else if (plainBefore != newest[static_cast<size_t>(step.file)] || step.kind != StepKind::CheckOut)
            model.plainBase.erase(step.file);
        break;
    case StepKind::Shelve:
    case StepKind::Unshelve:
    case StepKind::HistoryGet:
        model.plainBase.erase(step.file);
        break;
    case StepKind::Rollback:
        for (ClientModel& c : m_clients) {
            c.plainBase.erase(step.file);
            // A roll back may take the slipped version away: what it held is no longer owed.
            c.slippedLinesMissing.erase(step.file);
        }
        std::erase_if(m_shelvedBases, [&](const auto& entry) { return entry.second.file == step.file; });
        break;
    default:
        break;
    }
    if (killed)
        model.plainBase.clear();
    // The shelving client's own unshelve of the body is based on what the shelved copy was.
    if (step.kind == StepKind::Unshelve && m_stepOnShelveRoad && outcome.Completed() && model.broken.empty())
        if (const auto shelved = m_shelvedBases.find(action.shelvesetId); shelved != m_shelvedBases.end()
            && shelved->second.client == step.client && shelved->second.file == step.file
            && shelved->second.base != 0 && copyAfterBytes == shelved->second.body)
            model.plainBase[step.file] = shelved->second.base;
    // A check in or get that left the copy and the file as they were, and took no merge result that
    // is the copy as it was, left what the client records of the copy's base as it was too.
    bool mergeKeptCopy = false;
    for (const ProgramRun& run : runs) {
        const auto answer = answerOfRun.find(run.number);
        mergeKeptCopy = mergeKeptCopy
            || (run.result && answer != answerOfRun.end() && answer->second == Answer::Yes
                && Lines(*run.result) == Lines(run.yours));
    }
    // But a check in sent again after one whose answer was lost, that never left, takes the record of
    // the lost one with it: the client no longer knows that version for the copy's (a needless
    // question later, not a lost line).
    if ((step.kind == StepKind::CheckIn || step.kind == StepKind::Get) && plainBefore != 0 && !fileChanged
        && copyAfterBytes == before.copy[static_cast<size_t>(step.file)] && !mergeKeptCopy
        && !(step.kind == StepKind::CheckIn && model.unanswered.contains(step.file)))
        model.plainBase[step.file] = plainBefore;
    // Whatever became of the step the client knows the base where its check in reached the server
    // (it recorded the check in before sending it) or a merge result replaced the copy (it recorded
    // the merge before replacing it), unless the writes of its records failed: then its records still
    // name a version the copy comes from, and a merge from there is safe, if not needed.
    const bool recordsUnwritten
        = step.fault == FaultKind::FailedSync && (step.faultArg == 1 || step.faultArg == 2);
    if (recordsUnwritten)
        model.plainBase.erase(step.file);
    else if (step.kind == StepKind::CheckIn && fileChanged && copyIsNewest)
        model.plainBase[step.file] = newest[static_cast<size_t>(step.file)];
    else if (mergeReplaced)
        model.plainBase[step.file] = before.newest[static_cast<size_t>(step.file)];
    if (step.kind == StepKind::CheckIn && fileChanged && copyIsNewest && !outcome.Completed())
        model.unanswered.insert(step.file);
    else if (step.kind != StepKind::Edit && step.kind != StepKind::CompareBy
        && step.kind != StepKind::BreakRecord && step.kind != StepKind::Restart
        && step.kind != StepKind::Rename && step.kind != StepKind::Rollback && !OwnStep(step.kind)
        && step.kind != StepKind::Share && (step.kind != StepKind::CheckIn || outcome.Completed()))
        model.unanswered.erase(step.file);
    ForgetPlainBasesOfOtherCopies(model);
    // A merge the user took comes from the newest version, though its result may be the copy as it was.
    bool mergeTaken = mergeReplaced;
    for (const Question& q : questions)
        mergeTaken = mergeTaken
            || (mergesWithNewest && q.kind == QStringLiteral("merge-completed") && q.answer == Answer::Yes);
    // So do the other files of a step of several files where a result of the program was taken.
    std::set<int> merged;
    if (mergeTaken)
        merged.insert(step.file);
    for (const ProgramRun& run : runs) {
        const auto answer = answerOfRun.find(run.number);
        if (mergesWithNewest && run.result && (answer == answerOfRun.end() || answer->second == Answer::Yes))
            merged.insert(FileOfRun(step.client, run, step.file));
    }
    for (int f : StepFiles(step, action)) {
        const QByteArray now = ReadFile(model.client->WorkPath(FileName(f)));
        bool aVersion = false;
        for (const auto& [number, body] : Versions(f))
            aVersion = aVersion || body == now;
        if (mergesWithNewest && !now.isEmpty() && !aVersion && now != before.copy[static_cast<size_t>(f)])
            merged.insert(f);
        // What the model knows of the bases of the step's other files' copies is not followed.
        if (f != step.file)
            model.plainBase.erase(f);
    }
    NoteLineage(step, before, merged);
    // The older version the user asked for is their copy now, even where a kill kept the get from
    // saying so: what it lacks of the lines the user had is taken out on purpose. Lines of the newest
    // the copy never held are a colleague's the user never saw, and stay theirs to keep.
    if (step.kind == StepKind::HistoryGet
        && (outcome.Completed() || HoldsVersion(copyAfterBytes, step.file, action.version)))
        Add(model.removed, Minus(copyBefore, copyAfter));
    CheckReverted(step, action, outcome, before, asked || droppedByAnswer);
    CheckRolledBack(step, action, outcome, before, asked || droppedByAnswer);

    CheckBinaryBodies(step, before, runs, answerOfRun, droppedCopies, StepFiles(step, action), killed);

    // Every record file loads, but those the run broke and nobody replaced since.
    for (ClientModel& c : m_clients) {
        for (auto it = c.broken.begin(); it != c.broken.end();) {
            bool exists = false;
            if (ReadFile(it->first, &exists) != it->second || !exists)
                it = c.broken.erase(it);
            else
                ++it;
        }
        QString why;
        CopyRecords records;
        const QString bases = c.client->BasesFile();
        if (!c.broken.contains(bases) && !ReadBasesRecord(bases, records, why))
            Fail(QStringLiteral("%1's record of the copies' bases does not load: %2")
                     .arg(c.client->Spec().label, why));
        const QString shelvedFile = c.client->ShelvedFile();
        if (!c.broken.contains(shelvedFile) && !ReadShelvedRecord(shelvedFile, why))
            Fail(QStringLiteral("%1's record of shelved copies does not load: %2")
                     .arg(c.client->Spec().label, why));
        const QString control = c.client->ControlFile();
        if (!c.broken.contains(control) && !ReadControlFile(control, why))
            Fail(QStringLiteral("%1's control file does not load: %2").arg(c.client->Spec().label, why));
    }
    CheckRecordsAgree();
}

void World::NoteShelvedRemovals(const Step& step, const Action& action, const ClientModel& model)
{
    const QString name = QStringLiteral("shelf-%1").arg(action.version);
    const QString user = model.client->Spec().user;
    const QString path = kProject + u'/' + FileName(step.file);
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::ShelvesetRecord& s : repo.shelvesets)
            if (s.name == name && s.user.compare(user, Qt::CaseInsensitive) == 0)
                for (const testserver::ShelvedItem& item : s.items)
                    if (item.serverPath.compare(path, Qt::CaseInsensitive) == 0) {
                        m_shelvedRemovals[s.id] = Minus(model.removed, TaggedLines(item.body));
                        // The client's records of a body it shelved before may name another base
                        // for the same bytes: then none is known.
                        const bool shelvedBefore
                            = !m_bodiesShelved.emplace(step.client, step.file, item.body).second;
                        const auto plain = model.plainBase.find(step.file);
                        if (m_stepOnShelveRoad)
                            m_shelvedBases[s.id] = ShelvedBase {step.client, step.file,
                                plain != model.plainBase.end() && model.broken.empty() && !shelvedBefore
                                    ? plain->second
                                    : 0,
                                item.body};
                    }
    });
}

void World::CheckRemovals(const Step& step, int file, const Outcome& outcome, const LineSet& copyAfter,
    const LineSet& serverAfter, bool userDecided)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    LineSet& pending = model.pendingRemoval[file];
    const bool merging
        = step.kind == StepKind::Get || step.kind == StepKind::CheckIn || step.kind == StepKind::CheckOut;
    LineSet regained;
    for (const QByteArray& line : pending)
        if (copyAfter.contains(line))
            regained.insert(line);
    if (merging && !userDecided && !regained.empty())
        Fail(QStringLiteral(
            "%1 (result %2%3): lines %4, which %5 took out of %6, came back into the copy; nobody was asked")
                 .arg(KindName(step.kind))
                 .arg(outcome.result)
                 .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString())
                 .arg(Listed(regained), model.client->Spec().label)
                 .arg(FileName(file)));
    for (const QByteArray& line : regained)
        pending.erase(line);
    // The copy as it is now is on the server (a check in sent it, whatever became of the client):
    // its removals went out, and what comes back later comes from other users' versions.
    if (!copyAfter.empty() && TaggedLines(Newest(file)) == copyAfter
        && Newest(file) == ReadFile(model.client->WorkPath(FileName(file)))) {
        pending.clear();
        return;
    }
    if (step.kind != StepKind::CheckIn || !outcome.Completed())
        return;
    // A check in from Pending Checkins sent the copy the file's row names: where that is another
    // copy, what was taken out of this one did not go with it, and is still to be sent.
    if (!OtherRowCopy(step.client, file).isEmpty())
        return;
    LineSet stayed;
    for (const QByteArray& line : pending)
        if (serverAfter.contains(line))
            stayed.insert(line);
    if (!userDecided && !stayed.empty())
        Fail(QStringLiteral(
            "check-in Completed, but the server's newest version of %1 still holds %2, which %3 "
            "took out of the copy")
                 .arg(FileName(file), Listed(stayed), model.client->Spec().label));
    pending.clear();
}

} // namespace model
