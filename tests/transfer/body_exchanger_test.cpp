/*
 * Runs the client's body exchange against a scripted server over a connected socket pair. The
 * server's half runs on a std::async thread while the test thread makes the client's call, since
 * each side waits for the other's messages. A delta round goes opening bool, digest, delta,
 * verdict, where the side holding the old version sends the digest and the verdict and the other
 * computes the delta. What ServerPeer records is not locked, so it is read only after the future
 * has been waited for. Checks on the temp folder show that the exchange leaves no working files
 * behind, on success or failure.
 */
#include "transfer/body_exchanger.h"
#include "transfer_pair.h"

#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/zip_container.h"
#include "tests/transfer/inflate_hook.h"
#include "transfer/delta_digest_file.h"
#include "transfer/delta_engine.h"
#include "transfer/scoped_temp_file.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The server's side of the body exchange, written from the message order alone: bodies go through the
// plain streamer, archives through the zip container, deltas through the delta engine.
class ServerPeer
{
public:
    // The flag must equal the zip value of the client's call, because no message sent by this
    // class says whether a body is an archive.
    ServerPeer(TransferPair& pair, QString folder, int zipFlag)
        : m_pair(pair)
        , m_folder(std::move(folder))
        , m_zip(zipFlag)
    { }

    // A failed ASSERT leaves only this method, as in the other void helpers here: the caller goes
    // on with its next step.
    void SendBools(std::initializer_list<bool> values)
    {
        m_pair.serverEnd.send.Reset();
        for (const bool value : values)
            m_pair.serverEnd.send.WriteBool(value);
        ASSERT_EQ(m_pair.serverEnd.send.FinishAndSendMessage(m_pair.server), TransportResult::Completed);
    }

    // Returns as many values as the message holds, at four bytes each: an opening gives one, a
    // verdict of eight bytes gives two. A failed receive gives an empty vector, which callers use
    // to notice that the client has gone.
    std::vector<bool> ReceiveBools()
    {
        std::vector<bool> values;
        if (m_pair.serverEnd.read.ReceiveMessage(m_pair.server) != TransportResult::Completed)
            return values;
        while (m_pair.serverEnd.read.GetRemaining() >= 4)
            values.push_back(m_pair.serverEnd.read.ReadBool());
        return values;
    }

    void SendBody(const QString& path) { ASSERT_EQ(TrySendBody(path), 0); }

    // Sends the body where the client may rightly close the connection before it has all arrived;
    // the send's result.
    int TrySendBody(const QString& path)
    {
        // With zip on, an archive made in the server folder travels instead of the file itself.
        // The result is that of the stream, 0 for success.
        QString source = path;
        if (m_zip == 1) {
            source = Scratch(QStringLiteral("outgoing.zip"));
            Archiver().ZipFile(path, source);
        }
        CFileStreamer streamer;
        int cleared = 0;
        uint64_t sent = 0;
        QString text;
        return streamer.SendFile(source, m_pair.server, m_pair.serverEnd.send, cleared, sent, text);
    }

    bool ReceiveBody(const QString& path)
    {
        // An archive is received under a scratch name and then unpacked to path, so callers get
        // the plain bytes at path in both modes.
        const QString target = m_zip == 1 ? Scratch(QStringLiteral("incoming.zip")) : path;
        CFileStreamer streamer;
        int cleared = 0;
        uint64_t received = 0;
        QString text;
        if (streamer.ReceiveFile(target, m_pair.server, m_pair.serverEnd.read, received, cleared, text) != 0)
            return false;
        if (m_zip == 1)
            Archiver().UnzipFile(target, path);
        return true;
    }

    // The server's half of a delta receive by the client, with newPath the current version. corrupt
    // damages the first literal byte of each delta, so the client's rebuild does not match.
    void ServeDeltaReceive(const QString& newPath, int corruptRounds = 0)
    {
        // One pass is one round, and the client decides how many there are. A verdict of {true,
        // ...} ends the exchange, {false, true} starts another round with a new opening bool, and
        // {false, false} asks for the whole file, which follows directly without a new opening.
        for (int round = 0;; ++round) {
            const std::vector<bool> hasBasis = ReceiveBools();
            // Also ends the loop when the client has closed the connection, since ReceiveBools
            // then returns nothing.
            ASSERT_EQ(hasBasis.size(), 1u);
            opening.push_back(hasBasis[0]);
            if (!hasBasis[0]) {
                SendBody(newPath);
                return;
            }
            const QString digestPath = Scratch(QStringLiteral("digest"));
            ASSERT_TRUE(ReceiveBody(digestPath));
            const CDeltaDigest digest = ReadDeltaDigestFile(digestPath);
            digests.push_back(digest);
            const QString deltaPath = Scratch(QStringLiteral("delta"));
            CDeltaEngine().ComputeDelta(newPath, digest, deltaPath);
            // Rounds count from 0, so corruptRounds = 3 damages the deltas of rounds 0, 1 and 2
            // and would leave a fourth intact.
            if (round < corruptRounds)
                CorruptFirstLiteral(deltaPath);
            SendBody(deltaPath);
            const std::vector<bool> verdict = ReceiveBools();
            verdicts.push_back(verdict);
            ASSERT_EQ(verdict.size(), 2u);
            if (verdict[0])
                return;
            if (!verdict[1]) {
                SendBody(newPath);
                return;
            }
        }
    }

    // The server's half of a delta send by the client, with oldPath its previous version. answers are
    // the verdicts to give in turn after rebuilding; the rebuilt file goes to rebuiltPath.
    void ServeDeltaSend(
        const QString& oldPath, const QString& rebuiltPath, std::vector<std::vector<bool>> answers)
    {
        // Each answer is one full round: opening bool, digest, delta in, verdict out. An accepting
        // answer may be just {true}, but a refusing one needs its second value, which is read
        // below to choose between another round and the whole file.
        for (const std::vector<bool>& answer : answers) {
            SendBools({true});
            CDeltaDigest digest;
            CDeltaEngine().ComputeDigest(oldPath, digest);
            const QString digestPath = Scratch(QStringLiteral("digest"));
            WriteDeltaDigestFile(digestPath, digest);
            SendBody(digestPath);
            const QString deltaPath = Scratch(QStringLiteral("delta"));
            ASSERT_TRUE(ReceiveBody(deltaPath));
            bool matched = false;
            CDeltaEngine().Reconstruct(
                oldPath, rebuiltPath, deltaPath, Scratch(QStringLiteral("out")), matched);
            // The real result is recorded apart from the answer given, so a test can have a
            // correct rebuild refused and still see that the client's delta was right.
            rebuildsMatched.push_back(matched);
            m_pair.serverEnd.send.Reset();
            for (const bool value : answer)
                m_pair.serverEnd.send.WriteBool(value);
            ASSERT_EQ(m_pair.serverEnd.send.FinishAndSendMessage(m_pair.server), TransportResult::Completed);
            if (answer[0])
                return;
            if (!answer[1]) {
                // The whole file overwrites the refused rebuild, so rebuiltPath holds the final
                // version whichever way the exchange ended.
                ASSERT_TRUE(ReceiveBody(rebuiltPath));
                return;
            }
        }
    }

    // The client's opening bool of each round, true when it has a basis to build on.
    std::vector<bool> opening;
    std::vector<CDeltaDigest> digests;
    // The verdicts as the client sent them: rebuild matched, then try again.
    std::vector<std::vector<bool>> verdicts;
    std::vector<bool> rebuildsMatched;

private:
    QString Scratch(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    static CZipArchiver& Archiver()
    {
        // Server halves run on threads of their own, and this gives each thread its own archiver,
        // kept between calls. The cancel source set on it always says no, so a cancel meant for
        // the client never stops the server's packing.
        static thread_local CZipArchiver archiver;
        archiver.SetCancelSource([] { return false; });
        return archiver;
    }

    static void CorruptFirstLiteral(const QString& deltaPath)
    {
        QFile file(deltaPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The first instruction is a little-endian word at bytes 4 and 5. A clear top bit means a
        // run of literal bytes, the first of them at byte 6: bytes 10 00 (hex) give 0x0010, a
        // literal run. With the top bit set there would be no literal here to damage.
        const uint16_t first = uint16_t(uint8_t(bytes[4])) | uint16_t(uint8_t(bytes[5])) << 8;
        ASSERT_EQ(first & 0x8000, 0) << "the test delta must begin with literal bytes";
        // XOR with a nonzero value changes the byte whatever it was, for example 0x41 into 0x1B,
        // while the delta keeps its length and structure. The client can therefore apply it and
        // finds the damage only when it checks the rebuilt file.
        bytes[6] = char(bytes[6] ^ 0x5A);
        // Reading left the position at the end; without the seek the bytes would be appended
        // instead of replaced.
        file.seek(0);
        file.write(bytes);
    }

    TransferPair& m_pair;
    QString m_folder;
    int m_zip;
};

// What one client call gave back: its result, message and byte counts, and the percentages in the
// order they were reported. The result starts at -1 so that it cannot be taken for success before
// a call has set it.
struct Outcome
{
    int rc = -1;
    QString text;
    uint64_t received = 0;
    uint64_t sent = 0;
    std::vector<int> progress;
};

class BodyExchangerTest : public TransferFilesTest
{
protected:
    void SetUp() override
    {
        TransferFilesTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(ServerFolder()));
    }

    QString ServerFolder() const { return PathOf(QStringLiteral("server")); }

    // Makes a new exchanger for every call, so no expected size or query carries over from one
    // receive to the next. By default the size is unlimited.
    Outcome Receive(TransferPair& pair, const QString& target, int zip, int delta, const QString& basis,
        uint64_t expected = CFileStreamer::NoSizeLimit, CFileStreamer::FreeSpaceQuery query = nullptr)
    {
        Outcome out;
        CBodyExchanger exchanger;
        exchanger.SetPercentReceiver([&](int p) { out.progress.push_back(p); });
        exchanger.SetExpectedSize(expected);
        // Without a query of the test's own, the exchanger keeps the one it has.
        if (query)
            exchanger.SetFreeSpaceQuery(std::move(query));
        out.rc = exchanger.ReceiveBody(target, pair.client, pair.clientEnd.read, pair.clientEnd.send,
            TempFolder(), out.received, out.sent, out.text, zip, delta, basis);
        return out;
    }

    Outcome Send(TransferPair& pair, const QString& source, int zip, int delta)
    {
        Outcome out;
        CBodyExchanger exchanger;
        exchanger.SetPercentReceiver([&](int p) { out.progress.push_back(p); });
        out.rc = exchanger.SendBody(source, pair.client, pair.clientEnd.read, pair.clientEnd.send,
            TempFolder(), out.received, out.sent, out.text, zip, delta);
        return out;
    }

    // A new version that keeps most of the old one: a changed run in the middle and a tail added.
    static QByteArray Edited(const QByteArray& old)
    {
        // Needs an old version longer than 100300 bytes. Swapping 300 bytes for 500 and adding
        // 7000 turns 400000 bytes into 407200, and everything after the swap moves by 200, so a
        // delta must find its copies away from block boundaries.
        QByteArray edited = old;
        edited.replace(100000, 300, Random(500, 99));
        edited.append(Random(7000, 98));
        return edited;
    }
};

// Temp names carry their tag and time, and 64 random bits instead of the process and thread ids, so
// that no one can plant a link under the next name in a shared temp folder.
TEST_F(BodyExchangerTest, TempPathsCarryTheTagTimeAndAnUnguessablePart)
{
    // One folder is given without a trailing slash and the other with it; both must lead to a path
    // with a single slash before the name.
    const QString first = CBodyExchanger::MakeTempPath(QStringLiteral("/tmp/kv"), QStringLiteral("ziprecv"));
    const QString second
        = CBodyExchanger::MakeTempPath(QStringLiteral("/tmp/kv/"), QStringLiteral("ziprecv"));
    const QRegularExpression shape(
        QStringLiteral("^/tmp/kv/~_~_~_(ziprecv|digest)kvFT(\\d{6})([0-9a-f]{16})B5V9T~_\\.tmp$"));
    const auto a = shape.match(first);
    const auto b = shape.match(second);
    ASSERT_TRUE(a.hasMatch()) << first.toStdString();
    ASSERT_TRUE(b.hasMatch()) << second.toStdString();
    // Only the random part is compared, since the time in two names made this close together may
    // well be the same.
    EXPECT_NE(a.captured(3), b.captured(3));
}

// A scoped temp file exists, private, from its construction, and is gone with its scope, also when
// the file layer held its body in memory.
TEST_F(BodyExchangerTest, ScopedTempFilesAreMadePrivateAndRemovedWithTheirScope)
{
    // A limit of 16 MiB leaves ample room to hold the 14-byte body in memory, so the end of the
    // scope has to drop a held body as well as the file on disk.
    SetMemoryBudgetLimit(uint64_t(16) << 20); // the fixture puts its own limit back
    QString path;
    {
        CScopedTempFile file(TempFolder(), QStringLiteral("digest"));
        path = file.Path();
        EXPECT_TRUE(path.startsWith(TempFolder() + QStringLiteral("/~_~_~_digestkvFT")));
        struct stat st
        { };
        // lstat does not follow links, so a link at this path would fail the regular-file check
        // instead of reporting its target.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        CLocalFile body;
        OpenLocalFile(path, CLocalFile::modeCreate | CLocalFile::modeWrite, body);
        body.Write("held in memory", 14);
        body.Close();
    }
    // Asks the program's file layer, which may hold a body in memory; the next line asks the disk.
    EXPECT_FALSE(CheckFileExistsNoThrow(path));
    EXPECT_FALSE(QFile::exists(path));
    // A missing temp folder is made; one that cannot be made is an error.
    {
        const CScopedTempFile made(PathOf(QStringLiteral("new/temp")), QStringLiteral("x"));
        EXPECT_TRUE(QFile::exists(made.Path()));
    }
    EXPECT_TRUE(QDir(PathOf(QStringLiteral("new/temp"))).isEmpty());
    // A regular file stands where a parent folder is needed, so the temp folder cannot be made.
    const QString blocker = Write(QStringLiteral("blocker"), "a file");
    EXPECT_THROW(CScopedTempFile(blocker + QStringLiteral("/temp"), QStringLiteral("x")), CKVException);
}

// A temp file replaced by a link between its making and its use: the receive into it fails, and the
// file the link points to stays as it was, whether the file layer wrote the body to disk at once or
// held it in memory first.
TEST_F(BodyExchangerTest, ALinkPutInPlaceOfATempFileIsNeverWrittenThrough)
{
    const QString victim = Write(QStringLiteral("victim"), "keep me");
    const QString body = Write(QStringLiteral("server/body"), Random(200000, 31));
    // A budget of 0 leaves no room for holding the body in memory. One of 64 KiB is 65536 bytes,
    // less than the 200000 of the body, so it is outgrown on the way.
    for (const uint64_t budget : {uint64_t(0), uint64_t(64) << 10}) {
        SCOPED_TRACE(budget);
        SetMemoryBudgetLimit(budget); // the fixture puts its own limit back
        CScopedTempFile temp(TempFolder(), QStringLiteral("getfile"));
        // symlink fails when the name is taken, so the real temp file has to go first.
        ASSERT_TRUE(QFile::remove(temp.Path()));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(temp.Path()).constData()), 0);
        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), 0);
        // The client stops at the link and closes the connection, whatever of the body has arrived.
        auto serving = std::async(std::launch::async, [&] { server.TrySendBody(body); });
        const Outcome got = Receive(pair, temp.Path(), 0, 0, QString());
        // Closing before waiting matters: a server still sending gets an error instead of blocking
        // on a client that no longer reads. Its result is not checked, as it depends on how much
        // had gone out by then.
        pair.client.Close();
        serving.wait();
        EXPECT_NE(got.rc, 0);
        EXPECT_EQ(Read(victim), "keep me");
    }
}

// Zipped package bodies are received and unpacked in memory, into blocks kept from one package to
// the next: a second body of no larger size lands in the same blocks, and no temp file is made.
TEST_F(BodyExchangerTest, ZippedBodiesUnpackInMemoryIntoBlocksKeptBetweenPackages)
{
    const QByteArray first = Random(300000, 41);
    const QByteArray second = Random(200000, 42);
    const QString firstAtServer = Write(QStringLiteral("server/first"), first);
    const QString secondAtServer = Write(QStringLiteral("server/second"), second);
    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 1);
    // Both bodies go out from one task in this order, the second without waiting for the client,
    // so the receives below must take them in the same order.
    auto serving = std::async(std::launch::async, [&] {
        server.SendBody(firstAtServer);
        server.SendBody(secondAtServer);
    });
    QByteArray archive;
    QByteArray expanded;
    uint64_t received = 0;
    QString text;
    CBodyExchanger exchanger;
    std::vector<int> progress;
    exchanger.SetPercentReceiver([&](int p) { progress.push_back(p); });
    // The size is that of the unpacked file. Random bytes hardly shrink, so the archive itself may
    // be longer than this and must still be accepted.
    exchanger.SetExpectedSize(uint64_t(first.size()));
    ASSERT_EQ(
        exchanger.ReceiveZippedBytes(archive, expanded, pair.client, pair.clientEnd.read, received, text), 0)
        << text.toStdString();
    EXPECT_TRUE(expanded == first);
    EXPECT_EQ(progress.back(), 100);
    // Only the addresses are kept, to be compared after the second receive. constData never makes
    // a QByteArray detach, so reading them does not itself move the blocks.
    const char* archiveBlock = archive.constData();
    const char* expandedBlock = expanded.constData();

    // Set anew for each package; the exchanger and both arrays are the ones already used, as the
    // reuse of blocks depends on them.
    exchanger.SetExpectedSize(uint64_t(second.size()));
    ASSERT_EQ(
        exchanger.ReceiveZippedBytes(archive, expanded, pair.client, pair.clientEnd.read, received, text), 0)
        << text.toStdString();
    serving.get();
    EXPECT_TRUE(expanded == second);
    // An unchanged address shows that the smaller second body did not cause a new allocation.
    EXPECT_EQ(archive.constData(), archiveBlock);
    EXPECT_EQ(expanded.constData(), expandedBlock);
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// The second half of each case sends back the very file the first half stored at the server, so a
// failed send also shows in the receive.
TEST_F(BodyExchangerTest, PlainAndZippedBodiesMoveBothWays)
{
    for (const int zip : {0, 1}) {
        for (const int size : {0, 150000}) {
            SCOPED_TRACE(testing::Message() << "zip " << zip << " size " << size);
            // The plain and the zipped case of 150000 bytes use seeds 150000 and 150001: the files
            // the first leaves at the server and at the target cannot pass for those of the
            // second.
            const QByteArray content = Random(size, uint32_t(size + zip));
            const QString local = Write(QStringLiteral("local"), content);
            const QString atServer = ServerFolder() + QStringLiteral("/stored");
            {
                TransferPair pair;
                ServerPeer server(pair, ServerFolder(), zip);
                auto serving = std::async(std::launch::async, [&] { return server.ReceiveBody(atServer); });
                const Outcome sent = Send(pair, local, zip, 0);
                EXPECT_TRUE(serving.get());
                EXPECT_EQ(sent.rc, 0) << sent.text.toStdString();
                EXPECT_EQ(sent.text, QStringLiteral("File sent successfully"));
                EXPECT_EQ(Read(atServer), content);
                EXPECT_GT(sent.sent, 0u);
                EXPECT_EQ(sent.progress.back(), 100);
                // Zipping and sending both report progress, and together they must never step
                // back.
                EXPECT_TRUE(std::is_sorted(sent.progress.begin(), sent.progress.end()));
            }
            {
                TransferPair pair;
                ServerPeer server(pair, ServerFolder(), zip);
                auto serving = std::async(std::launch::async, [&] { server.SendBody(atServer); });
                const QString target = PathOf(QStringLiteral("received"));
                const Outcome got = Receive(pair, target, zip, 0, QString());
                serving.get();
                EXPECT_EQ(got.rc, 0) << got.text.toStdString();
                EXPECT_EQ(got.text, QStringLiteral("File received successfully"));
                EXPECT_EQ(Read(target), content);
                EXPECT_GT(got.received, 0u);
                EXPECT_EQ(got.progress.front(), 0);
                EXPECT_EQ(got.progress.back(), 100);
                EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end()));
                if (zip == 1) { // 95 once the archive is in, 100 once it is unpacked
                    EXPECT_NE(std::find(got.progress.begin(), got.progress.end(), 95), got.progress.end());
                }
            }
            EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
        }
    }
}

// A cancel already pending stops a zipped send in the zip container, before a few MiB are packed
// and before anything travels.
TEST_F(BodyExchangerTest, APendingCancelStopsAZippedSendAtOnce)
{
    const QString local = Write(QStringLiteral("local"), Random(4 << 20, 23));
    // No server task is started, because nothing may travel.
    TransferPair pair;
    pair.clientCancel.Set();
    const Outcome sent = Send(pair, local, 1, 0);
    EXPECT_EQ(sent.rc, ZipError::ZipFailed);
    EXPECT_EQ(sent.text, QStringLiteral("Error zipping file: Application canceled operation"));
    EXPECT_EQ(sent.sent, 0u);
    // Counts how often the cancel source was asked. Going on through 4 MiB of data would ask it
    // again and again.
    EXPECT_LE(pair.clientCancel.Asked(), 2) << "the archive went on after the cancel was seen";
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// In transport mode 1 the same bodies travel in enciphered frames, whose padding the streams must not
// count as file bytes.
TEST_F(BodyExchangerTest, BodiesMoveOverEncipheredBuffers)
{
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const int zip : {0, 1}) {
        SCOPED_TRACE(zip);
        // An odd length is no whole number of cipher blocks, so the last frame carries padding
        // after the file's last byte.
        const QByteArray content = Random(70001, 21);
        const QString local = Write(QStringLiteral("local"), content);
        TransferPair pair;
        // Enciphered buffers take the place of the pair's own plain ones. All four share the key,
        // since each send buffer is read by the other side's read buffer.
        CSocketCipherSendBuffer clientSend;
        CSocketCipherReadBuffer serverRead;
        CSocketCipherSendBuffer serverSend;
        CSocketCipherReadBuffer clientRead;
        for (auto* buffer : {&clientSend, &serverSend})
            buffer->SetKey(key);
        for (auto* buffer : {&clientRead, &serverRead})
            buffer->SetKey(key);
        const QString echoed = PathOf(QStringLiteral("echoed"));
        // Works on the raw stream without the exchanger: with zip on, the client's archive is
        // stored and returned unopened, so the client unpacks what it packed itself. The server
        // starts to send only after the whole body is in, which is why the client sends first and
        // then receives.
        auto serving = std::async(std::launch::async, [&] {
            // Takes the body in and sends it straight back as it came.
            const QString stored = ServerFolder() + QStringLiteral("/stored");
            CFileStreamer streamer;
            int cleared = 0;
            uint64_t count = 0;
            QString text;
            if (streamer.ReceiveFile(stored, pair.server, serverRead, count, cleared, text) != 0)
                return false;
            return streamer.SendFile(stored, pair.server, serverSend, cleared, count, text) == 0;
        });
        CBodyExchanger exchanger;
        uint64_t received = 0;
        uint64_t sent = 0;
        QString text;
        EXPECT_EQ(exchanger.SendBody(
                      local, pair.client, clientRead, clientSend, TempFolder(), received, sent, text, zip, 0),
            0)
            << text.toStdString();
        EXPECT_EQ(exchanger.ReceiveBody(echoed, pair.client, clientRead, clientSend, TempFolder(), received,
                      sent, text, zip, 0, {}),
            0)
            << text.toStdString();
        EXPECT_TRUE(serving.get());
        EXPECT_EQ(Read(echoed), content);
        EXPECT_TRUE(TempFolderEntries().isEmpty());
    }
}

// The usual delta round: the client opens with true, sends the digest of its working copy, gets
// the delta and rebuilds the current version from both.
TEST_F(BodyExchangerTest, DeltaReceiveRebuildsFromTheLocalBasis)
{
    for (const int zip : {0, 1}) {
        SCOPED_TRACE(zip);
        const QByteArray old = Random(400000, 5);
        const QByteArray current = Edited(old);
        const QString basis = Write(QStringLiteral("working"), old);
        const QString atServer = ServerFolder() + QStringLiteral("/current");
        Write(QStringLiteral("server/current"), current);

        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), zip);
        auto serving = std::async(std::launch::async, [&] { server.ServeDeltaReceive(atServer); });
        const QString target = PathOf(QStringLiteral("received"));
        const Outcome got = Receive(pair, target, zip, 1, basis);
        serving.get();

        EXPECT_EQ(got.rc, 0) << got.text.toStdString();
        EXPECT_EQ(got.text, QStringLiteral("File received successfully"));
        EXPECT_EQ(Read(target), current);
        // The basis is the user's working copy and is only read; the rebuild goes elsewhere.
        EXPECT_EQ(Read(basis), old);
        EXPECT_EQ(server.opening, std::vector<bool> {true});
        ASSERT_EQ(server.digests.size(), 1u);
        EXPECT_EQ(server.digests[0].fileSize, uint64_t(old.size()));
        // One verdict means one round. A client whose rebuild matched sends true for both values.
        EXPECT_EQ(server.verdicts, (std::vector<std::vector<bool>> {{true, true}}));
        // The current version has 407200 bytes, so the limit is 101800. The changes amount to 500
        // + 7000 = 7500 bytes, plus the parts of blocks around them, which leaves a wide margin
        // but would not let a whole file through.
        EXPECT_LT(got.received, uint64_t(current.size()) / 4); // only the changes travelled
        EXPECT_EQ(got.progress.front(), 0);
        EXPECT_EQ(got.progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end()));
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
}

// The basis path names no file, so the client opens with false and takes the whole file in the
// same exchange, without sending a digest.
TEST_F(BodyExchangerTest, DeltaReceiveWithoutABasisTakesTheWholeFile)
{
    const QByteArray current = Random(90000, 6);
    const QString atServer = Write(QStringLiteral("server/current"), current);
    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 1);
    auto serving = std::async(std::launch::async, [&] { server.ServeDeltaReceive(atServer); });
    const QString target = PathOf(QStringLiteral("received"));
    const Outcome got = Receive(pair, target, 1, 1, PathOf(QStringLiteral("no such working copy")));
    serving.get();
    EXPECT_EQ(got.rc, 0) << got.text.toStdString();
    EXPECT_EQ(Read(target), current);
    EXPECT_EQ(server.opening, std::vector<bool> {false});
    EXPECT_TRUE(server.digests.empty());
    EXPECT_TRUE(TempFolderEntries().isEmpty());
}

// The server damages the deltas of all three rounds, so no rebuild can match and the client has to
// fall back to the whole file.
TEST_F(BodyExchangerTest, ThreeRebuildsThatDoNotMatchEndInTheWholeFile)
{
    const QByteArray old = Random(300000, 8);
    QByteArray current = old;
    current.prepend(QByteArray("new first line\n")); // the delta begins with literal bytes
    const QString basis = Write(QStringLiteral("working"), old);
    const QString atServer = Write(QStringLiteral("server/current"), current);

    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 0);
    auto serving = std::async(std::launch::async, [&] { server.ServeDeltaReceive(atServer, 3); });
    const QString target = PathOf(QStringLiteral("received"));
    const Outcome got = Receive(pair, target, 0, 1, basis);
    serving.get();

    EXPECT_EQ(got.rc, 0) << got.text.toStdString();
    EXPECT_EQ(Read(target), current);
    EXPECT_EQ(server.opening, (std::vector<bool> {true, true, true}));
    // The first two verdicts ask for another try; the third gives up on deltas and asks for the
    // whole file. That file follows the verdict directly, which is why there are three openings
    // and not four.
    EXPECT_EQ(
        server.verdicts, (std::vector<std::vector<bool>> {{false, true}, {false, true}, {false, false}}));
    EXPECT_TRUE(TempFolderEntries().isEmpty());
}

TEST_F(BodyExchangerTest, DeltaSendFollowsTheServersVerdicts)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<bool>> answers;
        // How many deltas the client must send, one for each answer.
        size_t rounds;
        // The message shows which way the file went: an accepted delta names the source, a whole
        // file does not.
        const char* text; // %1: the source path
    };
    const Case cases[] = {
        {"accepted", {{true}}, 1, "File %1 sent successfully"},
        {"retried, then accepted", {{false, true}, {true}}, 2, "File %1 sent successfully"},
        {"refused: whole file", {{false, false}}, 1, "File sent successfully"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = Random(250000, 10);
        const QByteArray current = Edited(old);
        const QString source = Write(QStringLiteral("working"), current);
        const QString atServer = Write(QStringLiteral("server/previous"), old);
        const QString rebuilt = ServerFolder() + QStringLiteral("/rebuilt");

        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), 1);
        auto serving
            = std::async(std::launch::async, [&] { server.ServeDeltaSend(atServer, rebuilt, c.answers); });
        const Outcome sent = Send(pair, source, 1, 1);
        serving.get();

        EXPECT_EQ(sent.rc, 0) << sent.text.toStdString();
        // The text of the refused case has no place marker, so arg leaves it as it is.
        EXPECT_EQ(sent.text, QString::fromLatin1(c.text).arg(source));
        // Every rebuild matches, also those the server refuses: the client must follow the verdict
        // and not its own view of the delta.
        EXPECT_EQ(server.rebuildsMatched, std::vector<bool>(c.rounds, true));
        EXPECT_EQ(Read(rebuilt), current);
        EXPECT_EQ(sent.progress.back(), 100);
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
}

// A server that keeps answering "try again" to a delta send is followed as often as the receiving
// side would ask (it went on until cancelled), then the send fails.
TEST_F(BodyExchangerTest, DeltaSendStopsWhenTheServerKeepsAskingAgain)
{
    const QByteArray old = Random(250000, 10);
    const QString source = Write(QStringLiteral("working"), Edited(old));
    const QString atServer = Write(QStringLiteral("server/previous"), old);
    CDeltaDigest digest;
    CDeltaEngine().ComputeDigest(atServer, digest);
    const QString digestPath = ServerFolder() + QStringLiteral("/digest");
    // The digest is written once and sent anew in every round, as the server's file does not
    // change.
    WriteDeltaDigestFile(digestPath, digest);

    TransferPair pair;
    std::atomic<int> deltas {0};
    // The server's half is written out here because the client is expected to leave in the middle:
    // a failed step just ends the task, where the asserting helpers of ServerPeer would report a
    // failure.
    auto serving = std::async(std::launch::async, [&] {
        TransferEnd& end = pair.serverEnd;
        const auto sendBools = [&](std::initializer_list<bool> values) {
            end.send.Reset();
            for (const bool value : values)
                end.send.WriteBool(value);
            return end.send.FinishAndSendMessage(pair.server) == TransportResult::Completed;
        };
        // Far more rounds than the client may follow, yet bounded, so a client that does not stop
        // shows up in the count.
        for (int round = 0; round < 50; ++round) {
            CFileStreamer streamer;
            int cleared = 0;
            uint64_t count = 0;
            QString text;
            if (!sendBools({true})
                || streamer.SendFile(digestPath, pair.server, end.send, cleared, count, text) != 0
                || streamer.ReceiveFile(
                       ServerFolder() + QStringLiteral("/delta"), pair.server, end.read, count, cleared, text)
                    != 0)
                return;
            // Counted only once a delta has arrived in full, so the opening and digest of a round
            // the client gives up on do not count.
            ++deltas;
            if (!sendBools({false, true}))
                return;
        }
    });
    const Outcome sent = Send(pair, source, 0, 1);
    // The server may be waiting for another delta; closing the client's end makes that receive
    // fail, and only then can get return.
    pair.client.Close();
    serving.get();
    EXPECT_EQ(sent.rc, 11002);
    EXPECT_TRUE(sent.text.contains(QStringLiteral("more than 3 times"))) << sent.text.toStdString();
    EXPECT_EQ(deltas, CBodyExchanger::DeltaAttempts);
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// The server's opening false means it has no previous version. The client then skips digest, delta
// and verdict and sends the file as a plain body.
TEST_F(BodyExchangerTest, DeltaSendWithoutABasisAtTheServerSendsTheWholeFile)
{
    const QByteArray current = Random(70000, 11);
    const QString source = Write(QStringLiteral("working"), current);
    const QString atServer = ServerFolder() + QStringLiteral("/stored");
    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 0);
    auto serving = std::async(std::launch::async, [&] {
        server.SendBools({false});
        return server.ReceiveBody(atServer);
    });
    const Outcome sent = Send(pair, source, 0, 1);
    EXPECT_TRUE(serving.get());
    EXPECT_EQ(sent.rc, 0) << sent.text.toStdString();
    EXPECT_EQ(Read(atServer), current);
}

TEST_F(BodyExchangerTest, DeltaSendRefusesAShortDigestAndAMissingSource)
{
    const QString source = Write(QStringLiteral("working"), Random(70000, 12));
    {
        // A header that announces 70,000 bytes in blocks of 2,048, and one block sum of the 35 it owes.
        const QString digestPath = Write(QStringLiteral("server/digest"), QByteArray());
        {
            QFile file(digestPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The digest file starts with the file size in eight bytes and the block size in four,
            // both little-endian: 70000 is 70 11 01 00 00 00 00 00 (hex) and 2048 is 00 08 00 00.
            // A block sum takes 20 bytes, so this file has 32 bytes where 12 + 35 * 20 = 712 are
            // announced.
            QByteArray header(12, '\0');
            qToLittleEndian(uint64_t(70000), header.data());
            qToLittleEndian(uint32_t(2048), header.data() + 8);
            file.write(header + QByteArray(20, 'k'));
        }
        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), 0);
        auto serving = std::async(std::launch::async, [&] {
            server.SendBools({true});
            server.SendBody(digestPath);
        });
        const Outcome sent = Send(pair, source, 0, 1);
        // The digest travels intact as a body, so the server's send succeeds; the fault is found
        // when the client reads the file it stored.
        serving.get();
        EXPECT_EQ(sent.rc, 11103);
        EXPECT_EQ(sent.text, QStringLiteral("Error reading temp file while sending file"));
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
    {
        // No server answers here, so the missing source has to be noticed before the client waits
        // for an opening bool.
        TransferPair pair;
        const QString missing = PathOf(QStringLiteral("gone"));
        const Outcome sent = Send(pair, missing, 0, 1);
        EXPECT_EQ(sent.rc, FileError::FileNotFound);
        EXPECT_EQ(sent.text, QStringLiteral("File %1 does not exist when sending file").arg(missing));
    }
}

TEST_F(BodyExchangerTest, ReceivedBodiesAreBoundedByTheExpectedSizeAndTheFreeSpace)
{
    struct Case
    {
        const char* name;
        int zip;
        int delta;
        // The size the client is told to expect, while the server's file always has 5000 bytes.
        uint64_t expected;
        // Whether the free-space query reports 2^40 bytes or only 100, too few for the body.
        bool roomy;
        int result;
        bool basis = false; // the client holds the server's file: the delta is all copies
    };
    // The limit of 4999 checks the boundary: one byte too many is already refused. In the rebuilt
    // case the delta is small enough to pass, and it is the file built from it that outgrows the
    // 1000 bytes.
    const Case cases[] = {
        {"plain, larger than expected", 0, 0, 1000, true, StreamResult::BodyRefused},
        {"zipped, larger than expected", 1, 0, 1000, true, StreamResult::BodyRefused},
        {"zipped, one byte larger than expected", 1, 0, 4999, true, StreamResult::BodyRefused},
        {"delta without basis, larger than expected", 0, 1, 1000, true, StreamResult::BodyRefused},
        {"delta rebuilt larger than expected", 0, 1, 1000, true, 706, true},
        {"plain, no room", 0, 0, CFileStreamer::NoSizeLimit, false, StreamResult::OutOfDiskSpace},
        {"zipped, no room", 1, 0, CFileStreamer::NoSizeLimit, false, StreamResult::OutOfDiskSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The working copy below uses the same length and seed, so it is byte for byte the
        // server's file.
        const QString atServer = Write(QStringLiteral("server/current"), Random(5000, 13));
        const QString basis = c.basis ? Write(QStringLiteral("working"), Random(5000, 13))
                                      : PathOf(QStringLiteral("no basis"));
        const QString target = PathOf(QStringLiteral("received"));
        // The target is the same path in all cases, and its absence is checked below, so a partial
        // file from an earlier case must go.
        QFile::remove(target);
        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), c.zip);
        auto serving = std::async(std::launch::async, [&] {
            // Both delta cases open with the client's bool, which must be read before anything is
            // sent. Its value is not needed, because the case already says whether there is a
            // basis.
            if (c.delta != 0)
                server.ReceiveBools();
            if (c.basis) {
                const QString digestPath = ServerFolder() + QStringLiteral("/digest");
                const QString deltaPath = ServerFolder() + QStringLiteral("/delta");
                ASSERT_TRUE(server.ReceiveBody(digestPath));
                CDeltaEngine().ComputeDelta(atServer, ReadDeltaDigestFile(digestPath), deltaPath);
                server.SendBody(deltaPath);
                return;
            }
            server.SendBody(atServer);
        });
        const Outcome got = Receive(
            pair, target, c.zip, c.delta, basis, c.expected, [&](const QString&, uint64_t& freeBytes) {
                // Returning true says that the free space is known; the amount alone decides the
                // case.
                freeBytes = c.roomy ? uint64_t(1) << 40 : 100;
                return true;
            });
        serving.get();
        EXPECT_EQ(got.rc, c.result) << got.text.toStdString();
        EXPECT_FALSE(got.text.isEmpty());
        // A plain stream leaves its partial target to the caller; an unpacked or rebuilt body never
        // reaches it.
        if (c.zip == 1 || c.basis) {
            EXPECT_FALSE(QFile::exists(target));
        }
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
        if (c.result == StreamResult::BodyRefused) {
            // Said as it is, and read to its end: the next body arrives whole.
            EXPECT_EQ(got.text,
                QStringLiteral("The server sent more bytes than announced (5000 bytes instead of %1)")
                    .arg(c.expected));
            const QByteArray next = Random(700, 15);
            const QString nextAtServer = Write(QStringLiteral("server/next"), next);
            // Uses the same connection again. Bytes left over from the refused body would be taken
            // for the start of this one.
            auto again = std::async(std::launch::async, [&] { server.SendBody(nextAtServer); });
            const Outcome second = Receive(pair, target, c.zip, 0, QString(), 700);
            again.get();
            EXPECT_EQ(second.rc, 0) << second.text.toStdString();
            EXPECT_EQ(Read(target), next);
            QFile::remove(target);
        }
    }
}

// The message is put together by hand, because the streamer would not announce more bytes than it
// sends.
TEST_F(BodyExchangerTest, ATruncatedZippedBodyFailsAndLeavesNoTempFile)
{
    TransferPair pair;
    auto serving = std::async(std::launch::async, [&] {
        QByteArray first(8, '\0');
        // The body length stands big-endian in the first four bytes, 100000 being 00 01 86 A0
        // (hex), and the other four stay zero.
        qToBigEndian(uint32_t(100000), first.data());
        first += QByteArray(1000, 'z'); // far less than the 65,532 bytes the first message owes
        pair.serverEnd.send.Reset();
        pair.serverEnd.send.WriteBytes(first.constData(), first.size());
        pair.serverEnd.send.FinishAndSendMessage(pair.server, nullptr, true);
    });
    const Outcome got = Receive(pair, PathOf(QStringLiteral("received")), 1, 0, QString());
    serving.get();
    EXPECT_EQ(got.rc, StreamResult::Malformed);
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// A cancel while a received archive unpacks, on disk or in memory, ends the receive as cancelled,
// not as an archive that does not unpack: the target is not written and no temp file is left.
TEST_F(BodyExchangerTest, ACancelWhileAnArchiveUnpacksEndsTheReceiveAsCancelled)
{
    const QString atServer = Write(QStringLiteral("server/body"), Random(300000, 43));
    const QString target = PathOf(QStringLiteral("received"));
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), 1);
        auto serving = std::async(std::launch::async, [&] { server.SendBody(atServer); });
        Outcome got;
        {
            // The hook fires from the client's own unpacking, so the cancel comes after the
            // archive has arrived and before its contents are complete. The block around it takes
            // the hook away before the results are checked.
            const InflateHook unpacking([&pair] { pair.clientCancel.Set(); });
            if (inMemory) {
                QByteArray archive;
                QByteArray expanded;
                got.rc = CBodyExchanger().ReceiveZippedBytes(
                    archive, expanded, pair.client, pair.clientEnd.read, got.received, got.text);
            } else {
                got = Receive(pair, target, 1, 0, QString());
            }
            // Without this check a receive that was cancelled for another reason, before it
            // unpacked anything, would pass as well.
            EXPECT_TRUE(unpacking.Fired()) << "the archive was not unpacked";
        }
        serving.get();
        EXPECT_EQ(got.rc, TransportResult::Canceled);
        EXPECT_EQ(got.text.toStdString(), "Canceled");
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
}

// The server takes the opening and the digest and never sends a delta, so nothing but the cancel
// can end the client's wait.
TEST_F(BodyExchangerTest, ACancelDuringADeltaReceiveEndsItAndRemovesItsTempFiles)
{
    const QString basis = Write(QStringLiteral("working"), Random(200000, 14));
    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 0);
    auto serving = std::async(std::launch::async, [&] {
        server.ReceiveBools();
        server.ReceiveBody(ServerFolder() + QStringLiteral("/digest"));
        pair.clientCancel.Set(); // the user cancels while the client waits for the delta
    });
    const Outcome got = Receive(pair, PathOf(QStringLiteral("received")), 0, 1, basis);
    serving.get();
    EXPECT_EQ(got.rc, TransportResult::Canceled);
    EXPECT_EQ(got.text, QStringLiteral("Canceled"));
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// A body refused inside a delta exchange (a delta far larger than the file it rebuilds, read to its
// end) fails the receive as malformed, not as a refused body: the exchange itself is out of step, so
// the caller must close the connection rather than go on with the next package.
TEST_F(BodyExchangerTest, ABodyRefusedInsideADeltaExchangeFailsTheReceiveAsOutOfStep)
{
    for (const int zip : {0, 1}) {
        SCOPED_TRACE(zip);
        const QString basis = Write(QStringLiteral("working"), Random(4000, 31));
        // The client expects 5000 bytes, so a delta of 200000 is far beyond what a rebuild of that
        // size can need.
        const QString hugeDelta = Write(QStringLiteral("server/delta"), Random(200000, 32));
        TransferPair pair;
        ServerPeer server(pair, ServerFolder(), zip);
        auto serving = std::async(std::launch::async, [&] {
            EXPECT_EQ(server.ReceiveBools(), std::vector<bool> {true});
            EXPECT_TRUE(server.ReceiveBody(ServerFolder() + QStringLiteral("/digest")));
            // Expects the send to succeed, which also shows that the client reads the refused
            // delta to its end instead of closing in the middle.
            server.SendBody(hugeDelta);
        });
        const Outcome got = Receive(pair, PathOf(QStringLiteral("received")), zip, 1, basis, 5000);
        serving.get();
        EXPECT_EQ(got.rc, StreamResult::Malformed) << got.text.toStdString();
        // The rebuild never began, so the target must not exist.
        EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("received"))));
        EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
    }
}

// A cancel while the digest of a large basis is computed (here 256 MiB) ends the receive there: the
// digest is never finished, let alone sent.
TEST_F(BodyExchangerTest, ACancelWhileALargeBasisIsDigestedEndsTheReceiveThere)
{
    const QString basis = PathOf(QStringLiteral("working"));
    {
        QFile file(basis);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(256) << 20)); // sparse: quick to make, still read whole
    }
    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 0);
    auto serving = std::async(std::launch::async, [&] {
        EXPECT_EQ(server.ReceiveBools(), std::vector<bool> {true});
        // The opening bool is the last thing the client sends before it digests, so its arrival
        // marks the moment. The 256 MiB still to be read give the cancel time to take effect
        // before the digest is done.
        pair.clientCancel.Set(); // the client is digesting its basis now
    });
    const Outcome got = Receive(pair, PathOf(QStringLiteral("received")), 0, 1, basis);
    serving.get();
    EXPECT_EQ(got.rc, TransportResult::Canceled);
    EXPECT_EQ(got.text, QStringLiteral("Canceled"));
    // The progress reaches 3 when the digest is complete, so its absence shows that the client
    // stopped inside it.
    EXPECT_TRUE(std::find(got.progress.begin(), got.progress.end(), 3) == got.progress.end())
        << "the digest was finished after the cancel";
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

// A server digest of 160,000 equal sums (a 5 GB previous version of zeros): the client's delta is
// quick to compute, and a cancel during it ends the send as cancelled at once, not minutes later.
TEST_F(BodyExchangerTest, ACancelDuringADeltaAgainstManyEqualSumsEndsTheSendPromptly)
{
    // 4 MiB of zeros, so every full block of the file matches every sum in the digest: the hardest
    // case for looking up sums.
    const QString local = Write(QStringLiteral("local"), QByteArray(4 << 20, '\0'));
    CDeltaDigest digest;
    digest.blockSize = 30720;
    // The product is 4915200000, more than 32 bits can hold, so the first factor is widened before
    // multiplying.
    digest.fileSize = uint64_t(160000) * digest.blockSize;
    CDeltaDigest zeroBlock;
    // Digesting one real block of zeros gives a genuine sum, which is then repeated, so no file of
    // 5 GB has to be written.
    CDeltaEngine().ComputeDigest(Write(QStringLiteral("zeros"), QByteArray(30720, '\0')), zeroBlock);
    digest.blocks.assign(160000, zeroBlock.blocks.front());
    const QString digestPath = ServerFolder() + QStringLiteral("/digest");
    WriteDeltaDigestFile(digestPath, digest);

    TransferPair pair;
    ServerPeer server(pair, ServerFolder(), 0);
    std::atomic<int64_t> canceledAt {0};
    auto serving = std::async(std::launch::async, [&] {
        server.SendBools({true});
        server.SendBody(digestPath);
        // Taken just before the cancel is set, so the time measured includes all of the client's
        // reaction. It is atomic because the test thread reads it.
        canceledAt = QDateTime::currentMSecsSinceEpoch();
        pair.clientCancel.Set();
    });
    const Outcome sent = Send(pair, local, 0, 1);
    // Taken before waiting for the server, so that only the client's return is timed.
    const int64_t returnedAt = QDateTime::currentMSecsSinceEpoch();
    serving.get();
    EXPECT_EQ(sent.rc, TransportResult::Canceled);
    EXPECT_EQ(sent.text, QStringLiteral("Canceled"));
    // Generous for a loaded machine under sanitizers; the sort this replaces took minutes.
    EXPECT_LT(returnedAt - canceledAt, 10000);
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(' ').toStdString();
}

} // namespace
