/*
 * Compares a merge result with the files it came from and words what it lost or gained. Judge
 * fills the whole-file flags first, then numbers the lines of the files through one shared table,
 * runs line diffs over the numbers and combines their marks into per-side lists. The flag for a
 * completed comparison is set last, so a refused, cancelled or failed diff leaves it false.
 * Finding turns the first matching flag or list into one sentence, and Describe quotes the listed
 * lines by reading their texts from the files again. Both read what Judge stored and change
 * nothing.
 */
#include "operations/merge_result_judgement.h"

#include "compare/line_diff.h"
#include "operations/merge_file_scan.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>

namespace {

// One number per distinct line hash, shared by the files compared, so the diff pairs only lines of
// the same text.
class CLineIds
{
public:
    // A hash seen for the first time gets the table's size before the insertion, and a known one
    // keeps its number. Hashes A, B, A give 0, 1, 0, and a second file holding B, C then gives 1,
    // 2. Numbers mean the same thing only within one object, so files to be compared must go
    // through the same one.
    CLineHashes Number(const std::vector<uint64_t>& lines)
    {
        CLineHashes ids;
        ids.reserve(lines.size());
        for (const uint64_t line : lines)
            ids.push_back(m_ids.try_emplace(line, static_cast<uint32_t>(m_ids.size())).first->second);
        return ids;
    }

private:
    std::unordered_map<uint64_t, uint32_t> m_ids;
};

// The lines of each side the diff of a and b pairs with none of the other's, in order.
struct CChanged
{
    // One entry per line of the file, nonzero where the line has no partner.
    std::vector<uint8_t> inA;
    std::vector<uint8_t> inB;
};

// True only for a completed diff. Cancellation and failure are not told apart and the error text
// is dropped, so on false the caller must not use the marks.
bool Diff(const CLineHashes& a, const CLineHashes& b, CChanged& changed, const ICancelSource* cancel)
{
    QString error;
    return ComputeChangedLines(a, b, changed.inA, changed.inB, error, 1, cancel) == LineDiffResult::Done;
}

// The lines of ids whose numbers are picked, with those numbers.
struct CSubsequence
{
    CLineHashes ids;
    // Runs parallel to ids: at[n] is where ids[n] stood in the full list, which turns a mark on
    // the shorter list back into a line number of the file.
    std::vector<size_t> at;
};

// Keeps the order, so the result can be diffed like a file. From 5, 7, 5 with positions 0 and 2
// picked come ids 5, 5 and at 0, 2.
CSubsequence Pick(const CLineHashes& ids, const std::function<bool(size_t)>& picked)
{
    CSubsequence sub;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (picked(i)) {
            sub.ids.push_back(ids[i]);
            sub.at.push_back(i);
        }
    }
    return sub;
}

QString LineCount(size_t count)
{
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

QString QuotedLine(const QString& line)
{
    constexpr qsizetype kLongest = 120;
    return u'"' + (line.size() > kLongest ? line.left(kLongest) + QStringLiteral("...") : line) + u'"';
}

// The texts of the lines of each file the question quotes, read once per file.
class CQuotedTexts
{
public:
    // Several lists may name the same file, as the result's do; their indices are gathered under
    // one path. Only the indices a list stored are asked for, not its full count.
    void Want(const QString& path, const CMergeResultJudgement::Lines& lines)
    {
        std::vector<size_t>& wanted = m_wanted[path];
        wanted.insert(wanted.end(), lines.first.begin(), lines.first.end());
    }

    void Read()
    {
        for (auto& [path, wanted] : m_wanted) {
            // LineTexts needs rising indices, while the lists of one file were appended one after
            // another. 4, 9 followed by 2, 4 becomes 2, 4, 9, and the texts come back at the same
            // positions.
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            const QStringList texts = CMergeFileScan::LineTexts(path, wanted);
            for (size_t i = 0; i < wanted.size() && i < static_cast<size_t>(texts.size()); ++i)
                m_texts[path][wanted[i]] = texts[static_cast<qsizetype>(i)];
        }
    }

    // "(line 3: "c")", "(from line 3: "c", "d", "e" and 2 more)"; where names the file after the
    // number ("" for the side the sentence names).
    QString List(const QString& path, const CMergeResultJudgement::Lines& lines, const QString& where) const
    {
        // Works from what Read stored, so Want and Read must come first. An index without a stored
        // text is still quoted, as an empty line, so the sentence keeps its shape when a file
        // could not be read again.
        QStringList quoted;
        const auto file = m_texts.find(path);
        for (const size_t index : lines.first) {
            QString text;
            if (file != m_texts.end())
                if (const auto found = file->second.find(index); found != file->second.end())
                    text = found->second;
            quoted << QuotedLine(text);
        }
        // Indices count from 0 and the shown line numbers from 1.
        const size_t firstNumber = lines.first.empty() ? 0 : lines.first.front() + 1;
        QString list
            = (lines.count == 1 ? QStringLiteral("(line %1%2: ") : QStringLiteral("(from line %1%2: "))
                  .arg(firstNumber)
                  .arg(where)
            + quoted.join(QStringLiteral(", "));
        // With 5 lines counted and 3 stored, this adds " and 2 more".
        if (lines.count > lines.first.size())
            list += QStringLiteral(" and %1 more").arg(lines.count - lines.first.size());
        return list + u')';
    }

private:
    std::map<QString, std::vector<size_t>> m_wanted;
    std::map<QString, std::map<size_t, QString>> m_texts;
};

QString StillHoldsConflictsText(const QString& path, int conflicts)
{
    return conflicts == 1
        ? QStringLiteral("The merge result of %1 still holds 1 unresolved conflict.").arg(path)
        : QStringLiteral("The merge result of %1 still holds %2 unresolved conflicts.")
              .arg(path)
              .arg(conflicts);
}

QString LeftAsItWasText(const QString& path)
{
    return QStringLiteral("The merge program left %1 as it was.").arg(path);
}

QString IsTheServersVersionText(const QString& path)
{
    return QStringLiteral("The merge result of %1 is the server's version: none of your changes are in it.")
        .arg(path);
}

QString IsTheBaseText(const QString& path)
{
    return QStringLiteral("The merge result of %1 is the version both changes started from.").arg(path);
}

QString IsTheCommonVersionText(const QString& path)
{
    return QStringLiteral("The merge result of %1 is the version the merge program started from: neither "
                          "side's changes are in it.")
        .arg(path);
}

const QString kOfTheResult = QStringLiteral(" of the result");
const QString kOfTheCommon = QStringLiteral(" of the version both changes started from");

} // namespace

// The count takes every line, the list only the first kQuoted: adding 4, 7, 9, 12 gives count 4
// and 4, 7, 9. Callers add in rising order, which makes the stored ones the earliest lines.
void CMergeResultJudgement::Lines::Add(size_t index)
{
    if (count++ < kQuoted)
        first.push_back(index);
}

bool CMergeResultJudgement::Side::EveryChangeDropped() const
{
    // A side that changed nothing has nothing to lose, so keepsAny alone would not do: it is false
    // there too after a line comparison.
    return changed && !keepsAny;
}

// Every early return hands back a judgement whose whole-file flags are already set, so Finding can
// still report a conflict or a result equal to an input when no line diff was made.
CMergeResultJudgement CMergeResultJudgement::Judge(const CMergeFileScan& result, const CMergeFileScan& base,
    const CMergeFileScan& theirs, const CMergeFileScan& yours, bool baseKnown, const ICancelSource* cancel,
    bool byLines)
{
    CMergeResultJudgement judgement;
    judgement.m_commonKnown = baseKnown;
    judgement.m_byLines = byLines;
    judgement.m_conflicts = CMergeFileScan::UnresolvedConflicts(result, base, theirs, yours);
    judgement.m_sameAsYours = result.SameLines(yours);
    judgement.m_sameAsTheirs = result.SameLines(theirs);
    // If one side equals the base, a result equal to the base is also equal to that side, which
    // may be the right outcome. Only when both sides differ from it does the match say that both
    // were passed over.
    judgement.m_sameAsBase = result.SameLines(base) && !theirs.SameLines(base) && !yours.SameLines(base);
    // An unproven base still served for the flags above, but no side's changes are derived from
    // it.
    const CMergeFileScan* common = baseKnown ? &base : nullptr;
    if (!byLines) {
        judgement.m_emptyResult = result.size == 0 && (theirs.size != 0 || yours.size != 0);
        // The server's version again, where the copy changed the base: the copy's change is gone whole.
        judgement.m_yours.changed = baseKnown && yours.digest != base.digest && yours.digest != theirs.digest;
        // Matching the server's version by digest or by lines counts as dropping the copy's
        // change; a copy without a change of its own counts as keeping it.
        judgement.m_yours.keepsAny
            = !judgement.m_yours.changed || (result.digest != theirs.digest && !judgement.m_sameAsTheirs);
        judgement.m_judged = true;
        return judgement;
    }
    // Counted in lines here, not bytes, so a result of nothing but blank lines is empty too.
    judgement.m_emptyResult = result.lines.empty() && (!theirs.lines.empty() || !yours.lines.empty());
    for (const CMergeFileScan* scan : {&result, &theirs, &yours, common})
        if (scan != nullptr && scan->lines.size() > kLineLimit)
            return judgement;
    try {
        CLineIds numbering;
        const CLineHashes r = numbering.Number(result.lines);
        const CLineHashes t = numbering.Number(theirs.lines);
        const CLineHashes y = numbering.Number(yours.lines);
        const CLineHashes c = common != nullptr ? numbering.Number(common->lines) : CLineHashes();
        CChanged againstTheirs;
        CChanged againstYours;
        // The side goes first in both calls: inA then marks the side's lines missing from the
        // result, inB the result's lines that the side lacks. Swapping the arguments would swap
        // the lists built from them.
        if (!Diff(t, r, againstTheirs, cancel) || !Diff(y, r, againstYours, cancel))
            return judgement;
        // Without a common version no changes can be told apart, so the raw differences are the
        // whole answer, and changed and keepsAny stay false.
        if (common == nullptr) {
            for (const auto& [side, changed] : {std::pair(&judgement.m_theirs, &againstTheirs),
                     std::pair(&judgement.m_yours, &againstYours)}) {
                for (size_t i = 0; i < changed->inA.size(); ++i)
                    if (changed->inA[i] != 0)
                        side->leftOut.Add(i);
                for (size_t j = 0; j < changed->inB.size(); ++j)
                    if (changed->inB[j] != 0)
                        side->added.Add(j);
            }
            judgement.m_judged = true;
            return judgement;
        }
        CChanged theirsChanges;
        CChanged yoursChanges;
        // The common version goes first: inA marks the lines a side took out, inB those it brought
        // in.
        if (!Diff(c, t, theirsChanges, cancel) || !Diff(c, y, yoursChanges, cancel))
            return judgement;
        // Combines a side's changes with its difference from the result. Take common a b c, side a
        // X c and result a b c: X was brought in and is missing, so it is left out; b was taken
        // out and is among the result's extra lines, so it is added. The one change is neither
        // kept nor gone, so changed is true and keepsAny false. Returns false when the inner diff
        // could not be made.
        const auto judgeSide
            = [&](Side& side, const CLineHashes& s, const CChanged& changes, const CChanged& againstResult) {
                  for (size_t i = 0; i < s.size(); ++i)
                      if (changes.inB[i] != 0 && againstResult.inA[i] != 0)
                          side.leftOut.Add(i);
                  // A line the side took out is still held where the result holds it beyond the side's own
                  // lines, in order: the lines taken out against the result's lines the side lacks.
                  const CSubsequence takenOut = Pick(c, [&](size_t k) { return changes.inA[k] != 0; });
                  const CSubsequence extra = Pick(r, [&](size_t j) { return againstResult.inB[j] != 0; });
                  CChanged held;
                  if (!Diff(takenOut.ids, extra.ids, held, cancel))
                      return false;
                  // Indexed by line of the common version. Lines the side did not take out stay 0,
                  // but the walk below reads the entries of taken out lines only.
                  std::vector<uint8_t> stillHeld(c.size(), 0);
                  for (size_t k = 0; k < takenOut.ids.size(); ++k)
                      stillHeld[takenOut.at[k]] = held.inA[k] == 0;
                  for (size_t j = 0; j < extra.ids.size(); ++j)
                      if (held.inB[j] == 0)
                          side.added.Add(extra.at[j]);
                  // The side's changes, each a run of lines taken out and brought in between two lines it
                  // kept: one is in the result where a line it brought in is, or, where it brought none in,
                  // where a line it took out is gone.
                  size_t k = 0;
                  // k walks the common version and i the side. Lines unmarked in both are a pair
                  // and advance together, which keeps the two positions aligned between changes.
                  size_t i = 0;
                  while (k < c.size() || i < s.size()) {
                      if (k < c.size() && i < s.size() && changes.inA[k] == 0 && changes.inB[i] == 0) {
                          ++k;
                          ++i;
                          continue;
                      }
                      // Remembered to notice a round that moves neither position, which would
                      // otherwise repeat forever.
                      const size_t from = k + i;
                      bool broughtIn = false;
                      bool kept = false;
                      bool takenOutGone = false;
                      for (; i < s.size() && changes.inB[i] != 0; ++i) {
                          broughtIn = true;
                          kept = kept || againstResult.inA[i] == 0;
                      }
                      for (; k < c.size() && changes.inA[k] != 0; ++k)
                          takenOutGone = takenOutGone || stillHeld[k] == 0;
                      if (k + i == from)
                          break; // no change here: the diff's marks do not pair up
                      side.changed = true;
                      // For a replacement only the new text counts: the old line being gone is not
                      // enough. For a pure removal, common a b c and side a c, a result without b
                      // keeps the change.
                      side.keepsAny = side.keepsAny || kept || (!broughtIn && takenOutGone);
                  }
                  return true;
              };
        // A failure on either side ends the judging with m_judged still false, though some lists
        // may already be filled.
        if (!judgeSide(judgement.m_theirs, t, theirsChanges, againstTheirs)
            || !judgeSide(judgement.m_yours, y, yoursChanges, againstYours))
            return judgement;
        // The lines both sides kept, against the result as a whole: a repeated line is found wherever
        // the result holds it in order.
        const CSubsequence stable
            = Pick(c, [&](size_t k) { return theirsChanges.inA[k] == 0 && yoursChanges.inA[k] == 0; });
        CChanged kept;
        if (!Diff(stable.ids, r, kept, cancel))
            return judgement;
        for (size_t k = 0; k < stable.ids.size(); ++k)
            if (kept.inA[k] != 0)
                judgement.m_stableLeftOut.Add(stable.at[k]);
        // A line unpaired in both diffs comes from neither side as it stands. An old line that
        // both sides took out and the result still holds can therefore appear here as well as in
        // each side's added list.
        for (size_t j = 0; j < r.size(); ++j)
            if (againstTheirs.inB[j] != 0 && againstYours.inB[j] != 0)
                judgement.m_addedByNeither.Add(j);
        judgement.m_judged = true;
    } catch (const std::bad_alloc&) {
        // Running out of memory ends like a diff that could not be made: Finding says so, and
        // Describe shows none of the partly filled lists.
        judgement.m_judged = false;
    }
    return judgement;
}

// The first match wins, so the order ranks the findings. The checks above the one on m_judged need
// no line diff and must stay there to be reported when none was made. An empty return is what
// MayDefaultYes takes as nothing found.
QString CMergeResultJudgement::Finding(const QString& path) const
{
    if (m_conflicts > 0)
        return StillHoldsConflictsText(path, m_conflicts);
    if (m_sameAsYours)
        return LeftAsItWasText(path);
    // With a known base this match is no finding in itself: if the copy changed nothing, the
    // server's version is the expected result, and if it did, the checks for dropped changes below
    // speak up.
    if (!m_commonKnown && m_sameAsTheirs)
        return IsTheServersVersionText(path);
    if (m_sameAsBase)
        return m_commonKnown ? IsTheBaseText(path) : IsTheCommonVersionText(path);
    if (!m_judged)
        return QStringLiteral("The merge result of %1 could not be compared line by line with the versions "
                              "it was merged from.")
            .arg(path);
    if (m_emptyResult)
        return QStringLiteral("The merge result of %1 is empty.").arg(path);
    if (!m_byLines && m_commonKnown && m_yours.EveryChangeDropped())
        return QStringLiteral("The merge result of %1 leaves out every change of your copy.").arg(path);
    // Differences from an unproven base's sides are left to Describe. MayDefaultYes tests
    // m_commonKnown itself, so this empty return does not make Yes the default there.
    if (!m_commonKnown || !m_byLines)
        return QString();
    // Called with at least one argument true; with both false it would name the copy.
    const auto sides = [](bool theirs, bool yours) {
        return theirs && yours ? QStringLiteral("both sides")
            : theirs           ? QStringLiteral("the server's version")
                               : QStringLiteral("your copy");
    };
    const bool theirsDropped = m_theirs.EveryChangeDropped();
    const bool yoursDropped = m_yours.EveryChangeDropped();
    if (theirsDropped || yoursDropped)
        return QStringLiteral("The merge result of %1 leaves out every change of %2.")
            .arg(path, sides(theirsDropped, yoursDropped));
    // One change of a side lost is a loss too, though the result keeps its others: a line the side
    // brought in left out, or one it took out still held.
    const bool theirsLost = m_theirs.leftOut.count > 0 || m_theirs.added.count > 0;
    const bool yoursLost = m_yours.leftOut.count > 0 || m_yours.added.count > 0;
    if (theirsLost || yoursLost)
        return QStringLiteral("The merge result of %1 leaves out changes of %2.")
            .arg(path, sides(theirsLost, yoursLost));
    if (m_stableLeftOut.count > 0)
        return QStringLiteral("The merge result of %1 leaves out lines neither side changed.").arg(path);
    return QString();
}

// Runs in two passes over the same lists: the first tells the reader which lines are needed, the
// second builds the sentences. A list quoted below but not requested before Read would show empty
// texts.
QString CMergeResultJudgement::Describe(const Paths& paths, const QString& theirsName) const
{
    if (!m_judged || !m_byLines)
        return QString();
    CQuotedTexts texts;
    for (const auto& [side, path] : {std::pair(&m_theirs, paths.theirs), std::pair(&m_yours, paths.yours)}) {
        texts.Want(path, side->leftOut);
        texts.Want(paths.result, side->added);
    }
    texts.Want(paths.common, m_stableLeftOut);
    texts.Want(paths.result, m_addedByNeither);
    texts.Read();

    QStringList lines;
    for (const auto& [side, path, name] : {std::tuple(&m_theirs, paths.theirs, theirsName),
             std::tuple(&m_yours, paths.yours, QStringLiteral("your copy"))}) {
        const Lines& leftOut = side->leftOut;
        const Lines& added = side->added;
        if (!m_commonKnown) {
            QString line = leftOut.count == 0
                ? QStringLiteral("The merge result holds every line of %1, in order,").arg(name)
                : QStringLiteral("The merge result leaves out %1 of %2 %3")
                      .arg(LineCount(leftOut.count), name, texts.List(path, leftOut, QString()));
            line += added.count == 0
                ? QStringLiteral(" and adds none.")
                : QStringLiteral(" and adds %1 it does not hold %2.")
                      .arg(LineCount(added.count), texts.List(paths.result, added, kOfTheResult));
            lines << line;
            continue;
        }
        if (!side->changed) {
            // The name opens the sentence here, so its first letter is raised: "your copy" becomes
            // "Your copy".
            lines << QStringLiteral("%1 changes no line of the version both changes started from.")
                         .arg(name.left(1).toUpper() + name.mid(1));
            continue;
        }
        if (leftOut.count == 0 && added.count == 0) {
            lines << QStringLiteral("The merge result keeps every change of %1.").arg(name);
            continue;
        }
        QString line = QStringLiteral("The merge result ");
        // One arg call with all three values fills the places in a single pass, so a "%1" inside a
        // quoted line stays as it is. Chained calls would replace it.
        if (leftOut.count > 0)
            line += QStringLiteral("leaves out %1 of %2 that its changes brought in %3")
                        .arg(LineCount(leftOut.count), name, texts.List(path, leftOut, QString()));
        if (leftOut.count > 0 && added.count > 0)
            line += QStringLiteral(" and ");
        if (added.count > 0)
            line += QStringLiteral("still holds %1 %2 took out %3")
                        .arg(LineCount(added.count), name, texts.List(paths.result, added, kOfTheResult));
        lines << line + u'.';
    }
    if (m_commonKnown && m_stableLeftOut.count > 0)
        lines << QStringLiteral("The merge result leaves out %1 neither side changed %2.")
                     .arg(LineCount(m_stableLeftOut.count),
                         texts.List(paths.common, m_stableLeftOut, kOfTheCommon));
    // Told to the user, but Finding does not look at this list, so added lines alone do not count
    // as a loss.
    if (m_commonKnown && m_addedByNeither.count > 0)
        lines << QStringLiteral("The merge result adds %1 neither side holds %2.")
                     .arg(LineCount(m_addedByNeither.count),
                         texts.List(paths.result, m_addedByNeither, kOfTheResult));
    return lines.join(u'\n');
}
