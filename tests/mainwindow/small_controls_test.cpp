/*
 * Drives five small controls of the main window the way a user would: by size, text and
 * synthesized mouse events. SendMouse delivers an event synchronously, so a test can check the
 * widget on the next line without running an event loop. Signals are collected by lambdas into
 * local vectors, which lets a test check how often a control reported and with what value. The
 * link tests hand the control a RecordingLauncher, so a click is noted there as a URL.
 */
#include "mainwindow/coloured_status_bar.h"
#include "mainwindow/link_labels.h"
#include "mainwindow/page_tab_ctrl.h"
#include "mainwindow/splitter_bar.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/support/widgets/markup_readings.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// The position is in the widget's own coordinates and is also mapped to the screen when the event
// is built. Left is passed as the event's button for moves too; buttons is the held state at that
// moment, so a release passes NoButton and a hover passes NoButton as well.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(position), widget->mapToGlobal(QPointF(position)), Qt::LeftButton,
        buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(PageTabCtrlTest, HoldsSixteenPagesAndReportsEachChangeOnce)
{
    CPageTabCtrl tabs;
    for (int i = 0; i < CPageTabCtrl::MaxPages; ++i)
        ASSERT_EQ(tabs.AddPage(QStringLiteral("Page %1").arg(i), new QWidget, 300 + i), 1);
    QWidget extra;
    EXPECT_EQ(tabs.AddPage(QStringLiteral("Seventeenth"), &extra, 400), 0);
    EXPECT_EQ(extra.parent(), nullptr) << "a refused page stays the caller's";
    EXPECT_EQ(tabs.PageCount(), 16);

    std::vector<int> reported;
    // Connected before CreatePages and show, so a signal sent while the pages are built or first
    // shown would land in reported and fail the emptiness check below.
    QObject::connect(&tabs, &CPageTabCtrl::PageChanged, [&](int index) { reported.push_back(index); });
    tabs.CreatePages();
    tabs.resize(400, 300);
    tabs.show();
    EXPECT_EQ(tabs.count(), 16);
    EXPECT_TRUE(tabs.widget(0)->isVisible());
    EXPECT_FALSE(tabs.widget(1)->isVisible());
    EXPECT_TRUE(reported.empty()) << "creating the pages is no change";

    tabs.ShowPage(3);
    // Showing the page that is already shown must stay silent, hence a single 3 in the list.
    tabs.ShowPage(3);
    EXPECT_EQ(reported, std::vector<int> {3});
    EXPECT_TRUE(tabs.widget(3)->isVisible());
    EXPECT_FALSE(tabs.widget(0)->isVisible());
}

TEST(SplitterBarTest, DropsWithinItsRangeAndReportsTheDistance)
{
    QWidget owner;
    owner.resize(600, 400);
    CSplitterBar bar(&owner);
    EXPECT_EQ(bar.SetOrientation(CSplitterBar::Vertical), 0);
    bar.setGeometry(298, 0, 4, 400); // centre 300
    bar.SetRange(100, 450);
    owner.show();
    std::vector<int> moves;
    QObject::connect(&bar, &CSplitterBar::Moved, [&](int delta) { moves.push_back(delta); });

    struct Drag
    {
        int toX; // in the parent
        int expectedDelta;
    };
    // Each drag starts where the one before ended, and drops are held to 100..450. From 300 to 700
    // stops at 450, a delta of 150; from 450 to -50 stops at 100, which is -350; from 100 to 250
    // is 150 again.
    for (const Drag drag : {Drag {700, 150}, Drag {-50, -350}, Drag {250, 150}}) {
        // QRect::center rounds down, as the right edge is left + width - 1: (298 + 301) / 2 is
        // 299, so one is added to get 300.
        const int start = bar.geometry().center().x() + 1;
        // x = 2 is half of the bar's width of 4, so the bar is held at its centre and the drop
        // point equals the new centre.
        SendMouse(&bar, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton);
        // The target is in the parent's coordinates, the event in the bar's. bar.x() is read again
        // for the release, so that position is right even if the bar has moved with the drag.
        SendMouse(&bar, QEvent::MouseMove, QPoint(drag.toX - bar.x(), 10), Qt::LeftButton);
        SendMouse(&bar, QEvent::MouseButtonRelease, QPoint(drag.toX - bar.x(), 10), Qt::NoButton);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back(), drag.expectedDelta) << "from " << start << " to " << drag.toX;
        EXPECT_EQ(bar.x() + bar.width() / 2, std::clamp(drag.toX, 100, 450));
    }

    // A report of 0 is expected rather than silence: without it, the last entry would still be the
    // 150 of the third drag.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(2, 10), Qt::LeftButton);
    SendMouse(&bar, QEvent::MouseButtonRelease, QPoint(2, 10), Qt::NoButton);
    EXPECT_EQ(moves.back(), 0) << "a click without moving";
}

TEST(SplitterBarTest, MoveWindowEdgeMovesOneEdge)
{
    QWidget owner;
    QWidget child(&owner);
    child.setGeometry(10, 10, 100, 50);
    // The number is a growth, not a position. Edge 1 moves the right side, 100 + 20 = 120 wide;
    // edge 2 moves the left side out by 5, so x goes from 10 to 5 and the right side stays at 130.
    // Edge 3 changes nothing.
    MoveWindowEdge(&child, 20, 1);
    EXPECT_EQ(child.geometry(), QRect(10, 10, 120, 50));
    MoveWindowEdge(&child, 5, 2);
    EXPECT_EQ(child.geometry(), QRect(5, 10, 125, 50));
    MoveWindowEdge(&child, 5, 3);
    EXPECT_EQ(child.geometry(), QRect(5, 10, 125, 50));
}

TEST(TipStaticTest, ShowsATipOnlyWhenTheTextIsCutOff)
{
    CTipStatic label;
    label.resize(120, 20);
    label.show();
    label.SetText(QStringLiteral("short"));
    EXPECT_TRUE(label.toolTip().isEmpty());
    const QString path
        = QStringLiteral("/home/alice/projects/website/images/very/deep/folder/R&D ") + markup::HostileName;
    label.SetText(path);
    // The tip is compared as the reader would see it, so its raw text may be escaped; the & and
    // the name at the end of the path must come out unchanged.
    EXPECT_EQ(markup::ShownText(label.toolTip()).trimmed(), path);
    // Widening alone must drop the tip, with no new SetText.
    label.resize(2000, 20);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(HyperLinkStaticTest, GrowsToItsTextOpensItsTargetAndStaysVisited)
{
    QWidget owner;
    RecordingLauncher launcher;
    CHyperLinkStatic link(QStringLiteral("Read about connecting"), QStringLiteral("https://example.org/help"),
        QStringLiteral("Open the help page"), &owner);
    link.SetLauncher(&launcher);
    link.setGeometry(7, 9, 10, 5);
    owner.show();
    // The link was given 10 by 5, too small for its text. By the time this hover is handled it
    // must have grown without moving from (7, 9).
    SendMouse(&link, QEvent::MouseMove, QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(link.pos(), QPoint(7, 9));
    EXPECT_GE(link.width(), link.fontMetrics().horizontalAdvance(link.text()));

    SendMouse(&link, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], QUrl(QStringLiteral("https://example.org/help")));
    // The pointer leaves first, so the colour read below is that of a link no longer hovered over.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), CHyperLinkStatic::VisitedColour());
}

TEST(HyperLinkStaticTest, InHelpModeAClickAsksForTheTopic)
{
    RecordingLauncher launcher;
    CHyperLinkStatic link(
        QStringLiteral("Help"), QStringLiteral("https://example.org"), QStringLiteral("tip"));
    link.SetLauncher(&launcher);
    link.SetHelpTopic(1, 377);
    std::vector<int> topics;
    QObject::connect(
        &link, &CHyperLinkStatic::HelpTopicRequested, [&](int topic) { topics.push_back(topic); });
    link.show();
    // The same press that opens the target in the test above must here emit the topic, and the
    // launcher must get nothing.
    SendMouse(&link, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
    EXPECT_EQ(topics, std::vector<int> {377});
    EXPECT_TRUE(launcher.opened.empty());
}

TEST(ColouredStatusBarTest, PanesAreColouredByPosition)
{
    CMyStatusBar bar;
    bar.SetPanes({"compare", "to", "same", "other", "more"}, {0, 80});
    // Colours go by position, and from the fourth pane on the text is black. The loop indexes this
    // list by PaneCount, so it needs an entry for each text given to SetPanes.
    const QColor expected[] = {{0, 0, 255}, {255, 0, 0}, {0, 155, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < bar.PaneCount(); ++i) {
        // The panes are looked up by object name, pane0 onwards, so those names must stay as they
        // are.
        auto* pane = bar.findChild<QLabel*>(QStringLiteral("pane%1").arg(i));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->palette().color(QPalette::WindowText), expected[i]) << i;
    }
    bar.SetPaneText(1, QStringLiteral("changed"));
    EXPECT_EQ(bar.PaneText(1), QStringLiteral("changed"));
}

} // namespace
