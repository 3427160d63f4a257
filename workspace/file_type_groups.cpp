/*
 * Turns two stored settings texts, the file type groups and the file list columns, into lists and
 * back. Both readers walk forward from delimiter to delimiter and report no errors; what is
 * incomplete is dropped or set to 0. Column titles are not stored but come from the defaults by
 * position, and a caller that needs a usable column order has to check the parsed list with
 * IsValidFileListColumns.
 */
#include "workspace/file_type_groups.h"

#include "foundation/registry_helpers.h"

namespace {

const QString GroupEnd = QStringLiteral("),");

// White space goes first, then semicolons, so "*.c;*.h; " becomes "*.c;*.h".
QString TrimPatternsEnd(QString patterns)
{
    qsizetype end = patterns.size();
    while (end > 0 && patterns.at(end - 1).isSpace())
        --end;
    while (end > 0 && patterns.at(end - 1) == QLatin1Char(';'))
        --end;
    patterns.truncate(end);
    return patterns;
}

// The item must end in "),", which guarantees that a ')' is found. "C Files(*.c;)," gives the name
// "C Files" and the patterns "*.c"; without a '(', as in "*.txt),", the name is empty and the text
// up to the ')' is the patterns.
CFileTypeGroup GroupOfItem(const QString& item)
{
    const qsizetype open = item.indexOf(QLatin1Char('('));
    const qsizetype patternsStart = open < 0 ? 0 : open + 1;
    const qsizetype close = item.indexOf(QLatin1Char(')'), patternsStart);
    return {open < 0 ? QString() : item.left(open),
        TrimPatternsEnd(item.mid(patternsStart, close - patternsStart))};
}

} // namespace

QList<CFileTypeGroup> ParseFileTypeGroups(const QString& text)
{
    QList<CFileTypeGroup> groups;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(GroupEnd, start);
        if (end < 0)
            break;
        groups.append(GroupOfItem(text.mid(start, end + GroupEnd.size() - start)));
        start = end + GroupEnd.size();
    }
    return groups;
}

QString FormatFileTypeGroups(const QList<CFileTypeGroup>& groups)
{
    if (groups.isEmpty())
        return QStringLiteral("All Files(*.*),");
    QString text;
    for (const CFileTypeGroup& group : groups)
        text += group.name + QLatin1Char('(') + group.patterns + QStringLiteral("),");
    return text;
}

std::vector<CFileListColumn> DefaultFileListColumns()
{
    // The braces hold title, visible, order, whereas the stored text has the order first.
    return {
        {QStringLiteral("Name"), 1, 0},
        {QStringLiteral("User"), 1, 1},
        {QStringLiteral("Remote Date"), 1, 2},
        {QStringLiteral("Check Out Folder"), 1, 3},
        {QStringLiteral("Check In Date"), 0, 4},
        {QStringLiteral("Server Version"), 0, 5},
        {QStringLiteral("Remote Size"), 0, 6},
        {QStringLiteral("Extension"), 0, 7},
        {QStringLiteral("Local Version"), 0, 8},
        {QStringLiteral("Status"), 1, 9},
    };
}

std::vector<CFileListColumn> ParseFileListColumns(const QString& stored)
{
    std::vector<CFileListColumn> columns = DefaultFileListColumns();
    const QString text = stored.trimmed();
    qsizetype pos = 0;
    for (CFileListColumn& column : columns) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        const qsizetype comma = open < 0 ? -1 : text.indexOf(QLatin1Char(','), open + 1);
        const qsizetype close = comma < 0 ? -1 : text.indexOf(QLatin1Char('>'), comma + 1);
        // pos stays where it was, so the columns after this one fail in the same way. "<1,1><0,1>"
        // sets the first two columns and leaves the other eight at 0,0.
        if (close < 0) {
            column.order = 0;
            column.visible = 0;
            continue;
        }
        column.order = ParseLeadingInt(text.mid(open + 1, comma - open - 1).trimmed());
        column.visible = ParseLeadingInt(text.mid(comma + 1, close - comma - 1).trimmed());
        pos = close + 1;
    }
    return columns;
}

QString FormatFileListColumns(const std::vector<CFileListColumn>& columns)
{
    QString text;
    for (const CFileListColumn& column : columns)
        text += QStringLiteral("<%1,%2>").arg(column.order).arg(column.visible == 1 ? 1 : 0);
    return text;
}

bool IsValidFileListColumns(const std::vector<CFileListColumn>& columns)
{
    if (columns.size() != 10 || columns[0].visible == 0)
        return false;
    bool seen[10] = {};
    for (const CFileListColumn& column : columns) {
        // The range is tested before the order is used as an index. Ten different values within
        // 0-9 are necessarily a permutation.
        if (column.order < 0 || column.order > 9 || seen[column.order])
            return false;
        seen[column.order] = true;
    }
    return true;
}
