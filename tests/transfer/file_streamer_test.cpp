/*
 * Runs CFileStreamer over a connected pair of ends and checks the bytes on the wire, the results
 * and texts, and what lands in the target file. An 8-byte size field opens the first message, file
 * bytes follow it, and later messages carry file bytes alone. Long transfers run on two threads,
 * one at either end, while short streams are sent in full before the receive starts. A result is a
 * plain int that may hold 0, a StreamResult, a TransportResult or a FileError.
 */
#include "transfer/file_streamer.h"
#include "transfer_pair.h"

#include "foundation/kv_exception.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

namespace {

// A streamer that records what its progress hook sees.
class RecordingStreamer : public CFileStreamer
{
public:
    // Filled without a lock on the thread that runs the transfer: read it once that transfer has
    // ended, after the future's get() or after ReceiveFile returns.
    std::vector<int> progress;

protected:
    void OnProgress(int percent) override { progress.push_back(percent); }
};

// Builds the size field with the low 32 bits first and the high 32 bits after them, both words
// big-endian, which is not the order of a plain 64-bit big-endian number. 5000 gives 00 00 13 88
// 00 00 00 00, and 2^62 gives 00 00 00 00 40 00 00 00.
QByteArray SizeField(uint64_t size)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(uint32_t(size & 0xFFFFFFFFu), bytes.data());
    qToBigEndian(uint32_t(size >> 32), bytes.data() + 4);
    return bytes;
}

// Sends one frame whose body is bytes, as the server would.
void SendFrame(TransferPair& pair, const QByteArray& bytes)
{
    pair.serverEnd.send.Reset();
    pair.serverEnd.send.WriteBytes(bytes.constData(), bytes.size());
    ASSERT_EQ(
        pair.serverEnd.send.FinishAndSendMessage(pair.server, nullptr, true), TransportResult::Completed);
}

class FileStreamerTest : public TransferFilesTest
{ };

struct LayoutCase
{
    int size;
    std::vector<int> bodies; // byte counts of the message bodies on the wire
};

TEST_F(FileStreamerTest, SendCutsTheFileIntoASizedFirstMessageAndFullChunks)
{
    // The sizes sit on the edges of the layout: the first message holds up to 8 + 65532 = 65540
    // bytes, later ones up to 65536. So 65533 spills one byte into a second message, 131068 fills
    // two exactly, and 200000 leaves 200000 - 65532 - 2 * 65536 = 3396 for the fourth.
    const LayoutCase cases[] = {
        {0, {8}},
        {1, {9}},
        {65532, {65540}},
        {65533, {65540, 1}},
        {131068, {65540, 65536}},
        {200000, {65540, 65536, 65536, 3396}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.size);
        TransferPair pair;
        const QByteArray content = Random(c.size, uint32_t(c.size));
        const QString source = Write(QStringLiteral("source"), content);

        RecordingStreamer streamer;
        // pair and streamer are declared before the future, whose destructor waits for the task,
        // so the references captured here stay valid if an ASSERT below returns early.
        auto sending = std::async(std::launch::async, [&] {
            // Starts at a value SendFile must overwrite, so the check for 0 proves it was set.
            int cleared = -1;
            uint64_t sent = 0;
            QString text;
            const int rc = streamer.SendFile(source, pair.client, pair.clientEnd.send, cleared, sent, text);
            EXPECT_EQ(cleared, 0);
            EXPECT_EQ(text, QStringLiteral("File sent successfully"));
            return std::make_pair(rc, sent);
        });

        QByteArray wire;
        std::vector<int> bodies;
        for (size_t i = 0; i < c.bodies.size(); ++i) {
            ASSERT_EQ(pair.serverEnd.read.ReceiveMessage(pair.server), TransportResult::Completed);
            const qsizetype length = pair.serverEnd.read.GetRemaining();
            bodies.push_back(int(length));
            QByteArray body(length, '\0');
            pair.serverEnd.read.ReadBytes(body.data(), length);
            wire += body;
        }
        // get() waits for the sending thread to end; after it, streamer.progress can be read here
        // without a lock.
        const auto [rc, sent] = sending.get();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(bodies, c.bodies);
        EXPECT_EQ(wire, SizeField(uint64_t(c.size)) + content);
        uint64_t frames = 0;
        // A frame costs 12 bytes on top of its body, and the sender's count includes them: 65533
        // bytes of file give 65540 + 12 + 1 + 12 = 65565.
        for (const int body : c.bodies)
            frames += uint64_t(body) + 12;
        EXPECT_EQ(sent, frames);
        ASSERT_FALSE(streamer.progress.empty());
        EXPECT_EQ(streamer.progress.front(), 0);
        EXPECT_EQ(streamer.progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(streamer.progress.begin(), streamer.progress.end()));
    }
}

// File bytes travel as they are even where the connection compresses its messages; only an empty
// file's size-only message may be compressed.
TEST_F(FileStreamerTest, ChunksGoUncompressedOnACompressingConnection)
{
    TransferPair pair;
    pair.clientEnd.send.GetCompressionSettings().Configure(1, 1);
    // Zeros shrink well, so a compressed chunk would be worth sending. 100000 bytes make two
    // messages, with 65532 of the file in the first and 34468 in the second, hence the two rounds
    // below.
    const QString source = Write(QStringLiteral("source"), QByteArray(100000, '\0'));
    auto sending = std::async(std::launch::async, [&] {
        CFileStreamer sender;
        int cleared = 0;
        uint64_t sent = 0;
        QString text;
        return sender.SendFile(source, pair.client, pair.clientEnd.send, cleared, sent, text);
    });
    std::vector<uint32_t> flags;
    for (int i = 0; i < 2; ++i) {
        uint32_t bodyLength = 0;
        uint32_t originalLength = 0;
        uint32_t compressed = 0;
        // Reads at the level of frames, where the header's compressed flag is visible. The body
        // has to be taken as well, or the next header read would start inside it.
        ASSERT_EQ(pair.server.ReceiveFrameHeader(bodyLength, originalLength, compressed),
            TransportResult::Completed);
        QByteArray body(bodyLength, '\0');
        ASSERT_EQ(pair.server.Receive(body.data(), bodyLength), TransportResult::Completed);
        flags.push_back(compressed);
    }
    EXPECT_EQ(sending.get(), 0);
    EXPECT_EQ(flags, (std::vector<uint32_t> {0, 0}));
}

TEST_F(FileStreamerTest, ReceiveRebuildsWhatSendStreamed)
{
    // 0 sends a size field alone, 65532 fills the first message, 65533 adds a message of one byte,
    // and 300001 takes five: 65532 + 3 * 65536 + 37861.
    for (const int size : {0, 65532, 65533, 300001}) {
        SCOPED_TRACE(size);
        TransferPair pair;
        const QByteArray content = Random(size, 7);
        const QString source = Write(QStringLiteral("source"), content);
        const QString target = PathOf(QStringLiteral("target"));
        // The target exists beforehand, so the receive must replace its content; with size 0, any
        // old byte left behind would show.
        Write(QStringLiteral("target"), QByteArray("old content that is longer than nothing"));

        auto sending = std::async(std::launch::async, [&] {
            CFileStreamer sender;
            int cleared = 0;
            uint64_t sent = 0;
            QString text;
            return sender.SendFile(source, pair.server, pair.serverEnd.send, cleared, sent, text);
        });
        RecordingStreamer receiver;
        uint64_t received = 0;
        int cleared = -1;
        QString text;
        const int rc
            = receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text);
        EXPECT_EQ(sending.get(), 0);
        EXPECT_EQ(rc, 0) << text.toStdString();
        EXPECT_EQ(text, QStringLiteral("File received successfully"));
        EXPECT_EQ(cleared, 0);
        EXPECT_EQ(Read(target), content);
        EXPECT_GE(received, uint64_t(size) + 8 + 12);
        EXPECT_EQ(receiver.progress.front(), 0);
        EXPECT_EQ(receiver.progress.back(), 100);
    }
}

TEST_F(FileStreamerTest, ReceiveRefusesAChunkShorterThanTheStreamNeeds)
{
    TransferPair pair;
    const QString target = PathOf(QStringLiteral("target"));
    SendFrame(pair, SizeField(70000) + QByteArray(65532, 'a'));
    SendFrame(pair, QByteArray(100, 'b')); // 4,468 bytes are still owed

    CFileStreamer receiver;
    uint64_t received = 0;
    int cleared = 0;
    QString text;
    EXPECT_EQ(receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text),
        StreamResult::Malformed);
    EXPECT_EQ(text, QStringLiteral("The file data from the server is incomplete or malformed"));
}

TEST_F(FileStreamerTest, ReceiveReportsAPeerThatClosesMidStream)
{
    TransferPair pair;
    const QString target = PathOf(QStringLiteral("target"));
    SendFrame(pair, SizeField(70000) + QByteArray(65532, 'a'));
    // The first message was sent before the close, so the receiver still gets its 65532 bytes and
    // meets the end while waiting for the other 4468.
    pair.server.Close();

    CFileStreamer receiver;
    uint64_t received = 0;
    int cleared = 0;
    QString text;
    const int rc = receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text);
    EXPECT_EQ(rc, TransportResult::SocketClosed);
    EXPECT_EQ(text, pair.client.GetResultText(rc));
}

// A size above the limit is read past unwritten (the connection stays in step); one beyond the free
// space is refused before anything is written.
TEST_F(FileStreamerTest, ReceiveRefusesASizeAboveTheLimitOrTheFreeSpaceBeforeWriting)
{
    struct Case
    {
        const char* name;
        uint64_t limit;
        // False stands for a query that cannot tell: the receive then goes ahead, even with
        // freeBytes at 0.
        bool queryWorks;
        uint64_t freeBytes;
        int result;
        const char* text;
    };
    // The stream announces 5000 bytes in each case. 4999 free bytes are one too few and 5000 are
    // enough, so the comparison must let an exact fit through.
    const Case cases[] = {
        {"above the limit", 1000, true, 1u << 30, StreamResult::BodyRefused,
            "The server sent more bytes than announced (5000 bytes instead of 1000)"},
        {"no room", CFileStreamer::NoSizeLimit, true, 4999, StreamResult::OutOfDiskSpace,
            "Out of disk space while receiving file"},
        {"just enough room", CFileStreamer::NoSizeLimit, true, 5000, 0, "File received successfully"},
        {"room unknown", CFileStreamer::NoSizeLimit, false, 0, 0, "File received successfully"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferPair pair;
        const QString target = PathOf(QStringLiteral("target"));
        SendFrame(pair, SizeField(5000) + QByteArray(5000, 'x'));

        CFileStreamer receiver;
        receiver.SetSizeLimit(c.limit);
        QString askedPath;
        receiver.SetFreeSpaceQuery([&](const QString& path, uint64_t& freeBytes) {
            askedPath = path;
            freeBytes = c.freeBytes;
            return c.queryWorks;
        });
        uint64_t received = 0;
        int cleared = 0;
        QString text;
        EXPECT_EQ(receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text),
            c.result);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(Read(target).size(), c.result == 0 ? 5000 : 0);
        if (c.limit == CFileStreamer::NoSizeLimit) {
            EXPECT_EQ(askedPath, target);
        }
        if (c.result == StreamResult::BodyRefused) {
            // The same receiver is used again with its limit of 1000 still set, which 3 bytes
            // pass. Unread bytes of the refused stream would be taken for this one's size field.
            SendFrame(pair, SizeField(3) + "abc");
            EXPECT_EQ(
                receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text), 0);
            EXPECT_EQ(Read(target), "abc") << "the next stream must start where the refused one ended";
        }
    }
}

// A size no miscount explains (up to 2^62 bytes) is not read past: nothing more is waited for, the
// stream fails as malformed (the caller drops the connection) and names the size. One just within the
// plausible excess is still read past.
TEST_F(FileStreamerTest, ReceiveDoesNotReadPastASizeFarBeyondTheLimit)
{
    struct Case
    {
        uint64_t limit;
        uint64_t size;
        int result;
    };
    constexpr uint64_t slack = CFileStreamer::PlausibleExcess;
    // With a limit of 1000, an excess of exactly slack is still read past and one byte more is
    // malformed. The third row has a much larger limit and goes one byte over twice that limit.
    const Case cases[] = {
        {1000, uint64_t(1) << 62, StreamResult::Malformed},
        {1000, 1000 + slack + 1, StreamResult::Malformed},
        {64 * slack, 128 * slack + 1, StreamResult::Malformed},
        {1000, 1000 + slack, StreamResult::BodyRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TransferPair pair;
        const QString target = PathOf(QStringLiteral("target"));
        // Whatever the peer sends, it ends by closing: a receiver that waits for the announced bytes
        // ends with the closed socket instead.
        auto serving = std::async(std::launch::async, [&] {
            SendFrame(pair, SizeField(c.size) + QByteArray(int(CFileStreamer::FirstChunk), 'x'));
            if (c.result == StreamResult::BodyRefused) {
                uint64_t sent = CFileStreamer::FirstChunk;
                const QByteArray chunk(int(CFileStreamer::Chunk), 'y');
                while (sent < c.size) {
                    const uint64_t take = std::min<uint64_t>(c.size - sent, CFileStreamer::Chunk);
                    SendFrame(pair, chunk.left(qsizetype(take)));
                    sent += take;
                }
            }
            pair.server.Close();
        });
        // A bound: a receiver (or the peer) still waiting past it is cancelled, so the case fails
        // instead of hanging.
        std::promise<void> ended;
        auto watchdog = std::async(std::launch::async, [&pair, finished = ended.get_future()] {
            // Returns false as soon as ended is set, so a passing case does not wait out the 60
            // seconds; true means the time ran out and both ends were cancelled.
            if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
                return false;
            pair.clientCancel.Set();
            pair.serverCancel.Set();
            return true;
        });
        CFileStreamer receiver;
        receiver.SetSizeLimit(c.limit);
        uint64_t received = 0;
        int cleared = 0;
        QString text;
        EXPECT_EQ(receiver.ReceiveFile(target, pair.client, pair.clientEnd.read, received, cleared, text),
            c.result);
        pair.client.Close(); // a peer still sending is answered by the closed connection
        serving.get();
        // Set after serving has ended, so the watchdog covers the sending side as well as the
        // receive.
        ended.set_value();
        EXPECT_FALSE(watchdog.get()) << "the receive did not end in time";
        EXPECT_EQ(text,
            QStringLiteral("The server sent more bytes than announced (%1 bytes instead of %2)")
                .arg(QString::number(c.size), QString::number(c.limit)));
        EXPECT_TRUE(Read(target).isEmpty());
    }
}

TEST_F(FileStreamerTest, SendOfAMissingFileFailsWithTheFileLayersTextAndSendsNothing)
{
    TransferPair pair;
    CFileStreamer sender;
    int cleared = 0;
    uint64_t sent = 0;
    QString text;
    const QString missing = PathOf(QStringLiteral("missing"));
    // No thread reads the other end here, so the call has to fail on its own, before the size
    // field goes out.
    EXPECT_EQ(sender.SendFile(missing, pair.client, pair.clientEnd.send, cleared, sent, text),
        FileError::FileNotFound);
    EXPECT_EQ(text, FormatFileErrorMessage(FileError::FileNotFound, missing));
    EXPECT_EQ(sent, 0u);
}

// The size goes out first; a file cut short while its bytes are read must fail, not send an endless run
// of empty messages or fewer bytes than it announced.
TEST_F(FileStreamerTest, SendFailsWhenTheFileShrinksUnderIt)
{
    TransferPair pair;
    constexpr int size = 32 * 1024 * 1024; // more than the loopback buffers hold, so the sender waits
    const QString source = Write(QStringLiteral("source"), QByteArray(size, 'z'));

    auto sending = std::async(std::launch::async, [&] {
        CFileStreamer sender;
        int cleared = 0;
        uint64_t sent = 0;
        QString text;
        const int rc = sender.SendFile(source, pair.client, pair.clientEnd.send, cleared, sent, text);
        // Ends the reading loop below: without the close, ReceiveMessage would go on waiting after
        // the sender has given up.
        pair.client.Close();
        return std::make_pair(rc, text);
    });
    // Taking the first message here proves that the size was announced before the file is cut to
    // 100000 bytes.
    ASSERT_EQ(pair.serverEnd.read.ReceiveMessage(pair.server), TransportResult::Completed);
    ASSERT_TRUE(QFile::resize(source, 100000));
    uint64_t chunkBytes = 0;
    while (pair.serverEnd.read.ReceiveMessage(pair.server) == TransportResult::Completed)
        chunkBytes += uint64_t(pair.serverEnd.read.GetRemaining());
    const auto [rc, text] = sending.get();
    EXPECT_EQ(rc, FileError::EndOfFile);
    EXPECT_EQ(text, FormatFileErrorMessage(FileError::EndOfFile, source));
    EXPECT_LT(chunkBytes, uint64_t(size));
}

TEST_F(FileStreamerTest, ACancelEndsAWaitingReceive)
{
    TransferPair pair;
    // Set before the receive starts, so the outcome does not depend on timing; the server sends
    // nothing, so no data could end the wait instead.
    pair.clientCancel.Set();
    CFileStreamer receiver;
    uint64_t received = 0;
    int cleared = 0;
    QString text;
    EXPECT_EQ(receiver.ReceiveFile(PathOf(QStringLiteral("target")), pair.client, pair.clientEnd.read,
                  received, cleared, text),
        TransportResult::Canceled);
    EXPECT_EQ(text, QStringLiteral("Canceled"));
}

} // namespace
