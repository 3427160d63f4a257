#include "tests/model/model_steps.h"

#include <QtGlobal>

#include <random>

namespace model {

namespace {

// The requests each kind of step sends, for the server-side faults to hit.
std::vector<int> CommandsOf(StepKind kind)
{
    switch (kind) {
    case StepKind::Get:
    case StepKind::HistoryGet:
    case StepKind::ProjectGet:
    case StepKind::ChosenFolderGet:
        return {35, 81, 88};
    case StepKind::CheckOut:
        return {37, 35, 81, 88};
    case StepKind::CheckIn:
    case StepKind::ProjectCheckIn:
    case StepKind::PendingCheckIn:
        return {40, 40, 40, 39, 39, 80, 35, 81, 88, 38};
    case StepKind::UndoCheckOut:
        return {38, 35, 81};
    case StepKind::Shelve:
        return {518, 80, 38};
    case StepKind::Unshelve:
        return {520, 517, 37, 81, 88};
    case StepKind::Rollback:
        return {93};
    case StepKind::Rename:
        return {6};
    case StepKind::AddFile:
        return {36};
    case StepKind::DeleteFile:
        return {86, 86, 19};
    case StepKind::Share:
        return {40, 37, 35};
    default:
        return {};
    }
}

struct Weighted
{
    StepKind kind;
    int weight;
};

constexpr Weighted kKinds[] = {
    {StepKind::Get, 10},
    {StepKind::CheckOut, 14},
    {StepKind::Edit, 26},
    {StepKind::CheckIn, 18},
    {StepKind::UndoCheckOut, 5},
    {StepKind::Shelve, 4},
    {StepKind::Unshelve, 4},
    {StepKind::Rollback, 3},
    {StepKind::HistoryGet, 3},
    {StepKind::CompareBy, 3},
    {StepKind::BreakRecord, 3},
    {StepKind::Restart, 2},
};

StepKind DrawKind(std::mt19937_64& rng)
{
    int total = 0;
    for (const Weighted& w : kKinds)
        total += w.weight;
    int pick = static_cast<int>(rng() % static_cast<uint64_t>(total));
    for (const Weighted& w : kKinds) {
        if (pick < w.weight)
            return w.kind;
        pick -= w.weight;
    }
    return StepKind::Edit;
}

int Below(std::mt19937_64& rng, int n)
{
    return static_cast<int>(rng() % static_cast<uint64_t>(n));
}

// Whether a run has a trait drawn one time in n, from a generator of the trait's own (its mix and
// constant), so that drawing it leaves every other draw of the run as it was.
bool OneIn(int n, uint64_t seed, uint64_t mix, uint64_t constant)
{
    std::mt19937_64 rng(seed * mix + constant);
    return Below(rng, n) == 0;
}

void DrawFault(std::mt19937_64& rng, Step& step)
{
    const std::vector<int> commands = CommandsOf(step.kind);
    if (commands.empty() || Below(rng, 100) >= 35)
        return;
    step.faultCommand = commands[static_cast<size_t>(Below(rng, static_cast<int>(commands.size())))];
    static constexpr FaultKind kinds[] = {FaultKind::Refuse, FaultKind::DropBefore, FaultKind::DropDuring,
        FaultKind::DropAfter, FaultKind::Cancel, FaultKind::FailedSync, FaultKind::KillAtRename,
        FaultKind::KillAtRename, FaultKind::KillInProgram};
    step.fault = kinds[Below(rng, static_cast<int>(std::size(kinds)))];
    switch (step.fault) {
    case FaultKind::DropDuring:
        step.faultArg = 1 + Below(rng, 40);
        break;
    case FaultKind::Cancel:
        step.faultArg = 1 + Below(rng, 3); // the n-th transfer line
        break;
    case FaultKind::FailedSync:
        step.faultArg = Below(rng, 2); // 0 the working copy, 1 the record of the bases
        break;
    case FaultKind::KillAtRename:
        step.faultArg = 1 + Below(rng, 4);
        break;
    default:
        break;
    }
}

// Whether the run renames files and how far the server's clock runs off, from a generator of their
// own: the rest of the shape stays as the seed drew it before runs had them. Its constant leaves
// the runs of the fixed set's seeds that found faults as they were (see model_test.cpp).
void DrawRenamesAndClock(uint64_t seed, RunShape& shape)
{
    std::mt19937_64 rng(seed * 0xC2B2AE3D27D4EB4FULL + 66);
    shape.renames = Below(rng, 3) == 0;
    static constexpr int offsets[] = {-3600, 3600, 0, 0, 0, 0};
    shape.clockOffsetSeconds = offsets[Below(rng, static_cast<int>(std::size(offsets)))];
}

// Whether a failed check in is tried again, from a generator of its own. Its constant leaves the
// seeds that found faults before retries (those of the fixed set, and 34, 279 and 679) without them,
// their runs as they were.
constexpr uint64_t kRetriesDraw = 210;

void DrawRetries(uint64_t seed, RunShape& shape)
{
    shape.retries = OneIn(2, seed, 0xD6E8FEB86659FD93ULL, kRetriesDraw);
}

// Whether users take set roads, from a generator of its own. Its constant leaves the seeds that found
// faults before runs had roads (17, 76, 138, 1758, 4470, 48, 301, 4, 6, 7, 10, 11, 34, 279, 679,
// 108, 123, 197 and 386) without them, their runs as they were.
constexpr uint64_t kRoadsDraw = 1664596;

void DrawRoads(uint64_t seed, RunShape& shape)
{
    shape.roads = OneIn(2, seed, 0xA24BAED4963EE407ULL, kRoadsDraw);
}

// Which users have no merge program and whether files have other line ends, from a generator of its
// own: the rest of the run is as the seed drew it before runs had them.
void DrawProgramsAndLineEnds(uint64_t seed, RunShape& shape)
{
    std::mt19937_64 rng(seed * 0x94D049BB133111EBULL + 96);
    shape.noProgram = Below(rng, 3) == 0 ? 1 + Below(rng, 7) : 0;
    shape.lineEnds = Below(rng, 3) == 0;
}

// Whether a file is Binary or large, from a generator of its own. Its constant leaves the seeds that
// found faults and those of the set roads (see model_test.cpp) without them, their runs as they were.
constexpr uint64_t kKindsDraw = 422025;

void DrawKinds(uint64_t seed, RunShape& shape)
{
    std::mt19937_64 rng(seed * 0xD1B54A32D192ED03ULL + kKindsDraw);
    if (Below(rng, 3) != 0)
        return;
    const int which = Below(rng, 3);
    shape.binaryFile = which != 1;
    shape.largeFile = which != 0;
    shape.binaryBytes = Below(rng, 2) == 0;
}

// In a run that renames files, now and then a step becomes a rename, drawn from a generator of its
// own: the steps it does not replace are those the seed drew without renames.
void MaybeRename(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (!shape.renames)
        return;
    std::mt19937_64 rng(seed * 0x165667B19E3779F9ULL + static_cast<uint64_t>(index) * 104729ULL + 23);
    if (Below(rng, 10) != 0)
        return;
    Step rename;
    rename.kind = StepKind::Rename;
    rename.client = Below(rng, shape.clients);
    rename.file = Below(rng, shape.files);
    rename.a = Below(rng, 1000); // which of the file's names
    rename.b = Below(rng, 1000); // which users rename their working copies too
    DrawFault(rng, rename);
    step = rename;
}

// Half the failed fsyncs hit every record written beside the cache or every file written in the
// working folder, drawn from a generator of their own: the rest are as the seed drew them.
void MaybeWiderWriteFault(uint64_t seed, int index, Step& step)
{
    if (step.fault != FaultKind::FailedSync)
        return;
    std::mt19937_64 rng(seed * 0x2545F4914F6CDD1DULL + static_cast<uint64_t>(index) * 6151ULL + 96);
    if (Below(rng, 2) == 0)
        step.faultArg = 2 + Below(rng, 2);
}

// Whether files are shared into a second project, from a generator of its own. Its constant leaves
// the seeds of the fixed set that found faults (see model_test.cpp) without shares, their runs as
// they were. A rename there would rename the shared copy too: runs with renames share nothing.
constexpr uint64_t kShareDraw = 70025;

void DrawShare(uint64_t seed, RunShape& shape)
{
    shape.share = !shape.renames && OneIn(2, seed, 0xFF51AFD7ED558CCDULL, kShareDraw);
}

// In a run with shares, now and then a step is one on the shared copy, drawn from a generator of its
// own: the steps it does not replace are those the seed drew without shares. Its faults are the
// server's (a refusal or a dropped connection at a check in, check out or get).
void MaybeShare(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (!shape.share)
        return;
    std::mt19937_64 rng(seed * 0xC4CEB9FE1A85EC53ULL + static_cast<uint64_t>(index) * 6007ULL + 89);
    if (Below(rng, 4) != 0)
        return;
    Step share = step;
    share.kind = StepKind::Share;
    share.client = Below(rng, shape.clients);
    share.file = Below(rng, shape.files);
    share.a = Below(rng, 1000); // what the step does (see the world's DoShareStep)
    share.b = Below(rng, 1000);
    share.c = Below(rng, 1000);
    share.fault = FaultKind::None;
    share.faultArg = 0;
    share.faultCommand = 0;
    share.allFiles = false;
    share.applyToAll = false;
    if (Below(rng, 100) < 20) {
        const std::vector<int> commands = CommandsOf(StepKind::Share);
        share.faultCommand = commands[static_cast<size_t>(Below(rng, static_cast<int>(commands.size())))];
        static constexpr FaultKind kinds[]
            = {FaultKind::Refuse, FaultKind::DropBefore, FaultKind::DropDuring, FaultKind::DropAfter};
        share.fault = kinds[Below(rng, static_cast<int>(std::size(kinds)))];
        if (share.fault == FaultKind::DropDuring)
            share.faultArg = 1 + Below(rng, 40);
    }
    step = share;
}

// In a run with two files, now and then a get, check out, check in or undo takes them both, drawn
// from a generator of its own: the step is otherwise as drawn.
void MaybeAllFiles(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (shape.files < 2
        || (step.kind != StepKind::Get && step.kind != StepKind::CheckOut && step.kind != StepKind::CheckIn
            && step.kind != StepKind::UndoCheckOut))
        return;
    std::mt19937_64 rng(seed * 0xBF58476D1CE4E5B9ULL + static_cast<uint64_t>(index) * 7727ULL + 96);
    step.allFiles = Below(rng, 4) == 0;
    step.applyToAll = Below(rng, 2) == 0;
}

// Whether a run kills clients between any two writes of a step, from a generator of its own. Its
// constant leaves the fixed set's seeds that found faults and those of its set roads without them,
// their runs as they were (see model_test.cpp).
constexpr uint64_t kKillsAtWritesDraw = 9762;

void DrawKillsAtWrites(uint64_t seed, RunShape& shape)
{
    shape.killsAtWrites = OneIn(3, seed, 0x9FB21C651E98DF25ULL, kKillsAtWritesDraw);
}

// The writes a step of each kind makes, about (an open, the writes, the syncs and the rename of each
// record and copy it replaces): the n-th is drawn below this, so that most kills come within it.
int WritesOf(StepKind kind)
{
    switch (kind) {
    case StepKind::CheckIn:
    case StepKind::Unshelve:
        return 30;
    case StepKind::Get:
    case StepKind::HistoryGet:
    case StepKind::CheckOut:
    case StepKind::UndoCheckOut:
    case StepKind::Shelve:
        return 20;
    case StepKind::Rename:
        return 8;
    default:
        return 0;
    }
}

// In a run that kills at writes, now and then a step with no fault of its own has its client killed
// just before its n-th write, drawn from a generator of its own: the rest of the step is as drawn.
void MaybeKillAtWrite(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (!shape.killsAtWrites || step.fault != FaultKind::None || WritesOf(step.kind) == 0)
        return;
    std::mt19937_64 rng(seed * 0xD1B54A32D192ED03ULL + static_cast<uint64_t>(index) * 8191ULL + 96);
    if (Below(rng, 4) != 0)
        return;
    step.fault = FaultKind::KillAtWrite;
    step.faultArg = 1 + Below(rng, WritesOf(step.kind));
}

// Which users' merge programs merge by themselves in automatic mode, from a generator of its own. Its
// constant leaves the fixed set's seeds that found faults and those of its set roads without them,
// their runs as they were.
constexpr uint64_t kAutomaticProgramsDraw = 22757;

void DrawAutomaticPrograms(uint64_t seed, RunShape& shape)
{
    std::mt19937_64 rng(seed * 0xF1357AEA2E62A9C5ULL + kAutomaticProgramsDraw);
    if (Below(rng, 3) == 0)
        shape.automaticProgram = (1 + Below(rng, 7)) & ~shape.noProgram;
}

// Whether users take the project's roads, from a generator of its own. Its constant leaves the seeds
// that found faults before runs had them (17, 76, 138, 1758, 4470, 168, 9, 197, 366, 48, 301, 6) and
// those that take each set road (24, 25, 52, 112, 36, 41, 43, 46) without them, their runs as they
// were.
constexpr uint64_t kProjectRoadsDraw = 17912;

void DrawProjectRoads(uint64_t seed, RunShape& shape)
{
    shape.projectRoads = OneIn(3, seed, 0xFF51AFD7ED558CCDULL, kProjectRoadsDraw);
}

// In a run with the project's roads, now and then a step becomes one of them, drawn from a generator
// of its own: the steps it does not replace are those the seed drew without them.
void MaybeProjectRoad(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (!shape.projectRoads)
        return;
    std::mt19937_64 rng(seed * 0xC4CEB9FE1A85EC53ULL + static_cast<uint64_t>(index) * 15485863ULL + 96);
    if (Below(rng, 7) != 0)
        return;
    static constexpr Weighted kinds[]
        = {{StepKind::ProjectGet, 3}, {StepKind::ProjectCheckIn, 3}, {StepKind::PendingCheckIn, 3},
            {StepKind::ChosenFolderGet, 2}, {StepKind::AddFile, 1}, {StepKind::DeleteFile, 2}};
    int pick = Below(rng, 14);
    Step road;
    for (const Weighted& w : kinds) {
        if (pick < w.weight) {
            road.kind = w.kind;
            break;
        }
        pick -= w.weight;
    }
    road.client = Below(rng, shape.clients);
    road.file = Below(rng, shape.files);
    road.a = Below(rng, 1000);
    road.b = Below(rng, 1000);
    road.c = Below(rng, 1000);
    road.program = step.program;
    road.mergeCompletedAnswer = step.mergeCompletedAnswer;
    DrawFault(rng, road);
    step = road;
}

// Whether users now and then step at the same moment, from a generator of its own. Its constant leaves
// the seeds that found faults (17, 76, 138, 1758, 4470, 168, 9, 197, 366, 48 and 301) without them,
// their runs as they were.
constexpr uint64_t kTogetherDraw = 80;

void DrawTogether(uint64_t seed, RunShape& shape)
{
    shape.together = OneIn(3, seed, 0x9FB21C651E98DF25ULL, kTogetherDraw);
}

// In a run where users step together, now and then a step becomes a check in by its client while a
// colleague (or the user's other client) checks the file in, gets it, checks it out or shelves it,
// drawn from a generator of its own: the steps it does not replace are as the seed drew them.
void MaybeTogether(uint64_t seed, int index, const RunShape& shape, Step& step)
{
    if (!shape.together)
        return;
    std::mt19937_64 rng(seed * 0xD1B54A32D192ED03ULL + static_cast<uint64_t>(index) * 8191ULL + 96);
    if (Below(rng, 14) != 0)
        return;
    Step together;
    together.kind = StepKind::Together;
    together.client = Below(rng, shape.clients);
    together.partner = (together.client + 1 + Below(rng, shape.clients - 1)) % shape.clients;
    together.file = Below(rng, shape.files);
    together.a = Below(rng, 1000);
    together.b = Below(rng, 1000);
    together.c = Below(rng, 1000);
    static constexpr StepKind partnerKinds[] = {StepKind::CheckIn, StepKind::CheckIn, StepKind::CheckIn,
        StepKind::Get, StepKind::CheckOut, StepKind::Shelve};
    together.partnerKind = partnerKinds[Below(rng, static_cast<int>(std::size(partnerKinds)))];
    together.partnerA = Below(rng, 1000);
    together.partnerB = Below(rng, 1000);
    together.partnerC = Below(rng, 1000);
    static constexpr MergeProgram programs[] = {MergeProgram::Union, MergeProgram::Union,
        MergeProgram::SelfMerging, MergeProgram::TakeMine, MergeProgram::TakeTheirs, MergeProgram::Fails};
    together.program = programs[Below(rng, static_cast<int>(std::size(programs)))];
    together.mergeCompletedAnswer = Below(rng, 4) != 0;
    step = together;
}

// Whether users in a run without set roads take the set roads of a copy a get, shelve or unshelve
// wrote, from a generator of its own. Its constant leaves the seeds of the fixed set that found faults
// (see model_test.cpp) without them, their runs as they were.
constexpr uint64_t kCopyRoadsDraw = 10700993;

void DrawCopyRoads(uint64_t seed, RunShape& shape)
{
    shape.copyRoads = !shape.roads && OneIn(2, seed, 0xBF58476D1CE4E5B9ULL, kCopyRoadsDraw);
}

// Whether users take the set roads of model_world_more_roads.cpp, from a generator of its own. Its
// constant leaves the fixed set's seeds that found faults and those of its other
// set roads without them, their runs as they were (see model_test.cpp).
constexpr uint64_t kMoreRoadsDraw = 6867735;

void DrawMoreRoads(uint64_t seed, RunShape& shape)
{
    shape.moreRoads = OneIn(3, seed, 0x8CB92BA72F3D8DD7ULL, kMoreRoadsDraw);
}

} // namespace

RunShape DrawShape(uint64_t seed)
{
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL + 1);
    RunShape shape;
    shape.clients = 2 + Below(rng, 2);
    shape.files = 1 + Below(rng, 2);
    shape.secondClientOfOneUser = shape.clients == 3 && Below(rng, 3) == 0;
    shape.onConflictOnly = Below(rng, 8);
    DrawRenamesAndClock(seed, shape);
    DrawRetries(seed, shape);
    DrawRoads(seed, shape);
    DrawProgramsAndLineEnds(seed, shape);
    DrawKillsAtWrites(seed, shape);
    DrawAutomaticPrograms(seed, shape);
    DrawKinds(seed, shape);
    DrawProjectRoads(seed, shape);
    DrawTogether(seed, shape);
    DrawShare(seed, shape);
    DrawCopyRoads(seed, shape);
    DrawMoreRoads(seed, shape);
    return shape;
}

std::vector<Step> DrawSteps(uint64_t seed, int count, const RunShape& shape)
{
    std::vector<Step> steps;
    steps.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::mt19937_64 rng(seed * 1000003ULL + static_cast<uint64_t>(i) * 7919ULL + 17);
        Step step;
        step.kind = DrawKind(rng);
        step.client = Below(rng, shape.clients);
        step.file = Below(rng, shape.files);
        step.a = Below(rng, 1000);
        step.b = Below(rng, 1000);
        step.c = Below(rng, 1000);
        static constexpr MergeProgram programs[] = {MergeProgram::Union, MergeProgram::Union,
            MergeProgram::Union, MergeProgram::Union, MergeProgram::SelfMerging, MergeProgram::TakeMine,
            MergeProgram::TakeTheirs, MergeProgram::Fails};
        step.program = programs[Below(rng, static_cast<int>(std::size(programs)))];
        step.mergeCompletedAnswer = Below(rng, 4) != 0;
        DrawFault(rng, step);
        MaybeRename(seed, i, shape, step);
        MaybeAllFiles(seed, i, shape, step);
        MaybeWiderWriteFault(seed, i, step);
        MaybeKillAtWrite(seed, i, shape, step);
        MaybeProjectRoad(seed, i, shape, step);
        MaybeTogether(seed, i, shape, step);
        MaybeShare(seed, i, shape, step);
        steps.push_back(step);
    }
    return steps;
}

QString KindName(StepKind kind)
{
    switch (kind) {
    case StepKind::Get:
        return QStringLiteral("get");
    case StepKind::CheckOut:
        return QStringLiteral("check-out");
    case StepKind::Edit:
        return QStringLiteral("edit");
    case StepKind::CheckIn:
        return QStringLiteral("check-in");
    case StepKind::UndoCheckOut:
        return QStringLiteral("undo-check-out");
    case StepKind::Shelve:
        return QStringLiteral("shelve");
    case StepKind::Unshelve:
        return QStringLiteral("unshelve");
    case StepKind::Rollback:
        return QStringLiteral("roll-back");
    case StepKind::HistoryGet:
        return QStringLiteral("history-get");
    case StepKind::CompareBy:
        return QStringLiteral("compare-by");
    case StepKind::BreakRecord:
        return QStringLiteral("break-record");
    case StepKind::Restart:
        return QStringLiteral("restart");
    case StepKind::Rename:
        return QStringLiteral("rename");
    case StepKind::ProjectGet:
        return QStringLiteral("project-get");
    case StepKind::ProjectCheckIn:
        return QStringLiteral("project-check-in");
    case StepKind::PendingCheckIn:
        return QStringLiteral("pending-check-in");
    case StepKind::ChosenFolderGet:
        return QStringLiteral("chosen-folder-get");
    case StepKind::AddFile:
        return QStringLiteral("add-file");
    case StepKind::DeleteFile:
        return QStringLiteral("delete-file");
    case StepKind::Together:
        return QStringLiteral("together");
    case StepKind::Share:
        return QStringLiteral("share");
    }
    return QStringLiteral("?");
}

QString FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::None:
        return QString();
    case FaultKind::Refuse:
        return QStringLiteral("refused");
    case FaultKind::DropBefore:
        return QStringLiteral("dropped-before");
    case FaultKind::DropDuring:
        return QStringLiteral("dropped-during");
    case FaultKind::DropAfter:
        return QStringLiteral("dropped-after");
    case FaultKind::Cancel:
        return QStringLiteral("cancel");
    case FaultKind::FailedSync:
        return QStringLiteral("failed-fsync");
    case FaultKind::KillAtRename:
        return QStringLiteral("kill-at-rename");
    case FaultKind::KillInProgram:
        return QStringLiteral("kill-in-merge-program");
    case FaultKind::KillAtCopyReplacement:
        return QStringLiteral("kill-at-copy-replacement");
    case FaultKind::KillAtWrite:
        return QStringLiteral("kill-at-write");
    }
    return QStringLiteral("?");
}

QString ProgramName(MergeProgram program)
{
    switch (program) {
    case MergeProgram::Union:
        return QStringLiteral("union");
    case MergeProgram::SelfMerging:
        return QStringLiteral("self-merging");
    case MergeProgram::TakeMine:
        return QStringLiteral("takes-mine");
    case MergeProgram::TakeTheirs:
        return QStringLiteral("takes-theirs");
    case MergeProgram::Fails:
        return QStringLiteral("fails");
    }
    return QStringLiteral("?");
}

} // namespace model
