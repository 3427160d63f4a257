/*
 * Starts the test server program as a child process and talks to it over loopback through the
 * probe client, to check what its command-line arguments do. The serving tests start a
 * ServerProcess, which holds the port the program announced, and then connect to that port. The
 * folder tests write their files before the program starts, then log in, select "Sample" and
 * compare listings, fetched bodies or warnings with what was written. AdminSession wraps that
 * login for the tests that also fetch bodies, and ListNames unpacks a listing reply. Readiness has
 * to be asserted before the port is used, and the warnings are read after the program has ended,
 * when they are complete.
 */
#include "probe_client.h"
#include "probe_reply.h"

#include "connection/protocol_constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using probe::Body;
using probe::Probe;
using probe::Reader;
using probe::ReadHead;

namespace {

// The program under test, stopped with SIGTERM when the test ends.
class ServerProcess
{
public:
    // Started on a port the kernel picks (port 0), read back from the line the program prints.
    explicit ServerProcess(QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("0");
        process_.start(QStringLiteral(KEYSTEAD_TESTSERVER_EXE), args);
        // Each early return leaves ready_ false and port_ 0, so a failed start shows up in the
        // caller's assertion on Ready().
        if (!process_.waitForStarted(10000))
            return;
        const QByteArray prefix("Listening on 127.0.0.1:");
        // Output can arrive in pieces, so this waits until a whole line is buffered. It gives up
        // when ten seconds pass without new data or the program ends.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) { }
        const QByteArray line = process_.readLine();
        if (!line.startsWith(prefix))
            return;
        const QByteArray rest = line.mid(prefix.size());
        // The port stands between the prefix and the first comma: "40123, ..." gives 40123. toUInt
        // reports through ready_ whether the digits parsed.
        port_ = uint16_t(rest.left(rest.indexOf(',')).toUInt(&ready_));
        // Port 0 was the request for any free port, so it cannot be the answer.
        ready_ = ready_ && port_ != 0;
    }
    ~ServerProcess()
    {
        // After Terminate(), or when the start failed, nothing is running and no signal is sent.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
    }
    bool Ready() const { return ready_; }
    uint16_t Port() const { return port_; }
    // Sends SIGTERM and returns the exit code. A process killed by an unhandled signal would count
    // as CrashExit, so NormalExit shows that the program caught the signal and left by itself.
    int Terminate()
    {
        process_.terminate();
        EXPECT_TRUE(process_.waitForFinished(10000));
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        return process_.exitCode();
    }
    // What the program wrote to its error output so far (all of it once it has ended).
    QString ErrorOutput() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
    bool ready_ = false;
    uint16_t port_ = 0;
};

// Collects the item names of a command 20 reply. The reader must already be past the result and
// its message. The fields carry no tags, so each skip below has to match the row layout exactly,
// or later names are read from the wrong place.
std::vector<std::string> ListNames(Reader& r)
{
    std::vector<std::string> names;
    r.raw(16);
    // A count of zero gives an empty list.
    for (int n = r.i32(); n > 0; --n) {
        r.i64();
        r.i32();
        names.push_back(QString::fromStdU16String(r.str()).toStdString());
        // Strings vary in length and have to be read one by one; the fixed fields between them are
        // skipped as blocks, 20 bytes here and 68 after the next string.
        r.raw(8 + 8 + 4);
        r.str();
        r.raw(4 + 16 + 16 + 8 + 16 + 8);
        r.str();
        r.str();
        r.str();
        r.raw(12);
    }
    return names;
}

} // namespace

TEST(TestServerProgram, ServesTheSampleInBlowfishModeAndStopsOnSigterm)
{
    ServerProcess server({QStringLiteral("--sample"), QStringLiteral("--mode"), QStringLiteral("blowfish")});
    ASSERT_TRUE(server.Ready());

    Probe p(server.Port());
    const probe::Hello hello = p.Handshake(1, Protocol::HandshakeValue);
    ASSERT_EQ(hello.mode, 1u);
    // Messages are encrypted from here on, the login included, so the default key has to be set
    // before the first request.
    p.SetKey(std::string(Protocol::DefaultTransportKey, Protocol::TransportKeyLength));
    const std::string key = "AliceSampleKey02";
    const std::u16string password = u"wonderland";
    probe::Bytes pw;
    // The password travels as UTF-16 with the low byte first: 'w' becomes 77 00 in hex, and the
    // ten letters make 20 bytes.
    for (char16_t c : password) {
        pw.push_back(uint8_t(c));
        pw.push_back(uint8_t(c >> 8));
    }
    // The size sent is that of the plain password, 20 bytes, which is no multiple of Blowfish's
    // 8-byte block. The user's key encrypts both the password and the key itself.
    Reader login = p.Call(Body::Request(48)
                              .str(u"alice")
                              .str(u"127.0.0.1")
                              .i32(1)
                              .i32(int32_t(pw.size()))
                              .raw(probe::BlowfishLE(key, pw, true))
                              .raw(probe::BlowfishLE(key, probe::Bytes(key.begin(), key.end()), true)));
    ASSERT_EQ(login.i32(), 0);
    // The login reply still came under the transport key, so the switch has to wait until it has
    // been read. The next request then shows that both ends changed keys.
    p.SetKey(key);
    Reader alive = p.Call(Body::Request(8));
    EXPECT_EQ(alive.i32(), 0);

    // The probe is still connected when the signal is sent, so this also covers stopping with an
    // open session.
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_TRUE(p.ClosedByPeer());
}

TEST(TestServerProgram, ServesALocalFolderWithoutFollowingLinks)
{
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("docs"));
    QFile file(data.filePath(QStringLiteral("docs/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alpha\n");
    file.close();
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // One link to a file and one to a folder, both leading out of the served tree; neither may
    // show up in the listing.
    ASSERT_TRUE(QFile::link(secret.fileName(), data.filePath(QStringLiteral("docs/link.txt"))));
    ASSERT_TRUE(QFile::link(outside.path(), data.filePath(QStringLiteral("elsewhere"))));

    ServerProcess server({QStringLiteral("--data"), data.path()});
    ASSERT_TRUE(server.Ready());
    Probe p(server.Port());
    // Without --mode the program talks in mode 0, so no key is set.
    ASSERT_EQ(p.Handshake(1, Protocol::HandshakeValue).mode, 0u);
    ASSERT_EQ(p.Call(Body::Request(2).str(u"admin").str(u"admin")).i32(), 0);
    ASSERT_EQ(p.Call(Body::Request(521).str(u"Sample").i32(1)).i32(), 0);
    Reader root = p.Call(Body::Request(20).str(u"$/").i64(0).i32(0).i32(1).i32(0));
    ASSERT_EQ(root.i32(), 0);
    root.str();
    // The exact comparison covers the order too: the root comes first, then the folder, then the
    // file in it. link.txt and elsewhere are absent.
    EXPECT_EQ(ListNames(root), (std::vector<std::string> {"$/", "docs", "a.txt"}));
}

// Names that differ only in case are one item to the repository: the later twin of a file, or of a
// folder with everything in it, is skipped with a warning naming both, and the rest is served.
TEST(TestServerProgram, ServesATreeWhoseNamesDifferOnlyInCase)
{
    QTemporaryDir data;
    // Creates the parent folders and writes the path itself as the content. The file is closed,
    // and so flushed, when the lambda returns.
    const auto write = [&](const char* path) {
        QFileInfo info(data.filePath(QString::fromLatin1(path)));
        QDir().mkpath(info.path());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path);
    };
    for (const char* path : {"inc/a.h", "inc/A.h", "Docs/x.txt", "docs/y.txt", "docs/z.txt"})
        write(path);

    ServerProcess server({QStringLiteral("--data"), data.path()});
    ASSERT_TRUE(server.Ready());
    Probe p(server.Port());
    ASSERT_EQ(p.Handshake(1, Protocol::HandshakeValue).mode, 0u);
    ASSERT_EQ(p.Call(Body::Request(2).str(u"admin").str(u"admin")).i32(), 0);
    ASSERT_EQ(p.Call(Body::Request(521).str(u"Sample").i32(1)).i32(), 0);
    Reader root = p.Call(Body::Request(20).str(u"$/").i64(0).i32(0).i32(1).i32(0));
    ASSERT_EQ(root.i32(), 0);
    root.str();
    QStringList names;
    // Either twin may be the one that is kept, so the names are compared in lower case.
    for (const std::string& name : ListNames(root))
        names << QString::fromStdString(name).toLower();
    names.sort();
    // The count depends on which folder twin is kept. With Docs it is $/, inc, a.h, Docs and
    // x.txt, five names; with docs, y.txt and z.txt take the place of x.txt and make six.
    EXPECT_TRUE(names.size() == 5 || names.size() == 6) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("a.h")) && names.contains(QStringLiteral("inc"))
        && names.contains(QStringLiteral("docs")));
    EXPECT_EQ(server.Terminate(), 0);

    const QStringList warnings = server.ErrorOutput().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(warnings.size(), 2) << server.ErrorOutput().toStdString();
    const QString files = warnings.filter(QStringLiteral(".h")).value(0);
    EXPECT_TRUE(files.contains(data.filePath(QStringLiteral("inc/a.h")))
        && files.contains(data.filePath(QStringLiteral("inc/A.h"))))
        << files.toStdString();
    // "ocs" matches both spellings, and value(0) gives an empty string when no warning matches, so
    // the checks below fail instead of reading past the list.
    const QString folders = warnings.filter(QStringLiteral("ocs")).value(0);
    // The character after the path tells the folder itself from a file in it: "Docs/x.txt" alone
    // would not satisfy the check.
    for (const QString& folder :
        {data.filePath(QStringLiteral("Docs")), data.filePath(QStringLiteral("docs"))})
        EXPECT_TRUE(folders.contains(folder + u':') || folders.contains(folder + u','))
            << folders.toStdString() << " names " << folder.toStdString();
}

// A session of the admin user on the program's repository: the main connection, logged in, with the
// repository selected, and the login id that transfer requests name.
struct AdminSession
{
    // A refused step returns early with ready still false, so callers assert ready before they use
    // the session. In the initialisers "port" is the parameter, so main does not depend on the
    // member that is set after it.
    explicit AdminSession(uint16_t port)
        : main(port)
        , port(port)
    {
        if (main.Handshake(Protocol::MainConnection, Protocol::HandshakeValue).mode != Protocol::Plain)
            return;
        Reader login = main.Call(Body::Request(2).str(u"admin").str(u"admin"));
        if (ReadHead(login).result != 0)
            return;
        // Three fields of 4, 2 and 4 bytes stand before the login id.
        login.i32();
        login.i16();
        login.i32();
        loginId = login.i32();
        Reader select = main.Call(Body::Request(521).str(u"Sample").i32(1));
        ready = ReadHead(select).result == 0;
    }

    // One file's body fetched over a transfer connection, as the client gets a file.
    probe::Bytes Fetch(const std::u16string& path)
    {
        // Asks for one file by path; the second i64 is the version, 0 for the latest. The reply
        // names the offered body, and that name, not the path, is what command 81 takes.
        Reader offer = main.Call(Body::Request(35).i32(loginId).i32(1).str(path).i64(0).i64(0).i32(0));
        EXPECT_EQ(ReadHead(offer).result, 0);
        const std::u16string name = offer.str();
        Probe transfer(port);
        transfer.Handshake(Protocol::TransferConnection, Protocol::HandshakeValue, u"4", false);
        // The transfer connection has not logged in, so the request itself carries the user and
        // the login id from the main connection.
        transfer.Send(Body::Request(81).i32(0).i32(0).str(u"admin").i32(loginId).i32(1).i32(0).str(name));
        Reader first {transfer.Receive().body};
        // The first message starts with the size of the whole body; the messages after it hold
        // nothing but body bytes.
        const uint64_t size = first.i64();
        probe::Bytes body = first.raw(first.bytes.size() - first.at);
        while (body.size() < size) {
            const probe::Bytes more = transfer.Receive().body;
            body.insert(body.end(), more.begin(), more.end());
        }
        // Closes the get on the main connection. No reply follows, so waiting for one here would
        // hang or take the answer to a later request.
        main.Send(Body().i32(0));
        return body;
    }

    Probe main;
    uint16_t port;
    bool ready = false;
    int32_t loginId = 0;
};

TEST(TestServerProgram, ServesAFolderTreeAsProjectsWhoseFilesAGetFetches)
{
    QTemporaryDir data;
    QByteArray text;
    for (int line = 0; text.size() < 20000; ++line)
        text += "line " + QByteArray::number(line) + " of a text\n";
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("docs/guide")));
    QStringList names {QStringLiteral("top.txt"), QStringLiteral("docs/guide/b.txt")};
    // Enough files that the listing's reply is long enough to be compressed.
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("docs/n%1.txt").arg(i);
    for (const QString& name : names) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    struct Case
    {
        QStringList extraArgs;
        bool compressed;
    };
    for (const Case& c : {Case {{}, true}, Case {{QStringLiteral("--no-compression")}, false}}) {
        SCOPED_TRACE(c.extraArgs.join(QLatin1Char(' ')).toStdString());
        ServerProcess server(QStringList {QStringLiteral("--data"), data.path()} + c.extraArgs);
        ASSERT_TRUE(server.Ready());
        AdminSession session(server.Port());
        ASSERT_TRUE(session.ready);

        // Sent and received by hand, because the compressed flag sits on the frame, outside the
        // body.
        session.main.Send(Body::Request(20).str(u"$/docs").i64(0).i32(0).i32(1).i32(0));
        const probe::Frame reply = session.main.Receive();
        EXPECT_EQ(reply.compressed != 0, c.compressed);
        Reader listing {reply.body};
        ASSERT_EQ(listing.i32(), 0);
        listing.str();
        const std::vector<std::string> listed = ListNames(listing);
        // Fifteen is docs itself, guide, b.txt and the twelve numbered files; top.txt lies outside
        // docs.
        EXPECT_EQ(listed.size(), 15u);
        EXPECT_NE(std::find(listed.begin(), listed.end(), "guide"), listed.end());
        EXPECT_NE(std::find(listed.begin(), listed.end(), "b.txt"), listed.end());

        EXPECT_EQ(session.Fetch(u"$/docs/guide/b.txt"), probe::Bytes(text.begin(), text.end()));
        EXPECT_EQ(server.Terminate(), 0);
    }
}

TEST(TestServerProgram, RefusesBadArguments)
{
    // No arguments at all, and a mode the program does not know. If it served instead of refusing,
    // waitForFinished would time out.
    for (const QStringList& args : {QStringList {},
             QStringList {QStringLiteral("--sample"), QStringLiteral("--mode"), QStringLiteral("rot13")}}) {
        QProcess p;
        p.start(QStringLiteral(KEYSTEAD_TESTSERVER_EXE), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(TestServerProgram, ServesAFolderNamedRelativeToTheCurrentFolderAndWritesKeyFiles)
{
    QTemporaryDir top;
    ASSERT_TRUE(QDir(top.path()).mkpath(QStringLiteral("data/docs")));
    QFile file(top.filePath(QStringLiteral("data/docs/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alpha\n");
    file.close();

    // The child inherits the current folder when it starts, so the change has to surround the
    // constructor. The setting belongs to the whole test process and is put back for the tests
    // that follow.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(top.path()));
    ServerProcess server({QStringLiteral("--data"), QStringLiteral("data"),
        QStringLiteral("--write-key-files"), QStringLiteral("keys")});
    QDir::setCurrent(previous);
    ASSERT_TRUE(server.Ready());

    AdminSession session(server.Port());
    ASSERT_TRUE(session.ready);
    EXPECT_EQ(session.Fetch(u"$/docs/a.txt"), probe::Bytes({'a', 'l', 'p', 'h', 'a', '\n'}));
    for (const char* user : {"admin", "alice", "expired"})
        EXPECT_TRUE(QFileInfo::exists(top.filePath(QStringLiteral("keys/%1.sek").arg(QLatin1String(user)))))
            << user;
}

// The version trees follow the repository's case rule as --data does: a twin in another case, and a
// file beside a folder of its name in another case, are skipped with a warning each, and the rest is
// served with its versions.
TEST(TestServerProgram, ServesVersionTreesWhoseNamesDifferOnlyInCase)
{
    QTemporaryDir versions;
    const auto write = [&](const char* path, const QByteArray& body) {
        QFileInfo info(versions.filePath(QString::fromLatin1(path)));
        QDir().mkpath(info.path());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    };
    for (const char* path : {"1/inc/a.h", "1/inc/A.h", "1/notes", "1/Notes/x.txt"})
        write(path, path);
    write("1/guide.txt", "one\n");
    write("2/guide.txt", "two\n");

    ServerProcess server({QStringLiteral("--sample"), QStringLiteral("--versions"), versions.path()});
    ASSERT_TRUE(server.Ready()) << server.ErrorOutput().toStdString();
    AdminSession session(server.Port());
    ASSERT_TRUE(session.ready);
    // guide.txt is in both version trees, and a get of the latest version returns the body from
    // folder 2.
    EXPECT_EQ(session.Fetch(u"$/guide.txt"), probe::Bytes({'t', 'w', 'o', '\n'}));
    Reader inc = session.main.Call(Body::Request(20).str(u"$/inc").i64(0).i32(0).i32(1).i32(0));
    ASSERT_EQ(inc.i32(), 0);
    inc.str();
    EXPECT_EQ(ListNames(inc).size(), 2u) << "the project and one of the twins";
    EXPECT_EQ(server.Terminate(), 0);

    const QStringList warnings = server.ErrorOutput().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(warnings.size(), 2) << server.ErrorOutput().toStdString();
    const QString files = warnings.filter(QStringLiteral(".h")).value(0);
    EXPECT_TRUE(files.contains(versions.filePath(QStringLiteral("1/inc/a.h")))
        && files.contains(versions.filePath(QStringLiteral("1/inc/A.h"))))
        << files.toStdString();
    // "otes" finds the warning for the file notes and the folder Notes, whichever of them was
    // kept.
    const QString notes = warnings.filter(QStringLiteral("otes")).value(0);
    EXPECT_TRUE(notes.contains(versions.filePath(QStringLiteral("1/notes")))
        && notes.contains(versions.filePath(QStringLiteral("1/Notes"))))
        << notes.toStdString();
}
