// The search commands, their dialogs and the Search Result window against the loopback server, with
// the main window's workers recorded.
#include "dialogs/search/search_commands.h"
#include "dialogs/search/search_result_window.h"
#include "dialogs/search/search_status_dialog.h"
#include "dialogs/search/search_wildcard_dialog.h"
#include "dialogs/search/search_workers.h"
#include "mainwindow/sort_list_ctrl.h"
#include "tests/dialogs/labels/label_session_fixture.h"
#include "workspace/client_options.h"

#include <QButtonGroup>
#include <QFile>
#include <QHeaderView>
#include <QRadioButton>

namespace {

using namespace dialogdriving;
namespace Button = SearchResultButton;

// Stands in for the main window's workers: a call does no work but leaves one line of text in
// calls, so a test can compare both what was asked and in which order. Methods taking a project
// and names write a different text from those taking full paths, which shows the route a command
// chose.
class RecordingSearchWorkers : public ISearchWorkers
{
public:
    int GetLatestVersionOfFiles(const QString& project, const QStringList& names, int, QWidget*) override
    {
        return Note(QStringLiteral("get %1 %2").arg(project, names.join(',')));
    }
    int GetLatestVersionOfItems(const QStringList& paths, int, QWidget*) override
    {
        return Note(QStringLiteral("get items %1").arg(paths.join(',')));
    }
    int CheckOutFiles(
        const QString& project, const QStringList& names, COperationResultArray&, int, QWidget*) override
    {
        return Note(QStringLiteral("check out %1 %2").arg(project, names.join(',')));
    }
    int CheckOutItems(const QStringList& paths, COperationResultArray&, int, QWidget*) override
    {
        return Note(QStringLiteral("check out items %1").arg(paths.join(',')));
    }
    int CheckInFiles(const QString& project, const QStringList& names, int, QWidget*) override
    {
        return Note(QStringLiteral("check in %1 %2").arg(project, names.join(',')));
    }
    int CheckInItems(const QStringList& paths, int, QWidget*) override
    {
        return Note(QStringLiteral("check in items %1").arg(paths.join(',')));
    }
    int UndoCheckOutOfFiles(const QString& project, const QStringList& names, QWidget*) override
    {
        return Note(QStringLiteral("undo %1 %2").arg(project, names.join(',')));
    }
    int UndoCheckOutOfItems(const QStringList& paths, QWidget*) override
    {
        return Note(QStringLiteral("undo items %1").arg(paths.join(',')));
    }
    int ViewFile(const QString& project, const QString& name, uint64_t, const DigestBytes&, uint64_t,
        uint64_t, QWidget*) override
    {
        return Note(QStringLiteral("view %1 %2").arg(project, name));
    }
    // Records only whether an id was given, not its value, so the expected text does not depend on
    // the ids the server hands out.
    int ShowHistory(const QString& path, uint64_t id, int isFile, QWidget*) override
    {
        return Note(QStringLiteral("history %1 %2 %3").arg(path).arg(id != 0).arg(isFile));
    }
    int DeployFiles(const QStringList& paths, QWidget*) override
    {
        return Note(QStringLiteral("deploy %1").arg(paths.join(',')));
    }
    int CompareVersionWithLatest(int, const QString& path, QWidget*) override
    {
        return Note(QStringLiteral("compare with latest %1").arg(path));
    }
    // Reports the comparison as settled with identical files, which leads the window to its
    // message about identical files. It returns 0 whatever answer holds, and the result of Note is
    // dropped.
    int CompareServerVersions(const QString& a, uint64_t, uint64_t, const QString& b, uint64_t, uint64_t,
        int bothIdsKnown, const QString&, int& settled, int& identical, int&, QString&) override
    {
        settled = 1;
        identical = 1;
        Note(QStringLiteral("compare %1 %2 ids %3").arg(a, b).arg(bothIdsKnown));
        return 0;
    }
    QString DefaultCompareTool() override { return QStringLiteral("/bin/sh"); }
    void SelectProjectInTree(const QString& path) override { Note(QStringLiteral("select %1").arg(path)); }
    void RefreshFileList() override { Note(QStringLiteral("refresh file list")); }

    int Note(const QString& call)
    {
        calls << call;
        return answer;
    }
    QStringList calls;
    // The result that every int method passing on Note's value gives to the window or command
    // under test.
    int answer = 1;
};

class SearchWindowsTest : public LabelSessionFixture
{
protected:
    // The status dialog's choices outlive the dialog, so they are cleared here; otherwise a test
    // would start with the area an earlier one picked.
    void SetUp() override
    {
        LabelSessionFixture::SetUp();
        CDialogSearchStatus::ForgetRememberedChoices();
        InstallSearchWorkers(&m_workers);
        m_commands = std::make_unique<CSearchCommands>(*m_frame);
    }
    // The result windows close while the workers are still installed. The workers are then
    // uninstalled, because m_workers dies with the fixture and the installed pointer would dangle.
    // The commands were made from the frame, so they go before the base class tears down.
    void TearDown() override
    {
        CDialogSearchResult::CloseAll();
        InstallSearchWorkers(nullptr);
        m_commands.reset();
        LabelSessionFixture::TearDown();
    }

    static QStringList Paths(const CSearchResultItemArray& rows)
    {
        QStringList paths;
        for (const CSearchResultItem& row : rows)
            paths << row.path;
        return paths;
    }

    // Selects the rows whose Name cells are given, in any order.
    static void SelectNames(CDialogSearchResult& window, const QStringList& names)
    {
        // The old selection is cleared first because each match is then added to it. A name that
        // is not in the list is skipped without an error, so a misspelt name shows up only in what
        // the test checks afterwards.
        CSortListCtrl* list = window.List();
        list->clearSelection();
        for (int row = 0; row < list->Model().rowCount(); ++row)
            if (names.contains(list->Model().index(row, 0).data().toString()))
                list->selectionModel()->select(
                    list->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    RecordingSearchWorkers m_workers;
    std::unique_ptr<CSearchCommands> m_commands;
};

TEST_F(SearchWindowsTest, StatusSearchRefreshesOnceAndListsTheCheckedOutFiles)
{
    // The listing's kind of a file one other user has checked out.
    Server().EditRepository([](testserver::Repository& repo) {
        // Sets the state directly in the repository. The cache knows nothing of it until the
        // refresh below fetches the listing.
        repo.Find(repo.FindPath(QStringLiteral("$/Sample/src/main.cpp"))->id)->type = 3;
    });
    Refresh(QStringLiteral("$/"));
    CSearchResultItemArray rows;
    ASSERT_TRUE(m_commands->SearchCheckedOutFiles(QStringLiteral("$/"), true, {}, true, 2, rows));
    ASSERT_EQ(Paths(rows), QStringList({"$/Sample/src/main.cpp"}));
    EXPECT_EQ(rows[0].checkOutUsers, QStringLiteral("alice"));
    // The first search goes through the tree and the file list before it reads the cache, in this
    // order.
    EXPECT_EQ(m_workers.calls, QStringList({"select $/", "refresh file list"}));

    rows.clear();
    ASSERT_TRUE(
        m_commands->SearchCheckedOutFiles(QStringLiteral("$/"), false, QStringLiteral("bob"), true, 2, rows));
    EXPECT_TRUE(rows.empty());
    // Still the two calls of the first search: the second one is answered without selecting or
    // refreshing again.
    EXPECT_EQ(m_workers.calls.size(), 2) << "refreshed once";

    // A project that is not found makes the search return false and write a line to the output
    // pane.
    EXPECT_FALSE(m_commands->SearchCheckedOutFiles(QStringLiteral("$/Missing"), true, {}, true, 0, rows));
    EXPECT_TRUE(m_frame->GetOutputView()->Control()->toPlainText().contains(
        QStringLiteral("Project $/Missing not found.")));
}

TEST_F(SearchWindowsTest, TheStatusDialogRemembersItsChoicesAndTheResultWindowOpensEvenEmpty)
{
    Refresh(QStringLiteral("$/"));
    Cache().SetCurrentProject(QStringLiteral("$/Docs"));
    m_frame->SetLoginInfo(0, 30, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Sample"));
    // The callback is registered before the command runs, since the command does not return until
    // the dialog has closed. The user field shows the login name but is disabled at this point.
    // The click on 1250 picks the area that the second dialog is expected to start with.
    OnDialog<CDialogSearchStatus>([](CDialogSearchStatus& d) {
        EXPECT_EQ(Control<QLineEdit>(d, 1010)->text(), QStringLiteral("admin"));
        EXPECT_FALSE(Control<QLineEdit>(d, 1010)->isEnabled());
        Control<QRadioButton>(d, 1250)->click();
        Click(d, 1134);
    });
    CDialogSearchResult* window = m_commands->OnStatusSearch();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Rows().size(), 0U) << "nothing checked out in $/Docs";
    // These commands need a selected row, and an empty list has none. Export works on the whole
    // list, so it stays enabled.
    for (int id : {Button::View, Button::Get, Button::CheckOut, Button::ShowDifferences, Button::WebDeploy})
        EXPECT_FALSE(Control<QPushButton>(*window, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QPushButton>(*window, Button::Export)->isEnabled());

    // Starts at a value that differs from the expected 1, so the test also fails if the second
    // dialog never opens.
    int areaShown = -1;
    OnDialog<CDialogSearchStatus>([&](CDialogSearchStatus& d) {
        areaShown = d.SearchArea();
        Click(d, 1135);
    });
    // Cancelling gives no window. The area seen in the callback was kept from the first, accepted
    // dialog.
    EXPECT_EQ(m_commands->OnStatusSearch(), nullptr);
    EXPECT_EQ(areaShown, 1);
}

TEST_F(SearchWindowsTest, WildcardSearchRemembersItsPatternAndSaysWhenNothingMatches)
{
    Refresh(QStringLiteral("$/"));
    Cache().SetCurrentProject(QStringLiteral("$/Sample"));
    // The text has no star, so it is searched as "*ain*". The match lies in src, one level below
    // the current project, so a search of $/Sample's own files alone would miss it.
    OnDialog<CDialogWildcardSearch>([](CDialogWildcardSearch& d) {
        Type(d, 1498, QStringLiteral("ain"));
        Control<QRadioButton>(d, 1249)->click();
        Click(d, 1);
    });
    CDialogSearchResult* window = m_commands->OnWildcardSearch();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Paths(window->Rows()), QStringList({"$/Sample/src/main.cpp"}));
    EXPECT_EQ(m_commands->WildcardSettings().pattern, QStringLiteral("*ain*"));

    QString shown;
    OnDialog<CDialogWildcardSearch>([&](CDialogWildcardSearch& d) {
        shown = Control<QLineEdit>(d, 1498)->text();
        // This pattern has a star already and is used as typed, so only names beginning with
        // "nothing" could match.
        Type(d, 1498, QStringLiteral("nothing*"));
        Click(d, 1);
    });
    // Unlike the status search, a wildcard search without matches opens no window and shows a
    // message instead.
    EXPECT_EQ(m_commands->OnWildcardSearch(), nullptr);
    // The dialog comes back with the completed pattern, not with the three letters that were
    // typed.
    EXPECT_EQ(shown, QStringLiteral("*ain*"));
    EXPECT_EQ(m_messages.texts.value(0), QStringLiteral("No item matches the wildcard search."));
}

TEST_F(SearchWindowsTest, TheWildcardDialogRefusesABadNumberAndEnablesOnlyTheChosenFilter)
{
    CWildcardSearchSettings settings = CWildcardSearchSettings::Initial(false, QDateTime::currentDateTime());
    // With this mode only field 1507 accepts input; the field of the other size limit and the one
    // for days stay disabled.
    settings.sizeMode = CWildcardSearchSettings::AtMost;
    CDialogWildcardSearch dialog(settings, nullptr);
    EXPECT_TRUE(Control<QLineEdit>(dialog, 1507)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1508)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1506)->isEnabled());
    OnDialog<CDialogWildcardSearch>([](CDialogWildcardSearch& d) {
        Control<QRadioButton>(d, 1292)->click();
        EXPECT_TRUE(Control<QLineEdit>(d, 1506)->isEnabled());
        Type(d, 1506, QStringLiteral("x"));
        // The first click meets "x" in the days field: the message appears and the dialog stays
        // open for a correction. The second click, with 3, is accepted and ends the exec call
        // below.
        Click(d, 1);
        EXPECT_TRUE(d.isVisible());
        Type(d, 1506, QStringLiteral("3"));
        Click(d, 1);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(m_messages.texts.value(0), QStringLiteral("Please enter an integer."));
    EXPECT_EQ(dialog.Settings().days, 3);
}

TEST_F(SearchWindowsTest, ResultCommandsRouteByProjectOrByPathAndTwoRowDiffsSayWhetherBothIdsAreKnown)
{
    // Loads the listings of the projects used, so that the cache can supply ids for README.txt and
    // guide.txt. There is no id to be found for gone.txt, which the first comparison below relies
    // on.
    Refresh(QStringLiteral("$/"));
    Refresh(QStringLiteral("$/Sample"));
    Refresh(QStringLiteral("$/Docs"));
    const CSearchResultItemArray rows {{QStringLiteral("$/Sample/README.txt"), {}, 0, {}, 0, 10},
        {QStringLiteral("$/Docs/guide.txt"), {}, 0, {}, 0, 20},
        {QStringLiteral("$/Docs/gone.txt"), {}, 0, {}, 0, 30}};
    Cache().SetCurrentProject(QStringLiteral("$/Docs"));
    m_frame->SetLoginInfo(0, 30, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Sample"));
    // Makes guide.txt look checked out by admin, the user logged in above, so that there is a file
    // to check in. The record is a copy, so it has to be written back to the cache.
    CCachedFileInfo mine = Cache().GetFileByPath(QStringLiteral("$/Docs/guide.txt"));
    mine.type = 3;
    mine.SetCheckOutUsers(QStringLiteral("admin"));
    Cache().SetFileRecordByPath(QStringLiteral("$/Docs/guide.txt"), mine);
    CDialogSearchResult window(rows);
    QStringList names;
    for (int row = 0; row < window.List()->Model().rowCount(); ++row)
        names << window.List()->Model().index(row, 0).data().toString();
    // A comparison by character code would put README.txt first, since capital letters sort before
    // small ones.
    EXPECT_EQ(names, (QStringList {"gone.txt", "guide.txt", "README.txt"})) << "by name, A to Z, any case";
    EXPECT_EQ(window.List()->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    // Both files are in $/Docs, so the check out is sent as one project with names. The next
    // selection spans two projects and is sent as full paths. In both cases the worker gets the
    // rows in list order, so gone.txt comes first although it is named second here.
    SelectNames(window, {"guide.txt", "gone.txt"});
    Click(window, Button::CheckOut);
    SelectNames(window, {"guide.txt", "README.txt"});
    Click(window, Button::Get);
    EXPECT_EQ(window.List()->selectionModel()->selectedRows().size(), 2) << "get keeps the selection";
    Click(window, Button::CheckIn);
    // The selection has to be made again before the next command because the reload dropped it.
    EXPECT_FALSE(window.List()->selectionModel()->hasSelection()) << "a check in reloads the rows";
    SelectNames(window, {"guide.txt"});
    Click(window, Button::ShowHistory);
    Click(window, Button::View);
    // One of the two rows has no known id, so the worker must be told 0. The pair after it is
    // known on both sides and gives 1.
    SelectNames(window, {"guide.txt", "gone.txt"});
    Click(window, Button::ShowDifferences);
    SelectNames(window, {"guide.txt", "README.txt"});
    Click(window, Button::ShowDifferences);
    // Uses the selection left by the comparison, which therefore must not clear it.
    Click(window, Button::WebDeploy);
    // Comparing the whole list also catches calls that should not happen. For example, only the
    // check out is followed by a refresh of the file list.
    EXPECT_EQ(m_workers.calls,
        QStringList({"check out $/Docs gone.txt,guide.txt", "refresh file list",
            "get items $/Docs/guide.txt,$/Sample/README.txt",
            "check in items $/Docs/guide.txt,$/Sample/README.txt", "history $/Docs/guide.txt 1 1",
            "view $/Docs guide.txt", "compare $/Docs/gone.txt $/Docs/guide.txt ids 0",
            "compare $/Docs/guide.txt $/Sample/README.txt ids 1",
            "deploy $/Docs/guide.txt,$/Sample/README.txt"}))
        << m_workers.calls.join('\n').toStdString();
    // One message for each of the two comparisons, as the recorded worker reports identical files
    // both times.
    EXPECT_EQ(m_messages.texts.count(QStringLiteral("The files are identical.")), 2);
}

TEST_F(SearchWindowsTest, ExportWritesTheListAsCsvWithQuotesDoubled)
{
    // The path is split for the export: the part after the last slash goes to the Name column and
    // "$/P" to the Path column. The quotes in the name are what the test is about.
    const CSearchResultItemArray rows {
        {QStringLiteral("$/P/say \"hi\".txt"), {}, 0, QStringLiteral("C:\\w"), 0, 5}};
    CDialogSearchResult window(rows);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.CSV"));
    // The answer the file dialog will give, set before the click that asks for it. The extension
    // is in capitals, and the file must appear under exactly this name.
    m_fileDialogs.choice = {path};
    Click(window, Button::Export);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The header line ends with a comma before the line break, so a reader that splits on commas
    // sees an empty seventh column.
    EXPECT_TRUE(text.startsWith("Name,Path,User,Check In Date,Check Out Folder,Remote Size,\r\n"))
        << text.toStdString();
    // Each quote inside a field is written twice and the field itself is quoted, so say "hi".txt
    // becomes "say ""hi"".txt".
    EXPECT_TRUE(text.contains("\"say \"\"hi\"\".txt\",\"$/P\",")) << text.toStdString();
}

} // namespace
