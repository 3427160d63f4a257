// A set road of a user with two clients (runs with a second client of one user, half of them, from a
// generator of its own, which leaves every other draw of the run as it was): an unshelve on the
// user's other client, whose copy is older than the shelved body's version, stopped by Cancel as the
// body comes. Now and then a shelve or unshelve drawn for such a user, who has the file checked out
// on neither client, starts it in place of the next steps drawn:
//   - the other client gets the newest version (the copy there now), a colleague checks a version
//     in, and the user checks the file out on the first client, edits and shelves it;
//   - on the other client the user unshelves that body, and Cancel stops it as the body comes: the
//     file is checked out there at the version the body was made from, while the copy is still the
//     one before the colleague's check in;
//   - there the user edits the copy and checks in: the colleague's lines, which that copy never
//     had, stay on the server (a check in that does not know what the copy is based on merges, and
//     asks where it must).
#include "tests/model/model_world.h"

#include <random>

namespace model {

namespace {

// The steps' choices, as Prepare and Edit read them (see model_world_roads.cpp).
constexpr int kNewest = 0; // get
constexpr int kReplaceAnswer = 0; // get: Yes to replacing a changed copy
constexpr int kReplace = 1; // check out
constexpr int kCheckIn = 0; // nothing kept checked out, an unchanged copy not undone
constexpr int kAdd = 0; // edit, checking the file out where it is not
constexpr int kAddToWritableCopy = 1; // edit
constexpr int kNotPreserved = 0; // shelve
constexpr int kNewestShelveset = -1; // unshelve
constexpr int kShelvesetKept = 1; // unshelve
constexpr int kReplaceChangedCopy = 1; // unshelve
constexpr int kBodyLine = 2; // the transfer line Cancel meets: the one before the body

// The draw's mix and constant. The constant leaves the fixed set's runs with a second client of one
// user (see model_test.cpp) without the road, their runs as they were.
constexpr uint64_t kElsewhereMix = 0xD1B54A32D192ED03ULL;
constexpr uint64_t kElsewhereDraw = 24790;

} // namespace

bool World::UnshelvesElsewhere() const
{
    if (!m_shape.secondClientOfOneUser)
        return false;
    std::mt19937_64 rng(m_seed * kElsewhereMix + kElsewhereDraw);
    return rng() % 2 == 0;
}

void World::MaybeStartRoadOfAnUnshelveElsewhere(Step& step)
{
    if (!UnshelvesElsewhere() || !m_road.empty() || (m_shape.retries && m_retry) || m_shelveRoad
        || step.fault != FaultKind::None || (step.kind != StepKind::Shelve && step.kind != StepKind::Unshelve)
        || step.c % 2 != 0)
        return;
    const int user = step.client;
    const int file = step.file;
    const std::optional<int> other = OtherClientOf(user);
    const std::optional<int> colleague = ColleagueOf(user);
    if (!other || !colleague)
        return;
    // The user has the file checked out on neither client (nor under another path).
    const QString name = m_clients[static_cast<size_t>(user)].client->Spec().user;
    const uint64_t id = ItemId(file);
    bool held = false;
    m_server->EditRepository([&](testserver::Repository& repo) {
        for (const testserver::CheckOutRecord& c : repo.checkOuts)
            held = held || (c.itemId == id && c.user.compare(name, Qt::CaseInsensitive) == 0);
    });
    if (held)
        return;
    const int checkingIn = FreeColleagueOf(user, file, *colleague);
    RoadStep cancelled
        = Scripted(StepKind::Unshelve, *other, file, kNewestShelveset, kShelvesetKept, kReplaceChangedCopy);
    cancelled.step.fault = FaultKind::Cancel;
    cancelled.step.faultArg = kBodyLine;
    m_road = {
        Scripted(StepKind::Get, *other, file, kNewest, kReplaceAnswer),
        Scripted(StepKind::CheckOut, checkingIn, file, kReplace),
        Scripted(StepKind::Edit, checkingIn, file, kAdd),
        Scripted(StepKind::CheckIn, checkingIn, file, kCheckIn),
        Scripted(StepKind::CheckOut, user, file, kReplace),
        Scripted(StepKind::Edit, user, file, kAddToWritableCopy),
        Scripted(StepKind::Shelve, user, file, kNotPreserved),
        cancelled,
        Scripted(StepKind::Edit, *other, file, kAddToWritableCopy),
        Scripted(StepKind::CheckIn, *other, file, kCheckIn),
    };
    for (RoadStep& road : m_road)
        road.road = QStringLiteral("unshelve elsewhere, cancelled over an older copy");
    TakeRoadStep(step);
}

} // namespace model
