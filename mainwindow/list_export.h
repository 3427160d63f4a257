#pragma once

#include <QByteArray>
#include <QString>

class QAbstractItemModel;

// Writes a list's shown texts to a file, as CSV or tab-separated text.
//
// Lines end with CR LF and every field, the last one of a line too, is followed by the separator ("," or
// a tab). CSV has a header line of the column titles (not quoted) and every cell in double quotes, a
// quote inside a cell written twice; text has no header and bare fields. UTF-8 without a byte-order
// mark. The file replaces an existing one only once it was written whole.
namespace ListExport {
QByteArray BuildListText(const QAbstractItemModel& model, bool csv);
// 1 and "Completed", or 0 and the file error.
int WriteListToFile(const QAbstractItemModel& model, const QString& path, bool csv, QString& message);
} // namespace ListExport
