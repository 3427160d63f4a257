// The file-moving requests of the test server, driven through the probe client: bodies offered on
// the main connection travel on transfer connections (or the main one), and bodies sent before an
// add, check in or shelve become the repository's state.
#include "probe_client.h"
#include "probe_reply.h"

#include "tests/server/check_in_journal.h"
#include "tests/server/delta_codec.h"
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"
#include "tests/server/test_server_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gmock/gmock.h>

using namespace testserver;
using probe::Body;
using probe::Bytes;
using probe::Head;
using probe::Narrow;
using probe::Probe;
using probe::Reader;
using probe::ReadHead;
using probe::Ref;
using probe::Strings;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Used in Blowfish mode until the user's own key takes over. The length is passed because the key
// is a run of bytes, not a terminated string.
const std::string TransportKey(Protocol::DefaultTransportKey, Protocol::TransportKeyLength);
// Sixteen characters, which Transfer() sends as two halves of eight.
const std::string AdminKey = "AdminSampleKey01";

Bytes ToBytes(const QByteArray& q)
{
    return Bytes(q.begin(), q.end());
}

QByteArray ToQ(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

Bytes Md5(const Bytes& b)
{
    return ToBytes(QCryptographicHash::hash(ToQ(b), QCryptographicHash::Md5));
}

// Appends one fixed time as eight 16-bit fields, 16 bytes in all, and returns the same body so
// that a row can go on after it.
Body& Time(Body& b)
{
    for (int16_t v : {2024, 5, 3, 6, 12, 0, 0, 0})
        b.i16(v);
    return b;
}

// The body stream: the size (two network-order halves, low half first) and the first bytes, then
// chunks of 65,536.
void SendStream(Probe& p, const Bytes& bytes)
{
    // With the 8-byte size in front, the first message comes to at most 65,540 bytes. A body of
    // 70,000 bytes goes out as 65,532 and then 4,468.
    const size_t first = std::min<size_t>(bytes.size(), 65532);
    // Sent for an empty body too, since the receiver needs the size to know that nothing follows.
    p.Send(Body().i64(bytes.size()).raw(Bytes(bytes.begin(), bytes.begin() + long(first))));
    for (size_t at = first; at < bytes.size(); at += 65536)
        p.Send(Body().raw(
            Bytes(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 65536)))));
}

// The counterpart of SendStream: reads messages until the announced size is reached and returns
// the joined bytes. messageSizes, when given, receives the number of body bytes in each message,
// without the size field.
Bytes ReceiveStream(Probe& p, std::vector<size_t>* messageSizes = nullptr)
{
    Reader first {p.Receive().body};
    const uint64_t size = first.i64();
    Bytes out = first.raw(first.bytes.size() - first.at);
    if (messageSizes)
        messageSizes->push_back(out.size());
    // A body that fitted into the first message, or an empty one, reads nothing more.
    while (out.size() < size) {
        const Bytes more = p.Receive().body;
        if (messageSizes)
            messageSizes->push_back(more.size());
        out.insert(out.end(), more.begin(), more.end());
    }
    // The loop stops at or past the size, so this catches a stream that ran over it.
    EXPECT_EQ(out.size(), size);
    return out;
}

// Reads one message as a row of 32-bit flags. The message carries no count; its length decides,
// and callers check how many came.
std::vector<bool> ReceiveBools(Probe& p)
{
    Reader r {p.Receive().body};
    std::vector<bool> out;
    while (r.at < r.bytes.size())
        out.push_back(r.i32() != 0);
    return out;
}

void SendBools(Probe& p, std::initializer_list<bool> values)
{
    Body b;
    for (bool v : values)
        b.i32(v);
    p.Send(b);
}

// Connects and takes the connection through the handshake to the point where requests can be sent,
// without logging in. The mode in the server's hello, not the test's parameter, decides what is
// set up.
std::unique_ptr<Probe> Open(TestServer& server, int kind)
{
    auto p = std::make_unique<Probe>(server.Port());
    const probe::Hello h
        = p->Handshake(kind, Protocol::HandshakeValue, u"4", kind == Protocol::MainConnection);
    if (h.mode == Protocol::Blowfish)
        p->SetKey(TransportKey);
    // A main connection uses the certificate that came with its hello; for a transfer connection
    // it is taken from the server object.
    if (h.mode == Protocol::Ssl)
        p->StartTls(kind == Protocol::MainConnection ? h.caPem : server.CaPem().toStdString());
    return p;
}

// Logs in as admin in the way the mode calls for: command 2 with the password as it is in plain
// and TLS modes, command 48 with encrypted fields in Blowfish mode. The reply is returned unread
// for the caller to check.
Reader Login(Probe& p, int mode)
{
    if (mode != Protocol::Blowfish)
        return p.Call(Body::Request(2).str(u"admin").str(u"admin"));
    // "admin" as UTF-16 with the low byte first, 10 bytes.
    const Bytes pw {'a', 0, 'd', 0, 'm', 0, 'i', 0, 'n', 0};
    Reader r = p.Call(Body::Request(48)
                          .str(u"admin")
                          .str(u"127.0.0.1")
                          .i32(1)
                          .i32(int32_t(pw.size()))
                          .raw(probe::BlowfishLE(AdminKey, pw, true))
                          .raw(probe::BlowfishLE(AdminKey, Bytes(AdminKey.begin(), AdminKey.end()), true)));
    // The login and its reply still use the transport key; what follows on this connection uses
    // the user's key.
    p.SetKey(AdminKey);
    return r;
}

// Offered body names of a get reply, with each row's result.
struct Offer
{
    // Empty when the row was refused; otherwise the name that a fetch has to quote.
    std::string name;
    uint64_t size;
    uint64_t version;
    // The result of this row alone: one bad row does not fail the whole get.
    int32_t result;
};

// Runs each test in every mode with a logged-in main connection. GetFiles makes the server offer
// bodies, Fetch and SendRequest build requests without sending them, and Transfer opens the second
// connection they usually travel on. Bodies sent with SendBodies wait under the login id and their
// row index until an add, check in or shelve names them.
class TransferRequestsTest : public TestServerFixtureWithParam<int>
{
protected:
    void SetUp() override
    {
        StartServer(GetParam());
        OpenSession();
    }

    // Logs in on a new main connection and selects the sample repository.
    void OpenSession()
    {
        // Replaces any earlier main connection, so a test that restarts the server can call this
        // again.
        main_ = Open(Server(), Protocol::MainConnection);
        Reader login = Login(*main_, GetParam());
        ASSERT_EQ(ReadHead(login).result, 0);
        // These three fields precede the login id in the reply.
        login.i32();
        login.i16();
        login.i32();
        login_ = login.i32();
        Reader select = main_->Call(Body::Request(521).str(u"Sample").i32(1));
        ASSERT_EQ(ReadHead(select).result, 0);
    }

    // Opens a transfer connection that is ready for commands 80 and 81. In Blowfish mode it first
    // has to be tied to the login with command 53, which gets no reply.
    std::unique_ptr<Probe> Transfer()
    {
        auto p = Open(Server(), Protocol::TransferConnection);
        if (GetParam() == Protocol::Blowfish) {
            const Bytes key(AdminKey.begin(), AdminKey.end());
            p->Send(Body::Request(53)
                        .i32(4711)
                        .i32(login_)
                        .raw(Bytes(key.begin() + 8, key.end()))
                        .raw(Bytes(key.begin(), key.begin() + 8))
                        .i32(815));
            // Command 53 itself goes out under the transport key, so the key changes after it is
            // sent.
            p->SetKey(AdminKey);
        }
        return p;
    }

    // Sends one command 35 for all rows and reads one offer per row, in the same order. Version 0
    // asks for the latest. The closing message is left to the caller.
    std::vector<Offer> GetFiles(const std::vector<std::pair<std::u16string, uint64_t>>& rows)
    {
        Body get = Body::Request(35).i32(login_).i32(int32_t(rows.size()));
        int32_t index = 0;
        for (const auto& [path, version] : rows)
            get.str(path).i64(0).i64(version).i32(index++);
        Reader r = main_->Call(get);
        EXPECT_EQ(ReadHead(r).result, 0);
        std::vector<Offer> offers;
        for (size_t i = 0; i < rows.size(); ++i) {
            Offer o;
            o.name = Narrow(r.str());
            o.size = r.i64();
            o.version = r.i64();
            r.time();
            r.time();
            // The row's own result comes last, after fields that are present even when the row
            // failed.
            o.result = ReadHead(r).result;
            offers.push_back(o);
        }
        // Nothing may be left over: a wrong row layout would show here even if the values looked
        // plausible.
        EXPECT_EQ(r.at, r.bytes.size());
        return offers;
    }

    // Builds command 81 for bodies offered to this login. The names are numbered from 0, and their
    // order is the order of the bodies in the stream.
    Body Fetch(const std::vector<std::string>& names, bool zipped = false, bool delta = false)
    {
        Body b
            = Body::Request(81).i32(zipped).i32(delta).str(u"admin").i32(login_).i32(int32_t(names.size()));
        int32_t index = 0;
        for (const std::string& name : names)
            b.i32(index++).str(QString::fromStdString(name).toStdU16String());
        return b;
    }

    // Command 80 for files sent with their row indexes; the plain body follows.
    Body SendRequest(const std::vector<std::pair<int32_t, Bytes>>& files, bool zipped = false,
        bool delta = false, const std::u16string& basis = u"", const std::u16string& user = u"admin")
    {
        // The user can be replaced to provoke a refusal, while the login id stays that of the
        // session.
        Body b = Body::Request(80).i32(zipped).i32(delta).str(user).i32(login_).i32(int32_t(files.size()));
        // The size is that of the plain body even when the stream is zipped. An empty basis means
        // that there is nothing to make a delta against.
        for (const auto& [row, bytes] : files)
            b.i32(row).i64(bytes.size()).str(basis);
        return b;
    }

    // Sends the request, then all bodies as a single stream, then reads the verdicts. The server
    // finds the borders between files from the sizes announced in the request.
    std::vector<std::pair<bool, std::string>> SendBodies(
        Probe& p, const std::vector<std::pair<int32_t, Bytes>>& files, bool zipped = false)
    {
        p.Send(SendRequest(files, zipped));
        Bytes all;
        for (const auto& f : files)
            all.insert(all.end(), f.second.begin(), f.second.end());
        // The files are joined first and zipped as one, not one by one.
        SendStream(p, zipped ? probe::ZipForProbe(all) : all);
        return Verdicts(p, files.size());
    }

    // Reads the single message that ends a send: for each file a done flag and a message text,
    // with nothing after them.
    static std::vector<std::pair<bool, std::string>> Verdicts(Probe& p, size_t n)
    {
        Reader r {p.Receive().body};
        std::vector<std::pair<bool, std::string>> out;
        for (size_t i = 0; i < n; ++i) {
            const bool done = r.i32() != 0;
            out.emplace_back(done, Narrow(r.str()));
        }
        EXPECT_EQ(r.at, r.bytes.size());
        return out;
    }

    // Looks into the server's repository directly, without a request, so that a test can compare
    // stored state with what the replies claimed. A missing item gives an empty array, a missing
    // version a marker text; version 0 is the latest.
    QByteArray BodyOf(const QString& path, uint64_t version = 0)
    {
        QByteArray body;
        Server().EditRepository([&](Repository& repo) {
            const RepoItem* item = repo.FindPath(path);
            if (item == nullptr)
                return;
            const ItemVersion* v = version == 0 ? &item->Latest() : VersionOf(*item, version);
            body = v ? v->body : QByteArray("<no such version>");
        });
        return body;
    }

    // The users who have the file checked out, joined by commas, or an empty string for none. The
    // path must exist, as the item is used without a check.
    QString CheckOutUsers(const QString& path)
    {
        QString users;
        Server().EditRepository(
            [&](Repository& repo) { users = repo.CheckOutUsers(repo.FindPath(path)->id); });
        return users;
    }

    std::unique_ptr<Probe> main_;
    // Sent in the requests, and also the key under which the repository keeps the bodies staged by
    // this session.
    int32_t login_ = 0;
};

// The sample README as the server holds it, CRLF included; the tests compare bytes, not lines.
const Bytes README = ToBytes("Sample project of the Keystead test server.\r\n");

TEST_P(TransferRequestsTest, GetOffersBodiesThatATransferConnectionFetches)
{
    // Large enough to need a second message, with a pattern that repeats every 251 bytes, so a
    // lost or shifted chunk would change the comparison.
    QByteArray big(70000, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    Server().EditRepository([&](Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/big.bin"), big); });

    // The rows ask for a latest version, an old version, a large file, a missing path, a missing
    // version and a project, so that successes and failures share one reply.
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/README.txt", 0}, {u"$/Docs/guide.txt", 1},
        {u"$/Sample/big.bin", 0}, {u"$/Sample/none", 0}, {u"$/Docs/guide.txt", 9}, {u"$/Sample/src", 0}});
    ASSERT_EQ(offers.size(), 6u);
    EXPECT_EQ(offers[0].result, 0);
    EXPECT_EQ(offers[0].size, README.size());
    EXPECT_EQ(offers[1].version, 1u);
    EXPECT_EQ(offers[3].result, results::ItemNotFound);
    EXPECT_EQ(offers[4].result, results::VersionNotFound);
    EXPECT_EQ(offers[5].result, results::ServerError) << "a project has no body";
    EXPECT_TRUE(offers[3].name.empty());

    auto transfer = Transfer();
    transfer->Send(Fetch({offers[0].name, offers[1].name}));
    Bytes expected = README;
    const QByteArray draft = "First draft.\r\n";
    expected.insert(expected.end(), draft.begin(), draft.end());
    EXPECT_EQ(ReceiveStream(*transfer), expected) << "one stream for the package, in request order";

    std::vector<size_t> sizes;
    transfer->Send(Fetch({offers[2].name}));
    EXPECT_EQ(ReceiveStream(*transfer, &sizes), ToBytes(big));
    // Shows the chunk borders the server uses: the first message is four bytes short of 65,536 and
    // the second holds the remaining 4,468.
    EXPECT_THAT(sizes, ElementsAre(65532u, 70000u - 65532u));

    transfer->Send(Fetch({offers[0].name}, true));
    EXPECT_EQ(probe::UnzipForProbe(ReceiveStream(*transfer)), README) << "zipped";

    // Three streams later the connection still takes an ordinary request, so no bytes of a body
    // were left over.
    Reader alive = transfer->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(alive).result, 0);

    // The closing message gets no answer: the next reply belongs to the next request.
    main_->Send(Body().i32(0));
    Reader next = main_->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(next).result, 0);
    EXPECT_EQ(next.at, next.bytes.size());
}

TEST_P(TransferRequestsTest, BodiesNotOfferedToTheLoginEndTheTransferConnection)
{
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/README.txt", 0}});
    auto stranger = Transfer();
    // Correct in everything but the user: the login id and the offered name are real.
    Body wrongUser = Body::Request(81).i32(0).i32(0).str(u"alice").i32(login_).i32(1).i32(0);
    stranger->Send(wrongUser.str(QString::fromStdString(offers[0].name).toStdU16String()));
    EXPECT_TRUE(stranger->ClosedByPeer());

    auto transfer = Transfer();
    // A well-formed request from the right user, for a name that was never offered.
    transfer->Send(Fetch({"body999.kvb"}));
    EXPECT_TRUE(transfer->ClosedByPeer());

    // On the main connection a wrong login id is answered with a result instead of a closed
    // connection.
    Reader wrongLogin = main_->Call(Body::Request(35).i32(login_ + 1).i32(0));
    EXPECT_EQ(ReadHead(wrongLogin).result, results::BadLogin);
}

TEST_P(TransferRequestsTest, AFaultCutsABodyOnItsWay)
{
    Server().EditRepository(
        [](Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/big.bin"), QByteArray(200000, 'z')); });
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/big.bin", 0}});
    // Set after the offer and before the fetch. The body of 200,000 bytes is much longer than the
    // cut at 70,000, so the connection ends in the middle of it.
    Server().InjectFault(Fault::CloseAfter(81, 70000));
    auto transfer = Transfer();
    transfer->Send(Fetch({offers[0].name}));
    EXPECT_EQ(transfer->ReadUntilClosed().size(), 70000u) << "the body stops where the fault cuts it";
}

TEST_P(TransferRequestsTest, CheckOutShowsAndTheClosingMessageTakesBackIncompleteRows)
{
    // Three rows: one that asks for a copy, one that does not, and an exclusive check out of a
    // file that alice holds. The first flag asks for the copy, the second for exclusive use.
    Body co = Body::Request(37).str(u"editing").i32(login_).i32(3);
    Ref(co, u"$/Sample/README.txt").i32(1).i32(0).str(u"PC1").str(u"/work/README.txt");
    Ref(co, u"$/Sample/src/util.h").i32(0).i32(0).str(u"PC1").str(u"/work/util.h");
    Ref(co, u"$/Sample/src/main.cpp").i32(1).i32(1).str(u"PC1").str(u"/work/main.cpp");
    Reader r = main_->Call(co);
    ASSERT_EQ(ReadHead(r).result, 0);
    // Each row is read as name, size, version, lock status, users, two times, the mergeable flag
    // and the result. The fields are positional, so the ones not checked still have to be read.
    const std::string name = Narrow(r.str());
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(r.i64(), README.size());
    EXPECT_EQ(r.i64(), 1u) << "version";
    EXPECT_EQ(r.i32(), lock::CheckedOutByMe) << "lock status";
    EXPECT_EQ(Narrow(r.str()), "admin");
    r.time();
    r.time();
    EXPECT_EQ(r.i32(), 1) << "mergeable";
    EXPECT_EQ(ReadHead(r).result, 0);
    EXPECT_TRUE(Narrow(r.str()).empty()) << "no copy asked";
    r.i64();
    r.i64();
    r.i32();
    r.str();
    r.time();
    r.time();
    r.i32();
    EXPECT_EQ(ReadHead(r).result, 0);
    // The third row is refused but has the same fields, and it names who holds the file.
    r.str();
    r.i64();
    r.i64();
    r.i32();
    EXPECT_EQ(Narrow(r.str()), "alice") << "held by alice";
    r.time();
    r.time();
    r.i32();
    const Head refused = ReadHead(r);
    EXPECT_EQ(refused.result, results::ServerError) << "an exclusive check out of a file alice has";
    EXPECT_EQ(refused.message, "$/Sample/src/main.cpp is checked out by alice.");
    EXPECT_TRUE(Strings(r).empty());
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/README.txt")), QStringLiteral("admin"));

    auto transfer = Transfer();
    transfer->Send(Fetch({name}));
    EXPECT_EQ(ReceiveStream(*transfer), README);

    // README arrived, util.h did not: its check out is taken back.
    main_->Send(Body().i32(0).i32(1).i32(0).i32(0));
    // Unlike that of a get, the closing message of a check out is answered, so the reply must be
    // read before the next request.
    Reader closed {main_->Receive().body};
    EXPECT_EQ(ReadHead(closed).result, 0);
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/README.txt")), QStringLiteral("admin"));
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/src/util.h")), QString());
    // The refused row was reported as incomplete too; taking it back must not touch the check out
    // alice already had.
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/src/main.cpp")), QStringLiteral("alice"));

    // README is still checked out by admin, so a second check out by the same user fails in its
    // row while the request succeeds.
    Body again = Body::Request(37).str(u"").i32(login_).i32(1);
    Ref(again, u"$/Sample/README.txt").i32(0).i32(0).str(u"PC1").str(u"/work/README.txt");
    Reader twice = main_->Call(again);
    ASSERT_EQ(ReadHead(twice).result, 0);
    twice.str();
    twice.i64();
    twice.i64();
    twice.i32();
    twice.str();
    twice.time();
    twice.time();
    twice.i32();
    EXPECT_EQ(ReadHead(twice).message, "$/Sample/README.txt is checked out by you already.");
}

TEST_P(TransferRequestsTest, AddRegistersTheBodiesSentBeforeAndCreatesFolders)
{
    const Bytes notes = ToBytes("notes\n");
    const Bytes code = ToBytes("int deep;\n");
    auto transfer = Transfer();
    // Rows 0 and 2 are sent, and the add below also names row 5. Bodies are matched by row index,
    // not by position.
    const auto verdicts = SendBodies(*transfer, {{0, notes}, {2, code}});
    EXPECT_THAT(verdicts,
        ElementsAre(std::pair(true, std::string("Completed")), std::pair(true, std::string("Completed"))));

    Body add = Body::Request(36);
    // The add names the parent project, the login, one folder path to create, and three file rows.
    Ref(add, u"$/Sample").str(u"adding").i32(login_).i32(1).str(u"lib/deep").i32(3);
    Time(add.i32(0).str(u"notes.txt").i32(1).raw(Md5(notes)).i64(notes.size())).i32(0);
    // The leading slash still counts from $/Sample: the file ends up as
    // $/Sample/lib/deep/deep.cpp.
    Time(add.i32(2).str(u"/lib/deep/deep.cpp").i32(0).raw(Md5(code)).i64(code.size())).i32(0);
    Time(add.i32(5).str(u"ghost.txt").i32(1).raw(Md5(code)).i64(code.size())).i32(0);
    Reader r = main_->Call(add);
    ASSERT_EQ(ReadHead(r).result, 0);
    r.time();
    r.i64();
    // The reply lists two ids before the rows, and the first of them is the one that the row of
    // notes.txt reports.
    ASSERT_EQ(r.i32(), 2);
    const uint64_t first = r.i64();
    r.i64();
    ASSERT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i64(), first);
    EXPECT_EQ(ReadHead(r).result, 0);
    EXPECT_NE(r.i64(), 0u);
    EXPECT_EQ(ReadHead(r).result, 0);
    // A row that failed carries 0 where the others carry an id.
    EXPECT_EQ(r.i64(), 0u);
    EXPECT_EQ(ReadHead(r).message, "The body of $/Sample/ghost.txt did not arrive.");
    EXPECT_EQ(BodyOf(QStringLiteral("$/Sample/notes.txt")), ToQ(notes));
    EXPECT_EQ(BodyOf(QStringLiteral("$/Sample/lib/deep/deep.cpp")), ToQ(code));

    // Zipped, and the staged bodies of the earlier add are gone.
    EXPECT_EQ(SendBodies(*transfer, {{1, notes}}, true)[0].first, true);
    // Row 1 has a fresh body but a name that is taken. Row 0 had a body in the earlier add; that
    // it now "did not arrive" shows that an add uses up what was staged.
    Body dup = Body::Request(36);
    Ref(dup, u"$/Sample").str(u"").i32(login_).i32(0).i32(2);
    Time(dup.i32(1).str(u"notes.txt").i32(1).raw(Md5(notes)).i64(notes.size())).i32(0);
    Time(dup.i32(0).str(u"other.txt").i32(1).raw(Md5(notes)).i64(notes.size())).i32(0);
    Reader d = main_->Call(dup);
    ASSERT_EQ(ReadHead(d).result, 0);
    d.time();
    d.i64();
    EXPECT_EQ(d.i32(), 0);
    ASSERT_EQ(d.i32(), 2);
    d.i64();
    EXPECT_EQ(ReadHead(d).message, "An item named $/Sample/notes.txt exists already.");
    d.i64();
    EXPECT_EQ(ReadHead(d).message, "The body of $/Sample/other.txt did not arrive.");
}

TEST_P(TransferRequestsTest, SendingRefusesAWrongLoginAndKeepsTheStreamInStep)
{
    auto transfer = Transfer();
    const Bytes body = ToBytes("data");
    // Admin's login id with alice's name. The body still has to be sent: the server reads it
    // through before it refuses, so the verdict comes in its usual place.
    transfer->Send(SendRequest({{0, body}}, false, false, u"", u"alice"));
    SendStream(*transfer, body);
    const auto verdicts = Verdicts(*transfer, 1);
    EXPECT_FALSE(verdicts[0].first);
    EXPECT_EQ(verdicts[0].second, "Invalid user name or login.");
    // The refused body must not be waiting for a later check in.
    Server().EditRepository([&](Repository& repo) { EXPECT_TRUE(repo.transfers[login_].received.empty()); });

    transfer->Send(SendRequest({{0, body}}));
    // Twenty-one bytes where the request announced four. The sizes contradict each other, and the
    // server ends the connection instead of sending a verdict.
    SendStream(*transfer, ToBytes("longer than announced"));
    EXPECT_TRUE(transfer->ClosedByPeer()) << "a stream that breaks its announced sizes";
}

TEST_P(TransferRequestsTest, CheckInMakesANewVersionWithTheSentBody)
{
    Body co = Body::Request(37).str(u"").i32(login_).i32(2);
    Ref(co, u"$/Sample/README.txt").i32(0).i32(0).str(u"PC1").str(u"/w/README.txt");
    Ref(co, u"$/Sample/src/util.h").i32(0).i32(0).str(u"PC1").str(u"/w/util.h");
    Reader checkedOut = main_->Call(co);
    ASSERT_EQ(ReadHead(checkedOut).result, 0);
    // Reports both rows as complete, so the check outs stay, and takes the reply so that the next
    // one read belongs to command 39.
    main_->Send(Body().i32(0).i32(1).i32(1));
    main_->Receive();

    // With no rows the reply is a bare result.
    Reader bases = main_->Call(Body::Request(39).i32(login_).i32(0));
    ASSERT_EQ(ReadHead(bases).result, 0);
    EXPECT_EQ(bases.at, bases.bytes.size());

    const Bytes readme = ToBytes("A new README.\n");
    const Bytes util = ToBytes("#pragma once // v2\n");
    auto transfer = Transfer();
    SendBodies(*transfer, {{0, readme}, {1, util}});

    // Four rows for four outcomes: a good body, a body with the wrong digest, a file that is not
    // checked out, and an unchanged file. The first flag of a row is 1 for unchanged, and then no
    // body is expected.
    Body ci = Body::Request(40).i32(0).str(u"second").i32(4);
    Time(Ref(ci, u"$/Sample/README.txt").i32(0).i32(0).raw(Md5(readme)).i64(readme.size())).i32(0);
    // The size is right and the digest is that of another body, so the digest check alone has to
    // refuse it.
    Time(Ref(ci, u"$/Sample/src/util.h").i32(0).i32(1).raw(Md5(readme)).i64(util.size())).i32(0);
    Time(Ref(ci, u"$/Docs/guide.txt").i32(1).i32(2).raw(Bytes(16, 0)).i64(0)).i32(0);
    // The same file as row 1. That row fails and leaves the check out in place, so this one can
    // still end it without a new version.
    Time(Ref(ci, u"$/Sample/src/util.h").i32(1).i32(3).raw(Bytes(16, 0)).i64(0)).i32(0);
    Reader r = main_->Call(ci);
    ASSERT_EQ(ReadHead(r).result, 0);
    r.time();
    EXPECT_EQ(r.i32(), 0) << "row index";
    EXPECT_EQ(r.i64(), 2u) << "new version";
    r.i32();
    EXPECT_EQ(Narrow(r.str()), "") << "no longer checked out";
    EXPECT_EQ(ReadHead(r).result, 0);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i64(), 1u);
    r.i32();
    // The failed row keeps its version and its check out.
    EXPECT_EQ(Narrow(r.str()), "admin");
    EXPECT_EQ(ReadHead(r).message, "The body of $/Sample/src/util.h does not match its size and digest.");
    EXPECT_EQ(r.i32(), 2);
    r.i64();
    r.i32();
    r.str();
    EXPECT_EQ(ReadHead(r).message, "$/Docs/guide.txt is not checked out by you.");
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i64(), 1u) << "unchanged: no new version";
    r.i32();
    r.str();
    EXPECT_EQ(ReadHead(r).result, 0);
    EXPECT_TRUE(Strings(r).empty());
    EXPECT_EQ(r.i32(), 0) << "the ids of the shared copies: none is shared";

    // The new body is the latest, while version 1 still returns the old one.
    EXPECT_EQ(BodyOf(QStringLiteral("$/Sample/README.txt")), ToQ(readme));
    EXPECT_EQ(BodyOf(QStringLiteral("$/Sample/README.txt"), 1), ToQ(README));
    EXPECT_EQ(BodyOf(QStringLiteral("$/Sample/src/util.h")), QByteArray("#pragma once\r\n"));
    // Ended by the unchanged row, although the row before it had failed.
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/src/util.h")), QString());

    // Version 0 now leads to the new version, so the get covers the way from staged body to offer.
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/README.txt", 0}});
    transfer->Send(Fetch({offers[0].name}));
    EXPECT_EQ(ReceiveStream(*transfer), readme) << "a get returns the checked-in body";
}

TEST_P(TransferRequestsTest, AJournalRecordsTheBytesThatArriveAndACheckInSyncsIt)
{
    QTemporaryDir folder;
    ServerOptions options;
    options.checkInJournal = std::make_shared<CheckInJournal>(folder.path());
    // Replaces the server that SetUp started, so the session has to be opened again: the old
    // connection and login id belong to the former server.
    StartServer(GetParam(), options);
    OpenSession();
    const Bytes body = ToBytes("A journalled body.\n");
    auto transfer = Transfer();
    ASSERT_TRUE(SendBodies(*transfer, {{0, body}})[0].first);
    // A check in without rows creates no versions.
    Reader checkIn = main_->Call(Body::Request(40).i32(0).str(u"").i32(0));
    EXPECT_EQ(ReadHead(checkIn).result, 0);

    // A record is the login id in 4 bytes and the body size in 8, both little-endian, followed by
    // the body. The 19 bytes sent here make a record of 31.
    QByteArray record(12, '\0');
    qToLittleEndian(login_, record.data());
    qToLittleEndian(uint64_t(body.size()), record.data() + 4);
    QFile journal(options.checkInJournal->Path());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    // Compares the whole file, so the empty check in may not have added anything to it.
    EXPECT_EQ(journal.readAll(), record + ToQ(body));
}

// A link in the journal's place is refused, not followed: the file it names keeps its bytes.
TEST(CheckInJournalTest, ALinkInTheJournalsPlaceIsNotFollowed)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("victim.txt"));
    {
        // The inner scope closes the file, so its bytes are on disk before the link is made.
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("precious");
    }
    // The link takes the file name that the journal would use in this folder.
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("check-ins.journal"))));
    // The refusal happens in the constructor, before there is an object that could record
    // anything.
    EXPECT_THROW(CheckInJournal journal(folder.path()), std::runtime_error);
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("precious"));
}

TEST_P(TransferRequestsTest, ShelveAndUnshelveMoveTheShelvedBody)
{
    const Bytes parked = ToBytes("int main() { return 2; }\n");
    auto transfer = Transfer();
    // Staged under index 3 on purpose: the shelve has to name the same index, not the position of
    // its row.
    SendBodies(*transfer, {{3, parked}});
    Body shelve = Body::Request(518).str(u"parked").str(u"for later").i32(login_).i32(1).i32(3);
    Time(shelve.str(u"$/Sample/src/main.cpp").raw(Md5(parked)).i64(parked.size())).i64(0);
    Reader r = main_->Call(shelve);
    ASSERT_EQ(ReadHead(r).result, 0);
    int32_t id = 0;
    Server().EditRepository([&](Repository& repo) {
        // The sample has one shelveset already, and the new one is at the end.
        ASSERT_EQ(repo.shelvesets.size(), 2u);
        id = repo.shelvesets.back().id;
        EXPECT_EQ(repo.shelvesets.back().items.at(0).body, ToQ(parked));
    });

    // Shelveset names are compared without regard to case, so this one clashes with "parked".
    Body again = Body::Request(518).str(u"PARKED").str(u"").i32(login_).i32(0);
    Reader refused = main_->Call(again);
    EXPECT_EQ(ReadHead(refused).message, "A shelveset named PARKED exists already.");

    // Row 1 of the shelveset exists and row 7 does not, so one reply holds a success and a
    // failure.
    Body un = Body::Request(520).i32(login_).i32(id).str(u"PC1").i32(2);
    un.i32(1).str(u"/w/main.cpp").i32(1);
    un.i32(7).str(u"/w/x").i32(1);
    Reader u = main_->Call(un);
    ASSERT_EQ(ReadHead(u).result, 0);
    u.i64();
    const std::string name = Narrow(u.str());
    EXPECT_EQ(Narrow(u.str()), "$/Sample/src/main.cpp");
    EXPECT_EQ(u.i64(), parked.size());
    u.i64();
    u.i64();
    u.i32();
    // Unshelving adds a check out for admin beside the one alice has, without replacing hers.
    EXPECT_EQ(Narrow(u.str()), "alice,admin");
    u.time();
    u.time();
    u.i32();
    EXPECT_EQ(ReadHead(u).result, 0);
    // The failed row has the same fields as a good one, which must be read to reach its result.
    EXPECT_EQ(u.i64(), 0u);
    EXPECT_TRUE(Narrow(u.str()).empty());
    u.str();
    for (int i = 0; i < 3; ++i)
        u.i64();
    u.i32();
    u.str();
    u.time();
    u.time();
    u.i32();
    EXPECT_EQ(ReadHead(u).result, results::ItemNotFound);
    EXPECT_TRUE(Strings(u).empty());

    // An unshelved body is fetched by its offered name, just like that of a get.
    transfer->Send(Fetch({name}));
    EXPECT_EQ(ReceiveStream(*transfer), parked);
    // Row 0 arrived and row 1 did not. This closing message is answered as well, and the check out
    // of the completed row stays.
    main_->Send(Body().i32(0).i32(1).i32(0));
    main_->Receive();
    EXPECT_EQ(CheckOutUsers(QStringLiteral("$/Sample/src/main.cpp")), QStringLiteral("alice,admin"));

    Reader missing = main_->Call(Body::Request(520).i32(login_).i32(99).str(u"PC1").i32(0));
    EXPECT_EQ(ReadHead(missing).result, results::ItemNotFound);
}

TEST_P(TransferRequestsTest, DeltaBodiesInBothDirections)
{
    // Ten thousand bytes make five blocks of 2,048, the last one short. The change at 5,000 to
    // 5,009 lies in the third block, bytes 4,096 to 6,143, so the others can be sent as
    // references.
    QByteArray basis(10000, '\0');
    for (qsizetype i = 0; i < basis.size(); ++i)
        basis[i] = char(i * 13 % 241);
    QByteArray changed = basis;
    changed.replace(5000, 10, "CHANGED!!!");
    Server().EditRepository(
        [&](Repository& repo) { repo.AddFile(QStringLiteral("$/Sample/data.bin"), changed); });

    // Receiving: the client digests its copy, the server answers with a delta against it.
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/data.bin", 0}});
    auto transfer = Transfer();
    transfer->Send(Fetch({offers[0].name}, false, true));
    // Says that there is a local copy; its digest follows, and the server computes the delta from
    // that.
    SendBools(*transfer, {true});
    SendStream(*transfer, ToBytes(WriteDigestFile(basis, 2048)));
    const QByteArray delta = ToQ(ReceiveStream(*transfer));
    EXPECT_LT(delta.size(), 4000) << "unchanged blocks travel as copies";
    // The last argument limits the size of the rebuilt body, here to 1 MiB.
    const RebuiltBody rebuilt = Reconstruct(basis, 2048, delta, 1 << 20);
    EXPECT_TRUE(rebuilt.matches);
    EXPECT_EQ(rebuilt.body, changed);
    SendBools(*transfer, {false, false}); // pretend the rebuild failed: the whole body follows
    EXPECT_EQ(ToQ(ReceiveStream(*transfer)), changed);

    // With no local copy the server sends the whole body, and the zip flag still applies to it.
    transfer->Send(Fetch({offers[0].name}, true, true));
    SendBools(*transfer, {false}); // no local copy
    EXPECT_EQ(ToQ(probe::UnzipForProbe(ReceiveStream(*transfer))), changed);

    // Sending: the basis named by command 39 is digested by the server, the client sends a delta.
    Body co = Body::Request(37).str(u"").i32(login_).i32(1);
    // The file is checked out first, and command 39 then gives the name under which its current
    // body can serve as the basis.
    Ref(co, u"$/Sample/data.bin").i32(0).i32(0).str(u"PC1").str(u"/w/data.bin");
    main_->Call(co);
    main_->Send(Body().i32(0).i32(1));
    main_->Receive();
    Reader bases = main_->Call(Ref(Body::Request(39).i32(login_).i32(1), u"$/Sample/data.bin").i32(0));
    ASSERT_EQ(ReadHead(bases).result, 0);
    const std::u16string basisName = bases.str();

    QByteArray next = changed;
    next.replace(100, 4, "NEXT");
    transfer->Send(SendRequest({{0, ToBytes(next)}}, false, true, basisName));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(true)) << "has a basis";
    // The server digests its own copy of the basis, so the client can work out the delta without
    // having that copy.
    const BasisDigest digest = ReadDigestFile(ToQ(ReceiveStream(*transfer)));
    EXPECT_EQ(digest.fileSize, uint64_t(changed.size()));
    QByteArray spoiled = ComputeDelta(next, digest);
    // Flips one bit in the digest at the end of the delta. The records stay readable and the body
    // is rebuilt, but it no longer matches.
    spoiled[spoiled.size() - 1] = char(spoiled[spoiled.size() - 1] ^ 1);
    // After each of the first two misses the server answers "not matched, try again", says once
    // more that it has the basis, and sends the digest again. The digest has to be read to stay in
    // step, though the same spoiled delta is sent.
    for (int round = 1; round < 3; ++round) {
        SendStream(*transfer, ToBytes(spoiled));
        EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(false, true)) << "retry " << round;
        EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(true));
        ReceiveStream(*transfer);
    }
    SendStream(*transfer, ToBytes(spoiled));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(false, false)) << "third miss: the whole body";
    SendStream(*transfer, ToBytes(next));
    EXPECT_TRUE(Verdicts(*transfer, 1)[0].first);
    // What is staged is the whole body, not the delta it was first sent as.
    Server().EditRepository(
        [&](Repository& repo) { EXPECT_EQ(repo.transfers[login_].received.at(0), next); });

    transfer->Send(SendRequest({{0, ToBytes(next)}}, false, true, basisName));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(true));
    SendStream(*transfer, ToBytes(ComputeDelta(next, ReadDigestFile(ToQ(ReceiveStream(*transfer))))));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(true)) << "rebuilt and matched";
    EXPECT_TRUE(Verdicts(*transfer, 1)[0].first);

    // A basis the server does not know is no error: it answers that it has none, and the plain
    // body follows.
    transfer->Send(SendRequest({{0, ToBytes(next)}}, false, true, u"unknown basis"));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(false));
    SendStream(*transfer, ToBytes(next));
    EXPECT_TRUE(Verdicts(*transfer, 1)[0].first);
}

// A refused send still takes its whole exchange, the delta one included, so that the client stays
// in step; then every file is answered "not done" with the refusal, and nothing is staged.
TEST_P(TransferRequestsTest, ARefusedSendTakesItsExchangeThenSaysNoToEachFile)
{
    const QString why = QStringLiteral("Not now.");
    auto transfer = Transfer();
    Server().InjectFault(Fault::RefuseWith(80, 1080, why));
    // Two files in one zipped stream: the refusal is repeated for each of them.
    EXPECT_THAT(SendBodies(*transfer, {{0, ToBytes("one")}, {1, ToBytes("two")}}, true),
        ElementsAre(Pair(false, "Not now."), Pair(false, "Not now.")));

    const Bytes big(150000, 'b');
    // The fault is used up by one request and has to be set again; the last send of this test goes
    // through without it.
    Server().InjectFault(Fault::RefuseWith(80, 1080, why));
    transfer->Send(SendRequest({{0, big}}, false, true));
    EXPECT_THAT(ReceiveBools(*transfer), ElementsAre(false)) << "no basis: the whole body follows";
    SendStream(*transfer, big);
    EXPECT_THAT(Verdicts(*transfer, 1), ElementsAre(Pair(false, "Not now.")));
    // Looks the entry up without creating it, because both a missing entry and an empty one mean
    // that nothing was staged.
    Server().EditRepository([&](Repository& repo) {
        const auto area = repo.transfers.find(login_);
        EXPECT_TRUE(area == repo.transfers.end() || area->second.received.empty());
    });

    Reader alive = transfer->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(alive).result, 0);
    EXPECT_EQ(alive.at, alive.bytes.size()) << "no reply of the refusal was left over";
    EXPECT_TRUE(SendBodies(*transfer, {{0, big}})[0].first);
}

TEST_P(TransferRequestsTest, AScriptedGetStillTakesItsClosingMessage)
{
    // The scripted reply replaces the normal answer to command 35, but the client still sends its
    // closing message, which must not be taken for a new request.
    Server().ScriptReply(35, {0, QStringLiteral("Completed"), {}, std::nullopt});
    Reader get = main_->Call(Body::Request(35).i32(login_).i32(0));
    EXPECT_EQ(ReadHead(get).result, 0);
    main_->Send(Body().i32(0));
    Reader next = main_->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(next).result, 0) << "no answer to the closing message came first";
}

TEST_P(TransferRequestsTest, SerialTransferOnTheMainConnection)
{
    const std::vector<Offer> offers = GetFiles({{u"$/Sample/README.txt", 0}});
    // The main connection takes the same commands 81 and 80 as a transfer connection, one after
    // the other.
    main_->Send(Fetch({offers[0].name}));
    EXPECT_EQ(ReceiveStream(*main_), README);
    // The get has to be closed before the next command goes out on this connection.
    main_->Send(Body().i32(0));
    const Bytes body = ToBytes("serial");
    EXPECT_TRUE(SendBodies(*main_, {{0, body}})[0].first);
    Server().EditRepository(
        [&](Repository& repo) { EXPECT_EQ(repo.transfers[login_].received.at(0), ToQ(body)); });
}

// Runs each test of the fixture three times and puts the mode into the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, TransferRequestsTest,
    ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl),
    [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == Protocol::Plain ? "Plain"
                : info.param == Protocol::Blowfish       ? "Blowfish"
                                                         : "Ssl");
    });

// The delta files as the other side expects them.
TEST(DeltaCodecTest, FileFormats)
{
    // Each byte counts with 3 added: 100, 101, 102 and 103. Their sum, 406, is the low half; the
    // running totals 100, 201, 303 and 406 add up to 1,010, the high half.
    EXPECT_EQ(WeakChecksum("abcd", 4), (1010u << 16) | 406u);

    const QByteArray empty = ComputeDelta({}, ReadDigestFile(WriteDigestFile({}, 2048)));
    EXPECT_EQ(empty.size(), 20) << "block size and the MD4 of no data";
    // The block size 2,048 is 0x800, written with the low byte first.
    EXPECT_EQ(empty.left(4), QByteArray::fromHex("00080000"));

    // Five full blocks and one of 100 bytes, so the digest file has six entries of 20 bytes after
    // its 12-byte header.
    QByteArray basis(5 * 2048 + 100, '\0');
    for (qsizetype i = 0; i < basis.size(); ++i)
        basis[i] = char(i * 31 % 253);
    const QByteArray digestFile = WriteDigestFile(basis, 2048);
    EXPECT_EQ(digestFile.size(), 12 + 6 * 20);
    const QByteArray same = ComputeDelta(basis, ReadDigestFile(digestFile));
    // The first two bytes are 0x8006, low byte first: the high bit marks a copy and the rest
    // counts six blocks. The four zero bytes are the index of the first block.
    EXPECT_EQ(same.mid(4, 6), QByteArray::fromHex("068000000000")) << "one copy record of six blocks";
    EXPECT_EQ(same.size(), 4 + 6 + 16);

    const QByteArray fresh(40000, 'x');
    const QByteArray literal = ComputeDelta(fresh, ReadDigestFile(WriteDigestFile("unrelated", 2048)));
    // Without the high bit the number is a count of literal bytes. ff 7f is 32,767, the largest
    // such count, so 40,000 bytes need a second record.
    EXPECT_EQ(literal.mid(4, 2), QByteArray::fromHex("ff7f"));
    // 0x1c41 is 7,233, the rest of the 40,000. The second record starts right after the bytes of
    // the first.
    EXPECT_EQ(literal.mid(4 + 2 + 32767, 2), QByteArray::fromHex("411c")) << "7,233 bytes";
    EXPECT_EQ(Reconstruct("unrelated", 2048, literal, 1 << 20).body, fresh);
}

TEST(DeltaCodecTest, MalformedFilesAreRefused)
{
    // Three blocks for 5,000 bytes; the tests below damage this valid file in one place at a time.
    QByteArray digest = WriteDigestFile(QByteArray(5000, 'a'), 2048);
    EXPECT_THROW(ReadDigestFile(digest.left(digest.size() - 1)), WireError);
    QByteArray zeroBlock = digest;
    // Bytes 8 to 11 of the header hold the block size, after the 8-byte file size.
    zeroBlock.replace(8, 4, QByteArray(4, '\0'));
    EXPECT_THROW(ReadDigestFile(zeroBlock), WireError);

    // One copy record for a single block with index 10, while a basis of 5,000 bytes has blocks 0
    // to 2.
    QByteArray pastEnd
        = QByteArray::fromHex("00080000") + QByteArray::fromHex("01800a000000") + QByteArray(16, '\0');
    EXPECT_THROW(Reconstruct(QByteArray(5000, 'a'), 2048, pastEnd, 1 << 20), WireError) << "block 10 of 3";
    // The digest at the end takes 16 bytes, so ten bytes cannot be a delta file.
    EXPECT_THROW(Reconstruct({}, 2048, QByteArray(10, '\0'), 1 << 20), WireError)
        << "shorter than its trailer";
    // A valid delta of 5,000 literal bytes, so the limit of 4,000 is what refuses it.
    const QByteArray big = ComputeDelta(QByteArray(5000, 'b'), ReadDigestFile(WriteDigestFile({}, 2048)));
    EXPECT_THROW(Reconstruct({}, 2048, big, 4000), WireError) << "grows beyond the limit";
}

} // namespace
