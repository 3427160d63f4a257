/*
 * Moves one file body between the client and the server over an open socket, either plain, as a
 * one-entry archive, or as a delta against a basis that the receiving side holds. ReceiveBody and
 * SendBody pick the form from their flags. Zipped bodies and the steps of a delta all end in the
 * plain streaming functions, which add to the shared byte counts. Failures come back as result
 * codes with a status text. Progress passes through an outer range for the step of the exchange
 * and an inner range for the part of that step, so each step sets its ranges before it streams.
 */
#include "transfer/body_exchanger.h"

#include "connection/blocking_socket.h"
#include "connection/cancel_source.h"
#include "connection/cancelable_socket.h"
#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "foundation/client_temp_entries.h"
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/zip_container.h"
#include "transfer/counted_message.h"
#include "transfer/delta_digest_file.h"
#include "transfer/delta_engine.h"
#include "transfer/scoped_temp_file.h"

#include <initializer_list>
#include <limits>
#include <new>

namespace {

constexpr uint64_t kNoLimit = CFileStreamer::NoSizeLimit;

// The file streamer of one plain stream: its progress goes through the exchanger's ranges.
class CBodyStreamer : public CFileStreamer
{
public:
    // Holds only a reference, so the exchanger must outlive the streamer; the functions here build
    // it as a local for a single transfer.
    explicit CBodyStreamer(CBodyExchanger& exchanger)
        : m_exchanger(exchanger)
    { }

protected:
    void OnProgress(int percent) override { m_exchanger.Report(percent); }

private:
    CBodyExchanger& m_exchanger;
};

// Compares against kNoLimit - b before adding, because a + b could wrap round to a small number
// and turn a huge limit into a tiny one.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > kNoLimit - b ? kNoLimit : a + b;
}

// An archive of one entry of size bytes: the stored form at worst, plus the records around it.
uint64_t ArchiveLimit(uint64_t size)
{
    // For 6400 bytes the limit is 6400 + 100 + 65536 = 72036. An unlimited size stays unlimited
    // instead of being enlarged.
    return size == kNoLimit ? kNoLimit : SaturatingAdd(size, size / 64 + 65536);
}

// The cap on an archive's expanded size: the unpacking stops at it, before the disk fills.
qint64 ExpandedLimit(uint64_t size)
{
    // Sizes from the qint64 maximum upwards become -1 instead of being cast, since a cast of the
    // larger ones would give an arbitrary negative number.
    return size >= uint64_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(size);
}

// A delta information file that rebuilds size bytes: at worst every byte is its own record.
uint64_t DeltaInfoLimit(uint64_t size)
{
    // The check leaves headroom for the arithmetic below: with size at most an eighth of kNoLimit,
    // six times size plus 65536 cannot wrap. A size of 1000 gives 6000 + 65536 = 71536.
    if (size == kNoLimit || size > kNoLimit / 8)
        return kNoLimit;
    return size * 6 + 65536;
}

// Builds the query that archivers and delta engines poll during long local work, when no socket
// call would notice a cancel. The source is looked up once and captured as a raw pointer, so it
// must live as long as the returned query is used. A socket that is not cancelable, or has no
// source, gives a query that always answers false.
CZipArchiver::CancelQuery CancelQueryOf(CBlockingSocket& socket)
{
    const auto* cancelable = dynamic_cast<CCancelableSocket*>(&socket);
    const ICancelSource* source = cancelable != nullptr ? cancelable->GetCancelSource() : nullptr;
    return [source] { return source != nullptr && source->IsCanceled(); };
}

// Sends the values as one counted message, in the order given. In a delta exchange, one value says
// whether the receiving side has a basis; two values are the verdict on a rebuild: whether it
// matched, then whether another round follows. The buffer is reset first so that nothing from an
// earlier message goes out with them.
int SendBools(CBlockingSocket& socket, CSocketSendBuffer& sendBuffer, uint64_t& bytesSent,
    std::initializer_list<bool> values, QString& statusText)
{
    sendBuffer.Reset();
    for (const bool value : values)
        if (sendBuffer.WriteBool(value) != 0) {
            statusText = QStringLiteral("Out of memory");
            return StreamResult::OutOfMemory;
        }
    return SendCountedMessage(socket, sendBuffer, bytesSent, false, statusText);
}

// Turns an exception into the pair the callers expect: its code as the result and its message as
// the status text.
int Failed(const CKVException& error, QString& statusText)
{
    statusText = error.GetErrorMessage();
    return error.Code();
}

int OutOfMemory(QString& statusText)
{
    statusText = QStringLiteral("Out of memory");
    return StreamResult::OutOfMemory;
}

QString MoreThanAnnouncedText(uint64_t size, uint64_t announced)
{
    return QStringLiteral("The server sent more bytes than announced (%1 bytes instead of %2)")
        .arg(size)
        .arg(announced);
}

// An archive that arrived whole but does not unpack within limit: the connection is in step for the
// next body.
int RefusedArchive(
    const CZipArchiver& archiver, const CKVException& error, uint64_t limit, QString& statusText)
{
    // The size the archive declares tells the two causes apart. With a limit of 1000 and a
    // declared size of 5000 the text names both numbers; otherwise the archiver's own message is
    // the better explanation.
    statusText = archiver.DeclaredSize() > limit ? MoreThanAnnouncedText(archiver.DeclaredSize(), limit)
                                                 : error.GetErrorMessage();
    return StreamResult::BodyRefused;
}

// A cancel seen while an archive unpacks ends the receive as a cancelled transfer, like a cancel
// during the body itself: the job stops there, and the archive is not blamed for it.
int Cancelled(QString& statusText)
{
    statusText = QStringLiteral("Canceled");
    return TransportResult::Canceled;
}

// A body refused inside a delta exchange leaves the exchange itself out of step.
int OutOfStepInDelta(int rc)
{
    // BodyRefused tells the caller that the connection can carry the next body. Inside a round the
    // other side still expects further messages, so that promise would be wrong and the code
    // becomes Malformed; other codes pass unchanged.
    return rc == StreamResult::BodyRefused ? StreamResult::Malformed : rc;
}

int Malformed(QString& statusText)
{
    statusText = QStringLiteral("The server's answer in the file exchange is malformed");
    return StreamResult::Malformed;
}

} // namespace

QString CBodyExchanger::MakeTempPath(const QString& folder, const QString& tag)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // 64 random bits where the process and thread ids were: a name that is neither guessed nor
    // shared by two workers.
    return path + ClientTempEntries::MakeWorkFileName(tag);
}

// The receiver is optional; without one, progress is dropped.
void CBodyExchanger::OnReport(int percent)
{
    if (m_receiver)
        m_receiver(percent);
}

// Hands on a percentage of the whole exchange as it is, bypassing the outer and inner ranges. The
// delta rounds use it for their fixed milestones.
void CBodyExchanger::ReportDirect(int percent)
{
    OnReport(percent);
}

// --- entry points

int CBodyExchanger::ReceiveBody(const QString& targetPath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
    uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, int deltaFlag,
    const QString& basisPath)
{
    // The totals are cleared only here, at the entry, because the functions below add to them: a
    // delta exchange runs several messages and bodies into the same counts.
    bytesReceived = 0;
    bytesSent = 0;
    SetOuterRange(0, 100);
    SetInnerRange(0, 100);
    // Delta is tested first, so with both flags set the exchange is a delta whose digest and delta
    // information travel zipped. A zipFlag other than 1 means plain.
    if (deltaFlag != 0)
        return ReceiveDelta(basisPath, targetPath, socket, readBuffer, sendBuffer, tempFolder, bytesReceived,
            bytesSent, statusText, zipFlag, 1);
    if (zipFlag == 1)
        return ReceiveZipped(
            targetPath, socket, readBuffer, tempFolder, bytesReceived, bytesSent, statusText);
    return ReceivePlain(targetPath, socket, readBuffer, bytesReceived, bytesSent, statusText);
}

int CBodyExchanger::SendBody(const QString& sourcePath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
    uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, int deltaFlag)
{
    bytesReceived = 0;
    bytesSent = 0;
    SetOuterRange(0, 100);
    SetInnerRange(0, 100);
    // The same precedence as in ReceiveBody: zipFlag then applies to each body sent or received
    // within the delta exchange.
    if (deltaFlag != 0)
        return SendDelta(sourcePath, socket, readBuffer, sendBuffer, tempFolder, bytesReceived, bytesSent,
            statusText, zipFlag);
    if (zipFlag == 1)
        return SendZipped(sourcePath, socket, sendBuffer, tempFolder, bytesReceived, bytesSent, statusText);
    return SendPlain(sourcePath, socket, sendBuffer, bytesReceived, bytesSent, statusText);
}

// --- plain

int CBodyExchanger::ReceiveStream(const QString& path, uint64_t limit, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText)
{
    // A fresh streamer for each body, so its size limit belongs to this body alone. In a delta
    // exchange the limit differs from step to step, which is why it is a parameter and not read
    // from m_expectedSize.
    CBodyStreamer streamer(*this);
    streamer.SetSizeLimit(limit);
    streamer.SetReceiveOnDisk(m_receiveOnDisk);
    if (m_freeSpace)
        streamer.SetFreeSpaceQuery(m_freeSpace);
    uint64_t received = 0;
    int cleared = 0;
    const int rc = streamer.ReceiveFile(path, socket, readBuffer, received, cleared, statusText);
    // Added even when the receive failed, so the total includes what the streamer counted before
    // the error.
    bytesReceived += received;
    return rc;
}

int CBodyExchanger::ReceivePlain(const QString& path, CBlockingSocket& socket, CSocketReadBuffer& readBuffer,
    uint64_t& bytesReceived, uint64_t& /*bytesSent*/, QString& statusText)
{
    return ReceiveStream(path, m_expectedSize, socket, readBuffer, bytesReceived, statusText);
}

int CBodyExchanger::SendPlain(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
    uint64_t& /*bytesReceived*/, uint64_t& bytesSent, QString& statusText)
{
    CBodyStreamer streamer(*this);
    uint64_t sent = 0;
    int cleared = 0;
    const int rc = streamer.SendFile(path, socket, sendBuffer, cleared, sent, statusText);
    bytesSent += sent;
    return rc;
}

// --- zipped

int CBodyExchanger::ReceiveZipped(const QString& targetPath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, const QString& tempFolder, uint64_t& bytesReceived,
    uint64_t& /*bytesSent*/, QString& statusText)
{
    return ReceiveZippedUpTo(
        targetPath, m_expectedSize, socket, readBuffer, tempFolder, bytesReceived, statusText);
}

// Receives the archive into one temporary file, unpacks it into a second one and only then moves
// the result over the target. A failed transfer or a refused archive therefore leaves the existing
// target as it was. The limit is that of the expanded content; the limit for the archive itself is
// derived from it.
int CBodyExchanger::ReceiveZippedUpTo(const QString& targetPath, uint64_t limit, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, const QString& tempFolder, uint64_t& bytesReceived, QString& statusText)
{
    try {
        SetInnerRange(0, 95);
        CScopedTempFile archive(tempFolder, QStringLiteral("ziprecv"));
        const int rc = ReceiveStream(
            archive.Path(), ArchiveLimit(limit), socket, readBuffer, bytesReceived, statusText);
        if (rc != 0)
            return rc;
        SetInnerRange(96, 100);
        CScopedTempFile unpacked(tempFolder, QStringLiteral("recvUnzipped"));
        CZipArchiver archiver;
        const CZipArchiver::CancelQuery canceled = CancelQueryOf(socket);
        archiver.SetCancelSource(canceled);
        archiver.SetFilesOnDisk(m_receiveOnDisk);
        // The inner try separates a failure to unpack from the other local errors. Here the
        // archive has been read from the socket in full, so the result is a cancel or BodyRefused;
        // an exception from the temporary files or the move goes to the outer handler and returns
        // its own code.
        try {
            archiver.UnzipFile(archive.Path(), unpacked.Path(), ExpandedLimit(limit));
        } catch (const CKVException& error) {
            // Asked before the archive is judged, because an unpacking stopped by a cancel arrives
            // as the same exception type as a damaged archive.
            if (canceled())
                return Cancelled(statusText);
            return RefusedArchive(archiver, error, limit, statusText);
        }
        // The archive goes before the move, since the move may have to copy when the target is on
        // another volume and would then need the space.
        archive.Remove();
        MoveLocalFile(unpacked.Path(), targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        Report(100);
        statusText = QStringLiteral("File received successfully");
        return 0;
    } catch (const CKVException& error) {
        return Failed(error, statusText);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

// The in-memory counterpart of ReceiveZippedUpTo, without temporary files. It is not reached
// through ReceiveBody, so it clears the byte count and sets the outer range itself.
int CBodyExchanger::ReceiveZippedBytes(QByteArray& archive, QByteArray& expanded, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText)
{
    bytesReceived = 0;
    SetOuterRange(0, 100);
    try {
        SetInnerRange(0, 95);
        CBodyStreamer streamer(*this);
        streamer.SetSizeLimit(ArchiveLimit(m_expectedSize));
        if (const int rc = streamer.ReceiveBytes(archive, socket, readBuffer, bytesReceived, statusText);
            rc != 0)
            return rc;
        SetInnerRange(96, 100);
        CZipArchiver archiver;
        const CZipArchiver::CancelQuery canceled = CancelQueryOf(socket);
        archiver.SetCancelSource(canceled);
        try {
            // The caller's buffer is handed over to the archiver and replaced by the result. After
            // a failure the caller must not count on its earlier contents.
            expanded = archiver.UnzipData(archive, ExpandedLimit(m_expectedSize), std::move(expanded));
        } catch (const CKVException& error) {
            if (canceled())
                return Cancelled(statusText);
            return RefusedArchive(archiver, error, m_expectedSize, statusText);
        }
        Report(100);
        statusText = QStringLiteral("File received successfully");
        return 0;
    } catch (const CKVException& error) {
        return Failed(error, statusText);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

// Packs the whole source into a temporary archive before the first byte is sent, so a source that
// cannot be packed fails with nothing of the body on the wire. Packing takes the first 5 percent
// of the progress and sending the rest.
int CBodyExchanger::SendZipped(const QString& sourcePath, CBlockingSocket& socket,
    CSocketSendBuffer& sendBuffer, const QString& tempFolder, uint64_t& bytesReceived, uint64_t& bytesSent,
    QString& statusText)
{
    try {
        SetInnerRange(0, 5);
        CScopedTempFile archive(tempFolder, QStringLiteral("sendzip"));
        CZipArchiver archiver;
        archiver.SetCancelSource(CancelQueryOf(socket));
        archiver.ZipFile(sourcePath, archive.Path());
        Report(100);
        SetInnerRange(6, 100);
        // The send finishes before the return leaves the scope, so the temporary archive still
        // exists while it is being streamed.
        return SendPlain(archive.Path(), socket, sendBuffer, bytesReceived, bytesSent, statusText);
    } catch (const CKVException& error) {
        return Failed(error, statusText);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

// Receives one body of a delta exchange, or the whole file that replaces it. The inner range is
// reset because a zipped step before it leaves the range at 96 to 100, which would squeeze the
// progress of a plain step into its end.
int CBodyExchanger::ReceiveStepBody(const QString& path, uint64_t limit, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, const QString& tempFolder, uint64_t& bytesReceived, QString& statusText,
    int zipFlag)
{
    SetInnerRange(0, 100);
    if (zipFlag == 1)
        return ReceiveZippedUpTo(path, limit, socket, readBuffer, tempFolder, bytesReceived, statusText);
    return ReceiveStream(path, limit, socket, readBuffer, bytesReceived, statusText);
}

int CBodyExchanger::SendStepBody(const QString& path, CBlockingSocket& socket, CSocketSendBuffer& sendBuffer,
    const QString& tempFolder, uint64_t& bytesSent, QString& statusText, int zipFlag)
{
    SetInnerRange(0, 100);
    // Sending a body receives nothing that counts, but the send functions share a signature with a
    // received total; this stands in for it.
    uint64_t unused = 0;
    if (zipFlag == 1)
        return SendZipped(path, socket, sendBuffer, tempFolder, unused, bytesSent, statusText);
    return SendPlain(path, socket, sendBuffer, unused, bytesSent, statusText);
}

// --- delta, receiving side: the client holds the basis

int CBodyExchanger::ReceiveDelta(const QString& basisPath, const QString& targetPath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
    uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, int attempt)
{
    // Each pass is one round, answered by a verdict message. If DeltaAttempts were 3, mismatches
    // in rounds 1 and 2 would send {false, true} and go round again, while one in round 3 would
    // send {false, false} and take the whole file. The sending side reads these pairs in
    // SendDeltaRound, so both must change together.
    for (;; ++attempt) {
        // Checked again before every round, as the basis may have disappeared since the last one.
        // The single false takes the place of the true that opens a round, and the server answers
        // it with the whole file.
        if (!CheckFileExistsNoThrow(basisPath)) {
            if (const int rc = SendBools(socket, sendBuffer, bytesSent, {false}, statusText); rc != 0)
                return rc;
            SetOuterRange(0, 100);
            // The result is returned unconverted, unlike that of a round: the whole file is the
            // last thing in the exchange, so after a refused archive the connection really is in
            // step.
            return ReceiveStepBody(targetPath, m_expectedSize, socket, readBuffer, tempFolder, bytesReceived,
                statusText, zipFlag);
        }
        bool matched = false;
        if (const int rc = ReceiveDeltaRound(basisPath, targetPath, socket, readBuffer, sendBuffer,
                tempFolder, bytesReceived, bytesSent, statusText, zipFlag, matched);
            rc != 0)
            return OutOfStepInDelta(rc);
        if (matched) {
            if (const int rc = SendBools(socket, sendBuffer, bytesSent, {true, true}, statusText); rc != 0)
                return rc;
            statusText = QStringLiteral("File received successfully");
            ReportDirect(100);
            return 0;
        }
        // A rebuild that does not match is asked again; after the last attempt, the whole file.
        if (attempt < DeltaAttempts) {
            if (const int rc = SendBools(socket, sendBuffer, bytesSent, {false, true}, statusText); rc != 0)
                return rc;
            continue;
        }
        if (const int rc = SendBools(socket, sendBuffer, bytesSent, {false, false}, statusText); rc != 0)
            return rc;
        SetOuterRange(0, 100);
        return ReceiveStepBody(
            targetPath, m_expectedSize, socket, readBuffer, tempFolder, bytesReceived, statusText, zipFlag);
    }
}

// Runs one round: announce the basis, send its digest, receive the delta information and rebuild
// the file from basis and delta. A return of 0 means only that the round ran to its end; whether
// the rebuild is right is in matched, and the caller must still send the verdict the server waits
// for.
int CBodyExchanger::ReceiveDeltaRound(const QString& basisPath, const QString& targetPath,
    CBlockingSocket& socket, CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer,
    const QString& tempFolder, uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag,
    bool& matched)
{
    try {
        ReportDirect(0);
        SetOuterRange(0, 1);
        if (const int rc = SendBools(socket, sendBuffer, bytesSent, {true}, statusText); rc != 0)
            return rc;
        ReportDirect(1);

        SetOuterRange(2, 3);
        CDeltaEngine engine;
        engine.SetCancelQuery(CancelQueryOf(socket));
        CDeltaDigest digest;
        engine.ComputeDigest(basisPath, digest);
        int rc = 0;
        {
            // The block ends the digest file's life before the delta information arrives, so the
            // two need not be on disk together. The digest in memory is emptied as soon as it is
            // written, since only the file is sent.
            CScopedTempFile digestFile(tempFolder, QStringLiteral("digest"));
            WriteDeltaDigestFile(digestFile.Path(), digest);
            digest = CDeltaDigest();
            ReportDirect(3);

            SetOuterRange(4, 30);
            ReportDirect(4);
            rc = SendStepBody(
                digestFile.Path(), socket, sendBuffer, tempFolder, bytesSent, statusText, zipFlag);
        }
        if (rc != 0)
            return rc;
        ReportDirect(30);

        SetOuterRange(31, 96);
        CScopedTempFile delta(tempFolder, QStringLiteral("deltainfo"));
        // The limit comes from the size of the rebuilt file, not from that file size itself,
        // because delta information can be larger than the content it describes.
        rc = ReceiveStepBody(delta.Path(), DeltaInfoLimit(m_expectedSize), socket, readBuffer, tempFolder,
            bytesReceived, statusText, zipFlag);
        if (rc != 0)
            return rc;

        SetOuterRange(97, 100);
        CScopedTempFile rebuilt(tempFolder, QStringLiteral("reconstuct"));
        // The rebuild goes to a temporary path, and m_expectedSize bounds it. The engine also gets
        // the target path; nothing in this function moves the file there itself.
        engine.Reconstruct(basisPath, targetPath, delta.Path(), rebuilt.Path(), matched, m_expectedSize);
        ReportDirect(99);
        return 0;
    } catch (const CKVException& error) {
        return Failed(error, statusText);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}

// --- delta, sending side: the server holds the basis

int CBodyExchanger::SendDelta(const QString& sourcePath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
    uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag)
{
    // Checked before any message is exchanged, so a missing source fails without starting a round.
    if (!CheckFileExistsNoThrow(sourcePath)) {
        statusText = QStringLiteral("File %1 does not exist when sending file").arg(sourcePath);
        return FileError::FileNotFound;
    }
    // The server may ask for another exchange when its rebuild does not match, as often as the
    // receiving side asks: a server that keeps asking is not followed for ever.
    for (int attempt = 1;; ++attempt) {
        bool finished = false;
        const int rc = SendDeltaRound(sourcePath, socket, readBuffer, sendBuffer, tempFolder, bytesReceived,
            bytesSent, statusText, zipFlag, finished);
        // Ends on an error or a finished exchange. A result of 0 with finished false is the one
        // case that goes on: the server has asked for another round.
        if (rc != 0 || finished)
            return rc;
        if (attempt >= DeltaAttempts) {
            statusText = QStringLiteral("The server asked for the changes of %1 more than %2 times")
                             .arg(sourcePath, QString::number(DeltaAttempts));
            return StreamResult::Malformed;
        }
    }
}

// The mirror of ReceiveDeltaRound: learn whether the server has a basis, receive its digest, send
// the delta information and read the verdict. Depending on the answers, the whole file is sent
// instead, either at once or after a failed rebuild.
int CBodyExchanger::SendDeltaRound(const QString& sourcePath, CBlockingSocket& socket,
    CSocketReadBuffer& readBuffer, CSocketSendBuffer& sendBuffer, const QString& tempFolder,
    uint64_t& bytesReceived, uint64_t& bytesSent, QString& statusText, int zipFlag, bool& finished)
{
    // Set first so that every early return and every exception ends the loop in SendDelta; only a
    // request for another round clears it.
    finished = true;
    try {
        ReportDirect(0);
        SetOuterRange(0, 1);
        int rc = ReceiveCountedMessage(socket, readBuffer, bytesReceived, statusText);
        if (rc != 0)
            return rc;
        const bool hasBasis = readBuffer.ReadBool();
        ReportDirect(1);
        // Without a basis there is nothing to compare with. The whole file is sent over the full
        // progress range and no verdict is read after it.
        if (!hasBasis) {
            SetOuterRange(0, 100);
            return SendStepBody(sourcePath, socket, sendBuffer, tempFolder, bytesSent, statusText, zipFlag);
        }

        SetOuterRange(2, 50);
        CDeltaDigest digest;
        {
            CScopedTempFile digestFile(tempFolder, QStringLiteral("digestsend"));
            // Cleared so that an empty text after the receive shows that the failure brought no
            // explanation, and the general one is used.
            statusText.clear();
            // The digest describes the server's basis, for which no size was announced here, so it
            // is received without a limit. A refused archive becomes Malformed, as the rest of the
            // round can no longer follow.
            rc = OutOfStepInDelta(ReceiveStepBody(digestFile.Path(), kNoLimit, socket, readBuffer, tempFolder,
                bytesReceived, statusText, zipFlag));
            if (rc != 0) {
                if (statusText.isEmpty())
                    statusText = QStringLiteral("Error receiving file digest information");
                return rc;
            }
            ReportDirect(50);

            SetOuterRange(51, 54);
            ReportDirect(51);
            digest = ReadDeltaDigestFile(digestFile.Path());
        }
        ReportDirect(52);
        {
            CScopedTempFile delta(tempFolder, QStringLiteral("deltainfosend"));
            CDeltaEngine engine;
            engine.SetCancelQuery(CancelQueryOf(socket));
            engine.ComputeDelta(sourcePath, digest, delta.Path());
            // The digest is needed only to compute the delta; it is released before the send,
            // which may take long.
            digest = CDeltaDigest();
            ReportDirect(54);

            SetOuterRange(55, 99);
            rc = SendStepBody(delta.Path(), socket, sendBuffer, tempFolder, bytesSent, statusText, zipFlag);
        }
        if (rc != 0)
            return rc;

        ReportDirect(99);
        // Nothing is left to send unless the verdict asks for it, so the range is pinned at its
        // end while waiting for the server's answer.
        SetOuterRange(100, 100);
        rc = ReceiveCountedMessage(socket, readBuffer, bytesReceived, statusText);
        if (rc != 0)
            return rc;
        // The first value says that the rebuild matched; the second matters only when it did not,
        // and is left unread otherwise. {false, true} asks for another round and {false, false}
        // for the whole file.
        if (readBuffer.ReadBool()) {
            statusText = QStringLiteral("File %1 sent successfully").arg(sourcePath);
            ReportDirect(100);
            return 0;
        }
        if (readBuffer.ReadBool()) {
            finished = false; // the server asks for another delta exchange
            return 0;
        }
        // The progress starts again from 0, because the whole file is now sent as if no delta had
        // been tried.
        SetOuterRange(0, 100);
        return SendStepBody(sourcePath, socket, sendBuffer, tempFolder, bytesSent, statusText, zipFlag);
    } catch (const CKVException& error) {
        // Local failures, such as a source that cannot be read or a digest file that does not
        // parse, arrive here and keep their own code; exceptions of the socket buffers are
        // reported below as a malformed answer.
        return Failed(error, statusText);
    } catch (const CCancelableSocketBufferException&) {
        return Malformed(statusText);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(statusText);
    }
}
