#include "compare/three_way_merge.h"

#include "compare/line_diff.h"

#include <QByteArrayView>
#include <QHash>

#include <new>
#include <vector>

namespace {

using CLines = std::vector<QByteArrayView>;

// The lines of a text, each with its line end; the last may lack one.
CLines SplitLines(const QByteArray& text)
{
    CLines lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.emplace_back(text.constData() + start, next - start);
        start = next;
    }
    return lines;
}

// One number per distinct line, shared by the three texts: equal numbers mean equal bytes, so the
// line matching never pairs two different lines.
class CLineNumbering
{
public:
    CLineHashes Number(const CLines& lines)
    {
        CLineHashes ids;
        ids.reserve(lines.size());
        for (const QByteArrayView line : lines) {
            const auto found = m_ids.constFind(line);
            if (found != m_ids.constEnd()) {
                ids.push_back(*found);
            } else {
                const auto id = static_cast<uint32_t>(m_ids.size());
                m_ids.insert(line, id);
                ids.push_back(id);
            }
        }
        return ids;
    }

private:
    QHash<QByteArrayView, uint32_t> m_ids;
};

// One text of the merge: its lines and their numbers.
struct CText
{
    CLines lines;
    CLineHashes ids;

    int Size() const { return static_cast<int>(ids.size()); }
};

CText MakeText(const QByteArray& bytes, CLineNumbering& numbering)
{
    CText text;
    text.lines = SplitLines(bytes);
    text.ids = numbering.Number(text.lines);
    return text;
}

// For each base line, the line of the other text it is matched with, or -1. Matched lines rise on
// both sides.
bool MatchBaseLines(
    const CText& base, const CText& other, std::vector<int>& match, const ICancelSource* cancel)
{
    std::vector<uint8_t> changedBase;
    std::vector<uint8_t> changedOther;
    QString error;
    if (ComputeChangedLines(base.ids, other.ids, changedBase, changedOther, error, 1, cancel)
        != LineDiffResult::Done)
        return false;
    match.assign(base.ids.size(), -1);
    size_t j = 0;
    for (size_t i = 0; i < base.ids.size(); ++i) {
        if (changedBase[i] != 0)
            continue;
        while (j < other.ids.size() && changedOther[j] != 0)
            ++j;
        match[i] = static_cast<int>(j++);
    }
    return true;
}

// Lines [from, to) of a text.
struct CRange
{
    const CText* text;
    int from;
    int to;
};

bool SameLines(const CRange& a, const CRange& b)
{
    if (a.to - a.from != b.to - b.from)
        return false;
    for (int k = 0; k < a.to - a.from; ++k)
        if (a.text->ids[static_cast<size_t>(a.from + k)] != b.text->ids[static_cast<size_t>(b.from + k)])
            return false;
    return true;
}

void AppendLines(QByteArray& out, const CRange& range)
{
    for (int k = range.from; k < range.to; ++k)
        out.append(range.text->lines[static_cast<size_t>(k)]);
}

// Walks the three texts in step: lines that all three hold are kept; between two such lines lies a
// region that one side, both alike, or both differently changed.
class CThreeWayWalk
{
public:
    CThreeWayWalk(const CText& base, const CText& theirs, const CText& yours,
        const std::vector<int>& toTheirs, const std::vector<int>& toYours)
        : m_base(base)
        , m_theirs(theirs)
        , m_yours(yours)
        , m_toTheirs(toTheirs)
        , m_toYours(toYours)
    { }

    EThreeWayMerge Run(QByteArray& merged)
    {
        QByteArray out;
        for (;;) {
            KeepStableLines(out);
            if (m_b == m_base.Size() && m_t == m_theirs.Size() && m_y == m_yours.Size())
                break;
            if (!MergeRegion(out))
                return EThreeWayMerge::Conflict;
        }
        merged = out;
        return EThreeWayMerge::Clean;
    }

private:
    bool MatchedOnBothSides(int b) const
    {
        return m_toTheirs[static_cast<size_t>(b)] >= 0 && m_toYours[static_cast<size_t>(b)] >= 0;
    }

    void KeepStableLines(QByteArray& out)
    {
        while (m_b < m_base.Size() && m_toTheirs[static_cast<size_t>(m_b)] == m_t
            && m_toYours[static_cast<size_t>(m_b)] == m_y) {
            AppendLines(out, {&m_base, m_b, m_b + 1});
            ++m_b;
            ++m_t;
            ++m_y;
        }
    }

    // The region up to the next base line that both sides kept, or up to the ends. False on a
    // conflict.
    bool MergeRegion(QByteArray& out)
    {
        int end = m_b;
        while (end < m_base.Size() && !MatchedOnBothSides(end))
            ++end;
        const bool atEnd = end == m_base.Size();
        const CRange base {&m_base, m_b, end};
        const CRange theirs {&m_theirs, m_t, atEnd ? m_theirs.Size() : m_toTheirs[static_cast<size_t>(end)]};
        const CRange yours {&m_yours, m_y, atEnd ? m_yours.Size() : m_toYours[static_cast<size_t>(end)]};
        if (SameLines(base, yours))
            AppendLines(out, theirs);
        else if (SameLines(base, theirs) || SameLines(theirs, yours))
            AppendLines(out, yours);
        else
            return false;
        m_b = base.to;
        m_t = theirs.to;
        m_y = yours.to;
        return true;
    }

    const CText& m_base;
    const CText& m_theirs;
    const CText& m_yours;
    const std::vector<int>& m_toTheirs;
    const std::vector<int>& m_toYours;
    int m_b = 0;
    int m_t = 0;
    int m_y = 0;
};

} // namespace

EThreeWayMerge MergeThreeWayText(const QByteArray& base, const QByteArray& theirs, const QByteArray& yours,
    QByteArray& merged, const ICancelSource* cancel)
{
    if (base.contains('\0') || theirs.contains('\0') || yours.contains('\0'))
        return EThreeWayMerge::NotText;
    try {
        CLineNumbering numbering;
        const CText baseText = MakeText(base, numbering);
        const CText theirText = MakeText(theirs, numbering);
        const CText yourText = MakeText(yours, numbering);
        std::vector<int> toTheirs;
        std::vector<int> toYours;
        if (!MatchBaseLines(baseText, theirText, toTheirs, cancel)
            || !MatchBaseLines(baseText, yourText, toYours, cancel))
            return EThreeWayMerge::Failed;
        return CThreeWayWalk(baseText, theirText, yourText, toTheirs, toYours).Run(merged);
    } catch (const std::bad_alloc&) {
        return EThreeWayMerge::Failed;
    }
}
