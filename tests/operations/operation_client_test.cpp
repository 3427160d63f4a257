/*
 * Runs the session's operations against a loopback server and checks what they return, which
 * status lines they write and what the session remembers afterwards. A test that needs the server
 * calls StartServer and then, unless it wants a session that is not logged in, OpenByOperations,
 * which connects, logs in and selects the repository. The recording session keeps status lines and
 * progress positions; TakeLines hands the lines out and empties the record, so a test takes the
 * old ones before the step it examines. A line pairs a text with 1 for ordinary or 0 for error.
 * Progress, result rows, web projects and temporary names are tested without a server.
 */
#include "operations/operation_client.h"

#include "operations/operation_result_codes.h"
#include "recording_session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testserver::Fault;

// The fixture itself starts no server, so each test picks the protocol and tests of local state go
// without one.
class OperationClientTest : public OperationSessionFixture<RecordingSession>
{ };

TEST_F(OperationClientTest, ConnectLoginAndSelectWriteTitleAndResultLinesAndRememberTheSession)
{
    StartServer(Protocol::Blowfish);
    OpenByOperations();
    const std::vector<StatusLine> lines = Session().TakeLines();
    // Each of the three operations writes a title and then a result line. Of the result lines just
    // the mark is compared, not the wording.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], StatusLine(QStringLiteral("Connecting to server..."), 1));
    EXPECT_EQ(lines[1].second, 1);
    EXPECT_EQ(lines[2], StatusLine(QStringLiteral("Logging in ..."), 1));
    EXPECT_EQ(lines[3].second, 1);
    EXPECT_EQ(lines[4], StatusLine(QStringLiteral("Selecting repository..."), 1));
    EXPECT_EQ(lines[5].second, 1);
    EXPECT_EQ(Session().DoneResults(), (std::vector<int> {0, 0, 0}));

    EXPECT_EQ(Session().GetConnectedServer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Session().GetConnectedPort(), Port());
    EXPECT_EQ(Session().GetLoginUserName(), QStringLiteral("admin"));
    // The two lists have different forms: bare extensions here, wildcard patterns for the excluded
    // files.
    EXPECT_EQ(Session().GetMergeableExtensions(), (QStringList {"txt", "cpp", "h"}));
    EXPECT_EQ(Session().GetExcludedExtensions(), (QStringList {"*.obj", "*.exe"}));
    // Three operations but two recorded commands, so one of the steps goes by without a command in
    // the record.
    EXPECT_EQ(Commands(), (std::vector<int32_t> {48, 521}));
}

TEST_F(OperationClientTest, FailedConnectKeepsTheServerThatWasRemembered)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    // Kept while the server still runs. Once it has stopped nothing listens on this port, and
    // connecting to it must fail.
    const uint16_t goodPort = Port();
    StopServer();
    Session().TakeLines();
    QString message;
    EXPECT_NE(ConnectOperation(goodPort, message), 0);
    const std::vector<StatusLine> lines = Session().TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    // The error line carries the same text that is handed back to the caller.
    EXPECT_EQ(lines[1], StatusLine(message, 0));
    EXPECT_EQ(Session().GetConnectedServer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Session().GetConnectedPort(), goodPort);
}

TEST_F(OperationClientTest, FailedLoginLeavesNoExtensionListsAndKeepsTheUserName)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    // The lists must be filled at this point, or finding them empty after the failed log-in would
    // prove nothing.
    ASSERT_FALSE(Session().GetExcludedExtensions().isEmpty());
    Session().TakeLines();
    QString message;
    EXPECT_NE(LoginOperation(QStringLiteral("admin"), QStringLiteral("wrong"), message), 0);
    EXPECT_TRUE(Session().GetMergeableExtensions().isEmpty());
    EXPECT_TRUE(Session().GetExcludedExtensions().isEmpty());
    EXPECT_EQ(Session().GetLoginUserName(), QStringLiteral("admin"));
    const std::vector<StatusLine> lines = Session().TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], StatusLine(message, 0));

    // A failed selection leaves them empty too.
    ASSERT_EQ(LoginOperation(QStringLiteral("admin"), QStringLiteral("admin"), message), 0);
    // The log-in just before succeeded, so this failure is due to the unknown repository name
    // alone.
    EXPECT_NE(SelectOperation(QStringLiteral("Nowhere"), message), 0);
    EXPECT_TRUE(Session().GetExcludedExtensions().isEmpty());
}

TEST_F(OperationClientTest, ACancelLeftFromThePreviousOperationDoesNotCancelTheNext)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    // Sets the flag while no operation runs. The next one has to reset it when it starts,
    // otherwise it would end as cancelled without having been asked to.
    Session().SetCancel();
    int cancelled = 0;
    QString message;
    EXPECT_EQ(Session().ChangePassword(QStringLiteral("admin"), cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(cancelled, 0);
    // The last recorded command shows that the request really reached the server.
    EXPECT_EQ(Commands().back(), 4);
}

TEST_F(OperationClientTest, ItemIdsAndDetailsFillTheItems)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    COperationItemArray items(2);
    // One path exists and one does not. The request as a whole still returns 0, and the missing
    // file is reported in the result of its own item.
    items[0].serverPath = QStringLiteral("$/Docs/guide.txt");
    items[1].serverPath = QStringLiteral("$/Docs/none.txt");
    QString message;
    ASSERT_EQ(Session().QueryItemIds(items, message), 0);
    EXPECT_NE(items[0].itemId, 0u);
    EXPECT_EQ(items[0].result, 0);
    EXPECT_NE(items[1].result, 0);

    // Drops the missing file and keeps the first item with the id just filled in, which the query
    // for details continues from.
    items.resize(1);
    ASSERT_EQ(Session().QueryItemDetails(items), 0);
    EXPECT_EQ(items[0].version, 2u);
    EXPECT_EQ(items[0].size, 36u);
    EXPECT_NE(items[0].modificationTime, 0u);
    EXPECT_EQ(items[0].result, 0);

    uint64_t id = 0;
    EXPECT_EQ(Session().QueryItemId(QStringLiteral("$/Docs"), 0, id, message), 0);
    EXPECT_NE(id, 0u);
}

TEST_F(OperationClientTest, FailedQueriesLeaveTheItemsAndReportAsErrorLines)
{
    StartServer(Protocol::Plain);
    QString message;
    COperationItemArray items(1);
    items[0].serverPath = QStringLiteral("$/Docs/guide.txt");
    // 77 here and 5 further down are markers: if they are still there after the failure, the query
    // wrote nothing into the caller's values.
    items[0].itemId = 77;
    // Not logged in: the request fails before any reply row.
    EXPECT_NE(Session().QueryItemIds(items, message), 0);
    EXPECT_EQ(items[0].itemId, 77u);
    // The failure of this query goes to the caller through the message and no line is written. The
    // query for details has no message parameter, so it has to write a line; the query for a
    // single id does both.
    EXPECT_TRUE(Session().TakeLines().empty());

    EXPECT_NE(Session().QueryItemDetails(items), 0);
    EXPECT_EQ(items[0].itemId, 77u);
    std::vector<StatusLine> lines = Session().TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, 0);

    uint64_t id = 5;
    EXPECT_NE(Session().QueryItemId(QStringLiteral("$/Docs"), 0, id, message), 0);
    EXPECT_EQ(id, 5u);
    lines = Session().TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // The title and the error share one line here, instead of a title line followed by a result
    // line.
    EXPECT_EQ(lines[0], StatusLine(QStringLiteral("Getting Items ID... ") + message, 0));
}

TEST_F(OperationClientTest, PendingCheckinsAreReadAgainOnlyWhenForcedOrTheStampMoved)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    // Removes the commands of the log-in, so the list below holds nothing but requests for pending
    // check-ins.
    Server().ClearRecords();
    Session().RefreshPendingCheckinsAndReport(true);
    EXPECT_EQ(Commands(), std::vector<int32_t> {516});
    const uint64_t listStamp = Session().GetCacheServices().GetPendingCheckinsListStamp();
    // Reading the list stores the session's stamp with it. As long as the two are equal, a call
    // that is not forced sends nothing, so the record below still holds a single 516.
    EXPECT_EQ(listStamp, Session().GetPendingCheckinsStamp());
    Session().RefreshPendingCheckinsAndReport(false);
    EXPECT_EQ(Commands(), std::vector<int32_t> {516});

    // A log-in starts both stamps again.
    QString message;
    ASSERT_EQ(LoginOperation(QStringLiteral("admin"), QStringLiteral("admin"), message), 0);
    EXPECT_EQ(Session().GetCacheServices().GetPendingCheckinsListStamp(), 0u);
}

TEST_F(OperationClientTest, FailedPendingCheckinsRequestIsAnErrorLineAndKeepsTheStamps)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    // Moves the session's stamp away from that of the list, so the refresh sends its request
    // without being forced. The server closes the connection on that request.
    Session().SetPendingCheckinsStamp(9);
    Session().TakeLines();
    Server().InjectFault(Fault::CloseAfter(516, 0));
    Session().RefreshPendingCheckinsAndReport(false);
    // The stamp is not reset by the failure.
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), 9u);
    const std::vector<StatusLine> lines = Session().TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, 0);
}

TEST_F(OperationClientTest, TransferPercentagesFillTheCurrentRange)
{
    struct Row
    {
        int start, end, percent, position;
    };
    // The position is start + (end - start) * percent / 100 with the fraction dropped: 10 to 13 at
    // 50 percent is 11.5 and gives 11. A range may also run downwards: 60 to 20 at 50 percent
    // gives 40.
    for (const Row& row : {Row {0, 100, 40, 40}, Row {20, 60, 50, 40}, Row {10, 13, 50, 11},
             Row {60, 20, 50, 40}, Row {0, 100, 0, 0}, Row {0, 100, 100, 100}}) {
        Session().SetProgressRange(row.start, row.end);
        Session().TransferProgress(row.percent);
        EXPECT_EQ(Session().GetProgressPosition(), row.position) << row.start << ".." << row.end;
        // The position is also reported to the session, not merely stored.
        EXPECT_EQ(Session().Progress().back(), row.position);
    }
}

TEST_F(OperationClientTest, TransferMessagesBecomeStatusLines)
{
    // The code decides the mark and is left out of the text: 0 becomes an ordinary line, any other
    // value such as 19000 an error line.
    Session().TransferOutputMessages({{0, QStringLiteral("Got a")}, {19000, QStringLiteral("b failed")}});
    EXPECT_EQ(Session().TakeLines(), (std::vector<StatusLine> {{"Got a", 1}, {"b failed", 0}}));
}

TEST_F(OperationClientTest, ItemsFromParallelListsAndTheirResultRows)
{
    COperationItemArray items;
    // Entries of the lists belong together by index. An empty list stands for default values, so
    // leaving out the versions gives version 0 for both items.
    ASSERT_TRUE(RecordingSession::BuildOperationItems({"$/b", "$/a"}, {"/w/b", "/w/a"}, {7, 0}, {}, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].localPath, QStringLiteral("/w/a"));
    EXPECT_EQ(items[0].itemId, 7u);
    EXPECT_EQ(items[0].version, 0u);
    // A list shorter than the paths is refused rather than read past its end.
    EXPECT_FALSE(RecordingSession::BuildOperationItems({"$/b", "$/a"}, {"/w/b"}, {}, {}, items));
    // The two items of the call before are removed as well, so a caller cannot go on with an old
    // list after a refusal.
    EXPECT_TRUE(items.empty());

    ASSERT_TRUE(RecordingSession::BuildOperationItems({"$/b", "$/a"}, {}, {}, {}, items));
    // Result and message are set by hand, as a run would leave them for a file that failed.
    items[1].result = OperationResult::CheckInNotCheckedOut;
    items[1].message = OperationText::NotCheckedOut(QStringLiteral("$/a"));
    // Starts with five rows so that the sizes checked below show that rows are replaced and not
    // appended.
    COperationResultArray rows(5);
    QString message;
    // A run whose every item went through says so; one failed item makes the run fail, never "completed".
    EXPECT_EQ(Session().FinishItemRun(0, 0, {items[0]}, rows, {}, QStringLiteral("Check in files completed"),
                  QStringLiteral("Check in files"), message),
        0);
    EXPECT_EQ(Session().TakeLines(), (std::vector<StatusLine> {{"Check in files completed", 1}}));
    EXPECT_EQ(Session().FinishItemRun(0, 0, items, rows, {}, QStringLiteral("Check in files completed"),
                  QStringLiteral("Check in files"), message),
        OperationResult::ItemsFailed);
    ASSERT_EQ(rows.size(), 2u);
    // A failed item counts as done too; it is told from a successful one by its result, not by
    // this field.
    EXPECT_EQ(rows[1].done, 1);
    EXPECT_EQ(rows[1].result, 30027);
    EXPECT_EQ(rows[1].message, QStringLiteral("$/a is not checked out"));
    EXPECT_EQ(message, QStringLiteral("Check in files failed: 1 of 2 files failed"));
    EXPECT_EQ(
        Session().TakeLines(), (std::vector<StatusLine> {{"Check in files failed: 1 of 2 files failed", 0}}));

    // A cancel reported with result 0 is no success; a failed run keeps its result and writes no
    // closing line; no items give no rows.
    EXPECT_NE(Session().FinishItemRun(0, 1, {items[0]}, rows, {}, QStringLiteral("Check in files completed"),
                  QStringLiteral("Check in files"), message),
        0);
    EXPECT_TRUE(Session().TakeLines().empty());
    EXPECT_EQ(Session().FinishItemRun(30016, 0, {}, rows, {}, QStringLiteral("Check in files completed"),
                  QStringLiteral("Check in files"), message),
        30016);
    // The two rows of the earlier run are gone, although this run had no items to put in their
    // place.
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Session().TakeLines().empty());
}

TEST_F(OperationClientTest, DefaultResultRowIsCompleted)
{
    // An untouched row reads as a success, so code that fails an item has to set both the result
    // and the message.
    const COperationResult row;
    EXPECT_EQ(row.done, 1);
    EXPECT_EQ(row.result, 0);
    EXPECT_EQ(row.message, QStringLiteral("Completed"));
}

TEST_F(OperationClientTest, ExcludedFileTypesMatchTheExtensionWithoutRegardToCase)
{
    StartServer(Protocol::Plain);
    OpenByOperations();
    struct Row
    {
        const char* path;
        int excluded;
    };
    // What counts is the text after the last dot of the file name, compared with the patterns
    // *.obj and *.exe from the log-in. So a.obj.txt is kept, a dot in a folder name does not
    // count, and a name without a dot or with nothing after it has no extension to match.
    for (const Row& row : {Row {"/w/a.OBJ", 1}, Row {"/w/a.exe", 1}, Row {"/w/a.obj.txt", 0},
             Row {"/w/Makefile", 0}, Row {"/w/a.", 0}, Row {"/w/x.obj/file", 0}, Row {"/w/obj", 0}})
        EXPECT_EQ(Session().IsExcludedFileType(QString::fromLatin1(row.path)), row.excluded) << row.path;
}

TEST_F(OperationClientTest, WebProjectsKeepOneEntryPerTextUnderTheLowerCasePath)
{
    // The second entry has the same path and text as the first apart from letter case, so it is
    // dropped and the first keeps its flag of 1. The third has another text and is added, which
    // makes two entries.
    Session().AddWebProject({QStringLiteral("$/Web"), 1, QStringLiteral("ftp.example"), 0});
    Session().AddWebProject({QStringLiteral("$/web"), 0, QStringLiteral("FTP.example"), 1});
    Session().AddWebProject({QStringLiteral("$/WEB"), 0, QStringLiteral("other"), 1});
    CWebProjectEntryArray entries;
    Session().GetWebProjects().LookupArray(QStringLiteral("$/wEb"), entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].firstFlag, 1);
    EXPECT_EQ(entries[1].deployText, QStringLiteral("other"));
}

// Gives each test a folder of its own, which QTemporaryDir removes with its contents when the
// fixture is destroyed.
class TempFileNameTest : public OperationClientTest
{
protected:
    void SetUp() override
    {
        OperationClientTest::SetUp();
        ASSERT_TRUE(m_temp.isValid());
    }
    QTemporaryDir m_temp;
};

TEST_F(TempFileNameTest, NameCarriesStemAndNumbersAndClearsWhatStoodThere)
{
    // The folder is given with a trailing slash here and without one in the next test; the path
    // must have exactly one slash in front of the name either way.
    Session().SetTempFolder(m_temp.path() + QLatin1Char('/'));
    QString path;
    QString message;
    // The stem is passed as a server path, and its last part ends the file name.
    ASSERT_EQ(
        Session().MakeTempFileName(QStringLiteral("$/Docs/GetThreeWayMergeFile1"), 0, 3, path, message), 0);
    EXPECT_EQ(message, QStringLiteral("Completed"));
    EXPECT_TRUE(path.startsWith(m_temp.path() + QStringLiteral("/^_^~_~0918_")));
    EXPECT_FALSE(path.contains(QStringLiteral("//")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("GetThreeWayMergeFile1")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // A read-only file is the harder one to clear: on Windows it cannot be deleted before it is
    // made writable.
    file.setPermissions(QFileDevice::ReadOwner);
    // The same name again within the same millisecond is likely; either way nothing may stand there.
    QString again;
    ASSERT_EQ(Session().MakeTempFileName(QStringLiteral("GetThreeWayMergeFile1"), 0, 3, again, message), 0);
    EXPECT_FALSE(QFile::exists(again));
}

// Names hold 64 random bits instead of the process and thread ids: two names made in the same
// millisecond differ and the next one cannot be guessed.
TEST_F(TempFileNameTest, NamesCannotBeGuessed)
{
    Session().SetTempFolder(m_temp.path());
    // After the fixed prefix come six digits, 16 hexadecimal digits for the 64 random bits, the
    // numbers 0 and 3 from the call, the tick count with an optional minus sign, and the stem.
    const QRegularExpression shape(QStringLiteral("/\\^_\\^~_~0918_\\d{6}[0-9a-f]{16}03-?\\d+Merge$"));
    QSet<QString> names;
    for (int i = 0; i < 20; ++i) {
        QString path;
        QString message;
        ASSERT_EQ(Session().MakeTempFileName(QStringLiteral("Merge"), 0, 3, path, message), 0);
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
        // A set drops duplicates, so a size of 20 after 20 calls means that no name came twice.
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20);
}

TEST_F(TempFileNameTest, UnusableFolderAndOverlongPathAreRefused)
{
    // A plain file stands where a parent folder is needed, so file/sub cannot be created, whatever
    // rights the test runs with.
    QFile blocker(m_temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Session().SetTempFolder(m_temp.filePath(QStringLiteral("file/sub")));
    QString path;
    QString message;
    EXPECT_EQ(Session().MakeTempFileName(QStringLiteral("x"), 0, 0, path, message), 30015);
    EXPECT_EQ(message, QStringLiteral("Temp dir is not available"));

    Session().SetTempFolder(m_temp.path());
    // A path with a stem of one character; its length less that character is what each name needs
    // besides the stem.
    ASSERT_EQ(Session().MakeTempFileName(QStringLiteral("x"), 0, 0, path, message), 0);
    // The tick count may change its number of digits between two calls: keep a small margin.
    const int fixedLength = static_cast<int>(path.size()) - 1;
    // This stem makes the path 3 characters shorter than kMaxLocalPath. The 8 characters added in
    // the next call bring it to 5 above, so a digit more or less in the tick count changes neither
    // outcome.
    const QString fitting(kMaxLocalPath - fixedLength - 3, QLatin1Char('y'));
    EXPECT_EQ(Session().MakeTempFileName(fitting, 0, 0, path, message), 0) << path.size();
    EXPECT_EQ(Session().MakeTempFileName(fitting + QStringLiteral("yyyyyyyy"), 0, 0, path, message), 30005);
    // The path is filled in even when it is refused, since the message quotes it.
    EXPECT_EQ(message, QStringLiteral("The name of local item ") + path + QStringLiteral(" is too long"));
}

} // namespace
