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
    if (!m_shape.roads || !m_road.empty() || m_retry || m_shelveRoad || step.fault != FaultKind::None)
        return;
    if (step.kind != StepKind::UndoCheckOut && step.kind != StepKind::CheckIn)
        return;
    const QString path = m_clients[static_cast<size_t>(step.client)].client->WorkPath(FileName(step.file));
    if (!CheckedOutHere(step.client, step.file) || ReadFile(path) == Newest(step.file))
        return;
    const std::optional<int> colleague = ColleagueOf(step.client);
    if (!colleague)
        return;
    if (step.kind == StepKind::UndoCheckOut)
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

} // namespace model
