/*
 * Builds the whole export in memory from the model's display texts, then writes the bytes in one
 * go, so nothing reaches the target path before the text is complete.
 */
#include "mainwindow/list_export.h"

#include <QAbstractItemModel>
#include <QSaveFile>

namespace {
QString QuotedCell(QString text)
{
    // Doubling comes before the outer quotes are added, so those stay single: a"b becomes "a""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}
} // namespace

namespace ListExport {
QByteArray BuildListText(const QAbstractItemModel& model, bool csv)
{
    const QString separator = csv ? QStringLiteral(",") : QStringLiteral("\t");
    const QString lineEnd = QStringLiteral("\r\n");
    const int columns = model.columnCount();
    QString text;
    if (csv) {
        for (int column = 0; column < columns; ++column) {
            const QVariant title = model.headerData(column, Qt::Horizontal, Qt::DisplayRole);
            text += (title.isValid() ? title.toString() : QStringLiteral("Unknow Title")) + separator;
        }
        text += lineEnd;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString cell = model.index(row, column).data(Qt::DisplayRole).toString();
            text += (csv ? QuotedCell(cell) : cell) + separator;
        }
        text += lineEnd;
    }
    return text.toUtf8();
}

int WriteListToFile(const QAbstractItemModel& model, const QString& path, bool csv, QString& message)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        message = file.errorString();
        return 0;
    }
    const QByteArray bytes = BuildListText(model, csv);
    // The commit is what puts the new file in place of the old one. After a short write it is
    // skipped, and QSaveFile drops the temporary file, leaving an existing file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        message = file.errorString();
        return 0;
    }
    message = QStringLiteral("Completed");
    return 1;
}
} // namespace ListExport
