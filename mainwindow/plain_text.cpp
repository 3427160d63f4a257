#include "mainwindow/plain_text.h"

QString PlainToolTip(const QString& text, int wrapWidth)
{
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Escaped and marked up, the tip is always read as rich text, so that an escaped character never
    // shows as its entity.
    if (wrapWidth <= 0)
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(escaped);
    return QStringLiteral("<table width=\"%1\"><tr><td style=\"white-space:pre-wrap\">%2</td></tr></table>")
        .arg(wrapWidth)
        .arg(escaped);
}
