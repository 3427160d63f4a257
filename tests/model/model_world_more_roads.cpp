// More set roads. In runs with RunShape::moreRoads, now and then a get drawn for a user starts one of
// these in place of the next steps drawn (as the roads of model_world_roads.cpp do), each a road
// where an answer, a kill or a roll back easily costs a user's lines:
//   - two answers: in a run of two files, the user checks both out and edits both copies, then gets
//     both files at once, answering Yes (replace) to the first question about a modified copy and No
//     to the second, without Apply to all: the second copy keeps its edits;
//   - a killed merge edited while the client is down (model_world_roads.cpp's road, taken here too
//     where the user's checked-out copy differs from the newest): the user edits the copy the kill
//     left before the client starts again, and checks in;
//   - an unknown base after a roll back: a user with no merge program (the client merges by itself)
//     checks the file out and edits it, a colleague checks a version in, rolls the file back past
//     the user's and checks another in under the number given out again, in half the roads the
//     user's record of the copies' bases is lost, and the user edits and checks in: the client
//     cannot know the copy's base, so it must not merge line by line from a guess.
// And two rules of the oracle. A History get of an older version is the user's revert of the lines
// the copy had that the version lacks: a check in that puts them back on the server (or into the
// copy) unasked undid it, as it would any line the user took out. A roll back takes lines off the
// server on purpose: a check in brings them back (from a copy of a version the roll back took away)
// only where the user was asked.
#include "tests/model/model_world.h"

namespace model {

namespace {

// The steps' choices, as Prepare and Edit read them (see model_world_roads.cpp).
constexpr int kKeep = 0; // check out
constexpr int kReplace = 1; // check out
constexpr int kCheckIn = 0; // nothing kept checked out, an unchanged copy not undone
constexpr int kAdd = 0; // edit, checking the file out where it is not
constexpr int kAddToWritableCopy = 1; // edit
constexpr int kBasesRecord = 0; // break record
constexpr int kRemoved = 0; // break record: the record removed
constexpr int kToTwoVersionsBefore = 1; // roll back: to the version two before the newest
constexpr int kUndoReplacing = 1; // undo check out: the copy replaced by the server's version
// A get of several files: the first question's answer Yes (replace), the second's No.
constexpr int kYesThenNo = 0 + 4 * 1;

} // namespace

void World::MaybeStartMoreRoad(Step& step)
{
    if (!m_shape.moreRoads || !m_road.empty() || (m_shape.retries && m_retry) || m_shelveRoad
        || step.fault != FaultKind::None || step.kind != StepKind::Get || step.allFiles || step.c % 2 != 0)
        return;
    const std::optional<int> colleague = ColleagueOf(step.client);
    if (!colleague)
        return;
    // A file the user has checked out into another folder (their other client's, or a copy under a
    // name the file no longer has) the road's check out cannot take.
    const auto checkedOutElsewhere = [&](int client, int file) {
        const QString user = m_clients[static_cast<size_t>(client)].client->Spec().user;
        const uint64_t id = ItemId(file);
        bool found = false;
        m_server->EditRepository([&](testserver::Repository& repo) {
            for (const testserver::CheckOutRecord& c : repo.checkOuts)
                found = found || (c.itemId == id && c.user.compare(user, Qt::CaseInsensitive) == 0);
        });
        return found && !CheckedOutHere(client, file);
    };
    // The roads that fit the run and the user's state, one of them by the step's own choice.
    enum class Road { TwoAnswers, KilledMerge, UnknownBase };
    std::vector<Road> roads;
    if (m_shape.files == 2 && !checkedOutElsewhere(step.client, 0) && !checkedOutElsewhere(step.client, 1))
        roads.push_back(Road::TwoAnswers);
    const QString path = m_clients[static_cast<size_t>(step.client)].client->WorkPath(FileName(step.file));
    if (CheckedOutHere(step.client, step.file) && ReadFile(path) != Newest(step.file))
        roads.push_back(Road::KilledMerge);
    // The road's user is one with no merge program: the step's, or the first such.
    std::optional<int> withoutProgram;
    for (int i = 0; i < m_shape.clients && !withoutProgram; ++i) {
        const int client = (step.client + i) % m_shape.clients;
        if ((m_shape.noProgram >> client) & 1)
            withoutProgram = client;
    }
    std::optional<int> itsColleague = withoutProgram ? ColleagueOf(*withoutProgram) : std::nullopt;
    if (itsColleague && !checkedOutElsewhere(*withoutProgram, step.file))
        roads.push_back(Road::UnknownBase);
    if (roads.empty())
        return;
    switch (roads[static_cast<size_t>(step.b / 4) % roads.size()]) {
    case Road::TwoAnswers:
        StartRoadOfTwoAnswers(step);
        break;
    case Road::KilledMerge:
        StartRoadOfAKilledMerge(step, *colleague);
        break;
    case Road::UnknownBase:
        StartRoadOfAnUnknownBaseAfterARollBack(step, *withoutProgram, *itsColleague);
        break;
    }
}

void World::StartRoadOfTwoAnswers(Step& step)
{
    const int user = step.client;
    m_road.clear();
    for (int f = 0; f < m_shape.files; ++f) {
        if (!CheckedOutHere(user, f))
            m_road.push_back(Scripted(StepKind::CheckOut, user, f, kKeep));
        m_road.push_back(Scripted(StepKind::Edit, user, f, kAddToWritableCopy));
    }
    RoadStep get = Scripted(StepKind::Get, user, step.file, 0, kYesThenNo);
    get.step.allFiles = true;
    get.step.applyToAll = false;
    m_road.push_back(get);
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("two-answers");
    TakeRoadStep(step);
}

void World::StartRoadOfAnUnknownBaseAfterARollBack(Step& step, int user, int colleague)
{
    const int file = step.file;
    const auto colleagueChecksIn = [&] {
        m_road.push_back(Scripted(StepKind::CheckOut, colleague, file, kReplace));
        m_road.push_back(Scripted(StepKind::Edit, colleague, file, kAdd));
        m_road.push_back(Scripted(StepKind::CheckIn, colleague, file, kCheckIn));
    };
    m_road.clear();
    // The roll back goes past the version the user checks out: one at least before it.
    if (Versions(file).back().first < 2)
        colleagueChecksIn();
    if (CheckedOutHere(user, file))
        m_road.push_back(Scripted(StepKind::UndoCheckOut, user, file, kUndoReplacing));
    m_road.push_back(Scripted(StepKind::CheckOut, user, file, kReplace));
    m_road.push_back(Scripted(StepKind::Edit, user, file, kAddToWritableCopy));
    colleagueChecksIn();
    m_road.push_back(Scripted(StepKind::Rollback, colleague, file, kToTwoVersionsBefore));
    colleagueChecksIn();
    // The client's record of the copy's base names a version the roll back took away; in half the
    // roads the record is lost too.
    if (step.b % 2 == 1)
        m_road.push_back(Scripted(StepKind::BreakRecord, user, file, kBasesRecord, kRemoved));
    m_road.push_back(Scripted(StepKind::Edit, user, file, kAddToWritableCopy));
    m_road.push_back(Scripted(StepKind::CheckIn, user, file, kCheckIn));
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("unknown-base-after-roll-back");
    TakeRoadStep(step);
}

void World::CheckReverted(
    const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool userDecided)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const std::vector<int> stepFiles = StepFiles(step, action);
    for (int f = 0; f < m_shape.files; ++f) {
        LineSet& reverted = model.reverted[f];
        if (reverted.empty())
            continue;
        const QByteArray copy = ReadFile(model.client->WorkPath(FileName(f)));
        const LineSet back = Minus(TaggedLines(copy), Minus(TaggedLines(copy), reverted));
        const bool checkIn = step.kind == StepKind::CheckIn && !InPair()
            && std::find(stepFiles.begin(), stepFiles.end(), f) != stepFiles.end();
        if (!checkIn) {
            // Back in the copy at the user's own step (a get of the newest, an edit, an unshelve): the
            // user sees them again.
            for (const QByteArray& line : back)
                reverted.erase(line);
            continue;
        }
        if (!userDecided && !back.empty())
            Fail(QStringLiteral("check-in (result %1%2): lines %3, which %4's History get of an older "
                                "version took out of %5, came back into the copy; nobody was asked")
                     .arg(outcome.result)
                     .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString())
                     .arg(Listed(back), model.client->Spec().label, FileName(f)));
        const auto versions = Versions(f);
        const LineSet onServer = Minus(
            TaggedLines(versions.back().second), Minus(TaggedLines(versions.back().second), reverted));
        if (!userDecided && outcome.Completed()
            && versions.back().first != before.newest[static_cast<size_t>(f)] && !onServer.empty())
            Fail(QStringLiteral("check-in Completed, but the server's newest version of %1 holds %2 again, "
                                "which %3's History get of an older version took out of the copy")
                     .arg(FileName(f), Listed(onServer), model.client->Spec().label));
        if (userDecided || outcome.Completed() || !back.empty())
            reverted.clear();
    }
    // The older version the user asked for is the copy now: what it lacks of the lines the copy had
    // is the user's revert.
    if (step.kind == StepKind::HistoryGet) {
        const QByteArray copyAfter = ReadFile(model.client->WorkPath(FileName(step.file)));
        if (outcome.Completed() || HoldsVersion(copyAfter, step.file, action.version))
            Add(model.reverted[step.file],
                Minus(TaggedLines(before.copy[static_cast<size_t>(step.file)]), TaggedLines(copyAfter)));
    }
}

// A roll back takes lines off the server on purpose. A copy that still holds them comes from a
// version the server no longer has, so its check in merges from a base nobody can know: the lines
// come back onto the server only where the user was asked (a merge program, a question), never by
// a merge the client made by itself. Lines the user's own edit wrote into the copy (putting a
// version's bytes back by hand) are not the base's but the user's, whatever became of the version
// since: a check in of a copy whose base the server still holds sends them as the user has them.
void World::CheckRolledBack(
    const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool userDecided)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    if (step.kind == StepKind::Rollback) {
        const auto versions = Versions(step.file);
        const LineSet gone
            = Minus(before.server[static_cast<size_t>(step.file)], TaggedLines(versions.back().second));
        Add(m_rolledBack[step.file], gone);
        for (ClientModel& c : m_clients) {
            c.rolledBackSeen[step.file] = Minus(c.rolledBackSeen[step.file], gone);
            const LineSet copy = TaggedLines(ReadFile(c.client->WorkPath(FileName(step.file))));
            const LineSet own = Minus(c.editedIn[step.file], Minus(c.editedIn[step.file], copy));
            Add(c.rolledBackSeen[step.file], Minus(gone, Minus(gone, own)));
        }
        return;
    }
    // What the user's edits wrote into the copies; any other step of theirs that may have written a
    // copy or sent it (a get, a check out or in, a shelve, an unshelve, ...) makes it a base's again.
    if (step.kind == StepKind::Edit) {
        for (int f = 0; f < m_shape.files; ++f) {
            const LineSet now = TaggedLines(ReadFile(model.client->WorkPath(FileName(f))));
            LineSet& own = model.editedIn[f];
            Add(own, Minus(now, TaggedLines(before.copy[static_cast<size_t>(f)])));
            own = Minus(own, Minus(own, now));
        }
    } else if (step.kind != StepKind::CompareBy && step.kind != StepKind::BreakRecord
        && step.kind != StepKind::Restart) {
        model.editedIn.clear();
    }
    const std::vector<int> stepFiles = StepFiles(step, action);
    for (auto& [file, rolledBack] : m_rolledBack) {
        if (rolledBack.empty())
            continue;
        // A merge the user was asked about showed them what it brought into the copy.
        if (userDecided) {
            const LineSet copy = TaggedLines(ReadFile(model.client->WorkPath(FileName(file))));
            Add(model.rolledBackSeen[file], Minus(copy, Minus(copy, rolledBack)));
        }
        const LineSet newest = TaggedLines(Newest(file));
        const LineSet back = Minus(newest, Minus(newest, rolledBack));
        // Back on the server: from here on they are the server's lines again.
        const LineSet unseen = Minus(back, model.rolledBackSeen[file]);
        if (step.kind == StepKind::CheckIn && !InPair() && !userDecided && !unseen.empty()
            && std::find(stepFiles.begin(), stepFiles.end(), file) != stepFiles.end())
            Fail(QStringLiteral("check-in (result %1%2): the server's newest version of %3 holds %4 again, "
                                "which a roll back took off it; nobody was asked")
                     .arg(outcome.result)
                     .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString())
                     .arg(FileName(file), Listed(unseen)));
        for (const QByteArray& line : back)
            rolledBack.erase(line);
    }
}

} // namespace model
