#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <array>
#include <cstdint>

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
struct CMergeFileScan
{
    enum Mark { Placeholder, ConflictStart, ConflictMiddle, ConflictEnd, MarkCount };

    DigestBytes digest {};
    uint64_t size = 0;
    std::array<int, MarkCount> markLines {}; // lines that begin with each mark
    int placeholderRuns = 0; // runs of consecutive placeholder lines

    // False when the file cannot be read whole.
    bool Scan(const QString& path);

    // How many conflicts result still shows beyond what the inputs could have brought along: of each
    // kind of mark, only the lines (placeholder runs) beyond the most any input holds count, so a
    // mark that is the files' own text hides no conflict of the merge.
    static int UnresolvedConflicts(const CMergeFileScan& result, const CMergeFileScan& base,
        const CMergeFileScan& theirs, const CMergeFileScan& yours);
};
