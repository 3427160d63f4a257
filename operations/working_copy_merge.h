#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>
#include <functional>

class CClientOptions;
class COperationClient;
struct CMergeFileScan;
class CMergeResultJudgement;

// Merges a newer server version into a working copy, given the version the copy is based on (base)
// and the newer one (theirs) in temporary files. The working copy changes only when the merge was
// completed; a merge that failed, was closed unfinished or was not confirmed leaves it as it was.
//
// Where the merge happens: a program the user configured ("Compare Tool") opens for every merge.
// With none configured, the option "Use Visual Merge" at "Only if there are conflicts" first merges
// the versions here, line by line, when they are text files of at most kLineMergeLimit bytes, and
// takes a merge without conflicts as it stands; the installed merge program opens for the rest, and
// without one such a merge fails. Files the repository types Binary are never merged line by line,
// and only a configured program opens for them (the installed ones read text only): without one the
// merge fails with a line that says how the user goes on.
//
// The program merges into a temporary copy of the working copy (resultCopy, removed by the caller);
// its result counts only after the program ended with exit code 0, and is taken without a question
// only when it differs from the working copy, shows no unresolved conflict that none of the inputs
// holds, is not the base while both sides changed it, and keeps what CMergeResultJudgement asks of it
// against the base: not every change of a side dropped, no line neither side changed left out, not
// empty while a side is not. Otherwise the user is asked "Was the merge completed?", with what was
// found in the first line and, per side and in order, what the result drops and adds; No is the
// answer Enter gives, and No fails the merge. The files are compared by their lines (CMergeFileScan),
// so a program that saves an input again with other line ends or a byte order mark has not made it
// something else.
//
// Where the caller does not know the version the working copy is based on (baseKnown false), nothing
// is merged without the user: the program opens without merging anything by itself on a common
// version the client's own record proves both sides descend from, or none (an empty one: both whole; see
// UnknownBaseCommonVersion), named in its label and on the Output pane as not known to be the copy's
// base; the line merge is not tried. Whatever the program leaves, the user is asked whether the merge
// was completed, told for the server's version and for the copy as it was which of its lines the
// result leaves out and which it adds that the side does not hold, in order; No is the default,
// whatever was found. With no program the merge fails with a line that says why and what the user
// can do.
//
// Before a result replaces the working copy, the working copy must still hold the bytes it held when
// the merge began (else the merge fails, the result is kept beside the user's copies and the working
// copy stays), and the user's copy is kept in the merge backups folder (MergeBackups); the Output
// pane's line that says the file was merged names it. The files are read in blocks; only the line
// merge holds them whole, which is why it is bounded. A merge whose result could not be taken (the
// caller's beforeMerge says so) fails before any program starts; a result the program made that is
// refused later all the same (the user's copy not kept, beforeReplace or the replacement failing)
// is kept in that folder too, and the line the merge fails with names it.
//
// Runs on the operation's worker thread and blocks while the merge program runs.
class CWorkingCopyMerge
{
public:
    struct Files
    {
        QString base;
        QString theirs;
        QString workingCopy;
        QString resultCopy;
        QString theirsLabel; // the server version, as the merge program shows it
        QString yoursLabel; // the working copy's pane; its path when empty
        QString itemName; // the item's server path: names the user's kept copy
        bool binary = false; // the repository types the file Binary
        // base holds the version the working copy is based on; when false base holds commonVersion
        // (or, when that is theirsVersion, is only a name and becomes a copy of theirs; when it is 0,
        // none, a name that becomes an empty file), and the merge is the user's (see above).
        bool baseKnown = true;
        uint64_t commonVersion = 0;
        uint64_t theirsVersion = 0;
        // Called with the digests of the working copy as the merge began and of the result just
        // before the result replaces it; false (with the reason) fails the merge and leaves the
        // working copy as it was.
        std::function<bool(const DigestBytes& before, const DigestBytes& result, QString& error)>
            beforeReplace;
        // Called before anything is merged: false (with the reason) fails the merge before any
        // program starts, as where beforeReplace could not note the result the user would make.
        std::function<bool(QString& error)> beforeMerge;
    };

    // The largest file the line merge takes; larger ones go to the program.
    static constexpr int64_t kLineMergeLimit = int64_t(16) << 20;

    CWorkingCopyMerge(COperationClient& client, const QString& program);

    // True when the working copy now holds the merge; otherwise false with the reason in error.
    bool Merge(const Files& files, QString& error);

    // True when a merge may be tried with no program at all: none is configured and "Use Visual
    // Merge" lets merges without conflicts through without one.
    static bool MergesWithoutProgram(const CClientOptions& options);

    // Which merges can run with program and the options, judged once for an operation.
    struct Ability
    {
        bool programConfigured = false; // "Compare Tool" is set
        bool programUsable = false; // the program exists and gets its files
        bool withoutProgram = false; // MergesWithoutProgram
        QString missing; // why the program cannot be used

        // A Binary file needs a program the user configured, a copy whose base is not known a
        // program, any other file a program or the line merge.
        bool CanMerge(bool binary, bool baseKnown) const;
        // The line a merge that cannot run fails with.
        QString CannotMergeText(const QString& workingCopy, bool binary, bool baseKnown) const;
    };
    static Ability AbilityOf(COperationClient& client, const QString& program);

private:
    // True when the user configured a merge program ("Compare Tool").
    static bool HasConfiguredProgram(const CClientOptions& options);

    enum class EStep { Done, Failed, NeedsProgram };

    // NeedsProgram for a conflict, a file that is not text or too large, or a lack of memory.
    EStep MergeLineByLine(const Files& files, const CMergeFileScan& yours, QString& error);
    bool MergeWithProgram(const Files& files, const CMergeFileScan& yours, QString& error);
    // The common version of a merge whose base is not known, where the caller fetched none: a copy
    // of theirs, or an empty file for none.
    static bool MakeCommonVersion(const Files& files);
    // Whether the user takes the result of a merge, told what was found and, per side and in order,
    // what the result drops and adds (CMergeResultJudgement), so that a Yes never drops a line the
    // question did not speak of.
    bool AskMergeCompleted(
        const Files& files, const QString& finding, const CMergeResultJudgement& judgement);
    // The result copy replaces the working copy, which must still be as yours describes it, once the
    // user's copy is kept; the Output pane says so.
    bool TakeResult(const Files& files, const CMergeFileScan& yours, bool byProgram, QString& error);
    // The result copy of a merge that fails is kept in the merge backups folder; error names it.
    void KeepRefusedResult(const Files& files, QString& error);

    COperationClient& m_client;
    QString m_program;
};
