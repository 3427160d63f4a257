// Rollback and branch at a version from the History Explorer, and Edit File, through the real main
// window, its commands and dialogs against the loopback server.
#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/project_picker_tree.h"
#include "dialogs/structure/rollback_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/server/server_results.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;
using namespace roadtest;

constexpr int32_t kRollback = 93;

class RollbackBranchEditRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_commands, m_commands->EnableStates());
        m_structure->Install();
        m_structure->ConnectEditFile(m_commands->Workers());
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_commands);
        m_history->Install();
        m_history->ItemWorkers().SetBranchWorkers(&m_structure->Branches());
        SetOptions([](CClientOptions& o) { o.SetEditorAndViewer(QStringLiteral("/usr/bin/stand-in")); });
    }

    void TearDown() override
    {
        CDialogHistory::CloseAll();
        ItemRoadFixture::TearDown();
    }

    // Logs in as admin, maps $/Docs and $/Sample to local folders and selects $/Docs; no prompter.
    void OpenDocs()
    {
        ASSERT_NO_FATAL_FAILURE(LogIn(m_seed));
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), Local("docs"));
        Cache().SetWorkingFolder(QStringLiteral("$/Sample"), Local("sample"));
        m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
        ASSERT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Docs"));
    }

    // Selects the named row of the file list, makes the list the command target and brings the
    // commands' states up to date.
    void SelectRow(const QString& name)
    {
        SelectRows({name});
        m_frame->UpdateCommands();
    }

    // The History Explorer of the file, opened with the frame's Show History command.
    CDialogHistory& ShowHistoryOf(const QString& name)
    {
        SelectRow(name);
        OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
        m_frame->ExecuteCommand(CommandId::ShowHistory);
        EXPECT_EQ(CDialogHistory::OpenWindows().size(), 1u);
        return *CDialogHistory::OpenWindows().back();
    }

    static void SelectVersion(CDialogHistory& window, const QString& version)
    {
        window.List()->clearSelection();
        for (int row = 0; row < window.List()->topLevelItemCount(); ++row)
            if (window.List()->topLevelItem(row)->text(3) == version)
                window.List()->topLevelItem(row)->setSelected(true);
        ASSERT_EQ(window.List()->selectedItems().size(), 1);
    }

    testserver::RepoItem ServerItem(const QString& path)
    {
        testserver::RepoItem item;
        Server().EditRepository([&](testserver::Repository& repo) {
            const testserver::RepoItem* found = repo.FindPath(path);
            EXPECT_NE(found, nullptr) << path.toStdString();
            if (found != nullptr)
                item = *found;
        });
        return item;
    }

    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    std::unique_ptr<CHistoryCommandHandlers> m_history;
};

TEST_F(RollbackBranchEditRoadTest, BranchAtAnEarlierVersionThenRollBackFromTheHistory)
{
    OpenDocs();
    CDialogHistory& history = ShowHistoryOf(QStringLiteral("guide.txt"));

    // Branch version 1 into $/Sample: the copy there holds that version, unshared.
    SelectVersion(history, QStringLiteral("1"));
    OnDialog<CDialogShareTo>([](CDialogShareTo& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Branch"));
        ASSERT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(QStringLiteral("$/Sample")));
        Click(d, 1033);
    });
    Click(history, 1209);
    const testserver::RepoItem branched = ServerItem(QStringLiteral("$/Sample/guide.txt"));
    EXPECT_EQ(branched.Latest().body, QByteArray("First draft.\r\n"));
    EXPECT_EQ(branched.shareGroup, 0u);
    EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/Sample/guide.txt")), nullptr);

    // Roll the file back to version 1: refused once (the dialog keeps the comment), then done.
    Server().InjectFault(testserver::Fault::RefuseWith(
        kRollback, testserver::results::ServerError, QStringLiteral("Not now.")));
    SelectVersion(history, QStringLiteral("1"));
    bool keptOpen = false;
    OnDialog<CDialogRollback>([&](CDialogRollback& d) {
        d.findChild<CCommentBox*>()->setPlainText(QStringLiteral("back to the first draft"));
        Click(d, 1134);
        keptOpen = d.isVisible() && d.findChild<CCommentBox*>()->Text() == "back to the first draft";
        Click(d, 1134);
    });
    Click(history, 1206);
    EXPECT_TRUE(keptOpen);
    const testserver::RepoItem guide = ServerItem(QStringLiteral("$/Docs/guide.txt"));
    EXPECT_EQ(guide.Latest().body, QByteArray("First draft.\r\n"));
    EXPECT_EQ(guide.Latest().version, 1u);
    // Refreshed with the roll back, which took version 2's row away.
    EXPECT_EQ(history.ItemCountText(), QStringLiteral("History: 2 items"));
}

// After a roll back from the History Explorer and another user's check in, the history names each
// version once: the rolled-away version's row is gone, and Get of the number gives the new version.
TEST_F(RollbackBranchEditRoadTest, AfterARollBackAndACheckInEachVersionIsListedOnce)
{
    OpenDocs();
    CDialogHistory& history = ShowHistoryOf(QStringLiteral("guide.txt"));
    SelectVersion(history, QStringLiteral("1"));
    OnDialog<CDialogRollback>([](CDialogRollback& d) { Click(d, 1134); });
    Click(history, 1206);
    ASSERT_EQ(ServerItem(QStringLiteral("$/Docs/guide.txt")).Latest().version, 1u);
    Server().EditRepository([](testserver::Repository& repo) {
        repo.CheckIn(repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id, "Third draft.\r\n",
            QStringLiteral("alice"), QStringLiteral("Another try"));
    });
    Click(history, 1049);

    QStringList versions;
    for (int row = 0; row < history.List()->topLevelItemCount(); ++row)
        if (history.List()->topLevelItem(row)->text(4) != QStringLiteral("Rolled back"))
            versions << history.List()->topLevelItem(row)->text(3);
    versions.sort();
    EXPECT_EQ(versions, QStringList({"1", "2"}));
    SelectVersion(history, QStringLiteral("2"));
    ASSERT_EQ(history.GetSelectedEntries().size(), 1u);
    EXPECT_EQ(history.GetSelectedEntries().front().comment, QStringLiteral("Another try"));
    EXPECT_TRUE(Control<QPushButton>(history, 1076)->isEnabled());
}

TEST_F(RollbackBranchEditRoadTest, EditChecksOutFetchesAndOpensTheCopyGivenThePathAsOneArgument)
{
    const QString name = QStringLiteral("my \"notes\"; v1.txt");
    m_seed = [&](testserver::Repository& repo) { repo.AddFile("$/Docs/" + name, "Notes.\r\n"); };
    OpenDocs();
    SelectRow(name);
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::EditFile));
    m_frame->ExecuteCommand(CommandId::EditFile);
    const QString local = Local("docs/" + name);
    EXPECT_TRUE(ServerItem("$/Docs/" + name).id != 0);
    QString users;
    Server().EditRepository([&](testserver::Repository& repo) {
        users = repo.CheckOutUsers(repo.FindPath("$/Docs/" + name)->id);
    });
    EXPECT_EQ(users.toLower(), QStringLiteral("admin"));
    ASSERT_EQ(m_launcher.started.size(), 1u);
    EXPECT_EQ(m_launcher.started.front(), QStringList({QStringLiteral("/usr/bin/stand-in"), local}));
    EXPECT_EQ(Read(local), QByteArray("Notes.\r\n"));
    EXPECT_TRUE(QFileInfo(local).permissions() & QFile::WriteOwner);

    // Checked out already, its local copy gone: only a get, then the program again.
    ASSERT_TRUE(QFile::remove(local));
    SelectRow(name);
    m_frame->ExecuteCommand(CommandId::EditFile);
    ASSERT_EQ(m_launcher.started.size(), 2u);
    EXPECT_EQ(m_launcher.started.back().last(), local);
    EXPECT_EQ(Read(local), QByteArray("Notes.\r\n"));
}

} // namespace
