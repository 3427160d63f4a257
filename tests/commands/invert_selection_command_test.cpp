// Invert Selection: the rows turn over and the command target follows what is left selected.
#include "commands/invert_selection_command.h"
#include "mainwindow/pane_seams.h"
#include "resources/command_ids.h"
#include "tests/commands/frame_command_fixture.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace {

// A file list of three rows, two columns, whole rows selected; and a tree that counts its focus.
class ListOfThree : public QWidget, public IFileListPane
{
public:
    // Extended selection allows several rows at once, and selecting by rows keeps the two columns
    // of a row together.
    ListOfThree()
    {
        m_model.setRowCount(3);
        m_model.setColumnCount(2);
        m_view->setModel(&m_model);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    QWidget* Widget() override { return this; }
    int RowCount() const override { return m_model.rowCount(); }
    int SelectedCount() const override
    {
        // selectedRows() lists only rows whose columns are all selected, so a row turned over in
        // one column alone would not be counted.
        return static_cast<int>(m_view->selectionModel()->selectedRows().size());
    }
    QStringList SelectedNames() const override { return {}; }
    void SelectAllRows() override { m_view->selectAll(); }
    void FocusList() override { ++focused; }
    std::vector<CFileListColumnWidth> Columns() const override { return {}; }
    int SortColumn() const override { return 0; }
    bool SortAscending() const override { return true; }
    void SetWorkingFolderCaption(const QString&) override { }

    // Adds to the selection, as there is no Clear flag, and Rows widens the one index to both
    // columns. The second step of the test relies on this to go from two selected rows to three.
    void SelectRow(int row)
    {
        m_view->selectionModel()->select(
            m_model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool IsSelected(int row) const { return m_view->selectionModel()->isRowSelected(row, QModelIndex()); }

    int focused = 0;

private:
    QStandardItemModel m_model;
    QTreeView* m_view = new QTreeView(this);
};

// Counts the requests for focus, which tell whether the command moved the user to the tree once
// the list had nothing selected.
class CountingTree : public QWidget, public IProjectTreePane
{
public:
    QWidget* Widget() override { return this; }
    void FocusTree() override { ++focused; }
    int focused = 0;
};

class InvertSelectionTest : public FrameCommandTest
{
protected:
    void SetUp() override
    {
        FrameCommandTest::SetUp();
        m_frame->InstallFileListPane(m_list);
        m_frame->InstallProjectTreePane(m_tree);
        m_command = std::make_unique<CInvertSelectionCommand>(*m_frame);
        m_command->Install();
    }

    // Both panes are created with the fixture, before SetUp builds the frame, and are then handed
    // to it. The pointers are kept so the tests can look at selection and focus.
    ListOfThree* m_list = new ListOfThree;
    CountingTree* m_tree = new CountingTree;
    std::unique_ptr<CInvertSelectionCommand> m_command;
};

// Three inversions follow one another, each starting from the state the last one left: row 1
// becomes rows 0 and 2, all three become none, and none becomes all three. The command target is 1
// while the list has a selection and 0 when the tree takes over.
TEST_F(InvertSelectionTest, RowsTurnOverAndTheTargetFollows)
{
    m_list->SelectRow(1);
    m_frame->ExecuteCommand(CommandId::InvertSelection);
    EXPECT_TRUE(m_list->IsSelected(0));
    EXPECT_FALSE(m_list->IsSelected(1));
    EXPECT_TRUE(m_list->IsSelected(2));
    EXPECT_EQ(m_frame->GetCommandTarget(), 1);

    m_list->SelectRow(1); // all selected: inverting leaves none, the tree takes over
    m_frame->ExecuteCommand(CommandId::InvertSelection);
    EXPECT_EQ(m_list->SelectedCount(), 0);
    EXPECT_EQ(m_frame->GetCommandTarget(), 0);
    // Only more than zero is asked, because how often the pane is given the focus is not part of
    // the rule.
    EXPECT_GT(m_tree->focused, 0);

    m_frame->ExecuteCommand(CommandId::InvertSelection); // none selected: all are
    EXPECT_EQ(m_list->SelectedCount(), 3);
    EXPECT_EQ(m_frame->GetCommandTarget(), 1);
    EXPECT_GT(m_list->focused, 0);
}

} // namespace
