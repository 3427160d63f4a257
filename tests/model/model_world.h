#pragma once

// A model run: the loopback server with a few files, two or three clients (users, sometimes two
// clients of one user), and the steps of a seed done one by one, with the faults they carry. In some
// runs files are renamed (a copy the client keeps under a name its file no longer has stays that
// user's), in some the server's clock runs an hour off the client's, in some a user whose check in
// did not complete tries it again while colleagues work on the file, in some users now and then take
// one of the set roads where a copy's base is easily lost (model_world_roads.cpp, and in some runs
// those of model_world_more_roads.cpp); some users have no merge program (the client merges by
// itself), some files have CR LF line ends or no final newline,
// in some runs a file is Binary or large enough that its bodies travel as deltas, over a narrow band
// where every body travels zipped (model_world_kinds.cpp), and some steps take every file at once,
// with an answer per question or one for all; in some runs users take the project's roads
// (model_world_project.cpp: a project get or check in, a check in from Pending Checkins, a get into a
// chosen folder, a new file added, a file deleted), and in some two users, or two clients of one
// user, step at the same moment (model_world_together.cpp). After every
// step it checks, on tagged lines ("<client>:<counter>", one per line, so a line is never written
// twice), by what the user sees and nothing the client says in words:
//   - the server's newest version loses a line only where the step's own user removed it on purpose,
//     took a merge result that left it out, or rolled the file back;
//   - a line a user wrote and never got onto the server stays in one of that user's working copies or
//     in a shelveset they made with a shelve, unless the user's own answer dropped it (one copy per
//     Yes, all at an answer for all) or they took a merge result that left it out; a merge backup is
//     a safety net, no place where a line counts as kept;
//   - a History get is a revert of the lines the user's copy had, not of a colleague's they never saw:
//     a check in of the copy that brings them back (into the copy or onto the server) unasked undid
//     it (model_world_more_roads.cpp); a line a roll back took off the server comes back onto it by
//     a check in only where the user was asked, or where the user's own edit wrote it into the copy;
//   - a line the user took out of a copy does not come back into it through a merge nobody was
//     asked about, and is off the server once a check in of the copy completed without a question;
//   - content in order (model_world_content.cpp): a merge result that was taken is the copy byte for
//     byte, a check in sends the copy as it is, a copy the client merged by itself keeps each side's
//     order, holds each line once and no conflict marks, and no copy gains marks or a doubled line
//     nobody let through; a clean merge (the client's own, or the program's by itself in its
//     automatic mode) holds every line neither side took out, none a side took out, and each line
//     with the line end the side that changed it gave it, the last line's missing newline too;
//   - a check in on a plain road (nobody else changed the file's content since the copy's base)
//     asks nothing and starts no merge program; the base is known after a check in whose version
//     reached the server and after a merge result replaced the copy, whatever became of the step;
//   - a merge program starts from a version the copy comes from (the version it was checked out at
//     or one before it), never from one that holds lines the copy never had;
//   - a result taken without a question comes from a version of the file, not from nothing, the
//     server's version or bytes no version has (a merge whose base is not known);
//   - the bytes a user made a Binary file's copy hold stay in a copy of theirs, in a shelveset they
//     made or on the server, but where their answer or a merge result they took replaced them, and
//     the client never merges the file line by line (model_world_kinds.cpp);
//   - a file added is the user's unsent lines in the working copy until the add reaches the server,
//     and the copy keeps them whatever became of the add; a colleague's own file of that name is
//     theirs until a question about it is answered;
//   - a file deleted (then met by a colleague, then recovered): a line counts as kept only where its
//     user can still see it, in a working copy, in the server's versions (a deleted item's once it is
//     recovered) or in a shelveset; so a colleague's copy stays byte for byte through the deletion,
//     through their check in of it (which does not complete) and a project get, the deleting user's
//     copy goes only at their Yes to the question that names it (its lines then dropped on purpose),
//     and the recovered item has every version it had;
//   - a get that completed holds, in each copy read-only before it, the version it got (a History
//     get's, or one that was the newest during the step), whatever the copies are compared by, and
//     the control file names, for each copy it left read-only, the version whose bytes it holds
//     (model_world_gets.cpp);
//   - a get into a folder the user chose changes nothing of their working copies (bytes, writable
//     flag, check out, the record of the base) and, once it completed, the folder holds the newest
//     version;
//   - every record, control file and directory cache file the client keeps loads with the model's own
//     reader (model_records.h), but one the run broke on purpose, and agrees with the server: each
//     version it names is one the file has or had, each project one the server has
//     (model_world_records.cpp);
//   - shares and branches (model_world_share.cpp): a file shared into a second project is one file
//     under two paths, and users keep copies of it under either, each in that project's working
//     folder. A check in through one path is a version of the file under both (the same bytes); a
//     user's lines stay in one of their copies under either path or on the server, whichever path
//     they came through; a check in through the second path whose copy is based on the newest
//     version asks nothing and starts no merge program. Once branched (through either path) the two
//     paths are files of their own: both hold the versions up to the branch as they were, a check in
//     through one path leaves the other's versions as they are, and a copy checked out before the
//     branch keeps its lines (in the copy, or on the server under its own path once checked in).
//     No more is asked of a branch: where a check out made before it ends up, and whether a copy's
//     base under one path serves the other, is the client's to choose.
#include "tests/model/model_client.h"
#include "tests/model/model_records.h"
#include "tests/model/model_steps.h"
#include "tests/operations/check_in_launcher.h"
#include "tests/server/test_server.h"

#include <QTemporaryDir>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace model {

using LineSet = std::set<QByteArray>;

class World
{
public:
    World(uint64_t seed, const RunShape& shape);
    ~World();

    // Does the step; false once an invariant failed (Failure says which).
    bool Do(int index, const Step& step);
    QString Failure() const { return m_failure; }
    // The step as the log prints it, with what came of it.
    QString LastReport() const { return m_report; }
    bool Ready() const { return m_ready; }

private:
    // What the model knew of a copy the client keeps under a name its file no longer has (renamed
    // on the server, the copy left where it was), taken up again when the file gets the name back.
    struct ParkedCopy
    {
        LineSet pendingRemoval;
        // Lines of the file the user took out of it on purpose (another copy may have them now).
        LineSet removed;
        uint64_t plainBase = 0; // 0: none
        QByteArray plainBody; // the plain base's content
        std::optional<CopyRecord> record; // the client's record of the item's base then
    };
    struct ClientModel
    {
        std::unique_ptr<ModelClient> client;
        LineSet intent; // lines written here, not yet seen on the server, not dropped by the user
        LineSet removed; // lines the user took out of a copy on purpose
        // Per file: lines taken out by edits since the last check in that completed; a merge must
        // not bring them back without the user, and a completed check in leaves them off the server.
        std::map<int, LineSet> pendingRemoval;
        std::map<int, uint64_t> plainBase; // per file: the newest version the copy is known to be based on
        int compareMode = 1;
        int counter = 0;
        std::map<QString, QByteArray> broken; // record files the run broke, with what it wrote there
        std::map<std::pair<int, QString>, ParkedCopy> parked; // by file and the copy's name
        // Per file: every line the copy held, or a version it comes from (one it held the bytes of,
        // was checked out at or merged with) held.
        std::map<int, LineSet> lineage;
        std::set<int> unanswered; // files whose check in reached the server, its answer lost
        // The bytes the user last made the Binary file's copy hold, while no version has them.
        std::optional<QByteArray> binaryPending;
        // Per file: the bytes of each version a check out checked out while it kept a copy holding other
        // bytes. The copy does not come from it, but a merge whose base is not known starts from it.
        std::map<int, std::set<QByteArray>> keptCheckOuts;
        // Per file: lines a History get of an older version took out of the copy (the user's revert),
        // while the copy has not had them back; a check in that puts them back on the server unasked
        // undid the revert.
        std::map<int, LineSet> reverted;
        // Per file: lines a roll back took off the server that a merge the user was asked about
        // brought into the copy (see m_rolledBack).
        std::map<int, LineSet> rolledBackSeen;
        // Per file: lines the user's own edits wrote into the copy (a version's bytes put back by
        // hand), while no step of this client's but an edit came since. Written before a roll back took
        // them off the server, they are the user's: a check in of the copy sends them as it is.
        std::map<int, LineSet> editedIn;
        // Per file: the bytes of each version a colleague's check in made just before this client's,
        // which the client's check in did not complete the merge of (it slipped in under it). A later
        // check in merges it in from the version the client's body was based on, not the copy's base.
        std::map<int, std::set<QByteArray>> unmergedSlips;
        // Per file: the lines of those versions that the version the client's check in made left out;
        // the client's next check in that completes brings them to the newest version, or the user
        // dropped them with an answer that named them.
        std::map<int, LineSet> slippedLinesMissing;
    };
    struct Before
    {
        std::vector<LineSet> server; // per file, the newest version's lines
        std::vector<uint64_t> newest;
        std::vector<QByteArray> copy; // the step's client's copies
        // The step's client's copies under every name of every file, by path: a rename leaves each
        // where it is, and the file's name may then be that of another copy.
        std::map<QString, QByteArray> named;
        std::vector<LineSet> newestAncestry; // per file, the lines of the newest version and those before it
        std::vector<LineSet> lineage; // per file, the step's client's copy's, with its lines now
        std::vector<bool> checkedOutHere; // per file, to the step's client
        std::vector<bool> readOnly; // per file, the step's client's copy is there and cannot be written
        int programStarts = 0;
    };

    void StartLauncher();
    int ChildRun(uint16_t port);
    Before TakeBefore(int client);
    QString FileName(int file) const;
    uint64_t ItemId(int file);
    std::vector<std::pair<uint64_t, QByteArray>> Versions(int file);
    QByteArray Newest(int file);
    // Whether bytes are those of that version of the file.
    bool HoldsVersion(const QByteArray& bytes, int file, uint64_t version);
    // The server holds a check out of the file by the client's user into the client's copy.
    bool CheckedOutHere(int client, int file);
    bool Editable(int client, int file);
    bool ReplacesOtherVersion(const Step& step);
    // The lines of the shelvesets the user made on purpose (a shelve step of any of their clients).
    LineSet ShelvedLines(const QString& user);
    // At an unshelve: what another client of the step's user wrote and the step brought into its
    // copies moves to the step's client.
    void TakeOverUnshelvedLines(const Step& step, const Before& before);
    static bool SameUser(const ClientModel& a, const ClientModel& b);
    int ProgramStarts() const;
    // One run of the merge program: the files it was given and the result it made (none where it
    // failed or the client died in it), as it saved them.
    struct ProgramRun
    {
        int number = 0;
        QByteArray base;
        QByteArray theirs;
        QByteArray yours;
        std::optional<QByteArray> result;
        QString copy; // the working copy it merged into
        bool automatic = false; // started in its automatic mode
        bool mergedByItself = false; // there, and nothing conflicted: it wrote its result and exited
    };
    std::vector<ProgramRun> ProgramRunsAfter(int startsBefore) const;
    // The files the step works on: the one it names, all of them in a step of several files, and all
    // at an unshelve (it brings the files of its shelveset).
    std::vector<int> StepFiles(const Step& step, const Action& action) const;
    // The file whose copy in the client's folder the run merged into (otherwise where none); -1 for
    // a copy in the second project's folder (OtherFileOfRun says which file's).
    int FileOfRun(int client, const ProgramRun& run, int otherwise) const;
    int OtherFileOfRun(int client, const ProgramRun& run) const; // -1: none
    // As FileOfRun, and a copy the client keeps under another of a file's names (a check in from
    // Pending Checkins sends it) is that file's.
    int FileOfCopyOfRun(int client, const ProgramRun& run, int otherwise) const;
    // The versions of the file whose copy the run merged into (one left under a name the file had
    // too), under the path of that copy.
    std::vector<std::pair<uint64_t, QByteArray>> VersionsOfRun(
        int client, const ProgramRun& run, int otherwise);

    void SteerRetry(Step& step);
    void SteerShelveRoad(Step& step);
    bool Prepare(int index, const Step& step, Action& action);
    void Edit(const Step& step);
    // An edit of a copy from before to after: the lines it took out the user removed on purpose (and
    // a check in of it takes off the server), the lines they wrote are theirs until sent.
    static void NoteEdit(ClientModel& model, LineSet& removed, LineSet& pendingRemoval,
        const QByteArray& before, const QByteArray& after);
    void BreakRecord(const Step& step);
    void UseProgram(const Step& step);
    void ConfigureProgram(ModelClient& client, bool onConflictOnly, bool noProgram, bool automatic);
    Outcome Execute(const Step& step, const Action& action, bool& killed);
    void Check(
        const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool killed);
    void NoteShelvedRemovals(const Step& step, const Action& action, const ClientModel& model);
    // Content in order (model_world_content.cpp).
    void CheckContent(const Step& step, const Outcome& outcome, const Before& before,
        const std::vector<ProgramRun>& runs, const std::map<int, int>& answerOfRun,
        const std::vector<int>& files, bool killed);
    // For each file the step worked on.
    void CheckRemovals(const Step& step, int file, const Outcome& outcome, const LineSet& copyAfter,
        const LineSet& serverAfter, bool userDecided);
    void Fail(const QString& why);

    // Lineage (model_world_lineage.cpp).
    void NoteAncestry();
    const LineSet& AncestryOf(int file, uint64_t version, const QByteArray& body);
    // merged: the files whose copies a merge the user took (or the client took) replaced.
    void NoteLineage(const Step& step, const Before& before, const std::set<int>& merged);
    void CheckMergeBases(const Step& step, const Before& before, uint64_t knownBase);
    // A get that completed holds the version it got in each copy read-only before
    // (model_world_gets.cpp).
    void CheckGotVersions(
        const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool killed);

    // The records agree with the server (model_world_records.cpp).
    void CheckRecordsAgree();
    // A program started in automatic mode started from a known base (model_world_automatic.cpp).
    void CheckAutomaticRuns(const Step& step, const std::vector<ProgramRun>& runs);
    // Where the run started from a base the client cannot have known, what it started from: nothing,
    // the server's version itself or bytes no version of the file has. Empty for a version's bytes.
    QString UnknownBaseOf(int client, const ProgramRun& run, int otherwise);

    // Set roads (model_world_roads.cpp).
    struct RoadStep
    {
        Step step;
        QString road; // which, for the log
        bool onShelveRoad = false; // a shelve or unshelve whose shelved body's base the model follows
        // A check in whose lost answer sends its user on to shelve and unshelve the copy.
        bool shelvesAfterLostAnswer = false;
        // A step whose client is killed stays down after it until the road's restart: its user works
        // on the copy meanwhile.
        bool leavesClientDown = false;
    };
    bool TakeRoadStep(Step& step);
    void MaybeStartRoad(Step& step);
    void FollowRoad(const Step& step, const Outcome& outcome);
    static RoadStep Scripted(StepKind kind, int client, int file, int a, int b = 0, int c = 1);
    std::optional<int> ColleagueOf(int client) const;
    void StartRoadOfAKeptCopy(Step& step, int colleague);
    void StartRoadOfAKilledMerge(Step& step, int colleague);
    void StartRoadOfARollBack(Step& step, int colleague);
    void StartRoadOfAnOlderVersionKept(Step& step, int colleague);
    void StartRoadOfACancelledUnshelve(Step& step);
    void StartRoadOfALostAnswer(Step& step);
    // The set roads of a copy a get, shelve or unshelve wrote (runs with RunShape::copyRoads).
    void StartRoadOfACopy(Step& step, int colleague);
    void StartRoadOfAGetOverALeftCopy(Step& step, int colleague);
    void StartRoadOfTwoClientsShelving(Step& step, int colleague, int otherClient);
    void StartRoadOfACheckInBeforeACancelledUnshelve(Step& step, int colleague);
    std::optional<int> OtherClientOf(int client) const;
    int FreeColleagueOf(int client, int file, int colleague);
    // The set roads of runs with RunShape::moreRoads (model_world_more_roads.cpp).
    void MaybeStartMoreRoad(Step& step);
    void StartRoadOfTwoAnswers(Step& step);
    void StartRoadOfAnUnknownBaseAfterARollBack(Step& step, int user, int colleague);
    // The user's revert by a History get of an older version, and what the step made of it.
    void CheckReverted(const Step& step, const Action& action, const Outcome& outcome, const Before& before,
        bool userDecided);
    // Lines a roll back took off the server, and the check in that brought them back.
    void CheckRolledBack(const Step& step, const Action& action, const Outcome& outcome, const Before& before,
        bool userDecided);
    // The set road of an unshelve on the user's other client (model_world_elsewhere.cpp).
    bool UnshelvesElsewhere() const;
    void MaybeStartRoadOfAnUnshelveElsewhere(Step& step);
    // The set road of an older version over a copy an undo left (model_world_left_copy.cpp).
    bool TakesLeftCopyRoad() const;
    void MaybeStartRoadOfAnOlderVersionOverALeftCopy(Step& step);

    // The project's roads (model_world_project.cpp).
    void SteerProjectRoad(Step& step);
    void PrepareRoute(const Step& step, Action& action);
    // The files the user's Pending Checkins list holds (with thisFolder, those checked out into the
    // client's working folder), by the server's check outs; with paths, the local path each row names.
    std::vector<int> PendingFiles(int client, bool thisFolder, std::map<int, QString>* paths = nullptr);
    // The copy the step's Pending Checkins row of the file names, where that is another than the copy
    // the model follows under the file's name (empty: the same, or no such row).
    QString OtherRowCopy(int client, int file) const;
    void DoProjectStep(Step& step, Before& before, Outcome& outcome, bool& killed);
    void GetIntoChosenFolder(const Step& step, Outcome& outcome, bool& killed);
    void AddNewFile(Step& step, Before& before, Outcome& outcome, bool& killed);
    void DeleteAndRecover(const Step& step, Outcome& outcome, bool& killed);
    // A colleague's project get, answered No wherever it asks: whether their copy of the file stayed as
    // it was (there or not, and its bytes).
    bool ProjectGetKeepsCopy(ClientModel& other, const QString& name, bool existed, const QByteArray& was);
    void FaultOf(const Step& step, Action& action);
    // After a project get: the sub-project's file is where the get put the project's files.
    void FollowProjectRoad(const Step& step, const Action& action, const Outcome& outcome, bool killed);
    void CheckSubProject(const QString& folder, const Outcome& outcome, bool killed, const QString& who);
    static bool OwnStep(StepKind kind); // a step of several requests of its own
    // Two users at the same moment (model_world_together.cpp).
    bool DoTogether(int index, const Step& step);
    bool InPair() const { return m_pair.has_value(); }
    QString QuestionLog() const;
    // In a pair: only the program's runs that merged into a copy of the side judged.
    void KeepRunsOfPairSide(std::vector<ProgramRun>& runs) const;
    // The partner of a pair checked the file in and took the line out of its copy on purpose.
    bool PartnerRemoved(int file, const QByteArray& line) const;
    // Whether the step's check in met the file as it was before the pair (no version of the
    // partner's came before its own), as the server's versions tell.
    bool FirstOfPair(const Step& step) const;
    // The tagged lines of what the client's check in of the file sent, in a pair; otherwise newest.
    LineSet SentOrNewest(int client, int file, const LineSet& newest);
    // In a pair: the version the client made, if any.
    std::optional<std::pair<uint64_t, QByteArray>> VersionMadeBy(int client, int file);
    void CheckOrderOfPair(const Step& step);
    // Shares and branches (model_world_share.cpp).
    void DoShareStep(const Step& step, Before& before, Action& action, Outcome& outcome);
    void DoShareOrBranch(const Step& step, Action& action, Outcome& outcome);
    void EditOtherCopy(const Step& step);
    void CheckOtherPath(const Step& step, const Action& action, const Outcome& outcome, const Before& before,
        const QByteArray& copyBefore, const std::vector<std::pair<uint64_t, QByteArray>>& otherBefore);
    std::vector<std::pair<uint64_t, QByteArray>> OtherVersions(int file);
    uint64_t OtherItemId(int file);
    bool OtherEditable(int client, int file);

    // Renames (model_world_rename.cpp).
    static QStringList NamesOf(int file);
    void PrepareRename(const Step& step, Action& action);
    void FollowRename(const Step& step, const Action& action, const Outcome& outcome, const Before& before);
    void ParkCopy(ClientModel& model, int file, const QString& name, uint64_t itemId);
    void TakeUpCopy(ClientModel& model, int file, const QString& name, uint64_t itemId);
    std::optional<CopyRecord> RecordOf(const ClientModel& model, uint64_t itemId) const;
    LineSet KeptCopyLines(const ClientModel& model) const;
    bool RemovedFromSentParkedCopy(const ClientModel& model, int file, const QByteArray& line);
    void ForgetPlainBasesOfOtherCopies(ClientModel& model);

    // File kinds and sizes (model_world_kinds.cpp).
    int BinaryFile() const; // -1: none
    QList<QByteArray> KindLines(int file, QList<QByteArray> lines) const;
    void MarkKinds(testserver::Repository& repo);
    void NoteBinaryEdit(ClientModel& model, int file, const QByteArray& after);
    // dropped: the step's files whose copies the user's answers dropped.
    void CheckBinaryBodies(const Step& step, const Before& before, const std::vector<ProgramRun>& runs,
        const std::map<int, int>& answerOfRun, const std::set<int>& dropped, const std::vector<int>& files,
        bool killed);
    // How the step's bodies travelled, for the log: zipped, as deltas.
    QString TransferNote();

    uint64_t m_seed;
    RunShape m_shape;
    int m_binaryFile; // the last of the files the run starts with, where it is Binary; else -1
    QTemporaryDir m_root;
    CheckInLauncher m_launcher;
    std::unique_ptr<testserver::TestServer> m_server;
    std::vector<ClientSpec> m_specs;
    std::vector<ClientModel> m_clients;
    bool m_ready = false;
    QString m_failure;
    QString m_report;
    // Per shelveset a shelve step made: the lines its user had taken out of the copy it was made
    // from. Only these shelvesets keep a user's lines.
    std::map<int32_t, LineSet> m_shelvedRemovals;
    std::map<int, QString> m_renamed; // the names of the files a rename gave another
    std::optional<CopyRecord> m_recordBeforeRename; // the renaming client's record of the file
    // The client and file of a check in that did not complete, and the edits before it is tried again.
    std::optional<std::pair<std::pair<int, int>, int>> m_retry;
    // After a check in whose answer was lost: the client and file that shelve and unshelve next, and
    // how far they got.
    struct ShelveRoad
    {
        int client = 0;
        int file = 0;
        bool shelved = false;
    };
    std::optional<ShelveRoad> m_shelveRoad;
    bool m_stepOnShelveRoad = false; // the step is one of those two
    // Per shelveset made on the shelve road: the client and file it was made from, the version the
    // copy was known to be based on (0: none), and the body shelved. The unshelve that follows is
    // based on it (a later one may find the client's record of it pruned).
    struct ShelvedBase
    {
        int client = 0;
        int file = 0;
        uint64_t base = 0;
        QByteArray body;
    };
    std::map<int32_t, ShelvedBase> m_shelvedBases;
    // Every body a client shelved of a file (its client, file and bytes).
    std::set<std::tuple<int, int, QByteArray>> m_bodiesShelved;
    // The steps of the set road under way, done in place of the next steps drawn.
    std::deque<RoadStep> m_road;
    std::optional<RoadStep> m_roadStep; // the road's step the world is doing, if any
    // Per file and version (its number and bytes: a roll back gives numbers out again): its lines
    // and those of every version before it when it was made.
    std::map<int, std::map<std::pair<uint64_t, QByteArray>, LineSet>> m_ancestry;
    int m_route = 0; // how the step's get or check in is run (Action::route)
    // Per client and file, of a check in from Pending Checkins: the copy the file's row names (the
    // local path of the server's check out), as the rows were just before the step.
    std::map<std::pair<int, int>, QString> m_rowCopies;
    // While a step together is judged: its two sides, the side judged now and the versions the
    // pair made, with the side that made each (-1: not known).
    struct Pair
    {
        Step sides[2];
        int judged = 0;
        uint64_t newestBefore = 0;
        std::vector<std::pair<uint64_t, int>> versions;
        bool completed[2] = {true, true}; // each side's step ended "Completed"
    };
    std::optional<Pair> m_pair;
    // Per file: shared into the second project, branched since (model_world_share.cpp).
    struct SharedFile
    {
        bool branched = false;
        // The second path's versions when a share step last saw them: after a branch no other step
        // changes them.
        std::vector<std::pair<uint64_t, QByteArray>> otherVersions;
    };
    std::map<int, SharedFile> m_shared;
    // Per client and file: what the model knows of the copy under the second path.
    struct OtherCopy
    {
        LineSet removed; // lines the user took out of it on purpose
        LineSet pendingRemoval; // taken out since its last check in that completed
        uint64_t plainBase = 0; // the newest version it is known to be based on (0: none)
        QByteArray plainBody; // that version's bytes
        std::optional<CopyRecord> record; // the client's record of its base then
    };
    std::map<std::pair<int, int>, OtherCopy> m_otherCopies;
    // Per file: lines a roll back took off the server's newest version, while none came back.
    std::map<int, LineSet> m_rolledBack;
};

// In runs with the project's roads, a sub-project of $/Sample holds a file nobody changes, that a
// project get brings with the rest.
inline const QString kSubProjectFile = QStringLiteral("sub/n0.txt");
inline const QByteArray kSubProjectBody = "initsub:1\ninitsub:2\n";

QByteArray ReadFile(const QString& path, bool* exists = nullptr); // empty where it cannot be read
bool WriteFile(const QString& path, const QByteArray& bytes); // the whole file anew
LineSet TaggedLines(const QByteArray& body);
QList<QByteArray> Lines(const QByteArray& body); // in order, without their line ends
void Add(LineSet& to, const LineSet& from);
LineSet Minus(const LineSet& a, const LineSet& b);
bool HasMarks(const QByteArray& body); // a conflict mark line: <<<<<<<, ======= or >>>>>>>
QString Listed(const LineSet& lines); // the lines as a log prints them
// In a process of a step together: marks the slot ready and waits until the other is, then delayMs.
void AwaitPartner(const QString& readyPrefix, int slot, int delayMs);
// A child's outcome, for the world to read back.
void WriteOutcome(const QString& path, const Outcome& outcome);
Outcome ReadOutcome(const QString& path);

} // namespace model
