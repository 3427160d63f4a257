/*
 * Drives the help window by key presses, mouse clicks and direct calls, and judges the result
 * mainly by the file name of the page that ends up current. Two tests build a CHelpWindow
 * themselves; the others go through CHelpPagesService, which makes its window on the first request
 * and reuses it afterwards. The window's inner widgets are reached by object name, so renaming one
 * of them breaks the lookups here. Where a dialog takes part, it is shown before help is asked
 * for, because the state at the time of the request decides how the help window is shown.
 */
#include "mainwindow/help_pages.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/help_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Sends the key straight to the widget and returns after it has been handled, so the caller can
// check the new page at once. The widget needs neither focus nor an active window, which suits
// tests that do not wait for activation.
void PressReturn(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Keeps just the last part of the page's address, so the expected names hold wherever the help
// pages are stored.
QString PageOf(const CHelpWindow& window)
{
    return window.CurrentPage().fileName();
}

TEST(HelpWindowTest, EveryHelpRequestOpensTheWindowAtItsPage)
{
    CHelpPagesService help;
    EXPECT_EQ(help.Window(), nullptr) << "made on first use";

    help.ShowHelpTopic(308);
    CHelpWindow* window = help.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PageOf(*window), QStringLiteral("topic308.html"));
    EXPECT_FALSE(window->Browser()->toPlainText().isEmpty());

    // No page carries this topic number, so the request has to end at the contents page instead of
    // leaving the window as it was.
    help.ShowHelpTopic(99999);
    EXPECT_EQ(PageOf(*window), QStringLiteral("contents.html"));

    // A hidden window must be shown again by the next request. The same pointer is used
    // afterwards, so hiding must not destroy the window.
    window->hide();
    help.ShowIndex();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PageOf(*window), QStringLiteral("index.html"));
    // The Index tab is at position 0 and the Search tab at position 1; the tab clicks in a later
    // test rely on the same order.
    EXPECT_EQ(window->findChild<QTabWidget*>(QStringLiteral("helpTabs"))->currentIndex(), 0);

    help.ShowSearch();
    EXPECT_EQ(window->findChild<QTabWidget*>(QStringLiteral("helpTabs"))->currentIndex(), 1);

    help.ShowContents();
    EXPECT_EQ(PageOf(*window), QStringLiteral("contents.html"));
    EXPECT_EQ(help.Window(), window) << "one window for the run";
}

TEST(HelpWindowTest, BackForwardIndexAndSearchNavigate)
{
    CHelpWindow window;
    window.ShowPage(HelpPages::TopicUrl(160));
    // Two pages give the history 160, 304. Back therefore leads to 160, and having gone back is
    // what gives Forward a page to return to.
    window.ShowPage(HelpPages::TopicUrl(304));
    auto* back = window.findChild<QAction*>(QStringLiteral("helpBack"));
    auto* forward = window.findChild<QAction*>(QStringLiteral("helpForward"));
    ASSERT_TRUE(back && forward);
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(PageOf(window), QStringLiteral("topic160.html"));
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_EQ(PageOf(window), QStringLiteral("topic304.html"));

    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("helpIndexFilter"));
    auto* index = window.findChild<QListWidget*>(QStringLiteral("helpIndex"));
    filter->setText(QStringLiteral("Change Pass"));
    // The filter hides rows and leaves them in the list, so count() stays the total and the
    // matches have to be counted by their hidden flag.
    int shown = 0;
    for (int row = 0; row < index->count(); ++row)
        shown += index->item(row)->isHidden() ? 0 : 1;
    // The two bounds belong together: one row or more shows that the text matched, and fewer than
    // all shows that something was filtered out.
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, index->count());
    PressReturn(filter);
    EXPECT_EQ(PageOf(window), QStringLiteral("topic304.html"));

    auto* words = window.findChild<QLineEdit*>(QStringLiteral("helpSearchText"));
    auto* results = window.findChild<QListWidget*>(QStringLiteral("helpSearchResults"));
    words->setText(QStringLiteral("shelveset"));
    PressReturn(words);
    // A search without a match also fills one row, with a notice, so two rows or more prove that
    // there are real results.
    ASSERT_GE(results->count(), 2);
    // Emitting the signal directly runs what is connected to it without needing row positions on
    // the screen.
    results->itemClicked(results->item(0));
    EXPECT_TRUE(PageOf(window).startsWith(QStringLiteral("topic")));

    words->setText(QStringLiteral("zebra"));
    PressReturn(words);
    ASSERT_EQ(results->count(), 1) << "says that nothing was found";
    // The notice row leads nowhere, so the page before the click has to be the page after it.
    const QString before = PageOf(window);
    results->itemClicked(results->item(0));
    EXPECT_EQ(PageOf(window), before);
}

// A tab chosen with the mouse takes what is typed next: the Search tab in its words box, the Index tab in
// its keyword box.
TEST(HelpWindowTest, ClickingATabPutsTheCursorInItsBox)
{
    CHelpWindow window;
    window.ShowPage(HelpPages::TopicUrl(160));
    // Keyboard focus takes effect in an active window. Without this wait focusWidget() could be
    // null when the keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts in the browser, so text that arrives in a box shows that the click on the tab
    // moved it there.
    window.Browser()->setFocus(Qt::MouseFocusReason);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("helpTabs"));
    auto* words = window.findChild<QLineEdit*>(QStringLiteral("helpSearchText"));
    auto* keyword = window.findChild<QLineEdit*>(QStringLiteral("helpIndexFilter"));
    QTabBar* bar = tabs->tabBar();

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    // The keys go to whichever widget has focus, not to the box by name; checking the box's text
    // is thus a check of the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("shelve"));
    EXPECT_EQ(words->text(), QStringLiteral("shelve"));

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(tabs->currentIndex(), 0);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("label"));
    EXPECT_EQ(keyword->text(), QStringLiteral("label"));
}

TEST(HelpWindowTest, HelpAskedFromAModalDialogCanBeUsed)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    CHelpPagesService help;
    help.ShowHelpTopic(304);
    EXPECT_EQ(help.Window()->windowModality(), Qt::ApplicationModal)
        << "a plain window would get no input while the dialog runs";
    // Help is closed before the next request because Qt applies a changed modality when a window
    // is shown, not while it is visible. The second request finds no modal dialog, so the same
    // window comes back non-modal.
    help.Window()->close();
    dialog.close();
    help.ShowContents();
    EXPECT_EQ(help.Window()->windowModality(), Qt::NonModal);
}

// Help asked from a dialog stays in front of it, modal, while the user walks its Index and Search; it
// opens inside the screen, and Escape and its Close button end it.
TEST(HelpWindowTest, HelpFromADialogStaysInFrontThroughIndexAndSearchChoices)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    const QRect room = dialog.screen()->availableGeometry();
    // The dialog ends about 20 pixels from the right and bottom edges, so a help window placed by
    // the dialog's position would stick out of the screen unless it is moved back in.
    dialog.setGeometry(room.right() - 200, room.bottom() - 120, 180, 100);
    dialog.show();
    CHelpPagesService help;
    help.ShowIndex();
    CHelpWindow* window = help.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(room.contains(window->geometry())) << "opened partly off the screen";
    // The native window exists once the widget has been shown. Its transient parent is what tells
    // the window system to keep help above the dialog.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), dialog.windowHandle());

    auto* index = window->findChild<QListWidget*>(QStringLiteral("helpIndex"));
    ASSERT_GT(index->count(), 3);
    // The row must be scrolled into view first, or its rectangle could lie outside the viewport
    // and the click would miss it. Item views take mouse input on the viewport, not on the list
    // widget itself.
    index->scrollToItem(index->item(3));
    QTest::mouseClick(index->viewport(), Qt::LeftButton, {}, index->visualItemRect(index->item(3)).center());
    EXPECT_TRUE(PageOf(*window).startsWith(QStringLiteral("topic")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), window) << "sent behind the dialog";

    auto* words = window->findChild<QLineEdit*>(QStringLiteral("helpSearchText"));
    window->ShowSearchTab();
    QTest::keyClicks(words, QStringLiteral("shelveset"));
    QTest::keyClick(words, Qt::Key_Return);
    auto* results = window->findChild<QListWidget*>(QStringLiteral("helpSearchResults"));
    ASSERT_GE(results->count(), 1);
    QTest::mouseClick(
        results->viewport(), Qt::LeftButton, {}, results->visualItemRect(results->item(0)).center());
    EXPECT_EQ(QApplication::activeModalWidget(), window);

    // The key goes to the browser, not to the window, so Escape has to work while a child widget
    // has the input. Afterwards the dialog must be the active modal widget again.
    QTest::keyClick(window->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Escape closes help";
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);

    // The window pointer from the first request is still used here: closing with Escape hides the
    // window and the next request shows it again.
    help.ShowHelpTopic(308);
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    auto* close = window->findChild<QPushButton*>(QStringLiteral("helpClose"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    dialog.close();
}

} // namespace
