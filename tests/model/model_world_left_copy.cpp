// A set road of a copy an undo left, for a user whose merge program opens for every merge (in a
// quarter of the runs, from a generator of their own, which leaves every other draw of the run as it
// was). Now and then a History get, a check out or an undo check out drawn for such a user, who has
// the file checked out nowhere but here, starts it in place of the next steps drawn:
//   - the user checks the file out (where it is not), edits and checks in keeping it checked out,
//     edits again and leaves the copy at undo check out;
//   - through the History the user gets the version before their own check in over that copy
//     (Yes to replacing it), with "Make writable": the copy comes from that older version now,
//     whatever it was before;
//   - a colleague checks a version in, and the user edits the writable copy, checks the file out
//     keeping it, edits again and checks in. The program that merges the colleague's version starts
//     from a version the copy comes from, never from the one the copy was based on before the
//     History get (its lines would count as the user's removals).
#include "tests/model/model_world.h"

#include <random>

namespace model {

namespace {

// The steps' choices, as Prepare and Edit read them (see model_world_roads.cpp).
constexpr int kLeave = 0; // undo check out
constexpr int kKeep = 0; // check out
constexpr int kReplace = 1; // check out
constexpr int kCheckIn = 0; // nothing kept checked out, an unchanged copy not undone
constexpr int kCheckInKeepingTheCheckOut = 1; // a copy no longer checked out is not shelved
constexpr int kAdd = 0; // edit, checking the file out where it is not
constexpr int kAddToWritableCopy = 1; // edit
constexpr int kReplaceAnswer = 0; // history get: Yes to replacing a changed copy

// The draw's mix and constant. The constant leaves most of the fixed set's seeds that found faults,
// and those of its set roads, without the road, their runs as they were (see model_test.cpp).
constexpr uint64_t kLeftCopyMix = 0x9FB21C651E98DF25ULL;
constexpr uint64_t kLeftCopyDraw = 2389466;

} // namespace

bool World::TakesLeftCopyRoad() const
{
    std::mt19937_64 rng(m_seed * kLeftCopyMix + kLeftCopyDraw);
    return rng() % 4 == 0;
}

void World::MaybeStartRoadOfAnOlderVersionOverALeftCopy(Step& step)
{
    if (!TakesLeftCopyRoad() || !m_road.empty() || (m_shape.retries && m_retry) || m_shelveRoad
        || step.fault != FaultKind::None
        || (step.kind != StepKind::HistoryGet && step.kind != StepKind::UndoCheckOut
            && step.kind != StepKind::CheckOut)
        || step.c % 2 != 0)
        return;
    const int user = step.client;
    const int file = step.file;
    const auto bit = [user](int bits) { return ((bits >> user) & 1) != 0; };
    // A program that opens for every merge: the user's own, or one that merges by itself (in its
    // automatic mode) where the base is known.
    const bool opensForEveryMerge
        = !bit(m_shape.noProgram) && (!bit(m_shape.onConflictOnly) || bit(m_shape.automaticProgram));
    const std::optional<int> colleague = ColleagueOf(user);
    if (!opensForEveryMerge || !colleague || file == BinaryFile())
        return;
    // The user has the file checked out nowhere else (another client's folder, another path).
    const bool here = CheckedOutHere(user, file);
    const QString name = m_clients[static_cast<size_t>(user)].client->Spec().user;
    const uint64_t id = ItemId(file);
    bool held = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::CheckOutRecord& c : repo.checkOuts)
            held = held || (c.itemId == id && c.user.compare(name, Qt::CaseInsensitive) == 0);
    });
    if ((held && !here) || (here && !Editable(user, file)))
        return;
    const int checkingIn = FreeColleagueOf(user, file, *colleague);
    // History get's choice a gets version 1 + a: the newest now, the one before the user's own.
    const int newest = static_cast<int>(Versions(file).back().first);
    RoadStep olderVersion = Scripted(StepKind::HistoryGet, user, file, newest - 1, kReplaceAnswer);
    olderVersion.step.makeWritable = true;
    m_road.clear();
    if (!here)
        m_road.push_back(Scripted(StepKind::CheckOut, user, file, kReplace));
    const RoadStep steps[] = {
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::CheckIn, user, file, kCheckInKeepingTheCheckOut),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::UndoCheckOut, user, file, kLeave),
        olderVersion,
        Scripted(StepKind::CheckOut, checkingIn, file, kReplace),
        Scripted(StepKind::Edit, checkingIn, file, kAdd),
        Scripted(StepKind::CheckIn, checkingIn, file, kCheckIn),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::CheckOut, user, file, kKeep),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::CheckIn, user, file, kCheckIn),
    };
    m_road.insert(m_road.end(), std::begin(steps), std::end(steps));
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("an older version over a left copy, merged by the program");
    TakeRoadStep(step);
}

} // namespace model
