/*
 * Settles in stages whether two buffers need a line diff. Equal paths are refused, the files at
 * those paths are compared byte for byte, binary content ends the work, and only differing text is
 * hashed and diffed. Every return before the diff leaves the hunk list untouched, so equal text
 * files give 1 with no hunks.
 */
#include "compare/file_comparer.h"

#include "compare/dynamic_text_buffer.h"

int CFileComparer::Compare(const CDynamicTextBuffer& first, const CDynamicTextBuffer& second,
    const CLineCompareOptions& options, bool& identical, QString& message, int useMiddleSnake)
{
    // Local paths are case-sensitive here: only the very same name is the same file.
    if (first.GetPath() == second.GetPath()) {
        message = QStringLiteral("The same file is opened!");
        return 0;
    }
    if (!FilesIdentical(first.GetPath(), second.GetPath(), identical, message))
        return 0;
    const bool binary = first.IsBinary() || second.IsBinary();
    if (identical) {
        if (binary) {
            message = QStringLiteral("The binary files are identical!");
            return 0;
        }
        message = QStringLiteral("The selected files are identical!");
        return 1;
    }
    if (binary) {
        message = QStringLiteral("Binary files differ.");
        return 0;
    }
    CLineHashes hashes1;
    CLineHashes hashes2;
    HashLines(first, options, hashes1);
    HashLines(second, options, hashes2);
    const int result = ComputeLineDiff(hashes1, hashes2, m_hunks, message, useMiddleSnake, m_cancel);
    if (result == LineDiffResult::Done)
        return 1;
    // A cancelled diff has already put its own text in message, which is kept.
    if (result != LineDiffResult::Canceled)
        message = QStringLiteral("Out of memory.");
    return 0;
}
