#pragma once

#include <QByteArray>

class ICancelSource;

// The outcome of a three-way merge of text.
enum class EThreeWayMerge {
    Clean, // merged holds both sides' changes
    Conflict, // both sides changed the same or neighbouring lines differently
    NotText, // an input holds a NUL byte: it is not line-oriented text
    Failed, // out of memory, or cancelled
};

// Merges the changes from base to theirs and from base to yours, line by line. Lines are compared
// byte for byte with their line ends, so text in an 8-bit or UTF-8 encoding merges and a file whose
// line ends were converted conflicts rather than merging wrongly. A region changed on one side only
// takes that side's lines; a region both sides changed alike takes them once; any other region both
// sides changed (neighbouring changes and different insertions at one place included) is a conflict.
// merged is written only on Clean.
//
// Pure function, safe on any thread; cancel (optional) is asked while the lines are matched.
EThreeWayMerge MergeThreeWayText(const QByteArray& base, const QByteArray& theirs, const QByteArray& yours,
    QByteArray& merged, const ICancelSource* cancel = nullptr);
