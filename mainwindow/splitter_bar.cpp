/*
 * Lets the user drag a bar while only a tracking line follows the pointer. A left press records
 * the bar's centre, moves clamp the new centre to the range, and the release moves the bar and
 * reports the distance. Positions are centres in the parent's coordinates, so a bar without a
 * parent starts no drag. SetRange must come before the first drag because both bounds start at -1.
 */
#include "mainwindow/splitter_bar.h"

#include <QMouseEvent>
#include <QRubberBand>

#include <algorithm>

CSplitterBar::CSplitterBar(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    UpdateCursor();
}

int CSplitterBar::SetOrientation(int orientation)
{
    const int previous = m_orientation;
    m_orientation = orientation;
    UpdateCursor();
    return previous;
}

void CSplitterBar::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void CSplitterBar::UpdateCursor()
{
    setCursor(IsVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
}

int CSplitterBar::Centre() const
{
    const QRect box = geometry();
    return IsVertical() ? box.left() + box.width() / 2 : box.top() + box.height() / 2;
}

void CSplitterBar::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || parentWidget() == nullptr)
        return;
    m_dragging = true;
    m_start = Centre();
    m_position = m_start;
    if (m_trackingLine == nullptr)
        m_trackingLine = new QRubberBand(QRubberBand::Line, parentWidget());
    ShowTrackingLine();
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPoint inParent = mapToParent(event->position().toPoint());
        const int along = IsVertical() ? inParent.x() : inParent.y();
        // The outer max lets the minimum win if the bounds cross. With a range of 50 to 300, a
        // pointer at 320 gives 300.
        m_position = std::max(m_minimum, std::min(along, m_maximum));
        ShowTrackingLine();
    }
    QFrame::mouseMoveEvent(event);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_trackingLine->hide();
        QRect box = geometry();
        // Undoes Centre with the same integer halving: a bar 5 wide at left 100 has centre 102;
        // dropped at 152 it gets left 150 and reports 50.
        if (IsVertical())
            box.moveLeft(m_position - box.width() / 2);
        else
            box.moveTop(m_position - box.height() / 2);
        setGeometry(box);
        emit Moved(m_position - m_start);
    }
    QFrame::mouseReleaseEvent(event);
}

void CSplitterBar::ShowTrackingLine()
{
    const QRect box = geometry();
    m_trackingLine->setGeometry(IsVertical() ? QRect(m_position - 2, box.top(), 4, box.height())
                                             : QRect(box.left(), m_position - 2, box.width(), 4));
    m_trackingLine->show();
}

void MoveWindowEdge(QWidget* window, int delta, int mode)
{
    if (window == nullptr || window->parentWidget() == nullptr)
        return;
    QRect box = window->geometry();
    // Mode 2 subtracts, so a control right of a bar dragged by 10 needs a delta of -10 to follow
    // it.
    if (mode == 1)
        box.setRight(box.right() + delta);
    else if (mode == 2)
        box.setLeft(box.left() - delta);
    window->setGeometry(box);
}
