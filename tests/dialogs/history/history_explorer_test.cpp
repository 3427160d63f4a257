/*
 * Drives the history window through its buttons, selection and keys, then checks what it shows and
 * which calls it makes. The fixture hands its windows one shared context of request, worker and
 * file dialog recorders, so a test scripts the answers first, acts, and reads the recorded calls
 * back as strings. The usual path is Open with ready-made entries, Select by row, Click by control
 * id, compare. Because the windows of a test share the recorders, call lists are cleared between
 * steps wherever an exact list is expected.
 */
#include "dialogs/history/history_explorer.h"

#include "dialogs/history/version_details_dialog.h"
#include "dialogs/history/view_project_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "tests/dialogs/history/history_test_support.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/support/widgets/markup_readings.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace historytest;
using namespace dialogdriving;

constexpr int kLabel = HistoryActionLabel;

// GoogleTest builds a new fixture for each test, so call lists, scripted answers and message texts
// start fresh without an explicit reset. Windows are owned by CDialogHistory, not by the fixture.
class HistoryExplorerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global service points at a fixture member, so TearDown has to take it out again
        // before the fixture is destroyed.
        SetMessageService(&m_messages);
        CKVDialog::ForgetRememberedGeometry();
        m_context = {&m_requests, &m_workers, &m_fileDialogs};
    }
    void TearDown() override
    {
        // CloseAll deletes the open windows, so none is left holding m_context's pointers once the
        // recorders die. It runs while the scripted message service is still installed.
        CDialogHistory::CloseAll();
        SetMessageService(nullptr);
    }

    // Item id 7 matches no entry in these tests, so an expected 3 or 1 in a recorded call cannot
    // have come from the query. The sort key with 0 means version descending. Open shows the
    // entries in the order given; sorting by the key is seen only after a refresh. The returned
    // reference stays valid after the window closes, but only until the next Open or CloseAll.
    CDialogHistory& Open(CHistoryEntryArray entries, CHistoryExplorerQuery::Kind kind, const QString& path,
        bool includeInherited = true)
    {
        CHistoryExplorerQuery query;
        query.kind = kind;
        query.itemPath = path;
        query.itemId = 7;
        query.sortKeys = {{CHistorySortKey::Version, 0}};
        return CDialogHistory::Open(std::move(entries), query, m_context, includeInherited);
    }

    // Clears first, so the given rows become the whole selection; an empty list selects nothing.
    // Rows are positions in the list as shown, which differ from entry indexes when an entry is
    // left out. A row past the end gives a null item and crashes.
    static void Select(CDialogHistory& window, std::initializer_list<int> rows)
    {
        window.List()->clearSelection();
        for (int row : rows)
            window.List()->topLevelItem(row)->setSelected(true);
    }

    static QPushButton* Button(CDialogHistory& window, int id) { return Control<QPushButton>(window, id); }

    static QStringList Column(CDialogHistory& window, int column)
    {
        QStringList texts;
        for (int i = 0; i < window.List()->topLevelItemCount(); ++i)
            texts << window.List()->topLevelItem(i)->text(column);
        return texts;
    }

    ScriptedMessages m_messages;
    RecordingRequests m_requests;
    RecordingWorkers m_workers;
    ScriptedFileDialogs m_fileDialogs;
    // Holds pointers to the recorders above, so it is filled in SetUp and must not outlive the
    // fixture.
    CHistoryWindowContext m_context;
};

TEST_F(HistoryExplorerTest, ListsEntriesWithNamesImagesAndTheCountOfEveryEntry)
{
    CHistoryEntry pinnedLabel = Entry("$/A/B/x.c", 3, 2, kLabel, false, 5, 5);
    // lastFlag 1 marks an entry as pinned: this file label gets image 2, where the same kind of
    // entry without the flag gets 4.
    pinnedLabel.lastFlag = 1;
    CDialogHistory& window = Open({Entry("$/A/B", 1, 4, 8, true), Entry("$/A/B/src/x.c", 3, 3, 8),
                                      Entry("$/A/B", 1, 3, kLabel, true, 9, 8), pinnedLabel},
        CHistoryExplorerQuery::Kind::ProjectByItem, "$/A/B", false);

    EXPECT_EQ(window.windowTitle(), "History of $/A/B");
    EXPECT_EQ(window.ItemCountText(), "History: 4 items") << "the left-out inherited label still counts";
    EXPECT_EQ(Column(window, 0), (QStringList {"B", "B/src/x.c", "B/x.c"}));
    // The row keeps the index of its entry in the array passed to Open. With entry 2 left out, row
    // 2 has to lead to entry 3; using the row number itself would act on the wrong entry.
    EXPECT_EQ(window.List()->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 3) << "rows map to entries";
    EXPECT_EQ(window.List()->headerItem()->text(5), "Comment");
    EXPECT_EQ(CDialogHistory::EntryImage(pinnedLabel), 2) << "pinned comes before label";
    EXPECT_EQ(CDialogHistory::EntryImage(Entry("$/A", 1, 1, kLabel, true)), 3);
    EXPECT_EQ(CDialogHistory::EntryImage(Entry("$/A/f", 1, 1, kLabel)), 4);
    EXPECT_EQ(CDialogHistory::DisplayName(Entry("$/A/B/x", 1, 1, 8), false, "$/"), "$/A/B/x");

    CDialogHistory& byVersion
        = Open({Entry("$/A", 1, 12, 8, true)}, CHistoryExplorerQuery::Kind::ProjectByVersion, "$/A");
    // A history by version has its own, shorter column set that begins with the version, not the
    // name.
    EXPECT_EQ(byVersion.List()->columnCount(), 4);
    EXPECT_EQ(Column(byVersion, 0), QStringList {"12"});
}

TEST_F(HistoryExplorerTest, ButtonsFollowTheSelection)
{
    // Paths and states by item id decide the pin button: $/A/f.c has state 0 and may be pinned,
    // $/A/g.c has state 5 and may not.
    m_requests.pathsById = {{3, "$/A/f.c"}, {4, "$/A/g.c"}};
    m_requests.states = {{"$/A/f.c", 0}, {"$/A/g.c", 5}};
    CHistoryEntry pinned = Entry("$/A/f.c", 3, 2, 8);
    pinned.lastFlag = 1;
    CDialogHistory& window
        = Open({Entry("$/A", 1, 4, 8, true), pinned, Entry("$/A/g.c", 4, 1, 8), Entry("$/A", 1, 3, 8, true)},
            CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
    // The order fixes what each digit below means: View, Details, Get, Diff, Annotate, Label,
    // Branch, Pin, Roll back. So 111101100 for a project switches off the fifth, eighth and ninth.
    const int ids[] = {1201, 1055, 1076, 1078, 1210, 1208, 1209, 1077, 1206};
    struct Case
    {
        std::initializer_list<int> rows;
        QString enabled; // per id above: 1 on, 0 off
        QString pinText;
    };
    // With two rows only Diff can be on, and only if they fit together: rows 0 and 3 are both
    // versions of project $/A, while rows 0 and 1 mix a project with a file. Three rows switch all
    // nine off.
    const Case cases[] = {
        {{}, "000000000", "Pin"},
        {{0}, "111101100", "Pin"}, // a project: no annotate, pin or rollback
        {{1}, "111111111", "Unpin"},
        {{2}, "111111101", "Pin"}, // checked out by several users: no pin
        {{0, 3}, "000100000", "Pin"},
        {{0, 1}, "000000000", "Pin"},
        {{0, 1, 2}, "000000000", "Pin"},
    };
    for (const Case& c : cases) {
        Select(window, c.rows);
        QString enabled;
        for (int id : ids)
            enabled += Button(window, id)->isEnabled() ? u'1' : u'0';
        EXPECT_EQ(enabled, c.enabled) << enabled.toStdString();
        // The pin text is compared for a single row only; the text given in the other cases is not
        // checked.
        if (c.rows.size() == 1) {
            EXPECT_EQ(Button(window, 1077)->text(), c.pinText);
        }
    }
    // These four do not depend on the selection: the last case has left three rows selected, which
    // turns the nine buttons above off.
    for (int id : {1049, 1202, 1048, 1155})
        EXPECT_TRUE(Button(window, id)->isEnabled());
}

// A server that still lists the versions a roll back took away: their numbers name later check ins
// now, so those rows offer no View, Get or Diff; the rows of versions the server holds still do.
TEST_F(HistoryExplorerTest, RowsOfVersionsARollBackTookAwayCannotBeViewedGotOrCompared)
{
    // Works on a copy and replaces the action that Entry was given, so the second entry below is a
    // roll back in spite of its 8.
    const auto at = [](CHistoryEntry entry, int action, uint64_t date) {
        entry.actionCode = action;
        entry.actionDate = date;
        return entry;
    };
    constexpr int kRollback = HistoryActionRollback;
    // Newest first: version 2 again after the roll back to 1, the roll back, the old 3 and 2, then 1.
    CDialogHistory& window
        = Open({at(Entry("$/A/f.c", 3, 2, 8), 8, 500), at(Entry("$/A/f.c", 3, 1, 8), kRollback, 400),
                   at(Entry("$/A/f.c", 3, 3, 8), 8, 300), at(Entry("$/A/f.c", 3, 2, 8), 8, 200),
                   at(Entry("$/A/f.c", 3, 1, 1), 1, 100), at(Entry("$/A/g.c", 4, 3, 8), 8, 50)},
            CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
    // Details comes last here, unlike in the test above, so 0001 means that only Details is left.
    const int ids[] = {1201, 1076, 1078, 1055};
    struct Case
    {
        std::initializer_list<int> rows;
        QString enabled; // View, Get, Diff, Details: 1 on, 0 off
    };
    // A row is gone if it is of the same item, older than the roll back and above the version it
    // went back to. With the roll back to 1 at date 400, version 3 (300) and version 2 (200) are
    // gone. Row 0 is also version 2, but its date 500 keeps it; row 5 is version 3 of item 4,
    // which was not rolled back. Comparing two rows needs both versions to be there.
    const Case cases[] = {
        {{0}, "1111"}, // version 2 checked in after the roll back
        {{1}, "1111"}, // the roll back itself
        {{2}, "0001"}, // the old version 3
        {{3}, "0001"}, // the old version 2
        {{4}, "1111"}, // version 1, which the file went back to
        {{5}, "1111"}, // another file's version 3
        {{0, 4}, "0010"},
        {{0, 3}, "0000"},
    };
    for (const Case& c : cases) {
        Select(window, c.rows);
        QString enabled;
        for (int id : ids)
            enabled += Button(window, id)->isEnabled() ? u'1' : u'0';
        EXPECT_EQ(enabled, c.enabled) << "rows " << *c.rows.begin();
    }
    // Calls the handlers directly, past the disabled buttons, to show that the commands themselves
    // refuse a version that is gone.
    m_workers.calls.clear();
    Select(window, {3});
    window.OnView();
    window.OnGet();
    window.OnDiff();
    EXPECT_TRUE(m_workers.calls.isEmpty()) << m_workers.calls.join('|').toStdString();
}

// The row the window frames when it opens is selected, so that its commands are ready without a click:
// Get acts on the first version at once.
TEST_F(HistoryExplorerTest, TheFirstRowIsSelectedWhenTheWindowOpens)
{
    CDialogHistory& window = Open({Entry("$/A/f.c", 3, 5, 8), Entry("$/A/f.c", 3, 2, 8)},
        CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
    // The selection is read only once the window is active, since it belongs to the opening of the
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.List()->currentItem(), window.List()->topLevelItem(0));
    // Has to stop the test when it fails, because front() on an empty selection is undefined.
    ASSERT_EQ(window.GetSelectedEntries().size(), 1U);
    EXPECT_EQ(window.GetSelectedEntries().front().version, 5);
    for (int id : {1201, 1055, 1076, 1078})
        EXPECT_TRUE(Button(window, id)->isEnabled()) << id;
    m_workers.calls.clear();
    Click(window, 1076);
    // The call splits the path into folder and name and puts version 5 before item id 3.
    EXPECT_EQ(m_workers.calls.join('|'), "GetFileAtVersion($/A,f.c,5,3,11,22,0)");

    // With no entries there is no first row to select, so the opening must cope with an empty list
    // and Get stays off.
    CDialogHistory& empty = Open({}, CHistoryExplorerQuery::Kind::ProjectByItem, "$/B");
    EXPECT_TRUE(empty.GetSelectedEntries().empty());
    EXPECT_FALSE(Button(empty, 1076)->isEnabled());
}

TEST_F(HistoryExplorerTest, EachCommandRoutesWithTheExactArguments)
{
    const CHistoryEntry file = Entry("$/A/f.c", 3, 2, 8);
    const CHistoryEntry project = Entry("$/A", 1, 4, 8, true);
    // The last two numbers, 40 and 41, are what label commands pass on, so they differ from each
    // other and from the version to make a swap visible.
    const CHistoryEntry projectLabel = Entry("$/A", 1, 5, kLabel, true, 40, 41);
    projectLabel.text.isEmpty();
    CHistoryEntry labelled = projectLabel;
    labelled.text = QStringLiteral("Rel");
    struct Case
    {
        CHistoryEntry entry;
        int button;
        QString worker;
    };
    // The argument order differs by target: Get passes version 2 then id 3 for a file, but id 1
    // then version 4 for a project, and 41 before 40 for a label. Diff of a file asks for the
    // compare tool first; a project or label does not.
    const Case cases[] = {
        {file, 1201, "ViewOrEditFile(1,0,1,$/A,f.c,3,2,11,22)"},
        {project, 1201, "ViewProjectAtVersion($/A,1,4)"},
        {file, 1076, "GetFileAtVersion($/A,f.c,2,3,11,22,0)"},
        {project, 1076, "GetProjectAtVersion($/A,1,4,0)"},
        {labelled, 1076, "GetProjectAtLabel($/A,1,41,40,0)"},
        {file, 1078, "CheckCompareTool()|CompareVersions(1,$/A/f.c,3,2)"},
        {project, 1078, "CompareVersions(0,$/A,1,4)"},
        {labelled, 1078, "CompareWithLabel($/A,1,Rel)"},
        {file, 1209, "BranchFile($/A/f.c,3,2,33,11,22)"},
        {project, 1209, "BranchProject($/A,1,4)"},
        {labelled, 1209, "BranchLabel($/A,41,40)"},
        {labelled, 1208, "Label($/A,1,5,16384,41)"},
        {file, 1210, "AnnotateFile($/A/f.c,3,2)"},
    };
    for (const Case& c : cases) {
        CDialogHistory& window = Open({c.entry}, CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
        // Cleared after opening, so that only calls caused by the click are compared.
        m_workers.calls.clear();
        Select(window, {0});
        Click(window, c.button);
        EXPECT_EQ(m_workers.calls.join('|'), c.worker);
    }
    // Entries that name the file alone: a file history's entries are of its own file.
    const CHistoryEntry named = Entry("f.c", 3, 2, 8);
    // The entry holds just f.c, so the folder $/A/src in the expected calls can only come from the
    // query's path.
    for (const auto& [button, worker] : {std::pair {1201, "ViewOrEditFile(1,0,1,$/A/src,f.c,3,2,11,22)"},
             std::pair {1076, "GetFileAtVersion($/A/src,f.c,2,3,11,22,0)"}}) {
        CDialogHistory& window = Open({named}, CHistoryExplorerQuery::Kind::File, "$/A/src/f.c");
        m_workers.calls.clear();
        Select(window, {0});
        Click(window, button);
        EXPECT_EQ(m_workers.calls.join('|'), worker);
    }

    // Two file versions compare with each other; two project versions oldest first, labels following.
    CDialogHistory& files = Open(
        {Entry("$/A/f.c", 3, 5, 8), Entry("$/A/f.c", 3, 2, 8)}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
    m_workers.calls.clear();
    Select(files, {0, 1});
    Click(files, 1078);
    // Files keep the order of the list, version 5 before version 2.
    EXPECT_EQ(m_workers.calls.join('|'), "CheckCompareTool()|CompareServerFiles($/A/f.c,3,5,$/A/f.c,3,2,1)");
    // The label is listed first on purpose: the expected call still has project version 4 on the
    // first side and the label on the second.
    CDialogHistory& projects = Open({labelled, project}, CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
    m_workers.calls.clear();
    Select(projects, {0, 1});
    Click(projects, 1078);
    EXPECT_EQ(m_workers.calls.join('|'),
        "ShowProjectDifference($/A:1:1:4:0:0,,$/A:2:0:" + N(CompareSideLatestVersion) + ":41:40,Rel)");
    // No compare tool: nothing is compared.
    m_workers.compareToolExists = false;
    m_workers.calls.clear();
    Select(files, {0});
    Click(files, 1078);
    EXPECT_EQ(m_workers.calls.join('|'), "CheckCompareTool()");
}

TEST_F(HistoryExplorerTest, PinUnpinAndRollbackGoToTheServerAndRefresh)
{
    // Item 3 now lives at another path than its entry says. Pin has to use the path looked up by
    // id, $/A/moved.c, while the roll back further down is expected with the entry's own $/A/f.c.
    m_requests.pathsById = {{3, "$/A/moved.c"}};
    m_requests.states = {{"$/A/moved.c", 0}};
    m_requests.idsByPath = {{"$/A/moved.c", 3}};
    m_requests.currentProject = "$/A";
    m_requests.cachedProjects = {{"$/A", 1}};
    CDialogHistory& window
        = Open({Entry("$/A/f.c", 3, 2, 8)}, CHistoryExplorerQuery::Kind::File, "$/A/moved.c");
    // Set after opening, so these two entries can only arrive through the refresh; the count going
    // from 1 to 2 proves that it ran.
    m_requests.history = {Entry("$/A/f.c", 3, 2, 8), Entry("$/A/f.c", 3, 1, 1)};
    Select(window, {0});
    Click(window, 1077);
    EXPECT_EQ(m_requests.calls.value(0), "PinItem($/A/moved.c,3,1,2)") << "the path found by id";
    EXPECT_TRUE(m_requests.calls.value(1).startsWith("GetFileHistory($/A/moved.c,3,1,"));
    EXPECT_EQ(window.ItemCountText(), "History: 2 items");
    EXPECT_EQ(m_workers.calls, QStringList {"RefreshFileList()"});

    // A failing unpin refreshes nothing.
    m_requests.calls.clear();
    // The requests fail from here on. The window below still opens, since its entries are handed
    // in directly.
    m_requests.succeed = false;
    CHistoryEntry pinned = Entry("$/A/f.c", 3, 2, 8);
    pinned.lastFlag = 1;
    CDialogHistory& second = Open({pinned}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
    Select(second, {0});
    Click(second, 1077);
    EXPECT_EQ(m_requests.calls, QStringList {"UnpinItem($/A/moved.c,3,1)"});

    // Rollback: the dialog's comment goes to the server, then the history and the project refresh.
    m_requests.succeed = true;
    m_requests.calls.clear();
    m_workers.calls.clear();
    // The refresh after the pin replaced the rows, so the row is selected again; row 0 is version
    // 2.
    Select(window, {0});
    Click(window, 1206);
    // Guards the indexed reads below, which would run past the end of a shorter list.
    ASSERT_GE(m_requests.calls.size(), 3);
    EXPECT_EQ(m_requests.calls[0], "Rollback($/A/f.c,3,1,2,back)");
    EXPECT_TRUE(m_requests.calls[1].startsWith("GetFileHistory("));
    EXPECT_EQ(m_requests.calls[2], "RefreshProject($/A,1,1)");
    EXPECT_EQ(m_workers.calls.join('|'),
        "ShowRollbackDialog($/A/f.c,2)|SelectProjectInTree($/A)|RefreshFileList()");

    // A refused rollback refreshes nothing.
    m_requests.succeed = false;
    m_requests.calls.clear();
    m_workers.calls.clear();
    Select(window, {0});
    Click(window, 1206);
    EXPECT_EQ(m_requests.calls, QStringList {"Rollback($/A/f.c,3,1,2,back)"});
    // The dialog is shown before the server is asked, so its call is recorded even though the roll
    // back is refused.
    EXPECT_EQ(m_workers.calls, QStringList {"ShowRollbackDialog($/A/f.c,2)"});
}

TEST_F(HistoryExplorerTest, AFailedRefreshKeepsTheRowsAndTheCount)
{
    CDialogHistory& window = Open({Entry("$/A/f.c", 3, 2, 8)}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
    m_requests.succeed = false;
    // An empty answer together with the failure: a window that took it over without checking would
    // show 0 rows instead of 1.
    m_requests.history = {};
    Click(window, 1049);
    EXPECT_EQ(window.List()->topLevelItemCount(), 1);
    EXPECT_EQ(window.ItemCountText(), "History: 1 items");
    m_requests.succeed = true;
    // Given oldest first, so the expected 2, 1 in the version column shows that a refresh sorts.
    m_requests.history = {Entry("$/A/f.c", 3, 1, 1), Entry("$/A/f.c", 3, 2, 8)};
    Click(window, 1049);
    EXPECT_EQ(Column(window, 3), (QStringList {"2", "1"}))
        << "sorted by the query's keys, version descending";
}

TEST_F(HistoryExplorerTest, DetailsSavesAChangedCommentAndRefreshes)
{
    CChangeSetItem item;
    item.name = "$/A/f.c";
    item.version = 2;
    item.actionText = "Checked in";
    item.comment = "old";
    // The answer to GetChangeSetInfo, which fills the details dialog. The entry's 77 names the
    // change set, both for reading it and for saving its comment.
    m_requests.changeSet = {item};
    CDialogHistory& window
        = Open({Entry("$/A/f.c", 3, 2, 8, false, 0, 77)}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
    Select(window, {0});
    m_messages.answers = {MessageBoxResult::Yes};
    // Registered before the click that brings the dialog up. Pressing 1155 with a changed comment
    // raises the save question, which takes the Yes scripted above.
    OnDialog<CDialogVersionDetails>([](CDialogVersionDetails& d) {
        EXPECT_EQ(Control<QLineEdit>(d, 1323)->text(), "2");
        EXPECT_EQ(Control<QTreeWidget>(d, 1298)->topLevelItem(0)->text(0), "f.c");
        Control<QPlainTextEdit>(d, 1157)->setPlainText("new\nline");
        Click(d, 1155);
    });
    Click(window, 1055);
    EXPECT_EQ(m_requests.calls.value(0), "GetChangeSetInfo(3,77)");
    // The line break in the comment reaches the server unchanged.
    EXPECT_EQ(m_requests.calls.value(1), "SaveComment(77,new\nline)");
    EXPECT_TRUE(m_requests.calls.value(2).startsWith("GetFileHistory(")) << "saved: the history refreshes";
    EXPECT_EQ(m_messages.texts, QStringList {"Save the changes?"});
}

TEST_F(HistoryExplorerTest, VersionDetailsStaysOpenWithTheCommentWhenSavingFails)
{
    CChangeSetItem item;
    item.comment = "old";
    m_requests.saveSucceeds = false;
    // One answer for each attempt to close: Yes tries to save, fails and keeps the dialog open; No
    // then closes it without saving.
    m_messages.answers = {MessageBoxResult::Yes, MessageBoxResult::No};
    CDialogVersionDetails details("$/A/f.c", 2, "bob", 0, {item}, 9, m_requests, nullptr);
    details.show();
    // Differs from "old" only in case, which must count as a change.
    Control<QPlainTextEdit>(details, 1157)->setPlainText("Old");
    Click(details, 1155);
    EXPECT_TRUE(details.isVisible()) << "the typed comment is not lost";
    EXPECT_EQ(details.CommentText(), "Old");
    Click(details, 1155);
    EXPECT_FALSE(details.isVisible());
    EXPECT_EQ(details.result(), QDialog::Rejected);

    // Enter in the comment is a new line, not the end of the dialog.
    CDialogVersionDetails again("$/A/f.c", 2, "bob", 0, {item}, 9, m_requests, nullptr);
    again.show();
    auto* comment = Control<QPlainTextEdit>(again, 1157);
    comment->setFocus();
    // The new line goes in at the cursor; from the start of the text the result would be a line
    // break before "old".
    comment->moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Sent straight to the edit. Qt passes an ignored key on to the parent, where Return can press
    // a dialog's default button, so the edit has to take it itself.
    QApplication::sendEvent(comment, &enter);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(again.CommentText(), "old\n");
}

TEST_F(HistoryExplorerTest, VersionDetailsShowsThePathAsItStandsInItsTooltip)
{
    // Qt may read a tooltip as rich text, where characters such as & have a meaning. The path has
    // to be prepared for that, yet the reader must see exactly the original.
    for (const QString& path :
        {QStringLiteral("$/A/") + markup::HostileName, QStringLiteral("$/R&D/\"q\" 'a'.c")}) {
        CDialogVersionDetails details(path, 2, "bob", 0, {CChangeSetItem {}}, 9, m_requests, nullptr);
        details.show();
        EXPECT_EQ(markup::ShownText(Control<QLineEdit>(details, 1411)->toolTip()), path);
        EXPECT_TRUE(markup::MarkupReadings(details).isEmpty());
    }
}

TEST_F(HistoryExplorerTest, ExportWritesCsvAndTextByteExact)
{
    CHistoryEntry e = Entry("$/A/f.c", 3, 2, 8);
    // A quote and a comma, the two characters that CSV treats specially: there the quotes are
    // doubled and the field is quoted, while the tab-separated text leaves them alone.
    e.comment = "say \"hi\", ok";
    CDialogHistory& window = Open({e}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
    QTemporaryDir folder;
    // Taken from the formatting function, so the expected bytes hold in whatever time zone or
    // locale the test runs.
    const QString date = CGlobalFunctions::FormatLocalDateTime(e.actionDate);
    struct Case
    {
        QString name;
        QByteArray expected;
    };
    // The extension picks the format without regard to case: h.CSV gives CSV, while .txt or no
    // extension gives text. Only CSV has a header line, and in both formats a separator follows
    // the last field too.
    const Case cases[] = {
        {"h.CSV",
            "Name,User,Date,Version,Action,Comment,\r\n\"f.c\",\"alice\",\"" + date.toUtf8()
                + "\",\"2\",\"Checked in\",\"say \"\"hi\"\", ok\",\r\n"},
        {"h.txt", "f.c\talice\t" + date.toUtf8() + "\t2\tChecked in\tsay \"hi\", ok\t\r\n"},
        {"h", "f.c\talice\t" + date.toUtf8() + "\t2\tChecked in\tsay \"hi\", ok\t\r\n"},
    };
    for (const Case& c : cases) {
        m_fileDialogs.choice = {folder.filePath(c.name)};
        Click(window, 1202);
        QFile file(folder.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name.toStdString();
        EXPECT_EQ(file.readAll(), c.expected) << c.name.toStdString();
    }
    // The folder "missing" is not created, so the file cannot be opened. Exactly one message also
    // shows that the three exports before raised none.
    m_fileDialogs.choice = {folder.filePath("missing/h.csv")};
    Click(window, 1202);
    EXPECT_EQ(m_messages.texts.size(), 1) << "a failed export says why";
}

TEST_F(HistoryExplorerTest, CloseEscapeAndEnterCloseTheWindowAndTheNextOpenDeletesIt)
{
    // Key 0 stands for the Close button; the other two are sent to the window as key presses.
    for (int key : {0, int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        CDialogHistory& window
            = Open({Entry("$/A/f.c", 3, 2, 8)}, CHistoryExplorerQuery::Kind::File, "$/A/f.c");
        // A count of one shows that windows closed in earlier rounds are no longer listed.
        ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
        if (key == 0) {
            Click(window, 1155);
        } else {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&window, &press);
        }
        // Reading the window after closing it works because closing only hides it and takes it off
        // the list.
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(CDialogHistory::OpenWindows().empty()) << key;
    }
    // QPointer turns null when its object is destroyed, which tells a deleted window from a hidden
    // one.
    QPointer<CDialogHistory> first = &Open({}, CHistoryExplorerQuery::Kind::File, "$/x");
    first->close();
    Open({}, CHistoryExplorerQuery::Kind::File, "$/y");
    EXPECT_TRUE(first.isNull()) << "closed windows go when the next one opens";
    QPointer<CDialogHistory> open = CDialogHistory::OpenWindows().front();
    // Unlike close(), this deletes an open window at once, without waiting for the next Open.
    CDialogHistory::CloseAll();
    EXPECT_TRUE(open.isNull());
}

TEST_F(HistoryExplorerTest, ViewOfAProjectLabelBrowsesTheProjectAsOfTheLabel)
{
    CServerItemInfo root;
    root.itemId = 1;
    root.itemFlag = 1;
    root.name = "A";
    // The items the server reports for the label; here just the project itself.
    m_requests.labelItems = {root};
    CHistoryEntry label = Entry("$/A", 1, 5, kLabel, true, 40, 41);
    CDialogHistory& window = Open({label}, CHistoryExplorerQuery::Kind::ProjectByItem, "$/A");
    Select(window, {0});
    // Set inside the handler, so the test fails if the dialog never appears; the handler alone
    // would go unnoticed if it did not run.
    bool opened = false;
    OnDialog<CDialogViewProject>([&](CDialogViewProject& d) {
        opened = true;
        d.reject();
    });
    Click(window, 1201);
    EXPECT_TRUE(opened);
    // The label's two numbers arrive as 41 then 40, the same order as in Get for a label.
    EXPECT_EQ(m_requests.calls.value(0), "GetProjectItemsByLabel(41,40)");
}

} // namespace
