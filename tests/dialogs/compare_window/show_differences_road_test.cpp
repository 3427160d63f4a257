// Show Differences through the real main window against the loopback server: the project of the
// tree against its working folder, from the command to the Project Difference window.
#include "commands/item_commands.h"

#include "connection/protocol_constants.h"
#include "dialogs/compare/project_difference_window.h"
#include "dialogs/compare/show_differences_command.h"
#include "dialogs/compare/show_differences_dialog.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/operation/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;

// Runs step on the next modal window of type T (our windows carry no meta-object of their own).
template<class T> void OnModal(std::function<void(T&)> step)
{
    // Commands block in the modal window's own event loop, so the step has to be armed before the
    // command starts; the timer then fires inside that loop. The application owns the timer, which
    // lets it outlive this call.
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        // Another modal window, or one not yet visible, leaves the timer running for a new try 20
        // ms later.
        if (window == nullptr || !window->isVisible())
            return;
        // The timer is still emitting its signal here, so its deletion waits for the event loop.
        // It goes before the step, which makes each call of OnModal good for one window.
        timer->deleteLater();
        step(*window);
    });
    timer->start();
}

// Adds the item commands and Show Differences to the main frame fixture. Members are destroyed in
// reverse order, so the differences command goes before the item commands and dialogs it was built
// with.
class ShowDifferencesRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        m_differences
            = std::make_unique<CShowDifferencesCommand>(*m_frame, m_commands->Workers(), *m_dialogs);
        m_differences->Install();
        // Set before any command runs: the test arms no step for a window of Get Latest Version.
        SetOptions([](CClientOptions& o) { o.SetTreeCommandDialogs({0, 0, 0, 0}); });
    }

    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    std::unique_ptr<CShowDifferencesCommand> m_differences;
};

TEST_F(ShowDifferencesRoadTest, TheTreesProjectAgainstItsWorkingFolderOpensTheDifferenceWindow)
{
    LogIn();
    const QString folder = m_home.filePath(QStringLiteral("work/docs"));
    CDirectoryCache& cache = m_frame->GetSession().GetDirectoryCache();
    cache.SetWorkingFolder(QStringLiteral("$/Docs"), folder);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    // Opening a file creates no folder, so this also needs Get Latest Version to have made the
    // working folder. The empty file exists on the local side only.
    QFile extra(folder + QStringLiteral("/local-only.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();

    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ShowDifferences));
    QString source;
    QString target;
    QStringList localOnly;
    QString caption;
    OnModal<CShowDifferencesDialog>([&](CShowDifferencesDialog& dialog) {
        source = dialog.SourcePath()->text();
        target = dialog.TargetPath()->text();
        // Armed before accept(), since accepting the dialog is what leads on to the difference
        // window.
        OnModal<CProjectDifferenceWindow>([&](CProjectDifferenceWindow& window) {
            caption = window.StatusText(0);
            for (size_t i = 0; i < window.Rows(1).size(); ++i)
                if (window.Rows(1)[i].status == 2)
                    localOnly << window.Rows(1)[i].record.name;
            // Closing the window lets ExecuteCommand return.
            window.reject();
        });
        dialog.accept();
    });
    // Both steps run within this call, so their references to the locals stay valid. Had a window
    // not opened, its strings would still be empty and the checks below would fail.
    m_frame->ExecuteCommand(CommandId::ShowDifferences);
    EXPECT_EQ(source, QStringLiteral("$/Docs"));
    EXPECT_EQ(target, folder);
    EXPECT_EQ(caption, QStringLiteral("In Compare Project"));
    // the folder's own bookkeeping file is no item of it
    EXPECT_EQ(localOnly, QStringList {QStringLiteral("local-only.txt")});
}

} // namespace
