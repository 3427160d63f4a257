#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

class ICancelSource;
struct CMergeFileScan;

// The judgement of a merge program's result, in one place: what it is as a whole (an unresolved
// conflict, one of its inputs again), what it does to each side of the merge, judged in order by the
// line diff of compare/ (never as a bag of lines: a line kept in the wrong place, twice, or beside its
// new text is no line of the side there), and the text the question after the merge shows for it.
//
// Where the common version is proven (the version the working copy is based on), each side's own
// changes are those of the diff from it to the side: the lines the side brought in and the lines it
// took out, a change being a run of them between two lines the side kept. The result keeps a change
// where it holds a line the change brought in, or, for a change that only took lines out, where one of
// those is gone; it is lossy (a finding: the user is asked, No by default) where it drops every
// change of a side that changed a line, leaves out any line a side brought in or holds any line a side
// took out (one change lost while the others are kept), leaves out lines neither side changed, or is
// empty while a side is not. Where no common version is proven, the result is compared with each side as it
// stands: the lines of the side it leaves out and the lines it holds that the side does not, in order;
// nothing here then makes Yes the answer Enter gives.
//
// Files are compared by the line hashes of CMergeFileScan (line ends, byte order mark and blank lines at
// the end aside). The diff holds a few numbers per line: files of more than kLineLimit lines are not
// compared, which is itself a finding. The diff asks cancel as it goes; a cancelled or failed diff is
// judged as one that could not be made. A Binary file's result is judged as a whole only (an input
// again, empty, and, against a known base, the server's version again where the copy changed the
// base: every change of the copy dropped): its bytes make no lines to compare. The texts of the lines the
// question quotes are read from the files again, a few per list. Runs on the operation's worker thread.
class CMergeResultJudgement
{
public:
    // The most lines any one file compared may have.
    static constexpr size_t kLineLimit = size_t(1) << 20;
    // How many lines of each list the question quotes.
    static constexpr size_t kQuoted = 3;

    // Lines of one file, in order: how many, and the numbers (from 0) of the first kQuoted.
    struct Lines
    {
        size_t count = 0;
        std::vector<size_t> first;

        void Add(size_t index);
    };

    struct Side
    {
        // With a common version: the side changed a line of it.
        bool changed = false;
        // Without a common version: the side's lines the result leaves out (numbers in the side) and
        // the result's lines the side does not hold (numbers in the result). With one: the lines the
        // side brought in that the result leaves out (in the side), and the lines the side took out
        // that the result still holds (in the result).
        Lines leftOut;
        Lines added;
        // With a common version: the result keeps at least one of the side's changes.
        bool keepsAny = false;

        // With a common version: none of the side's changes is in the result.
        bool EveryChangeDropped() const;
    };

    // The paths of the files, for the texts of the lines quoted; common empty when none is proven.
    struct Paths
    {
        QString result;
        QString theirs;
        QString yours;
        QString common;
    };

    // base: the version the working copy is based on where baseKnown, else the common version the
    // program started from (an empty file for none), looked at only for what the result is as a whole.
    // byLines false (a file the repository types Binary, whose bytes make no lines): the result is
    // judged as a whole, and nothing is told per side but whether the copy's change is dropped whole.
    static CMergeResultJudgement Judge(const CMergeFileScan& result, const CMergeFileScan& base,
        const CMergeFileScan& theirs, const CMergeFileScan& yours, bool baseKnown,
        const ICancelSource* cancel, bool byLines = true);

    // What was found, for the question's first line (path names the working copy), the first of: an
    // unresolved conflict no input holds, the working copy as it was, the server's version (base not
    // known), the base or common version while both sides changed it, a result not compared, an empty
    // one, and, against a known base, every change of a side dropped, one change of a side lost, or
    // lines neither side changed left out. Empty when nothing was: with a known base the result may then be
    // taken without a question.
    QString Finding(const QString& path) const;

    // The lines of the question that say, per side and then for both, what the result drops and adds.
    // theirsName names the server's version ("the server's version 3").
    QString Describe(const Paths& paths, const QString& theirsName) const;

    // Whether Enter may answer Yes: a proven common version and nothing lossy found.
    bool MayDefaultYes() const { return m_judged && m_commonKnown && Finding(QString()).isEmpty(); }

    bool Judged() const { return m_judged; }
    const Side& Theirs() const { return m_theirs; }
    const Side& Yours() const { return m_yours; }
    // With a common version: its lines neither side changed that the result leaves out (numbers in the
    // common version), and the result's lines neither side holds (numbers in the result).
    const Lines& StableLeftOut() const { return m_stableLeftOut; }
    const Lines& AddedByNeither() const { return m_addedByNeither; }
    bool EmptyResult() const { return m_emptyResult; }

private:
    int m_conflicts = 0;
    bool m_sameAsYours = false;
    bool m_sameAsTheirs = false;
    bool m_sameAsBase = false;
    bool m_judged = false;
    bool m_byLines = true;
    bool m_commonKnown = false;
    bool m_emptyResult = false;
    Side m_theirs;
    Side m_yours;
    Lines m_stableLeftOut;
    Lines m_addedByNeither;
};
