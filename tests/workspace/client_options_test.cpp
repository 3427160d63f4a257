/*
 * Checks how CClientOptions loads, defaults, changes and saves its values through a registry store
 * kept in a temporary folder, and how the proxy password goes to a secret store instead. Most
 * tests plant raw text with StoreText, read it through a fresh object from Loaded, save, and then
 * look at the stored text or at another fresh object. Objects share only the store and the fake
 * secrets, so a change in one reaches the next only after Save. Tables of value names, numbers and
 * words drive the tests of defaults and enumerations.
 */
#include "workspace/client_options.h"

#include "fake_secret_store.h"
#include "foundation/registry_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <iterator>

namespace {

class ClientOptionsTest : public ::testing::Test
{
protected:
    // The order of these members matters: root takes its path from dir when it is built, and dir,
    // destroyed last, keeps the folder in place for as long as root exists.
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;

    // A failed ASSERT_TRUE in here only leaves this helper, not the test that called it. The
    // helper returns void because the fatal assertions of GoogleTest need that.
    void StoreText(const QString& name, const QString& text)
    {
        ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, name, text));
    }
    // The default text <missing> keeps a value that is absent apart from one stored as empty text;
    // the password tests expect the latter.
    QString StoredText(const QString& name)
    {
        QString text;
        RegReadString(root, ExplorerSettingsKey, name, text, QStringLiteral("<missing>"));
        return text;
    }
    // The result of Load is dropped on purpose: it is 0 as long as values are absent from the
    // store, although the object then holds usable defaults. Tests that care about the result call
    // Load themselves.
    CClientOptions Loaded()
    {
        CClientOptions options(root, secrets);
        QString status;
        options.Load(status);
        return options;
    }
    // Options naming the HTTP proxy proxy.example:3128 for alice.
    static void NameProxy(CClientOptions& options, int port = 3128)
    {
        options.SetProxyType(ClientOption::ProxyHttp);
        // Spelled with a capital here, while the expected account name has proxy.example, so the
        // host has to be put in lower case when the account name is made.
        options.SetProxyServer(QStringLiteral("Proxy.example"));
        options.SetProxyPort(port);
        options.SetProxyUser(QStringLiteral("alice"));
    }
    // Saves the proxy and loads it into a new object, so the proxy is the one in the settings and
    // not merely one set in memory. The test of the old single password depends on that
    // difference.
    CClientOptions LoadedWithProxy()
    {
        CClientOptions options = Loaded();
        NameProxy(options);
        QString status;
        options.Save(status);
        return Loaded();
    }
};

// The account name is made of a fixed text, the proxy type, and user@host:port, so a change to one
// of the four leads to another entry.
const QString kProxyAccount = QStringLiteral("Proxy Password Http alice@proxy.example:3128");

// Every getter with its default.
const struct
{
    // Serves only as the label of a failure; the value under test is chosen by the getter alone.
    const char* what;
    // std::function wraps the pointer to a member function, so row.get(options) calls that getter
    // on options.
    std::function<int(const CClientOptions&)> get;
    int expected;
} NumberDefaults[] = {
    {"Double Click On File", &CClientOptions::GetDoubleClickOnFile, 0},
    {"Check In Unchanged Files", &CClientOptions::GetCheckInUnchangedFiles, 3},
    {"Use Visual Merge", &CClientOptions::GetVisualMergeMode, 2},
    {"Delta Transfer", &CClientOptions::GetDeltaTransfer, 0},
    {"Default Source Control Provider", &CClientOptions::GetDefaultSourceControlProvider, 0},
    {"Recursive", &CClientOptions::GetRecursive, 0},
    {"Rollback Whole Transaction if Error", &CClientOptions::GetRollbackWholeTransaction, 0},
    {"Ignore EOL", &CClientOptions::GetIgnoreEol, 0},
    {"Ignore Case", &CClientOptions::GetIgnoreCase, 0},
    {"Show Identical Files", &CClientOptions::GetShowIdenticalFiles, 0},
    {"Ignore Whitespace", &CClientOptions::GetIgnoreWhitespace, 0},
    {"Ignore Tabstop", &CClientOptions::GetIgnoreTabstop, 0},
    {"File Modified", &CClientOptions::GetFileModifiedAction, 1},
    {"Set File Time", &CClientOptions::GetSetFileTime, 0},
    {"EOL", &CClientOptions::GetEolStyle, 0},
    {"Server Based Time Zone Offset", &CClientOptions::GetServerTimeZoneOffset, 0},
    {"Compare Files by", &CClientOptions::GetCompareFilesBy, 1},
    {"Always Keep Checkout", &CClientOptions::GetAlwaysKeepCheckout, 0},
    {"Remove Local After Checkin", &CClientOptions::GetRemoveLocalAfterCheckin, 0},
    {"Remove Local After Delete", &CClientOptions::GetRemoveLocalAfterDelete, 0},
    {"Read Only Flag For Not Checkout", &CClientOptions::GetReadOnlyFlagForNotCheckout, 1},
    {"Undo Check Out Changed File", &CClientOptions::GetUndoCheckOutChangedFile, 1},
    {"Check Socket Valid", &CClientOptions::GetCheckSocketValid, 0},
    {"Deploy Files After Check In", &CClientOptions::GetDeployFilesAfterCheckIn, 1},
    {"Proxy Type", &CClientOptions::GetProxyType, 0},
    {"Proxy Port", &CClientOptions::GetProxyPort, 8080},
    {"Normal Text", &CClientOptions::GetNormalTextColor, 0},
    {"Missing Text", &CClientOptions::GetMissingTextColor, 8421504},
    {"Old Text", &CClientOptions::GetOldTextColor, 0},
    {"Modified Text", &CClientOptions::GetModifiedTextColor, 0},
    {"Unknown Text", &CClientOptions::GetUnknownTextColor, 0},
    {"Auto Refresh", &CClientOptions::GetAutoRefresh, 0},
    {"Auto Refresh Time", &CClientOptions::GetAutoRefreshTime, 5},
    {"Lines In Status Window", &CClientOptions::GetLinesInStatusWindow, 500},
    {"Request Exclusive Locks", &CClientOptions::GetRequestExclusiveLocks, 1},
    {"Connection type", &CClientOptions::GetConnectionType, 1},
    {"IDE File Status Expired Time", &CClientOptions::GetIdeFileStatusExpiredTime, 20},
    {"Show Login Log When Login", &CClientOptions::GetShowLoginLogWhenLogin, 1},
    {"Reconcile Files Not In Working Folder", &CClientOptions::GetReconcileNotInWorkingFolder, 3},
    {"Reconcile Files Not In Project", &CClientOptions::GetReconcileNotInProject, 0},
    {"Reconcile Files Have Checked Out", &CClientOptions::GetReconcileHaveCheckedOut, 4},
    {"Reconcile Files Not Checked Out", &CClientOptions::GetReconcileNotCheckedOut, 3},
    {"Show Files Only In Compare Location", &CClientOptions::GetShowFilesOnlyInCompareLocation, 1},
    {"Show Files Only In To Location", &CClientOptions::GetShowFilesOnlyInToLocation, 1},
    {"Show Files Diff In Both Places", &CClientOptions::GetShowFilesDiffInBothPlaces, 1},
    {"Show Files Same In Both Places", &CClientOptions::GetShowFilesSameInBothPlaces, 1},
};

// Load returns 0 with an error text when the key does not exist, yet it still leaves the object
// filled with defaults. Callers may therefore go on after a 0, as Loaded does.
TEST_F(ClientOptionsTest, WithoutAKeyEveryOptionTakesItsDefaultAndLoadReportsIt)
{
    CClientOptions options(root, secrets);
    QString status;
    EXPECT_EQ(options.Load(status), 0);
    EXPECT_EQ(status, QStringLiteral("Error occured while reading option data"));
    for (const auto& row : NumberDefaults)
        EXPECT_EQ(row.get(options), row.expected) << row.what;
    EXPECT_EQ(options.GetTreeCommandDialogs(), (CCommandDialogFlags {1, 1, 1, 1}));
    EXPECT_EQ(options.GetListCommandDialogs(), (CCommandDialogFlags {1, 1, 1, 1}));
    for (const QString& text : {options.GetTempDirectory(), options.GetDiffFileArguments(),
             options.GetMergeTwoFileArguments(), options.GetMergeThreeFileArguments(),
             options.GetProxyServer(), options.GetProxyUser(), options.GetViewFileArguments(),
             options.GetEditorAndViewer(), options.GetCompareTool(), options.GetProxyPassword()})
        EXPECT_TRUE(text.isEmpty());
    // Without stored settings there are no file type groups at all. The next test finds one group
    // after a save, because Save writes an All Files entry.
    EXPECT_EQ(options.GetFileTypeGroupCount(), 0);
    std::vector<CFileListColumn> columns;
    options.GetFileListColumns(columns);
    EXPECT_EQ(columns, DefaultFileListColumns());
}

// The first Load fails for want of a key and its result is ignored. Save then writes every value,
// including those nobody set, and this is what lets the second Load return 1.
TEST_F(ClientOptionsTest, SaveWritesEveryValueInItsFormAndTheNextLoadSucceeds)
{
    CClientOptions first(root, secrets);
    QString status;
    first.Load(status);
    ASSERT_EQ(first.Save(status), 1);
    EXPECT_EQ(status, QStringLiteral("Completed"));

    CClientOptions second(root, secrets);
    EXPECT_EQ(second.Load(status), 1);
    EXPECT_EQ(status, QStringLiteral("Completed"));
    for (const auto& row : NumberDefaults)
        EXPECT_EQ(row.get(second), row.expected) << row.what;
    EXPECT_EQ(second.GetFileTypeGroupCount(), 1);

    // Reads the raw value so that its registry type is compared as well, which the getters would
    // hide. The port and the line count are DWORDs, a colour is decimal text, a boolean is TRUE or
    // FALSE, and an enumeration is stored as its word.
    const auto value
        = [&](const char* name) { return root.ReadValue(ExplorerSettingsKey, QLatin1String(name)); };
    EXPECT_EQ(*value("Proxy Port"), RegistryValue::FromDword(8080));
    EXPECT_EQ(*value("Lines In Status Window"), RegistryValue::FromDword(500));
    EXPECT_EQ(*value("Missing Text"), RegistryValue::FromString(QStringLiteral("8421504")));
    EXPECT_EQ(*value("Read Only Flag For Not Checkout"), RegistryValue::FromString(QStringLiteral("TRUE")));
    EXPECT_EQ(*value("Recursive"), RegistryValue::FromString(QStringLiteral("FALSE")));
    EXPECT_EQ(*value("Use Visual Merge"),
        RegistryValue::FromString(QStringLiteral("Visual Merge Only When Has Conflict")));
    EXPECT_EQ(*value("Connection type"), RegistryValue::FromString(QStringLiteral("Broadband Connection")));
    EXPECT_EQ(*value("File Types Exclude"), RegistryValue::FromString(QStringLiteral("All Files(*.*),")));
    EXPECT_EQ(*value("FileListColumns"),
        RegistryValue::FromString(QStringLiteral("<0,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>")));
    EXPECT_EQ(*value("Proxy Password"), RegistryValue::FromString(QString()));
}

// The values set here differ from the defaults, so a value that was not saved, or not read back,
// shows up. The offset of -120 also shows that a sign survives, and the colour 0x0000FF must come
// back as 255, stored as decimal text.
TEST_F(ClientOptionsTest, ChangedValuesRoundTrip)
{
    CClientOptions options = Loaded();
    options.SetTempDirectory(QStringLiteral("/home/u/tmp"));
    options.SetCompareTool(QStringLiteral("/usr/bin/meld"));
    options.SetDiffFileArguments(QStringLiteral("%FIRST_FILE% %SECOND_FILE%"));
    options.SetProxyType(ClientOption::ProxySocks5);
    options.SetProxyPort(1080);
    options.SetServerTimeZoneOffset(-120);
    options.SetModifiedTextColor(0x0000FF);
    // The list flags 1, 0, 1, 0 and the tree flags 0, 1, 0, 1 are opposites, so mixing up the two
    // sets or shifting one by a place would change each flag.
    options.SetListCommandDialogs({1, 0, 1, 0});
    options.SetTreeCommandDialogs({0, 1, 0, 1});
    options.SetReconcileHaveCheckedOut(ClientOption::ReconcileUndoCheckOut);
    options.SetIgnoreCase(1);
    QString status;
    ASSERT_EQ(options.Save(status), 1);

    CClientOptions again = Loaded();
    EXPECT_EQ(again.GetTempDirectory(), QStringLiteral("/home/u/tmp"));
    EXPECT_EQ(again.GetCompareTool(), QStringLiteral("/usr/bin/meld"));
    EXPECT_EQ(again.GetDiffFileArguments(), QStringLiteral("%FIRST_FILE% %SECOND_FILE%"));
    EXPECT_EQ(again.GetProxyType(), 2);
    EXPECT_EQ(again.GetProxyPort(), 1080);
    EXPECT_EQ(again.GetServerTimeZoneOffset(), -120);
    EXPECT_EQ(again.GetModifiedTextColor(), 255);
    EXPECT_EQ(again.GetListCommandDialogs(), (CCommandDialogFlags {1, 0, 1, 0}));
    EXPECT_EQ(again.GetTreeCommandDialogs(), (CCommandDialogFlags {0, 1, 0, 1}));
    EXPECT_EQ(again.GetReconcileHaveCheckedOut(), 5);
    EXPECT_EQ(again.GetIgnoreCase(), 1);
    // Looks at the stored texts as well, since a getter and a setter that agreed on a wrong value
    // name would still pass the round trip above.
    EXPECT_EQ(StoredText(QStringLiteral("Command On List Checkout")), QStringLiteral("FALSE"));
    EXPECT_EQ(StoredText(QStringLiteral("Command On List Edit And View")), QStringLiteral("FALSE"));
    EXPECT_EQ(StoredText(QStringLiteral("Command On Tree Deploy")), QStringLiteral("TRUE"));
    EXPECT_EQ(StoredText(QStringLiteral("Command On Tree Get Latest")), QStringLiteral("FALSE"));
    EXPECT_EQ(StoredText(QStringLiteral("Proxy Type")), QStringLiteral("socks5"));
    EXPECT_EQ(StoredText(QStringLiteral("Modified Text")), QStringLiteral("255"));
}

// One row for a stored word. In EnumerationWords the number and the word must convert both ways;
// in UnmatchedWords the number is only what the word falls back to when read. A value name has to
// be known to NumberOf.
struct WordCase
{
    const char* value;
    int number;
    const char* word;
};

// Every word of every enumeration, with the number it reads as and the spelling it is written back in.
const WordCase EnumerationWords[] = {
    {"Double Click On File", 0, "Ask"},
    {"Double Click On File", 1, "View"},
    {"Double Click On File", 2, "Edit"},
    {"Check In Unchanged Files", 0, "Cancel"},
    {"Check In Unchanged Files", 1, "Ask"},
    {"Check In Unchanged Files", 2, "CheckIn"},
    {"Check In Unchanged Files", 3, "UndoCheckOut"},
    {"Use Visual Merge", 0, "Visual Merge"},
    {"Use Visual Merge", 1, "Manual Merge"},
    {"Use Visual Merge", 2, "Visual Merge Only When Has Conflict"},
    {"File Modified", 0, "Cancel"},
    {"File Modified", 1, "Ask"},
    {"File Modified", 2, "Replace"},
    {"File Modified", 3, "Skip"},
    {"File Modified", 4, "Merge"},
    {"Set File Time", 0, "Current"},
    {"Set File Time", 1, "Modification"},
    {"Set File Time", 2, "Check In"},
    {"EOL", 0, "Native"},
    {"EOL", 1, "Windows"},
    {"EOL", 2, "Unix"},
    {"EOL", 3, "Mac"},
    {"Compare Files by", 0, "Time"},
    {"Compare Files by", 1, "Checksum"},
    {"Proxy Type", 0, "NoProxy"},
    {"Proxy Type", 1, "socks4"},
    {"Proxy Type", 2, "socks5"},
    {"Proxy Type", 3, "http"},
    {"Connection type", 0, "Local Connection"},
    {"Connection type", 1, "Broadband Connection"},
    {"Connection type", 2, "Narrowband Connection"},
    {"Reconcile Files Not In Working Folder", 0, "Ignore"},
    {"Reconcile Files Not In Working Folder", 3, "Get"},
    {"Reconcile Files Not In Project", 0, "Ignore"},
    {"Reconcile Files Not In Project", 1, "Add to Project"},
    {"Reconcile Files Not In Project", 2, "Delete from Folder"},
    {"Reconcile Files Have Checked Out", 0, "Ignore"},
    {"Reconcile Files Have Checked Out", 3, "Get"},
    {"Reconcile Files Have Checked Out", 4, "Check In"},
    {"Reconcile Files Have Checked Out", 5, "Undo Check Out"},
    {"Reconcile Files Not Checked Out", 0, "Ignore"},
    {"Reconcile Files Not Checked Out", 3, "Get"},
};

// A stored word that matches none of its enumeration's words, and the number it reads as.
const WordCase UnmatchedWords[] = {
    {"Double Click On File", 0, "Open"},
    {"Check In Unchanged Files", 0, "Undo"},
    {"Use Visual Merge", 2, "Always"},
    {"File Modified", 0, "Overwrite"},
    {"Set File Time", 0, "Now"},
    {"EOL", 0, "LF"},
    {"Compare Files by", 0, "Size"},
    {"Proxy Type", 0, "socks6"},
    {"Connection type", 1, "Dial-up"},
    {"Reconcile Files Not In Working Folder", 3, "Add to Project"},
    {"Reconcile Files Not In Project", 0, "Get"},
    {"Reconcile Files Have Checked Out", 4, "Add to Project"},
    {"Reconcile Files Not Checked Out", 3, "Check In"},
};

// Finds the getter for a value name, so that the word tables can stay plain data. A new
// enumeration in those tables needs a row here too.
int NumberOf(const CClientOptions& o, const QString& value)
{
    const std::pair<const char*, std::function<int(const CClientOptions&)>> getters[] = {
        {"Double Click On File", &CClientOptions::GetDoubleClickOnFile},
        {"Check In Unchanged Files", &CClientOptions::GetCheckInUnchangedFiles},
        {"Use Visual Merge", &CClientOptions::GetVisualMergeMode},
        {"File Modified", &CClientOptions::GetFileModifiedAction},
        {"Set File Time", &CClientOptions::GetSetFileTime},
        {"EOL", &CClientOptions::GetEolStyle},
        {"Compare Files by", &CClientOptions::GetCompareFilesBy},
        {"Proxy Type", &CClientOptions::GetProxyType},
        {"Connection type", &CClientOptions::GetConnectionType},
        {"Reconcile Files Not In Working Folder", &CClientOptions::GetReconcileNotInWorkingFolder},
        {"Reconcile Files Not In Project", &CClientOptions::GetReconcileNotInProject},
        {"Reconcile Files Have Checked Out", &CClientOptions::GetReconcileHaveCheckedOut},
        {"Reconcile Files Not Checked Out", &CClientOptions::GetReconcileNotCheckedOut},
    };
    for (const auto& [name, get] : getters) {
        if (value == QLatin1String(name))
            return get(o);
    }
    // ADD_FAILURE marks the test as failed without leaving the function, so something must still
    // be returned; -1 matches no number in the tables.
    ADD_FAILURE() << "no getter for " << value.toStdString();
    return -1;
}

// Puts characters at even positions in upper case and those at odd positions in lower case,
// counting from 0, so Get becomes GeT and Unix becomes UnIx.
QString MixCase(const QString& word)
{
    QString mixed;
    for (qsizetype i = 0; i < word.size(); ++i)
        mixed += i % 2 ? word.at(i).toLower() : word.at(i).toUpper();
    return mixed;
}

// Each word is stored in upper, lower and mixed case. The object is then saved without any change,
// and the stored text must be back in the table's spelling: GET, get and GeT are all read as 3 and
// written as Get.
TEST_F(ClientOptionsTest, EveryEnumerationWordReadsWithoutRegardToCaseAndIsWrittenInItsOwnSpelling)
{
    for (const auto& c : EnumerationWords) {
        const QString value = QLatin1String(c.value);
        for (const QString& spelling : {QString::fromLatin1(c.word).toUpper(),
                 QString::fromLatin1(c.word).toLower(), MixCase(QString::fromLatin1(c.word))}) {
            StoreText(value, spelling);
            CClientOptions options = Loaded();
            EXPECT_EQ(NumberOf(options, value), c.number) << c.value << " = " << spelling.toStdString();
            QString status;
            ASSERT_EQ(options.Save(status), 1);
            EXPECT_EQ(StoredText(value), QLatin1String(c.word)) << c.value;
        }
    }
}

// Three fallbacks have to be kept apart: absent value, unknown word and unknown number. For Check
// In Unchanged Files an absent value gives 3, the unknown word Undo reads as 0, and the unknown
// number 7 is written as UndoCheckOut, the word for 3. File Modified and Compare Files by differ
// in the same way, so one shared fallback for reading and writing would break this test.
TEST_F(ClientOptionsTest, AnUnknownWordReadsAsItsEnumerationsFallbackAndAnUnknownNumberIsWrittenAsItsWord)
{
    for (const auto& c : UnmatchedWords) {
        StoreText(QLatin1String(c.value), QLatin1String(c.word));
        CClientOptions options = Loaded();
        EXPECT_EQ(NumberOf(options, QLatin1String(c.value)), c.number) << c.value;
    }
    CClientOptions options = Loaded();
    options.SetDoubleClickOnFile(7);
    options.SetCheckInUnchangedFiles(7);
    // The one number below the range; the others are too high or fall in a gap.
    options.SetVisualMergeMode(-1);
    options.SetFileModifiedAction(7);
    options.SetSetFileTime(7);
    options.SetEolStyle(7);
    options.SetCompareFilesBy(7);
    options.SetProxyType(7);
    options.SetConnectionType(7);
    // The four reconcile options use one numbering, but each accepts only some of it. Here 1 means
    // Add to Project for files not in the project and nothing for files not in the working folder,
    // so it is written as Get, the default. The next three calls also pass numbers that only
    // another reconcile option accepts.
    options.SetReconcileNotInWorkingFolder(1);
    options.SetReconcileNotInProject(3);
    options.SetReconcileHaveCheckedOut(1);
    options.SetReconcileNotCheckedOut(4);
    QString status;
    // Numbers outside an enumeration do not make Save fail; they are replaced as they are written.
    ASSERT_EQ(options.Save(status), 1);
    const std::pair<const char*, const char*> written[] = {
        {"Double Click On File", "Ask"},
        {"Check In Unchanged Files", "UndoCheckOut"},
        {"Use Visual Merge", "Visual Merge Only When Has Conflict"},
        {"File Modified", "Ask"},
        {"Set File Time", "Current"},
        {"EOL", "Native"},
        {"Compare Files by", "Checksum"},
        {"Proxy Type", "NoProxy"},
        {"Connection type", "Broadband Connection"},
        {"Reconcile Files Not In Working Folder", "Get"},
        {"Reconcile Files Not In Project", "Ignore"},
        {"Reconcile Files Have Checked Out", "Check In"},
        {"Reconcile Files Not Checked Out", "Get"},
    };
    for (const auto& [value, word] : written)
        EXPECT_EQ(StoredText(QLatin1String(value)), QLatin1String(word)) << value;
}

TEST_F(ClientOptionsTest, BooleansReadInAnyCaseAndOtherTextsTakeTheDefaultWithoutFailingTheLoad)
{
    // Saving first puts every value in the store. Otherwise Load would return 0 for absent values,
    // and the check that odd texts do not fail it would prove nothing.
    CClientOptions saved = Loaded();
    QString status;
    ASSERT_EQ(saved.Save(status), 1);
    StoreText(QStringLiteral("Recursive"), QStringLiteral("true"));
    StoreText(QStringLiteral("Read Only Flag For Not Checkout"), QStringLiteral("false"));
    StoreText(QStringLiteral("Deploy Files After Check In"), QStringLiteral("1"));
    StoreText(QStringLiteral("Delta Transfer"), QStringLiteral("yes"));
    // A number is read from the leading digits, so this gives 12 and not the default 8421504. The
    // text yes for a boolean is not read as true; Delta Transfer keeps its default, 0.
    StoreText(QStringLiteral("Missing Text"), QStringLiteral("12abc"));

    CClientOptions options(root, secrets);
    EXPECT_EQ(options.Load(status), 1);
    EXPECT_EQ(options.GetRecursive(), 1);
    EXPECT_EQ(options.GetReadOnlyFlagForNotCheckout(), 0);
    EXPECT_EQ(options.GetDeployFilesAfterCheckIn(), 1);
    EXPECT_EQ(options.GetDeltaTransfer(), 0);
    EXPECT_EQ(options.GetMissingTextColor(), 12);
}

// Unlike a text that cannot be understood, a value that does not fit its reader makes Load return
// 0, as an absent one does. The option itself takes its default.
TEST_F(ClientOptionsTest, AValueTooLargeForItsReaderCountsAsMissing)
{
    CClientOptions saved = Loaded();
    QString status;
    ASSERT_EQ(saved.Save(status), 1);
    // Eight bytes of binary data, where a DWORD has four.
    ASSERT_TRUE(root.WriteValue(
        ExplorerSettingsKey, QStringLiteral("Proxy Port"), RegistryValue::FromBinary("12345678")));
    // The text reader has a limit somewhere below 3000 characters; a longer text is dropped whole,
    // not cut off.
    StoreText(QStringLiteral("Compare Tool"), QString(3000, QLatin1Char('x')));

    CClientOptions options(root, secrets);
    EXPECT_EQ(options.Load(status), 0);
    EXPECT_EQ(options.GetProxyPort(), 8080);
    EXPECT_TRUE(options.GetCompareTool().isEmpty());
}

// The store's folder path is taken by an ordinary file, so the store cannot keep its own file
// there. Load still supplies defaults, and it is Save that has to report the failure, with 0 and
// an error text.
TEST_F(ClientOptionsTest, SaveReportsAFailedWrite)
{
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    CRegistryStore unwritable(blocked, RegistryHive::CurrentUser);
    CClientOptions options(unwritable, secrets);
    QString status;
    options.Load(status);
    EXPECT_EQ(options.Save(status), 0);
    EXPECT_EQ(status, QStringLiteral("Error occured while saving option data"));
}

TEST_F(ClientOptionsTest, TheProxyPasswordGoesToTheKeyringAndNeverIntoTheSettingsFile)
{
    CClientOptions options = LoadedWithProxy();
    // Spelled with a zero so that the search of the whole settings file below can only hit the
    // password. The file also holds names such as Proxy Port, and proxy.example as the server.
    options.SetProxyPassword(QStringLiteral("pr0xy secret"));
    QString status;
    ASSERT_EQ(options.Save(status), 1);
    EXPECT_EQ(secrets.secrets.keys(), QStringList {kProxyAccount});
    EXPECT_EQ(secrets.secrets.value(kProxyAccount), QStringLiteral("pr0xy secret"));
    EXPECT_EQ(StoredText(QStringLiteral("Proxy Password")), QString());
    QFile hive(root.FilePath());
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_FALSE(hive.readAll().contains("pr0xy"));

    // A new object has to fetch the password from the secret store, since it cannot still hold
    // what options was given.
    CClientOptions again = Loaded();
    EXPECT_EQ(again.GetProxyPassword(), QStringLiteral("pr0xy secret"));
    EXPECT_TRUE(again.GetKeyringMessage().isEmpty());

    // Options loaded and saved without touching the password leave the keyring alone.
    secrets.calls = 0;
    // The count must stay 0 through both Load and Save. The password is thus fetched only when it
    // is asked for, and Save writes it only when it was set or otherwise touched.
    CClientOptions untouched = Loaded();
    ASSERT_EQ(untouched.Save(status), 1);
    EXPECT_EQ(secrets.calls, 0);

    // Setting a blank password and saving removes the proxy's entry instead of keeping a blank
    // one.
    again.SetProxyPassword(QString());
    ASSERT_EQ(again.Save(status), 1);
    EXPECT_FALSE(secrets.secrets.contains(kProxyAccount));
}

// A password is offered only for the proxy type, host, port and user it was stored for: naming
// another proxy (only its port, type or user changed) gives none, and each proxy keeps its own.
TEST_F(ClientOptionsTest, TheProxyPasswordBelongsToItsProxyTypeHostPortAndUser)
{
    CClientOptions options = LoadedWithProxy();
    options.SetProxyPassword(QStringLiteral("for 3128"));
    QString status;
    ASSERT_EQ(options.Save(status), 1);

    // Each entry changes exactly one of the four parts that make up the account: port, host, user
    // and type.
    const std::function<void(CClientOptions&)> others[] = {
        [](CClientOptions& o) { o.SetProxyPort(8080); },
        [](CClientOptions& o) { o.SetProxyServer(QStringLiteral("listener.example")); },
        [](CClientOptions& o) { o.SetProxyUser(QStringLiteral("bob")); },
        [](CClientOptions& o) { o.SetProxyType(ClientOption::ProxySocks5); },
    };
    for (size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(i);
        // Loaded afresh in each round and never saved, so the changes do not add up and the
        // settings keep naming port 3128.
        CClientOptions read = Loaded();
        // The password is read before the change on purpose: the object has then already fetched
        // it, and it must not go on offering that copy once the proxy differs.
        EXPECT_EQ(read.GetProxyPassword(), QStringLiteral("for 3128"));
        others[i](read);
        EXPECT_EQ(read.GetProxyPassword(), QString());
    }

    CClientOptions other = Loaded();
    NameProxy(other, 8080);
    other.SetProxyPassword(QStringLiteral("for 8080"));
    ASSERT_EQ(other.Save(status), 1);
    EXPECT_EQ(other.GetProxyPassword(), QStringLiteral("for 8080"));
    // The settings now name port 8080, as saved above. Switching back to 3128 in memory is enough
    // to find the first password again, and both entries remain in the store.
    CClientOptions first = Loaded();
    NameProxy(first);
    EXPECT_EQ(first.GetProxyPassword(), QStringLiteral("for 3128"));
    EXPECT_EQ(secrets.secrets.size(), 2);
}

// The single entry an older setup kept moves to the proxy the settings name.
TEST_F(ClientOptionsTest, TheOldSingleProxyPasswordMovesToTheStoredProxy)
{
    // Called only for what it saves; the returned object is not needed.
    LoadedWithProxy();
    secrets.secrets.insert(QStringLiteral("Proxy Password"), QStringLiteral("old single"));
    CClientOptions elsewhere = Loaded();
    // The port is changed in memory only, while the settings still name 3128. The old entry
    // belongs to the stored proxy, so it is not given out here, and it must also stay in place for
    // the next object to find.
    elsewhere.SetProxyPort(8080);
    EXPECT_EQ(elsewhere.GetProxyPassword(), QString()) << "never offered to another proxy";

    CClientOptions options = Loaded();
    EXPECT_EQ(options.GetProxyPassword(), QStringLiteral("old single"));
    // Asking for the password was enough to move it: the old entry is gone and the one for this
    // proxy is there, with no Save in between.
    EXPECT_EQ(secrets.secrets.keys(), QStringList {kProxyAccount});
}

// A secret store that cannot be reached is not a failure of Save, which still returns 1. The
// password is lost rather than written to the settings, and the keyring message is how the user
// learns of it.
TEST_F(ClientOptionsTest, WithoutAKeyringTheProxyPasswordIsNotRememberedAndTheUserIsTold)
{
    LoadedWithProxy();
    secrets.available = false;
    CClientOptions options = Loaded();
    options.SetProxyPassword(QStringLiteral("pw"));
    QString status;
    EXPECT_EQ(options.Save(status), 1);
    EXPECT_EQ(options.GetKeyringMessage(), CKeyringSecretStore::NoKeyringMessage());
    EXPECT_EQ(StoredText(QStringLiteral("Proxy Password")), QString());

    // Reading reports the problem as well: this object never saved anything, yet it has the
    // message after its getter was called.
    CClientOptions later = Loaded();
    EXPECT_EQ(later.GetProxyPassword(), QString());
    EXPECT_EQ(later.GetKeyringMessage(), CKeyringSecretStore::NoKeyringMessage());
}

TEST_F(ClientOptionsTest, APlainProxyPasswordLeftInTheSettingsMovesToTheKeyring)
{
    LoadedWithProxy();
    QString status;
    // Planted after the proxy was saved, because Save itself blanks this value.
    StoreText(QStringLiteral("Proxy Password"), QStringLiteral("old plain"));

    CClientOptions options = Loaded();
    // The plain text is used at once as the password of the stored proxy. After Save it is blank
    // in the settings and found under that proxy's account in the secret store.
    EXPECT_EQ(options.GetProxyPassword(), QStringLiteral("old plain"));
    ASSERT_EQ(options.Save(status), 1);
    EXPECT_EQ(StoredText(QStringLiteral("Proxy Password")), QString());
    EXPECT_EQ(secrets.secrets.value(kProxyAccount), QStringLiteral("old plain"));
}

} // namespace
