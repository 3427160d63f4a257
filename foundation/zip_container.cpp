/*
 * Packs one stream into a ZIP archive with a single entry and unpacks an archive's first entry,
 * working on byte arrays or on files. The data and file variants wrap their ends in ZipInput and
 * ZipOutput objects and pass them to Zip or Unzip, which run the codec with a callback serving its
 * read and write requests. The codec's stream starts with a central header where an archive starts
 * with a local one, so both directions swap that first block. CRC, sizes and headers are kept in
 * members between the steps, so one archiver can run only one operation at a time.
 */
#include "foundation/zip_container.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/zip_streams.h"
#include "platform/zip_codec.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kOpenSource = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary;
// Archives and unpacked bodies are temp files made beforehand: never written through a link.
constexpr uint32_t kOpenTarget = CLocalFile::modeCreate | CLocalFile::modeReadWrite
    | CLocalFile::shareDenyWrite | CLocalFile::typeBinary | CLocalFile::modeNoFollow;

const char* const kStructureInvalid = "Error unzipping file: ZIP file structure invalid";

// The largest expansion deflate can reach, used only to size the first allocation.
constexpr uint64_t kDeflateMaxRatio = 1032;

[[noreturn]] void ThrowStructureInvalid()
{
    throw CKVException(QString::fromLatin1(kStructureInvalid), ZipError::UnzipFailed);
}

// Runs a callback body; an exception of the file layer or a failed allocation becomes an error status.
template<typename Body> void GuardCallback(int& status, Body&& body)
{
    // The exception's own text is dropped here. The caller sees only the text that Zip or Unzip
    // looks up for the codec's result code. Other exception types pass through.
    try {
        body();
    } catch (const CKVException&) {
        status = ZipCodec::StatusError;
    } catch (const std::bad_alloc&) {
        status = ZipCodec::StatusError;
    }
}

// The codec's callback: while cancelStatus() gives a status (0 or more), every request is answered with
// it; otherwise it goes to onRead or onWrite, the file layer's exceptions becoming an error status.
template<typename CancelCheck, typename OnRead, typename OnWrite>
ZipCodec::DataCallback RouteRequests(CancelCheck cancelStatus, OnRead& onRead, OnWrite& onWrite)
{
    // The two handlers are captured by reference, so they must outlive the codec's run; Zip and
    // Unzip keep them as named locals for that. The cancel check is copied and runs before each
    // request, so a cancel takes effect at the next block.
    return [cancelStatus, &onRead, &onWrite](
               int request, uint8_t* buffer, uint32_t& count, uint64_t offset, int& status) {
        if (int cancel = cancelStatus(); cancel >= 0) {
            status = cancel;
            return;
        }
        GuardCallback(status, [&] {
            if (request == ZipCodec::RequestRead)
                onRead(buffer, count, offset, status);
            else
                onWrite(buffer, count, status);
        });
    };
}

// Cuts a read request against the stream length: sets the status and returns false for an offset
// beyond the stream.
bool CutToStream(uint64_t streamLength, uint64_t offset, uint32_t& count, int& status)
{
    if (offset > streamLength)
        return false;
    // With a stream of 100 bytes, a request for 50 at offset 80 is cut to 20 and marked as the
    // end. A request for exactly 20 there is also the end, so the codec need not ask once more. At
    // offset 100 the count becomes 0, still with the end status.
    if (offset + count < streamLength) {
        status = ZipCodec::StatusMore;
    } else {
        count = uint32_t(streamLength - offset);
        status = ZipCodec::StatusEnd;
    }
    return true;
}

} // namespace

CZipArchiver::CZipArchiver() = default;

CZipArchiver::~CZipArchiver() = default;

// Gives -1 to carry on, the value RouteRequests lets through to the handlers. Without a cancel
// callback the result is StatusError, so m_isCancelled has to be set before Zip or Unzip runs.
int CZipArchiver::CancelStatus() const
{
    if (!m_isCancelled)
        return ZipCodec::StatusError;
    return m_isCancelled() ? ZipCodec::StatusCancelled : -1;
}

QByteArray CZipArchiver::ZipData(const QByteArray& data, const QString& entryName)
{
    ZipMemoryInput source(data);
    ZipMemoryOutput archive;
    // Guesses that the data shrinks to half, plus 256 bytes for headers: 10,000 bytes give a hint
    // of 5,256.
    archive.SizeHint(uint64_t(data.size()) / 2 + 256);
    Zip(source, archive, entryName);
    return archive.Take();
}

QByteArray CZipArchiver::UnzipData(const QByteArray& archive, qint64 maxExpandedSize)
{
    return UnzipData(archive, maxExpandedSize, QByteArray());
}

// The reuse array is moved into the output, so a caller that moves in an old buffer can have its
// memory used again. A negative maxExpandedSize means no limit.
QByteArray CZipArchiver::UnzipData(const QByteArray& archive, qint64 maxExpandedSize, QByteArray reuse)
{
    ZipMemoryInput source(archive);
    ZipMemoryOutput target(std::move(reuse));
    Unzip(source, target, maxExpandedSize);
    return target.Take();
}

uint32_t CZipArchiver::ReadFlags() const
{
    return m_filesOnDisk ? CLocalFile::modeReadThrough : 0;
}

uint32_t CZipArchiver::WriteFlags() const
{
    return m_filesOnDisk ? CLocalFile::modeOnDisk : 0;
}

void CZipArchiver::ZipFile(const QString& sourcePath, const QString& archivePath)
{
    CLocalFile source;
    CLocalFile archive;
    OpenLocalFile(sourcePath, kOpenSource | ReadFlags(), source);
    OpenLocalFile(archivePath, kOpenTarget | WriteFlags(), archive);
    ZipFileInput input(source);
    ZipFileOutput output(archive);
    Zip(input, output, source.GetFileName());
}

void CZipArchiver::UnzipFile(const QString& archivePath, const QString& targetPath, qint64 maxExpandedSize)
{
    // Both files are opened outside the try block, so an exception from opening leaves whatever is
    // at the target path in place. Only a failure after that deletes the target.
    CLocalFile archive;
    CLocalFile target;
    OpenLocalFile(archivePath, kOpenSource | ReadFlags(), archive);
    OpenLocalFile(targetPath, kOpenTarget | WriteFlags(), target);
    try {
        ZipFileInput input(archive);
        ZipFileOutput output(target);
        Unzip(input, output, maxExpandedSize);
    } catch (...) {
        // Closed before the delete, so that the file is not removed while still open. The delete
        // must not throw, or it would replace the exception being passed on.
        target.Close();
        DeleteLocalFileNoThrow(targetPath);
        throw;
    }
}

void CZipArchiver::Zip(ZipInput& source, ZipOutput& archive, const QString& entryName)
{
    source.Seek(0);
    const uint64_t length = source.GetLength();
    const QByteArray nameField = ZipNameField(entryName);
    // The running CRC and the entry are cleared first, since an earlier call on the same archiver
    // leaves its values in them.
    m_crc = 0;
    m_entry = ZipEntry {};
    uint64_t produced = 0;

    // Offset only serves to cut the request; the bytes come from the source's current position.
    // The codec must therefore ask for them in order and once each, which the running CRC needs as
    // well.
    auto onRead = [&](uint8_t* buffer, uint32_t& count, uint64_t offset, int& status) {
        if (!CutToStream(length, offset, count, status)) {
            status = ZipCodec::StatusError;
            return;
        }
        // An empty source gets here with the end status already set, and the CRC stays 0.
        if (count == 0)
            return;
        // The length was taken before the codec started, so a short read means the source ended
        // early or shrank. It is an error, as the entry has been started with the full length.
        if (source.Read(buffer, count) < count) {
            status = ZipCodec::StatusError;
            return;
        }
        m_crc = uint32_t(crc32(m_crc, buffer, count));
    };
    auto onWrite = [&](uint8_t* buffer, uint32_t count, int& status) {
        // The byte count doubles as the mark of the first block, so it may only grow once that
        // block has been handled.
        if (produced == 0) {
            // The codec's first block is its header of the entry; the archive starts with the local
            // header made from it instead.
            ZipCentralHeader header;
            if (count != uint32_t(kZipCentralHeaderSize)
                || !ZipCentralHeader::Parse(reinterpret_cast<const char*>(buffer), count, header)) {
                status = ZipCodec::StatusError;
                return;
            }
            m_libraryHeader = header;
            StartZipEntry(m_entry, header, length, nameField);
            m_entry.firstBlockLength = count;
            const QByteArray local = m_entry.LocalHeaderBytes();
            // This local header is provisional: CRC and compressed size are known only after the
            // data. WriteTrailer writes it again over the same place, so its length must not
            // change in between.
            archive.Write(reinterpret_cast<const uint8_t*>(local.constData()), uint32_t(local.size()));
        } else {
            archive.Write(buffer, count);
        }
        // Counts the codec's bytes, its header block included, and not what went into the archive.
        // The block's length is kept in firstBlockLength to tell the two apart.
        produced += count;
        status = ZipCodec::StatusMore;
    };

    const int result = ZipCodec::Zip(RouteRequests([this] { return CancelStatus(); }, onRead, onWrite));
    if (result != ZipCodec::ZipOk)
        throw CKVException(GetZipStatusText(result), ZipError::ZipFailed);
    // A success without one block means there was no header to build the entry from, so the
    // archive would be empty.
    if (produced == 0)
        throw CKVException(GetZipStatusText(ZipCodec::ZipInternalError), ZipError::ZipFailed);
    WriteTrailer(archive, produced);
}

void CZipArchiver::WriteTrailer(ZipOutput& archive, uint64_t produced)
{
    // The entry has to be finished first, because both the central directory and the final local
    // header are made from it. The archive's length is read before the trailer is appended, so at
    // that moment it is the offset where the directory starts.
    FinishZipEntry(m_entry, m_crc, produced);
    const QByteArray trailer = BuildZipCentralDirectory(m_entry, archive.GetLength());
    archive.Write(reinterpret_cast<const uint8_t*>(trailer.constData()), uint32_t(trailer.size()));
    archive.OverwriteStart(m_entry.LocalHeaderBytes());
}

void CZipArchiver::Unzip(ZipInput& archive, ZipOutput& target, qint64 maxExpandedSize)
{
    archive.Seek(0);
    ReadHeaders(archive);
    // Checks the declared size before anything is allocated or expanded. The write handler holds
    // the data to that declared size, so the limit also covers the real output.
    if (maxExpandedSize >= 0 && m_uncompressedSize > uint64_t(maxExpandedSize))
        ThrowStructureInvalid();
    // A coarse check against the whole archive's length; data cut short by less is noticed by the
    // short read later. It also bounds the multiplication below.
    if (m_compressedSize > archive.GetLength())
        throw CKVException(GetUnzipStatusText(ZipCodec::UnzipUnexpectedEnd), ZipError::UnzipFailed);
    // A small archive may declare a huge size, so the hint is capped by what its data could expand
    // to: 1,000 compressed bytes allow at most 1,033,024.
    target.SizeHint(std::min(m_uncompressedSize, m_compressedSize * kDeflateMaxRatio + 1024));

    // The codec sees one stream made of the rebuilt central header followed by the compressed
    // data, so its offsets run ahead of the data by the header's size.
    const uint64_t streamLength = m_compressedSize + kZipCentralHeaderSize;
    const QByteArray header = m_libraryHeader.ToBytes();
    uint64_t written = 0;
    bool overflow = false;

    auto onRead = [&](uint8_t* buffer, uint32_t& count, uint64_t offset, int& status) {
        if (!CutToStream(streamLength, offset, count, status)) {
            status = ZipCodec::StatusError;
            return;
        }
        if (offset == 0 && count < uint32_t(kZipCentralHeaderSize))
            count = kZipCentralHeaderSize;
        uint32_t got = 0;
        // Only the request at offset 0 gets the header. All data is read on from where ReadHeaders
        // left the archive, without seeking, so requests must follow one another without gaps.
        if (offset == 0) {
            std::memcpy(buffer, header.constData(), kZipCentralHeaderSize);
            got = kZipCentralHeaderSize
                + archive.Read(buffer + kZipCentralHeaderSize, count - kZipCentralHeaderSize);
        } else {
            got = archive.Read(buffer, count);
        }
        if (got < count)
            status = ZipCodec::StatusError;
    };
    auto onWrite = [&](uint8_t* buffer, uint32_t count, int& status) {
        // Written never exceeds the declared size, so the subtraction cannot wrap. With 100
        // declared and 90 written, a block of 11 is refused before any of it reaches the target.
        if (count > m_uncompressedSize - written) {
            overflow = true;
            status = ZipCodec::StatusError;
            return;
        }
        target.Write(buffer, count);
        written += count;
        status = ZipCodec::StatusMore;
    };

    // The overflow flag is tested before the codec's result, because the refused block would
    // otherwise show up only as a general codec error.
    const int result = ZipCodec::Unzip(RouteRequests([this] { return CancelStatus(); }, onRead, onWrite));
    // An entry that expands to more or fewer bytes than it declares is malformed.
    if (overflow)
        ThrowStructureInvalid();
    if (result != ZipCodec::UnzipOk)
        throw CKVException(GetUnzipStatusText(result), ZipError::UnzipFailed);
    if (written != m_uncompressedSize)
        ThrowStructureInvalid();
}

// Leaves the archive positioned at the first byte of compressed data, with both sizes and the CRC
// known. Unzip relies on that position.
void CZipArchiver::ReadHeaders(ZipInput& archive)
{
    std::array<char, kZipLocalHeaderSize> fixed {};
    ZipLocalHeader local;
    if (archive.Read(reinterpret_cast<uint8_t*>(fixed.data()), kZipLocalHeaderSize)
            < uint32_t(kZipLocalHeaderSize)
        || !ZipLocalHeader::Parse(fixed.data(), kZipLocalHeaderSize, local))
        ThrowStructureInvalid();

    // The codec wants a central header, so one is built from the local fields. A local header has
    // no field for the version it was made by, so the needed version stands in for both.
    m_libraryHeader = ZipCentralHeader {};
    m_libraryHeader.versionMadeBy = local.versionNeeded;
    m_libraryHeader.versionNeeded = local.versionNeeded;
    m_libraryHeader.flags = local.flags;
    m_libraryHeader.method = local.method;
    m_libraryHeader.time = local.time;
    m_libraryHeader.date = local.date;
    m_libraryHeader.crc = local.crc;

    // The extra field is skipped by its own length: foreign archives carry other fields than ours.
    archive.Seek(archive.GetPosition() + local.nameLength);
    QByteArray extra(local.extraLength, '\0');
    if (archive.Read(reinterpret_cast<uint8_t*>(extra.data()), local.extraLength) < local.extraLength)
        ThrowStructureInvalid();
    // Sizes are taken through ReadZipSizes together with the extra field and not straight from the
    // header, because ZIP64 entries keep their real sizes there.
    if (!ReadZipSizes(
            extra, local.compressedSize, local.uncompressedSize, m_compressedSize, m_uncompressedSize))
        ThrowStructureInvalid();
    // Zero cannot be told apart from a value left out, so an entry that is really empty also goes
    // through the central directory and needs a readable one.
    if (m_compressedSize != 0 && m_uncompressedSize != 0 && local.crc != 0)
        return;

    // Sizes or CRC left out of the local header (written after the data): take them from the central
    // directory.
    const uint64_t dataStart = archive.GetPosition();
    ZipCentralHeader central;
    QByteArray centralExtra;
    if (!FindCentralHeader(archive, central, centralExtra)
        || !ReadZipSizes(centralExtra, central.compressedSize, central.uncompressedSize, m_compressedSize,
            m_uncompressedSize))
        ThrowStructureInvalid();
    m_libraryHeader.crc = central.crc;
    // The search moved the position, so it is set back to the data for Unzip.
    archive.Seek(dataStart);
}

// Searches backwards from the end in windows of 512 bytes, but forwards inside each, and takes the
// first signature met. Any failure, exceptions included, gives false, which ReadHeaders reports as
// an invalid structure.
bool CZipArchiver::FindCentralHeader(ZipInput& archive, ZipCentralHeader& found, QByteArray& extra)
{
    constexpr uint64_t kWindow = 512;
    constexpr uint64_t kOverlap = 3;
    try {
        std::array<uint8_t, kWindow> window {};
        uint64_t windowEnd = archive.GetLength();
        for (;;) {
            const uint64_t windowStart = windowEnd > kWindow ? windowEnd - kWindow : 0;
            archive.Seek(windowStart);
            const uint32_t got = archive.Read(window.data(), uint32_t(windowEnd - windowStart));
            if (got == 0)
                return false;
            // Written as a sum because got is unsigned: got - 4 would wrap for a window of fewer
            // than four bytes.
            for (uint32_t i = 0; i + 4 <= got; ++i) {
                // Comparing the first byte, the low one of the little-endian signature, avoids the
                // four-byte read at nearly every position.
                if (window[i] != 0x50
                    || qFromLittleEndian<uint32_t>(window.data() + i) != kZipCentralSignature)
                    continue;
                std::array<char, kZipCentralHeaderSize> fixed {};
                archive.Seek(windowStart + i);
                const uint32_t n
                    = archive.Read(reinterpret_cast<uint8_t*>(fixed.data()), kZipCentralHeaderSize);
                if (!ZipCentralHeader::Parse(fixed.data(), n, found))
                    return false;
                archive.Seek(archive.GetPosition() + found.nameLength);
                extra = QByteArray(found.extraLength, '\0');
                // Cut to the bytes really read, so that ReadZipSizes judges a truncated field by
                // its true length.
                extra.truncate(archive.Read(reinterpret_cast<uint8_t*>(extra.data()), found.extraLength));
                return true;
            }
            if (windowStart == 0)
                return false;
            // Three bytes are searched again so that a four-byte signature lying across the border
            // is found. For 1,000 bytes the first window covers 488 to 1,000 and the next one 0 to
            // 491.
            windowEnd = windowStart + kOverlap;
        }
    } catch (const CKVException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The codec's result is the index into the table, so the order of the texts must follow the codes.
// A value outside it gives an empty string.
QString CZipArchiver::GetZipStatusText(int value)
{
    static constexpr std::array<const char*, 22> texts = {
        "File Zipped successfully",
        "Error zipping file: Busy, can't enter now",
        "Error zipping file: Unexpected end of ZIP file",
        "Error zipping file: ZIP file structure invalid",
        "Error zipping file: Out of memory",
        "Error zipping file: Internal logic error",
        "Error zipping file: Entry too big to split",
        "Error zipping file: Invalid comment format",
        "Error zipping file: ZIP file invalid or insufficient memory",
        "Error zipping file: Application canceled operation",
        "Error zipping file: Temporary file failure",
        "Error zipping file: Input file read failure",
        "Error zipping file: Nothing to do or failed to open file",
        "Error zipping file: Missing or empty ZIP file",
        "Error zipping file: Output file write failure, possible disk full",
        "Error zipping file: Could not create output file",
        "Error zipping file: Invalid combination of control parameters",
        "Error zipping file: Could not complete operation",
        "Error zipping file: File not found or no read permission",
        "Error zipping file: Media error, disk not ready, or hardware error",
        "Error zipping file: Invalid combination of multi-volume control parameters",
        "Error zipping file: Improper use of a multi-volume ZIP file",
    };
    if (value < 0 || value >= int(texts.size()))
        return QString();
    return QString::fromLatin1(texts[value]);
}

QString CZipArchiver::GetUnzipStatusText(int value)
{
    struct Entry
    {
        int value;
        const char* text;
    };
    // Unzip codes have gaps, such as 6 to 8, so each text carries its code and is searched for; a
    // code not listed gives an empty string.
    static constexpr std::array<Entry, 22> texts = {{
        {0, "File unzipped successfully"},
        {2, "Error unzipping file: Unexpected end of ZIP file"},
        {3, "Error unzipping file: ZIP file structure invalid"},
        {4, "Error unzipping file: Out of memory"},
        {5, "Error unzipping file: Out of memory"},
        {9, "Error unzipping file: File not found"},
        {11, "Error unzipping file: No files to test, extract, etc"},
        {12,
            "Error unziping file: This error occurs when you specify a Destination that is the same as the "
            "drive on which the ZIP file is located"},
        {25, "Error unzipping file: Index out of bounds"},
        {28, "Error unzipping file: Error creating output file"},
        {29, "Error unzipping file: Error opening archive"},
        {39, "Error unzipping file: Bad CRC"},
        {40, "Error unzipping file: Application canceled operation"},
        {41, "Error unzipping file: File skipped, encrypted"},
        {42, "Error unzipping file: File skipped, unknown compression method"},
        {44, "Error unzipping file: Bad or missing decrypt code"},
        {45, "Error unzipping file: Busy, can't enter now"},
        {46, "Error unzipping file: Can't extract a Volume ID item"},
        {47, "Error unzipping file: Bad command structure"},
        {48, "Error unzipping file: Operation canceled"},
        {49, "Error unzipping file: Operation skipped"},
        {50, "Error unzipping file: Disk full"},
    }};
    for (const Entry& entry : texts) {
        if (entry.value == value)
            return QString::fromLatin1(entry.text);
    }
    return QString();
}
