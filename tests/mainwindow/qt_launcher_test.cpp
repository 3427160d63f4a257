/*
 * Checks what CQtLauncher tells the user after the desktop opener has failed or succeeded, with a
 * shell script named xdg-open in the opener's place. The fixture points PATH at a temporary folder
 * and installs a message service that only records. A test writes the script with InstallOpener,
 * calls OpenUrl, and waits with WaitForOpener before it looks at the recorded argument and
 * messages. The script has to be installed before OpenUrl, since the folder holds no opener until
 * then.
 */
#include "foundation/message_service.h"
#include "mainwindow/qt_ui_services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Answers Ok at once and keeps the text, so no box opens and blocks the test.
class RecordingMessages : public IMessageService
{
public:
    int ShowMessageBox(QObject*, const QString&, const QString& text, unsigned, int) override
    {
        texts.append(text);
        return MessageBoxResult::Ok;
    }
    QStringList texts;
};

// A stand-in desktop opener on PATH that records its argument and ends with the given exit code
// after writing a line to its error output.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
        // PATH is replaced, not extended, so an opener installed on the machine cannot be found.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        SetMessageService(&m_messages);
        // The space in the name shows whether the path reaches the opener as one argument.
        m_file = m_dir.filePath(QStringLiteral("notes file.xyz"));
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // The service is registered by pointer, so it is withdrawn before m_messages is destroyed.
        SetMessageService(nullptr);
        qputenv("PATH", m_savedPath);
    }

    void InstallOpener(int exitCode)
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The argument is recorded without a line end, so the file's whole content can be compared
        // with the path. Only %1 and %2 are filled in; the %s is left for the shell's printf.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\necho \"xdg-open: no method available "
                           "for opening '$1'\" >&2\nexit %2\n")
                .arg(RecordPath())
                .arg(exitCode)
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString RecordPath() const { return m_dir.filePath(QStringLiteral("opened")); }

    // Until the opener has run and its answer has been handled.
    void WaitForOpener()
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(RecordPath()) && timer.elapsed() < 10000)
            QThread::msleep(10);
        // The record is written before the script prints its error and exits, so another half
        // second of events (50 times 10 ms) lets the launcher handle the exit, or show a message
        // it should not.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    RecordingMessages m_messages;
    QString m_file;
};

TEST_F(LauncherTest, AFileNoApplicationOpensIsReportedWithTheReason)
{
    InstallOpener(3);
    CQtLauncher launcher;
    // True although the script exits with 3: the result covers only the start, and the failure
    // arrives later as a message.
    EXPECT_TRUE(launcher.OpenUrl(QUrl::fromLocalFile(m_file)));
    WaitForOpener();
    QFile record(RecordPath());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The opener receives a plain local path with its space, not a file URL with %20.
    EXPECT_EQ(QString::fromUtf8(record.readAll()), m_file);
    ASSERT_EQ(m_messages.texts.size(), 1);
    const QString text = m_messages.texts[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open ") + m_file + QStringLiteral(": no application")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no method available"))) << text.toStdString();
}

TEST_F(LauncherTest, AFileOpenedSaysNothing)
{
    InstallOpener(0);
    CQtLauncher launcher;
    EXPECT_TRUE(launcher.OpenUrl(QUrl::fromLocalFile(m_file)));
    WaitForOpener();
    EXPECT_TRUE(QFile::exists(RecordPath()));
    EXPECT_TRUE(m_messages.texts.isEmpty());
}

} // namespace
