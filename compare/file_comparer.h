#pragma once

#include "compare/line_diff.h"
#include "compare/line_hashing.h"

#include <QString>

class CDynamicTextBuffer;

// Compares two loaded text buffers line by line; the first is side 1 of the hunks. A fresh comparer
// is used for each comparison: the hunk list is appended to, never emptied.
class CFileComparer
{
public:
    // 1 when the comparison is complete (hunks filled, or equal text files); 0 when refused or failed.
    // message carries the reason or the equality notice.
    int Compare(const CDynamicTextBuffer& first, const CDynamicTextBuffer& second,
        const CLineCompareOptions& options, bool& identical, QString& message, int useMiddleSnake);

    const CDiffHunkList& GetHunks() const { return m_hunks; }

    // Asked during the line diff; a cancelled comparison returns 0 with "Canceled".
    void SetCancelSource(const ICancelSource* cancel) { m_cancel = cancel; }

private:
    CDiffHunkList m_hunks;
    const ICancelSource* m_cancel = nullptr;
};
