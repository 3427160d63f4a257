// Set roads. In some runs (RunShape::roads) a check in or undo check out drawn for a user whose
// checked-out copy differs from the newest version now and then starts a short script of that
// user's and a colleague's steps, done in place of the next steps drawn. Each is a road where what
// the client knows of the copy's base is easily lost, and which steps drawn one by one seldom take:
//   - a kept copy: the user leaves the changed copy at undo check out, a colleague checks a version
//     in, and the user checks the file out again keeping the copy; then either shelves it, loses the
//     client's record of the shelved body, unshelves it and checks in, or, with files compared by
//     time and the record of the copies' bases broken, edits it and checks in;
//   - a killed merge: a colleague checks a version in, the user's check in merges with it and the
//     client is killed as it replaces the copy with the result; the user edits and checks in again
//     (in runs with the roads of model_world_more_roads.cpp the user edits while the client is
//     down, and starts it again before the check in);
//   - a lost answer: the user's check in reaches the server and its answer is lost; the user shelves
//     the copy, loses the record of the copies' bases, unshelves the copy and edits it, a colleague
//     checks a version in, and the user checks in;
//   - a roll back: a colleague checks a version in and rolls the file back past it; the user edits
//     and checks in;
//   - an older version kept: the user leaves the copy at undo check out, gets version 1 through the
//     History (now and then with files compared by time), a colleague checks a version in, and the
//     user checks the file out keeping the older copy, edits it and checks in: the check in must keep
//     the colleague's lines, which the user never saw;
//   - a cancelled unshelve: the user shelves the copy, Cancel stops the unshelve as the body comes,
//     the user unshelves again and checks in.
#include "tests/model/model_world.h"

namespace model {

namespace {

// The steps' choices, as Prepare and Edit read them.
constexpr int kLeave = 0; // undo check out
constexpr int kKeep = 0; // check out
constexpr int kReplace = 1; // check out
constexpr int kCheckIn = 0; // nothing kept checked out, an unchanged copy not undone
constexpr int kCheckInKeepingTheCheckOut = 1; // a copy no longer checked out is not shelved
constexpr int kNotPreserved = 0; // shelve
constexpr int kNewestShelveset = -1; // unshelve
constexpr int kAdd = 0; // edit, checking the file out where it is not
constexpr int kAddToWritableCopy = 1; // edit
constexpr int kChangeALine = 4; // edit
constexpr int kTime = 0; // compare by
constexpr int kBasesRecord = 0; // break record
constexpr int kShelvedRecord = 1; // break record
constexpr int kRemoved = 0; // break record: the record removed
constexpr int kBroken = 1; // break record: garbage in place of the record
constexpr int kReplaceChangedCopy = 1; // unshelve: the copy replaced by the shelved body
constexpr int kShelvesetKept = 1; // unshelve
constexpr int kBodyLine = 2; // the transfer line Cancel meets: the one before the body
constexpr int kToTheVersionBefore = 0; // roll back: to the version before the newest
constexpr int kFirstVersion = 0; // history get
constexpr int kReplaceAnswer = 0; // history get: Yes to replacing a changed copy
constexpr int kShelvesetBeforeNewest = -2; // unshelve

} // namespace

World::RoadStep World::Scripted(StepKind kind, int client, int file, int a, int b, int c)
{
    RoadStep road;
    road.step.kind = kind;
    road.step.client = client;
    road.step.file = file;
    road.step.a = a;
    road.step.b = b;
    road.step.c = c; // odd: no Cancel steered onto a check out
    return road;
}

std::optional<int> World::ColleagueOf(int client) const
{
    const QString user = m_specs[static_cast<size_t>(client)].user;
    for (int i = 1; i < m_shape.clients; ++i) {
        const int other = (client + i) % m_shape.clients;
        if (m_specs[static_cast<size_t>(other)].user != user)
            return other;
    }
    return std::nullopt;
}

// The road's next step in place of the one drawn; false when no road is under way. The drawn step's
// merge program and answer stay, so that a road meets each of them, but on a step with a fault of
// the road's own, whose program merges.
bool World::TakeRoadStep(Step& step)
{
    if (m_road.empty())
        return false;
    const RoadStep next = m_road.front();
    m_road.pop_front();
    const MergeProgram program = next.step.fault == FaultKind::None ? step.program : MergeProgram::Union;
    const bool answer = step.mergeCompletedAnswer;
    step = next.step;
    step.program = program;
    step.mergeCompletedAnswer = answer;
    m_roadStep = next;
    m_stepOnShelveRoad = next.onShelveRoad;
    return true;
}

void World::MaybeStartRoad(Step& step)
{
    // A check in that did not complete is tried again only in runs with retries; in runs with the
    // roads of a copy alone it does not hold the roads off.
    const bool retrying = m_retry && (m_shape.roads || m_shape.retries);
    if (!(m_shape.roads || m_shape.copyRoads) || !m_road.empty() || retrying || m_shelveRoad
        || step.fault != FaultKind::None)
        return;
    if (step.kind != StepKind::UndoCheckOut && step.kind != StepKind::CheckIn)
        return;
    const QString path = m_clients[static_cast<size_t>(step.client)].client->WorkPath(FileName(step.file));
    if (!CheckedOutHere(step.client, step.file) || ReadFile(path) == Newest(step.file))
        return;
    const std::optional<int> colleague = ColleagueOf(step.client);
    if (!colleague)
        return;
    if (m_shape.copyRoads)
        StartRoadOfACopy(step, *colleague);
    else if (step.kind == StepKind::UndoCheckOut)
        StartRoadOfAKeptCopy(step, *colleague);
    else if (step.c % 3 == 0)
        StartRoadOfAKilledMerge(step, *colleague);
    else if (step.c % 3 == 1)
        StartRoadOfALostAnswer(step);
    else if ((step.c / 3) % 3 == 0)
        StartRoadOfARollBack(step, *colleague);
    else if ((step.c / 3) % 3 == 1)
        StartRoadOfAnOlderVersionKept(step, *colleague);
    else
        StartRoadOfACancelledUnshelve(step);
}

void World::StartRoadOfARollBack(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    m_road = {
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
        Scripted(StepKind::Rollback, colleague, file, kToTheVersionBefore),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::CheckIn, user, file, kCheckIn),
    };
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("roll-back");
    TakeRoadStep(step);
}

void World::StartRoadOfAnOlderVersionKept(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    m_road = {Scripted(StepKind::UndoCheckOut, user, file, kLeave)};
    if (step.b % 2 == 0)
        m_road.push_back(Scripted(StepKind::CompareBy, user, file, kTime));
    m_road.push_back(Scripted(StepKind::HistoryGet, user, file, kFirstVersion, kReplaceAnswer));
    m_road.push_back(Scripted(StepKind::CheckOut, colleague, file, kReplace));
    m_road.push_back(Scripted(StepKind::Edit, colleague, file, kAdd));
    m_road.push_back(Scripted(StepKind::CheckIn, colleague, file, kCheckIn));
    m_road.push_back(Scripted(StepKind::CheckOut, user, file, kKeep));
    m_road.push_back(Scripted(StepKind::Edit, user, file, kAddToWritableCopy));
    m_road.push_back(Scripted(StepKind::CheckIn, user, file, kCheckIn));
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("older-version-kept");
    TakeRoadStep(step);
}

void World::StartRoadOfACancelledUnshelve(Step& step)
{
    const int user = step.client;
    const int file = step.file;
    RoadStep cancelled
        = Scripted(StepKind::Unshelve, user, file, kNewestShelveset, kShelvesetKept, kReplaceChangedCopy);
    cancelled.step.fault = FaultKind::Cancel;
    cancelled.step.faultArg = kBodyLine;
    m_road = {
        Scripted(StepKind::Shelve, user, file, kNotPreserved),
        cancelled,
        Scripted(StepKind::Unshelve, user, file, kNewestShelveset, 0, kReplaceChangedCopy),
        Scripted(StepKind::CheckIn, user, file, kCheckIn),
    };
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("cancelled-unshelve");
    TakeRoadStep(step);
}

void World::StartRoadOfAKeptCopy(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    const bool shelves = step.b % 2 == 0;
    const int shelvedRecordBroken = (step.b / 2) % 2;
    m_road = {
        Scripted(StepKind::UndoCheckOut, user, file, kLeave),
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
    };
    if (shelves) {
        m_road.push_back(Scripted(StepKind::CheckOut, user, file, kKeep));
        m_road.push_back(Scripted(StepKind::Shelve, user, file, kNotPreserved));
        m_road.push_back(Scripted(StepKind::BreakRecord, user, file, kShelvedRecord, shelvedRecordBroken));
        m_road.push_back(Scripted(StepKind::Unshelve, user, file, kNewestShelveset, 0, kReplaceChangedCopy));
    } else {
        m_road.push_back(Scripted(StepKind::CompareBy, user, file, kTime));
        m_road.push_back(Scripted(StepKind::BreakRecord, user, file, kBasesRecord, kBroken));
        m_road.push_back(Scripted(StepKind::Edit, user, file, kAddToWritableCopy));
        m_road.push_back(Scripted(StepKind::CheckOut, user, file, kKeep));
    }
    m_road.push_back(Scripted(StepKind::CheckIn, user, file, kCheckIn));
    for (RoadStep& road : m_road)
        road.road = shelves ? QStringLiteral("kept-copy, unshelved without a record")
                            : QStringLiteral("kept-copy, by time without a record");
    TakeRoadStep(step);
}

void World::StartRoadOfAKilledMerge(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    RoadStep killed = Scripted(StepKind::CheckIn, user, file, kCheckIn);
    killed.step.fault = FaultKind::KillAtCopyReplacement;
    killed.step.faultArg = step.b % 2;
    m_road = {
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
        killed,
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::Edit, user, file, kChangeALine),
        Scripted(StepKind::CheckIn, user, file, kCheckIn),
    };
    if (m_shape.moreRoads) {
        m_road[3].leavesClientDown = true;
        m_road.insert(m_road.end() - 1, Scripted(StepKind::Restart, user, file, 0));
    }
    for (RoadStep& road : m_road)
        road.road = (step.b % 2 == 0 ? QStringLiteral("killed-merge, before the replacement")
                                     : QStringLiteral("killed-merge, after the replacement"))
            + (m_shape.moreRoads ? QStringLiteral(", edited while the client is down") : QString());
    TakeRoadStep(step);
}

void World::StartRoadOfALostAnswer(Step& step)
{
    RoadStep lost = Scripted(StepKind::CheckIn, step.client, step.file, kCheckInKeepingTheCheckOut);
    lost.step.fault = FaultKind::DropAfter;
    lost.step.faultCommand = 40;
    lost.shelvesAfterLostAnswer = true;
    lost.road = QStringLiteral("lost-answer");
    m_road = {lost};
    TakeRoadStep(step);
}

// After the lost answer's check in: where it reached the server, the rest of the road.
void World::FollowRoad(const Step& step, const Outcome& outcome)
{
    if (!m_roadStep || !m_roadStep->shelvesAfterLostAnswer || outcome.Completed()
        || !m_clients[static_cast<size_t>(step.client)].unanswered.contains(step.file))
        return;
    const std::optional<int> colleague = ColleagueOf(step.client);
    if (!colleague)
        return;
    RoadStep shelve = Scripted(StepKind::Shelve, step.client, step.file, kNotPreserved);
    RoadStep unshelve
        = Scripted(StepKind::Unshelve, step.client, step.file, kNewestShelveset, 0, kReplaceChangedCopy);
    shelve.onShelveRoad = true;
    unshelve.onShelveRoad = true;
    // Without the record of the copies' bases (it held what the lost check in sent), the client's
    // record of the shelved body alone tells the unshelved copy's base.
    m_road = {
        shelve,
        Scripted(StepKind::BreakRecord, step.client, step.file, kBasesRecord, kRemoved),
        unshelve,
        Scripted(StepKind::Edit, step.client, step.file, kAddToWritableCopy),
        Scripted(StepKind::CheckOut, *colleague, step.file, kReplace),
        Scripted(StepKind::Edit, *colleague, step.file, kAdd),
        Scripted(StepKind::CheckIn, *colleague, step.file, kCheckIn),
        Scripted(StepKind::CheckIn, step.client, step.file, kCheckIn),
    };
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("lost-answer");
}

// The set roads of a copy a get, a shelve or an unshelve wrote, in runs with RunShape::copyRoads:
//   - a get over a copy an undo left: the user leaves the changed copy at undo check out and gets the
//     newest over it at their Yes, or first checks the copy in keeping it checked out, edits it, leaves
//     it and gets the version before their own over it through the History; a colleague checks a
//     version in, and the user, with files compared by time, checks the file out keeping the copy,
//     edits it and checks in: the check in keeps the colleague's lines;
//   - one user shelving from two clients: the user shelves the copy from one client, a colleague
//     checks a version in, the user checks the file out on their other client, edits and shelves it
//     there too (both shelvesets kept), unshelves the first client's body on the second (or the
//     second's on the first) and checks in: the unshelved copy is based on what its own body was;
//   - a colleague's check in between a shelve and a cancelled unshelve: the user shelves the copy
//     (left as the version checked out), a colleague checks a version in, Cancel stops the user's
//     unshelve as the body comes, so the copy is older than the version now checked out; the user
//     unshelves again (the changed copy replaced, skipped or merged), now and then edits, and checks
//     in.
std::optional<int> World::OtherClientOf(int client) const
{
    const QString user = m_specs[static_cast<size_t>(client)].user;
    for (int i = 1; i < m_shape.clients; ++i) {
        const int other = (client + i) % m_shape.clients;
        if (m_specs[static_cast<size_t>(other)].user == user)
            return other;
    }
    return std::nullopt;
}

// A colleague who can check the file in: one who has it checked out there, else one whose user holds
// no check out of it (a user checks a file out once), else colleague.
int World::FreeColleagueOf(int client, int file, int colleague)
{
    const QString user = m_specs[static_cast<size_t>(client)].user;
    const uint64_t id = ItemId(file);
    std::set<QString> holding;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::CheckOutRecord& c : repo.checkOuts)
            if (c.itemId == id)
                holding.insert(c.user.toLower());
    });
    std::optional<int> free;
    for (int i = 1; i < m_shape.clients; ++i) {
        const int other = (client + i) % m_shape.clients;
        const QString otherUser = m_specs[static_cast<size_t>(other)].user;
        if (otherUser == user)
            continue;
        if (CheckedOutHere(other, file))
            return other;
        if (!free && !holding.contains(otherUser.toLower()))
            free = other;
    }
    return free.value_or(colleague);
}

void World::StartRoadOfACopy(Step& step, int drawnColleague)
{
    // A copy the client keeps under another name (a rename) is no copy to shelve or leave here.
    if (!Editable(step.client, step.file))
        return;
    const int colleague = FreeColleagueOf(step.client, step.file, drawnColleague);
    if (const std::optional<int> other = OtherClientOf(step.client); other && step.c % 4 != 3)
        StartRoadOfTwoClientsShelving(step, colleague, *other);
    else if ((step.c / 3) % 2 == 0)
        StartRoadOfAGetOverALeftCopy(step, colleague);
    else
        StartRoadOfACheckInBeforeACancelledUnshelve(step, colleague);
}

void World::StartRoadOfAGetOverALeftCopy(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    const bool older = step.b % 2 == 0;
    // The older version: the newest now. First the user checks the copy in keeping it checked out,
    // so that the copy is based on a version after it, and edits it again.
    const auto versions = Versions(file);
    const int newest = static_cast<int>(versions.back().first);
    if (older) {
        m_road = {
            Scripted(StepKind::CheckIn, user, file, kCheckInKeepingTheCheckOut),
            Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        };
    } else {
        m_road.clear();
    }
    // History get's choice a gets version 1 + a.
    const RoadStep steps[] = {
        Scripted(StepKind::UndoCheckOut, user, file, kLeave),
        older ? Scripted(StepKind::HistoryGet, user, file, newest - 1, kReplaceAnswer)
              : Scripted(StepKind::Get, user, file, 0, kReplaceAnswer),
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
        Scripted(StepKind::CompareBy, user, file, kTime),
        Scripted(StepKind::CheckOut, user, file, kKeep),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::CheckIn, user, file, kCheckIn),
    };
    m_road.insert(m_road.end(), std::begin(steps), std::end(steps));
    for (RoadStep& road : m_road)
        road.road = older ? QStringLiteral("get over a left copy, an older version")
                          : QStringLiteral("get over a left copy, the newest");
    TakeRoadStep(step);
}

void World::StartRoadOfTwoClientsShelving(Step& step, int colleague, int otherClient)
{
    const int user = step.client;
    const int file = step.file;
    // Which client unshelves the other's body, and which shelveset that is.
    const bool second = step.b % 4 != 3;
    const int unshelving = second ? otherClient : user;
    m_road = {
        Scripted(StepKind::Shelve, user, file, kNotPreserved),
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
        Scripted(StepKind::CheckOut, otherClient, file, kReplace),
        Scripted(StepKind::Edit, otherClient, file, kAddToWritableCopy),
        Scripted(StepKind::Shelve, otherClient, file, kNotPreserved),
        Scripted(StepKind::Unshelve, unshelving, file, second ? kShelvesetBeforeNewest : kNewestShelveset,
            kShelvesetKept, kReplaceChangedCopy),
        Scripted(StepKind::CheckIn, unshelving, file, kCheckIn),
    };
    for (RoadStep& road : m_road)
        road.road = second ? QStringLiteral("two clients shelving, the first's body on the second")
                           : QStringLiteral("two clients shelving, the second's body on the first");
    TakeRoadStep(step);
}

void World::StartRoadOfACheckInBeforeACancelledUnshelve(Step& step, int colleague)
{
    const int user = step.client;
    const int file = step.file;
    RoadStep cancelled
        = Scripted(StepKind::Unshelve, user, file, kNewestShelveset, kShelvesetKept, kReplaceChangedCopy);
    cancelled.step.fault = FaultKind::Cancel;
    cancelled.step.faultArg = kBodyLine;
    // The changed copy at the second unshelve: replaced, skipped or merged.
    const int changedCopy = 1 + step.b % 3;
    m_road = {
        Scripted(StepKind::Shelve, user, file, kNotPreserved),
        Scripted(StepKind::CheckOut, colleague, file, kReplace),
        Scripted(StepKind::Edit, colleague, file, kAdd),
        Scripted(StepKind::CheckIn, colleague, file, kCheckIn),
        cancelled,
        Scripted(StepKind::Unshelve, user, file, kNewestShelveset, 0, changedCopy),
    };
    if ((step.b / 3) % 2 == 0)
        m_road.push_back(Scripted(StepKind::Edit, user, file, kAddToWritableCopy));
    m_road.push_back(Scripted(StepKind::CheckIn, user, file, kCheckIn));
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("check in before a cancelled unshelve");
    TakeRoadStep(step);
}

} // namespace model
