#include "dialogs/progress/command_status_dialog.h"

#include "connection/cancelable.h"
#include "operations/progress_runner.h"
#include "tests/connection/session_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class CommandStatusDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        m_dialog = std::make_unique<CDialogCommandStatus>(m_cancel, nullptr);
    }

    // Runs the dialog's modal loop; step runs inside it once the window is shown.
    void RunModalWith(const std::function<void()>& step)
    {
        QTimer::singleShot(0, m_dialog.get(), [&] {
            EXPECT_TRUE(m_dialog->IsShown());
            step();
        });
        // A safety net, so that a dialog which fails to close ends the test instead of hanging it.
        auto ended = std::make_shared<bool>(false);
        QTimer::singleShot(5000, m_dialog.get(), [this, ended] {
            if (!*ended) {
                ADD_FAILURE() << "the dialog did not close";
                m_dialog->CommandDone();
            }
        });
        m_dialog->RunModal();
        *ended = true;
    }

    void PressKey(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &press);
    }

    QPlainTextEdit* Status() { return m_dialog->findChild<QPlainTextEdit*>(QStringLiteral("c1412")); }
    QProgressBar* Progress() { return m_dialog->findChild<QProgressBar*>(QStringLiteral("c1278")); }
    QPushButton* Cancel() { return m_dialog->findChild<QPushButton*>(QStringLiteral("c1135")); }

    CCancelable m_cancel;
    std::unique_ptr<CDialogCommandStatus> m_dialog;
};

TEST_F(CommandStatusDialogTest, TitleAndControls)
{
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Vortelian Brimvault Keystead Command Status"));
    ASSERT_NE(Status(), nullptr);
    ASSERT_NE(Progress(), nullptr);
    ASSERT_NE(Cancel(), nullptr);
    EXPECT_TRUE(Status()->isReadOnly());
    EXPECT_EQ(Cancel()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(Cancel()->isDefault());
    EXPECT_FALSE(m_dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(Progress()->minimum(), 0);
    EXPECT_EQ(Progress()->maximum(), 100);
}

TEST_F(CommandStatusDialogTest, ShowsTheLatestLineAsPlainTextAndTheBarFromTheFirstProgress)
{
    RunModalWith([&] {
        EXPECT_FALSE(Progress()->isVisible());
        m_dialog->ShowStatusLine(QStringLiteral("Getting $/a ... : <b>failed</b>"), 0);
        m_dialog->ShowStatusLine(QStringLiteral("Get files completed"), 1);
        EXPECT_EQ(Status()->toPlainText(), QStringLiteral("Get files completed"));
        m_dialog->ShowStatusLine(QStringLiteral("<b>x</b>"), 0);
        EXPECT_EQ(Status()->toPlainText(), QStringLiteral("<b>x</b>"));
        m_dialog->ShowProgress(40);
        EXPECT_TRUE(Progress()->isVisible());
        EXPECT_EQ(Progress()->value(), 40);
        m_dialog->ShowProgress(0);
        EXPECT_FALSE(Progress()->isVisible());
        m_dialog->CommandDone();
    });
    EXPECT_FALSE(m_dialog->isVisible());
}

TEST_F(CommandStatusDialogTest, OnlyTheEndOfTheOperationClosesIt)
{
    RunModalWith([&] {
        PressKey(Qt::Key_Escape);
        m_dialog->close();
        m_dialog->reject();
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_FALSE(m_cancel.IsCanceled());

        // Enter presses the default Cancel: the flag is set and the window stays.
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(m_cancel.IsCanceled());
        m_cancel.ClearCancel();
        Cancel()->click();
        EXPECT_TRUE(m_cancel.IsCanceled());
        EXPECT_TRUE(m_dialog->isVisible());
        m_dialog->CommandDone();
    });
    EXPECT_FALSE(m_dialog->isVisible());
}

// The runner with the real window, against the loopback server.
class CommandStatusRunnerTest : public BasicSessionFixture<CInteractiveSession>
{
protected:
    void SetUp() override { BasicSessionFixture<CInteractiveSession>::SetUp(); }
};

class Output : public IOutputWindow
{
public:
    void WriteOutput(const QString& text, int kind) override { lines.emplace_back(text, kind); }
    std::vector<std::pair<QString, int>> lines;
};

TEST_F(CommandStatusRunnerTest, ConnectAndLoginRunBehindTheWindow)
{
    StartServer(Protocol::Plain);
    Output output;
    CProgressRunner runner(Session(), CDialogCommandStatus::Factory(), &output);
    int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0;
    QString id1, id2, message;
    const int noCaFile = 0;
    ASSERT_EQ(runner.Connect(QStringLiteral("127.0.0.1"), Port(), mode, v11, v13, keyRequired, id1, id2,
                  cancelled, message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile),
        0)
        << message.toStdString();
    int firstLogin = 0;
    int16_t days = 0;
    CRepositoryInfoArray repositories;
    EXPECT_EQ(runner.Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), firstLogin, days,
                  repositories, cancelled, message),
        0);
    ASSERT_EQ(output.lines.size(), 4u);
    EXPECT_EQ(output.lines[2].first, QStringLiteral("Logging in ..."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
