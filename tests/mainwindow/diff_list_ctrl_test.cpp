/*
 * Checks that two linked lists scroll together, whichever of them the user moves. The fixture
 * fills both with the same 200 rows and links them; one test then drags the right bar and the
 * other turns the wheel over the left list. VerticalScrolled reports the pixels moved, not the
 * position, so the tests add up the reports and compare the sum with the bar's value.
 */
#include "mainwindow/diff_list_ctrl.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
class DiffListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (QStandardItemModel* model : {&m_leftRows, &m_rightRows}) {
            for (int row = 0; row < 200; ++row) {
                auto* item = new QStandardItem(QStringLiteral("row %1").arg(row));
                item->setData(row % 4, CDiffListCtrl::StatusRole);
                model->appendRow(item);
            }
        }
        m_left.setModel(&m_leftRows);
        m_right.setModel(&m_rightRows);
        for (CDiffListCtrl* list : {&m_left, &m_right}) {
            list->resize(200, 150);
            list->show();
        }
        LinkDiffLists(m_left, m_right);
        // Lets the show and layout events run, so that the scroll bars have their ranges before a
        // test reads maximum().
        QApplication::processEvents();
    }

    // Declared before the lists, so the models are destroyed after the views that use them.
    QStandardItemModel m_leftRows;
    QStandardItemModel m_rightRows;
    CDiffListCtrl m_left {CDiffListCtrl::Side::Left};
    CDiffListCtrl m_right {CDiffListCtrl::Side::Right};
};
} // namespace

TEST_F(DiffListCtrlTest, TheRightBarMovesBothAndTheLeftShowsNoBar)
{
    int reported = 0;
    QObject::connect(&m_right, &CDiffListCtrl::VerticalScrolled, [&](int pixels) { reported += pixels; });
    QScrollBar* bar = m_right.verticalScrollBar();
    // The bar clamps the value to its maximum, so the distance reported is the maximum and not
    // 1000 more.
    bar->setValue(bar->maximum() + 1000);
    EXPECT_EQ(reported, bar->maximum());
    EXPECT_EQ(m_left.verticalScrollBar()->value(), bar->maximum());
    EXPECT_FALSE(m_left.verticalScrollBar()->isVisible());
    bar->setValue(bar->maximum() - 40);
    EXPECT_EQ(reported, bar->maximum() - 40);
    EXPECT_EQ(m_left.verticalScrollBar()->value(), bar->value());
}

TEST_F(DiffListCtrlTest, AWheelTurnScrollsWholeRowsOnBothLists)
{
    int reported = 0;
    QObject::connect(&m_left, &CDiffListCtrl::VerticalScrolled, [&](int pixels) { reported += pixels; });
    const int rowHeight = m_left.visualRect(m_leftRows.index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    QWheelEvent wheel(QPointF(10, 10), m_left.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_left.viewport(), &wheel);
    // Integer division drops the part of a row: with rows 17 pixels high, 120 / 17 is 7 rows, or
    // 119 pixels.
    const int expected = (120 / rowHeight) * rowHeight;
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(m_right.verticalScrollBar()->value(), expected);
}
