/*
 * Two labels: one whose text acts as a link, and one that offers its whole text as a tooltip when
 * it is cut off. For the link, a move or press first grows the label to its text and then tests
 * the point against the text's rectangle, so the blank part of a wide label shows no hand and
 * takes no click. An accepted click goes through Open, where a help topic wins over a target.
 */
#include "mainwindow/link_labels.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/plain_text.h"
#include "mainwindow/qt_ui_services.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QUrl>

CHyperLinkStatic::CHyperLinkStatic(const QString& text, QWidget* parent)
    : CHyperLinkStatic(text, QString(), QString(), parent)
{ }

CHyperLinkStatic::CHyperLinkStatic(
    const QString& text, const QString& target, const QString& tooltip, QWidget* parent)
    : QLabel(parent)
{
    // Target and tooltip are taken only as a pair; with either one empty the label starts without
    // a target.
    if (!target.isEmpty() && !tooltip.isEmpty()) {
        m_target = target;
        setToolTip(PlainToolTip(tooltip));
    }
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // appear on hovering.
    setMouseTracking(true);
    SetColour(NormalColour());
}

void CHyperLinkStatic::SetHelpTopic(int mode, int topic)
{
    m_helpMode = mode;
    m_helpTopic = topic;
}

void CHyperLinkStatic::SizeToText()
{
    const QSize needed = fontMetrics().size(Qt::TextSingleLine, text());
    // Grows only: a label 40 wide with text 60 wide becomes 60, one 100 wide stays 100.
    if (width() < needed.width() || height() < needed.height())
        resize(std::max(width(), needed.width()), std::max(height(), needed.height()));
}

bool CHyperLinkStatic::IsOverText(const QPoint& point) const
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    return point.x() >= 0 && point.x() < textSize.width() && point.y() >= 0 && point.y() < textSize.height();
}

void CHyperLinkStatic::SetColour(const QColor& colour)
{
    m_colour = colour;
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, colour);
    setPalette(shades);
}

void CHyperLinkStatic::mouseMoveEvent(QMouseEvent* event)
{
    SizeToText();
    if (IsOverText(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
        SetColour(event->buttons().testFlag(Qt::LeftButton) ? VisitedColour() : NormalColour());
    } else {
        unsetCursor();
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLinkStatic::leaveEvent(QEvent* event)
{
    unsetCursor();
    // Hovering recolours the text without regard to m_visited, so the lasting colour is put back
    // here.
    SetColour(m_visited ? VisitedColour() : NormalColour());
    QLabel::leaveEvent(event);
}

void CHyperLinkStatic::mousePressEvent(QMouseEvent* event)
{
    SizeToText();
    if (event->button() == Qt::LeftButton && IsOverText(event->position().toPoint())) {
        Open();
        m_visited = true;
        SetColour(VisitedColour());
    }
    QLabel::mousePressEvent(event);
}

void CHyperLinkStatic::Open()
{
    if (m_helpMode != 0) {
        emit HelpTopicRequested(m_helpTopic);
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->ShowHelpForDialog(m_helpTopic, 0);
        return;
    }
    if (m_target.isEmpty())
        return;
    // A launcher set on the label comes first, then the main window's, then a local one that lives
    // for this call.
    ILauncher* launcher = m_launcher;
    if (launcher == nullptr && CMainFrame::Instance() != nullptr)
        launcher = CMainFrame::Instance()->Services().launcher;
    CQtLauncher desktop;
    (launcher != nullptr ? launcher : &desktop)->OpenUrl(QUrl::fromUserInput(m_target));
}

CTipStatic::CTipStatic(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void CTipStatic::SetText(const QString& text)
{
    m_text = text;
    setText(text);
    UpdateTip();
}

void CTipStatic::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateTip();
}

void CTipStatic::UpdateTip()
{
    const bool wider = fontMetrics().horizontalAdvance(m_text) > contentsRect().width();
    setToolTip(wider ? PlainToolTip(m_text, 400) : QString());
}
