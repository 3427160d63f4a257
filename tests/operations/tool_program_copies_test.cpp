// The programs the client starts on its copies: the copies go when a program ends (a link in a
// copy's place as a link), and no program holds the client's sockets or files.
#include "operations/detached_tool_runs.h"
#include "operations/external_tools.h"
#include "tests/support/core_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

class ToolProgramCopiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = MakeCoreApplicationIfNone();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("outside")));
        QFile kept(Path("outside/kept.txt"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("the user's");
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    bool WaitUntilEnded(CDetachedToolRuns& runs)
    {
        QElapsedTimer timer;
        timer.start();
        while (runs.RunningCount() != 0 && timer.elapsed() < 10000)
            QThread::msleep(20);
        return runs.RunningCount() == 0;
    }

    void ExpectTheOutsideWhole()
    {
        EXPECT_EQ(QDir(Path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {"kept.txt"});
    }

    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_dir;
};

// A copy whose place a link to a folder has taken goes as a link; a folder copy holding a link goes
// whole without following it. What the links point at stays as it was.
TEST_F(ToolProgramCopiesTest, ACopyThatIsALinkIsRemovedAsALink)
{
    const QString linkedCopy = Path("^_^~_~0918_1200000123456789abcdef0012345a");
    ASSERT_TRUE(QFile::link(Path("outside"), linkedCopy));
    const QString folderCopy = Path("^_^~_~0918_1200000123456789abcdef0112345b");
    ASSERT_TRUE(QDir().mkpath(folderCopy + "/sub"));
    ASSERT_TRUE(QFile::link(Path("outside"), folderCopy + "/sub/out"));
    const QString fileCopy = Path("^_^~_~0918_1200000123456789abcdef0212345c.txt");
    ASSERT_TRUE(QFile::link(Path("outside/kept.txt"), fileCopy));

    CDetachedToolRuns runs;
    QString error;
    ASSERT_TRUE(runs.Start(QStringLiteral("/bin/true"), {}, {linkedCopy, folderCopy, fileCopy}, error))
        << error.toStdString();
    ASSERT_TRUE(WaitUntilEnded(runs));
    for (const QString& copy : {linkedCopy, folderCopy, fileCopy}) {
        struct stat st
        { };
        EXPECT_NE(::lstat(QFile::encodeName(copy).constData(), &st), 0) << copy.toStdString();
    }
    ExpectTheOutsideWhole();
}

// Descriptors the client opened without close-on-exec (a socket, a file) are not passed on to the
// compare program, whether it runs on its own or the client waits for it (a merge).
TEST_F(ToolProgramCopiesTest, AStartedProgramHoldsNoneOfTheClientsDescriptors)
{
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 3);
    const int fileFd = ::open(QFile::encodeName(Path("outside/kept.txt")).constData(), O_RDONLY);
    ASSERT_GE(fileFd, 3);
    const QString script
        = QStringLiteral("r=; for n in \"$1\" \"$2\"; do [ -e /proc/$$/fd/$n ] && r=\"$r $n\"; done; "
                         "printf 'held:%s' \"$r\" > \"$3\"");
    const auto arguments = [&](const QString& out) {
        return QStringList {QStringLiteral("-c"), script, QStringLiteral("sh"), QString::number(socketFd),
            QString::number(fileFd), out};
    };
    const auto held = [](const QString& out) {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not run>");
    };

    CDetachedToolRuns runs;
    QString error;
    ASSERT_TRUE(runs.Start(QStringLiteral("/bin/sh"), arguments(Path("compare.out")), {}, error))
        << error.toStdString();
    ASSERT_TRUE(WaitUntilEnded(runs));
    EXPECT_EQ(held(Path("compare.out")), QByteArray("held:"));

    const CToolRunOutcome merge = RunExternalTool(QStringLiteral("/bin/sh"), arguments(Path("merge.out")));
    ASSERT_TRUE(merge.started) << merge.errorText.toStdString();
    EXPECT_EQ(held(Path("merge.out")), QByteArray("held:"));

    ::close(socketFd);
    ::close(fileFd);
}

} // namespace
