// Two users at the same moment. A step Together has its client check the file in while a colleague,
// or the user's other client, checks the same file in, gets it, checks it out or shelves it: the
// first here, the second in a process of its own started with it, each logged in before either
// begins, against the one server, which serves each connection on a thread of its own (so that the
// two steps' requests interleave, though each request is served whole). Each side that checks in or
// shelves
// first adds a line of its own to its copy, so that each has something to lose.
//
// The pair is judged by the invariants of every step, side by side, from snapshots of both clients
// taken before either began: the first side's check leaves the second's lines and the server's losses
// to the second's (whose answers are known then), and every "the newest version" of a check in's
// invariants is the version that side made. Where an invariant depends on which came first, the
// server's versions say it (who made which, by the user that made it or, for two clients of one user,
// by whose new line it holds), never what either client said:
//   - a check in whose version came before any of the partner's met the file as it was, so on a
//     plain road it asks nothing and starts no merge program;
//   - a version made after the partner's keeps every line of it, but those its own user took out on
//     purpose or dropped by an answer to a question that showed them (the result of a merge).
#include "tests/model/model_world.h"

#include <QFile>
#include <QThread>

#include <chrono>

namespace model {

namespace {

void WritePlan(const QString& path, int client, const Action& action, int delayMs)
{
    WriteFile(path,
        QByteArray::number(client) + '\n' + action.Serialize() + '\n' + QByteArray::number(delayMs) + '\n');
}

} // namespace

void AwaitPartner(const QString& readyPrefix, int slot, int delayMs)
{
    QFile mine(readyPrefix + QString::number(slot));
    if (mine.open(QIODevice::WriteOnly))
        mine.close();
    const QString other = readyPrefix + QString::number(1 - slot);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFile::exists(other) && std::chrono::steady_clock::now() < deadline)
        QThread::usleep(500);
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
}

void WriteOutcome(const QString& path, const Outcome& outcome)
{
    QByteArray text = QByteArray::number(outcome.result);
    for (int row : outcome.rows)
        text += ' ' + QByteArray::number(row);
    WriteFile(path, text + '\n');
}

Outcome ReadOutcome(const QString& path)
{
    Outcome outcome;
    const QList<QByteArray> parts = ReadFile(path).trimmed().split(' ');
    if (parts.isEmpty() || parts[0].isEmpty())
        return outcome;
    outcome.result = parts[0].toInt();
    for (qsizetype i = 1; i < parts.size(); ++i)
        outcome.rows.push_back(parts[i].toInt());
    return outcome;
}

bool World::DoTogether(int index, const Step& drawn)
{
    Step first = drawn;
    first.kind = StepKind::CheckIn;
    first.fault = FaultKind::None;
    first.allFiles = false;
    // While a set road or a shelve road is under way, or where the client has no copy to check in,
    // the client steps alone (the road's step, or the check out that leads to the check in).
    if (!m_road.empty() || m_shelveRoad || drawn.partner == drawn.client
        || !Editable(first.client, first.file))
        return Do(index, first);
    m_stepOnShelveRoad = false;
    m_roadStep.reset();
    // Each side works on the one file its own way: no project or Pending Checkins route of a step
    // before carries over to it.
    m_route = 0;
    Step second = first;
    second.client = drawn.partner;
    second.kind = drawn.partnerKind;
    second.a = drawn.partnerA;
    second.b = drawn.partnerB;
    second.c = drawn.partnerC;
    const bool editable = Editable(second.client, second.file);
    if ((second.kind == StepKind::CheckIn || second.kind == StepKind::Shelve) && !editable)
        second.kind = StepKind::CheckOut;
    else if (second.kind == StepKind::CheckOut && CheckedOutHere(second.client, second.file))
        second.kind = StepKind::Get;

    const Step sides[2] = {first, second};
    Action actions[2];
    LineSet fresh[2];
    m_report = QStringLiteral("together:");
    for (int s = 0; s < 2; ++s) {
        const Step& side = sides[s];
        ClientModel& model = m_clients[static_cast<size_t>(side.client)];
        const QString path = model.client->WorkPath(FileName(side.file));
        m_report += QStringLiteral("%1 %2 %3 %4")
                        .arg(s == 0 ? QString() : QStringLiteral(" |"), KindName(side.kind),
                            model.client->Spec().label, FileName(side.file));
        if (side.kind == StepKind::CheckIn || side.kind == StepKind::Shelve) {
            const LineSet was = TaggedLines(ReadFile(path));
            Step edit = side;
            edit.kind = StepKind::Edit;
            edit.a = 0; // a line added
            Edit(edit);
            fresh[s] = Minus(TaggedLines(ReadFile(path)), was);
        }
        if (!Prepare(index, side, actions[s]))
            return m_failure.isEmpty();
    }
    m_report += QStringLiteral(" [%1]").arg(ProgramName(drawn.program));

    UseProgram(first);
    NoteAncestry();
    const Before before[2] = {TakeBefore(first.client), TakeBefore(second.client)};
    QFile::remove(m_root.filePath(QStringLiteral("questions")));
    const QString ready = m_root.filePath(QStringLiteral("ready-"));
    // The first side runs here, the second in a process of its own (slot 1), started before the first
    // begins; each waits until the other is logged in, then now one, now the other starts a moment
    // later; mostly both at once.
    static constexpr int delays[] = {0, 0, 0, 2, 10, 40};
    const int delay = delays[(drawn.c / 2) % std::size(delays)];
    const int late = drawn.c % 2;
    for (const QString& name : {QStringLiteral("questions-1"), QStringLiteral("outcome-1"),
             QStringLiteral("ready-0"), QStringLiteral("ready-1")})
        QFile::remove(m_root.filePath(name));
    WritePlan(m_root.filePath(QStringLiteral("plan-1")), second.client, actions[1], late == 1 ? delay : 0);
    Outcome outcomes[2];
    const pid_t child = m_launcher.LaunchTogether(m_server->Port(), 1, 1).front();
    if (child > 0) {
        AwaitPartner(m_root.filePath(QStringLiteral("ready-")), 0, late == 0 ? delay : 0);
        outcomes[0] = m_clients[static_cast<size_t>(first.client)].client->Run(actions[0]);
    }
    const int status = child > 0 ? m_launcher.WaitStatus() : -1;
    ClientModel& partner = m_clients[static_cast<size_t>(second.client)];
    if (!WIFEXITED(status))
        Fail(QStringLiteral("%1's process of the step together died (status %2)")
                 .arg(partner.client->Spec().label)
                 .arg(status));
    // What the child's run came to; a child that ended without saying was not completed.
    outcomes[1] = ReadOutcome(m_root.filePath(QStringLiteral("outcome-1")));
    if (outcomes[1].result == -1)
        outcomes[1].rows = {WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    QString why;
    if (!partner.client->Start(m_server->Port(), why))
        Fail(QStringLiteral("%1 did not start after the step together: %2")
                 .arg(partner.client->Spec().label, why));
    for (int s = 0; s < 2; ++s) {
        m_report += QStringLiteral(" %1 %2")
                        .arg(s == 0 ? QStringLiteral("->") : QStringLiteral(","))
                        .arg(outcomes[s].result);
        if (!outcomes[s].rows.empty())
            m_report += QStringLiteral(" rows %1").arg(outcomes[s].rows.front());
    }

    // Who made which version: the user that made it, or for two clients of one user, whose new line
    // it holds alone (one that holds both: below).
    m_pair = Pair {{first, second}, 0, before[0].newest[static_cast<size_t>(first.file)], {},
        {outcomes[0].Completed(), outcomes[1].Completed()}};
    const QString users[2] = {m_clients[static_cast<size_t>(first.client)].client->Spec().user,
        m_clients[static_cast<size_t>(second.client)].client->Spec().user};
    const bool oneUser = users[0].compare(users[1], Qt::CaseInsensitive) == 0;
    const QString serverPath = QStringLiteral("$/Sample/") + FileName(first.file);
    m_server->EditRepository([&](testserver::Repository& repo) {
        const testserver::RepoItem* item = repo.FindPath(serverPath);
        if (item == nullptr)
            return;
        for (const testserver::ItemVersion& v : item->versions) {
            if (v.version <= m_pair->newestBefore)
                continue;
            int maker = -1;
            if (!oneUser) {
                for (int s = 0; s < 2; ++s)
                    if (v.user.compare(users[s], Qt::CaseInsensitive) == 0)
                        maker = s;
            } else if (second.kind != StepKind::CheckIn) {
                maker = 0;
            } else {
                const LineSet lines = TaggedLines(v.body);
                for (int s = 0; s < 2; ++s)
                    if (!fresh[s].empty()
                        && std::includes(lines.begin(), lines.end(), fresh[s].begin(), fresh[s].end())
                        && Minus(fresh[1 - s], lines) == fresh[1 - s])
                        maker = s;
                // One that holds both sides' lines merged the other's: the side that made none yet,
                // else the one that made the version before (a check in that merged what slipped in
                // under its first one).
                if (maker < 0 && !m_pair->versions.empty() && m_pair->versions.back().second >= 0) {
                    bool made[2] = {false, false};
                    for (const auto& [number, by] : m_pair->versions)
                        if (by >= 0)
                            made[by] = true;
                    const int last = m_pair->versions.back().second;
                    maker = made[1 - last] ? last : 1 - last;
                }
            }
            m_pair->versions.emplace_back(v.version, maker);
        }
    });
    for (const auto& [version, maker] : m_pair->versions)
        m_report
            += QStringLiteral(" v%1 by %2")
                   .arg(version)
                   .arg(maker < 0 ? QStringLiteral("?")
                                  : m_clients[static_cast<size_t>(sides[maker].client)].client->Spec().label);

    for (int s = 0; s < 2; ++s) {
        m_pair->judged = s;
        m_report += QStringLiteral("\n    side %1 (%2):").arg(s).arg(KindName(sides[s].kind));
        Check(sides[s], actions[s], outcomes[s], before[s], false);
    }
    CheckOrderOfPair(drawn);

    // A merge with the partner's version makes its lines and those before it part of where the copy
    // comes from.
    NoteAncestry();
    for (const auto& [number, maker] : m_pair->versions)
        for (const auto& [version, body] : Versions(first.file))
            if (version == number)
                for (const Step& side : sides)
                    Add(m_clients[static_cast<size_t>(side.client)].lineage[first.file],
                        AncestryOf(first.file, version, body));
    m_pair.reset();
    return m_failure.isEmpty();
}

QString World::QuestionLog() const
{
    // The first side of a pair runs here, and asks in the client's own log.
    return m_root.filePath(
        InPair() && m_pair->judged == 1 ? QStringLiteral("questions-1") : QStringLiteral("questions"));
}

void World::KeepRunsOfPairSide(std::vector<ProgramRun>& runs) const
{
    if (!InPair())
        return;
    const int client = m_pair->sides[m_pair->judged].client;
    std::erase_if(runs, [&](const ProgramRun& run) { return FileOfRun(client, run, -1) < 0; });
}

bool World::PartnerRemoved(int file, const QByteArray& line) const
{
    if (!InPair())
        return false;
    const Step& partner = m_pair->sides[1 - m_pair->judged];
    if (partner.kind != StepKind::CheckIn || partner.file != file)
        return false;
    // The first side leaves the server's losses to the second's judgement, when the partner's answers
    // are known.
    return m_pair->judged == 0 || m_clients[static_cast<size_t>(partner.client)].removed.contains(line);
}

std::optional<std::pair<uint64_t, QByteArray>> World::VersionMadeBy(int client, int file)
{
    if (!InPair() || m_pair->sides[0].file != file)
        return std::nullopt;
    const int side = m_pair->sides[0].client == client ? 0 : 1;
    std::optional<std::pair<uint64_t, QByteArray>> made;
    for (const auto& [number, maker] : m_pair->versions)
        if (maker == side)
            for (const auto& version : Versions(file))
                if (version.first == number)
                    made = version;
    return made;
}

bool World::FirstOfPair(const Step& step) const
{
    // Where it made no version there is nothing to judge by.
    return !InPair()
        || (!m_pair->versions.empty() && m_pair->versions.front().second == m_pair->judged
            && m_pair->sides[m_pair->judged].client == step.client);
}

LineSet World::SentOrNewest(int client, int file, const LineSet& newest)
{
    if (!InPair())
        return newest;
    const auto made = VersionMadeBy(client, file);
    return made ? TaggedLines(made->second) : newest;
}

void World::CheckOrderOfPair(const Step& step)
{
    const std::vector<std::pair<uint64_t, QByteArray>> versions = Versions(step.file);
    const auto bodyOf = [&](uint64_t number) {
        for (const auto& [version, body] : versions)
            if (version == number)
                return body;
        return QByteArray();
    };
    const auto& made = m_pair->versions;
    for (size_t i = 1; i < made.size(); ++i) {
        const auto [earlier, firstMaker] = made[i - 1];
        if (firstMaker < 0 || made[i].second < 0 || firstMaker == made[i].second)
            continue;
        // A client that finds a version slipped in under its check in merges it and checks in again:
        // its last version of the run is the one that must keep the earlier one's lines. Where that
        // could not be done without the user, its step does not end "Completed", and its line says
        // which version's changes are not in the newest.
        size_t last = i;
        while (last + 1 < made.size() && made[last + 1].second == made[i].second)
            ++last;
        const auto [later, laterMaker] = made[last];
        if (!m_pair->completed[laterMaker]) {
            ClientModel& late = m_clients[static_cast<size_t>(m_pair->sides[laterMaker].client)];
            late.unmergedSlips[step.file].insert(bodyOf(earlier));
            Add(late.slippedLinesMissing[step.file],
                Minus(Minus(TaggedLines(bodyOf(earlier)), TaggedLines(bodyOf(later))), late.removed));
            continue;
        }
        const ClientModel& maker = m_clients[static_cast<size_t>(m_pair->sides[laterMaker].client)];
        const LineSet lost
            = Minus(Minus(TaggedLines(bodyOf(earlier)), TaggedLines(bodyOf(later))), maker.removed);
        if (!lost.empty())
            Fail(QStringLiteral("check-ins of %1 at the same moment: version %2 by %3 left out %4 of version "
                                "%5, made just before it by %6, with nobody asked")
                     .arg(FileName(step.file))
                     .arg(later)
                     .arg(maker.client->Spec().label)
                     .arg(Listed(lost))
                     .arg(earlier)
                     .arg(m_clients[static_cast<size_t>(m_pair->sides[firstMaker].client)]
                              .client->Spec()
                              .label));
    }
}

} // namespace model
