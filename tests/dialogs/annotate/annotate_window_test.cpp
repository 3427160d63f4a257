/*
 * Tests the annotate view from its data to its window, and the login log dialog. BuildAnnotateData
 * turns version ranges, file lines and history into blocks and two texts with equal row counts,
 * and CDialogBlame shows these in a left and a right pane. The window tests feed it such data and
 * then check highlighting, tooltips and common scrolling. The login log test stands apart and uses
 * only its own entries.
 */
#include "dialogs/annotate/annotate_data.h"
#include "dialogs/annotate/annotate_window.h"
#include "dialogs/login/login_log_dialog.h"

#include "foundation/global_functions.h"
#include "tests/dialogs/history/history_test_support.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

using namespace historytest;

// Newest entry first. Version 2 occurs twice, as bob's check-in and as a label, so a lookup by
// version has to pick between them; tests also change entry 0, the check-in, by its position.
CHistoryEntryArray History()
{
    CHistoryEntry add = Entry("$/A/f.c", 3, 1, 1);
    add.user = "ann";
    CHistoryEntry checkIn = Entry("$/A/f.c", 3, 2, 8);
    checkIn.user = "bob";
    checkIn.comment = "fix";
    CHistoryEntry label = Entry("$/A/f.c", 3, 2, HistoryActionLabel);
    label.user = "labeller";
    return {checkIn, label, add};
}

TEST(AnnotateData, BlocksTextsAndLineLengthsFollowTheRanges)
{
    // Each range is version, first line, last line, counted from 0. The pair -1, -1 stands for the
    // text after the last line end: here that is empty and gives no block, while the unended file
    // below gets one for "b".
    const CAnnotateRangeList ranges {{1, 0, 0}, {2, 1, 3}, {1, -1, -1}};
    const QStringList lines {"a\r\n", "b\n", "c\n", "d\n", ""};
    const CAnnotateData data = Annotate::BuildAnnotateData("$/A/f.c", ranges, lines, History());

    ASSERT_EQ(data.blocks.size(), 2u) << "the empty text after the last line end is no line of the file";
    EXPECT_EQ(data.blocks[1].entry.user, "bob") << "the check-in, not the label on the same version";
    EXPECT_EQ(data.blocks[1].firstLineNumber, 2);
    EXPECT_EQ(data.blocks[1].lastLineNumber, 4);
    // Both panes end in 34 extra line ends. With the 4 file lines that makes 38 line ends, so a
    // split gives 39 rows, the last one empty.
    EXPECT_EQ(data.rightText, "a\nb\nc\nd\n" + QString(34, u'\n'));

    // The expected date goes through the local time conversion, because a fixed string would hold
    // in some time zones only.
    const QString date = CGlobalFunctions::FileTimeToLocalDateTime(22).toString("yyyy-MM-dd");
    const QStringList left = data.leftText.split(u'\n');
    ASSERT_EQ(left.size(), 4 + 34 + 1) << "as many rows as the right pane";
    // Only the first row of a block carries version, date and user; its other rows are 100 spaces,
    // as left[2] and left[3] show.
    EXPECT_EQ(left[0], "1\t" + date + "  " + QString("ann").leftJustified(100));
    EXPECT_EQ(left[1], "2\t" + date + "  " + QString("bob").leftJustified(100));
    EXPECT_EQ(left[2], QString(100, u' '));
    EXPECT_EQ(left[3], QString(100, u' '));
    ASSERT_EQ(data.lineLengths.size(), 4u);
    // A length counts the line end too: 2 for "1\t", 10 for the date, 2 spaces and 100 for the
    // user make 114, plus 1 is 115. A blank row gives 100 + 1 = 101.
    EXPECT_EQ(data.lineLengths[0], left[0].size() + 1);
    EXPECT_EQ(data.lineLengths[2], 101);

    // A version the history does not hold still shows its number.
    const CAnnotateData unknown = Annotate::BuildAnnotateData("$/x", {{9, 0, 0}}, {"z"}, {});
    EXPECT_TRUE(unknown.leftText.startsWith("9\t"));
    // A last line without a line end is a line; an empty file has none.
    const CAnnotateData unended
        = Annotate::BuildAnnotateData("$/x", {{1, 0, 0}, {2, -1, -1}}, {"a\n", "b"}, {});
    ASSERT_EQ(unended.blocks.size(), 2u);
    EXPECT_EQ(unended.blocks[1].firstLine, 1);
    EXPECT_TRUE(Annotate::BuildAnnotateData("$/x", {{3, -1, -1}}, {""}, {}).blocks.empty());
    EXPECT_EQ(Annotate::EntryOfVersion(History(), 2).actionCode, 8);
}

TEST(AnnotateWindow, ShowsOneRowPerLineOfAFileEndingInALineEnd)
{
    CDialogBlame window(nullptr);
    window.SetAnnotateData(Annotate::BuildAnnotateData(
        "$/A/f.c", {{1, 0, 0}, {2, 1, 1}, {1, -1, -1}}, {"a\n", "b\n", ""}, History()));
    window.show();
    EXPECT_EQ(window.LeftPane()->document()->blockCount(), 2 + 34 + 1);
    EXPECT_EQ(window.RightPane()->document()->blockCount(), 2 + 34 + 1);
    // Block 2 is the third row, just below "b", where the closing range of version 1 would show if
    // it were taken for a line.
    EXPECT_FALSE(window.LeftPane()->document()->findBlockByNumber(2).text().startsWith("1\t"))
        << "no version row below the last line";
}

TEST(AnnotateWindow, HighlightsBlocksShowsTooltipsAndFollowsTheRightPane)
{
    CHistoryEntryArray history = History();
    QString comment;
    for (int i = 0; i < 25; ++i)
        comment += QStringLiteral("<b>line %1</b>\n").arg(i);
    // Entry 0 is the version 2 check-in, whose block is hovered below. Its 25 lines exceed the
    // tooltip's limit of 20, and the tags show that the comment's text goes in unchanged.
    history[0].comment = comment;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1\n").arg(i);
    CDialogBlame window(nullptr);
    window.SetAnnotateData(
        Annotate::BuildAnnotateData("$/A/f.c", {{1, 0, 0}, {2, 1, 3}, {1, 4, 199}}, lines, history));
    // The height is kept small so that the 235 rows overflow the panes; without a scroll range the
    // value 50 set below would be cut down.
    window.resize(600, 300);
    window.show();

    EXPECT_EQ(window.windowTitle(), "Annotate $/A/f.c");
    EXPECT_EQ(window.HighlightedLines(), std::make_pair(int64_t(0), int64_t(0)))
        << "the first block at start";
    window.HighlightBlockAt(2);
    EXPECT_EQ(window.HighlightedLines(), std::make_pair(int64_t(1), int64_t(3)));
    // File lines end at index 199, so 210 lies among the 34 closing rows and belongs to no block.
    window.HighlightBlockAt(210);
    EXPECT_EQ(window.HighlightedLines(), std::make_pair(int64_t(1), int64_t(3))) << "closing lines keep it";

    const QString tip = window.TooltipAt(3);
    EXPECT_TRUE(tip.startsWith("Path: $/A/f.c\r\nVersion: 2\r\nUser: bob\r\nDate: "));
    // The tooltip counts lines from 1, so the block of indexes 1 to 3 reads 2-4.
    EXPECT_TRUE(tip.contains("\r\nLines: 2-4\r\nComment: <b>line 0</b>\n"));
    EXPECT_TRUE(tip.endsWith("<b>line 19</b>")) << "at most 20 lines of the comment";
    EXPECT_TRUE(window.TooltipAt(220).isEmpty());

    window.RightPane()->verticalScrollBar()->setValue(50);
    EXPECT_EQ(window.LeftPane()->verticalScrollBar()->value(), 50);
    // Without wrapping each line takes one row, which keeps equal scroll values on equal lines in
    // both panes.
    EXPECT_EQ(window.RightPane()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST(LoginLog, ListsNewestFirstWithClientNamesAndStatus)
{
    CLoginLogEntry older {"10.0.0.1", "a.example", 1, 100, 9};
    CLoginLogEntry newer {"10.0.0.2", "b.example", 0, 200, 10};
    CDialogLoginLog dialog(nullptr);
    // The older login is passed first, so the order checked below has to come from the dialog.
    // Client type 1 reads as Server Manager, while 0 and -1 both fall back to the GUI client;
    // status 9 is a success and 10 a failure.
    dialog.SetLogins(0, {older, newer});
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Windows GUI Client") << "an unknown client type";
    EXPECT_EQ(list->topLevelItem(0)->text(4), "Failed");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Server Manager");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "10.0.0.1");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "Successful");
    EXPECT_EQ(CDialogLoginLog::ClientTypeName(-1), "Windows GUI Client");

    // At its first size every time, address and status shows whole.
    dialog.show();
    int total = 0;
    for (int column = 0; column < list->columnCount(); ++column) {
        // The cast is needed because QTreeView makes sizeHintForColumn protected while its base
        // class has it public; the call is virtual and still reaches the tree's own version.
        EXPECT_GE(list->columnWidth(column), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column))
            << column;
        total += list->columnWidth(column);
    }
    EXPECT_LE(total, list->viewport()->width()) << "the window opens wide enough for every column";
}

} // namespace
