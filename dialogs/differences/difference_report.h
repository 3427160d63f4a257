#pragma once

#include "foundation/comparison_records.h"

#include <QString>
#include <QStringList>

// The three lists of a difference report between a server project at its latest version and its
// working folder, each path relative to its side's root.
struct CDifferenceReportLists
{
    QStringList serverOnly;
    QStringList localOnly;
    QStringList modified;
};

// A full path relative to root: the root's text and then one separator are cut off. The root may
// carry a trailing separator of its own ("$/", "/", "/work/"); either way exactly the root and one
// separator go. A path outside the root is kept whole.
QString RelativeToRoot(const QString& fullPath, const QString& root, Qt::CaseSensitivity sensitivity);

// Sorts the row pairs whose status is not "same" into the three lists, in row order: only on the
// compare (server) side, only on the to (local) side, and different (by the compare row's path).
// Rows already removed from the window (status -1) are left out.
CDifferenceReportLists CollectDifferenceReport(const CDiffRowArray& compareRows, const CDiffRowArray& toRows,
    const QString& projectPath, const QString& workingFolder);

// The report text: headings and items separated by CR LF, the items indented by a tab; it ends with
// one CR LF.
QString DifferenceReportText(
    const QString& projectPath, const QString& workingFolder, const CDifferenceReportLists& lists);

// Writes the report (UTF-8, no byte-order mark) in one piece, replacing the file. true with "Completed"
// in status; false with the file error's text in status (a failed write may leave a partial file).
bool WriteDifferenceReport(const QString& filePath, const QString& projectPath, const QString& workingFolder,
    const CDifferenceReportLists& lists, QString& status);
