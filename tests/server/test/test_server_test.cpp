/*
 * Drives a test server over its sockets with a probe client and checks the replies field by field.
 * Open takes a connection through the handshake into its transport mode, Login and LoginAndSelect
 * bring it to a selected repository, and List, ListAt and ReadEntries fetch and parse item lists,
 * which Chain, Walk and Files follow by index. A Reader is a cursor over one reply, so the head is
 * read first and the fields after it in wire order, including those a test has no interest in. One
 * suite runs each test under three transports; the other covers faults, refusals, listings,
 * versions and labels, often changing the repository directly through EditRepository.
 */
#include "probe_client.h"
#include "probe_reply.h"

#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"
#include "tests/server/test_server_fixture.h"
#include "tests/server/tls_authority.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <chrono>

using namespace testserver;
using probe::Body;
using probe::Head;
using probe::Narrow;
using probe::Probe;
using probe::Reader;
using probe::ReadHead;

namespace {

const std::string TransportKey(Protocol::DefaultTransportKey, Protocol::TransportKeyLength);
// Sixteen bytes long, which the transfer test relies on when it sends the key as two halves of
// eight.
const std::string AdminKey = "AdminSampleKey01";

// One main connection of the probe, through the handshake and into the transport mode.
std::unique_ptr<Probe> Open(
    TestServer& server, int kind = Protocol::MainConnection, probe::Hello* hello = nullptr)
{
    auto p = std::make_unique<Probe>(server.Port());
    // A main connection asks for the authority's PEM text in the handshake; a transfer connection
    // does not, so below it has to get that text from the server object.
    const probe::Hello h
        = p->Handshake(kind, Protocol::HandshakeValue, u"4", kind == Protocol::MainConnection);
    // The mode the server answered decides the next step, not what the test asked for. The key has
    // to be set before the first frame goes out; Plain needs neither this nor TLS.
    if (h.mode == Protocol::Blowfish)
        p->SetKey(TransportKey);
    if (h.mode == Protocol::Ssl)
        p->StartTls(kind == Protocol::MainConnection ? h.caPem : server.CaPem().toStdString());
    if (hello != nullptr)
        *hello = h;
    return p;
}

// Logs in with the command that fits the mode: 2 with the password as text, or 48 with password
// and key sealed under the user's key. The key argument has no effect outside Blowfish mode. The
// reply comes back unread, so the caller starts with ReadHead.
Reader Login(Probe& p, int mode, const std::u16string& user, const std::u16string& password,
    const std::string& key = AdminKey)
{
    if (mode != Protocol::Blowfish)
        return p.Call(Body::Request(2).str(user).str(password));
    // The password is sealed as UTF-16 with the low byte first, so "admin" becomes ten bytes: 61
    // 00 64 00 6D 00 69 00 6E 00.
    probe::Bytes pw;
    for (char16_t c : password) {
        pw.push_back(uint8_t(c));
        pw.push_back(uint8_t(c >> 8));
    }
    const probe::Bytes sealedPw = probe::BlowfishLE(key, pw, true);
    // The key is sealed under itself, so the request does not carry it in the clear beneath the
    // transport key.
    const probe::Bytes sealedKey = probe::BlowfishLE(key, probe::Bytes(key.begin(), key.end()), true);
    Reader r = p.Call(Body::Request(48)
                          .str(user)
                          .str(u"127.0.0.1")
                          .i32(1)
                          .i32(int32_t(pw.size()))
                          .raw(sealedPw)
                          .raw(sealedKey));
    // A result of zero in the first four bytes means success. Looking at the bytes directly leaves
    // the cursor at the start for the caller's ReadHead. The reply itself still came under the old
    // key, so the switch must wait until it has been received, and after a refusal the old key
    // stays in use.
    if (r.bytes.size() >= 4 && r.bytes[0] == 0 && r.bytes[1] == 0 && r.bytes[2] == 0 && r.bytes[3] == 0)
        p.SetKey(key);
    return r;
}

// Brings a connection to the state most listing tests need and returns the login number, which a
// transfer connection in Blowfish mode has to quote. It uses EXPECT because the ASSERT macros work
// only in functions that return void.
int32_t LoginAndSelect(Probe& p, int mode)
{
    Reader login = Login(p, mode, u"admin", u"admin");
    EXPECT_EQ(ReadHead(login).result, 0);
    // Three fields come before the login number: the first-login flag, the password days and one
    // more that no test checks.
    login.i32();
    login.i16();
    login.i32();
    const int32_t loginNumber = login.i32();
    Reader select = p.Call(Body::Request(521).str(u"Sample").i32(1));
    EXPECT_EQ(ReadHead(select).result, 0);
    return loginNumber;
}

// One item of a list reply, file or project. Entry 0 is the listed project itself, and the items
// refer to each other by their index in the same list.
struct Entry
{
    uint64_t id;
    std::string name;
    uint64_t version;
    // The user names are in every list, but machine and path stay empty when the list was read
    // without check-out fields.
    std::string checkOutUsers, machine, path;
    uint64_t size;
    // Sixteen raw bytes, the MD5 of the file's content.
    probe::Bytes digest;
    // The last three are links into the list. Entry 0 is no one's child, so any value below 1 ends
    // a chain; both 0 for nothing there and -1 for not listed occur.
    int32_t type, fileType, firstFile, firstProject, next;
};

// Reads a count and then that many entries. The flag has to match the command: true for the latest
// listing (20), false for a listing at a version (21) or by label (101). With the wrong flag the
// cursor slips by three strings per entry and the later fields turn to nonsense.
std::vector<Entry> ReadEntries(Reader& r, bool withCheckOut)
{
    std::vector<Entry> out(size_t(r.i32()));
    for (Entry& e : out) {
        e.id = r.i64();
        // Reads without a target skip fields no test uses; dropping one would shift all that
        // follow.
        r.i32();
        e.name = Narrow(r.str());
        r.i64();
        r.i64();
        e.type = r.i32();
        e.checkOutUsers = Narrow(r.str());
        e.fileType = r.i32();
        r.time();
        r.time();
        e.size = r.i64();
        e.digest = r.raw(16);
        e.version = r.i64();
        if (withCheckOut) {
            e.machine = Narrow(r.str());
            e.path = Narrow(r.str());
            r.str();
        }
        e.firstFile = r.i32();
        e.firstProject = r.i32();
        e.next = r.i32();
    }
    return out;
}

// Names along a chain of the item list: first child, then next siblings, until an index below 1.
std::vector<std::string> Chain(const std::vector<Entry>& list, int32_t first)
{
    std::vector<std::string> names;
    for (int32_t i = first; i >= 1; i = list[size_t(i)].next)
        names.push_back(list[size_t(i)].name);
    return names;
}

// Lists the latest state. The zero id and zero flag after the path make the server go by the path;
// a request with an id and 1 there ignores the path text. After the head the reply has exists,
// deleted and a 64-bit number, 16 bytes in all, and then the entries.
Reader List(Probe& p, const std::u16string& path, bool recursive)
{
    return p.Call(Body::Request(20).str(path).i64(0).i32(0).i32(recursive).i32(0));
}

// Lists a project as it was at one of its own versions, with everything below. After the head the
// reply has the project's path and then entries without check-out fields, so it is parsed
// differently from List's.
Reader ListAt(Probe& p, const std::u16string& path, uint64_t version)
{
    return p.Call(Body::Request(21).str(path).i64(0).i32(0).i64(version).i32(0).i32(1).i32(1));
}

// The entry of that name below the list's project, by a path of names from it ("A/B/f.txt").
const Entry* Walk(const std::vector<Entry>& list, const std::string& path)
{
    // Starts at the listed project and moves one level down per part: for "A/B/C" the index goes
    // from 0 to A, then B, then C.
    size_t at = 0;
    for (const QString& part : QString::fromStdString(path).split(u'/')) {
        const Entry& project = list[at];
        const Entry* found = nullptr;
        // Files are searched before sub-projects, and the first match stops both loops, so a file
        // would win over a project of the same name.
        for (int32_t first : {project.firstFile, project.firstProject})
            for (int32_t i = first; i >= 1 && found == nullptr; i = list[size_t(i)].next)
                if (list[size_t(i)].name == part.toStdString())
                    found = &list[size_t(i)];
        if (found == nullptr)
            return nullptr;
        at = size_t(found - list.data());
    }
    // The pointer leads into the caller's list, which must outlive it and must not grow meanwhile.
    return &list[at];
}

// Every file below the list's project as "path@version", depth first.
std::vector<std::string> Files(
    const std::vector<Entry>& list, size_t project = 0, const std::string& prefix = {})
{
    std::vector<std::string> out;
    // A project's own files come before those of its sub-projects, so the tests can compare the
    // result in a fixed order.
    for (int32_t i = list[project].firstFile; i >= 1; i = list[size_t(i)].next)
        out.push_back(prefix + list[size_t(i)].name + "@" + std::to_string(list[size_t(i)].version));
    for (int32_t i = list[project].firstProject; i >= 1; i = list[size_t(i)].next) {
        // The prefix grows with each level: main.cpp in src comes out as "src/main.cpp@1". A
        // project without listed sub-projects ends the recursion.
        const std::vector<std::string> below = Files(list, size_t(i), prefix + list[size_t(i)].name + "/");
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Asks the repository inside the server and not the wire, so it needs no login. The path must
// exist. The result is captured by reference, which relies on EditRepository running the function
// before it returns.
uint64_t LatestVersion(TestServer& server, const QString& path)
{
    uint64_t version = 0;
    server.EditRepository([&](Repository& repo) { version = repo.FindPath(path)->Latest().version; });
    return version;
}

// The mode itself is the index, so the names must stay in the order of the mode values 0, 1 and 2.
// GoogleTest puts the result into the test's name, where spaces and punctuation are not allowed.
std::string ModeName(const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = {"Plain", "Blowfish", "Ssl"};
    return names[info.param];
}

// GetParam gives the transport mode, which each test passes to StartServer and to Login.
class TestServerModes : public TestServerFixtureWithParam<int>
{ };

class TestServerTest : public TestServerFixture
{ };

} // namespace

// Four tests times three modes, so twelve runs.
INSTANTIATE_TEST_SUITE_P(AllTransports, TestServerModes,
    ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl), ModeName);

TEST_P(TestServerModes, HandshakeLoginSelectAndList)
{
    StartServer(GetParam());
    probe::Hello hello;
    auto p = Open(Server(), Protocol::MainConnection, &hello);
    EXPECT_EQ(hello.echoed, Protocol::HandshakeValue);
    EXPECT_EQ(hello.compatible, 1u);
    EXPECT_EQ(hello.status, 0u);
    EXPECT_EQ(hello.mode, uint32_t(GetParam()));
    EXPECT_EQ(Narrow(hello.identity1), "KSTEST-SERVER");
    EXPECT_EQ(hello.keyRequired, GetParam() == Protocol::Blowfish ? 1u : 0u);
    if (GetParam() == Protocol::Ssl) {
        EXPECT_EQ(hello.caPem, Server().CaPem().toStdString());
    }

    // The name is in capitals on purpose: the server has to match user names without regard to
    // case. The repository name below is tested the same way in small letters.
    Reader login = Login(*p, GetParam(), u"ADMIN", u"admin");
    const Head head = ReadHead(login);
    ASSERT_EQ(head.result, 0) << head.message;
    EXPECT_EQ(head.message, "Completed");
    EXPECT_EQ(login.i32(), 0) << "first-login flag";
    EXPECT_EQ(login.i16(), PasswordDaysAfterChange) << "password days";
    login.i32();
    EXPECT_GE(login.i32(), 1001) << "login number";
    ASSERT_EQ(login.i32(), 1);
    EXPECT_EQ(Narrow(login.str()), "Sample");

    Reader select = p->Call(Body::Request(521).str(u"sample").i32(1));
    ASSERT_EQ(ReadHead(select).result, 0);
    std::vector<std::string> lists;
    // Three lists follow one another, each a count and then its strings. They are joined into one
    // vector, so the comparison checks the order of the strings but not where one list ends.
    for (int list = 0; list < 3; ++list)
        for (int n = select.i32(); n > 0; --n)
            lists.push_back(Narrow(select.str()));
    EXPECT_EQ(lists, (std::vector<std::string> {"txt", "cpp", "h", "*.obj", "*.exe"}));
    ASSERT_EQ(select.i32(), 2);
    EXPECT_EQ(Narrow(select.str()), "Fix");

    Reader listing = List(*p, u"$/", false);
    ASSERT_EQ(ReadHead(listing).result, 0);
    // These three fields are the 16 bytes that other tests skip with raw(16).
    EXPECT_EQ(listing.i32(), 1) << "exists";
    EXPECT_EQ(listing.i32(), 0) << "deleted";
    listing.i64();
    const std::vector<Entry> entries = ReadEntries(listing, true);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "$/");
    EXPECT_EQ(Chain(entries, entries[0].firstProject), (std::vector<std::string> {"Docs", "Sample"}));

    // Command 8 takes no arguments and needs no login, so many tests use it as a sign that the
    // connection still works.
    Reader alive = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(alive).result, 0);
    // The handshake is not counted as a command. The login differs by mode, the rest is the same.
    EXPECT_EQ(Server().ReceivedCommands(),
        (std::vector<int32_t> {GetParam() == Protocol::Blowfish ? 48 : 2, 521, 20, 8}));
}

TEST_P(TestServerModes, WrongLoginIsRefusedAndTheConnectionStaysUsable)
{
    StartServer(GetParam());
    auto p = Open(Server());
    Reader wrong = Login(*p, GetParam(), u"admin", u"not the password");
    const Head head = ReadHead(wrong);
    EXPECT_EQ(head.result, results::BadLogin);
    EXPECT_EQ(head.message, "Invalid user name or password.");
    EXPECT_EQ(wrong.bytes.size(), wrong.at) << "a refusal carries no data";

    // An unknown user gets the same result as a wrong password.
    Reader unknown = Login(*p, GetParam(), u"mallory", u"admin");
    EXPECT_EQ(ReadHead(unknown).result, results::BadLogin);
    // The connection still answers, but the failed attempts must not have left it logged in.
    Reader select = p->Call(Body::Request(521).str(u"Sample").i32(1));
    EXPECT_EQ(ReadHead(select).result, results::NotLoggedIn);

    if (GetParam() == Protocol::Blowfish) {
        Reader wrongKey = Login(*p, GetParam(), u"admin", u"admin", "AliceSampleKey02");
        EXPECT_EQ(ReadHead(wrongKey).result, results::BadLogin) << "another user's key";
    }
    // Login changes the probe's key on success alone. If the server had switched after one of the
    // failures, the two sides would now use different keys and this call could not work.
    Reader right = Login(*p, GetParam(), u"admin", u"admin");
    EXPECT_EQ(ReadHead(right).result, 0) << "still under the transport key after failures";
}

TEST_P(TestServerModes, CompressedFramesBothWays)
{
    StartServer(GetParam());
    auto p = Open(Server());
    LoginAndSelect(*p, GetParam());
    std::vector<uint64_t> ids;
    Server().EditRepository([&](Repository& repo) {
        // Three hundred ids make a request of over 2400 bytes, mostly zero bytes because the ids
        // are small, so compression is sure to shorten it.
        for (int i = 0; i < 300; ++i)
            ids.push_back(repo.AddFile(QStringLiteral("$/Bulk/f%1.txt").arg(i), "x"));
    });
    // One more than the real ids, for the unknown id added at the end.
    Body request = Body::Request(16).i32(int32_t(ids.size()) + 1);
    for (uint64_t id : ids)
        request.i64(id);
    request.i64(999999);
    p->Send(request, true);
    const probe::Frame reply = p->Receive();

    const RecordedFrame received = Server().ReceivedFrames().back();
    EXPECT_EQ(received.header.compressedFlag, 1u);
    EXPECT_LT(received.header.bodyLength, received.header.originalLength);
    // The server records the body as it is after unpacking, so it must equal the bytes from before
    // the probe compressed them.
    EXPECT_EQ(received.body,
        QByteArray(reinterpret_cast<const char*>(request.bytes.data()), qsizetype(request.bytes.size())));

    EXPECT_EQ(reply.compressed, 1u) << "a long reply travels compressed";
    EXPECT_LT(reply.bodyLength, reply.originalLength);
    Reader r {reply.body};
    ASSERT_EQ(ReadHead(r).result, 0);
    ASSERT_EQ(r.i32(), int32_t(ids.size()) + 1);
    EXPECT_EQ(r.i64(), 1u) << "version of the first file";
    r.i64();
    // Each id gives two 64-bit numbers, 16 bytes. The first pair has been read, so skipping 16 *
    // 299 = 4784 bytes leads to the pair of the unknown id.
    r.raw(16 * (ids.size() - 1));
    EXPECT_EQ(r.i64(), 0u) << "an unknown id";
    EXPECT_EQ(r.i64(), 0u);

    // A short request after the long one shows that both sides are still at the same place in the
    // stream.
    Reader small = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(small).result, 0);
}

TEST_P(TestServerModes, TransferConnectionHandshake)
{
    StartServer(GetParam());
    auto main = Open(Server());
    // The main connection logs in first because the transfer connection has no login of its own
    // and refers to this number.
    const int32_t loginNumber = LoginAndSelect(*main, GetParam());

    probe::Hello hello;
    auto transfer = Open(Server(), Protocol::TransferConnection, &hello);
    EXPECT_EQ(hello.mode, uint32_t(GetParam()));
    EXPECT_EQ(hello.status, 0u) << "a transfer connection gets no status";
    if (GetParam() == Protocol::Blowfish) {
        const probe::Bytes key(AdminKey.begin(), AdminKey.end());
        // Command 53 hands over the user's key with its halves swapped, bytes 8 to 15 and then 0
        // to 7. No reply is awaited.
        transfer->Send(Body::Request(53)
                           .i32(12345)
                           .i32(loginNumber)
                           .raw(probe::Bytes(key.begin() + 8, key.end()))
                           .raw(probe::Bytes(key.begin(), key.begin() + 8))
                           .i32(678));
        // The frame above still goes out under the transport key, so the switch has to follow it.
        // The next call succeeds only if the server has put the halves back in order and switched
        // too.
        transfer->SetKey(AdminKey);
    }
    Reader alive = transfer->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(alive).result, 0);
    const std::vector<HandshakeRecord> handshakes = Server().Handshakes();
    ASSERT_EQ(handshakes.size(), 2u);
    // Records are in order of connection, so index 1 is the transfer connection.
    EXPECT_EQ(handshakes[1].kind, 0);
    EXPECT_EQ(handshakes[1].connectValue, 7u);
    // The client's wish for the authority text is part of the handshake in Ssl mode alone; -1
    // marks that it was not sent, and 0 that it was declined.
    EXPECT_EQ(handshakes[1].caRequest, GetParam() == Protocol::Ssl ? 0 : -1);
}

TEST_F(TestServerTest, TransferKeyForAnUnknownLoginClosesTheConnection)
{
    StartServer(Protocol::Blowfish);
    auto transfer = Open(Server(), Protocol::TransferConnection);
    const probe::Bytes key(AdminKey.begin(), AdminKey.end());
    // The same kind of frame as in the transfer test above, but nobody has logged in here, so no
    // login has this number.
    transfer->Send(Body::Request(53)
                       .i32(1)
                       .i32(4242)
                       .raw(probe::Bytes(key.begin() + 8, key.end()))
                       .raw(probe::Bytes(key.begin(), key.begin() + 8))
                       .i32(2));
    EXPECT_TRUE(transfer->ClosedByPeer());
}

TEST_F(TestServerTest, ListingsCarryTheTreeAndItemDetails)
{
    StartServer();
    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);

    Reader top = List(*p, u"$/", false);
    ASSERT_EQ(ReadHead(top).result, 0);
    // Skips exists, deleted and the 64-bit number before the entries.
    top.raw(16);
    const std::vector<Entry> root = ReadEntries(top, true);
    // The root itself, Docs and Sample.
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0].firstFile, 0) << "no files at the root";
    EXPECT_EQ(root[1].firstProject, -1) << "sub-projects of a sub-project are not listed";

    // The path is in small letters, yet the entry must come back with the spelling the repository
    // stores.
    Reader deep = List(*p, u"$/sample", true);
    ASSERT_EQ(ReadHead(deep).result, 0);
    deep.raw(16);
    const std::vector<Entry> tree = ReadEntries(deep, true);
    ASSERT_EQ(tree[0].name, "Sample");
    EXPECT_EQ(Chain(tree, tree[0].firstFile), std::vector<std::string> {"README.txt"});
    ASSERT_EQ(Chain(tree, tree[0].firstProject), std::vector<std::string> {"src"});
    const Entry& src = tree[size_t(tree[0].firstProject)];
    ASSERT_EQ(Chain(tree, src.firstFile), (std::vector<std::string> {"main.cpp", "util.h"}));
    const Entry& mainCpp = tree[size_t(src.firstFile)];
    const QByteArray body("int main()\r\n{\r\n    return 0;\r\n}\r\n");
    // With CR LF line ends this is 12 + 3 + 15 + 3 = 33 bytes; a changed line end would alter both
    // size and digest.
    EXPECT_EQ(mainCpp.size, uint64_t(body.size()));
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    EXPECT_EQ(mainCpp.digest, probe::Bytes(md5.begin(), md5.end()));
    EXPECT_EQ(mainCpp.version, 1u);
    EXPECT_EQ(mainCpp.type, lock::CheckedOutByOther) << "held by alice, listed to admin";
    EXPECT_EQ(mainCpp.checkOutUsers, "alice");
    EXPECT_EQ(mainCpp.machine, "ALICE-PC");
    EXPECT_EQ(mainCpp.path, "C:\\work\\Sample\\src\\main.cpp");

    // With an id and the flag set to 1, the path text must play no part.
    Reader byId = p->Call(Body::Request(20).str(u"ignored").i64(src.id).i32(1).i32(0).i32(0));
    ASSERT_EQ(ReadHead(byId).result, 0);
    byId.raw(16);
    EXPECT_EQ(ReadEntries(byId, true)[0].name, "src");

    Reader missing = List(*p, u"$/Nowhere", false);
    // A path that does not exist is no error: the result is 0, and the exists field and an empty
    // list tell the client.
    ASSERT_EQ(ReadHead(missing).result, 0);
    EXPECT_EQ(missing.i32(), 0) << "exists";
    missing.i32();
    missing.i64();
    EXPECT_EQ(missing.i32(), 0) << "count";
}

TEST_F(TestServerTest, ListingAtAProjectVersion)
{
    StartServer();
    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);
    auto at = [&](uint64_t version) {
        return p->Call(Body::Request(21).str(u"$/Sample").i64(0).i32(0).i64(version).i32(0).i32(1).i32(1));
    };
    Reader v2 = at(2);
    ASSERT_EQ(ReadHead(v2).result, 0);
    EXPECT_EQ(Narrow(v2.str()), "$/Sample");
    const std::vector<Entry> then = ReadEntries(v2, false);
    // The two entries are Sample itself and README.txt.
    ASSERT_EQ(then.size(), 2u) << "src came with version 3";
    EXPECT_EQ(then[1].name, "README.txt");
    EXPECT_EQ(v2.at, v2.bytes.size()) << "no check-out fields at a version";

    // A version the project has not reached is refused; the server must not fall back to the
    // latest.
    Reader none = at(99);
    EXPECT_EQ(ReadHead(none).result, results::VersionNotFound);
}

TEST_F(TestServerTest, RequestsBeforeLoginOrSelectionAreRefused)
{
    StartServer();
    auto p = Open(Server());
    // The same request is sent in two states, before login and before a repository is selected,
    // and each state has its own refusal.
    Reader list = List(*p, u"$/", false);
    EXPECT_EQ(ReadHead(list).result, results::NotLoggedIn);
    Reader login = Login(*p, Protocol::Plain, u"admin", u"admin");
    ASSERT_EQ(ReadHead(login).result, 0);
    Reader list2 = List(*p, u"$/", false);
    EXPECT_EQ(ReadHead(list2).result, results::NoRepositorySelected);
    Reader select = p->Call(Body::Request(521).str(u"Elsewhere").i32(1));
    EXPECT_EQ(ReadHead(select).result, results::NoSuchRepository);
}

TEST_F(TestServerTest, HandlersScriptsAndUnknownCommands)
{
    StartServer();
    // The handler doubles its argument, so 21 must come back as 42. It also runs without a login.
    Server().SetHandler(
        9000, [](RequestContext& ctx, Reply& reply) { reply.data.Int32(ctx.args.Int32() * 2); });
    Server().ScriptReply(8, {0, QStringLiteral("scripted"), FieldWriter().Int32(77).Data(), std::nullopt});
    auto p = Open(Server());

    Reader custom = p->Call(Body::Request(9000).i32(21));
    ASSERT_EQ(ReadHead(custom).result, 0);
    EXPECT_EQ(custom.i32(), 42);
    Reader scripted = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(scripted).message, "scripted");
    EXPECT_EQ(scripted.i32(), 77);
    Reader normal = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(normal).message, "Completed") << "a script is used once";

    Reader unknown = p->Call(Body::Request(777));
    EXPECT_EQ(ReadHead(unknown).result, results::UnknownCommand);
    // A login without its password string: the server runs out of arguments while reading and has
    // to say so.
    Reader shortArgs = p->Call(Body::Request(2).str(u"admin"));
    EXPECT_EQ(ReadHead(shortArgs).result, results::MalformedRequest);
    // Neither an unknown command nor a malformed one may close the connection.
    Reader stillThere = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(stillThere).result, 0);
}

TEST_F(TestServerTest, RefuseDelayAndTruncateFaults)
{
    StartServer();
    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);

    Server().InjectFault(Fault::RefuseWith(20, 5, QStringLiteral("Access denied")));
    Reader refused = List(*p, u"$/", false);
    const Head head = ReadHead(refused);
    EXPECT_EQ(head.result, 5);
    EXPECT_EQ(head.message, "Access denied");
    // Nothing follows the head of an injected refusal.
    EXPECT_EQ(refused.at, refused.bytes.size());

    // Gives the size to compare with and also shows that the refusal was used up by one request.
    const size_t fullSize = List(*p, u"$/", false).bytes.size();
    Server().InjectFault(Fault::Truncate(20, 3));
    Reader cut = List(*p, u"$/", false);
    EXPECT_EQ(cut.bytes.size(), fullSize - 3);
    // The cut is at the end, so the head and the 16 bytes after it are whole, and it is the
    // entries that run past the end of the reply.
    ReadHead(cut);
    cut.raw(16);
    EXPECT_THROW(ReadEntries(cut, true), std::out_of_range);

    Server().InjectFault(Fault::DelayReply(8, 300));
    // The clock starts before the request is sent, and there is only a lower limit, so a slow
    // machine cannot make this fail.
    const auto start = std::chrono::steady_clock::now();
    Reader late = p->Call(Body::Request(8));
    EXPECT_EQ(ReadHead(late).result, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(TestServerTest, CloseAfterBytesCutsTheReply)
{
    StartServer();
    // Faults belong to the server and not to a connection, so this one can be set before the
    // client connects.
    Server().InjectFault(Fault::CloseAfter(8, 5));
    auto p = Open(Server());
    p->Send(Body::Request(8));
    // Five bytes are less than the 12-byte frame header, so Receive could not return them; the raw
    // bytes are counted instead.
    EXPECT_EQ(p->ReadUntilClosed().size(), 5u);
}

TEST_F(TestServerTest, CloseBeforeHandlingSendsNothing)
{
    StartServer();
    Server().InjectFault(Fault::Make(Fault::Kind::CloseBeforeHandling, 8));
    auto p = Open(Server());
    p->Send(Body::Request(8));
    // Unlike the cut reply above, not even part of a header may arrive.
    EXPECT_TRUE(p->ReadUntilClosed().empty());
}

TEST_F(TestServerTest, MalformedFrames)
{
    StartServer();
    auto p = Open(Server());
    Server().InjectFault(Fault::MalformedReply(8, Fault::Malformed::HugeLength));
    p->Send(Body::Request(8));
    EXPECT_THROW(p->Receive(), std::runtime_error);

    // Each fault gets its own connection, because after a broken frame the old stream has no known
    // frame boundary.
    auto q = Open(Server());
    Server().InjectFault(Fault::MalformedReply(8, Fault::Malformed::BadCompressedBody));
    q->Send(Body::Request(8));
    EXPECT_THROW(q->Receive(), std::runtime_error);

    auto r = Open(Server());
    Server().InjectFault(Fault::MalformedReply(8, Fault::Malformed::WrongOriginalLength));
    r->Send(Body::Request(8));
    EXPECT_THROW(r->Receive(), std::runtime_error) << "expands to one byte less than announced";
}

TEST_F(TestServerTest, PartialCipherBlockInBlowfishMode)
{
    StartServer(Protocol::Blowfish);
    Server().InjectFault(Fault::MalformedReply(8, Fault::Malformed::PartialCipherBlock));
    auto p = Open(Server());
    p->Send(Body::Request(8));
    // The header is read without the cipher. Its first four bytes are the body length, high byte
    // first: 00 00 00 0D would be 13.
    const probe::Bytes header = p->ReceiveRaw(12);
    const uint32_t length = (uint32_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    // Blowfish blocks are eight bytes, so a whole enciphered body has a length divisible by 8; 13
    // leaves 5.
    EXPECT_NE(length % 8, 0u);
}

TEST_F(TestServerTest, HandshakeFaults)
{
    struct Case
    {
        const char* what;
        ServerOptions options;
    };
    // Each case changes one option and leaves the others at their defaults, so a failure points to
    // that option.
    std::vector<Case> cases(5);
    cases[0] = {"another handshake value", {}};
    cases[0].options.handshakeAnswer = 0x12345678;
    cases[1] = {"incompatible version", {}};
    cases[1].options.compatible = false;
    cases[2] = {"refused with a status", {}};
    cases[2].options.handshakeStatus = 9;
    cases[2].options.handshakeStatusMessage = QStringLiteral("Too many connections");
    cases[3] = {"unknown transport mode", {}};
    cases[3].options.transportMode = 3;
    cases[4] = {"cut after four bytes", {}};
    cases[4].options.handshakeCloseAfterBytes = 4;

    for (const Case& c : cases) {
        // Every case starts a server with its own options, so the port is asked for again
        // afterwards.
        StartServer(c.options.transportMode, c.options);
        // A bare Probe is used because Open would go on to act on the answered mode, and here the
        // handshake itself is the subject.
        Probe p(Port());
        probe::Hello hello;
        try {
            hello = p.Handshake(1, Protocol::HandshakeValue);
        } catch (const std::runtime_error&) {
            // Four bytes hold no more than the echoed value, so the handshake breaks off and
            // throws. In the other cases an exception is a failure.
            EXPECT_EQ(c.options.handshakeCloseAfterBytes, 4) << c.what;
            continue;
        }
        // The branches look for the option the case has changed; what is left is the unknown mode
        // 3. If the cut handshake did not throw, it would also end there and fail.
        if (c.options.handshakeAnswer)
            EXPECT_EQ(hello.echoed, 0x12345678u) << c.what;
        else if (!c.options.compatible)
            EXPECT_EQ(hello.compatible, 0u) << c.what;
        else if (c.options.handshakeStatus != 0)
            EXPECT_EQ(Narrow(hello.statusMessage), "Too many connections") << c.what;
        else
            EXPECT_EQ(hello.mode, 3u) << c.what;
    }
}

TEST_F(TestServerTest, ServerAnswersAStrangerWithItsValueAndHangsUp)
{
    StartServer();
    Probe p(Port());
    const probe::Hello hello = p.Handshake(1, 0xDEADBEEF);
    // The reply holds the server's own value, not a copy of what the client sent.
    EXPECT_EQ(hello.echoed, Protocol::HandshakeValue);
    EXPECT_TRUE(p.ClosedByPeer());
}

TEST_F(TestServerTest, SslServerIsSignedByTheAuthorityItSends)
{
    StartServer(Protocol::Ssl);
    Probe p(Port());
    const probe::Hello hello = p.Handshake(1, Protocol::HandshakeValue, u"4", true);
    const TlsAuthority stranger;
    // A client that trusts another authority must reject the server's certificate.
    EXPECT_THROW(p.StartTls(stranger.CaPem().toStdString()), std::runtime_error);

    // The failed TLS start has spoiled the first connection, so a new one is needed. It does not
    // ask for the authority text and uses the one from the first handshake, which must therefore
    // fit both connections.
    Probe q(Port());
    q.Handshake(1, Protocol::HandshakeValue, u"4", false);
    q.StartTls(hello.caPem);
    Reader alive = q.Call(Body::Request(8));
    EXPECT_EQ(ReadHead(alive).result, 0) << "no authority text when the client has it";
}

TEST_F(TestServerTest, StopsWithIdleAndWaitingConnections)
{
    StartServer(Protocol::Ssl);
    auto idle = Open(Server());
    auto waiting = Open(Server());
    // The delay is a minute, so Stop has to break off the wait and not sit it out.
    Server().InjectFault(Fault::DelayReply(8, 60000));
    waiting->Send(Body::Request(8));
    // Without this, Stop could come before the server has read the request, and both connections
    // would merely be idle.
    ASSERT_TRUE(Server().WaitForFrames(1));
    EXPECT_EQ(Server().OpenConnections(), 2);
    Server().Stop();
    EXPECT_TRUE(idle->ClosedByPeer());
    EXPECT_TRUE(waiting->ClosedByPeer());
    EXPECT_EQ(Server().OpenConnections(), 0);
}

TEST_F(TestServerTest, LoginMustMatchTheTransport)
{
    StartServer(Protocol::Plain);
    // README.txt is already in the sample tree, so the handler fails inside the repository. The
    // client has to get a server error, and the connection must go on.
    Server().SetHandler(9001, [](RequestContext& ctx, Reply&) {
        ctx.repository.AddFile(QStringLiteral("$/Sample/README.txt"), "again");
    });
    auto p = Open(Server());
    const std::string key = AdminKey;
    Reader blowfishLogin
        = p->Call(Body::Request(48)
                      .str(u"admin")
                      .str(u"127.0.0.1")
                      .i32(1)
                      .i32(10)
                      .raw(probe::BlowfishLE(key, probe::Bytes(10, 'a'), true))
                      .raw(probe::BlowfishLE(key, probe::Bytes(key.begin(), key.end()), true)));
    EXPECT_EQ(ReadHead(blowfishLogin).result, results::WrongLoginKind);
    Reader failing = p->Call(Body::Request(9001));
    EXPECT_EQ(ReadHead(failing).result, results::ServerError);
    Reader plain = Login(*p, Protocol::Plain, u"admin", u"admin");
    EXPECT_EQ(ReadHead(plain).result, 0) << "the stream was not re-keyed";
}

TEST_F(TestServerTest, OversizedHandshakeTextClosesTheConnection)
{
    StartServer();
    Probe p(Port());
    p.SendRaw(Body().i32(int32_t(Protocol::HandshakeValue)).bytes);
    // The server answers the value before it reads any text, so the client takes that answer
    // first.
    p.ReceiveRaw(4);
    // Announces a text of 2147483632 bytes and sends none of it. The server has to close on the
    // length alone; waiting for the text would hang.
    p.SendRaw(Body().i32(0x7FFFFFF0).bytes);
    EXPECT_TRUE(p.ClosedByPeer());
}

TEST_F(TestServerTest, EveryReplyCarriesTheFileTypeTheServerKeeps)
{
    StartServer();
    // The NUL is at index 8192, the first byte after the 8 KiB that are looked at, so the file
    // still counts as text.
    QByteArray lateNul(8192, 'x');
    lateNul.append('\0');
    Server().EditRepository([&](Repository& repo) {
        // The explicit length keeps the bytes from the NUL on; without it the array would end
        // after "GIF89a" and hold no NUL.
        repo.AddFile(QStringLiteral("$/Docs/picture.bin"), QByteArray("GIF89a\0\1", 8));
        repo.AddFile(QStringLiteral("$/Docs/long.txt"), lateNul);
    });
    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);
    auto types = [&] {
        Reader listing = List(*p, u"$/Docs", false);
        EXPECT_EQ(ReadHead(listing).result, 0);
        listing.raw(16);
        std::vector<std::string> out;
        // The first entry is the project itself, which is why Docs is among the results.
        for (const Entry& e : ReadEntries(listing, true))
            out.push_back(e.name + "=" + std::to_string(e.fileType));
        return out;
    };
    EXPECT_THAT(types(), ::testing::ElementsAre("Docs=0", "guide.txt=1", "long.txt=1", "picture.bin=0"))
        << "an import types a file text unless its first 8 KiB hold a NUL; a project is no text";

    Body setType = Body::Request(82);
    // The 0 after the item sets the type to Binary, the same number the listing shows.
    Reader set = p->Call(probe::Ref(setType, u"$/Docs/guide.txt").i32(0));
    ASSERT_EQ(ReadHead(set).result, 0);
    EXPECT_THAT(types(), ::testing::Contains("guide.txt=0")) << "Set File Type changes what the listing says";
    Body general = Body::Request(18);
    Reader properties = p->Call(probe::Ref(general, u"$/Docs/guide.txt"));
    ASSERT_EQ(ReadHead(properties).result, 0);
    EXPECT_EQ(properties.i32(), 0) << "Properties shows the same type";
    Reader details = p->Call(Body::Request(88).i32(1).str(u"$/Docs/picture.bin").i64(0).i64(0));
    ASSERT_EQ(ReadHead(details).result, 0);
    // Three fields come before the file type.
    details.i64();
    details.i64();
    details.str();
    EXPECT_EQ(details.i32(), 0) << "version details of a Binary file";
}

TEST_F(TestServerTest, EveryChangeBelowAProjectGivesItAndItsParentsAVersion)
{
    StartServer();
    // The versions are taken before the check-in and compared by difference, so the test does not
    // depend on how many changes built the sample.
    const uint64_t rootBefore = LatestVersion(Server(), QStringLiteral("$/"));
    const uint64_t sampleBefore = LatestVersion(Server(), QStringLiteral("$/Sample"));
    const uint64_t srcBefore = LatestVersion(Server(), QStringLiteral("$/Sample/src"));
    const uint64_t docsBefore = LatestVersion(Server(), QStringLiteral("$/Docs"));
    Server().EditRepository([&](Repository& repo) {
        repo.CheckIn(repo.FindPath(QStringLiteral("$/Sample/src/util.h"))->id, "#pragma once\r\n// v2\r\n",
            QStringLiteral("admin"));
    });
    EXPECT_EQ(LatestVersion(Server(), QStringLiteral("$/Sample/src")), srcBefore + 1);
    EXPECT_EQ(LatestVersion(Server(), QStringLiteral("$/Sample")), sampleBefore + 1);
    EXPECT_EQ(LatestVersion(Server(), QStringLiteral("$/")), rootBefore + 1);
    EXPECT_EQ(LatestVersion(Server(), QStringLiteral("$/Docs")), docsBefore) << "not above the change";

    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);
    Reader before = ListAt(*p, u"$/Sample", sampleBefore);
    ASSERT_EQ(ReadHead(before).result, 0);
    // A listing at a version starts with the project's path, which has to be skipped before the
    // entries.
    before.str();
    EXPECT_THAT(Files(ReadEntries(before, false)),
        ::testing::ElementsAre("README.txt@1", "src/main.cpp@1", "src/util.h@1"));
    // One version of Sample later, util.h is at 2 and the two other files have not moved, so the
    // project's version selects the right version of each file below it.
    Reader after = ListAt(*p, u"$/Sample", sampleBefore + 1);
    ASSERT_EQ(ReadHead(after).result, 0);
    after.str();
    EXPECT_THAT(Files(ReadEntries(after, false)),
        ::testing::ElementsAre("README.txt@1", "src/main.cpp@1", "src/util.h@2"));
}

TEST_F(TestServerTest, ALabelOnTheRootHoldsEveryLevelBelowAsItWasLabelled)
{
    StartServer();
    uint64_t deep = 0, top = 0;
    Server().EditRepository([&](Repository& repo) {
        top = repo.AddFile(QStringLiteral("$/A/top.txt"), "top 1\n");
        repo.AddFile(QStringLiteral("$/A/B/middle.txt"), "middle 1\n");
        deep = repo.AddFile(QStringLiteral("$/A/B/C/deep.txt"), "deep 1\n");
        // deep.txt is at version 2 when the label is set, so a list that simply took first or
        // latest versions would show up below.
        repo.CheckIn(deep, "deep 2\n", QStringLiteral("admin"));
    });
    auto p = Open(Server());
    LoginAndSelect(*p, Protocol::Plain);
    Body label = Body::Request(105).str(u"Three levels").str(u"").i32(1);
    // Ref writes into the request it is given, so label itself is sent afterwards and the returned
    // value is not needed.
    probe::Ref(label, u"$/").i64(0).i32(0).i64(0);
    Reader labelled = p->Call(label);
    ASSERT_EQ(ReadHead(labelled).result, 0);
    // The reply has two heads in a row, and both must report success.
    ASSERT_EQ(ReadHead(labelled).result, 0);
    // Every kind of later change the label has to be immune to: a check-in on the deepest and the
    // highest level, a new file and a deletion.
    Server().EditRepository([&](Repository& repo) {
        repo.CheckIn(deep, "deep 3\n", QStringLiteral("admin"));
        repo.CheckIn(top, "top 2\n", QStringLiteral("admin"));
        repo.AddFile(QStringLiteral("$/A/B/C/later.txt"), "later\n");
        repo.Delete(repo.FindPath(QStringLiteral("$/A/B/middle.txt"))->id, QStringLiteral("admin"));
    });

    Body labels = Body::Request(100);
    Reader list = p->Call(probe::Ref(labels, u"$/"));
    ASSERT_EQ(ReadHead(list).result, 0);
    ASSERT_EQ(list.i32(), 1);
    const uint64_t labelId = list.i64();
    // The list is asked for by the label's id and the item it was set on, here the root.
    Reader byLabel = p->Call(Body::Request(101).i64(labelId).i64(Repository::RootId));
    ASSERT_EQ(ReadHead(byLabel).result, 0);
    EXPECT_EQ(Narrow(byLabel.str()), "Three levels");
    const std::vector<Entry> tree = ReadEntries(byLabel, false);
    EXPECT_EQ(byLabel.at, byLabel.bytes.size()) << "no check-out fields in a label's list";
    const std::vector<std::string> files = Files(tree);
    // The root also holds the sample files, so the list has more than these three. Despite the
    // later changes, middle.txt is there and deep.txt is at 2.
    EXPECT_THAT(files, ::testing::IsSupersetOf({"A/top.txt@1", "A/B/middle.txt@1", "A/B/C/deep.txt@2"}));
    EXPECT_THAT(files, ::testing::Not(::testing::Contains(::testing::HasSubstr("later.txt"))));
    // Stops the test if the project is missing, because the next line uses the pointer.
    ASSERT_NE(Walk(tree, "A/B/C"), nullptr);
    EXPECT_EQ(Walk(tree, "A/B/C")->firstProject, 0) << "the deepest level is listed, with nothing below";

    Reader now = List(*p, u"$/A", true);
    ASSERT_EQ(ReadHead(now).result, 0);
    now.raw(16);
    // The paths are relative to A. The two check-ins give 2 and 3, later.txt has appeared and
    // middle.txt is gone.
    EXPECT_THAT(Files(ReadEntries(now, true)),
        ::testing::ElementsAre("top.txt@2", "B/C/deep.txt@3", "B/C/later.txt@1"))
        << "the latest listing has moved on";
}
