#pragma once

#include "foundation/digest_bytes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a merge input or a merge result holds, found in one pass over the file in 64 KiB reads, so a
// file of any size is judged without holding it: its digest, and how many of its lines begin with
// each mark a merge program leaves at a conflict it did not resolve.
//
// The marks: a line that starts with "(??)" (the placeholder a visual merge leaves in its result
// for a conflict nobody picked a side of; consecutive lines are one conflict), and the
// "<<<<<<<", "=======" and ">>>>>>>" lines of the diff3 form. A line ends at LF, CR LF or a lone CR.
// A merge program saves a file in its own encoding: a file with a UTF-32, UTF-16 or UTF-8 byte order
// mark (UTF-32's looked for first: its little-endian mark begins with UTF-16's) is read in that form;
// one without is read as bytes and, when its first block holds a zero byte, as UTF-16 and UTF-32 of
// either byte order at once, since a mark, being ASCII, reads as one only in the file's own form.
//
// The same pass reads the file's lines as text, to compare files by what they say rather than by their
// bytes: in the form the byte order mark names (the mark no part of the text), else as UTF-8 (a line
// that is not valid UTF-8 as Latin-1); line ends are no part of a line, and blank lines at the end of
// the file are left out, so a program that saves the same lines with other line ends, a byte order
// mark or a blank last line changed nothing.
struct CMergeFileScan
{
    enum Mark { Placeholder, ConflictStart, ConflictMiddle, ConflictEnd, MarkCount };

    DigestBytes digest {};
    uint64_t size = 0;
    std::array<int, MarkCount> markLines {}; // lines that begin with each mark
    int placeholderRuns = 0; // runs of consecutive placeholder lines
    std::vector<uint64_t> lines; // a hash of each line's text, up to the last line that is not blank

    // False when the file cannot be read whole.
    bool Scan(const QString& path);

    // The same lines, whatever line ends, byte order mark or blank lines at the end each file has.
    bool SameLines(const CMergeFileScan& other) const { return lines == other.lines; }

    // The texts of the lines at indices (from 0, rising) of the file at path, read as Scan reads it, in
    // one pass: one entry per index, empty where the file cannot be read or is shorter.
    static QStringList LineTexts(const QString& path, const std::vector<size_t>& indices);

    // How many conflicts result still shows beyond what the inputs could have brought along: of each
    // kind of mark, only the lines (placeholder runs) beyond the most any input holds count, so a
    // mark that is the files' own text hides no conflict of the merge.
    static int UnresolvedConflicts(const CMergeFileScan& result, const CMergeFileScan& base,
        const CMergeFileScan& theirs, const CMergeFileScan& yours);
};
