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
// "<<<<<<<", "=======" and ">>>>>>>" lines of the diff3 form. A file that begins with a UTF-16 byte
// order mark is read as UTF-16 text of that byte order, the form a merge program saves it in.
struct CMergeFileScan
{
    enum Mark { Placeholder, ConflictStart, ConflictMiddle, ConflictEnd, MarkCount };

    DigestBytes digest {};
    uint64_t size = 0;
    std::array<int, MarkCount> markLines {}; // lines that begin with each mark
    int placeholderRuns = 0; // runs of consecutive placeholder lines

    // False when the file cannot be read whole.
    bool Scan(const QString& path);

    // How many conflicts result still shows that none of the inputs could have brought along: a
    // kind of mark that an input holds itself is the file's own text, not a conflict.
    static int UnresolvedConflicts(const CMergeFileScan& result, const CMergeFileScan& base,
        const CMergeFileScan& theirs, const CMergeFileScan& yours);
};
