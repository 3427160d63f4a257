/*
 * Shows real message boxes through CQtMessageService and answers them from code. ShowAndAnswer
 * queues a timer and then makes the blocking call; the timer fires inside the box's own event
 * loop, where it inspects the box and clicks a button, and the call returns that button's result.
 */
#include "mainwindow/qt_ui_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `inspect` on the message box once it is up, then presses `press` in it.
int ShowAndAnswer(
    unsigned style, QMessageBox::StandardButton press, const std::function<void(QMessageBox&)>& inspect)
{
    // Has to be queued before the call that blocks. The captured references stay valid because
    // this function is still waiting when the timer fires.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(*box);
        // The style must offer this button, since button() gives null for one the box does not
        // have.
        box->button(press)->click();
    });
    CQtMessageService service;
    // The tags in the text would show as bold type if the box were left to detect rich text.
    return service.ShowMessageBox(nullptr, QString(), QStringLiteral("Delete <b>local</b> file?"), style, -1);
}

TEST(QtMessageServiceTest, ShowsTheProductCaptionButtonsIconAndDefault)
{
    // The second of Yes and No is the default, so pressing Yes proves that the answer comes from
    // the click.
    const int answer = ShowAndAnswer(
        MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2,
        QMessageBox::Yes, [](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Vortelian Brimvault Keystead"));
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
        });
    EXPECT_EQ(answer, MessageBoxResult::Yes);
}

TEST(QtMessageServiceTest, MapsEveryButtonBack)
{
    struct Case
    {
        unsigned style;
        QMessageBox::StandardButton press;
        int expected;
    };
    const Case cases[] = {
        {MessageBoxStyle::Ok | MessageBoxStyle::IconError, QMessageBox::Ok, MessageBoxResult::Ok},
        {MessageBoxStyle::OkCancel, QMessageBox::Cancel, MessageBoxResult::Cancel},
        {MessageBoxStyle::YesNoCancel | MessageBoxStyle::IconWarning, QMessageBox::No, MessageBoxResult::No},
        {MessageBoxStyle::YesNoCancel, QMessageBox::Cancel, MessageBoxResult::Cancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowAndAnswer(c.style, c.press, [](QMessageBox&) {}), c.expected) << c.style;
}

} // namespace
