#pragma once

#include "transfer/file_streamer.h"
#include "transfer/progress_mapper.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class CBlockingSocket;
class CSocketReadBuffer;
class CSocketSendBuffer;

// Moves the body of one package over a transfer connection once its request (send or receive) is out:
// plain (the file streamed), zipped (a one-entry archive of the file streamed) or as a delta against
// the other side's copy. Progress of each step is mapped into a percentage of the whole body and
// handed to the percent receiver (the transfer worker).
//
// Every operation returns 0 with a success text, a socket result with the socket's text, a
// CKVException's code with its text (file layer 901-915, zip 303/304, delta 2/705/706/11003/11103),
// 2 "Out of memory", 11003 "Canceled" for a cancel while a received archive unpacks, or 11002 for a
// stream that does not hold what it announced. Each deletes its temp files on every path; a receive
// leaves only the target behind. After a failure the caller closes the connection: where the stream
// stands is unknown. The one exception is a receive's 11006 (StreamResult::BodyRefused): a plain or
// zipped body that arrived whole but larger than expected, or an archive that does not unpack; the
// connection is then in step for the next body.
class CBodyExchanger : public CProgressMapper
{
public:
    using PercentReceiver = std::function<void(int percent)>;

    void SetPercentReceiver(PercentReceiver receiver) { m_receiver = std::move(receiver); }
    // Replaces the free-space query of the streams (tests).
    void SetFreeSpaceQuery(CFileStreamer::FreeSpaceQuery query) { m_freeSpace = std::move(query); }
    // The size of the file a receive is to bring: bodies that announce more are refused before they
    // are written, archives and deltas that expand to more are stopped as they expand (304, 706).
    // No limit by default.
    void SetExpectedSize(uint64_t size) { m_expectedSize = size; }
    // A receive writes its stream and an archive's unpacked body on disk, never as memory-resident
    // files of the file layer. Off by default.
    void SetReceiveOnDisk(bool onDisk) { m_receiveOnDisk = onDisk; }

    int ReceiveBody(const QString& targetPath, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        CSocketSendBuffer& sendBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        uint64_t& bytesSent, QString& statusText, int zipFlag, int deltaFlag, const QString& basisPath);
    int SendBody(const QString& sourcePath, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        CSocketSendBuffer& sendBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        uint64_t& bytesSent, QString& statusText, int zipFlag, int deltaFlag);

    // A zipped body received and unpacked in memory: archive and expanded are emptied first and
    // their blocks reused, so that a connection receiving package after package allocates once.
    // The expected size bounds both as for a file. Results as ReceiveZipped.
    int ReceiveZippedBytes(QByteArray& archive, QByteArray& expanded, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText);

    int ReceivePlain(const QString& path, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText);
    int SendPlain(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
        uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText);
    int ReceiveZipped(const QString& targetPath, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        const QString& tempFolder, uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText);
    int SendZipped(const QString& sourcePath, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
        const QString& tempFolder, uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText);
    int ReceiveDelta(const QString& basisPath, const QString& targetPath, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
        uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, int attempt);
    int SendDelta(const QString& sourcePath, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        CSocketSendBuffer& sendBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        uint64_t& bytesSent, QString& statusText, int zipFlag);

    // folder + "/" (unless it ends in one) + "~_~_~_<tag>kvFT<HHMMSS><process id><thread id>B5V9T~_.tmp".
    static QString MakeTempPath(const QString& folder, const QString& tag);

    // Rebuilds whose digest does not match are tried this many times before the whole file is asked.
    static constexpr int DeltaAttempts = 3;

protected:
    void OnReport(int percent) override;

private:
    // One stream of a step into path, refused when it announces more than limit bytes.
    int ReceiveStream(const QString& path, uint64_t limit, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText);
    int ReceiveZippedUpTo(const QString& targetPath, uint64_t limit, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        QString& statusText);
    // One body of a step, zipped or plain, with the inner range reset to the whole step.
    int ReceiveStepBody(const QString& path, uint64_t limit, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        QString& statusText, int zipFlag);
    int SendStepBody(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
        const QString& tempFolder, uint64_t& bytesSent, QString& statusText, int zipFlag);
    int ReceiveDeltaRound(const QString& basisPath, const QString& targetPath, CBlockingSocket& socket,
        CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
        uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, bool& matched);
    int SendDeltaRound(const QString& sourcePath, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
        CSocketSendBuffer& sendBuffer, const QString& tempFolder, uint64_t& bytesReceived,
        uint64_t& bytesSent, QString& statusText, int zipFlag, bool& finished);
    // Hands a percentage to the receiver as it is, outside the ranges.
    void ReportDirect(int percent);

    PercentReceiver m_receiver;
    CFileStreamer::FreeSpaceQuery m_freeSpace;
    uint64_t m_expectedSize = CFileStreamer::NoSizeLimit;
    bool m_receiveOnDisk = false;
};
