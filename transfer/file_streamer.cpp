/*
 * Sends a file as a size followed by its bytes in framed messages, and takes such a run back into
 * a file or a byte array. Both receive calls go through Receive, which reads the first message,
 * opens the target, judges the size and lets ReadStream hand the chunks to a sink. Each side works
 * out the chunk lengths from the size and the bytes done, so SendFrom and ReadStream must cut the
 * stream alike. File errors and failed allocations become a result code and a status text in
 * SendFile and Receive.
 */
#include "transfer/file_streamer.h"

#include "connection/blocking_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/session_results.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "transfer/counted_message.h"
#include "transfer/free_disk_space.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kOpenForSending = CLocalFile::modeRead | CLocalFile::shareDenyWrite;
constexpr uint32_t kOpenForReceiving = CLocalFile::modeCreate | CLocalFile::modeReadWrite
    | CLocalFile::shareDenyWrite | CLocalFile::modeNoFollow;

// Works in double so that done * 100 cannot overflow 64 bits, and truncates: 65,532 of 100,000
// gives 65. total must not be 0, which the callers ensure by handling an empty stream first.
int Percent(uint64_t done, uint64_t total)
{
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

// Reads exactly count bytes; a file that ends sooner (it shrank since its length was taken) fails.
void ReadExactly(CLocalFile& file, char* buffer, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const int64_t read = file.Read(buffer + done, count - done);
        if (read <= 0)
            ThrowFileError(FileError::EndOfFile, file.GetFilePath());
        done += read;
    }
}

int OutOfMemory(QString& statusText)
{
    statusText = QStringLiteral("Out of memory");
    return StreamResult::OutOfMemory;
}

// The size the first message of a stream announces; false when the message is not shaped as one
// (the size, then the first min(size, FirstChunk) bytes of the file, and in an enciphered message the
// padding of its last block): whatever it is, no request asked for it where the stream was due, and
// what follows on the connection is out of step.
bool ReadAnnouncedSize(CSocketReadBuffer& readBuffer, uint64_t& size)
{
    constexpr qsizetype kSizeBytes = 8;
    if (readBuffer.GetRemaining() < kSizeBytes)
        return false;
    // The cast to uint32_t stops sign extension: a size of 3,000,000,000 has a low half that is
    // negative as an int32_t and would otherwise set all the high bits.
    const uint64_t low = static_cast<uint32_t>(readBuffer.ReadInt32());
    const uint64_t high = static_cast<uint32_t>(readBuffer.ReadInt32());
    size = (high << 32) | low;
    // A lower bound only: a size of 10 needs at least 10 more bytes, a size of 1,000,000 needs
    // 65,532, and extra bytes such as padding pass.
    return static_cast<uint64_t>(readBuffer.GetRemaining())
        >= std::min<uint64_t>(size, static_cast<uint64_t>(CFileStreamer::FirstChunk));
}

} // namespace

CFileStreamer::CFileStreamer()
    : m_freeSpace(QueryFreeDiskSpace)
{ }

int CFileStreamer::SendFile(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
    int& cleared, uint64_t& bytesSent, QString& statusText)
{
    cleared = 0;
    bytesSent = 0;
    OnProgress(0);
    try {
        sendBuffer.Reset();
        CLocalFile file;
        OpenLocalFile(path, kOpenForSending, file);
        return SendFrom(file, socket, sendBuffer, bytesSent, statusText);
    } catch (const CKVException& error) {
        statusText = error.GetErrorMessage();
        return error.Code();
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

int CFileStreamer::SendFrom(CLocalFile& file, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
    uint64_t& bytesSent, QString& statusText)
{
    // Taken once and used for the whole stream, so bytes added to the file later are not sent. A
    // length of 5,368,709,120 goes out as low half 0x40000000, then high half 1.
    const uint64_t length = file.GetLength();
    if (sendBuffer.WriteInt32(static_cast<int32_t>(length & 0xFFFFFFFFu)) != 0
        || sendBuffer.WriteInt32(static_cast<int32_t>(length >> 32)) != 0)
        return OutOfMemory(statusText);

    if (length == 0) {
        if (const int rc = SendCountedMessage(socket, sendBuffer, bytesSent, false, statusText); rc != 0)
            return rc;
        statusText = QStringLiteral("File sent successfully");
        OnProgress(100);
        return 0;
    }

    std::vector<char> buffer(static_cast<size_t>(Chunk));
    // A file of 100,000 bytes goes out as 65,532 bytes behind the size, then 34,468 in a second
    // message.
    int64_t take = static_cast<int64_t>(std::min<uint64_t>(length, FirstChunk));
    ReadExactly(file, buffer.data(), take);
    if (sendBuffer.WriteBytes(buffer.data(), take) != 0)
        return OutOfMemory(statusText);
    if (const int rc = SendCountedMessage(socket, sendBuffer, bytesSent, true, statusText); rc != 0)
        return rc;
    uint64_t done = static_cast<uint64_t>(take);

    for (;;) {
        OnProgress(Percent(done, length));
        if (done >= length) {
            statusText = QStringLiteral("File sent successfully");
            return 0;
        }
        take = static_cast<int64_t>(std::min<uint64_t>(length - done, Chunk));
        ReadExactly(file, buffer.data(), take);
        sendBuffer.Reset();
        if (sendBuffer.WriteBytes(buffer.data(), take) != 0)
            return OutOfMemory(statusText);
        if (const int rc = SendCountedMessage(socket, sendBuffer, bytesSent, true, statusText); rc != 0)
            return rc;
        done += static_cast<uint64_t>(take);
    }
}

int CFileStreamer::ReceiveFile(const QString& path, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
    uint64_t& bytesReceived, int& cleared, QString& statusText)
{
    cleared = 0;
    CLocalFile file;
    const uint32_t flags = kOpenForReceiving | (m_receiveOnDisk ? CLocalFile::modeOnDisk : 0);
    const auto open = [&] { OpenLocalFile(path, flags, file); };
    const auto start = [&](uint64_t size) { return CheckFreeSpace(path, size, statusText); };
    const Sink write = [&](const char* bytes, int64_t count) { file.Write(bytes, count); };
    return Receive(open, start, write, socket, readBuffer, bytesReceived, statusText);
}

int CFileStreamer::ReceiveBytes(QByteArray& bytes, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
    uint64_t& bytesReceived, QString& statusText)
{
    bytes.resize(0); // keeps the block for the next body
    const auto start = [&](uint64_t size) {
        bytes.reserve(qsizetype(size));
        return 0;
    };
    const Sink append = [&](const char* data, int64_t count) { bytes.append(data, qsizetype(count)); };
    return Receive([] {}, start, append, socket, readBuffer, bytesReceived, statusText);
}

int CFileStreamer::Receive(const std::function<void()>& open, const std::function<int(uint64_t size)>& start,
    const Sink& sink, CBlockingSocket& socket, CSocketReadBuffer& readBuffer, uint64_t& bytesReceived,
    QString& statusText)
{
    bytesReceived = 0;
    OnProgress(0);
    try {
        // The first message comes before open(), so a failed connection or a stray reply leaves an
        // existing target as it was.
        if (const int rc = ReceiveCountedMessage(socket, readBuffer, bytesReceived, statusText); rc != 0)
            return rc;
        uint64_t size = 0;
        if (!ReadAnnouncedSize(readBuffer, size)) {
            statusText = SessionText::RepliesOutOfStep();
            return StreamResult::Malformed;
        }
        // Opening ahead of the size checks means that a stream refused for its size still leaves
        // the file created or emptied.
        open();
        if (size > m_sizeLimit) {
            const QString text
                = QStringLiteral("The server sent more bytes than announced (%1 bytes instead of %2)")
                      .arg(QString::number(size), QString::number(m_sizeLimit));
            // A size near the limit is read past, so that the next body on the connection can still be
            // received; one far beyond it is not waited for.
            if (!IsPlausibleExcess(size, m_sizeLimit)) {
                statusText = text;
                return StreamResult::Malformed;
            }
            // The null sink drops the bytes. The refusal text is set only after this succeeds, so
            // a failure while skipping returns its own code instead of BodyRefused.
            if (const int rc = ReadStream(size, nullptr, socket, readBuffer, bytesReceived, statusText);
                rc != 0)
                return rc;
            statusText = text;
            return StreamResult::BodyRefused;
        }
        if (const int rc = start(size); rc != 0)
            return rc;
        if (const int rc = ReadStream(size, &sink, socket, readBuffer, bytesReceived, statusText); rc != 0)
            return rc;
        statusText = QStringLiteral("File received successfully");
        return 0;
    } catch (const CKVException& error) {
        // Errors from open and from the sink arrive here; when a write fails midway, the later
        // messages of the stream are still unread on the connection.
        statusText = error.GetErrorMessage();
        return error.Code();
    } catch (const CCancelableSocketBufferException&) {
        // A message that holds less than the stream needs: what follows on the connection is unknown.
        statusText = QStringLiteral("The file data from the server is incomplete or malformed");
        return StreamResult::Malformed;
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

int CFileStreamer::ReadStream(uint64_t size, const Sink* sink, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText)
{
    // An empty stream has no chunks to wait for, and Percent would divide by zero.
    if (size == 0) {
        OnProgress(100);
        return 0;
    }
    std::vector<char> buffer(static_cast<size_t>(Chunk));
    int64_t take = static_cast<int64_t>(std::min<uint64_t>(size, FirstChunk));
    uint64_t done = 0;
    for (;;) {
        // The first pass takes its bytes from the message that carried the size, already in
        // readBuffer behind those 8 bytes; later passes read from the message fetched at the
        // bottom.
        readBuffer.ReadBytes(buffer.data(), take);
        if (sink != nullptr)
            (*sink)(buffer.data(), take);
        done += static_cast<uint64_t>(take);
        OnProgress(Percent(done, size));
        if (done >= size)
            return 0;
        // Asked for only while bytes are due, since one message more than the peer sends would
        // block or swallow the next reply.
        if (const int rc = ReceiveCountedMessage(socket, readBuffer, bytesReceived, statusText); rc != 0)
            return rc;
        take = static_cast<int64_t>(std::min<uint64_t>(size - done, Chunk));
    }
}

bool CFileStreamer::IsPlausibleExcess(uint64_t size, uint64_t limit)
{
    // size must be above limit, or the unsigned subtraction wraps. With a limit of 1 MiB, 10 MiB
    // is still read past (an excess of 9 against 16); with 100 MiB, 200 MiB is the most.
    const uint64_t excess = size - limit;
    return excess <= std::max(limit, PlausibleExcess);
}

int CFileStreamer::CheckFreeSpace(const QString& path, uint64_t size, QString& statusText) const
{
    uint64_t freeBytes = 0;
    // An unset query, or one that cannot tell, lets the stream start and leaves a full disk for
    // the file writes to report. Free space equal to the size is enough.
    if (size > 0 && m_freeSpace && m_freeSpace(path, freeBytes) && freeBytes < size) {
        statusText = QStringLiteral("Out of disk space while receiving file");
        return StreamResult::OutOfDiskSpace;
    }
    return 0;
}
