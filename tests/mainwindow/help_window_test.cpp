#include "mainwindow/help_pages.h"
#include "mainwindow/help_pages_service.h"
#include "mainwindow/help_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

void PressReturn(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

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

    help.ShowHelpTopic(99999);
    EXPECT_EQ(PageOf(*window), QStringLiteral("contents.html"));

    window->hide();
    help.ShowIndex();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PageOf(*window), QStringLiteral("index.html"));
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
    int shown = 0;
    for (int row = 0; row < index->count(); ++row)
        shown += index->item(row)->isHidden() ? 0 : 1;
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, index->count());
    PressReturn(filter);
    EXPECT_EQ(PageOf(window), QStringLiteral("topic304.html"));

    auto* words = window.findChild<QLineEdit*>(QStringLiteral("helpSearchText"));
    auto* results = window.findChild<QListWidget*>(QStringLiteral("helpSearchResults"));
    words->setText(QStringLiteral("shelveset"));
    PressReturn(words);
    ASSERT_GE(results->count(), 2);
    results->itemClicked(results->item(0));
    EXPECT_TRUE(PageOf(window).startsWith(QStringLiteral("topic")));

    words->setText(QStringLiteral("zebra"));
    PressReturn(words);
    ASSERT_EQ(results->count(), 1) << "says that nothing was found";
    const QString before = PageOf(window);
    results->itemClicked(results->item(0));
    EXPECT_EQ(PageOf(window), before);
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
    help.Window()->close();
    dialog.close();
    help.ShowContents();
    EXPECT_EQ(help.Window()->windowModality(), Qt::NonModal);
}

} // namespace
