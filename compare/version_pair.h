#pragma once

#include "compare/line_diff.h"
#include "compare/line_hashing.h"

#include <QString>

#include <vector>

class CDynamicTextBuffer;

// Lines of the newer buffer of a version pair, by load-order line number (inclusive).
struct CAnnotateSpan
{
    int firstLineNumber = -1;
    int lastLineNumber = -1;
    bool fromOlderVersion = false; // common to the older version; false: the newer one brought them
};

using CAnnotateSpanList = std::vector<CAnnotateSpan>;

// Loads every non-null buffer in order; 0 at the first failure (its message in error), else 1.
int LoadTextBuffers(const std::vector<CDynamicTextBuffer*>& buffers, QString& error);

// Turns the hunks of (older, newer) into spans of the newer buffer's line numbers, and deletes from
// the newer buffer the lines it brought in. With isOldest, the common lines get spans too.
void MapHunksToSpans(const CDynamicTextBuffer& older, CDynamicTextBuffer& newer, bool isOldest,
    const CDiffHunkList& hunks, CAnnotateSpanList& spans);

// One annotate step: equal files stop early (identical set, nothing loaded, no spans); otherwise the
// older buffer (and the newer one with loadBoth) is loaded, compared and mapped. 1 on success; a
// comparison cancelled through cancel (optional) gives 0 with "Canceled" and changes no buffer.
int CompareVersionPair(CAnnotateSpanList& spans, CDynamicTextBuffer& older, CDynamicTextBuffer& newer,
    bool loadBoth, bool isOldest, const CLineCompareOptions& options, bool& identical, QString& error,
    const ICancelSource* cancel = nullptr);

// The two halves of a step, for a caller that reads the next older file while it compares the one
// before. The first only reads files and touches nothing but older: whether older holds the same bytes
// as the file at newerPath (identical set, nothing loaded) and otherwise older loaded. 1 on success.
int ReadOlderVersion(CDynamicTextBuffer& older, const QString& newerPath, const CLineCompareOptions& options,
    bool& identical, QString& error);
// The second compares a loaded older buffer with the newer one and maps the hunks, as above.
int CompareLoadedVersionPair(CAnnotateSpanList& spans, CDynamicTextBuffer& older, CDynamicTextBuffer& newer,
    bool isOldest, const CLineCompareOptions& options, bool& identical, QString& error,
    const ICancelSource* cancel = nullptr);
