#include "dialogs/options/option_page_file_types.h"
#include "dialogs/options/option_page_proxy.h"
#include "dialogs/options/option_pages_display.h"
#include "dialogs/options/scc_provider_registration.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "foundation/global_functions.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "operations/interactive_session.h"
#include "tests/dialogs/options/options_fixture.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using namespace dialogdriving;

const QString kProviderKey = QStringLiteral("SOFTWARE\\SourceCodeControlProvider");

template<class W> W* PageControl(COptionPropertySheet& sheet, int page, int id)
{
    return Control<W>(*sheet.Page(page), id);
}

void ShowPage(COptionPropertySheet& sheet, int page)
{
    sheet.SetActivePage(page);
}

class OptionsSheetTest : public OptionsFixture
{
protected:
    // Stored values that the sheet shows differently from how they are stored.
    void SeedOddValues()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetCheckInUnchangedFiles(ClientOption::UnchangedCancel);
        options.SetFileModifiedAction(ClientOption::ModifiedCancel);
        options.SetLinesInStatusWindow(600000);
        options.ClearFileTypeGroups();
        options.SetFileTypeGroup(QStringLiteral("Sources"), QStringLiteral("*.cpp;;*.h;"));
        options.SetProxyType(ClientOption::ProxySocks5);
        options.SetProxyServer(QStringLiteral("proxy.example"));
        options.SetProxyPort(1080);
        options.SetProxyUser(QStringLiteral("bob"));
        options.SetProxyPassword(QStringLiteral("hunter2"));
        options.Save(status);
    }
};

TEST_F(OptionsSheetTest, ConfirmingUntouchedRewritesEveryOptionAsTheGoldenDumpSays)
{
    SeedOddValues();
    RunOptions([](COptionPropertySheet& sheet) {
        WaitFor([&] { return PageControl<QLineEdit>(sheet, 6, 1103)->text() == "hunter2"; });
        sheet.PressOk();
    });

    QFile golden(QStringLiteral(KEYSTEAD_TEST_DATA_DIR "/options/options_after_ok.reg"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(UserHiveFile().toStdString(), golden.readAll().toStdString());
    EXPECT_EQ(m_secrets.secrets.size(), 1) << "the proxy password stays in the keyring, never the file";
    EXPECT_FALSE(UserHiveFile().contains("hunter2"));
    EXPECT_TRUE(m_messages.texts.isEmpty()) << m_messages.texts.join('|').toStdString();
}

TEST_F(OptionsSheetTest, CancelAndEscapeWriteNothingWhateverWasChanged)
{
    SeedOddValues();
    const QByteArray before = UserHiveFile();
    CColourPickerButton::SetChooser([](QWidget*, int& colour) {
        colour = 0x0000FF;
        return true;
    });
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
        Click(sheet, 2);
    });
    EXPECT_EQ(UserHiveFile(), before);
    RunOptions([&](COptionPropertySheet& sheet) {
        changeEverything(sheet);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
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
    CColourPickerButton::SetChooser({});
    EXPECT_EQ(ReadOption("Old Text"), QString::number(0x0000FF));
}

TEST_F(OptionsSheetTest, HelpOpensTheTopicOfTheShowingPageAndDeleteEmptiesTheTempFolderInUse)
{
    QDir inUse(m_home.filePath("in-use"));
    ASSERT_TRUE(inUse.mkpath("nested"));
    QFile leftover(inUse.filePath("nested/left.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    m_frame->SetTempFolder(inUse.path());
    m_messages.answers = {MessageBoxResult::Yes};
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 6);
        Click(sheet, 9);
        ShowPage(sheet, 0);
        Type(*sheet.Page(0), 1010, m_home.filePath("typed-but-not-deleted"));
        Click(*sheet.Page(0), 1201);
        Click(sheet, 2);
    });
    EXPECT_EQ(m_help.topics, std::vector<int> {CGlobalFunctions::HelpContextForDialog(151, 0)});
    EXPECT_EQ(m_messages.texts, QStringList {"Are you sure to delete all the temporary files?"});
    EXPECT_TRUE(inUse.exists()) << "the folder itself stays";
    EXPECT_TRUE(inUse.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(OptionsSheetTest, EachPageStoresItsControlsUnderTheirOwnValueNames)
{
    struct Case
    {
        const char* name;
        int page;
        std::function<void(QWidget& page)> change;
        QString valueName;
        QString stored;
    };
    auto check = [](int id) { return [id](QWidget& page) { Control<QCheckBox>(page, id)->click(); }; };
    auto choose = [](int id, int index) {
        return [id, index](QWidget& page) { Control<QComboBox>(page, id)->setCurrentIndex(index); };
    };
    auto type = [](int id, QString text) { return [id, text](QWidget& page) { Type(page, id, text); }; };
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
                Control<QComboBox>(page, 1104)->setCurrentIndex(3);
                Type(page, 1101, "8888x");
            },
            "Proxy Port", "8888"},
        {"View line count", 7, type(1176, "1200"), "Lines In Status Window", "1200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions([&](COptionPropertySheet& sheet) {
            ShowPage(sheet, c.page);
            c.change(*sheet.Page(c.page));
            sheet.PressOk();
        });
        const QString stored = ReadOption(c.valueName);
        EXPECT_TRUE(stored.compare(c.stored, Qt::CaseInsensitive) == 0) << stored.toStdString();
    }
}

// An empty program box says which program runs in its place; the argument boxes name their
// placeholders.
TEST_F(OptionsSheetTest, ExternalProgramsShowWhatRunsWhenTheProgramBoxIsEmpty)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray savedPath = qgetenv("PATH");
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
    kdiff3.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(
        placeholderWith(QFile::encodeName(bin.path())), QStringLiteral("Empty: runs ") + kdiff3.fileName());
    qputenv("PATH", savedPath);
}

TEST_F(OptionsSheetTest, TempFolderIsCheckedOnOkFromAnyPageAndAFailureKeepsTheSheetOnGeneral)
{
    const QString folder = m_home.filePath("temp/for/keystead");
    bool stayedOpen = false;
    int pageAfterRefusal = -1;
    m_messages.answers = {MessageBoxResult::Cancel, MessageBoxResult::Ok};
    RunOptions([&](COptionPropertySheet& sheet) {
        Type(*sheet.Page(0), 1010, "  " + folder + " ");
        ShowPage(sheet, 2);
        PageControl<QCheckBox>(sheet, 2, 1264)->click();
        sheet.PressOk();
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
    EXPECT_EQ(m_frame->GetTempFolder(), folder);
    EXPECT_EQ(m_frame->GetSession().GetTempFolder(), folder);
}

TEST_F(OptionsSheetTest, AnEmptyLineCountKeepsTheSheetOnTheViewPage)
{
    int page = -1;
    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 7);
        PageControl<QLineEdit>(sheet, 7, 1176)->clear();
        ShowPage(sheet, 1);
        sheet.PressOk();
        page = sheet.ActiveIndex();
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
        auto* page = static_cast<COptionPageFileTyps*>(sheet.Page(5));
        ShowPage(sheet, 5);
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
    const Ask asks[] = {{"Add File Group", "Web+Pages", "Web Pages"}, {"Add File Type", "ht ml", "html"}};
    QStringList titles;
    QStringList labels;
    int helpButtons = 0;
    int asked = 0;
    OnDialog<CDialogAddFileGroup>(
        [&](CDialogAddFileGroup& d) {
            const Ask& ask = asks[asked++];
            titles << d.windowTitle();
            labels << d.findChild<QLabel*>()->text();
            helpButtons += Control<QPushButton>(d, 9) != nullptr ? 1 : 0;
            Type(d, 1010, QString::fromLatin1(ask.refused));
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
        EXPECT_FALSE(user->isEnabled());
        EXPECT_TRUE(server->isEnabled());
        type->setCurrentIndex(0);
        EXPECT_TRUE(server->text().isEmpty());
        EXPECT_FALSE(server->isEnabled());
        type->setCurrentIndex(2);
        EXPECT_EQ(server->text(), "socks.example");
        EXPECT_EQ(port->text(), "1080");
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
    struct Case
    {
        const char* name;
        QString current, kept; // <missing>: not stored
        bool click;
        QString expectCurrent, expectKept;
    };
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
        EXPECT_EQ(shownChecked, c.current.compare(own, Qt::CaseInsensitive) == 0);
        QString current;
        QString kept;
        RegReadString(m_machine, kProviderKey, "ProviderRegKey", current, none);
        RegReadString(m_machine, kProviderKey, "ProviderRegBack", kept, none);
        EXPECT_EQ(current, c.expectCurrent);
        EXPECT_EQ(kept, c.expectKept);
    }

    // Another provider that registered itself meanwhile is left alone by an unregistering sheet.
    RegWriteString(m_machine, kProviderKey, "ProviderRegKey", own);
    RunOptions([&](COptionPropertySheet& sheet) {
        PageControl<QCheckBox>(sheet, 0, 1090)->click();
        RegWriteString(m_machine, kProviderKey, "ProviderRegKey", third);
        sheet.PressOk();
    });
    QString current;
    RegReadString(m_machine, kProviderKey, "ProviderRegKey", current, none);
    EXPECT_EQ(current, third);
}

TEST_F(OptionsSheetTest, AColumnChoiceRebuildsTheFileListHeaderAndAClickedTwiceBoxChangesNothing)
{
    CListFormView* view = InstallFileListView(*m_frame);
    view->Refill();
    auto titles = [&] {
        QStringList shown;
        auto* model = view->List()->model();
        for (int i = 0; i < model->columnCount(); ++i)
            shown << model->headerData(i, Qt::Horizontal).toString();
        return shown;
    };
    const QStringList before = titles();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(before.contains("Remote Size"));
    const QString storedBefore = FormatFileListColumns(DefaultFileListColumns());

    RunOptions([&](COptionPropertySheet& sheet) {
        ShowPage(sheet, 8);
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
    EXPECT_EQ(titles().size(), before.size() + 1);
    EXPECT_NE(ReadOption("FileListColumns"), storedBefore);
}

} // namespace
