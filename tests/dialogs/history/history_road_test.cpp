// The history windows against the loopback server, through the real main window and progress runner.
#include "dialogs/history/history_commands.h"

#include "compare/annotate_engine.h"
#include "dialogs/annotate/annotate_window.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/version_details_dialog.h"
#include "dialogs/history/view_project_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/history/history_test_support.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <set>

namespace {

using namespace dialogdriving;
using historytest::RecordingWorkers;

// Matched against the command number of the frames the server received. A file, a project by item
// and a project by version each have their own request.
constexpr int32_t kFileHistory = 32;
constexpr int32_t kProjectHistory = 33;
constexpr int32_t kProjectHistoryByDate = 42;

// Runs the history commands from a real main frame and checks them from both ends: the windows
// that open, and the frames and repository of the loopback server. The workers are recorders, so
// an operation handed to them ends as a line in m_workers.calls and is not carried out.
class HistoryRoadTest : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        // The base must be set up first, since the commands are built from its frame and progress
        // runner.
        m_history = std::make_unique<CHistoryCommands>(*m_frame, m_frame->GetProgressRunner(), m_workers);
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the commands go before the frame they were built from.
        m_history.reset();
        MainFrameRoadFixture::TearDown();
    }

    // The path must already be in the repository, because the found item is read directly. The id
    // is assigned inside the callback, which has run by the time EditRepository returns.
    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }

    // The fields of the last request of the command after its header.
    std::optional<testserver::FieldReader> LastRequest(int32_t command)
    {
        // Each matching frame replaces the reader made from the one before, so the last one wins.
        // The result is empty when no such frame has been recorded since the records were last
        // cleared.
        std::optional<testserver::FieldReader> found;
        for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
            if (frame.command == command) {
                found.emplace(frame.body);
                // These two reads step over the header, leaving the reader at the path. Every read
                // moves it forward, so a test has to read the fields in the order they were sent,
                // including those it does not check.
                found->Int32();
                found->Bytes(2);
            }
        return found;
    }

    // Runs the sheet with the step, then OK.
    bool ShowHistory(const QString& path, uint64_t id, int isFile,
        std::function<void(CPropertySheetHistoryOption&)> step = {})
    {
        // The script has to be in place before the command runs, because ShowHistory returns only
        // after the sheet has closed. On the sheet, control 1 is OK, 2 is Cancel and 9 is Help.
        OnDialog<CPropertySheetHistoryOption>([step](CPropertySheetHistoryOption& sheet) {
            if (step)
                step(sheet);
            Click(sheet, 1);
        });
        return m_history->ShowHistory(path, id, isFile, m_frame.get());
    }

    // Expected times go through the application's own conversion from local time, so the checks do
    // not depend on the time zone of the machine.
    static uint64_t Local(QDate date, QTime time = QTime(0, 0))
    {
        uint64_t fileTime = 0;
        CGlobalFunctions::VariantDateToFileTime(QDateTime(date, time), fileTime);
        return fileTime;
    }

    RecordingWorkers m_workers;
    std::unique_ptr<CHistoryCommands> m_history;
};

TEST_F(HistoryRoadTest, FirstAndLaterQueriesSendWhatTheMergeRulesKeep)
{
    LogIn();
    const uint64_t guide = IdOf("$/Docs/guide.txt");

    // The first query of the run, only General shown: every default of the sheet.
    ASSERT_TRUE(ShowHistory("$/Docs/guide.txt", guide, 1));
    // A file request holds the path, the id, a flag, the users with their count, the action mask,
    // the comment flag and text, the sort keys with their count, and the two times.
    auto sent = LastRequest(kFileHistory);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), "$/Docs/guide.txt");
    EXPECT_EQ(sent->Int64(), guide);
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->Int32(), 0) << "no users";
    EXPECT_EQ(sent->Int32(), 0x849FF);
    EXPECT_FALSE(sent->Bool());
    EXPECT_EQ(sent->String(), QString());
    // Counts are asserted where elements follow, because a different count would shift every later
    // read.
    ASSERT_EQ(sent->Int32(), 1);
    EXPECT_EQ(sent->Int32(), 2) << "date";
    EXPECT_FALSE(sent->Bool()) << "descending";
    EXPECT_EQ(sent->Time(), Local(QDate(1973, 1, 1)));
    EXPECT_EQ(sent->Time(), Local(QDate(9999, 12, 31)));

    ASSERT_EQ(CDialogHistory::OpenWindows().size(), 1u);
    // Kept for the Refresh step at the end; the window stays open while others are added. New
    // windows join at the back of OpenWindows(), so front() remains this one.
    CDialogHistory& file = *CDialogHistory::OpenWindows().front();
    EXPECT_EQ(file.windowTitle(), "History of $/Docs/guide.txt");
    EXPECT_EQ(file.ItemCountText(), "History: 2 items");
    // Of the list's columns, 1 is the user, 3 the version and 5 the comment.
    EXPECT_EQ(file.List()->topLevelItem(0)->text(3), "2") << "newest first";
    EXPECT_EQ(file.List()->topLevelItem(0)->text(1), "alice");

    // A later project query: Users and Actions opened, all actions, one user; the dates stay.
    const uint64_t docs = IdOf("$/Docs");
    ASSERT_TRUE(ShowHistory("$/Docs", docs, 0, [](CPropertySheetHistoryOption& sheet) {
        sheet.Tabs()->setCurrentIndex(2);
        QWidget* users = sheet.Tabs()->widget(2);
        Control<QRadioButton>(*users, 1247)->click();
        auto* list = Control<QListWidget>(*users, 1417);
        // Each row is set explicitly to selected or not, so alice ends up as the only selected
        // user whatever was selected before.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(list->item(i)->text() == "alice");
        sheet.Tabs()->setCurrentIndex(4);
        Control<QRadioButton>(*sheet.Tabs()->widget(4), 1246)->click();
    }));
    sent = LastRequest(kProjectHistory);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), "$/Docs");
    EXPECT_EQ(sent->Int64(), docs);
    EXPECT_TRUE(sent->Bool());
    // A project request has this extra flag, and after the users two more lists, which a file
    // request lacks.
    EXPECT_FALSE(sent->Bool()) << "not recursive: the option is off";
    ASSERT_EQ(sent->Int32(), 1);
    EXPECT_EQ(sent->String(), "alice");
    // Two empty lists, in the argument order of GetProjectHistory: extensions, then subs.
    EXPECT_EQ(sent->Int32(), 0);
    EXPECT_EQ(sent->Int32(), 0);
    // All actions: the sheet's preset 0x849FF together with the pin bits 0x60000.
    EXPECT_EQ(sent->Int32(), 0xE49FF);
    EXPECT_FALSE(sent->Bool());
    EXPECT_EQ(sent->String(), QString());
    ASSERT_EQ(sent->Int32(), 1) << "the remembered sort keys";
    // The key's kind and direction are read only to bring the reader to the times.
    sent->Int32();
    sent->Bool();
    EXPECT_EQ(sent->Time(), Local(QDate(1973, 1, 1))) << "the Dates page was not opened";
    ASSERT_EQ(CDialogHistory::OpenWindows().size(), 2u);
    CDialogHistory& project = *CDialogHistory::OpenWindows().back();
    for (int i = 0; i < project.List()->topLevelItemCount(); ++i)
        EXPECT_EQ(project.List()->topLevelItem(i)->text(1), "alice");

    // By version: the path, the id and the range only; the Dates page is disabled for it.
    ASSERT_TRUE(ShowHistory("$/Docs", docs, 0, [](CPropertySheetHistoryOption& sheet) {
        // Control 1247 on the General page switches to the view by version, which disables the
        // choices on the other pages at once, within the same sheet.
        Control<QRadioButton>(*sheet.Tabs()->widget(0), 1247)->click();
        sheet.Tabs()->setCurrentIndex(1);
        EXPECT_FALSE(Control<QRadioButton>(*sheet.Tabs()->widget(1), 1249)->isEnabled());
    }));
    sent = LastRequest(kProjectHistoryByDate);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), "$/Docs");
    EXPECT_EQ(sent->Int64(), docs);
    EXPECT_TRUE(sent->Bool());
    EXPECT_EQ(sent->Time(), Local(QDate(1973, 1, 1)));
    EXPECT_EQ(sent->Time(), Local(QDate(9999, 12, 31)));
    EXPECT_EQ(sent->Int32(), 0) << "reserved";
    // With nothing left to read, the remembered user alice and the action mask were not sent
    // along.
    EXPECT_EQ(sent->Remaining(), 0);
    EXPECT_EQ(CDialogHistory::OpenWindows().back()->List()->columnCount(), 4);

    // A range chosen on the Dates page runs from the start of its first day to the end of its last.
    ASSERT_TRUE(ShowHistory("$/Docs/guide.txt", guide, 1, [](CPropertySheetHistoryOption& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        Control<QRadioButton>(*sheet.Tabs()->widget(1), 1249)->click();
    }));
    sent = LastRequest(kFileHistory);
    ASSERT_TRUE(sent);
    sent->String();
    sent->Int64();
    sent->Bool();
    // The user and the mask come from the project query by item; the query by version in between
    // sent neither but did not drop them.
    ASSERT_EQ(sent->Int32(), 1);
    EXPECT_EQ(sent->String(), "alice") << "the users remembered from the last query";
    EXPECT_EQ(sent->Int32(), 0xE49FF);
    sent->Bool();
    sent->String();
    ASSERT_EQ(sent->Int32(), 1);
    sent->Int32();
    sent->Bool();
    // On 2024-03-01, for example, the range would run from 2024-01-31 00:00:00 to 2024-03-01
    // 23:59:59.
    EXPECT_EQ(sent->Time(), Local(QDate::currentDate().addDays(-30)));
    EXPECT_EQ(sent->Time(), Local(QDate::currentDate(), QTime(23, 59, 59)));

    // Refresh runs the window's own query again.
    Server().ClearRecords();
    // The records were cleared just before, so a request found now can only come from this click.
    Click(file, 1049);
    EXPECT_TRUE(LastRequest(kFileHistory)) << "the file window asks for the file's history";
    // Cancel: no request and nothing remembered.
    Server().ClearRecords();
    OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) { Click(sheet, 2); });
    // Cancel makes ShowHistory return false, and the emptied records show that no project request
    // went out.
    EXPECT_FALSE(m_history->ShowHistory("$/Docs", docs, 0, m_frame.get()));
    EXPECT_FALSE(LastRequest(kProjectHistory));
}

// Each page of the sheet has its own topic: Help and F1 open the topic of the page that is showing.
TEST_F(HistoryRoadTest, HelpOnEachPageOfTheSheetOpensThatPagesTopic)
{
    LogIn();
    OnDialog<CPropertySheetHistoryOption>([](CPropertySheetHistoryOption& sheet) {
        // Help is clicked once on each page, and the loop leaves the last page showing for the F1
        // key after it.
        for (int page = 0; page < sheet.Tabs()->count(); ++page) {
            sheet.Tabs()->setCurrentIndex(page);
            Click(sheet, 9);
        }
        QTest::keyClick(&sheet, Qt::Key_F1);
        Click(sheet, 2);
    });
    // The steps above run inside this call. It returns false because they end with Cancel.
    EXPECT_FALSE(m_history->ShowHistory("$/Docs", IdOf("$/Docs"), 0, m_frame.get()));
    std::vector<int> expected;
    // The topic of the last page stands twice: once for its Help button and once for F1.
    for (const int page : {410, 411, 412, 413, 414, 415, 416, 416})
        expected.push_back(CGlobalFunctions::HelpContextForDialog(page, 0));
    EXPECT_EQ(m_help.topics, expected);
    // The comparison above would also pass if two pages shared a topic, so distinctness is checked
    // separately.
    EXPECT_EQ(std::set<int>(expected.begin(), expected.end()).size(), 7u) << "seven pages, seven topics";
}

TEST_F(HistoryRoadTest, VersionDetailsSavesTheCommentOnTheServer)
{
    LogIn();
    ASSERT_TRUE(ShowHistory("$/Docs/guide.txt", IdOf("$/Docs/guide.txt"), 1));
    CDialogHistory& window = *CDialogHistory::OpenWindows().front();
    window.List()->topLevelItem(0)->setSelected(true);
    // The answer is queued before the dialog opens, since the message box is answered while the
    // click on 1055 below is still running.
    m_messages.answers = {MessageBoxResult::Yes};
    OnDialog<CDialogVersionDetails>([](CDialogVersionDetails& d) {
        // The tags are there on purpose: they must reach the server and come back to the list as
        // typed, not be taken for formatting.
        Control<QPlainTextEdit>(d, 1157)->setPlainText("Reworded <b>comment</b>");
        Click(d, 1155);
    });
    Click(window, 1055);
    QString saved;
    // Reads the repository directly and not through the window. If there were no version 2, saved
    // would stay empty and the check would fail.
    Server().EditRepository([&](testserver::Repository& repo) {
        for (const auto& version : repo.FindPath("$/Docs/guide.txt")->versions)
            if (version.version == 2)
                saved = version.comment;
    });
    EXPECT_EQ(saved, "Reworded <b>comment</b>");
    // The item is fetched again by position, not kept from before, because the refresh may have
    // rebuilt the rows.
    EXPECT_EQ(window.List()->topLevelItem(0)->text(5), "Reworded <b>comment</b>")
        << "refreshed, as plain text";
}

TEST_F(HistoryRoadTest, ViewProjectBrowsesAVersionAndGetsAFileFromIt)
{
    LogIn();
    const uint64_t sample = IdOf("$/Sample");
    uint64_t version = 0;
    // The newest version is asked for, so the expected tree and file list are those of the project
    // as it stands.
    Server().EditRepository(
        [&](testserver::Repository& repo) { version = repo.FindPath("$/Sample")->Latest().version; });
    QStringList files, projects;
    OnDialog<CDialogViewProject>([&](CDialogViewProject& d) {
        EXPECT_EQ(Control<QLineEdit>(d, 1407)->text(),
            QStringLiteral("Project $/Sample at version %1 :").arg(version));
        QTreeWidgetItem* root = d.Tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        projects << root->text(0);
        for (int i = 0; i < root->childCount(); ++i)
            projects << root->child(i)->text(0);
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            files << d.List()->topLevelItem(i)->text(0);
        // OnGet acts on the pane that last had the focus: the list gets a file, the tree gets a
        // project. The focus events are sent by hand, so the test does not depend on the window
        // really being active.
        QFocusEvent listFocus(QEvent::FocusIn);
        QApplication::sendEvent(d.List(), &listFocus);
        ASSERT_GT(d.List()->topLevelItemCount(), 0);
        d.List()->topLevelItem(0)->setSelected(true);
        d.OnGet();
        QFocusEvent treeFocus(QEvent::FocusIn);
        QApplication::sendEvent(d.Tree(), &treeFocus);
        // The root's first child is src, so the second get concerns a subproject and not the
        // project being viewed.
        d.Tree()->setCurrentItem(root->child(0));
        d.OnGet();
        d.reject();
    });
    ASSERT_TRUE(m_history->ViewProjectAtVersion("$/Sample", sample, version, m_frame.get()));
    EXPECT_EQ(projects, (QStringList {"Sample", "src"}));
    EXPECT_EQ(files, QStringList {"README.txt"});
    // Just the two gets are recorded, so the dialog was opened by the commands themselves and not
    // passed on to the workers.
    ASSERT_EQ(m_workers.calls.size(), 2);
    // The call is compared up to the id, after project, file and version 1; the rest is the file's
    // times and the suppress flag.
    EXPECT_TRUE(m_workers.calls[0].startsWith(
        QStringLiteral("GetFileAtVersion($/Sample,README.txt,1,%1,").arg(IdOf("$/Sample/README.txt"))))
        << m_workers.calls[0].toStdString();
    uint64_t srcVersion = 0;
    Server().EditRepository(
        [&](testserver::Repository& repo) { srcVersion = repo.FindPath("$/Sample/src")->Latest().version; });
    // The version is that of src itself, which need not equal the version of $/Sample that is
    // being browsed.
    EXPECT_EQ(m_workers.calls[1],
        QStringLiteral("GetProjectAtVersion($/Sample/src,%1,%2,0)").arg(IdOf("$/Sample/src")).arg(srcVersion))
        << "src at its version of then";
}

TEST_F(HistoryRoadTest, AnnotateOfTenVersionsCreditsEachLineAsTheEngineDoes)
{
    LogIn();
    std::vector<QByteArray> bodies;
    QList<QByteArray> lines {"alpha", "beta", "gamma"};
    // Each version adds one line at a moving place, and every third one also drops the first line.
    // Version 2 inserts at 2 % 3 = 2, giving alpha, beta, 2, gamma; version 3 inserts at 3 % 4 = 3
    // and drops alpha, giving beta, 2, 3, gamma.
    for (int v = 1; v <= 10; ++v) {
        if (v > 1) {
            lines.insert(v % lines.size(), "line of version " + QByteArray::number(v));
            if (v % 3 == 0)
                lines.removeAt(0);
        }
        bodies.push_back(lines.join("\n") + "\n");
    }
    uint64_t id = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        // The version number is also the user's number, so one expected number per line checks
        // both version and user. The text of version v is bodies[v - 1].
        id = repo.AddFile("$/Docs/ten.txt", bodies[0], "user1");
        for (int v = 2; v <= 10; ++v)
            repo.CheckIn(id, bodies[static_cast<size_t>(v - 1)], QStringLiteral("user%1").arg(v));
    });

    // The oracle: the engine over the same ten texts.
    QTemporaryDir folder;
    std::vector<CAnnotateVersion> versions;
    for (int v = 1; v <= 10; ++v) {
        // The file object ends with each pass, which closes the file and writes out its content
        // before the engine reads it.
        QFile file(folder.filePath(QString::number(v)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bodies[static_cast<size_t>(v - 1)]);
        versions.push_back({file.fileName(), v});
    }
    CAnnotateEngine engine;
    CAnnotateRangeList ranges;
    QStringList oracleLines;
    QString error;
    ASSERT_EQ(engine.Annotate(versions, ranges, oracleLines, error), 1);
    std::map<int64_t, int64_t> versionOfLine;
    for (const CAnnotateRange& r : ranges)
        for (int64_t line = r.firstLine < 0 ? oracleLines.size() - 1 : r.firstLine;
             line <= (r.lastLine < 0 ? oracleLines.size() - 1 : r.lastLine); ++line)
            versionOfLine[line] = r.version;

    // The checks sit in the dialog's callback and would pass unnoticed if no window opened; this
    // flag rules that out.
    bool shown = false;
    OnDialog<CDialogBlame>([&](CDialogBlame& window) {
        shown = true;
        const CAnnotateData& data = window.Data();
        const QStringList right = window.RightPane()->toPlainText().split(u'\n');
        // The engine's last line is the empty text after the last line end: no row of its own.
        const int fileLines = static_cast<int>(oracleLines.size()) - 1;
        EXPECT_TRUE(oracleLines.last().isEmpty());
        EXPECT_EQ(data.BlockAt(fileLines), nullptr);
        for (int line = 0; line < fileLines; ++line) {
            const CAnnotateBlock* block = data.BlockAt(line);
            if (block == nullptr) {
                // A missing block is reported and the loop goes on, so the remaining lines are
                // still compared.
                ADD_FAILURE() << "no block for line " << line;
                continue;
            }
            EXPECT_EQ(int64_t(block->entry.version), versionOfLine[line]) << line;
            EXPECT_EQ(block->entry.user, QStringLiteral("user%1").arg(versionOfLine[line])) << line;
            QString text = oracleLines[line];
            // The engine's lines may carry their line ends, while the pane's text was split at
            // them. value() gives an empty text past the end, so a pane that is too short fails
            // the check and does not crash.
            text.remove(u'\r').remove(u'\n');
            EXPECT_EQ(right.value(line), text) << line;
        }
        window.accept();
    });
    m_history->AnnotateFile("$/Docs/ten.txt", id, 0, m_frame.get());
    EXPECT_TRUE(shown);
    const QString output = m_frame->GetOutputView()->Control()->toPlainText();
    EXPECT_TRUE(output.contains("Annotating file...")) << output.toStdString();
    EXPECT_TRUE(output.contains("Annotate file completed"));
    QDir temp(m_frame->GetSession().GetTempFolder());
    // The pattern matches the folders the fetched versions are kept in; none may be left once the
    // command has returned.
    EXPECT_TRUE(temp.entryList({"^_^~_~annotate-*"}, QDir::Dirs).isEmpty())
        << "the fetched versions are gone";
}

TEST_F(HistoryRoadTest, AnnotateRefusesABinaryFile)
{
    LogIn();
    uint64_t id = 0;
    // The length is given explicitly, because the zero byte that makes the content binary would
    // otherwise end the text after "a".
    Server().EditRepository(
        [&](testserver::Repository& repo) { id = repo.AddFile("$/Docs/blob.bin", QByteArray("a\0b", 3)); });
    // No dialog step is registered: the refusal is expected as a line in the output pane.
    m_history->AnnotateFile("$/Docs/blob.bin", id, 0, m_frame.get());
    EXPECT_TRUE(m_frame->GetOutputView()->Control()->toPlainText().contains(
        "Annotate file failed: Binary file cannot be annotated"));
}

} // namespace
