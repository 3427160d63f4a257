#pragma once

#include "compare/annotate_engine.h"
#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One run of lines that one version brought: the history entry of that version and the run's lines
// (0-based, inclusive) with the same numbers 1-based for the user.
struct CAnnotateBlock
{
    CHistoryEntry entry;
    int64_t firstLine = 0;
    int64_t lastLine = 0;
    int64_t firstLineNumber = 1;
    int64_t lastLineNumber = 1;
};

// What the Annotate window shows: the version column's text (a title line per block, 100 blanks for
// its further lines, 34 closing line feeds), the file's text with the same closing line feeds, the
// file's path, the blocks in line order and the length of each version-column line up to the last
// block, its line feed included.
struct CAnnotateData
{
    QString leftText;
    QString rightText;
    QString path;
    std::vector<CAnnotateBlock> blocks;
    std::vector<int32_t> lineLengths;

    // The first block that holds the line, or null (the closing empty lines).
    const CAnnotateBlock* BlockAt(int64_t line) const;
};

namespace Annotate {
inline constexpr int ClosingLineFeeds = 34;
inline constexpr int TitleWidth = 100;

// The history entry a version's lines are credited to: the check-in, add or other change that made
// the version, never a label put on it (the last such entry in the list); a label only when the
// history holds nothing else for the version; an empty entry when it holds nothing at all.
CHistoryEntry EntryOfVersion(const CHistoryEntryArray& history, int64_t version);

// Builds the window's data from the engine's ranges and lines of the newest version. The empty last
// line of a text that ends with a line end (the engine's line -1) is the last line.
CAnnotateData BuildAnnotateData(const QString& path, const CAnnotateRangeList& ranges,
    const QStringList& lines, const CHistoryEntryArray& history);
} // namespace Annotate
