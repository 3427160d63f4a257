#pragma once

// The steps of a model run, drawn from a seed before the run starts: each step takes its own
// values from its own generator, so a run of some of the steps (a shrunk sequence) does each of
// them as the whole run did. A step that does not fit the state it meets (an edit of a copy that is
// not checked out, an unshelve with no shelveset) does nothing.
#include <QString>

#include <cstdint>
#include <vector>

namespace model {

enum class StepKind {
    Get,
    CheckOut,
    Edit,
    CheckIn,
    UndoCheckOut,
    Shelve,
    Unshelve,
    Rollback,
    HistoryGet,
    CompareBy,
    BreakRecord,
    Restart,
    Rename, // a rename of the file on the server, as the Rename dialog does it
    // The project's roads (model_world_project.cpp): a get or check in of the whole project $/Sample,
    // a check in of the rows of the Pending Checkins list, a get into a folder the user chose, a new
    // file added, a file deleted (and, after a colleague met the deletion, recovered).
    ProjectGet,
    ProjectCheckIn,
    PendingCheckIn,
    ChosenFolderGet,
    AddFile,
    DeleteFile,
    // Two users (or two clients of one user) at the same moment on the file: the step's client checks
    // it in while the partner checks it in, gets it, checks it out or shelves it (partnerKind).
    Together,
    // A step on the file's shared copy in a second project (model_world_share.cpp): the share itself,
    // a get, check out, edit or check in through the second path, or a branch through either path.
    Share,
};

enum class FaultKind {
    None,
    Refuse, // the server refuses the request
    DropBefore, // the connection drops before the server does anything
    DropDuring, // the server does the work and the connection drops within its answer
    DropAfter, // the server does the work and the connection drops before its answer
    Cancel, // Cancel pressed when a given transfer line comes through
    // The fsync of the working copy, of the record of the copies' bases, of every file written beside
    // the cache or of every file written in the working folder fails (argument 0 to 3).
    FailedSync,
    KillAtRename, // the client is killed just before its n-th rename (a file or record replaced)
    KillInProgram, // the merge program kills the client
    // The client is killed as it replaces the working copy: just before (argument 0) or just after (1).
    KillAtCopyReplacement,
    // The client is killed just before its n-th call that writes to a file or folder (an open for
    // writing, a write, a truncate, a sync, a rename, a link, an unlink, a folder made or removed).
    KillAtWrite,
};

enum class MergeProgram { Union, SelfMerging, TakeMine, TakeTheirs, Fails };

struct Step
{
    StepKind kind = StepKind::Get;
    int client = 0;
    int file = 0;
    // The step's own choices; what they mean depends on the kind (see the world's Describe).
    int a = 0;
    int b = 0;
    int c = 0;
    FaultKind fault = FaultKind::None;
    int faultCommand = 0; // the request a server-side fault hits
    int faultArg = 0;
    MergeProgram program = MergeProgram::Union;
    bool mergeCompletedAnswer = true; // the answer to "Was the merge completed?"
    // A get, check out, check in or undo of every file of the project the step fits, as a selection
    // of them all in the file list: each question's answer is its own (b, then b / 4), or the first
    // applies to all.
    bool allFiles = false;
    bool applyToAll = false;
    // Of a step together: the partner's client, its step's kind and choices.
    int partner = 0;
    StepKind partnerKind = StepKind::CheckIn;
    int partnerA = 0;
    int partnerB = 0;
    int partnerC = 0;
    // A History get with the Get window's "Make writable": the copy it writes stays writable.
    bool makeWritable = false;
};

struct RunShape
{
    int clients = 3;
    int files = 2;
    bool secondClientOfOneUser = false; // the third client is the first user's, with its own state
    int onConflictOnly = 0; // per client (bit): the client merges by itself where nothing conflicts
    bool renames = false; // some steps rename a file
    int clockOffsetSeconds = 0; // how far the server's clock runs off the client's
    bool retries = false; // a user whose check in did not complete tries it again at their next step
    // Now and then a user and a colleague take one of the set roads where a copy's base is easily lost
    // (see model_world_roads.cpp) in place of the steps drawn.
    bool roads = false;
    // Per client (bit): the user has no merge program, and lets the client merge by itself where
    // nothing conflicts (its own line merge); a conflict there fails the merge.
    int noProgram = 0;
    // Files with CR LF line ends or without a final newline: the first file starts in CR LF, the
    // second without its final newline, and now and then an edit changes either.
    bool lineEnds = false;
    // Now and then a step's client is killed between two of the step's writes (see MaybeKillAtWrite).
    bool killsAtWrites = false;
    // Per client (bit): the user's merge program is one the client knows by name and starts in its
    // automatic mode where the base is known (it merges by itself, writes its result and exits where
    // nothing conflicts; else its window opens as the step's program). None of a user with no program.
    int automaticProgram = 0;
    // File kinds and sizes (model_world_kinds.cpp): the last file is Binary, the first is large
    // enough that its bodies travel as deltas; in either case the clients connect as over a narrow
    // band, where every body travels zipped and the large ones as deltas.
    bool binaryFile = false;
    bool binaryBytes = false; // the Binary file's bytes hold a NUL; else they look like text
    bool largeFile = false;
    // Now and then a step takes one of the project's roads: a project get or check in, a check in
    // from Pending Checkins, a get into a chosen folder, an added or a deleted file.
    bool projectRoads = false;
    // Now and then two users step at the same moment (a step Together).
    bool together = false;
    // Files are shared into a second project, worked on through either path, and now and then
    // branched (model_world_share.cpp). Not in runs with renames.
    bool share = false;
    // In runs without the set roads above, now and then a user (with a colleague) takes one of the set
    // roads of a copy a get, a shelve or an unshelve wrote (see model_world_roads.cpp) in their place.
    bool copyRoads = false;
    // Now and then a user and a colleague take one of the set roads of model_world_more_roads.cpp (a
    // get of two edited copies answered Yes then No, a killed merge edited before the client starts
    // again, a roll back then a check in without a merge program or a known base).
    bool moreRoads = false;
};

// The shape of the run seed draws (how many users, files, clients of one user).
RunShape DrawShape(uint64_t seed);
// Steps of the run seed, count of them.
std::vector<Step> DrawSteps(uint64_t seed, int count, const RunShape& shape);

QString KindName(StepKind kind);
QString FaultName(FaultKind kind);
QString ProgramName(MergeProgram program);

} // namespace model
