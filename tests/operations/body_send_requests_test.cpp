// The requests that send bodies before their metadata (add 36, check in 39/40, shelve 518) and the
// unshelve check out (520), end to end against the loopback server with the client's body loops.
#include "connection/file_transfer_manager.h"
#include "tests/operations/file_request_fixture.h"
#include "tests/server/server_results.h"

namespace {

using testserver::Fault;

// Request numbers as they show up in Commands() and in the recorded frames. They are int32_t so
// that a list of them compares directly with the std::vector<int32_t> that Commands() gives.
constexpr int32_t CmdAddFiles = 36;
constexpr int32_t CmdDeltaBases = 39;
constexpr int32_t CmdCheckIn = 40;
constexpr int32_t CmdShelve = 518;
constexpr int32_t CmdUnshelve = 520;

// Bytes that look random yet are the same on each run for a given seed, so a test can compare a
// body that went to the server with the one it made. With seed 0, x starts at 1, steps to
// 1103527590 and gives 65 as the first byte.
QByteArray Pattern(int seed, int size)
{
    // Left uninitialized because the loop writes each of the size bytes before they are read.
    QByteArray bytes(size, Qt::Uninitialized);
    // Unsigned arithmetic on purpose: the products here and in the loop wrap modulo 2^32, where
    // signed overflow would be undefined.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

class BodySendRequestsTest : public FileRequestFixture
{
protected:
    // A row for a new file whose body is written under add/ in the work folder. The name is the
    // path inside the project and may start with a slash: "/lib/blob.bin" becomes
    // $/Sample/lib/blob.bin.
    CAddFileRow AddRow(const QString& name, const QByteArray& body, int mergeable = 1)
    {
        CAddFileRow row;
        row.name = name;
        row.localPath = WriteFile(QStringLiteral("add/") + name, body);
        row.mergeable = mergeable;
        // Neither success (0) nor a failure these tests expect, so a later 0 must have been set by
        // the request.
        row.result = -1;
        return row;
    }

    // A checked-out sample file with new local contents.
    CCheckInRow ChangedRow(const QString& serverPath, const QString& localName, const QByteArray& body)
    {
        CCheckInRow row;
        row.serverPath = serverPath;
        row.localPath = WriteFile(localName, body);
        // A marker for "not answered": a row that still holds 777 after a request got no version
        // from the server.
        row.newVersion = 777;
        row.result = -1;
        // Comes after the file is written, since the check out is recorded with the row's local
        // path. Without it the server refuses the row, which
        // CheckInRefusalAndMissingBodyFailOnlyTheirRows brings about by deleting the record again.
        CheckOutOnServer(serverPath, row.localPath);
        return row;
    }

    // A row to shelve, with no check out made on the server first. A null body (QByteArray())
    // leaves the file unwritten, so the row names a path with nothing to send; an empty but
    // non-null body would still write an empty file.
    CShelveRow ShelveRow(const QString& serverPath, const QString& localName, const QByteArray& body)
    {
        CShelveRow row;
        row.serverPath = serverPath;
        row.itemId = IdOf(serverPath);
        row.localPath = body.isNull() ? work.filePath(localName) : WriteFile(localName, body);
        row.result = -1;
        return row;
    }

    // Runs the add on the calling thread and gives its return code; the rest of the answer lands
    // in the members below, and in the rows, which are passed by reference.
    int AddFilesRequest(CAddFileRowArray& rows, const QStringList& folders = {},
        const QString& project = QStringLiteral("$/Sample"))
    {
        // The qualified name calls the base class's function itself, even where the test session's
        // class has one of the same name. The check in, shelve and unshelve calls do the same.
        return Session().CClientSession::AddFiles(project, IdOf(project), true, folders, rows,
            QStringLiteral("new files"), addTime, sent, itemIds, cancelled, message);
    }

    // Checks the rows in with a fixed comment. With keep left false the files are no longer
    // checked out afterwards; the first check in test relies on that.
    int CheckInRequest(CCheckInRowArray& rows, bool keep = false)
    {
        return Session().CClientSession::CheckInFiles(rows, 0, QStringLiteral("a change"), keep, sent, groups,
            itemIds, checkInTime, cancelled, message);
    }

    // What the requests report. The times start at 0 and sent at -1, so a test can tell a value
    // that was set from one left alone. A test that makes several requests sees the last values
    // written, unless it resets them in between.
    uint64_t addTime = 0;
    uint64_t checkInTime = 0;
    int sent = -1;
    std::vector<uint64_t> itemIds;
    QStringList groups;
};

// --- add

class AddInEachModeTest : public BodySendRequestsTest, public ::testing::WithParamInterface<int>
{ };

// Runs once per protocol, so the bodies and the registration that follows them are proven over the
// plain and both encrypted connections.
TEST_P(AddInEachModeTest, BodiesThenOneRegistrationWithNewIdsAndFolders)
{
    Open(GetParam());
    const QByteArray binary = Pattern(7, 5000);
    // The second row lies in a folder that the same request creates, and is marked not mergeable,
    // so the flag can be seen to travel per row.
    CAddFileRowArray rows = {AddRow(QStringLiteral("notes.txt"), "first notes\r\n"),
        AddRow(QStringLiteral("/lib/blob.bin"), binary, 0)};
    ASSERT_EQ(AddFilesRequest(rows, {QStringLiteral("/lib")}), 0) << message.toStdString();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_NE(addTime, 0u);
    for (const CAddFileRow& row : rows) {
        EXPECT_EQ(row.result, 0) << row.message.toStdString();
        EXPECT_NE(row.newItemId, 0u);
    }
    // The ids must land on the rows they belong to: a swap would still pass the non-zero check
    // above.
    EXPECT_EQ(rows[0].newItemId, IdOf(QStringLiteral("$/Sample/notes.txt")));
    EXPECT_EQ(rows[1].newItemId, IdOf(QStringLiteral("$/Sample/lib/blob.bin")));
    // AddRow leaves size alone; the request fills it in from the body.
    EXPECT_EQ(rows[1].size, 5000u);
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/lib/blob.bin")), binary);
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/notes.txt")), QByteArray("first notes\r\n"));
    EXPECT_EQ(itemIds.size(), 2u);
    Server().EditRepository([&](testserver::Repository& repo) {
        EXPECT_FALSE(repo.FindPath(QStringLiteral("$/Sample/lib/blob.bin"))->mergeable);
        EXPECT_TRUE(repo.FindPath(QStringLiteral("$/Sample/notes.txt"))->mergeable);
    });
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(
        HasLine(lines, QStringLiteral("Adding ") + rows[0].localPath + QStringLiteral(" : Completed"), 1));
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Adding files on server completed"), 1));
    EXPECT_EQ(Session().Progress().back(), 100);
    EXPECT_FALSE(Session().IsBusy());
}

// The protocol's number serves as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Modes, AddInEachModeTest,
    ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// One row clashes with a name on the server, one is good and one has no file. The request as a
// whole still returns 0: a row's failure is told in its result, so a caller must look at both.
TEST_F(BodySendRequestsTest, AddRowsFailAloneAndOnlyFoldersSendNoBodies)
{
    Open();
    CAddFileRowArray rows = {AddRow(QStringLiteral("README.txt"), "clash\r\n"),
        AddRow(QStringLiteral("fresh.txt"), "fresh\r\n"), AddRow(QStringLiteral("gone.txt"), "x")};
    // Removed after AddRow wrote it, so the row is complete but its body cannot be read when the
    // send gets to it.
    QFile::remove(rows[2].localPath);
    ASSERT_EQ(AddFilesRequest(rows), 0) << message.toStdString();
    EXPECT_NE(rows[0].result, 0); // the server holds that name
    EXPECT_FALSE(rows[0].message.isEmpty());
    EXPECT_EQ(rows[1].result, 0);
    EXPECT_EQ(rows[2].result, 19000); // never sent, never registered
    {
        // Held in a local so that the iterators below stay valid while they are compared.
        const auto frames = Server().ReceivedFrames();
        const auto add = std::find_if(
            frames.begin(), frames.end(), [](const auto& f) { return f.command == CmdAddFiles; });
        ASSERT_NE(add, frames.end());
    }

    // Only a folder: no body goes out, command 36 carries no record.
    Server().ClearRecords();
    CAddFileRowArray none;
    // This folder has no leading slash, while the test above passes "/lib"; both forms end up
    // directly below the project.
    ASSERT_EQ(AddFilesRequest(none, {QStringLiteral("empty")}), 0) << message.toStdString();
    EXPECT_NE(IdOf(QStringLiteral("$/Sample/empty")), 0u);
    // Compares the whole list, so any extra request, such as one for a body, would fail here too.
    EXPECT_EQ(Commands(), (std::vector<int32_t> {CmdAddFiles}));

    // Every body failing and no folder: command 36 is not sent.
    Server().ClearRecords();
    CAddFileRowArray missing = {AddRow(QStringLiteral("lost.txt"), "y")};
    QFile::remove(missing[0].localPath);
    // Still 0 with nothing registered: the failure shows in the row, and sent stays at 0 because
    // no registration went out.
    ASSERT_EQ(AddFilesRequest(missing), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(missing[0].result, 19000);
    const std::vector<int32_t> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CmdAddFiles), 0);
}

// --- check in

TEST_F(BodySendRequestsTest, CheckInMakesNewVersionsAndPlacesRecordsByIndex)
{
    Open();
    // The row whose body is not sent sits in the middle. If results were placed by counting just
    // the bodies sent, the answer for util.h would land on the wrong row.
    CCheckInRowArray rows = {
        ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "Third draft.\r\n"),
        ChangedRow(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"), "unchanged?\r\n"),
        ChangedRow(QStringLiteral("$/Sample/src/util.h"), QStringLiteral("util.h"), "#pragma once // 2\r\n")};
    // The flag decides, not the contents: the local text differs from the server's, yet no new
    // version is made.
    rows[1].unchanged = 1;
    // Read before the check in, so that it can show afterwards that the version did not move.
    const uint64_t readmeVersion = ServerVersion(QStringLiteral("$/Sample/README.txt"));
    ASSERT_EQ(CheckInRequest(rows), 0) << message.toStdString();
    EXPECT_EQ(sent, 1);
    EXPECT_NE(checkInTime, 0u);
    for (const CCheckInRow& row : rows)
        EXPECT_EQ(row.result, 0) << row.message.toStdString();
    EXPECT_EQ(rows[0].newVersion, ServerVersion(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Docs/guide.txt")), QByteArray("Third draft.\r\n"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/src/util.h")), QByteArray("#pragma once // 2\r\n"));
    // The unchanged file's body never travelled: its version stays.
    EXPECT_EQ(rows[1].newVersion, readmeVersion);
    EXPECT_EQ(ServerVersion(QStringLiteral("$/Sample/README.txt")), readmeVersion);
    EXPECT_FALSE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    // Command 39 went first, with no candidate (small files).
    const std::vector<int32_t> commands = Commands();
    // Stops the test here when nothing was recorded, since front() and back() on an empty vector
    // are undefined.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), CmdDeltaBases);
    EXPECT_EQ(commands.back(), CmdCheckIn);
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines, QStringLiteral("Checking in $/Docs/guide.txt : Completed"), 1));
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Checking in files on server completed"), 1));
}

// A file that differs little from the server's version is sent as a difference. The proof has two
// halves: the server ends up with the exact new body, and command 39 asked about this file and not
// about the small one beside it.
TEST_F(BodySendRequestsTest, LargeChangedFileTravelsAsADeltaAgainstTheNamedBasis)
{
    Open();
    Session().SetTransferMode(1);
    Session().SetFileTransferFlags(0, 1);
    // This is the version the server gets as the basis. The change below must come after AddFile,
    // or both sides would hold the same bytes.
    QByteArray body = Pattern(3, 700000);
    Server().EditRepository(
        [&](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/big.bin"), body); });
    // Five bytes replaced by five: the size stays 700000 and the rest of the file matches the
    // basis.
    body.replace(1000, 5, "CHNGD");
    CCheckInRowArray rows = {ChangedRow(QStringLiteral("$/Sample/big.bin"), QStringLiteral("big.bin"), body),
        ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "small\r\n")};
    ASSERT_EQ(CheckInRequest(rows), 0) << message.toStdString();
    EXPECT_EQ(rows[0].result, 0) << rows[0].message.toStdString();
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/big.bin")), body);
    // Command 39 named the one candidate, by its position.
    for (const testserver::RecordedFrame& frame : Server().ReceivedFrames()) {
        if (frame.command != CmdDeltaBases)
            continue;
        // The reader moves forward with each call, so the fields ahead of the count have to be
        // read in order even though their values are not used.
        testserver::FieldReader args(frame.body);
        args.Int32();
        args.Byte();
        args.Byte();
        args.Int32(); // login
        // The number of candidates: one of the two rows, as guide.txt is too small to be one.
        EXPECT_EQ(args.Int32(), 1);
        EXPECT_EQ(args.String(), QStringLiteral("$/Sample/big.bin"));
    }
}

// Three rows with three fates in one request: checked in, body missing on the client, and refused
// by the server. The call returns 0 for the mix, and neither failure holds back the good row.
TEST_F(BodySendRequestsTest, CheckInRefusalAndMissingBodyFailOnlyTheirRows)
{
    Open();
    CCheckInRowArray rows
        = {ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "Mine.\r\n"),
            ChangedRow(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"), "x"),
            ChangedRow(QStringLiteral("$/Sample/src/util.h"), QStringLiteral("util.h"), "y")};
    QFile::remove(rows[1].localPath);
    // Nobody checked util.h out on the server any more.
    Server().EditRepository([&](testserver::Repository& repo) {
        const uint64_t id = repo.FindPath(QStringLiteral("$/Sample/src/util.h"))->id;
        // Takes the check out away by item id, so the client still believes in it and sends the
        // row; the refusal then has to come from the server.
        std::erase_if(repo.checkOuts, [&](const testserver::CheckOutRecord& c) { return c.itemId == id; });
    });
    ASSERT_EQ(CheckInRequest(rows), 0) << message.toStdString();
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[1].result, 19000);
    EXPECT_EQ(rows[1].newVersion, 777u); // never went into command 40
    EXPECT_NE(rows[2].result, 0);
    // A row that was never sent keeps its check out, so the user can try again.
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Sample/README.txt")));
    // The refused row leaves the server's contents as they were.
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/src/util.h")), QByteArray("#pragma once\r\n"));
}

// With no body arriving and no unchanged row there is nothing to check in: command 40 is not sent,
// and each row keeps its own failure.
TEST_F(BodySendRequestsTest, CheckInWithNoBodyArrivingSendsNoCheckInRequest)
{
    Open();
    CCheckInRowArray rows
        = {ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "gone\r\n"),
            ChangedRow(QStringLiteral("$/Sample/README.txt"), QStringLiteral("readme.txt"), "gone too\r\n")};
    for (const CCheckInRow& row : rows)
        QFile::remove(row.localPath);
    // Takes the lines gathered so far, so that the ones checked below come from this request.
    Session().TakeLines();
    ASSERT_EQ(CheckInRequest(rows), 0) << message.toStdString();
    EXPECT_EQ(sent, 0);
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Begin checking in files on server..."), 1));
    // The last value is 0 here, where the lines for completed work carry 1.
    EXPECT_EQ(
        lines.back(), StatusLine(QStringLiteral("Sending files to server failed: 2 of 2 files failed"), 0));
    for (const CCheckInRow& row : rows) {
        EXPECT_EQ(row.result, 19000);
        EXPECT_EQ(row.newVersion, 777u);
    }
    const std::vector<int32_t> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CmdCheckIn), 0);
    // Files that cannot be read are a local failure: the connection is kept.
    EXPECT_TRUE(Session().IsConnected());
}

// Cancels in the gap between the last body and command 40. The body has reached the server by
// then, but without the check in request it changes nothing: the version's contents and the check
// out stay.
TEST_F(BodySendRequestsTest, CancelAfterTheSendIs12007AndNothingIsCheckedIn)
{
    Open();
    CCheckInRowArray rows
        = {ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "Cancelled.\r\n")};
    // The body's own line comes once it has been sent.
    Session().cancelOn
        = QStringLiteral("Sending ") + rows[0].localPath + QStringLiteral(" to server : Completed");
    EXPECT_EQ(CheckInRequest(rows), 12007);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(message, QStringLiteral("Canceled"));
    // Canceling closes the connection, unlike a failed row. The second request below starts from
    // that state and has to connect again.
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Docs/guide.txt")),
        QByteArray("Second draft.\r\nWith a second line.\r\n"));

    // The retry writes the same status line, so a cancelOn left in place would cancel it as well.
    Session().cancelOn.clear();
    ASSERT_EQ(CheckInRequest(rows), 0) << message.toStdString();
    EXPECT_EQ(rows[0].result, 0);
}

// --- shelve and unshelve

TEST_F(BodySendRequestsTest, ShelveKeysAreRowPositionsAndUnshelveBringsTheBodiesBack)
{
    Open();
    // The failed row is put in the middle so that a key taken from the row's position (0, 2)
    // differs from one that counts the records sent (0, 1).
    CShelveRowArray rows
        = {ShelveRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "shelved guide\r\n"),
            ShelveRow(QStringLiteral("$/Sample/README.txt"), QStringLiteral("missing.txt"), QByteArray()),
            ShelveRow(QStringLiteral("$/Sample/src/util.h"), QStringLiteral("util.h"), "shelved util\r\n")};
    ASSERT_EQ(Session().CClientSession::ShelveFiles(
                  QStringLiteral("parked"), rows, QStringLiteral("for later"), sent, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(rows[0].result, 0);
    EXPECT_EQ(rows[1].result, 19000);
    EXPECT_EQ(rows[2].result, 0);
    // The length of "shelved util\r\n": 12 characters and the line end's two.
    EXPECT_EQ(rows[2].size, 14u);
    int32_t shelvesetId = 0;
    Server().EditRepository([&](testserver::Repository& repo) {
        const auto parked = std::find_if(repo.shelvesets.begin(), repo.shelvesets.end(),
            [](const testserver::ShelvesetRecord& s) { return s.name == QStringLiteral("parked"); });
        // Inside a lambda a failed ASSERT leaves just the lambda. The test would go on with
        // shelvesetId still 0.
        ASSERT_NE(parked, repo.shelvesets.end());
        shelvesetId = parked->id;
        ASSERT_EQ(parked->items.size(), 2u);
        EXPECT_EQ(parked->items[1].body, QByteArray("shelved util\r\n"));
    });
    for (const testserver::RecordedFrame& frame : Server().ReceivedFrames()) {
        if (frame.command != CmdShelve)
            continue;
        // Skips to the record count, then walks through the first record field by field: key,
        // string, 16 bytes, int64, 16 bytes, int64. One field missed or read with the wrong width
        // would shift the second key out of place.
        testserver::FieldReader args(frame.body);
        args.Int32();
        args.Byte();
        args.Byte();
        EXPECT_EQ(args.String(), QStringLiteral("parked"));
        args.String();
        args.Int32();
        EXPECT_EQ(args.Int32(), 2);
        EXPECT_EQ(args.Int32(), 0); // first record: row 0
        args.String();
        args.Bytes(16);
        args.Int64();
        args.Bytes(16);
        args.Int64();
        EXPECT_EQ(args.Int32(), 2); // second record: row 2, past the failed row
    }

    // Unshelve into new local paths: one body fetched, one checked out without a copy, one unknown key.
    Server().ClearRecords();
    // Keys count the shelveset's items from 1, unlike the row positions sent when shelving. The
    // set holds two items, so 1 is guide.txt, 2 is util.h and 9 matches nothing.
    CUnshelveRowArray back(3);
    back[0].recordKey = 1;
    back[0].localPath = work.filePath(QStringLiteral("back/guide.txt"));
    back[1].recordKey = 2;
    back[1].localPath = work.filePath(QStringLiteral("back/util.h"));
    // The file is checked out on the server but no body is fetched, so nothing may appear at the
    // local path.
    back[1].getCopy = 0;
    back[2].recordKey = 9;
    back[2].localPath = work.filePath(QStringLiteral("back/none.txt"));
    QDir().mkpath(work.filePath(QStringLiteral("back")));
    ASSERT_EQ(Session().CClientSession::UnshelveCheckOut(
                  shelvesetId, back, Session().GetComputerName(), 0, groups, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(back[0].result, 0) << back[0].message.toStdString();
    EXPECT_EQ(back[0].serverPath, QStringLiteral("$/Docs/guide.txt"));
    EXPECT_EQ(ReadAll(back[0].localPath), QByteArray("shelved guide\r\n"));
    EXPECT_EQ(back[1].result, 0);
    EXPECT_FALSE(QFile::exists(back[1].localPath));
    EXPECT_NE(back[2].result, 0);
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Sample/src/util.h")));
    // The closing message: int32 0 and one verdict per row.
    ASSERT_TRUE(Server().WaitForFrames(2));
    // Records were cleared before the unshelve, so the wait is for its request and the closing
    // message after it; reading back() earlier could give the request instead.
    const QByteArray closing = Server().ReceivedFrames().back().body;
    // Four int32 values, high byte first. The verdicts are 1 for the fetched file, 1 for the one
    // checked out without a copy and 0 for the unknown key: a row needs no body to count as done.
    EXPECT_EQ(closing,
        QByteArray::fromHex("00000000"
                            "00000001"
                            "00000001"
                            "00000000"));
}

TEST_F(BodySendRequestsTest, ShelveWithNoBodyArrivingSendsNothingAndEmptyListsReturnAtOnce)
{
    Open();
    // The null body means none.txt is never written, so the only row fails before command 518.
    CShelveRowArray rows
        = {ShelveRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("none.txt"), QByteArray())};
    ASSERT_EQ(
        Session().CClientSession::ShelveFiles(QStringLiteral("empty"), rows, {}, sent, cancelled, message),
        0);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(rows[0].result, 19000);
    const std::vector<int32_t> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CmdShelve), 0);

    CShelveRowArray none;
    // Values that a request would overwrite. They must survive both calls below, which shows that
    // an empty list returns before any output is touched.
    sent = -1;
    cancelled = -1;
    message = QStringLiteral("as before");
    EXPECT_EQ(
        Session().CClientSession::ShelveFiles(QStringLiteral("x"), none, {}, sent, cancelled, message), 0);
    CUnshelveRowArray noRows;
    // An empty list gives 1 here, but 0 from ShelveFiles; callers cannot treat the two alike.
    EXPECT_EQ(Session().CClientSession::UnshelveCheckOut(1, noRows, {}, 0, groups, cancelled, message), 1);
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(cancelled, -1);
    EXPECT_EQ(message, QStringLiteral("as before"));
}

// A server that refuses a body still takes the whole exchange (for a large file over a narrow band
// with Delta Transfer on, the delta exchange) and then says no to the file: the row fails with the
// server's text, nothing is shelved, and the connection stays in step for the next shelve.
class ShelveRefusedBodyTest : public BodySendRequestsTest, public ::testing::WithParamInterface<int>
{ };

// Uses the same row and body twice: first refused, then accepted. The second shelve would fail if
// the refused exchange had left unread bytes on the connection.
TEST_P(ShelveRefusedBodyTest, FailsTheRowAndTheNextShelveLands)
{
    Open();
    Session().SetTransferMode(2);
    // The parameter switches Delta Transfer, so the refusal is met in both the delta exchange and
    // the plain send.
    Session().SetFileTransferFlags(1, GetParam());
    const QByteArray body = Pattern(11, 180000);
    CShelveRowArray rows = {ShelveRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), body)};
    // Strikes once: the second shelve succeeds without the fault being removed.
    Server().InjectFault(Fault::RefuseWith(80, 1080, QStringLiteral("Not now.")));
    ASSERT_EQ(
        Session().CClientSession::ShelveFiles(QStringLiteral("refused"), rows, {}, sent, cancelled, message),
        0)
        << message.toStdString();
    // The row gets the client's general code for a body that did not arrive, not the server's
    // 1080; only the text is the server's.
    EXPECT_EQ(rows[0].result, 19000);
    EXPECT_EQ(rows[0].message, QStringLiteral("Not now."));
    EXPECT_EQ(sent, 0);
    const std::vector<int32_t> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CmdShelve), 0);
    EXPECT_TRUE(Session().IsConnected());

    // Reset so that the 0 checked below can only come from the second shelve.
    rows[0].result = -1;
    ASSERT_EQ(
        Session().CClientSession::ShelveFiles(QStringLiteral("landed"), rows, {}, sent, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(rows[0].result, 0) << rows[0].message.toStdString();
    EXPECT_EQ(sent, 1);
    Server().EditRepository([&](testserver::Repository& repo) {
        ASSERT_FALSE(repo.shelvesets.empty());
        EXPECT_EQ(repo.shelvesets.back().name, QStringLiteral("landed"));
        ASSERT_EQ(repo.shelvesets.back().items.size(), 1u);
        EXPECT_EQ(repo.shelvesets.back().items[0].body, body);
        for (const testserver::ShelvesetRecord& s : repo.shelvesets)
            EXPECT_NE(s.name, QStringLiteral("refused"));
    });
}

// Names the two runs On (1) and Off (0).
INSTANTIATE_TEST_SUITE_P(DeltaTransfer, ShelveRefusedBodyTest, ::testing::Values(1, 0),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param ? "On" : "Off"); });

// --- a reply that is refused, cut short or broken off leaves the reply's fields of the rows as they were

struct FailedReplyCase
{
    // One way for a reply to fail: the test's suffix, the request whose reply is hit, the kind of
    // damage, and whether the connection is expected to be gone afterwards.
    const char* name;
    int32_t command;
    Fault::Kind kind;
    bool connectionDropped;
};

class BodySendFailedReplyTest : public BodySendRequestsTest,
                                public ::testing::WithParamInterface<FailedReplyCase>
{
protected:
    // Turns the case into a fault on its command. CloseAfterBytes is handled by the default
    // branch, so a new kind added to the table would also close the connection unless it gets a
    // branch of its own.
    Fault MakeFault() const
    {
        const FailedReplyCase& c = GetParam();
        switch (c.kind) {
        case Fault::Kind::Refuse:
            return Fault::RefuseWith(c.command, 106, QStringLiteral("Not now."));
        case Fault::Kind::TruncatedField:
            return Fault::Truncate(c.command, 4);
        default:
            return Fault::CloseAfter(c.command, 10);
        }
    }
    // Checks what the failures have in common, whichever request was hit. A refusal must pass on
    // the server's code and text; a reply cut short gives 11002; for a closed connection any
    // non-zero code will do.
    void ExpectFailed(int rc)
    {
        if (GetParam().kind == Fault::Kind::Refuse) {
            EXPECT_EQ(rc, 106);
            EXPECT_EQ(message, QStringLiteral("Not now."));
        } else {
            EXPECT_NE(rc, 0);
        }
        if (GetParam().kind == Fault::Kind::TruncatedField) {
            EXPECT_EQ(rc, 11002);
        }
        // A refusal is a complete reply, so the connection can go on being used. After a partial
        // one the client cannot tell where the next reply starts, and the connection must be
        // dropped.
        EXPECT_EQ(Session().IsConnected(), !GetParam().connectionDropped);
        EXPECT_FALSE(Session().IsBusy());
    }
};

TEST_P(BodySendFailedReplyTest, RowsKeepTheirValuesAndTheNextRequestWorks)
{
    Open();
    Server().InjectFault(MakeFault());
    switch (GetParam().command) {
    case CmdAddFiles: {
        CAddFileRowArray rows = {AddRow(QStringLiteral("late.txt"), "late\r\n")};
        // A marker: an id written from a damaged reply would replace it.
        rows[0].newItemId = 4242;
        ExpectFailed(AddFilesRequest(rows));
        EXPECT_EQ(rows[0].newItemId, 4242u);
        EXPECT_EQ(addTime, 0u);
        // Uses another name, because the server may already hold late.txt when only its answer was
        // lost. In the cases that dropped the connection this request also shows that the session
        // connects again.
        CAddFileRowArray again = {AddRow(QStringLiteral("later.txt"), "later\r\n")};
        ASSERT_EQ(AddFilesRequest(again), 0) << message.toStdString();
        EXPECT_EQ(again[0].result, 0);
        break;
    }
    case CmdDeltaBases:
    case CmdCheckIn: {
        CCheckInRowArray rows
            = {ChangedRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "Late.\r\n")};
        ExpectFailed(CheckInRequest(rows));
        // Unlike a shelve, a check in leaves the result at -1 even after the body has arrived:
        // only the reply to command 40 settles it.
        EXPECT_EQ(rows[0].result, -1);
        EXPECT_EQ(rows[0].newVersion, 777u);
        // Tells how far the request got: a refused command 39 ends it before any body goes out,
        // while a failure on 40 comes after the check in request was sent.
        EXPECT_EQ(sent, GetParam().command == CmdCheckIn ? 1 : 0);
        EXPECT_EQ(checkInTime, 0u);
        break;
    }
    case CmdShelve: {
        CShelveRowArray rows
            = {ShelveRow(QStringLiteral("$/Docs/guide.txt"), QStringLiteral("guide.txt"), "parked\r\n")};
        ExpectFailed(Session().CClientSession::ShelveFiles(
            QStringLiteral("late"), rows, {}, sent, cancelled, message));
        EXPECT_EQ(rows[0].result, 0); // its body did arrive; the shelveset was not made
        // Checked for a refusal alone, as the server may have made the shelveset in the closed
        // case.
        if (GetParam().kind == Fault::Kind::Refuse)
            Server().EditRepository([](testserver::Repository& repo) {
                for (const testserver::ShelvesetRecord& s : repo.shelvesets)
                    EXPECT_NE(s.name, QStringLiteral("late"));
            });
        EXPECT_EQ(sent, 1); // the server may have made it; only its answer was lost
        break;
    }
    case CmdUnshelve: {
        const uint64_t guide = IdOf(QStringLiteral("$/Docs/guide.txt"));
        // Puts the shelveset straight into the repository, so that command 520 is the request
        // under test and no shelve has to succeed first. Its single item has key 1.
        Server().EditRepository([&](testserver::Repository& repo) {
            testserver::ShelvesetRecord s;
            s.id = 55;
            s.user = QStringLiteral("admin");
            s.name = QStringLiteral("kept");
            s.items.push_back({guide, QStringLiteral("$/Docs/guide.txt"), {}, "kept\r\n"});
            repo.shelvesets.push_back(s);
        });
        CUnshelveRowArray rows(1);
        rows[0].recordKey = 1;
        rows[0].localPath = work.filePath(QStringLiteral("kept.txt"));
        rows[0].result = -1;
        ExpectFailed(Session().CClientSession::UnshelveCheckOut(55, rows, {}, 0, groups, cancelled, message));
        // A failed reply must leave no half-filled row: no result, no server path and no file on
        // disk.
        EXPECT_EQ(rows[0].result, -1);
        EXPECT_TRUE(rows[0].serverPath.isEmpty());
        EXPECT_FALSE(QFile::exists(rows[0].localPath));
        break;
    }
    }
}

// Refused cases expect the connection to stay, truncated and closed ones expect it to be dropped.
// The names become the test suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, BodySendFailedReplyTest,
    ::testing::Values(FailedReplyCase {"AddRefused", CmdAddFiles, Fault::Kind::Refuse, false},
        FailedReplyCase {"AddTruncated", CmdAddFiles, Fault::Kind::TruncatedField, true},
        FailedReplyCase {"AddClosed", CmdAddFiles, Fault::Kind::CloseAfterBytes, true},
        FailedReplyCase {"BasesRefused", CmdDeltaBases, Fault::Kind::Refuse, false},
        FailedReplyCase {"CheckInRefused", CmdCheckIn, Fault::Kind::Refuse, false},
        FailedReplyCase {"CheckInTruncated", CmdCheckIn, Fault::Kind::TruncatedField, true},
        FailedReplyCase {"CheckInClosed", CmdCheckIn, Fault::Kind::CloseAfterBytes, true},
        FailedReplyCase {"ShelveRefused", CmdShelve, Fault::Kind::Refuse, false},
        FailedReplyCase {"ShelveClosed", CmdShelve, Fault::Kind::CloseAfterBytes, true},
        FailedReplyCase {"UnshelveRefused", CmdUnshelve, Fault::Kind::Refuse, false},
        FailedReplyCase {"UnshelveTruncated", CmdUnshelve, Fault::Kind::TruncatedField, true}),
    [](const ::testing::TestParamInfo<FailedReplyCase>& info) { return std::string(info.param.name); });

} // namespace
