/*
 * Turns the engine's line ranges, the file's lines and the version history into the two texts of
 * the Annotate window. BuildAnnotateData makes the blocks first, crediting each through
 * EntryOfVersion, then writes the right text from the lines and the left text from the blocks.
 * BlockAt later leads from a pane line back to its block.
 */
#include "dialogs/annotate/annotate_data.h"

#include "foundation/global_functions.h"

#include <algorithm>

const CAnnotateBlock* CAnnotateData::BlockAt(int64_t line) const
{
    for (const CAnnotateBlock& block : blocks)
        if (block.firstLine <= line && line <= block.lastLine)
            return &block;
    return nullptr;
}

namespace Annotate {

CHistoryEntry EntryOfVersion(const CHistoryEntryArray& history, int64_t version)
{
    const CHistoryEntry* change = nullptr;
    const CHistoryEntry* label = nullptr;
    // The loop runs to the end, so the last match of each kind wins.
    for (const CHistoryEntry& entry : history) {
        if (entry.version != static_cast<uint64_t>(version))
            continue;
        if (entry.actionCode == HistoryActionLabel)
            label = &entry;
        else
            change = &entry;
    }
    if (change != nullptr)
        return *change;
    return label != nullptr ? *label : CHistoryEntry();
}

namespace {

// The file's line as the pane shows it: its own line end becomes one line feed.
QString PaneLine(QString line)
{
    // The two-character end is tested first; otherwise a carriage return would stay in the text.
    if (line.endsWith(QStringLiteral("\r\n")))
        line.chop(2);
    else if (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    else
        return line;
    return line + u'\n';
}

QString TitleLine(const CAnnotateBlock& block)
{
    const QString date = CGlobalFunctions::FileTimeToLocalDateTime(block.entry.itemTime2)
                             .toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("%1\t%2  %3")
        .arg(QString::number(block.entry.version), date, block.entry.user.leftJustified(TitleWidth, u' '));
}

} // namespace

CAnnotateData BuildAnnotateData(const QString& path, const CAnnotateRangeList& ranges,
    const QStringList& lines, const CHistoryEntryArray& history)
{
    CAnnotateData data;
    data.path = path;
    // The engine's last line is empty when it is the nothing after the file's last line end (or the
    // whole of an empty file): no line of the file, so it gets no row.
    const qsizetype shownLines = !lines.isEmpty() && lines.last().isEmpty() ? lines.size() - 1 : lines.size();
    const int64_t bufferLastLine = lines.size() - 1;
    const int64_t lastLine = shownLines - 1;
    for (const CAnnotateRange& range : ranges) {
        CAnnotateBlock block;
        block.entry = EntryOfVersion(history, range.version);
        // Set from the range, because the entry is empty when the history lacks this version.
        block.entry.version = static_cast<uint64_t>(range.version);
        block.firstLine = range.firstLine < 0 ? bufferLastLine : range.firstLine;
        block.lastLine = std::min(range.lastLine < 0 ? bufferLastLine : range.lastLine, lastLine);
        if (block.firstLine > block.lastLine)
            continue;
        block.firstLineNumber = block.firstLine + 1;
        block.lastLineNumber = block.lastLine + 1;
        data.blocks.push_back(block);
    }
    for (qsizetype line = 0; line < shownLines; ++line)
        data.rightText += PaneLine(lines[line]);
    const QString padding(TitleWidth, u' ');
    for (const CAnnotateBlock& block : data.blocks) {
        const QString title = TitleLine(block);
        data.leftText += title + u'\n';
        data.lineLengths.push_back(static_cast<int32_t>(title.size() + 1));
        for (int64_t line = block.firstLine; line < block.lastLine; ++line) {
            data.leftText += padding + u'\n';
            data.lineLengths.push_back(TitleWidth + 1);
        }
    }
    const QString closing(ClosingLineFeeds, u'\n');
    data.leftText += closing;
    data.rightText += closing;
    return data;
}

} // namespace Annotate
