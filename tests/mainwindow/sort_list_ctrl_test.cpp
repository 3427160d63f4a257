/*
 * Checks how the list stores, sorts and selects rows. The fixture fills one list with four rows in
 * four typed columns, with values picked so that sorting by plain text would give a different
 * order from sorting by value. Tests sort through the model or through header clicks and read the
 * result back with Column, which walks the rows in their current order. Selection is tested with
 * real mouse and key events sent to the viewport or the list.
 */
#include "mainwindow/sort_list_ctrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {
// Press and release are both sent, as a full click; the release reports no button held, as Qt does
// for a real one.
void Click(QWidget* widget, QPoint position, Qt::MouseButton button)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(position), widget->mapToGlobal(QPointF(position)), button,
            type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// data() without a role gives the display text, so a size column reads "4 GB" here and not the
// stored 4294967296.
QStringList Column(const CSortListModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

class SortListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSortListModel& model = m_list.Model();
        model.InsertTypedColumn(0, "Name", 2);
        model.InsertTypedColumn(1, "Version", 5);
        model.InsertTypedColumn(2, "Size", 6);
        model.InsertTypedColumn(3, "Date", 3);
        // The row count is set before any row is filled: InsertRow accepts indexes 0 to 3 after
        // this and refuses 4.
        model.SetRowCount(4);
        // The sizes sit at the 32-bit limits: 2147483648 is one more than a signed int holds,
        // 4294967296 one more than an unsigned one. Version 9 appears twice, and one date cannot
        // be read as a date.
        const QStringList rows[] = {
            {"b", "10", "4294967296", "2024-01-02 10:00:00"},
            {"a", "9", "2147483648", "garbage"},
            {"d", "100", "5", "2023-06-01 08:00:00"},
            {"c", "9", "2147483649", "2024-01-01 00:00:00"},
        };
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(model.InsertRow(i, rows[i]), i);
    }

    CSortListCtrl m_list;
};
} // namespace

TEST_F(SortListCtrlTest, RowsOutsideTheStoreOrWithTheWrongTextCountAreRefused)
{
    CSortListModel& model = m_list.Model();
    // Index 4 equals the row count, so it is refused although its four texts fit the four columns.
    // The next two calls have a valid index but three and five texts.
    EXPECT_EQ(model.InsertRow(4, {"e", "1", "1", "x"}), -1);
    EXPECT_EQ(model.InsertRow(0, {"e", "1", "1"}), -1);
    EXPECT_EQ(model.InsertRow(0, {"e", "1", "1", "x", "y"}), -1);
    EXPECT_EQ(model.InsertRow(-1, {"e", "1", "1", "x"}), -1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.GetRowValue(99), 0);
}

TEST_F(SortListCtrlTest, EachTypeSortsByItsValue)
{
    CSortListModel& model = m_list.Model();
    // Two different sizes both show as "2 GB", so the sort below has to compare the stored numbers
    // to put a (2147483648) before c (2147483649).
    EXPECT_EQ(Column(model, 2), QStringList({"4 GB", "2 GB", "5 B", "2 GB"}));
    model.SortByColumn(2, true);
    EXPECT_EQ(Column(model, 0), QStringList({"d", "a", "c", "b"}));
    model.SortByColumn(1, true);
    // As text the order would be 10, 100, 9. The version itself is read back, so the order of the
    // two rows with 9 is left open.
    EXPECT_EQ(Column(model, 1), QStringList({"9", "9", "10", "100"}));
    model.SortByColumn(3, true);
    // The unreadable date of row a sorts before all real dates.
    EXPECT_EQ(Column(model, 0), QStringList({"a", "d", "c", "b"}));
}

TEST(SortListTextTest, TextsSortWhateverTheirCaseThenByCase)
{
    CSortListCtrl list;
    CSortListModel& model = list.Model();
    model.InsertTypedColumn(0, "Name", 2);
    const QStringList names {"README.txt", "b.c", "a.txt", "A.txt", "Zeta"};
    model.SetRowCount(static_cast<int>(names.size()));
    for (int i = 0; i < names.size(); ++i)
        ASSERT_EQ(model.InsertRow(i, {names[i]}), i);
    model.SortByColumn(0, true);
    const QStringList sorted = Column(model, 0);
    // Sorting by character code would put README.txt and Zeta before b.c, as capitals come first
    // there.
    EXPECT_EQ(sorted.mid(2), QStringList({"b.c", "README.txt", "Zeta"}));
    // Folding the case makes both spellings equal, so this passes whichever of a.txt and A.txt
    // comes first.
    EXPECT_EQ(QStringList(sorted.mid(0, 2)).join(u'|').toCaseFolded(), "a.txt|a.txt");
}

TEST_F(SortListCtrlTest, HeaderClicksToggleTheSameColumnAndStartOthersAscending)
{
    // Column 0 ascending is the starting state, so its first click reverses it.
    m_list.OnColumnClick(0);
    EXPECT_EQ(Column(m_list.Model(), 0), QStringList({"d", "c", "b", "a"}));
    m_list.OnColumnClick(0);
    EXPECT_EQ(Column(m_list.Model(), 0), QStringList({"a", "b", "c", "d"}));
    m_list.OnColumnClick(2);
    EXPECT_TRUE(m_list.Model().SortAscending());
    EXPECT_EQ(Column(m_list.Model(), 0), QStringList({"d", "a", "c", "b"}));
}

TEST_F(SortListCtrlTest, ClicksOnEmptySpaceKeepTheSelectionAndRightClickReports)
{
    m_list.resize(400, 300);
    m_list.show();
    int rightClicks = 0;
    QObject::connect(&m_list, &CSortListCtrl::RightClicked, [&] { ++rightClicks; });
    // Five pixels above the bottom of the viewport, in a 300 pixel high list with four rows, so
    // the point is meant to lie under the last row.
    const QPoint below(10, m_list.viewport()->height() - 5);
    Click(m_list.viewport(), below, Qt::LeftButton);
    ASSERT_EQ(m_list.selectionModel()->selectedRows().size(), 1);
    // The test has selected nothing so far, yet row 0 must be the selected one after a click on
    // empty space.
    EXPECT_EQ(m_list.selectionModel()->selectedRows().front().row(), 0);

    const QRect third = m_list.visualRect(m_list.Model().index(2, 0));
    Click(m_list.viewport(), third.center(), Qt::LeftButton);
    // The right click misses the rows too: it must keep row 2 selected and still be reported. The
    // count of 1 also shows that the left clicks were not reported.
    Click(m_list.viewport(), below, Qt::RightButton);
    ASSERT_EQ(m_list.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(m_list.selectionModel()->selectedRows().front().row(), 2);
    EXPECT_EQ(rightClicks, 1);

    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(&m_list, &selectAll);
    EXPECT_EQ(m_list.selectionModel()->selectedRows().size(), 4);
    // The remembered selection must follow a change made by keyboard, not just by mouse.
    EXPECT_EQ(m_list.RememberedSelection().size(), 4U);
}
