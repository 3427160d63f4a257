/*
 * Drives the output view through its write calls and reads the result back from its text document,
 * where one block is one written line. The fixture supplies the line limit through a callback and
 * counts how often the view asks for it. The view keeps the answer until InvalidateLineLimit, so a
 * test that changes the limit after the first write must call that before the new value counts.
 * Lines can come singly, as a batch or from another thread, and the tests hold these routes to the
 * same text and order.
 */
#include "mainwindow/output_pane.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

class OutputPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reads m_limit at call time, so a test sets the limit by assigning the field, and
        // m_optionReads shows whether the view asked again or used its kept value.
        m_view.SetLineLimitReader([this] {
            ++m_optionReads;
            return m_limit;
        });
    }

    // Goes by blocks and not by splitting the plain text, so a line break inside one written line
    // does not count as a new line.
    QStringList Lines()
    {
        QStringList lines;
        for (QTextBlock block = Document()->begin(); block.isValid(); block = block.next())
            lines << block.text();
        return lines;
    }
    QTextDocument* Document() { return m_view.Control()->document(); }
    void WriteNumbered(int count)
    {
        for (int i = 1; i <= count; ++i)
            m_view.WriteOutput(QStringLiteral("line %1").arg(i), 1);
    }

    int m_limit = 500;
    int m_optionReads = 0;
    // Declared last and so destroyed first: the reader given to it in SetUp refers to the two
    // fields above.
    CKVRichEditView m_view;
};

TEST_F(OutputPaneTest, KeepsTheLastLinesUpToTheLimit)
{
    struct Case
    {
        int limit, written;
        QStringList expected;
    };
    const Case cases[] = {
        {3, 5, {"line 3", "line 4", "line 5"}},
        {3, 2, {"line 1", "line 2"}},
        {500, 3, {"line 1", "line 2", "line 3"}},
    };
    for (const Case& c : cases) {
        m_limit = c.limit;
        // The view still holds the previous case's limit, and Clear removes its lines so that they
        // don't count toward this one.
        m_view.InvalidateLineLimit();
        m_view.Clear();
        WriteNumbered(c.written);
        EXPECT_EQ(Lines(), c.expected) << "limit " << c.limit;
    }
    m_limit = 500;
    m_view.InvalidateLineLimit();
    m_view.Clear();
    WriteNumbered(620);
    EXPECT_EQ(Document()->blockCount(), 500);
    EXPECT_EQ(Lines().front(), QStringLiteral("line 121"));
    EXPECT_EQ(Lines().back(), QStringLiteral("line 620"));
}

TEST_F(OutputPaneTest, LimitZeroKeepsThePaneEmpty)
{
    WriteNumbered(2);
    m_limit = 0;
    m_view.InvalidateLineLimit();
    // Two lines are already shown when the limit drops to zero; this write has to remove them as
    // well as leave out its own text.
    m_view.WriteOutput(QStringLiteral("gone"), 1);
    EXPECT_TRUE(m_view.Control()->toPlainText().isEmpty());
    // Kind 0 is an error line, and even that leaves no text behind.
    m_view.WriteOutput(QStringLiteral("gone too"), 0);
    EXPECT_TRUE(m_view.Control()->toPlainText().isEmpty());
}

TEST_F(OutputPaneTest, ShowsTextLiterallyAndDropsCarriageReturns)
{
    m_view.WriteOutput(QStringLiteral("{ } \\ \\par <b>bold</b> &amp;"), 1);
    m_view.WriteOutput(QStringLiteral("half\r way\r\n"), 1);
    m_view.WriteOutput(QStringLiteral("文件 \U0001D49C"), 1);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("{ } \\ \\par <b>bold</b> &amp;"));
    // Both carriage returns vanish, and the newline stays inside the block as a line separator. A
    // real block break here would give four blocks instead of three and shift the next line's
    // index.
    EXPECT_EQ(lines[1], QStringLiteral("half way") + QChar(QChar::LineSeparator));
    EXPECT_EQ(lines[2], QStringLiteral("文件 \U0001D49C"));
}

TEST_F(OutputPaneTest, ErrorLinesAreRedAndAskForThePane)
{
    int raised = 0;
    QObject::connect(&m_view, &CKVRichEditView::ErrorLineWritten, [&] { ++raised; });
    m_view.WriteOutput(QStringLiteral("fine"), 1);
    m_view.WriteOutput(QStringLiteral("failed"), 0);
    EXPECT_EQ(raised, 1);
    const QTextBlock first = Document()->begin();
    // The colour is read from the first text fragment of the block, so it is the format the
    // characters really carry.
    EXPECT_EQ(
        first.begin().fragment().charFormat().foreground().color(), COutputRichEditCtrl::NormalColour());
    EXPECT_EQ(first.next().begin().fragment().charFormat().foreground().color(),
        COutputRichEditCtrl::ErrorColour());
}

TEST_F(OutputPaneTest, TheFirstLineAfterClearHasNoEmptyLineAbove)
{
    WriteNumbered(2);
    m_view.Clear();
    // An emptied QTextDocument still has one empty block. The first line must go into it; opening
    // a new block would put a blank line on top.
    m_view.WriteOutput(QStringLiteral("after"), 1);
    EXPECT_EQ(m_view.Control()->toPlainText(), QStringLiteral("after"));
}

TEST_F(OutputPaneTest, ReadsTheLimitOnceUntilTheOptionsChange)
{
    WriteNumbered(50);
    EXPECT_EQ(m_optionReads, 1);
    m_limit = 2;
    WriteNumbered(1);
    // The limit is already 2 here, but the kept value of 500 still rules: 50 + 1 lines stay.
    EXPECT_EQ(Document()->blockCount(), 51); // not re-read yet
    m_view.InvalidateLineLimit();
    WriteNumbered(1);
    EXPECT_EQ(m_optionReads, 2);
    // One write after the re-read trims 52 lines to 2 at once, not one line per write.
    EXPECT_EQ(Document()->blockCount(), 2);
}

TEST_F(OutputPaneTest, TheSelectionStaysOnItsTextWhenOldLinesGo)
{
    m_limit = 3;
    WriteNumbered(3);
    QTextCursor selection(Document()->findBlockByNumber(2));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_view.Control()->setTextCursor(selection);
    m_view.WriteOutput(QStringLiteral("line 4"), 1);
    EXPECT_EQ(m_view.Control()->textCursor().selectedText(), QStringLiteral("line 3"));
}

TEST_F(OutputPaneTest, LinesWrittenAfterTheCaretAreNotSelected)
{
    m_limit = 500;
    WriteNumbered(3);
    m_view.Control()->moveCursor(QTextCursor::End);
    // The caret stands at the very end, exactly where new text goes in. A caret or anchor carried
    // along by the insertion would change this position or select the new lines.
    const int caret = m_view.Control()->textCursor().position();
    WriteNumbered(2);
    EXPECT_FALSE(m_view.Control()->textCursor().hasSelection());
    EXPECT_EQ(m_view.Control()->textCursor().position(), caret);
}

// The pump hands the pane all lines of a pass at once: the pane shows what it would show had they
// come one by one (text, colours, limit, the first line after Clear), and an error line among them
// brings the pane up once.
TEST_F(OutputPaneTest, ABatchShowsWhatItsLinesWrittenOneByOneShow)
{
    struct Case
    {
        int limit, lines, batch;
    };
    // The cases cover a last batch that is short (10 lines by 4 gives 4, 4 and 2), a batch larger
    // than the limit (12 lines into 5), and a limit crossed in the middle of a long run (300, 300
    // and 20 against 500).
    const Case cases[] = {{3, 10, 4}, {3, 2, 2}, {5, 12, 12}, {500, 620, 300}, {1, 7, 3}};
    // Joins each block's text with its colour name, so one list comparison covers content, order
    // and colour.
    const auto colours = [](QTextDocument* document) {
        QStringList shown;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            shown << block.text() + u' ' + block.begin().fragment().charFormat().foreground().color().name();
        return shown;
    };
    for (const Case& c : cases) {
        CKVRichEditView byLine;
        byLine.SetLineLimitReader([&] { return c.limit; });
        m_limit = c.limit;
        m_view.InvalidateLineLimit();
        m_view.Clear();
        int raised = 0;
        int batchesWithErrors = 0;
        const QMetaObject::Connection raise
            = QObject::connect(&m_view, &CKVRichEditView::ErrorLineWritten, [&] { ++raised; });
        CStatusLineArray batch;
        for (int i = 1; i <= c.lines; ++i) {
            const CStatusLine line {QStringLiteral("line %1").arg(i), i % 4 == 0 ? 0 : 1};
            byLine.WriteOutput(line.text, line.kind);
            batch.push_back(line);
            // The second condition sends the remainder when the line count is not a multiple of
            // the batch size.
            if (static_cast<int>(batch.size()) == c.batch || i == c.lines) {
                batchesWithErrors += std::any_of(
                    batch.begin(), batch.end(), [](const CStatusLine& l) { return l.kind == 0; });
                m_view.WriteOutputLines(batch);
                batch.clear();
            }
        }
        // The lambda refers to this round's counter, while m_view lives on into the next round.
        QObject::disconnect(raise);
        EXPECT_EQ(colours(Document()), colours(byLine.Control()->document())) << "limit " << c.limit;
        EXPECT_EQ(raised, batchesWithErrors) << "limit " << c.limit;
    }
}

TEST_F(OutputPaneTest, LinesFromOtherThreadsArriveInOrder)
{
    std::thread worker([this] {
        for (int i = 1; i <= 20; ++i)
            m_view.WriteOutput(QStringLiteral("line %1").arg(i), 1);
    });
    worker.join();
    // The worker has finished, yet nothing is shown: lines written off the view's thread wait
    // until this thread processes its events. Only then is the document touched.
    EXPECT_TRUE(m_view.Control()->toPlainText().isEmpty());
    QCoreApplication::processEvents();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.front(), QStringLiteral("line 1"));
    EXPECT_EQ(lines.back(), QStringLiteral("line 20"));
}

} // namespace
