#pragma once

#include "foundation/zip_records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class ZipInput;
class ZipOutput;

// Codes of the CKVException that the container throws.
namespace ZipError {
inline constexpr int ZipFailed = 303;
inline constexpr int UnzipFailed = 304;
} // namespace ZipError

// Expanded size above which an archive unpacked into memory is refused as malformed before any
// allocation (the declared size of the entry is checked against it first).
inline constexpr qint64 kZipMaxExpandedInMemory = qint64(256) * 1024 * 1024;

// Packs one body into a one-entry zip archive and unpacks such an archive again. The archive's
// records are written here; the deflate stream comes from the platform's zip codec, driven through
// its data callback. Failures throw CKVException with code 303 (packing) or 304 (unpacking) and the
// status text of the codec's result.
//
// The cancel source is asked at every callback. An archiver without one fails every operation; callers
// that never cancel pass a query that returns false.
class CZipArchiver
{
public:
    using CancelQuery = std::function<bool()>;

    CZipArchiver();
    virtual ~CZipArchiver();

    CZipArchiver(const CZipArchiver&) = delete;
    CZipArchiver& operator=(const CZipArchiver&) = delete;

    void SetCancelSource(CancelQuery isCancelled) { m_isCancelled = std::move(isCancelled); }
    // ZipFile and UnzipFile read their source from disk and write their target on disk unless the file
    // layer already holds them in memory: no whole copy is made in memory. Off by default.
    void SetFilesOnDisk(bool onDisk) { m_filesOnDisk = onDisk; }

    // Packs data into a new archive in memory; entryName becomes the entry's name field.
    QByteArray ZipData(const QByteArray& data, const QString& entryName);
    // Unpacks the one entry of an archive held in memory. Bytes after the entry's data (the central
    // directory, the end records, cipher padding) are not read. An entry that declares more than
    // maxExpandedSize bytes (no limit when negative), or whose data does not expand to exactly its
    // declared size, is malformed.
    QByteArray UnzipData(const QByteArray& archive, qint64 maxExpandedSize = kZipMaxExpandedInMemory);
    // The same into the block of reuse (emptied first and grown only when too small), which the
    // result then holds: a caller that unpacks one archive after another allocates once.
    QByteArray UnzipData(const QByteArray& archive, qint64 maxExpandedSize, QByteArray reuse);

    // Packs the file at sourcePath into a new archive at archivePath through the file layer; the entry
    // is named after the source's file name. A failed zip leaves an incomplete archive behind.
    void ZipFile(const QString& sourcePath, const QString& archivePath);
    // Unpacks the archive at archivePath into a new file at targetPath through the file layer. Errors
    // of the file layer pass through with their own codes. An entry that declares more than
    // maxExpandedSize bytes (no limit when negative) is refused before anything is written, and one that
    // expands beyond what it declares is stopped at that point, so the target never grows past the
    // limit. A failed unzip removes the target it created.
    void UnzipFile(const QString& archivePath, const QString& targetPath, qint64 maxExpandedSize = -1);

    // The expanded size the entry of the last unpacked archive declared (also after a failed unpack
    // whose headers were read); 0 before.
    uint64_t DeclaredSize() const { return m_uncompressedSize; }

    // Texts of the codec's results; an unknown value gives an empty text.
    static QString GetZipStatusText(int value);
    static QString GetUnzipStatusText(int value);

private:
    void Zip(ZipInput& source, ZipOutput& archive, const QString& entryName);
    void Unzip(ZipInput& archive, ZipOutput& target, qint64 maxExpandedSize);
    void ReadHeaders(ZipInput& archive);
    bool FindCentralHeader(ZipInput& archive, ZipCentralHeader& found, QByteArray& extra);
    void WriteTrailer(ZipOutput& archive, uint64_t produced);
    // -1 while the operation may go on, else the status that the callback reports.
    int CancelStatus() const;
    // The open flags SetFilesOnDisk adds.
    uint32_t ReadFlags() const;
    uint32_t WriteFlags() const;

    CancelQuery m_isCancelled;
    bool m_filesOnDisk = false;
    ZipCentralHeader m_libraryHeader;
    ZipEntry m_entry;
    uint32_t m_crc = 0;
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
};
