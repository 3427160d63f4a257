// The file list after a get through the real main window against the loopback server: it is filled
// once, whichever road the get took (the command reloading the list, the operation's reported changes,
// or both), and it shows what the get changed.
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "operations/get_options.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/directory_cache.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

using namespace roadtest;

class FileListRefillRoadTest : public ItemRoadFixture
{
protected:
    // The list's local version of the named row; 0 when the row is not listed.
    uint64_t ListedLocalVersion(const QString& name)
    {
        for (int row = 0; row < m_list->Model().rowCount(); ++row) {
            if (m_list->Model().Row(row).name == name)
                return m_list->Model().Row(row).localVersion;
        }
        return 0;
    }

    // How often the list was filled while action ran and the event loop ran after it.
    int RefillsDuring(const std::function<void()>& action)
    {
        QSignalSpy refills(&m_list->Model(), &QAbstractItemModel::modelReset);
        action();
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        return static_cast<int>(refills.count());
    }
};

// The command target of Get Latest Version: 0 the project in the tree, 1 the row in the list.
class FileListRefillByCommandTest : public FileListRefillRoadTest, public testing::WithParamInterface<int>
{ };

TEST_P(FileListRefillByCommandTest, AGetFillsTheListOnceWithTheNewState)
{
    OpenProject(QStringLiteral("$/Docs"));
    if (GetParam() == 1)
        SelectRows({QStringLiteral("guide.txt")});
    else
        m_frame->SetCommandTarget(0);
    m_list->Refill();
    ASSERT_EQ(ListedLocalVersion(QStringLiteral("guide.txt")), 0u);

    EXPECT_EQ(RefillsDuring([this] { m_frame->ExecuteCommand(CommandId::GetLatestVersion); }), 1);
    EXPECT_EQ(ListedLocalVersion(QStringLiteral("guide.txt")), 2u);
}

INSTANTIATE_TEST_SUITE_P(TreeAndList, FileListRefillByCommandTest, testing::Values(0, 1));

TEST_F(FileListRefillRoadTest, AnOperationThatReloadsNoViewStillLeavesTheListCurrent)
{
    OpenProject(QStringLiteral("$/Docs"));
    m_list->Refill();
    ASSERT_EQ(ListedLocalVersion(QStringLiteral("guide.txt")), 0u);

    // The operation alone, as a window that reloads nothing after it would run it: the changes it
    // reports refill the list once.
    const int refills = RefillsDuring([this] {
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const int result = m_frame->GetProgressRunner().GetFiles({QStringLiteral("$/Docs/guide.txt")}, {}, 0,
            {Local("docs/guide.txt")}, CGetOptions {}, cancelled, message, results);
        ASSERT_EQ(result, 0) << message.toStdString();
    });
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(ListedLocalVersion(QStringLiteral("guide.txt")), 2u);
}

TEST_F(FileListRefillRoadTest, AGetOfAProjectNotShownLeavesTheShownListAlone)
{
    OpenProject(QStringLiteral("$/Docs"));
    m_list->Refill();

    const int refills = RefillsDuring([this] {
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const int result = m_frame->GetProgressRunner().GetFiles({QStringLiteral("$/Sample/README.txt")}, {},
            0, {Local("sample/README.txt")}, CGetOptions {}, cancelled, message, results);
        ASSERT_EQ(result, 0) << message.toStdString();
    });
    EXPECT_EQ(refills, 0);
    EXPECT_TRUE(QFile::exists(Local("sample/README.txt")));
}

} // namespace
