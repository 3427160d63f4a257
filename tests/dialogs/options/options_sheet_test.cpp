/*
 * Drives the Options sheet through its own controls and checks what reaches the user hive, the
 * machine hive, the keyring and the running frame. A test usually seeds stored values, opens the
 * sheet with RunOptions, changes controls by page index and numeric id, and confirms or cancels.
 * It then reads the stores back, often together with the list of messages shown. The colour
 * chooser, the PATH variable and the message service are process-wide, so a test that replaces one
 * puts it back before the next test relies on it.
 */
#include "dialogs/options/option_page_file_types.h"
#include "dialogs/options/option_page_proxy.h"
#include "dialogs/options/option_pages_display.h"
#include "dialogs/options/scc_provider_registration.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "operations/interactive_session.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/dialogs/options/options_fixture.h"
#include "tests/support/aged_entries.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>

namespace {

using namespace dialogdriving;

// This key is used in the machine hive, not the user's. ProviderRegKey under it names the current
// provider and ProviderRegBack the one kept for restoring.
const QString kProviderKey = QStringLiteral("SOFTWARE\\SourceCodeControlProvider");

// The search starts at one page, not at the sheet, because ids repeat between pages: 1265 is the
// add-type button on page 5 and the Remote Size box on page 8, and 1102 is a merge argument on
// page 4 and the proxy user on page 6.
template<class W> W* PageControl(COptionPropertySheet& sheet, int page, int id)
{
    return Control<W>(*sheet.Page(page), id);
}

void ShowPage(COptionPropertySheet& sheet, int page)
{
    sheet.SetActivePage(page);
}

// Adds a seeded starting state to the fixture, for tests that need stored values away from the
// defaults before the sheet opens.
class OptionsSheetTest : public OptionsFixture
{
protected:
    // Stored values that the sheet shows differently from how they are stored.
    void SeedOddValues()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        // Loading first means that the options not set below are saved with their loaded values.
        options.Load(status);
        options.SetCheckInUnchangedFiles(ClientOption::UnchangedCancel);
        options.SetFileModifiedAction(ClientOption::ModifiedCancel);
        // Above the 500000 that the View page accepts as its highest line count, so the sheet has
        // to deal with a stored value out of its range.
        options.SetLinesInStatusWindow(600000);
        options.ClearFileTypeGroups();
        // The doubled and the trailing semicolon leave empty entries between the types, which the
        // page has to cope with when it reads the group.
        options.SetFileTypeGroup(QStringLiteral("Sources"), QStringLiteral("*.cpp;;*.h;"));
        options.SetProxyType(ClientOption::ProxySocks5);
        options.SetProxyServer(QStringLiteral("proxy.example"));
        options.SetProxyPort(1080);
        options.SetProxyUser(QStringLiteral("bob"));
        options.SetProxyPassword(QStringLiteral("hunter2"));
        // Save splits the values: the proxy password goes to the fake keyring and the rest to the
        // hive file, as the tests below check by searching the file for the password.
        options.Save(status);
    }
};

// Compares the whole hive file with a stored dump, so a value that is added, renamed, reordered or
// formatted differently fails here, and an intended change of format needs the dump updated with
// it.
TEST_F(OptionsSheetTest, ConfirmingUntouchedRewritesEveryOptionAsTheGoldenDumpSays)
{
    SeedOddValues();
    RunOptions([](COptionPropertySheet& sheet) {
        // The password box is filled from the keyring after the sheet opens. Without this wait OK
        // could be pressed while the box is still empty, and the run would not be an untouched
        // confirm of the seeded state.
        WaitFor([&] { return PageControl<QLineEdit>(sheet, 6, 1103)->text() == "hunter2"; });
        sheet.PressOk();
    });

    QFile golden(QStringLiteral(KEYSTEAD_TEST_DATA_DIR "/options/options_after_ok.reg"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(UserHiveFile().toStdString(), golden.readAll().toStdString());
    // One entry means that saving again wrote under the same keyring name and did not add a second
    // one.
    EXPECT_EQ(m_secrets.secrets.size(), 1) << "the proxy password stays in the keyring, never the file";
    EXPECT_FALSE(UserHiveFile().contains("hunter2"));
    EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join('|').toStdString();
}

TEST_F(OptionsSheetTest, CancelAndEscapeWriteNothingWhateverWasChanged)
{
    SeedOddValues();
    // A byte copy of the file as seeded. Both cancelled runs are compared with it, so even a
    // rewrite that only moves values around would be noticed.
    const QByteArray before = UserHiveFile();
    // The chooser is static and stands in for the colour dialog: it hands back a fixed colour and
    // reports that the user accepted. It stays in place for all three runs below and is cleared
    // after the last.
    CColourPickerButton::SetChooser([](QWidget*, int& colour) {
        colour = 0x0000FF;
        return true;
    });
    // Touches several kinds of control, so that a page which stores on change and not on OK is
    // caught: Delta Transfer, the Old Text colour, the file type groups, the Remote Size column
    // and the line count.
    const auto changeEverything = [](COptionPropertySheet& sheet) {
        PageControl<QCheckBox>(sheet, 0, 1088)->click();
        ShowPage(sheet, 9);
        Click(*sheet.Page(9), 1203);
        ShowPage(sheet, 5);
        PageControl<QListWidget>(sheet, 5, 1114)->setCurrentRow(1);
        Click(*sheet.Page(5), 1112);
        ShowPage(sheet, 8);
        PageControl<QCheckBox>(sheet, 8, 1265)->click();
        ShowPage(sheet, 7);
        // An empty line count would refuse OK; Cancel must not even read it.
        PageControl<QLineEdit>(sheet, 7, 1176)->clear();
    };
    RunOptions([&](COptionPropertySheet& sheet) {
        changeEverything(sheet);
        // Button 2 is Cancel. The second run makes the same changes and leaves by the Escape key,
        // so both ways out are held to the same rule.
        Click(sheet, 2);
    });
    EXPECT_EQ(UserHiveFile(), before);
    RunOptions([&](COptionPropertySheet& sheet) {
        changeEverything(sheet);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the sheet and handled before the call returns, so the result does not
        // depend on which control has the focus.
        QApplication::sendEvent(&sheet, &escape);
    });
    EXPECT_EQ(UserHiveFile(), before);
    EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join('|').toStdString();

    // A picked colour is stored once the sheet is confirmed.
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 9);
        Click(*sheet.Page(9), 1203);
        sheet.PressOk();
    });
    // Cleared because the chooser is static and would otherwise answer for colour buttons in later
    // tests.
    CColourPickerButton::SetChooser({});
    // The colour 0x0000FF is stored as a number, so the text read back is "255". This run also
    // shows that the chooser and the button work, so the unchanged file above is due to
    // cancelling.
    EXPECT_EQ(ReadOption("Old Text"), QString::number(0x0000FF));
}

// The temp folder in use may be shared or hold the user's own files: Delete takes only what the
// client makes there (its copies, work files and viewed copies, links as links), and of that not what
// was made in the last few minutes, which another running client may be using.
TEST_F(OptionsSheetTest, HelpOpensTheTopicOfTheShowingPageAndDeleteTakesTheClientsTempFilesInUse)
{
    QDir inUse(m_home.filePath("in-use"));
    ASSERT_TRUE(inUse.mkpath("nested"));
    ASSERT_TRUE(inUse.mkpath("^_^~_~0918_1200000123456789abcdef0012345src/inner"));
    ASSERT_TRUE(inUse.mkpath(ClientTempEntries::ViewFolderName() + "/11-0"));
    QDir outside(m_home.filePath("outside"));
    ASSERT_TRUE(outside.mkpath("."));
    // These have names of the client's own making and must go, including a file two levels down in
    // a work folder and one inside a numbered folder of viewed copies.
    const QStringList ours {"^_^~_~0918_1200000123456789abcdef0012345src/inner/a.txt",
        "^_^~_~0918_1300000123456789abcdef0312345b.txt", "~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp",
        ClientTempEntries::ViewFolderName() + "/11-0/c.txt"};
    // These must stay. The .tmp ending alone does not mark a file as the client's, nor does a
    // leading dot, and a folder with another name is left with its content.
    const QStringList theirs {"nested/left.tmp", "report.txt", ".report.202312150930.tmp"};
    // Named as the client names its work files but left out of the ageing list below, so it counts
    // as just made and has to survive.
    const QString young = "~_~_~_eolconvertkvFT120000fedcba9876543210B5V9T~_.tmp";
    // The last name climbs out of the folder in use and creates kept.txt in the outside folder,
    // which the link made below points to.
    for (const QString& name : ours + theirs + QStringList {young, "../outside/kept.txt"}) {
        QFile file(inUse.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // A link with a client-style name to a folder elsewhere. Delete has to remove the link itself
    // and not follow it, or kept.txt would be lost.
    ASSERT_TRUE(
        QFile::link(outside.path(), inUse.filePath("^_^~_~0918_1400000123456789abcdef0012345linked")));
    // Ageing comes after all files are written, because creating an entry in a folder renews that
    // folder's modification time. One hour is well past the few minutes that Delete spares.
    AgedEntries aged;
    for (const QString& name : QStringList {"^_^~_~0918_1200000123456789abcdef0012345src",
             "^_^~_~0918_1300000123456789abcdef0312345b.txt",
             "~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp",
             ClientTempEntries::ViewFolderName() + "/11-0", ClientTempEntries::ViewFolderName(),
             "^_^~_~0918_1400000123456789abcdef0012345linked"})
        ASSERT_TRUE(aged.AgeHours(inUse.filePath(name), 1)) << name.toStdString();
    m_frame->SetTempFolder(inUse.path());
    // One answer for the one question expected. The Yes is needed for anything to be deleted at
    // all.
    m_messages.answers = {MessageBoxResult::Yes};
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 6);
        // Button 9 is Help. It is pressed while page 6 shows, so the topic checked below has to be
        // that page's and not the first page's.
        Click(sheet, 9);
        ShowPage(sheet, 0);
        // The box now names another folder than the one in use. Delete has to work on the folder
        // set on the frame, not on text that was never confirmed.
        Type(*sheet.Page(0), 1010, m_home.filePath("typed-but-not-deleted"));
        Click(*sheet.Page(0), 1201);
        Click(sheet, 2);
    });
    EXPECT_EQ(m_help.topics, std::vector<int> {CGlobalFunctions::HelpContextForDialog(151, 0)});
    EXPECT_EQ(m_messages.texts, QStringList {"Are you sure to delete all the temporary files?"});
    EXPECT_TRUE(inUse.exists()) << "the folder itself stays";
    // Hidden is needed for the dot file to be listed at all. The expected names are in the order
    // of QDir's sort by name, so this one comparison checks both what stayed and that nothing else
    // did.
    EXPECT_EQ(inUse.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
        (QStringList {".report.202312150930.tmp", "nested", "report.txt", young}));
    for (const QString& name : theirs)
        EXPECT_TRUE(QFile::exists(inUse.filePath(name))) << name.toStdString();
    EXPECT_EQ(outside.entryList(QDir::Files), QStringList {"kept.txt"});
}

// The question before the client's temporary files go, in the program's own box: Enter and Escape
// both answer No and nothing is deleted.
TEST_F(OptionsSheetTest, EnterAndEscapeOnTheDeleteTemporaryFilesQuestionDeleteNothing)
{
    QDir inUse(m_home.filePath("in-use"));
    ASSERT_TRUE(inUse.mkpath("."));
    const QString ours = inUse.filePath("~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp");
    QFile file(ours);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    m_frame->SetTempFolder(inUse.path());
    // From here questions appear as real message boxes and not as scripted answers, so the keys
    // meet the box's own default and escape buttons.
    RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        RunOptions([&](COptionPropertySheet& sheet) {
            // Armed before the click, because the click opens a box that waits for an answer, and
            // nothing after it in this step runs until the key has closed that box.
            PressIntoNext<QMessageBox>({key});
            Click(*sheet.Page(0), 1201);
            sheet.reject();
        });
    }
    // One question for each key: the first run ends with Return, the second with Escape, and both
    // must record No.
    EXPECT_EQ(boxes.texts, QStringList(2, QStringLiteral("Are you sure to delete all the temporary files?")));
    EXPECT_EQ(boxes.answers, (std::vector<int> {MessageBoxResult::No, MessageBoxResult::No}));
    EXPECT_TRUE(QFile::exists(ours));
}

TEST_F(OptionsSheetTest, EachPageStoresItsControlsUnderTheirOwnValueNames)
{
    // One change and where it should end up. The page is the sheet's index, and stored is the text
    // in the form ReadOption returns, so numbers are written in decimal.
    struct Case
    {
        const char* name;
        int page;
        std::function<void(QWidget& page)> change;
        QString valueName;
        QString stored;
    };
    // A click toggles the box, so the expected text is the opposite of what the sheet showed: a
    // row expecting "TRUE" starts unchecked and one expecting "FALSE" starts checked.
    auto check = [](int id) { return [id](QWidget& page) { Control<QCheckBox>(page, id)->click(); }; };
    auto choose = [](int id, int index) {
        return [id, index](QWidget& page) { Control<QComboBox>(page, id)->setCurrentIndex(index); };
    };
    auto type = [](int id, QString text) { return [id, text](QWidget& page) { Type(page, id, text); }; };
    // Two rows store something other than what was typed: the diff arguments lose the blanks
    // around them, and the port "8888x" is kept as 8888.
    const Case cases[] = {
        {"General double click", 0, choose(1091, 2), "Double Click On File", "Edit"},
        {"General unchanged files", 0, choose(1257, 1), "Check In Unchanged Files", "CheckIn"},
        {"General recursive", 0, check(1089), "Recursive", "TRUE"},
        {"General exclusive locks", 0, check(1093), "Request Exclusive Locks", "FALSE"},
        {"Files keep checked out", 1, check(1096), "Always Keep Checkout", "TRUE"},
        {"Files replace writable", 1, choose(1175, 3), "File Modified", "Merge"},
        {"Files end of line", 1, choose(1389, 2), "EOL", "Unix"},
        {"Difference ignore case", 2, check(1264), "Ignore Case", "TRUE"},
        {"Difference same in both", 2, check(1488), "Show Files Same In Both Places", "FALSE"},
        {"Command dialogs deploy", 3, check(1481), "Command On Tree Deploy", "FALSE"},
        {"External compare tool", 4, type(1109, "/usr/bin/meld"), "Compare Tool", "/usr/bin/meld"},
        {"External diff arguments", 4, type(1453, "  %1 %2  "), "Diff File Arguments", "%1 %2"},
        {"Proxy port", 6,
            [](QWidget& page) {
                // A proxy type is chosen first because the address fields are disabled, and the
                // port is stored as 0, while no proxy is selected.
                Control<QComboBox>(page, 1104)->setCurrentIndex(3);
                Type(page, 1101, "8888x");
            },
            "Proxy Port", "8888"},
        {"View line count", 7, type(1176, "1200"), "Lines In Status Window", "1200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet is opened and confirmed once per case on the same hive, so later cases start
        // from what earlier ones stored. Each case therefore changes a control that no earlier
        // case has tested.
        RunOptions([&](COptionPropertySheet& sheet) {
            ShowPage(sheet, c.page);
            c.change(*sheet.Page(c.page));
            sheet.PressOk();
        });
        // Compared without regard to case, so this test fixes the word that is stored but not its
        // capitals.
        const QString stored = ReadOption(c.valueName);
        EXPECT_TRUE(stored.compare(c.stored, Qt::CaseInsensitive) == 0) << stored.toStdString();
    }
}

// Every option of every page, moved away from its default through the page's own control and confirmed
// once: each row reads its value back from the store, so a value that is never written back fails by
// the row's name. An untouched confirm first proves that each row's change differs from the default.
TEST_F(OptionsSheetTest, EveryOptionOfEveryPageIsWrittenBackUnderItsValueName)
{
    // The folder has to exist before its name is typed, or OK would ask whether to create it and
    // the check for no messages at the end would fail.
    QDir temp(m_home.filePath("temp-in-use"));
    ASSERT_TRUE(temp.mkpath("."));
    // The stored member is a function and not a text because it is called twice, once after an
    // untouched confirm and once after the changes.
    struct Row
    {
        const char* option;
        int page;
        std::function<void(QWidget& page)> change;
        std::function<QString()> stored;
        QString expected;
    };
    auto box = [](int id) { return [id](QWidget& page) { ClickBox(page, id); }; };
    auto pick = [](int id, int index) { return [id, index](QWidget& page) { PickEntry(page, id, index); }; };
    auto type = [](int id, QString text) { return [id, text](QWidget& page) { Type(page, id, text); }; };
    auto colour = [](int id) { return [id](QWidget& page) { Click(page, id); }; };
    auto value = [this](const char* name) { return [this, name] { return ReadOption(name); }; };
    // All columns share one stored value, so this loads the options afresh and looks one column up
    // by title. It gives "1" for visible and "0" for hidden, and a title that is not in the table
    // gives "<no column>", which matches no expected value.
    auto column = [this](const char* title) {
        return [this, title] {
            CClientOptions options(m_hive, m_secrets);
            QString status;
            options.Load(status);
            std::vector<CFileListColumn> table;
            options.GetFileListColumns(table);
            for (const CFileListColumn& c : table)
                if (c.title == title)
                    return QString::number(c.visible);
            return QStringLiteral("<no column>");
        };
    };
    // Read from the machine hive, where the provider registration is kept, and not through
    // ReadOption, which looks in the user hive.
    const auto provider = [this] {
        QString key;
        RegReadString(m_machine, kProviderKey, "ProviderRegKey", key, QStringLiteral("<missing>"));
        return key;
    };
    // Joins all stored secrets, so the row matches only if the password is the single entry; a
    // second one would show after a comma.
    const auto keyring = [this] { return m_secrets.secrets.values().join(u','); };
    // Each colour picked is the picker's own id, so that a swapped colour shows too.
    CColourPickerButton::SetChooser([](QWidget* picker, int& chosen) {
        // The object name is one character followed by the id, so dropping the first character of
        // the name of picker 1203 gives 1203, which is then stored as the colour.
        chosen = picker->objectName().mid(1).toInt();
        return true;
    });
    // The order of the rows matters on the Proxy page. The type comes first because the other
    // fields are disabled without a proxy, and the password comes last because a change of type,
    // server, port or user clears it.
    const Row rows[] = {
        {"General: double click", 0, pick(1091, 2), value("Double Click On File"), "Edit"},
        {"General: check in unchanged files", 0, pick(1257, 1), value("Check In Unchanged Files"), "CheckIn"},
        {"General: connection type", 0, pick(1391, 2), value("Connection type"), "Narrowband Connection"},
        {"General: visual merge", 0, pick(1392, 1), value("Use Visual Merge"), "Manual Merge"},
        {"General: delta transfer", 0, box(1088), value("Delta Transfer"), "TRUE"},
        {"General: recursive", 0, box(1089), value("Recursive"), "TRUE"},
        {"General: default provider", 0, box(1090), provider, CSccProviderRegistration::OwnProviderKey()},
        {"General: exclusive locks", 0, box(1093), value("Request Exclusive Locks"), "FALSE"},
        {"General: check socket", 0, box(1094), value("Check Socket Valid"), "TRUE"},
        {"General: temp folder", 0, type(1010, temp.path()), value("Temp Directory"), temp.path()},
        {"Files: always keep checked out", 1, box(1096), value("Always Keep Checkout"), "TRUE"},
        {"Files: remove after check in", 1, box(1097), value("Remove Local After Checkin"), "TRUE"},
        {"Files: remove after delete", 1, box(1098), value("Remove Local After Delete"), "TRUE"},
        {"Files: read-only flag", 1, box(1099), value("Read Only Flag For Not Checkout"), "FALSE"},
        {"Files: undo warning", 1, box(1100), value("Undo Check Out Changed File"), "FALSE"},
        {"Files: deploy after check in", 1, box(1101), value("Deploy Files After Check In"), "FALSE"},
        {"Files: compare by", 1, pick(1176, 0), value("Compare Files by"), "Time"},
        {"Files: replace writable", 1, pick(1175, 3), value("File Modified"), "Merge"},
        {"Files: set file time", 1, pick(1371, 2), value("Set File Time"), "Check In"},
        {"Files: end of line", 1, pick(1389, 3), value("EOL"), "Mac"},
        {"Difference: ignore end of line", 2, box(1452), value("Ignore EOL"), "TRUE"},
        {"Difference: ignore case", 2, box(1264), value("Ignore Case"), "TRUE"},
        {"Difference: ignore tab", 2, box(1518), value("Ignore Tabstop"), "TRUE"},
        {"Difference: ignore white space", 2, box(1517), value("Ignore Whitespace"), "TRUE"},
        {"Difference: identical files", 2, box(1300), value("Show Identical Files"), "TRUE"},
        {"Difference: only in compare", 2, box(1489), value("Show Files Only In Compare Location"), "FALSE"},
        {"Difference: only in to", 2, box(1487), value("Show Files Only In To Location"), "FALSE"},
        {"Difference: different in both", 2, box(1266), value("Show Files Diff In Both Places"), "FALSE"},
        {"Difference: same in both", 2, box(1488), value("Show Files Same In Both Places"), "FALSE"},
        {"Command dialogs: list get", 3, box(1115), value("Command On List Get Latest"), "FALSE"},
        {"Command dialogs: list check out", 3, box(1117), value("Command On List Checkout"), "FALSE"},
        {"Command dialogs: list undo", 3, box(1116), value("Command On List Undo Checkout"), "FALSE"},
        {"Command dialogs: list edit and view", 3, box(1256), value("Command On List Edit And View"),
            "FALSE"},
        {"Command dialogs: tree get", 3, box(1119), value("Command On Tree Get Latest"), "FALSE"},
        {"Command dialogs: tree check out", 3, box(1121), value("Command On Tree Checkout"), "FALSE"},
        {"Command dialogs: tree undo", 3, box(1120), value("Command On Tree Undo Checkout"), "FALSE"},
        {"Command dialogs: tree deploy", 3, box(1481), value("Command On Tree Deploy"), "FALSE"},
        {"External: editor", 4, type(1108, "/usr/bin/editor"), value("Editor And Viewer"), "/usr/bin/editor"},
        {"External: view arguments", 4, type(1480, "%FILE%"), value("View File Arguments"), "%FILE%"},
        {"External: compare tool", 4, type(1109, "/usr/bin/meld"), value("Compare Tool"), "/usr/bin/meld"},
        {"External: diff arguments", 4, type(1453, "%1 %2"), value("Diff File Arguments"), "%1 %2"},
        {"External: three-way merge arguments", 4, type(1102, "%1 %2 %3"),
            value("Merge Three File Arguments"), "%1 %2 %3"},
        {"File types: a group with a type", 5,
            [](QWidget& page) {
                // The same dialog asks for the group and then for the type, so the counter decides
                // the text: 0 gives "Web Pages" and 1 gives "html". It can be captured by
                // reference because both dialogs open and close within the two clicks below.
                int asked = 0;
                OnDialog<CDialogAddFileGroup>(
                    [&asked](CDialogAddFileGroup& d) {
                        Type(d, 1010, asked++ == 0 ? "Web Pages" : "html");
                        Click(d, 1);
                    },
                    2);
                // Adds the group, and the next click adds a type to it. The new group becomes the
                // selected one, which is why no row is picked between the clicks.
                Click(page, 1111);
                Click(page, 1265);
            },
            value("File Types Exclude"), "All Files(*.*),Web Pages(*.html;),"},
        {"Proxy: type", 6, pick(1104, 3), value("Proxy Type"), "http"},
        {"Proxy: server", 6, type(1011, "proxy.example"), value("Proxy Server"), "proxy.example"},
        {"Proxy: port", 6, type(1101, "3128"), value("Proxy Port"), "3128"},
        {"Proxy: user", 6, type(1102, "bob"), value("Proxy User"), "bob"},
        {"Proxy: password", 6, type(1103, "s3cret"), keyring, "s3cret"},
        {"View: status lines", 7, type(1176, "1200"), value("Lines In Status Window"), "1200"},
        {"View: login log", 7, box(1472), value("Show Login Log When Login"), "FALSE"},
        {"Columns: status", 8, box(1522), column("Status"), "0"},
        {"Columns: check out folder", 8, box(1449), column("Check Out Folder"), "0"},
        {"Columns: remote date", 8, box(1264), column("Remote Date"), "0"},
        {"Columns: remote size", 8, box(1265), column("Remote Size"), "1"},
        {"Columns: server version", 8, box(1266), column("Server Version"), "1"},
        {"Columns: local version", 8, box(1267), column("Local Version"), "1"},
        {"Columns: user", 8, box(1392), column("User"), "0"},
        {"Columns: check in date", 8, box(1393), column("Check In Date"), "1"},
        {"Columns: extension", 8, box(1521), column("Extension"), "1"},
        {"Colours: normal", 9, colour(1201), value("Normal Text"), "1201"},
        {"Colours: missing", 9, colour(1202), value("Missing Text"), "1202"},
        {"Colours: old", 9, colour(1203), value("Old Text"), "1203"},
        {"Colours: modified", 9, colour(1204), value("Modified Text"), "1204"},
        {"Colours: unknown", 9, colour(1205), value("Unknown Text"), "1205"},
    };

    // Writes the defaults. A row whose expected value equals its default would pass later even if
    // its control did nothing, so such a row is refused here.
    RunOptions([](COptionPropertySheet& sheet) { sheet.PressOk(); });
    for (const Row& row : rows)
        EXPECT_NE(row.stored().toStdString(), row.expected.toStdString())
            << row.option << ": the change is its default";

    // All rows go through one sheet and a single OK, with the page switched as the rows move on,
    // so changes on earlier pages have to survive until the sheet is confirmed.
    RunOptions([&](COptionPropertySheet& sheet) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.option);
            ShowPage(sheet, row.page);
            row.change(*sheet.Page(row.page));
        }
        sheet.PressOk();
    });
    // Put back before the checks, as the static chooser would otherwise stay set for the tests
    // that follow.
    CColourPickerButton::SetChooser({});
    for (const Row& row : rows)
        EXPECT_EQ(row.stored().toStdString(), row.expected.toStdString()) << row.option;
    EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join('|').toStdString();
}

// An empty program box says which program runs in its place; the argument boxes name their
// placeholders.
TEST_F(OptionsSheetTest, ExternalProgramsShowWhatRunsWhenTheProgramBoxIsEmpty)
{
    // Becomes the whole search path below, so the programs installed on the machine running the
    // test cannot affect which tool is found.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    // Sets the path before opening the sheet, reads the hint of the empty compare box and leaves
    // without saving. It runs once with an empty folder and once with a tool in it, so the tooltip
    // checks are made twice.
    auto placeholderWith = [&](const QByteArray& path) {
        qputenv("PATH", path);
        QString placeholder;
        RunOptions([&](COptionPropertySheet& sheet) {
            ShowPage(sheet, 4);
            QWidget& page = *sheet.Page(4);
            placeholder = Control<QLineEdit>(page, 1109)->placeholderText();
            EXPECT_TRUE(Control<QLineEdit>(page, 1453)->toolTip().contains(QStringLiteral("%FIRST_FILE%")));
            EXPECT_TRUE(Control<QLineEdit>(page, 1102)->toolTip().contains(QStringLiteral("%RESULT_FILE%")));
            EXPECT_TRUE(Control<QLineEdit>(page, 1480)->toolTip().contains(QStringLiteral("%FILE%")));
            EXPECT_FALSE(Control<QLineEdit>(page, 1108)->placeholderText().isEmpty());
            sheet.reject();
        });
        return placeholder;
    };
    EXPECT_EQ(placeholderWith(QFile::encodeName(bin.path())),
        QStringLiteral("Empty: none installed (install meld)"));
    QFile kdiff3(bin.filePath(QStringLiteral("kdiff3")));
    ASSERT_TRUE(kdiff3.open(QIODevice::WriteOnly));
    kdiff3.close();
    // The file is empty and never run; its name and the execute permission are enough for it to be
    // found. The hint is then expected to show its full path.
    kdiff3.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(
        placeholderWith(QFile::encodeName(bin.path())), QStringLiteral("Empty: runs ") + kdiff3.fileName());
    // The variable belongs to the process, so later tests that start programs by name need the old
    // value back.
    qputenv("PATH", savedPath);
}

// Both Browse buttons of External Programs open the program box (executables first, every file a
// filter away), and the chosen program fills its box.
TEST_F(OptionsSheetTest, ExternalProgramsBrowseForAProgramWithTheProgramBox)
{
    // The scripted dialog returns this same path for both buttons, so the two boxes have to end up
    // equal.
    m_fileDialogs.choice = {QStringLiteral("/usr/bin/meld")};
    QString editor, tool;
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 4);
        QWidget& page = *sheet.Page(4);
        // Button 1105 fills box 1108 and button 1106 fills box 1109. The forms recorded below
        // prove that each press opened the kind of dialog meant for programs, and that there were
        // exactly two.
        Click(page, 1105);
        Click(page, 1106);
        editor = Control<QLineEdit>(page, 1108)->text();
        tool = Control<QLineEdit>(page, 1109)->text();
        sheet.reject();
    });
    EXPECT_EQ(m_fileDialogs.forms, QStringList({QStringLiteral("program"), QStringLiteral("program")}));
    EXPECT_EQ(editor, QStringLiteral("/usr/bin/meld"));
    EXPECT_EQ(tool, QStringLiteral("/usr/bin/meld"));
}

TEST_F(OptionsSheetTest, TempFolderIsCheckedOnOkFromAnyPageAndAFailureKeepsTheSheetOnGeneral)
{
    // Several levels are missing here, so agreeing to create the folder has to make the parents as
    // well.
    const QString folder = m_home.filePath("temp/for/keystead");
    bool stayedOpen = false;
    int pageAfterRefusal = -1;
    // Answers are used in order: the first OK is refused by Cancel, the second goes through with
    // Ok.
    m_messages.answers = {MessageBoxResult::Cancel, MessageBoxResult::Ok};
    RunOptions([&](COptionPropertySheet& sheet) {
        // The blanks around the path must be gone in the question, in the stored value and in the
        // frame's folder, which are all compared with the bare path.
        Type(*sheet.Page(0), 1010, "  " + folder + " ");
        // Leaves the General page, so the check of its folder has to happen although page 2 is
        // showing, and the refusal has to bring page 0 back.
        ShowPage(sheet, 2);
        PageControl<QCheckBox>(sheet, 2, 1264)->click();
        sheet.PressOk();
        // A dialog that was rejected also has the result 0, so being visible is checked as well to
        // prove that it has not been closed.
        stayedOpen = sheet.isVisible() && sheet.result() == 0;
        pageAfterRefusal = sheet.ActiveIndex();
        sheet.PressOk();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(pageAfterRefusal, 0);
    EXPECT_EQ(m_messages.texts, QStringList(2, QStringLiteral("Folder %1 not found, create?").arg(folder)));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ReadOption("Temp Directory"), folder);
    EXPECT_EQ(ReadOption("Ignore Case"), "TRUE") << "nothing typed on other pages was lost";
    // The new folder has to reach the running frame and its session at once, not only the hive.
    EXPECT_EQ(m_frame->GetTempFolder(), folder);
    EXPECT_EQ(m_frame->GetSession().GetTempFolder(), folder);
}

TEST_F(OptionsSheetTest, ATempFolderThatCannotBeCreatedIsNotSaved)
{
    // A plain file is used as the parent, so creating a folder below it fails whatever rights the
    // test runs with.
    QFile blocker(m_home.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/temp");
    bool stayedOpen = false;
    // The first Ok agrees to create the folder, the second acknowledges the message that it could
    // not be made.
    m_messages.answers = {MessageBoxResult::Ok, MessageBoxResult::Ok};
    RunOptions([&](COptionPropertySheet& sheet) {
        Type(*sheet.Page(0), 1010, folder);
        sheet.PressOk();
        stayedOpen = sheet.isVisible() && sheet.result() == 0;
        // The sheet is still open after the refused OK, so the step has to close it itself for the
        // command to return.
        sheet.reject();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_messages.texts,
        QStringList({QStringLiteral("Folder %1 not found, create?").arg(folder),
            QStringLiteral("Can not create %1. The value will not be saved.").arg(folder)}));
    // The refused path must not have been stored, whatever value the option has instead.
    EXPECT_NE(ReadOption("Temp Directory"), folder);
}

TEST_F(OptionsSheetTest, AnEmptyLineCountKeepsTheSheetOnTheViewPage)
{
    int page = -1;
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 7);
        PageControl<QLineEdit>(sheet, 7, 1176)->clear();
        // OK is pressed from page 1, so the empty box has to be found on a page that is not
        // showing, and the sheet has to switch back to page 7.
        ShowPage(sheet, 1);
        sheet.PressOk();
        page = sheet.ActiveIndex();
        // Too high a number is cut down in the box while typing: 9999999 becomes 500000 before OK.
        // That is why the second OK passes and only the empty box has caused a message.
        Type(*sheet.Page(7), 1176, "9999999");
        EXPECT_EQ(PageControl<QLineEdit>(sheet, 7, 1176)->text(), "500000");
        sheet.PressOk();
    });
    EXPECT_EQ(page, 7);
    EXPECT_EQ(m_messages.texts, QStringList {"Please enter an integer between 0 and 500000."});
    EXPECT_EQ(ReadOption("Lines In Status Window"), "500000");
}

TEST_F(OptionsSheetTest, FileTypeGroupsCompareWithoutCaseAndTypesWithCase)
{
    RunOptions([&](COptionPropertySheet& sheet) {
        // The cast is unchecked and relies on index 5 being the file types page. It gives access
        // to the page's add methods, so names can be passed without opening the name dialogs.
        auto* page = static_cast<COptionPageFileTyps*>(sheet.Page(5));
        ShowPage(sheet, 5);
        // The blanks are trimmed, giving "Docs". "DOCS" is then refused as the same group, the
        // second "txt" as a repeated type, and "all files" as the built-in group, while "TXT" is
        // accepted because types differ by case.
        page->AddGroup(" Docs ");
        page->AddGroup("DOCS");
        page->AddType("txt");
        page->AddType("txt");
        page->AddType("TXT");
        page->AddGroup("all files");
        sheet.PressOk();
    });
    EXPECT_EQ(m_messages.texts,
        (QStringList {"The file group exists already.", "The file type to add exists already",
            "The file group exists already."}));
    // Each type ends with a semicolon and each group with a comma. The types landed in Docs, so
    // the refused "DOCS" did not change which group was selected.
    EXPECT_EQ(ReadOption("File Types Exclude"), "All Files(*.*),Docs(*.txt;*.TXT;),");
}

TEST_F(OptionsSheetTest, FileTypesPageAsksForNamesWithTheAddFileGroupDialog)
{
    // Each name dialog refuses the first name with its message and stays open, then takes the second.
    struct Ask
    {
        const char* title;
        const char* refused;
        const char* accepted;
    };
    // A plus sign is refused in a group name, and a blank, which a group may contain, is refused
    // in a type.
    const Ask asks[] = {{"Add File Group", "Web+Pages", "Web Pages"}, {"Add File Type", "ht ml", "html"}};
    QStringList titles;
    QStringList labels;
    int helpButtons = 0;
    int asked = 0;
    // Registered for two dialogs before the sheet opens. The counter picks the entry, so the group
    // dialog has to come first and the type dialog second.
    OnDialog<CDialogAddFileGroup>(
        [&](CDialogAddFileGroup& d) {
            const Ask& ask = asks[asked++];
            titles << d.windowTitle();
            labels << d.findChild<QLabel*>()->text();
            helpButtons += Control<QPushButton>(d, 9) != nullptr ? 1 : 0;
            Type(d, 1010, QString::fromLatin1(ask.refused));
            // The name is judged on OK and not while typing, so the box still holds the refused
            // characters here.
            EXPECT_EQ(d.Name(), QString::fromLatin1(ask.refused)) << "typed characters are kept";
            Click(d, 1);
            EXPECT_TRUE(d.isVisible());
            Type(d, 1010, QString::fromLatin1(ask.accepted));
            Click(d, 1);
        },
        2);
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 5);
        PageControl<QPushButton>(sheet, 5, 1111)->click();
        auto* groups = PageControl<QListWidget>(sheet, 5, 1114);
        // The new group must be the selected one, because the type added next goes to the current
        // group.
        ASSERT_EQ(groups->currentItem()->text(), "Web Pages");
        PageControl<QPushButton>(sheet, 5, 1265)->click();
        sheet.PressOk();
    });
    EXPECT_EQ(titles, (QStringList {"Add File Group", "Add File Type"}));
    EXPECT_EQ(labels, (QStringList {"&Name:", "&Name:"}));
    EXPECT_EQ(helpButtons, 2);
    EXPECT_EQ(m_messages.texts,
        (QStringList {"Please input letters, numbers or space.", "Please input letters or numbers."}));
    EXPECT_EQ(ReadOption("File Types Exclude"), "All Files(*.*),Web Pages(*.html;),");
}

// Walks the type list and watches the other fields. Types 1 and 2 show the seeded server and port
// again, while 0 empties and disables the server box, so the page has to remember the values apart
// from what its boxes show.
TEST_F(OptionsSheetTest, ProxyFieldsFollowTheTypeAndKeepEachTypesValues)
{
    CClientOptions seeded(m_hive, m_secrets);
    QString status;
    seeded.Load(status);
    seeded.SetProxyType(ClientOption::ProxySocks5);
    seeded.SetProxyServer("socks.example");
    seeded.SetProxyPort(1080);
    seeded.Save(status);
    RunOptions([&](COptionPropertySheet& sheet) {
        QWidget& page = *sheet.Page(6);
        ShowPage(sheet, 6);
        auto* type = Control<QComboBox>(page, 1104);
        auto* server = Control<QLineEdit>(page, 1011);
        auto* port = Control<QLineEdit>(page, 1101);
        auto* user = Control<QLineEdit>(page, 1102);
        EXPECT_EQ(server->text(), "socks.example");
        type->setCurrentIndex(1);
        EXPECT_EQ(server->text(), "socks.example");
        EXPECT_EQ(port->text(), "1080");
        // Type 1 takes a server but no user name, so that one field is disabled while the server
        // stays open for editing.
        EXPECT_FALSE(user->isEnabled());
        EXPECT_TRUE(server->isEnabled());
        type->setCurrentIndex(0);
        EXPECT_TRUE(server->text().isEmpty());
        EXPECT_FALSE(server->isEnabled());
        type->setCurrentIndex(2);
        EXPECT_EQ(server->text(), "socks.example");
        EXPECT_EQ(port->text(), "1080");
        // Ends on no proxy although an address was remembered a moment ago. The stored server is
        // then an empty text and the port 0, not the remembered values.
        type->setCurrentIndex(0);
        sheet.PressOk();
    });
    EXPECT_EQ(ReadOption("Proxy Type"), "NoProxy");
    EXPECT_EQ(ReadOption("Proxy Port"), "0");
    EXPECT_EQ(ReadOption("Proxy Server"), "");
}

TEST_F(OptionsSheetTest, ProviderRegistrationActsOnlyOnAChangedBoxAndNeverLosesTheKeptProvider)
{
    const QString own = CSccProviderRegistration::OwnProviderKey();
    const QString other = QStringLiteral("Software\\Other\\Provider");
    const QString third = QStringLiteral("Software\\Third\\Provider");
    const QString none = QStringLiteral("<missing>");
    // A starting state of the two provider values, whether the box is clicked, and the state
    // expected after OK.
    struct Case
    {
        const char* name;
        QString current, kept; // <missing>: not stored
        bool click;
        QString expectCurrent, expectKept;
    };
    // Registering moves the current provider into the kept value: from "other" it becomes own with
    // "other" kept. Unregistering takes the kept one back, but not if that is this client itself,
    // since it would then stay registered, so the default is used. The kept value is left as it
    // was in both unregistering cases that have one.
    const Case cases[] = {
        {"untouched box writes nothing", other, none, false, other, none},
        {"registering keeps the previous provider", other, none, true, own, other},
        {"registering from nothing keeps the default", none, none, true, own,
            CSccProviderRegistration::DefaultProviderKey()},
        {"unregistering restores the kept provider", own, other, true, other, other},
        {"unregistering without a kept one restores the default", own, none, true,
            CSccProviderRegistration::DefaultProviderKey(), none},
        {"a kept key naming this client is not restored", own, own, true,
            CSccProviderRegistration::DefaultProviderKey(), own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine hive lives through the whole loop, so the key is removed to keep one case's
        // values out of the next.
        m_machine.DeleteKey(kProviderKey);
        if (c.current != none)
            RegWriteString(m_machine, kProviderKey, "ProviderRegKey", c.current);
        if (c.kept != none)
            RegWriteString(m_machine, kProviderKey, "ProviderRegBack", c.kept);
        bool shownChecked = false;
        RunOptions([&](COptionPropertySheet& sheet) {
            auto* box = PageControl<QCheckBox>(sheet, 0, 1090);
            shownChecked = box->isChecked();
            if (c.click)
                box->click();
            sheet.PressOk();
        });
        // The box has to show the registration as it is stored, and provider keys are compared
        // without regard to case.
        EXPECT_EQ(shownChecked, c.current.compare(own, Qt::CaseInsensitive) == 0);
        QString current;
        QString kept;
        // Passing the marker as the default makes a value that is not stored come back as
        // "<missing>", in the same form as the table.
        RegReadString(m_machine, kProviderKey, "ProviderRegKey", current, none);
        RegReadString(m_machine, kProviderKey, "ProviderRegBack", kept, none);
        EXPECT_EQ(current, c.expectCurrent);
        EXPECT_EQ(kept, c.expectKept);
    }

    // Another provider that registered itself meanwhile is left alone by an unregistering sheet.
    RegWriteString(m_machine, kProviderKey, "ProviderRegKey", own);
    RunOptions([&](COptionPropertySheet& sheet) {
        PageControl<QCheckBox>(sheet, 0, 1090)->click();
        // Written after the box was clicked and before OK, so the page has to look at the key
        // again when it is confirmed and not rely on what it read on opening.
        RegWriteString(m_machine, kProviderKey, "ProviderRegKey", third);
        sheet.PressOk();
    });
    QString current;
    RegReadString(m_machine, kProviderKey, "ProviderRegKey", current, none);
    EXPECT_EQ(current, third);
}

TEST_F(OptionsSheetTest, AColumnChoiceRebuildsTheFileListHeaderAndAClickedTwiceBoxChangesNothing)
{
    // The frame gets a file list here so that a column choice has a header to rebuild; Refill then
    // fills it before the titles are read.
    CListFormView* view = InstallFileListView(*m_frame);
    view->Refill();
    // Reads the titles from the model each time it is called, so the same function serves before
    // and after the sheet changes the columns.
    auto titles = [&] {
        QStringList shown;
        auto* model = view->List()->model();
        for (int i = 0; i < model->columnCount(); ++i)
            shown << model->headerData(i, Qt::Horizontal).toString();
        return shown;
    };
    const QStringList before = titles();
    ASSERT_FALSE(before.isEmpty());
    // Remote Size has to be hidden at first, or finding it after the change would prove nothing.
    ASSERT_FALSE(before.contains("Remote Size"));
    const QString storedBefore = FormatFileListColumns(DefaultFileListColumns());

    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 8);
        // Two clicks bring the box back to where it was, so OK sees no difference and the stored
        // table must still equal the formatted defaults.
        PageControl<QCheckBox>(sheet, 8, 1265)->click();
        PageControl<QCheckBox>(sheet, 8, 1265)->click();
        sheet.PressOk();
    });
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(ReadOption("FileListColumns"), storedBefore) << "an unchanged choice leaves the table alone";

    // Switching to another page before OK still applies the choice.
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 8);
        PageControl<QCheckBox>(sheet, 8, 1265)->click();
        ShowPage(sheet, 0);
        sheet.PressOk();
    });
    EXPECT_TRUE(titles().contains("Remote Size")) << titles().join(',').toStdString();
    // Exactly one title more, so the rebuild added the chosen column without dropping or doubling
    // another.
    EXPECT_EQ(titles().size(), before.size() + 1);
    EXPECT_NE(ReadOption("FileListColumns"), storedBefore);
}

} // namespace

namespace {

// The remembered proxy password belongs to its proxy type, host, port and user name: changing any of
// them on the Proxy page clears it (it would otherwise go to whatever proxy was typed), also when the
// keyring answers only after the change; the stored password of the first proxy stays, and none is
// stored for the new one.
TEST_F(OptionsSheetTest, TheRememberedProxyPasswordGoesWhenTheProxyChanges)
{
    // The keyring name is built from the type, host, port and user, so a change to one of these
    // four leads to another entry.
    const QString account = CClientOptions::ProxyPasswordSecretName(
        ClientOption::ProxyHttp, QStringLiteral("proxy.example"), 3128, QStringLiteral("alice"));
    struct Case
    {
        const char* name;
        int control; // the edit changed; 1104 changes the type
        QString text;
        bool lateKeyring;
    };
    const Case cases[] = {
        {"port", 1101, QStringLiteral("8080"), false},
        {"host", 1011, QStringLiteral("listener.example"), false},
        {"user", 1102, QStringLiteral("bob"), false},
        {"type", 1104, QString(), false},
        {"port, keyring answers after the change", 1101, QStringLiteral("8080"), true},
        {"user, keyring answers after the change", 1102, QStringLiteral("bob"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one keyring, so it is emptied to let the seeding below leave exactly the
        // one expected entry.
        m_secrets.secrets.clear();
        {
            CClientOptions seeded(m_hive, m_secrets);
            QString status;
            seeded.Load(status);
            seeded.SetProxyType(ClientOption::ProxyHttp);
            seeded.SetProxyServer(QStringLiteral("proxy.example"));
            seeded.SetProxyPort(3128);
            seeded.SetProxyUser(QStringLiteral("alice"));
            seeded.SetProxyPassword(QStringLiteral("hunter2"));
            seeded.Save(status);
        }
        ASSERT_EQ(m_secrets.secrets.keys(), QStringList {account});
        // Held before the sheet opens, because the page asks for the password on its own and the
        // answer must not arrive before the change is made.
        if (c.lateKeyring)
            m_secrets.HoldReads();
        // Differs from the empty text expected below, so a step that never ran cannot pass for a
        // cleared password.
        QString shown = QStringLiteral("<not run>");
        RunOptions([&](COptionPropertySheet& sheet) {
            QWidget& page = *sheet.Page(6);
            ShowPage(sheet, 6);
            auto* password = Control<QLineEdit>(page, 1103);
            // The password has to be in the box before the change, or the empty box checked later
            // would not show that anything was cleared.
            if (!c.lateKeyring)
                WaitFor([&] { return password->text() == QStringLiteral("hunter2"); });
            // The enumeration value is used as the list index, so it has to match the order of the
            // entries. The text of the case is not used here.
            if (c.control == 1104)
                Control<QComboBox>(page, 1104)->setCurrentIndex(ClientOption::ProxySocks5);
            else
                Type(page, c.control, c.text);
            if (c.lateKeyring) {
                // Lets the held answer come in after the change. The wait gives the worker threads
                // up to five seconds to finish, and processing events then delivers what they
                // queued for the page; without both, the box could be read before the late
                // password had a chance to appear.
                m_secrets.ReleaseReads();
                QThreadPool::globalInstance()->waitForDone(5000);
                QCoreApplication::processEvents();
            }
            shown = password->text();
            sheet.PressOk();
        });
        // Done outside the step too, so that no read stays held when the next case opens its
        // sheet.
        m_secrets.ReleaseReads();
        EXPECT_EQ(shown, QString());
        // The old account is still the only name, so OK neither removed the first proxy's password
        // nor stored an entry for the new proxy.
        EXPECT_EQ(m_secrets.secrets.keys(), QStringList {account});
        EXPECT_EQ(m_secrets.secrets.value(account), QStringLiteral("hunter2"));
    }
}

} // namespace
