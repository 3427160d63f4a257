/*
 * Builds the plain text report of a comparison and saves it. Row pairs are sorted by status into
 * three lists of paths shortened to their side's root, the lists become one text with three headed
 * sections, and the text is written as UTF-8. The text is built apart from the saving, so it can
 * be had without touching the disk.
 */
#include "dialogs/differences/difference_report.h"

#include <QSaveFile>

namespace {

constexpr int32_t kOnlyInCompare = 1;
constexpr int32_t kOnlyInTo = 2;

bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString Section(const QString& heading, const QStringList& items)
{
    // The first line break ends the line before, the second leaves an empty line above the
    // heading. An empty list still gets its heading.
    QString text = QStringLiteral("\r\n\r\n") + heading;
    for (const QString& item : items)
        text += QStringLiteral("\r\n\t") + item;
    return text;
}

} // namespace

QString RelativeToRoot(const QString& fullPath, const QString& root, Qt::CaseSensitivity sensitivity)
{
    if (!fullPath.startsWith(root, sensitivity))
        return fullPath;
    QString rest = fullPath.mid(root.size());
    const bool rootEndsInSeparator = !root.isEmpty() && IsSeparator(root.back());
    // With root "$/app", "$/app/src/a.c" leaves "/src/a.c" and the separator goes too. With root
    // "$/" the cut already took it, so "app/a.c" stays as it is.
    if (!rootEndsInSeparator && !rest.isEmpty() && IsSeparator(rest.front()))
        rest.remove(0, 1);
    return rest;
}

CDifferenceReportLists CollectDifferenceReport(const CDiffRowArray& compareRows, const CDiffRowArray& toRows,
    const QString& projectPath, const QString& workingFolder)
{
    CDifferenceReportLists lists;
    // The arrays are paired by index; the shorter one sets the limit, so a surplus row on either
    // side is never read.
    const size_t count = std::min(compareRows.size(), toRows.size());
    for (size_t i = 0; i < count; ++i) {
        // Both rows of a pair are taken to carry the same status, so the compare row's is enough.
        // Server paths are matched to their root without regard to case, local paths exactly.
        const int32_t status = compareRows[i].status;
        if (status == kOnlyInCompare)
            lists.serverOnly << RelativeToRoot(compareRows[i].record.path, projectPath, Qt::CaseInsensitive);
        else if (status == kOnlyInTo)
            lists.localOnly << RelativeToRoot(toRows[i].record.path, workingFolder, Qt::CaseSensitive);
        else if (status == DiffStatusDifferent)
            lists.modified << RelativeToRoot(compareRows[i].record.path, projectPath, Qt::CaseInsensitive);
    }
    return lists;
}

QString DifferenceReportText(
    const QString& projectPath, const QString& workingFolder, const CDifferenceReportLists& lists)
{
    return QStringLiteral("Difference Report\r\nProject: ") + projectPath
        + QStringLiteral("\r\nWorking Folder: ") + workingFolder
        + Section(QStringLiteral("Server Only:"), lists.serverOnly)
        + Section(QStringLiteral("Local Only:"), lists.localOnly)
        + Section(QStringLiteral("Modified:"), lists.modified) + QStringLiteral("\r\n");
}

bool WriteDifferenceReport(const QString& filePath, const QString& projectPath, const QString& workingFolder,
    const CDifferenceReportLists& lists, QString& status)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        status = file.errorString().left(256);
        return false;
    }
    const QByteArray bytes = DifferenceReportText(projectPath, workingFolder, lists).toUtf8();
    // QSaveFile collects the bytes in a temporary file and puts it in the target's place in
    // commit(). Returning before that discards the new text and leaves an existing report as it
    // was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        status = file.errorString().left(256);
        return false;
    }
    status = QStringLiteral("Completed");
    return true;
}
