// Shares and branches in the model. A user shares a file of $/Sample into $/Other, as the Share
// dialog does it; from then on users keep copies of it under either path, each project in a working
// folder of its own, and get, check out, edit and check in through the second path (the steps drawn
// for $/Sample go on through the first). Now and then a user branches the file through either path:
// from then on each path is a file of its own, with the versions up to the branch in common.
//
// A share step judges what it did itself, by the files, rows and the server's repository: the
// common check after it sees none of its questions or merge program runs, and it keeps what the
// model knows of the copies under the second path (m_otherCopies) apart from those under the first.
#include "tests/model/model_world.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace model {

namespace {

const QString kOther = QStringLiteral("$/Other");

// The questions the client asked, as the session logged them (see model_world.cpp): the kind, the
// answer and the merge program's run it was asked of.
struct Asked
{
    QString kind;
    int answer = 0;
    int program = 0;
};

std::vector<Asked> TakeAsked(const QString& path)
{
    std::vector<Asked> out;
    for (const QByteArray& line : ReadFile(path).split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() >= 6)
            out.push_back({QString::fromUtf8(parts[1]), parts[2].toInt(), parts[4].toInt()});
    }
    QFile::remove(path);
    return out;
}

bool WritableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && (info.permissions() & QFileDevice::WriteOwner);
}

// Moves the modification time on, as an editor's save does, far enough for a compare by time.
void SavedLater(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QFileInfo(path).lastModified().addSecs(2), QFileDevice::FileModificationTime);
}

QByteArray Joined(const QList<QByteArray>& lines, bool crlf, bool finalNewline)
{
    QByteArray body;
    for (const QByteArray& line : lines)
        body += line + (crlf ? "\r\n" : "\n");
    if (!finalNewline && !body.isEmpty())
        body.chop(crlf ? 2 : 1);
    return body;
}

bool HasBody(const std::vector<std::pair<uint64_t, QByteArray>>& versions, const QByteArray& body)
{
    for (const auto& [number, bytes] : versions)
        if (bytes == body)
            return true;
    return false;
}

} // namespace

std::vector<std::pair<uint64_t, QByteArray>> World::OtherVersions(int file)
{
    std::vector<std::pair<uint64_t, QByteArray>> out;
    m_server->EditRepository([&](testserver::Repository& repo) {
        if (const testserver::RepoItem* item = repo.FindPath(kOther + u'/' + NamesOf(file).front()))
            for (const testserver::ItemVersion& v : item->versions)
                out.emplace_back(v.version, v.body);
    });
    return out;
}

int World::OtherFileOfRun(int client, const ProgramRun& run) const
{
    for (int f = 0; f < m_shape.files; ++f)
        if (QFileInfo(m_clients[static_cast<size_t>(client)].client->OtherWorkPath(NamesOf(f).front()))
                .absoluteFilePath()
            == QFileInfo(run.copy).absoluteFilePath())
            return f;
    return -1;
}

std::vector<std::pair<uint64_t, QByteArray>> World::VersionsOfRun(
    int client, const ProgramRun& run, int otherwise)
{
    const int file = FileOfCopyOfRun(client, run, otherwise);
    if (file >= 0)
        return Versions(file);
    const int other = OtherFileOfRun(client, run);
    return other >= 0 ? OtherVersions(other) : std::vector<std::pair<uint64_t, QByteArray>> {};
}

uint64_t World::OtherItemId(int file)
{
    uint64_t id = 0;
    m_server->EditRepository([&](testserver::Repository& repo) {
        if (const testserver::RepoItem* item = repo.FindPath(kOther + u'/' + NamesOf(file).front()))
            id = item->id;
    });
    return id;
}

// As World::Editable, for the copy under the second path.
bool World::OtherEditable(int client, int file)
{
    const ModelClient& c = *m_clients[static_cast<size_t>(client)].client;
    const QString path = c.OtherWorkPath(NamesOf(file).front());
    if (WritableFile(path))
        return true;
    if (!QFileInfo(path).isFile())
        return false;
    const uint64_t id = OtherItemId(file);
    bool found = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::CheckOutRecord& r : repo.checkOuts)
            found = found
                || (r.itemId == id && r.localPath == path
                    && r.user.compare(c.Spec().user, Qt::CaseInsensitive) == 0);
    });
    return found;
}

// The step's choice (a % 16): the file's first share step shares it; then 0 branches it (once).
// Otherwise the user works through the second path: on a copy they can change, 1-2 get, 3-6 edit and
// 7-15 check in (an edit where the copy is as it was got); else 1-5 get and 6-15 check out.
void World::DoShareStep(const Step& step, Before& before, Action& action, Outcome& outcome)
{
    const auto shared = m_shared.find(step.file);
    const auto sampleBefore = Versions(step.file);
    // What the steps since the last share step did: under both paths the same newest version while
    // the file is shared; once branched, nothing changed the second path's versions.
    if (shared != m_shared.end()) {
        const auto other = OtherVersions(step.file);
        if (!shared->second.branched && (other.empty() || other.back().second != sampleBefore.back().second))
            Fail(QStringLiteral("the newest version of %1 under %2 is not the one under $/Sample")
                     .arg(NamesOf(step.file).front(), kOther));
        if (shared->second.branched && other != shared->second.otherVersions)
            Fail(QStringLiteral("a step through $/Sample changed the versions of %1 under %2, a branch of "
                                "its own")
                     .arg(NamesOf(step.file).front(), kOther));
    }
    const int choice = step.a % 16;
    const bool editable = shared != m_shared.end() && OtherEditable(step.client, step.file);
    // A check in of a copy nobody changed since it was got is an edit first: the user's road.
    const bool unchanged = editable
        && ReadFile(
               m_clients[static_cast<size_t>(step.client)].client->OtherWorkPath(NamesOf(step.file).front()))
            == OtherVersions(step.file).back().second;
    if (shared == m_shared.end() || (choice == 0 && !shared->second.branched)) {
        DoShareOrBranch(step, action, outcome);
    } else if (editable && choice >= 3 && (choice <= 6 || unchanged)) {
        EditOtherCopy(step);
    } else {
        ClientModel& model = m_clients[static_cast<size_t>(step.client)];
        const QString name = NamesOf(step.file).front();
        action.kind = choice <= (editable ? 2 : 5) ? StepKind::Get
            : editable                             ? StepKind::CheckIn
                                                   : StepKind::CheckOut;
        action.otherProject = true;
        action.name = name;
        action.compareMode = model.compareMode;
        action.mergeCompletedAnswer = step.mergeCompletedAnswer;
        static constexpr int replaceAnswers[] = {Answer::Yes, Answer::No, Answer::Merge, Answer::Cancelled};
        action.replaceAnswer = replaceAnswers[step.b % 4];
        if (action.kind == StepKind::CheckOut)
            action.choice = step.c % 2;
        else if (action.kind == StepKind::CheckIn)
            action.choice = step.c % 4;
        m_report = QStringLiteral("%1 %2 %3/%4 choice %5 answer %6")
                       .arg(KindName(action.kind), model.client->Spec().label, kOther, name)
                       .arg(action.choice)
                       .arg(action.replaceAnswer);
        if (step.fault != FaultKind::None)
            m_report += QStringLiteral(" [%1 %2 %3]")
                            .arg(FaultName(step.fault))
                            .arg(step.faultCommand)
                            .arg(step.faultArg);
        UseProgram(step);
        const QByteArray copyBefore = ReadFile(model.client->OtherWorkPath(name));
        const auto otherBefore = OtherVersions(step.file);
        bool killed = false;
        outcome = Execute(step, action, killed);
        m_report += QStringLiteral(" -> %1").arg(outcome.result);
        if (!outcome.Completed())
            m_report += QStringLiteral(" (%1)").arg(outcome.message.left(200));
        CheckOtherPath(step, action, outcome, before, copyBefore, otherBefore);
    }
    // The common check sees none of this step's merge program runs: they were judged here.
    before.programStarts = ProgramStarts();
    const auto now = m_shared.find(step.file);
    if (now == m_shared.end())
        return;
    // A step through the second path of a branched file leaves $/Sample's versions as they were.
    if (now->second.branched && action.otherProject && action.kind != StepKind::Share
        && Versions(step.file) != sampleBefore)
        Fail(QStringLiteral("%1 through %2 changed the versions of %3 under $/Sample, a branch of its own")
                 .arg(KindName(action.kind), kOther, NamesOf(step.file).front()));
    now->second.otherVersions = OtherVersions(step.file);
}

// Shares the file into $/Other where it is not there yet, else branches it through the path the step
// chose (b % 2: 1 the second).
void World::DoShareOrBranch(const Step& step, Action& action, Outcome& outcome)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const bool share = !m_shared.contains(step.file);
    action.kind = StepKind::Share;
    action.name = NamesOf(step.file).front();
    action.choice = share ? 0 : 1;
    action.otherProject = !share && step.b % 2 == 1;
    m_report = share
        ? QStringLiteral("share %1 $/Sample/%2 into %3").arg(model.client->Spec().label, action.name, kOther)
        : QStringLiteral("branch %1 %2/%3")
              .arg(model.client->Spec().label, action.otherProject ? kOther : QStringLiteral("$/Sample"),
                  action.name);
    Step plain = step;
    plain.fault = FaultKind::None;
    bool killed = false;
    outcome = Execute(plain, action, killed);
    m_report += QStringLiteral(" -> %1").arg(outcome.result);
    TakeAsked(m_root.filePath(QStringLiteral("questions")));
    const auto sample = Versions(step.file);
    const auto other = OtherVersions(step.file);
    if (share) {
        if (other.empty()) {
            if (outcome.Completed())
                Fail(QStringLiteral("share of %1 Completed, but %2 holds no copy of it")
                         .arg(action.name, kOther));
            return;
        }
        m_shared[step.file] = SharedFile {false, other};
        if (other != sample)
            Fail(QStringLiteral("the copy of %1 shared into %2 does not hold the file's versions")
                     .arg(action.name, kOther));
        return;
    }
    size_t copies = 0;
    const uint64_t otherId = OtherItemId(step.file);
    m_server->EditRepository(
        [&](testserver::Repository& repo) { copies = repo.ShareGroupOf(otherId).size(); });
    if (copies > 1) {
        if (outcome.Completed())
            Fail(QStringLiteral("branch of %1 Completed, but the file is still shared").arg(action.name));
        return;
    }
    // Both paths hold the history up to the branch as it was.
    m_shared[step.file].branched = true;
    if (other != sample)
        Fail(QStringLiteral("after the branch of %1 its two paths do not hold the same versions")
                 .arg(action.name));
}

void World::EditOtherCopy(const Step& step)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    OtherCopy& other = m_otherCopies[{step.client, step.file}];
    const QString path = model.client->OtherWorkPath(NamesOf(step.file).front());
    m_report
        = QStringLiteral("edit %1 %2/%3").arg(model.client->Spec().label, kOther, NamesOf(step.file).front());
    if (!WritableFile(path)) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        m_report += QStringLiteral(" (made writable)");
    }
    const QByteArray before = ReadFile(path);
    QList<QByteArray> lines = Lines(before);
    const QByteArray label = model.client->Spec().label.toLatin1();
    const int kind = step.b % 10;
    if (kind <= 4 || lines.isEmpty()) {
        lines.insert(
            step.c % (static_cast<int>(lines.size()) + 1), label + ':' + QByteArray::number(++model.counter));
        m_report += QStringLiteral(" add");
    } else if (kind <= 6) {
        const int at = step.c % static_cast<int>(lines.size());
        lines[at] = label + ':' + QByteArray::number(++model.counter);
        m_report += QStringLiteral(" change line %1").arg(at + 1);
    } else {
        const int at = step.c % static_cast<int>(lines.size());
        lines.removeAt(at);
        m_report += QStringLiteral(" remove line %1").arg(at + 1);
    }
    const QByteArray after
        = Joined(lines, before.contains("\r\n"), before.isEmpty() || before.endsWith('\n'));
    if (!WriteFile(path, after)) {
        Fail(QStringLiteral("the model could not write %1").arg(path));
        return;
    }
    SavedLater(path);
    NoteEdit(model, other.removed, other.pendingRemoval, before, after);
}

// After a get, check out or check in through the second path.
void World::CheckOtherPath(const Step& step, const Action& action, const Outcome& outcome,
    const Before& before, const QByteArray& copyBefore,
    const std::vector<std::pair<uint64_t, QByteArray>>& otherBefore)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    OtherCopy& other = m_otherCopies[{step.client, step.file}];
    const QString label = model.client->Spec().label;
    const QString name = NamesOf(step.file).front();
    const QString path = model.client->OtherWorkPath(name);
    const QString what = QStringLiteral("%1 of %2/%3 by %4 (result %5%6)")
                             .arg(KindName(action.kind), kOther, name, label)
                             .arg(outcome.result)
                             .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString());
    const std::vector<Asked> asked = TakeAsked(m_root.filePath(QStringLiteral("questions")));
    const std::vector<ProgramRun> runs = ProgramRunsAfter(before.programStarts);
    std::map<int, int> answerOfRun;
    bool replaceYes = false;
    bool questioned = !runs.empty();
    for (const Asked& q : asked) {
        if (q.kind == QStringLiteral("merge-completed") && q.program > 0)
            answerOfRun[q.program] = q.answer;
        replaceYes = replaceYes || (q.kind == QStringLiteral("replace") && q.answer == Answer::Yes);
        questioned = questioned || q.kind == QStringLiteral("merge-completed")
            || q.kind == QStringLiteral("replace");
        if (!runs.empty() || q.kind != QStringLiteral("location"))
            m_report += QStringLiteral("\n      asked %1 (answer %2)").arg(q.kind).arg(q.answer);
    }
    if (!runs.empty())
        m_report += QStringLiteral("\n      merge program (%1) started %2 time(s)")
                        .arg(ProgramName(step.program))
                        .arg(runs.size());
    const QByteArray after = ReadFile(path);
    const auto otherAfter = OtherVersions(step.file);
    if (otherBefore.empty() || otherAfter.empty()) {
        Fail(QStringLiteral("%1: the file is gone from %2").arg(what, kOther));
        return;
    }
    const bool branched = m_shared[step.file].branched;

    // A result taken without a question comes from a version of the file under this path (with lines,
    // unless a version was checked in empty), not the server's version itself.
    for (const ProgramRun& run : runs) {
        if (!run.result || answerOfRun.contains(run.number))
            continue;
        if (Lines(run.base) == Lines(run.theirs)
            || !(HasBody(otherBefore, run.base) || HasBody(otherAfter, run.base)))
            Fail(QStringLiteral(
                "%1: the result of a merge whose base is not known was taken without a question")
                     .arg(what));
    }

    // What the user's answers dropped: the copy replaced at their word, or the lines a merge result
    // they called completed leaves out.
    const bool droppedByAnswer = replaceYes || (action.kind == StepKind::CheckOut && action.choice == 1);
    if (droppedByAnswer && after != copyBefore) {
        for (const QByteArray& line : TaggedLines(copyBefore))
            model.intent.erase(line);
        other.pendingRemoval.clear();
    }
    for (const ProgramRun& run : runs) {
        const auto answer = answerOfRun.find(run.number);
        if (!run.result || answer == answerOfRun.end() || answer->second != Answer::Yes
            || *run.result != after)
            continue;
        LineSet sides = TaggedLines(run.theirs);
        Add(sides, TaggedLines(run.yours));
        for (const QByteArray& line : Minus(sides, TaggedLines(*run.result))) {
            other.removed.insert(line);
            model.intent.erase(line);
        }
    }

    // The last result taken is what the copy holds.
    if (outcome.Completed()) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (!run->result)
                continue;
            const auto answer = answerOfRun.find(run->number);
            if (answer != answerOfRun.end() && answer->second != Answer::Yes)
                continue;
            if (after != *run->result)
                Fail(QStringLiteral("%1: the copy is not the merge result that was taken").arg(what));
            break;
        }
    }

    // A check in that made a version sent the copy as it is; while the file is shared, that version
    // is the newest under $/Sample too.
    const bool madeVersion = otherAfter.back() != otherBefore.back();
    if (action.kind == StepKind::CheckIn && madeVersion && outcome.Completed()
        && otherAfter.back().second != after)
        Fail(QStringLiteral("%1: the version it made is not the copy").arg(what));
    const auto sampleAfter = Versions(step.file);
    if (!branched && sampleAfter.back().second != otherAfter.back().second)
        Fail(QStringLiteral("%1: the newest version under $/Sample is not the one under %2")
                 .arg(what, kOther));

    // The file's newest version loses nothing but what the user took out of this copy and checked in,
    // under either path while it is shared.
    std::vector<std::pair<QString, LineSet>> lost
        = {{kOther, Minus(TaggedLines(otherBefore.back().second), TaggedLines(otherAfter.back().second))}};
    if (!branched)
        lost.emplace_back(QStringLiteral("$/Sample"),
            Minus(before.server[static_cast<size_t>(step.file)], TaggedLines(sampleAfter.back().second)));
    for (const auto& [project, lines] : lost) {
        LineSet unexplained;
        for (const QByteArray& line : lines)
            if (!(action.kind == StepKind::CheckIn && other.removed.contains(line)))
                unexplained.insert(line);
        if (!unexplained.empty())
            Fail(QStringLiteral("%1: the newest version under %2 lost %3")
                     .arg(what, project, Listed(unexplained)));
    }
    if (madeVersion && !questioned && HasMarks(otherAfter.back().second) && !HasMarks(copyBefore))
        Fail(QStringLiteral("%1: the file went to the server with conflict marks, nobody asked").arg(what));

    // A line the user took out of the copy comes back only where they were asked, and is off the
    // server once a check in of the copy completed without a question.
    LineSet regained;
    for (const QByteArray& line : other.pendingRemoval)
        if (TaggedLines(after).contains(line))
            regained.insert(line);
    if (!questioned && !droppedByAnswer && !regained.empty())
        Fail(QStringLiteral("%1: lines %2, which the user took out of the copy, came back; nobody was asked")
                 .arg(what, Listed(regained)));
    for (const QByteArray& line : regained)
        other.pendingRemoval.erase(line);
    if (!after.isEmpty() && otherAfter.back().second == after) {
        other.pendingRemoval.clear();
    } else if (action.kind == StepKind::CheckIn && outcome.Completed()) {
        LineSet stayed;
        for (const QByteArray& line : other.pendingRemoval)
            if (TaggedLines(otherAfter.back().second).contains(line))
                stayed.insert(line);
        if (!questioned && !stayed.empty())
            Fail(QStringLiteral("%1: the newest version still holds %2, which the user took out of the copy")
                     .arg(what, Listed(stayed)));
        other.pendingRemoval.clear();
    }

    // Lines on the server under this path are the server's to keep (the common check keeps those
    // under $/Sample); a line back in the copy is no longer taken out.
    for (ClientModel& c : m_clients)
        for (const QByteArray& line : TaggedLines(otherAfter.back().second))
            c.intent.erase(line);
    for (const QByteArray& line : TaggedLines(after))
        other.removed.erase(line);

    // A plain road: the copy is based on the newest version under this path, and the client's record
    // of its base is as it was when the model saw it so.
    const uint64_t itemId = OtherItemId(step.file);
    const std::optional<CopyRecord> record = RecordOf(model, itemId);
    const bool knownBase = other.plainBase != 0 && other.record && record && record->path == path
        && record->fields == other.record->fields;
    if (action.kind == StepKind::CheckIn && step.fault == FaultKind::None && knownBase
        && otherBefore.back() == std::pair(other.plainBase, other.plainBody) && (questioned || !runs.empty()))
        Fail(QStringLiteral("%1 on a plain road (based on version %2, the newest) asked or started the merge "
                            "program")
                 .arg(what)
                 .arg(other.plainBase));

    // What the model knows of the copy's base from here on.
    const bool copyIsNewest = !after.isEmpty() && after == otherAfter.back().second;
    const bool keeps = action.kind == StepKind::CheckOut && knownBase && after == copyBefore
        && otherAfter.back() == std::pair(other.plainBase, other.plainBody);
    if (step.fault == FaultKind::None && outcome.Completed() && (copyIsNewest || keeps)) {
        other.plainBase = otherAfter.back().first;
        other.plainBody = otherAfter.back().second;
        other.record = RecordOf(model, itemId);
        if (!other.record || other.record->path != path)
            other.plainBase = 0;
    } else {
        other.plainBase = 0;
    }
}

} // namespace model
