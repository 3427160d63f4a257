#pragma once

#include "platform/large_array_allocator.h"

#include <QString>

#include <cstdint>
#include <vector>

class CCusMemFile;
struct CLineEndingCounts;

// One text file held as lines in memory. Each line keeps its own end-of-line characters, a flag
// word and its load-order number, which keeps naming the line after other lines were deleted.
class CDynamicTextBuffer
{
public:
    // End-of-line styles.
    static constexpr int StyleCrLf = 0;
    static constexpr int StyleLf = 1;
    static constexpr int StyleCr = 2;
    static constexpr int StyleDetect = -1;

    CDynamicTextBuffer() = default;
    explicit CDynamicTextBuffer(const QString& path);
    virtual ~CDynamicTextBuffer() = default;
    CDynamicTextBuffer(const CDynamicTextBuffer&) = delete;
    CDynamicTextBuffer& operator=(const CDynamicTextBuffer&) = delete;

    virtual void SetModified(bool modified) { m_modified = modified; }
    // Text from (firstLine, firstChar) up to (lastLine, lastChar), lines joined by the separator of
    // style (1 "\n", 2 "\r", anything else "\r\n").
    virtual void GetText(
        int firstLine, int firstChar, int lastLine, int lastChar, QString& text, int style) const;
    virtual void UpdateViews(void* source, int hint, int updateFlags, int lineIndex);

    // 1 on success; 0 with "Failed to load file. <path>" in error.
    int LoadFromFile(QString& error);
    int InitNew(int style);
    void FreeAll();

    int GetLineCount() const { return int(m_lines.size()); }
    // The line's characters followed by its end-of-line characters; null out of range or for a line
    // that never received text.
    const QChar* GetLineChars(int index) const;
    // The same as a string of its own (end-of-line characters included); null where GetLineChars is.
    QString GetLineText(int index) const;
    int GetLineLength(int index) const;
    int GetLineEolChars(int index) const;
    int GetLineNumber(int index) const;
    uint32_t GetLineFlags(int index) const;
    int FindLineWithFlag(uint32_t mask) const;
    void SetLineFlag(int index, uint32_t mask, bool set, bool removeFromOthers, bool notify);
    void DeleteLine(int index);
    // Deletes every line whose flags share a bit with mask, in one pass.
    void DeleteLinesWithFlag(uint32_t mask);
    // Appends count characters (-1: up to the first NUL) to line index, growing the array as needed.
    void AppendLine(int index, const QChar* chars, int count);

    QString GetPath() const { return m_path; }
    bool IsBinary() const { return m_binary; }
    void SetBinary(bool binary) { m_binary = binary; }
    bool IsModified() const { return m_modified; }
    int GetEncoding() const { return m_encoding; }
    int GetCodePage() const { return m_codePage; }
    int GetEolStyle() const { return m_eolStyle; }

private:
    struct Line
    {
        // Null until the line receives text. A line loaded from an ANSI file points into m_text
        // without owning it (QString::fromRawData); changing it makes it a copy of its own.
        QString text;
        int length = 0; // without the end-of-line characters
        int eolChars = 0;
        uint32_t flags = 0;
        int number = -1;
    };

    bool InRange(int index) const { return index >= 0 && index < GetLineCount(); }
    // Cuts m_text into lines after their line ends, counting them as ReadLine would.
    CLineEndingCounts SplitText();
    // The line-by-line road of the encodings that cannot be decoded in one piece.
    void ReadLines(CCusMemFile& reader);

    std::vector<Line, CLargeArrayAllocator<Line>> m_lines;
    // The text of a file decoded in one piece, the lines' storage.
    std::vector<char16_t, CLargeArrayAllocator<char16_t>> m_text;
    int m_lineCounter = 0;
    QString m_path;
    int m_encoding = 0;
    int m_eolStyle = StyleDetect;
    int m_codePage = 0;
    bool m_modified = false;
    bool m_binary = false;
};
