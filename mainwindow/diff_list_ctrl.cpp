/*
 * Draws rows in status colours and keeps two lists scrolling together. Each list turns a change of
 * its scroll bar's value into a pixel distance and emits it; LinkDiffLists wires that signal to
 * the other list's ScrollByPixels, which moves the bar with reporting switched off. The wheel goes
 * through the same bar, so it is reported the same way.
 */
#include "mainwindow/diff_list_ctrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {
class CDiffRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QColor text;
        // The status is read from column 0 of the same row, whichever cell is being painted, so
        // the whole row gets one colour.
        switch (index.siblingAtColumn(0).data(CDiffListCtrl::StatusRole).toInt()) {
        case 1:
            text = QColor(255, 0, 0);
            break;
        case 2:
            text = QColor(0, 0, 255);
            break;
        case 3:
            text = QColor(0, 155, 0);
            break;
        default:
            return;
        }
        option->palette.setColor(QPalette::Text, text);
        option->backgroundBrush = QColor(200, 200, 200);
    }
};
} // namespace

CDiffListCtrl::CDiffListCtrl(Side side, QWidget* parent)
    : QTreeView(parent)
    , m_side(side)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemDelegate(new CDiffRowDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (side == Side::Left) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(header(), &QHeaderView::sectionResized, this, [this] { emit HeaderNotified(); });
        connect(header(), &QHeaderView::sectionMoved, this, [this] { emit HeaderNotified(); });
    }
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CDiffListCtrl::OnScrollValueChanged);
}

void CDiffListCtrl::OnScrollValueChanged(int value)
{
    const int distance = value - m_lastValue;
    // The position is remembered even while following the other list; otherwise the next scroll
    // made here would report the followed distance a second time.
    m_lastValue = value;
    if (distance != 0 && !m_followingOther)
        emit VerticalScrolled(distance);
}

void CDiffListCtrl::ScrollByPixels(int pixels)
{
    // setValue emits valueChanged before it returns, so the flag covers the handler. Without it
    // the linked lists would send each move back and forth.
    m_followingOther = true;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + pixels);
    m_followingOther = false;
}

void CDiffListCtrl::wheelEvent(QWheelEvent* event)
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    const int height = top.isValid() ? QTreeView::rowHeight(top) : 0;
    if (height <= 0) {
        event->ignore();
        return;
    }
    // Integer division keeps whole rows: with rows 20 pixels high, a delta of 120 gives 6 rows and
    // moves the bar 120 pixels up, while -50 gives -2 rows and moves it 40 down.
    const int rows = event->angleDelta().y() / height;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - rows * height);
    event->accept();
}

void LinkDiffLists(CDiffListCtrl& left, CDiffListCtrl& right)
{
    QObject::connect(&left, &CDiffListCtrl::VerticalScrolled, &right, &CDiffListCtrl::ScrollByPixels);
    QObject::connect(&right, &CDiffListCtrl::VerticalScrolled, &left, &CDiffListCtrl::ScrollByPixels);
}
