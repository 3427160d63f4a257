/*
 * Works out which lines a newer text version brought in compared with an older one, and removes
 * them from the newer buffer so that only lines shared with the older version remain.
 * CompareVersionPair runs ReadOlderVersion, loads the newer buffer if asked, then hands over to
 * CompareLoadedVersionPair, whose hunks MapHunksToSpans turns into spans. A step returns 0 on
 * failure with the text in error, and identical ends the chain early with success.
 */
#include "compare/version_pair.h"

#include "compare/dynamic_text_buffer.h"
#include "compare/file_comparer.h"

namespace {

constexpr uint32_t kDeleteMark = 1;

// Lines a..b (1-based) of buffer, cut into runs of consecutive load-order numbers, one span per run.
void AppendRuns(const CDynamicTextBuffer& buffer, int a, int b, bool fromOlder, CAnnotateSpanList& spans)
{
    if (a > b)
        return;
    // Buffer indexes are 0-based, hence a - 1. Lines with load-order numbers 4, 5 and 9 give the
    // spans 4..5 and 9..9.
    CAnnotateSpan span {buffer.GetLineNumber(a - 1), buffer.GetLineNumber(a - 1), fromOlder};
    for (int line = a + 1; line <= b; ++line) {
        const int number = buffer.GetLineNumber(line - 1);
        if (number == span.firstLineNumber || number == span.lastLineNumber + 1) {
            span.lastLineNumber = number;
        } else {
            spans.push_back(span);
            span = {number, number, fromOlder};
        }
    }
    spans.push_back(span);
}

} // namespace

int LoadTextBuffers(const std::vector<CDynamicTextBuffer*>& buffers, QString& error)
{
    for (CDynamicTextBuffer* buffer : buffers) {
        if (buffer && !buffer->LoadFromFile(error))
            return 0;
    }
    return 1;
}

void MapHunksToSpans(const CDynamicTextBuffer& older, CDynamicTextBuffer& newer, bool isOldest,
    const CDiffHunkList& hunks, CAnnotateSpanList& spans)
{
    spans.clear();
    spans.reserve(size_t(older.GetLineCount()) + size_t(newer.GetLineCount()));
    for (const CDiffHunk& hunk : hunks) {
        if (isOldest && hunk.commonEnd2 != -1)
            AppendRuns(newer, hunk.commonStart2, hunk.commonEnd2, true, spans);
        if (hunk.gapEnd2 != -1) {
            // Lines are only marked inside the loop. Deleting them at once would shift the
            // positions that the later hunks refer to.
            for (int line = hunk.gapStart2; line <= hunk.gapEnd2; ++line)
                newer.SetLineFlag(line - 1, kDeleteMark, true, false, false);
            AppendRuns(newer, hunk.gapStart2, hunk.gapEnd2, false, spans);
        }
    }
    newer.DeleteLinesWithFlag(kDeleteMark);
}

int CompareVersionPair(CAnnotateSpanList& spans, CDynamicTextBuffer& older, CDynamicTextBuffer& newer,
    bool loadBoth, bool isOldest, const CLineCompareOptions& options, bool& identical, QString& error,
    const ICancelSource* cancel)
{
    if (!ReadOlderVersion(older, newer.GetPath(), options, identical, error))
        return 0;
    if (identical)
        return 1;
    // LoadTextBuffers skips a null entry, so without loadBoth the caller must pass a newer buffer
    // that is already loaded.
    if (!LoadTextBuffers({loadBoth ? &newer : nullptr}, error))
        return 0;
    return CompareLoadedVersionPair(spans, older, newer, isOldest, options, identical, error, cancel);
}

int ReadOlderVersion(CDynamicTextBuffer& older, const QString& newerPath, const CLineCompareOptions& options,
    bool& identical, QString& error)
{
    identical = false;
    // With compareIdenticalFiles set, the byte check is skipped and equal files are loaded like
    // others.
    if (!options.compareIdenticalFiles) {
        if (!FilesIdentical(older.GetPath(), newerPath, identical, error))
            return 0;
        if (identical)
            return 1;
    }
    return LoadTextBuffers({&older}, error);
}

int CompareLoadedVersionPair(CAnnotateSpanList& spans, CDynamicTextBuffer& older, CDynamicTextBuffer& newer,
    bool isOldest, const CLineCompareOptions& options, bool& identical, QString& error,
    const ICancelSource* cancel)
{
    CFileComparer comparer;
    comparer.SetCancelSource(cancel);
    if (!comparer.Compare(older, newer, options, identical, error, 1))
        return 0;
    MapHunksToSpans(older, newer, isOldest, comparer.GetHunks(), spans);
    return 1;
}
