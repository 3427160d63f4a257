/*
 * Drives the version browser and the project view with recording request and worker objects, whose
 * calls are compared as text. The fixture builds a browser from four prepared history entries; the
 * tests select rows, press controls by number and read the outcome from the dialog or from the
 * recorded calls. The last test checks how the project view turns its private paths into server
 * paths.
 */
#include "dialogs/history/version_browser_dialog.h"
#include "dialogs/history/view_project_dialog.h"

#include "tests/dialogs/history/history_test_support.h"
#include "tests/dialogs/kit/dialog_driving.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace historytest;
using namespace dialogdriving;

class VersionBrowserTest : public ::testing::Test
{
protected:
    CDialogBrowseVersion& Browser(int fileMode)
    {
        // The label entry has the highest version, so a file browser that kept it would show 4 in
        // its first row, where the test expects 3.
        CHistoryEntryArray entries {Entry("$/A/f.c", 3, 4, HistoryActionLabel), Entry("$/A/f.c", 3, 3, 8),
            Entry("$/A/f.c", 3, 2, 0x2), Entry("$/A/f.c", 3, 1, 1)};
        // The assignment destroys the browser built before, so a reference from an earlier call
        // must not be used after this one.
        m_dialog = std::make_unique<CDialogBrowseVersion>(entries, fileMode, "$/A/f.c", 3,
            CHistoryWindowContext {&m_requests, &m_workers, nullptr}, nullptr);
        return *m_dialog;
    }
    static void Select(CDialogBrowseVersion& d, std::initializer_list<int> rows)
    {
        d.List()->clearSelection();
        for (int row : rows)
            d.List()->topLevelItem(row)->setSelected(true);
    }

    // Declared before m_dialog and so destroyed after it: the dialog's context points at both
    // recorders.
    RecordingRequests m_requests;
    RecordingWorkers m_workers;
    std::unique_ptr<CDialogBrowseVersion> m_dialog;
};

TEST_F(VersionBrowserTest, AFileListsOnlyTheEntriesThatMadeAVersionAndOkGivesTheUpperOne)
{
    CDialogBrowseVersion& d = Browser(1);
    ASSERT_EQ(d.List()->topLevelItemCount(), 2) << "no label and no delete entry";
    EXPECT_EQ(d.List()->topLevelItem(0)->text(3), "3");
    Select(d, {0, 1});
    EXPECT_FALSE(Control<QPushButton>(d, 1201)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(d, 1516)->isEnabled());
    Click(d, 1134);
    EXPECT_EQ(d.VersionText(), "3");
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // Nothing is selected this time: OK still accepts, and the version text is empty.
    CDialogBrowseVersion& none = Browser(1);
    Click(none, 1134);
    EXPECT_TRUE(none.VersionText().isEmpty());
    EXPECT_EQ(none.result(), QDialog::Accepted);

    CDialogBrowseVersion& project = Browser(0);
    EXPECT_EQ(project.List()->topLevelItemCount(), 4);
    // Mode 0 keeps the label row at index 0, so index 1 is version 3, the version in the recorded
    // call.
    Select(project, {1});
    Click(project, 1201);
    EXPECT_EQ(m_workers.calls, QStringList {"ViewOrEditFile(1,0,1,$/A,f.c,3,3,11,22)"});
}

TEST_F(VersionBrowserTest, AFailedRequeryKeepsTheRows)
{
    CDialogBrowseVersion& d = Browser(1);
    m_requests.succeed = false;
    EXPECT_FALSE(d.Requery());
    EXPECT_EQ(d.List()->topLevelItemCount(), 2);
    EXPECT_TRUE(m_requests.calls.value(0).startsWith("GetFileHistory($/A/f.c,3,1,,2073,0,,"))
        << m_requests.calls.value(0).toStdString();
}

TEST(ViewProjectPaths, PrivatePathsBecomeFullServerPaths)
{
    RecordingRequests requests;
    RecordingWorkers workers;
    const CHistoryWindowContext context {&requests, &workers, nullptr};
    CDialogViewProject lib("$/A/Lib", "Lib", 3, {}, context, nullptr);
    EXPECT_EQ(lib.FullProjectPath("Lib"), "$/A/Lib");
    EXPECT_EQ(lib.FullProjectPath("Lib/Sub"), "$/A/Lib/Sub");
    // A private path of the root already begins with $/, and must not get it twice.
    CDialogViewProject root("$/", "$/", 3, {}, context, nullptr);
    EXPECT_EQ(root.FullProjectPath("$/Sub"), "$/Sub");

    // No items: nothing to act on, which Get says in the Output pane.
    lib.OnGet();
    EXPECT_EQ(workers.calls, QStringList {"WriteErrorLine(File or project not found)"});
}

} // namespace
