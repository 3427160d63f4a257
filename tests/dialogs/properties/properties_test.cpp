/*
 * Opens the file and project property sheets on a logged-in session and checks them from three
 * sides: what the pages show, which requests the server received and what the directory cache
 * holds afterwards. The fixture reads the sample projects into the cache first, because a path the
 * cache does not know is refused without asking the server. Each sheet blocks its caller, so a
 * test registers a step before opening it; the step works on the pages, copies their values into
 * locals and the sheet is then closed with OK or Cancel. The tests of the rights lines need
 * neither a sheet nor a server.
 */
#include "dialogs/properties/file_property_pages.h"
#include "dialogs/properties/item_property_sheets.h"
#include "dialogs/properties/project_property_pages.h"
#include "dialogs/properties/properties_command.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/dialogs/kit/server_session_fixture.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>

namespace {

using namespace dialogdriving;

// The command number counted in the server's record to tell whether a type change was sent.
constexpr int32_t kSetFileType = 82;

class PropertiesTest : public ServerSessionFixture
{
protected:
    void SetUp() override
    {
        ServerSessionFixture::SetUp();
        Login();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // session.
        ASSERT_TRUE(m_frame->IsLoggedIn());
        ReadProject("$/Sample");
        ReadProject("$/Sample/src");
    }

    // Brings the cache up to date with the server for one project; tests call it again after
    // deleting or recovering items. The id comes from the cache, and the flag after it is true
    // when that id is not 0. A failed ASSERT returns from this helper only, so the calling test
    // goes on with the failure recorded.
    void ReadProject(const QString& path)
    {
        int cancelled = 0;
        QString message;
        const uint64_t id = Cache().GetProjectId(path);
        ASSERT_EQ(Runner().RefreshProject(path, id, id != 0, cancelled, message), 0) << message.toStdString();
    }

    // Keeps the whole result of the latest project sheet, as ProjectProperties returns just its
    // accepted part. Each further call overwrites it.
    CProjectPropertiesResult m_lastProjectSheet;

    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    CProgressRunner& Runner() { return m_frame->GetProgressRunner(); }

    // Counts from the start of the server's record, not since the previous call, so successive
    // checks in one test see a running total.
    int SentCount(int32_t command)
    {
        const auto commands = m_server.ReceivedCommands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), command));
    }

    // Opens the file sheet, lets step act on it, and presses OK.
    bool FileProperties(const QString& path, const std::function<void(CFilePropertyPropertySheet&)>& step)
    {
        // The sheet is closed here, after the step, so a step must not close it itself. Tests that
        // cancel register their own handler and call ShowFileProperties directly.
        OnDialog<CFilePropertyPropertySheet>([step](CFilePropertyPropertySheet& sheet) {
            step(sheet);
            sheet.PressOk();
        });
        return ShowFileProperties(*m_frame, Runner(), path, m_frame.get());
    }

    bool ProjectProperties(
        const QString& path, const std::function<void(CProjectPropertyPropertySheet&)>& step)
    {
        OnDialog<CProjectPropertyPropertySheet>([step](CProjectPropertyPropertySheet& sheet) {
            step(sheet);
            sheet.PressOk();
        });
        m_lastProjectSheet = ShowProjectProperties(*m_frame, Runner(), path, m_frame.get());
        return m_lastProjectSheet.accepted;
    }
};

TEST_F(PropertiesTest, FileSheetFillsFromTheServerAndSendsATypeChangeOnlyWhenItIsReal)
{
    QString version;
    QString size;
    QString typeShown;
    bool typeLocked = false;
    QStringList checkOuts;
    QStringList links;
    QStringList branches;
    ASSERT_TRUE(FileProperties("$/Sample/src/main.cpp", [&](CFilePropertyPropertySheet& sheet) {
        version = Control<QLineEdit>(*sheet.Page(0), 1323)->text();
        size = Control<QLineEdit>(*sheet.Page(0), 1104)->text();
        typeShown = Control<QComboBox>(*sheet.Page(0), 1174)->currentText();
        typeLocked = !Control<QComboBox>(*sheet.Page(0), 1174)->isEnabled();
        sheet.SetActivePage(1);
        auto* list = Control<QTreeWidget>(*sheet.Page(1), 1234);
        // Each row becomes the user and the location joined by a bar, so one string comparison
        // covers the number of rows, their order and both columns.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            checkOuts << list->topLevelItem(i)->text(0) + '|' + list->topLevelItem(i)->text(1);
        sheet.SetActivePage(2);
        auto* linkList = Control<QListWidget>(*sheet.Page(2), 1028);
        for (int i = 0; i < linkList->count(); ++i)
            links << linkList->item(i)->text();
        sheet.SetActivePage(3);
        auto* tree = Control<QTreeWidget>(*sheet.Page(3), 1031);
        if (tree->topLevelItemCount() > 0)
            branches << tree->topLevelItem(0)->text(0);
    }));
    EXPECT_EQ(version, "1");
    // Computed from the file's content with its CRLF line ends: 12 + 3 + 15 + 3 bytes, so the page
    // has to show "33 bytes".
    EXPECT_EQ(
        size, QStringLiteral("%1 bytes").arg(QByteArray("int main()\r\n{\r\n    return 0;\r\n}\r\n").size()));
    EXPECT_EQ(typeShown, "Mergeable");
    EXPECT_TRUE(typeLocked) << "a file checked out by anyone keeps its type";
    EXPECT_EQ(checkOuts.join('\n').toStdString(), "alice|[ALICE-PC]C:\\work\\Sample\\src");
    EXPECT_EQ(links, QStringList {QStringLiteral("$/Sample/src")}) << "the project that holds the file";
    EXPECT_EQ(SentCount(kSetFileType), 0);

    // Switching to Binary and back, then OK, sends nothing; a real switch sends one request.
    const QString readme = QStringLiteral("$/Sample/README.txt");
    ASSERT_TRUE(FileProperties(readme, [](CFilePropertyPropertySheet& sheet) {
        auto* type = Control<QComboBox>(*sheet.Page(0), 1174);
        EXPECT_TRUE(type->isEnabled());
        // Index 0 is Binary and index 1 Mergeable. The file starts as Mergeable, so the second
        // call restores the original type, and OK has to compare the final choice with the
        // original instead of noting that the box was touched.
        type->setCurrentIndex(0);
        type->setCurrentIndex(1);
    }));
    EXPECT_EQ(SentCount(kSetFileType), 0);
    ASSERT_TRUE(FileProperties(readme, [](CFilePropertyPropertySheet& sheet) {
        Control<QComboBox>(*sheet.Page(0), 1174)->setCurrentIndex(0);
    }));
    EXPECT_EQ(SentCount(kSetFileType), 1);
    QString shownAfter;
    ASSERT_TRUE(FileProperties(readme, [&](CFilePropertyPropertySheet& sheet) {
        shownAfter = Control<QComboBox>(*sheet.Page(0), 1174)->currentText();
    }));
    EXPECT_EQ(shownAfter, "Binary");

    // Cancel sends nothing whatever was chosen.
    OnDialog<CFilePropertyPropertySheet>([](CFilePropertyPropertySheet& sheet) {
        // The file is Binary by now, so index 1 is a real change that OK would send; that makes
        // the Cancel below a meaningful check.
        Control<QComboBox>(*sheet.Page(0), 1174)->setCurrentIndex(1);
        Click(sheet, 2);
    });
    EXPECT_FALSE(ShowFileProperties(*m_frame, Runner(), readme, m_frame.get()));
    // Still the one request from the real switch: neither the sheet opened to read the type back
    // nor the cancelled one added to it.
    EXPECT_EQ(SentCount(kSetFileType), 1);
}

TEST_F(PropertiesTest, UnknownItemsAskNothingAndSayNotFound)
{
    // Logging in and reading the projects have already sent requests. With the record emptied, any
    // command found below must come from the two calls.
    m_server.ClearRecords();
    EXPECT_FALSE(ShowFileProperties(*m_frame, Runner(), "$/Sample/nothing.txt", m_frame.get()));
    EXPECT_FALSE(ShowProjectProperties(*m_frame, Runner(), "$/Nowhere", m_frame.get()).accepted);
    EXPECT_TRUE(m_server.ReceivedCommands().empty());
    const QString output = m_frame->GetOutputView()->Control()->toPlainText();
    // One line of output for each refused call, the file and the project.
    EXPECT_EQ(output.count("File or project not found."), 2) << output.toStdString();
}

TEST_F(PropertiesTest, ProjectSheetFillsFromTheServerAndCloakingThroughItSavesTheCache)
{
    QString files;
    QString subprojects;
    QString heading;
    QStringList rights;
    const QString cacheFile = Cache().GetCacheFilePath();
    ASSERT_FALSE(cacheFile.isEmpty());
    // Removed so that its presence later proves a save by the sheet and not one made earlier.
    QFile::remove(cacheFile);
    ASSERT_TRUE(ProjectProperties("$/Sample", [&](CProjectPropertyPropertySheet& sheet) {
        files = Control<QLineEdit>(*sheet.Page(0), 1384)->text();
        subprojects = Control<QLineEdit>(*sheet.Page(0), 1102)->text();
        heading = Control<QLineEdit>(*sheet.Page(1), 1337)->text();
        sheet.SetActivePage(2);
        auto* list = Control<QListWidget>(*sheet.Page(2), 1356);
        for (int i = 0; i < list->count(); ++i)
            rights << list->item(i)->text();
        // Two clicks are no change.
        Control<QCheckBox>(*sheet.Page(0), 1333)->click();
        Control<QCheckBox>(*sheet.Page(0), 1333)->click();
    }));
    EXPECT_EQ(files, "1 files");
    EXPECT_EQ(subprojects, "1 subprojects");
    EXPECT_EQ(heading, "There are no deleted items for this project.");
    EXPECT_FALSE(rights.isEmpty());
    // The page lists the rights by their text, the same order that RightLines gives.
    EXPECT_TRUE(std::is_sorted(rights.begin(), rights.end()));
    EXPECT_EQ(Cache().GetProjectInfo("$/Sample").cloaked, 0);
    EXPECT_FALSE(QFile::exists(cacheFile)) << "no change, nothing saved";

    ASSERT_TRUE(ProjectProperties("$/Sample",
        [](CProjectPropertyPropertySheet& sheet) { Control<QCheckBox>(*sheet.Page(0), 1333)->click(); }));
    EXPECT_NE(Cache().GetProjectInfo("$/Sample").cloaked, 0);
    ASSERT_TRUE(QFile::exists(cacheFile)) << "cloaking through the sheet saves the cache at once";
    // Loading into a second, empty cache shows that the cloaked flag was written to disk; the
    // session's own cache would show it even if the file lacked it.
    CDirectoryCache reloaded;
    reloaded.SetCacheFilePath(cacheFile);
    QString message;
    ASSERT_TRUE(reloaded.LoadFromFile(message)) << message.toStdString();
    EXPECT_NE(reloaded.GetProjectInfo("$/Sample").cloaked, 0);
}

TEST_F(PropertiesTest, ThePropertiesCommandOpensTheSheetOfTheTreeOrTheListTarget)
{
    CPropertiesCommand command(*m_frame);
    command.Install();
    QString caption;
    // Registered for the project sheet, so a different sheet would leave caption empty and fail
    // the check. The step cancels, since opening the sheet is all that is tested.
    OnDialog<CProjectPropertyPropertySheet>([&](CProjectPropertyPropertySheet& sheet) {
        caption = Control<QLineEdit>(*sheet.Page(1), 1337)->text();
        Click(sheet, 2);
    });
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::Properties);
    EXPECT_EQ(caption, "There are no deleted items for this project.");
    const auto commands = m_server.ReceivedCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), 19), commands.end());
}

// The purge question in the program's own box: Enter and Escape both answer No and the deleted item
// stays, recoverable.
TEST_F(PropertiesTest, EnterAndEscapeOnThePurgeQuestionPurgeNothing)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const QString deleted = QStringLiteral("$/Sample/README.txt");
    // Paths and ids are parallel lists, one id for each path. The file must be deleted, but not
    // purged, for the sheet to have a row to act on.
    ASSERT_EQ(
        Runner().DeleteFiles({deleted}, {Cache().GetFileId(deleted)}, 1, 0, 0, cancelled, message, results),
        0)
        << message.toStdString();
    ReadProject("$/Sample");
    RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(KeyName(key));
        QStringList rows;
        ASSERT_TRUE(ProjectProperties("$/Sample", [&](CProjectPropertyPropertySheet& sheet) {
            sheet.SetActivePage(1);
            auto* list = Control<QListWidget>(*sheet.Page(1), 1322);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(true);
            // Queued before the click, because the purge button opens its box on top of the sheet
            // and waits for the answer. Naming QMessageBox directs the key at that box and not at
            // the sheet that is already open.
            PressIntoNext<QMessageBox>({key});
            Click(*sheet.Page(1), 1301);
            // Read after the box has closed. A purge takes its row out at once, so a row still
            // present means nothing was purged; the second round opens a new sheet and finds the
            // item again.
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
        }));
        EXPECT_EQ(rows, QStringList {"README.txt"});
    }
    EXPECT_EQ(boxes.answers, std::vector<int>(2, MessageBoxResult::No));
}

TEST_F(PropertiesTest, DeletedItemsAreRecoveredAndPurgedFromTheSheetAtOnce)
{
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const QStringList deleted {"$/Sample/README.txt", "$/Sample/src"};
    // Looked up before the deletions, while the cache still knows both items by path.
    const std::vector<uint64_t> ids {Cache().GetFileId(deleted[0]), Cache().GetProjectId(deleted[1])};
    ASSERT_EQ(Runner().DeleteFiles({deleted[0]}, {ids[0]}, 1, 0, 0, cancelled, message, results), 0)
        << message.toStdString();
    ASSERT_EQ(Runner().DeleteProject({deleted[1]}, {ids[1]}, 1, 0, cancelled, message, results), 0)
        << message.toStdString();
    ReadProject("$/Sample");

    QStringList rowsAtOpening;
    QStringList rowsAfterRecover;
    // One scripted answer is enough: purging asks, recovering does not, as the single text checked
    // below confirms.
    m_messages.answers = {MessageBoxResult::Yes};
    ASSERT_TRUE(ProjectProperties("$/Sample", [&](CProjectPropertyPropertySheet& sheet) {
        sheet.SetActivePage(1);
        auto* list = Control<QListWidget>(*sheet.Page(1), 1322);
        for (int i = 0; i < list->count(); ++i)
            rowsAtOpening << list->item(i)->text();
        list->clearSelection();
        // Selects the deleted project alone; projects are listed with a leading $, which sets
        // "$src" apart from a file named src.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(list->item(i)->text() == "$src");
        Click(*sheet.Page(1), 1201);
        for (int i = 0; i < list->count(); ++i)
            rowsAfterRecover << list->item(i)->text();
        // After the recovery README.txt is the one row left, so row 0 is the file to purge.
        list->item(0)->setSelected(true);
        Click(*sheet.Page(1), 1301);
        EXPECT_EQ(list->count(), 0);
    }));
    EXPECT_TRUE(m_lastProjectSheet.recovered);
    // Sorted so that the check does not depend on the order of the list; "$" comes before "R".
    rowsAtOpening.sort();
    EXPECT_EQ(rowsAtOpening, (QStringList {"$src", "README.txt"}));
    EXPECT_EQ(rowsAfterRecover, QStringList {"README.txt"});
    EXPECT_EQ(m_messages.texts,
        QStringList {"Purge cannot be undone; information will be lost permanently! Continue anyway?"});
    // The sheet changed the server's side, so the project is read again before the cache is asked
    // about either item.
    ReadProject("$/Sample");
    EXPECT_TRUE(Cache().ProjectExists("$/Sample/src")) << "the recovered project is back";
    EXPECT_EQ(Cache().FindFileByPath("$/Sample/README.txt"), nullptr);
    QString heading;
    ASSERT_TRUE(ProjectProperties("$/Sample", [&](CProjectPropertyPropertySheet& sheet) {
        heading = Control<QLineEdit>(*sheet.Page(1), 1337)->text();
    }));
    EXPECT_EQ(heading, "There are no deleted items for this project.") << "the purged file is gone for good";
}

TEST(RightLines, ShowOneSortedLinePerKnownBit)
{
    // Three bits give three lines, ordered by their text and not by the order in which the bits
    // are written.
    EXPECT_EQ(CPageProjectPropertyRight::RightLines(0x1 | 0x2 | 0x10000),
        (QStringList {"C(Check Out/Check In)", "R(Read)", "S(Share)"}));
    // A bit without a known right yields no line at all, while its neighbour, bit 24, yields one.
    EXPECT_EQ(CPageProjectPropertyRight::RightLines(1 << 23), QStringList {});
    EXPECT_EQ(CPageProjectPropertyRight::RightLines(1 << 24), QStringList {"Y(Property Change)"});
}

} // namespace
