// A project get through the real main window whose server dies while the bodies travel: every file
// that did not arrive is named in a red line, no half file is left, and the run ends in a red line
// that counts the failures instead of completing.
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_view.h"
#include "resources/command_ids.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/directory_cache.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace {

using namespace roadtest;

constexpr int32_t CmdReceiveBodies = 81;
constexpr int FileCount = 6;
// Large enough that the bodies travel on a transfer connection, one file per package.
constexpr qsizetype FileSize = 1 << 20;

QString BigPath(int i)
{
    return QStringLiteral("$/Big/part%1.bin").arg(i);
}

QByteArray BigBody(int i)
{
    return QByteArray(FileSize, static_cast<char>('a' + i));
}

// The last line of the Output pane and whether it is red.
std::pair<QString, bool> LastOutputLine(CMainFrame& frame)
{
    QTextBlock block = frame.GetOutputView()->Control()->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    const bool red = block.isValid() && block.begin() != block.end()
        && block.begin().fragment().charFormat().foreground().color() == COutputRichEditCtrl::ErrorColour();
    return {block.text(), red};
}

class ProjectGetCutRoadTest : public ItemRoadFixture
{ };

TEST_F(ProjectGetCutRoadTest, EveryFileThatDidNotArriveIsNamedAndTheRunFails)
{
    m_seed = [](testserver::Repository& repo) {
        repo.AddProject(QStringLiteral("$/Big"));
        for (int i = 0; i < FileCount; ++i)
            repo.AddFile(BigPath(i), BigBody(i));
    };
    OpenProject(QStringLiteral("$/Docs"));
    Cache().SetWorkingFolder(QStringLiteral("$/Big"), Local("big"));
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Big"));
    ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Big"));

    // The first two bodies go out as asked; every later one waits, and the server dies once the two
    // have arrived (or after a while, should the connections have dealt them otherwise).
    testserver::Fault onTime = testserver::Fault::DelayReply(CmdReceiveBodies, 0);
    onTime.times = 2;
    testserver::Fault stalled = testserver::Fault::DelayReply(CmdReceiveBodies, 30000);
    stalled.times = -1;
    Server().InjectFault(onTime);
    Server().InjectFault(stalled);
    const auto arrived = [this] {
        int count = 0;
        for (int i = 0; i < FileCount; ++i)
            count += QFileInfo::exists(Local(QStringLiteral("big/part%1.bin").arg(i))) ? 1 : 0;
        return count;
    };
    QElapsedTimer waiting;
    waiting.start();
    QTimer killer;
    killer.setInterval(20);
    QObject::connect(&killer, &QTimer::timeout, [&] {
        const std::vector<int32_t> commands = Server().ReceivedCommands();
        if (std::count(commands.begin(), commands.end(), CmdReceiveBodies) >= 3
            && (arrived() >= 2 || waiting.elapsed() > 10000)) {
            killer.stop();
            Server().Stop();
        }
    });
    killer.start();

    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    ASSERT_FALSE(killer.isActive()) << "the server was never cut";

    const QString output = m_frame->GetOutputView()->Control()->toPlainText();
    int missing = 0;
    for (int i = 0; i < FileCount; ++i) {
        const QString local = Local(QStringLiteral("big/part%1.bin").arg(i));
        SCOPED_TRACE(local.toStdString());
        if (QFileInfo::exists(local)) {
            EXPECT_EQ(Read(local), BigBody(i)) << "no half file";
            continue;
        }
        ++missing;
        EXPECT_TRUE(output.contains(QStringLiteral("Getting ") + BigPath(i))) << "named in a line";
    }
    EXPECT_GE(missing, 1);
    EXPECT_FALSE(output.contains(QStringLiteral("Get project completed")));
    EXPECT_EQ(LastOutputLine(*m_frame),
        std::make_pair(
            QStringLiteral("Get project failed: %1 of %2 files failed").arg(missing).arg(FileCount), true));
}

} // namespace
