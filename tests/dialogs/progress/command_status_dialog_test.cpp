#include "dialogs/progress/command_status_dialog.h"

#include "connection/cancelable.h"
#include "mainwindow/output_pane.h"
#include "operations/progress_runner.h"
#include "tests/connection/session_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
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
        m_dialog->close();
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_FALSE(m_cancel.IsCanceled());

        // Escape and Enter press Cancel, as the button itself: the flag is set and the window stays.
        for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(key);
            m_cancel.ClearCancel();
            PressKey(key);
            EXPECT_TRUE(m_cancel.IsCanceled());
            EXPECT_TRUE(m_dialog->isVisible());
        }
        m_cancel.ClearCancel();
        Cancel()->click();
        EXPECT_TRUE(m_cancel.IsCanceled());
        EXPECT_TRUE(m_dialog->isVisible());
        m_dialog->CommandDone();
    });
    EXPECT_FALSE(m_dialog->isVisible());
}

// Escape typed where the focus is, as the user presses it while a long get runs, asks the operation to
// stop; the window stays until the operation has ended.
TEST_F(CommandStatusDialogTest, EscapeTypedWhileTheOperationRunsPressesCancel)
{
    RunModalWith([&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(m_cancel.IsCanceled()) << "Escape did not press Cancel";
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

// The real window, which the pump may feed only once the operation has posted all its lines, so that
// they all come in one pass. Records how often the pump showed a line and the text shown at the end.
class WindowAfterPosting : public ICommandStatusView
{
public:
    struct Record
    {
        int linesShown = 0;
        QString textAtEnd;
    };

    WindowAfterPosting(CCancelable& session, const std::atomic<bool>& posted, Record& record)
        : m_window(session, nullptr)
        , m_posted(posted)
        , m_record(record)
    { }
    bool IsShown() const override { return m_posted && m_window.IsShown(); }
    QObject* PromptParent() override { return m_window.PromptParent(); }
    void ShowStatusLine(const QString& text, int kind) override
    {
        ++m_record.linesShown;
        m_window.ShowStatusLine(text, kind);
    }
    void ShowProgress(int percent) override { m_window.ShowProgress(percent); }
    void CommandDone() override
    {
        m_record.textAtEnd = m_window.findChild<QPlainTextEdit*>(QStringLiteral("c1412"))->toPlainText();
        m_window.CommandDone();
    }
    void RunModal() override { m_window.RunModal(); }

private:
    CDialogCommandStatus m_window;
    const std::atomic<bool>& m_posted;
    Record& m_record;
};

// A get of many files posts thousands of lines between two passes of the pump: the Output pane takes
// them in one edit and keeps exactly its limit of the newest, in order; the window shows the last.
TEST_F(CommandStatusRunnerTest, ManyLinesOfOnePassReachThePaneInOneEditAndTheWindowShowsTheLast)
{
    CKVRichEditView pane;
    pane.SetLineLimitReader([] { return 500; });
    pane.resize(600, 300);
    pane.show();
    int edits = 0;
    QObject::connect(pane.Control()->document(), &QTextDocument::contentsChange, [&] { ++edits; });

    std::atomic<bool> posted = false;
    WindowAfterPosting::Record record;
    CProgressRunner runner(
        Session(),
        [&](CProgressRunner& r) {
            return std::make_unique<WindowAfterPosting>(r.GetSession(), posted, record);
        },
        &pane);
    constexpr int count = 1200;
    const auto line = [](int i) { return QStringLiteral("Getting $/p/file%1.txt").arg(i); };
    const int result = runner.Run([&](COperationClient& s) {
        for (int i = 1; i <= count; ++i)
            s.OutputStatusLine(line(i), 1);
        posted = true;
        return 0;
    });
    EXPECT_EQ(result, 0);

    QStringList kept;
    for (QTextBlock block = pane.Control()->document()->begin(); block.isValid(); block = block.next())
        kept << block.text();
    QStringList newest;
    for (int i = count - 500 + 1; i <= count; ++i)
        newest << line(i);
    EXPECT_EQ(kept, newest);
    // One edit for the lines and one for dropping the oldest, not one or two per line.
    EXPECT_LE(edits, 2);
    EXPECT_EQ(record.linesShown, 1);
    EXPECT_EQ(record.textAtEnd, line(count));
}

} // namespace
