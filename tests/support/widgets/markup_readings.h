#pragma once

// A check that item names reach tooltips and labels as they stand. A hostile name, one a repository
// user can give a file, holds markup that would load a local file if Qt read it as HTML; every label
// and tooltip (and the tooltip a view shows for its rows) must show it literally instead.

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace markup {

// Names the file a rich-text reading would load; the file does not exist, so nothing is opened.
inline const QString HostileName = QStringLiteral(R"(<img src="file:%2Fnonexistent%2Ffifo">&amp;.txt)");

// What Qt shows of TEXT where it reads text in FORMAT (tooltips read it as Qt::AutoText).
inline QString ShownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Whether TEXT, where it holds the hostile name in any form, shows it as it stands.
inline bool ShowsNameLiterally(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    return !text.contains(QStringLiteral("nonexistent")) || ShownText(text, format).contains(HostileName);
}

// The tooltip the view shows for the row's cell, as Qt would show it; empty when it shows none.
inline QString HoverTip(QAbstractItemView& view, int row, int column = 0)
{
    const QModelIndex index = view.model()->index(row, column);
    const QPoint inside = view.visualRect(index).center();
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, inside, view.viewport()->mapToGlobal(inside));
    QApplication::sendEvent(view.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// One line for every label text or widget tooltip in the window that would not show the hostile name
// as it stands.
inline QStringList MarkupReadings(const QWidget& window)
{
    QStringList faults;
    QList<const QWidget*> widgets = window.findChildren<const QWidget*>();
    widgets.prepend(&window);
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label != nullptr && !ShowsNameLiterally(label->text(), label->textFormat()))
            faults << QStringLiteral("label %1: %2").arg(label->objectName(), label->text());
        if (!ShowsNameLiterally(widget->toolTip()))
            faults << QStringLiteral("tooltip of %1: %2").arg(widget->objectName(), widget->toolTip());
    }
    return faults;
}

} // namespace markup
