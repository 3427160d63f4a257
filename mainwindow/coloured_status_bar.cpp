/*
 * Keeps one label per pane in m_panes, which SetPanes rebuilds from scratch and the other methods
 * address by index; an index without a pane is ignored on writing and reads as an empty string.
 */
#include "mainwindow/coloured_status_bar.h"

#include <QLabel>

CMyStatusBar::CMyStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
}

QColor CMyStatusBar::PaneColour(int index)
{
    switch (index) {
    case 0:
        return QColor(0, 0, 255);
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 155, 0);
    default:
        return QColor(0, 0, 0);
    }
}

void CMyStatusBar::SetPanes(const QStringList& texts, const QList<int>& widths)
{
    qDeleteAll(m_panes);
    m_panes.clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* pane = new QLabel(texts[i], this);
        pane->setObjectName(QStringLiteral("pane%1").arg(i));
        // Markup in a text is shown literally.
        pane->setTextFormat(Qt::PlainText);
        pane->setContentsMargins(4, 1, 4, 0);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::WindowText, PaneColour(i));
        pane->setPalette(palette);
        if (i < widths.size() && widths[i] > 0)
            pane->setFixedWidth(widths[i]);
        // Pane 0 alone has a stretch factor, so it takes the spare width unless a fixed width was
        // set for it.
        addWidget(pane, i == 0 ? 1 : 0);
        m_panes.append(pane);
    }
}

void CMyStatusBar::SetPaneText(int index, const QString& text)
{
    if (index >= 0 && index < m_panes.size())
        m_panes[index]->setText(text);
}

QString CMyStatusBar::PaneText(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes[index]->text() : QString();
}
