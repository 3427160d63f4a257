// The main window's Wildcard Search from the frame against the loopback server, with the program's
// search workers installed: the Search Result window lists what matched, and its commands reach the
// main window's own windows.
#include "dialogs/search/search_command_handlers.h"

#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "dialogs/differences/show_differences_command.h"
#include "dialogs/history/history_command_handlers.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/items/item_command_dialogs.h"
#include "dialogs/search/search_result_window.h"
#include "dialogs/search/search_wildcard_dialog.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "mainwindow/sort_list_ctrl.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>

namespace {

using namespace dialogdriving;

// Wires up the command handlers that the search window passes its own commands on to. They are
// built from the bottom up, since each takes references to those before it: items first, then
// history, differences and structure, and the searches last.
class SearchCommandsRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        // Has to run first, because the panes and handlers below are all attached to the frame.
        MainFrameRoadFixture::SetUp();
        InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_itemDialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_items = std::make_unique<CItemCommands>(*m_frame, *m_itemDialogs);
        m_items->Install();
        m_history = std::make_unique<CHistoryCommandHandlers>(*m_frame, *m_items);
        m_history->Install();
        m_differences
            = std::make_unique<CShowDifferencesCommand>(*m_frame, m_items->Workers(), *m_itemDialogs);
        m_differences->Install();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_items, m_items->EnableStates());
        m_structure->Install();
        m_searches = std::make_unique<CSearchCommandHandlers>(
            *m_frame, *m_items, m_history->History(), m_differences->Workers(), m_structure->Viewer());
        m_searches->Install();
    }

    // History windows are closed and the search handlers dropped before the base class tears down,
    // as both depend on the frame.
    void TearDown() override
    {
        CDialogHistory::CloseAll();
        m_searches.reset();
        MainFrameRoadFixture::TearDown();
    }

    // Returns the first visible result window, or null if there is none. Hidden windows are passed
    // over, so one that was closed but not yet destroyed does not count.
    static CDialogSearchResult* OpenResultWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CDialogSearchResult*>(widget);
                window != nullptr && window->isVisible())
                return window;
        return nullptr;
    }

    // Replaces the selection with the whole first row. The list needs at least one row, otherwise
    // nothing is selected and the buttons have no item to work on.
    static void SelectFirstRow(CDialogSearchResult& window)
    {
        window.List()->selectionModel()->select(window.List()->Model().index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QString Output() const { return m_frame->GetOutputView()->Control()->toPlainText(); }

    // Declared in the order of construction, so the handlers go before the objects they refer to.
    std::unique_ptr<CItemCommandDialogs> m_itemDialogs;
    std::unique_ptr<CItemCommands> m_items;
    std::unique_ptr<CHistoryCommandHandlers> m_history;
    std::unique_ptr<CShowDifferencesCommand> m_differences;
    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    std::unique_ptr<CSearchCommandHandlers> m_searches;
};

TEST_F(SearchCommandsRoadTest, WildcardSearchFromTheFrameListsTheMatchesAndItsCommandsReachTheProgram)
{
    LogIn();
    // Compares addresses: the workers in use must be the ones that Install registered from this
    // fixture's handlers.
    ASSERT_EQ(SearchWorkers(), &m_searches->Workers());
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Sample"));
    OnDialog<CDialogWildcardSearch>([](CDialogWildcardSearch& d) {
        // "ain" occurs inside "main.cpp" but not in "README.txt", which is why exactly one row is
        // expected.
        Type(d, 1498, QStringLiteral("ain"));
        Control<QCheckBox>(d, 1497)->setChecked(true);
        Control<QRadioButton>(d, 1249)->click();
        Click(d, 1);
    });
    // Brings the command states up to date with the project just selected in the tree, before the
    // check and the call that depend on them.
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::WildcardSearch));
    m_frame->ExecuteCommand(CommandId::WildcardSearch);
    // The window is still open after ExecuteCommand has returned, so it is found among the
    // top-level widgets and not driven by a step like the dialog before it.
    CDialogSearchResult* window = OpenResultWindow();
    ASSERT_NE(window, nullptr) << m_messages.texts.join(u'|').toStdString();
    ASSERT_EQ(window->Rows().size(), 1u);
    EXPECT_EQ(window->Rows().front().path, QStringLiteral("$/Sample/src/main.cpp"));
    EXPECT_EQ(window->List()->Model().rowCount(), 1);

    // Show History of the row opens the program's history explorer.
    SelectFirstRow(*window);
    // The options sheet comes up first and blocks the click below, so its OK must be arranged
    // beforehand; the history window follows from it.
    OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 1); });
    Click(*window, SearchResultButton::ShowHistory);
    ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
    EXPECT_EQ(CDialogHistory::OpenWindows().front()->windowTitle(), "History of $/Sample/src/main.cpp");

    // Web Deploy has no window in this program: it says so instead of doing nothing.
    SelectFirstRow(*window);
    Click(*window, SearchResultButton::WebDeploy);
    // Waits because the message need not be in the output pane when the click returns. The check
    // below then repeats the condition with the fuller text, and prints the pane if it fails.
    WaitFor([&] { return Output().contains(QStringLiteral("Web Deploy")); });
    EXPECT_TRUE(Output().contains(QStringLiteral("Web Deploy is not available"))) << Output().toStdString();

    // Closing the main window closes the search windows with it.
    m_frame->close();
    // Asks the class for its count and leaves the window pointer alone, since closing the frame
    // may have destroyed what it points to.
    EXPECT_EQ(CDialogSearchResult::WindowCount(), 0u);
}

} // namespace
