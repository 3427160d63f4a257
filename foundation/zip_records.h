#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The records of the one-entry zip archive that the container writes and reads. All integers are
// little-endian. The layout is shared with the server, byte for byte.

inline constexpr uint32_t kZipLocalSignature = 0x04034B50;
inline constexpr uint32_t kZipCentralSignature = 0x02014B50;
inline constexpr uint32_t kZipEndSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

inline constexpr int kZipLocalHeaderSize = 30;
inline constexpr int kZipCentralHeaderSize = 46;
inline constexpr int kZipExtraFieldSize = 32;
inline constexpr int kZipEndRecordSize = 22;
inline constexpr int kZip64EndRecordSize = 56;
inline constexpr int kZip64LocatorSize = 20;

// Sizes and offsets above this go to the 64-bit fields, the 32-bit field then holding kZipSizeInExtra.
inline constexpr uint64_t kZip32Limit = 0x7FFFFFFF;
inline constexpr uint32_t kZipSizeInExtra = 0xFFFFFFFF;

inline constexpr uint16_t kZipExtraZip64Id = 0x0001;
inline constexpr uint16_t kZipMethodStored = 0;
inline constexpr uint16_t kZipMethodDeflated = 8;
inline constexpr uint16_t kZipFlagEncrypted = 0x0001;

// Central directory header, 46 bytes without name, extra field and comment. The codec's first output
// block and its input template both have this form.
struct ZipCentralHeader
{
    uint16_t versionMadeBy = 20;
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = kZipMethodDeflated;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = kZipSizeInExtra;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;

    QByteArray ToBytes() const;
    // False when fewer than 46 bytes are given or the signature is wrong.
    static bool Parse(const char* data, qsizetype size, ZipCentralHeader& out);
};

// Local file header, 30 bytes without name and extra field.
struct ZipLocalHeader
{
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = kZipMethodDeflated;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = kZipExtraFieldSize;

    QByteArray ToBytes() const;
    static bool Parse(const char* data, qsizetype size, ZipLocalHeader& out);
};

// The one entry as written: local header, name field, the 32-byte extra field (id 1, data size 0,
// 64-bit uncompressed and compressed sizes, 12 zero bytes), the version made by that the codec gave and
// the length of the codec's first block.
struct ZipEntry
{
    ZipLocalHeader local;
    QByteArray name;
    uint64_t extraUncompressed = 0;
    uint64_t extraCompressed = 0;
    uint16_t versionMadeBy = 20;
    uint32_t firstBlockLength = 0;

    QByteArray ExtraFieldBytes() const;
    // Local header, name and extra field: what stands at offset 0 of the archive.
    QByteArray LocalHeaderBytes() const;
};

// The name field for a file name: one byte per UTF-16 code unit, so that its length is the name's
// length in UTF-16 characters; characters outside ASCII become '_'. Cut at 65535 characters.
QByteArray ZipNameField(const QString& fileName);

// Sets up the entry for a new archive from the codec's header: CRC and compressed size 0, the source
// length as uncompressed size (in the extra field when above kZip32Limit).
void StartZipEntry(
    ZipEntry& entry, const ZipCentralHeader& codecHeader, uint64_t sourceLength, const QByteArray& nameField);

// Sets the CRC and the compressed size once the codec has produced `produced` bytes in all (its first
// block included).
void FinishZipEntry(ZipEntry& entry, uint32_t crc, uint64_t produced);

// Everything that follows the data: the central directory header, the ZIP64 end record and locator
// when centralOffset is above kZip32Limit, and the end record.
QByteArray BuildZipCentralDirectory(const ZipEntry& entry, uint64_t centralOffset);

// 64-bit sizes of an entry whose 32-bit fields hold kZipSizeInExtra, read from its extra field. The
// container's own field (id 1 with data size 0, 32 bytes) holds both values at fixed places; a standard
// ZIP64 block holds only those whose 32-bit field is kZipSizeInExtra, in the order uncompressed,
// compressed. Returns false when a needed value is missing.
bool ReadZipSizes(const QByteArray& extra, uint32_t compressed32, uint32_t uncompressed32,
    uint64_t& compressed, uint64_t& uncompressed);
