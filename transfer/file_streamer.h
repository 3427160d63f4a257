#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

class CBlockingSocket;
class CLocalFile;
class CSocketReadBuffer;
class CSocketSendBuffer;

// Results of a stream besides 0, the socket's codes and the file layer's codes.
namespace StreamResult {
inline constexpr int OutOfMemory = 2;
inline constexpr int Malformed = 11002; // the peer's stream does not hold what it announced
inline constexpr int OutOfDiskSpace = 912;
// The body was read to its end but cannot be used (a size other than announced, an archive that does
// not unpack): the connection is in step for the next body.
inline constexpr int BodyRefused = 11006;
} // namespace StreamResult

// Streams one local file over a connection as a run of framed messages, and receives such a run into a
// local file. The first message holds the file's size (two network-order 32-bit halves, low half
// first) and up to FirstChunk bytes; each following message up to Chunk bytes. An empty file is one
// message with the size alone. The stream has no acknowledgement of its own.
class CFileStreamer
{
public:
    static constexpr int64_t Chunk = 65536;
    static constexpr int64_t FirstChunk = Chunk - 4;
    static constexpr uint64_t NoSizeLimit = std::numeric_limits<uint64_t>::max();

    // Asks the free space on the volume of a path; false when it cannot be told.
    using FreeSpaceQuery = std::function<bool(const QString& path, uint64_t& freeBytes)>;

    CFileStreamer();
    virtual ~CFileStreamer() = default;

    // Receives one stream into path (created or emptied). A size beyond the free space of the
    // target's volume is refused before anything is written. A size above the limit is refused too,
    // "The server sent more bytes than announced (N bytes instead of M)": when it exceeds the limit by
    // no more than IsPlausibleExcess allows, the stream is read to its end (nothing written), so the
    // connection stays in step (BodyRefused); beyond, nothing more is read (Malformed: the caller
    // drops the connection). A first message not shaped as a stream's (a reply no request asked for
    // where the stream was due) fails as Malformed with the text that says the server's replies are
    // out of step. On failure the partly written file stays for the caller to delete.
    virtual int ReceiveFile(const QString& path, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        uint64_t& bytesReceived, int& cleared, QString& statusText);
    // Receives one stream into bytes (emptied first; its block is reused when large enough), with the
    // same size limit as a file.
    int ReceiveBytes(QByteArray& bytes, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        uint64_t& bytesReceived, QString& statusText);
    // Sends the file at path, read once through one open file: the size sent and the bytes sent agree
    // even when the file changes meanwhile (a file that shrinks fails the stream).
    virtual int SendFile(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
        int& cleared, uint64_t& bytesSent, QString& statusText);

    void SetSizeLimit(uint64_t limit) { m_sizeLimit = limit; }
    // Received files are written on disk, never kept in memory by the file layer.
    void SetReceiveOnDisk(bool onDisk) { m_receiveOnDisk = onDisk; }

    // Whether a stream announcing size where at most limit (below size) was expected is still worth
    // reading past: an excess of up to the limit again, or PlausibleExcess for small limits, costs no
    // more than the body that was expected. A larger one (up to 2^64 bytes) would hold the connection
    // until the peer gives up.
    static constexpr uint64_t PlausibleExcess = 16 * 1024 * 1024;
    static bool IsPlausibleExcess(uint64_t size, uint64_t limit);
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }

protected:
    virtual void OnProgress(int /*percent*/) { }

private:
    using Sink = std::function<void(const char* bytes, int64_t count)>;

    // One stream: open() once its first message is in, start(size) once the size is known and
    // accepted (non-zero refuses the stream with the code it returns), then every chunk to sink.
    int Receive(const std::function<void()>& open, const std::function<int(uint64_t size)>& start,
        const Sink& sink, CBlockingSocket& socket, CSocketReadBuffer& readBuffer, uint64_t& bytesReceived,
        QString& statusText);
    // Reads size bytes of the stream whose first message is in readBuffer, handing each chunk to
    // sink (null: the bytes are dropped).
    int ReadStream(uint64_t size, const Sink* sink, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        uint64_t& bytesReceived, QString& statusText);
    int SendFrom(CLocalFile& file, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
        uint64_t& bytesSent, QString& statusText);
    int CheckFreeSpace(const QString& path, uint64_t size, QString& statusText) const;

    uint64_t m_sizeLimit = NoSizeLimit;
    bool m_receiveOnDisk = false;
    FreeSpaceQuery m_freeSpace;
};
