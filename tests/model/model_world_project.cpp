// The project's roads in the model, in runs that draw them:
//   - a get or check in of the whole project $/Sample (recursive), as the tree's commands run them, and
//     a check in of the rows the Pending Checkins list shows the user: each is judged as a get or check
//     in of every file of the project, by the same rules as one of the files selected. A row sends the
//     copy it names (the check out's local path), which may be another than the one the model follows
//     under the file's name: one left under a name the file no longer has, or the user's other
//     client's. The version made is that copy's bytes; what was taken out of the followed copy is
//     still to be sent, and its plain road is not this check in's;
//   - a get into a folder the user chose: the chosen folder holds the newest version of each file the
//     get completed for, and nothing of the user's working copies (bytes, writable flag, check out,
//     the record of their bases) changed;
//   - a new file the user adds: its lines are the user's unsent lines in the working copy until the add
//     reaches the server, then lines on the server like any other (a new file of the project from then
//     on, that every step of several files takes);
//   - a file the user deletes, that a colleague then meets (a check in of their copy, and a project get
//     now and then) before the user recovers it. The server drops every check out of a deleted file.
//     What the users can still see is judged, conservatively: a colleague's copy stays as it was,
//     byte for byte, through the check in (which must not complete) and the project get; the server's
//     versions come back whole with the recovered item; the deleting user's own copy may go only at
//     their Yes to the question naming it (its lines are then dropped on purpose), and is otherwise
//     kept. A copy whose base the client may have dropped with the deleted item is no longer known to
//     be based on a version.
#include "tests/model/model_world.h"

#include "operations/operation_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace model {

namespace {

const QString kProject = QStringLiteral("$/Sample");
// A file a run may add is the third at most.
constexpr int kMostFiles = 3;

bool WritableFile(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & 0200);
}

// The answers the session logged since the step began, read without taking them (the step's check
// takes them).
std::vector<std::pair<QString, int>> AnswersSoFar(const QString& path)
{
    std::vector<std::pair<QString, int>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() >= 6)
            out.emplace_back(QString::fromUtf8(parts[1]), parts[2].toInt());
    }
    return out;
}

} // namespace

// The step's Cancel or kill, for an action the step makes itself.
void World::FaultOf(const Step& step, Action& action)
{
    if (step.fault == FaultKind::Cancel)
        action.cancelAtLine = step.faultArg;
    if (step.fault == FaultKind::KillAtRename)
        action.killAtRename = step.faultArg;
    if (step.fault != FaultKind::None)
        m_report += QStringLiteral(" [%1 %2 %3]")
                        .arg(FaultName(step.fault))
                        .arg(step.faultCommand)
                        .arg(step.faultArg);
}

void World::FollowProjectRoad(const Step& step, const Action& action, const Outcome& outcome, bool killed)
{
    if (action.route == 1 && step.kind == StepKind::Get)
        CheckSubProject(m_clients[static_cast<size_t>(step.client)].client->WorkPath(QString()), outcome,
            killed, m_clients[static_cast<size_t>(step.client)].client->Spec().label);
}

// A recursive get of the project that completed put the sub-project's file below the folder it was
// given (the sub-project has no working folder of its own).
void World::CheckSubProject(const QString& folder, const Outcome& outcome, bool killed, const QString& who)
{
    if (!outcome.Completed() || killed)
        return;
    bool exists = false;
    const QByteArray copy = ReadFile(QDir(folder).filePath(kSubProjectFile), &exists);
    if (!exists || copy != kSubProjectBody)
        Fail(QStringLiteral("a project get by %1 into %2 completed, and the sub-project's file is %3")
                 .arg(who, folder, exists ? QStringLiteral("other bytes") : QStringLiteral("not there")));
}

bool World::OwnStep(StepKind kind)
{
    return kind == StepKind::ChosenFolderGet || kind == StepKind::AddFile || kind == StepKind::DeleteFile;
}

// A project get or check in, or a check in from Pending Checkins, is a get or check in of every file,
// run the project's way. A check in names a file the user can change where there is one.
void World::SteerProjectRoad(Step& step)
{
    m_route = 0;
    m_rowCopies.clear();
    switch (step.kind) {
    case StepKind::ProjectGet:
        step.kind = StepKind::Get;
        m_route = 1;
        break;
    case StepKind::ProjectCheckIn:
        m_route = 1;
        step.kind = StepKind::CheckIn;
        for (int f = 0; f < m_shape.files && !Editable(step.client, step.file); ++f)
            step.file = f;
        break;
    case StepKind::PendingCheckIn: {
        // The list holds the files the server has checked out to the user: the step names one of
        // those it checks in, and where there is none the user checks a file out instead.
        step.kind = StepKind::CheckIn;
        const std::vector<int> rows = PendingFiles(step.client, step.c % 3 == 0);
        if (rows.empty())
            return;
        if (std::find(rows.begin(), rows.end(), step.file) == rows.end())
            step.file = rows.front();
        m_route = 2;
        break;
    }
    default:
        return;
    }
    step.allFiles = true;
    step.applyToAll = step.c % 2 == 0;
}

std::vector<int> World::PendingFiles(int client, bool thisFolder, std::map<int, QString>* paths)
{
    const ClientModel& model = m_clients[static_cast<size_t>(client)];
    std::vector<int> files;
    for (int f = 0; f < m_shape.files; ++f) {
        const uint64_t id = ItemId(f);
        // A check out into this folder under any name (a copy kept under the name its file had).
        const QString folder = QFileInfo(model.client->WorkPath(FileName(f))).absolutePath();
        bool listed = false;
        QString localPath;
        m_server->EditRepository([&](testserver::Repository& repo) {
            for (const testserver::CheckOutRecord& c : repo.checkOuts)
                if (c.itemId == id && c.user.compare(model.client->Spec().user, Qt::CaseInsensitive) == 0
                    && (!thisFolder || QFileInfo(c.localPath).absolutePath() == folder)) {
                    listed = true;
                    localPath = c.localPath;
                }
        });
        if (!listed)
            continue;
        files.push_back(f);
        if (paths != nullptr)
            (*paths)[f] = localPath;
    }
    return files;
}

// A row names another copy where the file was checked out under a name it no longer has and the copy
// stayed under that name (a rename the client did not finish, or one the user's copy did not follow),
// or where the user's other client checked it out into its own folder.
QString World::OtherRowCopy(int client, int file) const
{
    const auto row = m_rowCopies.find({client, file});
    if (row == m_rowCopies.end())
        return {};
    const QString followed
        = QFileInfo(m_clients[static_cast<size_t>(client)].client->WorkPath(FileName(file)))
              .absoluteFilePath();
    return QFileInfo(row->second).absoluteFilePath() != followed ? row->second : QString();
}

void World::PrepareRoute(const Step& step, Action& action)
{
    std::erase_if(m_rowCopies, [&](const auto& row) { return row.first.first == step.client; });
    if (m_route == 0 || (step.kind != StepKind::Get && step.kind != StepKind::CheckIn))
        return;
    action.route = m_route;
    static constexpr int replaceAnswers[] = {Answer::Yes, Answer::No, Answer::Merge, Answer::Cancelled};
    std::vector<int> files;
    for (int f = 0; f < m_shape.files; ++f)
        files.push_back(f);
    if (m_route == 2) {
        // The rows as the client is about to read them: the copy each names is the one it sends.
        std::map<int, QString> paths;
        files = PendingFiles(step.client, step.c % 3 == 0, &paths);
        for (const auto& [f, path] : paths)
            m_rowCopies[{step.client, f}] = path;
    }
    action.names.clear();
    if (files.size() > 1) {
        for (int f : files)
            action.names << FileName(f);
        action.names.move(action.names.indexOf(action.name), 0);
        action.replaceAnswers = {replaceAnswers[step.b % 4], replaceAnswers[(step.b / 4) % 4]};
        action.applyToAll = step.applyToAll;
    }
    // The user's "Recursive" option takes the sub-project into a project check in, or leaves it.
    if (m_route == 1 && step.kind == StepKind::CheckIn && (step.c / 5) % 2 == 1)
        action.choice |= 8;
    // From Pending Checkins, now and then the user checks only the rows of this client's folder.
    if (m_route == 2 && step.c % 3 == 0)
        action.choice |= 4;
    m_report += m_route == 1
        ? QStringLiteral(" (project")
        : QStringLiteral(" (pending checkins%1")
              .arg((action.choice & 4) != 0 ? QStringLiteral(", this folder's rows") : QString());
    if (!action.names.isEmpty())
        m_report += QStringLiteral(", answers %1 %2%3")
                        .arg(action.replaceAnswers[0])
                        .arg(action.replaceAnswers[1])
                        .arg(action.applyToAll ? QStringLiteral(" to all") : QString());
    m_report += u')';
}

void World::DoProjectStep(Step& step, Before& before, Outcome& outcome, bool& killed)
{
    switch (step.kind) {
    case StepKind::ChosenFolderGet:
        GetIntoChosenFolder(step, outcome, killed);
        break;
    case StepKind::AddFile:
        AddNewFile(step, before, outcome, killed);
        break;
    case StepKind::DeleteFile:
        DeleteAndRecover(step, outcome, killed);
        break;
    default:
        break;
    }
    m_report += QStringLiteral(" -> %1").arg(outcome.result);
    if (killed)
        m_report += QStringLiteral(" (killed)");
}

void World::GetIntoChosenFolder(const Step& step, Outcome& outcome, bool& killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    Action action;
    action.kind = StepKind::ChosenFolderGet;
    action.name = FileName(step.file);
    action.compareMode = model.compareMode;
    action.choice = step.a % 2; // 1: the whole project
    if (action.choice == 1 && step.c % 2 == 1)
        action.choice |= 2; // Build tree
    action.folder = model.client->ChosenPath(QString());
    action.folder.chop(1);
    static constexpr int replaceAnswers[] = {Answer::Yes, Answer::No, Answer::Merge, Answer::Cancelled};
    action.replaceAnswer = replaceAnswers[step.b % 4];
    std::vector<int> files;
    for (int f = 0; f < m_shape.files; ++f)
        if (action.choice != 0 || f == step.file || step.b % 2 == 0)
            files.push_back(f);
    if (action.choice == 0 && files.size() > 1)
        for (int f : files)
            action.names << FileName(f);
    if (!action.names.isEmpty())
        action.names.move(action.names.indexOf(action.name), 0);
    m_report += (action.choice & 2) != 0 ? QStringLiteral(" (the project, build tree)")
        : action.choice == 1             ? QStringLiteral(" (the project)")
                                         : QStringLiteral(" (%1 file(s))").arg(files.size());
    FaultOf(step, action);

    // What the user's working copies are before: bytes, writable flag, check out, the record of the
    // base where it speaks of the copy.
    struct Copy
    {
        bool exists = false;
        QByteArray bytes;
        bool writable = false;
        bool checkedOut = false;
        std::optional<CopyRecord> record;
    };
    CopyRecords records;
    QString why;
    const bool recordsRead = model.broken.empty() && ReadBasesRecord(model.client->BasesFile(), records, why);
    std::vector<Copy> copies;
    for (int f = 0; f < m_shape.files; ++f) {
        Copy copy;
        const QString path = model.client->WorkPath(FileName(f));
        copy.bytes = ReadFile(path, &copy.exists);
        copy.writable = WritableFile(path);
        copy.checkedOut = CheckedOutHere(step.client, f);
        if (const auto it = records.find(ItemId(f)); recordsRead && it != records.end()
            && QFileInfo(it->second.path).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            copy.record = it->second;
        copies.push_back(copy);
    }
    UseProgram(step);
    outcome = Execute(step, action, killed);

    CopyRecords after;
    const bool afterRead = model.broken.empty() && ReadBasesRecord(model.client->BasesFile(), after, why);
    for (int f = 0; f < m_shape.files; ++f) {
        const Copy& was = copies[static_cast<size_t>(f)];
        const QString path = model.client->WorkPath(FileName(f));
        bool exists = false;
        const QByteArray now = ReadFile(path, &exists);
        QStringList changed;
        if (exists != was.exists || now != was.bytes)
            changed << QStringLiteral("its content");
        if (exists && WritableFile(path) != was.writable)
            changed << QStringLiteral("its writable flag");
        if (CheckedOutHere(step.client, f) != was.checkedOut)
            changed << QStringLiteral("its check out");
        if (was.record && afterRead) {
            const auto it = after.find(ItemId(f));
            if (it == after.end() || it->second.fields != was.record->fields
                || QFileInfo(it->second.path).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
                changed << QStringLiteral("the record of its base");
        }
        if (!changed.isEmpty())
            Fail(QStringLiteral("a get of %1 into the folder %2 chose changed the working copy: %3")
                     .arg(FileName(f), model.client->Spec().label, changed.join(QStringLiteral(", "))));
    }
    // With Build tree the sub-project's file goes below the chosen folder, else into the sub-project's
    // working folder (below the project's).
    if ((action.choice & 1) != 0)
        CheckSubProject((action.choice & 2) != 0 ? action.folder : model.client->WorkPath(QString()), outcome,
            killed, model.client->Spec().label);
    // Where the get completed, the chosen folder holds the newest version of each file it took.
    if (outcome.Completed() && !killed)
        for (int f : files) {
            bool exists = false;
            const QByteArray chosen = ReadFile(model.client->ChosenPath(FileName(f)), &exists);
            if (!exists || chosen != Newest(f))
                Fail(QStringLiteral("a get of %1 into the folder %2 chose completed, and the folder holds %3")
                         .arg(FileName(f), model.client->Spec().label,
                             exists ? QStringLiteral("other bytes than the newest version")
                                    : QStringLiteral("no copy")));
        }
}

void World::AddNewFile(Step& step, Before& before, Outcome& outcome, bool& killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const int file = m_shape.files;
    if (file >= kMostFiles) {
        m_report += QStringLiteral(" (no new file: the project has enough)");
        return;
    }
    const QString name = NamesOf(file).front();
    const QString path = model.client->WorkPath(name);
    m_report = QStringLiteral("add-file %1 %2").arg(model.client->Spec().label, name);
    if (QFileInfo::exists(path)) {
        m_report += QStringLiteral(" (a file is in the way: nothing)");
        return;
    }
    // The user writes the new file, then adds it.
    const QByteArray label = model.client->Spec().label.toLatin1();
    QByteArray body;
    LineSet lines;
    for (int n = 0; n < 2 + step.a % 3; ++n) {
        const QByteArray line = label + ':' + QByteArray::number(++model.counter);
        body += line + '\n';
        lines.insert(line);
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size()) {
        Fail(QStringLiteral("the model could not write %1").arg(path));
        return;
    }
    out.close();
    Add(model.intent, lines);
    // Now and then a colleague has a file of their own under that name in their working folder: a
    // get of the new file must not take it for a copy of it.
    std::optional<std::pair<int, QByteArray>> colleaguesFile;
    if (const std::optional<int> colleague = ColleagueOf(step.client); colleague && step.c % 3 == 0) {
        ClientModel& other = m_clients[static_cast<size_t>(*colleague)];
        const QString theirs = other.client->WorkPath(name);
        const QByteArray mark = other.client->Spec().label.toLatin1();
        const QByteArray own = mark + ':' + QByteArray::number(++other.counter) + '\n' + mark + ':'
            + QByteArray::number(++other.counter) + '\n';
        QFile file(theirs);
        if (!QFileInfo::exists(theirs) && file.open(QIODevice::WriteOnly) && file.write(own) == own.size()) {
            file.close();
            Add(other.intent, TaggedLines(own));
            colleaguesFile = std::pair(*colleague, own);
            m_report += QStringLiteral(" (%1 has a file of that name)").arg(other.client->Spec().label);
        }
    }
    Action action;
    action.kind = StepKind::AddFile;
    action.name = name;
    action.compareMode = model.compareMode;
    FaultOf(step, action);
    outcome = Execute(step, action, killed);
    const auto reached = [&] {
        bool found = false;
        m_server->EditRepository(
            [&](testserver::Repository& repo) { found = repo.FindPath(kProject + u'/' + name) != nullptr; });
        return found;
    };
    bool onServer = reached();
    // Whatever became of the add, the copy holds what the user wrote; where the add did not reach the
    // server, the user adds the file again.
    bool exists = false;
    if (ReadFile(path, &exists) != body || !exists)
        Fail(QStringLiteral("add of %1 by %2 (result %3%4) changed the copy the user wrote")
                 .arg(name, model.client->Spec().label)
                 .arg(outcome.result)
                 .arg(killed ? QStringLiteral(", killed") : QString()));
    if (!onServer && step.fault != FaultKind::None) {
        action.cancelAtLine = 0;
        action.killAtRename = 0;
        outcome = model.client->Run(action);
        m_report += QStringLiteral(", again -> %1").arg(outcome.result);
        onServer = reached();
    }
    if (!onServer) {
        // The lines stay the user's in a copy the model does not follow: nothing was drawn to fail.
        Fail(QStringLiteral("add of %1 by %2 (result %3) did not reach the server: %4")
                 .arg(name, model.client->Spec().label)
                 .arg(outcome.result)
                 .arg(outcome.message));
        return;
    }
    if (step.fault == FaultKind::None && outcome.Completed() != onServer)
        Fail(QStringLiteral("add of %1 by %2 reached the server, but ended %3")
                 .arg(name, model.client->Spec().label)
                 .arg(outcome.result));
    // A file of the project from here on; before the add, the user's copy held the lines.
    ++m_shape.files;
    step.file = file;
    before.server.emplace_back();
    before.newest.push_back(0);
    before.copy.push_back(body);
    before.newestAncestry.emplace_back();
    before.lineage.push_back(lines);
    before.checkedOutHere.push_back(false);
    model.lineage[file] = lines;
    NoteAncestry();
    // The colleague gets the project at once, and keeps their file where they are asked (No).
    if (colleaguesFile) {
        ClientModel& other = m_clients[static_cast<size_t>(colleaguesFile->first)];
        if (!ProjectGetKeepsCopy(other, name, true, colleaguesFile->second))
            Fail(QStringLiteral("project get by %1 wrote over their own file %2, which they kept where asked")
                     .arg(other.client->Spec().label, name));
    }
}

bool World::ProjectGetKeepsCopy(ClientModel& other, const QString& name, bool existed, const QByteArray& was)
{
    Action get;
    get.kind = StepKind::Get;
    get.route = 1;
    get.name = name;
    get.compareMode = other.compareMode;
    get.replaceAnswer = Answer::No;
    const Outcome got = other.client->Run(get);
    // It may bring the other files too: what the model knew of their copies' bases is not followed.
    other.plainBase.clear();
    m_report += QStringLiteral(", %1's project get -> %2").arg(other.client->Spec().label).arg(got.result);
    bool exists = false;
    const QByteArray now = ReadFile(other.client->WorkPath(name), &exists);
    return exists == existed && now == was;
}

void World::DeleteAndRecover(const Step& step, Outcome& outcome, bool& killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    const int file = step.file;
    const QString name = FileName(file);
    const uint64_t id = ItemId(file);
    if (id == 0)
        return;
    Action action;
    action.kind = StepKind::DeleteFile;
    action.name = name;
    action.itemId = id;
    action.compareMode = model.compareMode;
    action.choice = step.a % 2; // the local copy offered for removal
    action.replaceAnswer = step.b % 2 == 0 ? Answer::Yes : Answer::No;
    m_report += action.choice != 0
        ? QStringLiteral(" (local copy offered, answer %1)").arg(action.replaceAnswer)
        : QStringLiteral(" (local copy left)");
    const auto versionsBefore = Versions(file);
    std::vector<std::pair<bool, QByteArray>> copies; // per client, the copy as it was
    for (const ClientModel& c : m_clients) {
        bool exists = false;
        const QByteArray bytes = ReadFile(c.client->WorkPath(name), &exists);
        copies.emplace_back(exists, bytes);
    }
    const QString questions = m_root.filePath(QStringLiteral("questions"));
    FaultOf(step, action);
    outcome = Execute(step, action, killed);
    bool deleted = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        const testserver::RepoItem* item = repo.Find(id);
        deleted = item != nullptr && item->deletedChange != 0;
    });
    m_report += deleted ? QStringLiteral(" deleted") : QStringLiteral(" not deleted");
    if (outcome.Completed() && !deleted)
        Fail(QStringLiteral("delete of %1 by %2 Completed, and the file is not deleted").arg(name, label));

    // The deleting user's copy goes only at their Yes to the question that names it: then what it held
    // is dropped on purpose.
    bool saidYes = false;
    for (const auto& [kind, answer] : AnswersSoFar(questions))
        saidYes = saidYes || (kind == QStringLiteral("delete-local") && answer == Answer::Yes);
    const bool copyGone
        = copies[static_cast<size_t>(step.client)].first && !QFileInfo::exists(model.client->WorkPath(name));
    if (copyGone && saidYes) {
        for (const QByteArray& line : TaggedLines(copies[static_cast<size_t>(step.client)].second))
            model.intent.erase(line);
        model.pendingRemoval[file].clear();
        if (file == BinaryFile())
            model.binaryPending.reset();
    }
    // Every other client's copy stays as it was.
    const auto unchanged = [&](const QString& when) {
        for (size_t i = 0; i < m_clients.size(); ++i) {
            if (static_cast<int>(i) == step.client)
                continue;
            bool exists = false;
            const QByteArray now = ReadFile(m_clients[i].client->WorkPath(name), &exists);
            if (exists != copies[i].first || now != copies[i].second)
                Fail(QStringLiteral("%1: %2's copy of %3 changed")
                         .arg(when, m_clients[i].client->Spec().label, name));
        }
    };
    unchanged(QStringLiteral("delete of %1 by %2").arg(name, label));
    if (!deleted)
        return;

    // A colleague meets the deletion: their check in of the copy does not complete, and their copy
    // (with whatever they wrote in it) stays; now and then a project get follows, which leaves it too.
    if (const std::optional<int> colleague = ColleagueOf(step.client)) {
        ClientModel& other = m_clients[static_cast<size_t>(*colleague)];
        const QString who = other.client->Spec().label;
        if (QFileInfo::exists(other.client->WorkPath(name))) {
            Action checkIn;
            checkIn.kind = StepKind::CheckIn;
            checkIn.name = name;
            checkIn.compareMode = other.compareMode;
            const Outcome met = other.client->Run(checkIn);
            m_report += QStringLiteral(", %1's check in -> %2").arg(who).arg(met.result);
            if (met.Completed())
                Fail(QStringLiteral("check in of %1 by %2 Completed though %3 deleted the file")
                         .arg(name, who, label));
            unchanged(QStringLiteral("check in of the deleted %1 by %2").arg(name, who));
        }
        // The project get may bring the other files; the deleted one's copy stays.
        if (const auto& [existed, was] = copies[static_cast<size_t>(*colleague)];
            step.c % 2 == 0 && !ProjectGetKeepsCopy(other, name, existed, was))
            Fail(QStringLiteral("project get by %1 after %2 deleted %3 changed the copy of it")
                     .arg(who, label, name));
    }

    // The user recovers the file: every version is the server's again.
    Action recover = action;
    recover.choice = 4;
    const Outcome recovered = model.client->Run(recover);
    m_report += QStringLiteral(", recovered -> %1").arg(recovered.result);
    bool back = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        const testserver::RepoItem* item = repo.Find(id);
        back = item != nullptr && item->deletedChange == 0;
    });
    if (!back) {
        Fail(QStringLiteral("recover of %1 by %2 (result %3) left it deleted: %4")
                 .arg(name, label)
                 .arg(recovered.result)
                 .arg(recovered.message));
        return;
    }
    if (Versions(file) != versionsBefore)
        Fail(QStringLiteral("%1 came back from its deletion with other versions").arg(name));
    // The deletion dropped every check out of the file; what a client records of a copy's base may
    // have gone with the deleted item.
    for (ClientModel& c : m_clients) {
        c.plainBase.erase(file);
        c.unanswered.erase(file);
    }
    if (m_retry && m_retry->first.second == file)
        m_retry.reset();
}

} // namespace model
