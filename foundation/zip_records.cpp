/*
 * Turns the records of a one-entry zip archive into little-endian bytes and back. For writing,
 * StartZipEntry fills the entry with provisional values, LocalHeaderBytes serialises it,
 * FinishZipEntry puts in the CRC and compressed size after the data, and BuildZipCentralDirectory
 * copies the finished entry into the closing records. That order matters, because the central
 * header takes its sizes and CRC from the local one. For reading, the Parse functions check length
 * and signature, and ReadZipSizes then settles the 64-bit sizes from the extra field.
 */
#include "foundation/zip_records.h"

#include <QtEndian>

namespace {

class LittleEndianWriter
{
public:
    explicit LittleEndianWriter(QByteArray& out)
        : m_out(out)
    { }
    LittleEndianWriter& U16(uint16_t value) { return Put(qToLittleEndian(value)); }
    LittleEndianWriter& U32(uint32_t value) { return Put(qToLittleEndian(value)); }
    LittleEndianWriter& U64(uint64_t value) { return Put(qToLittleEndian(value)); }

private:
    template<typename T> LittleEndianWriter& Put(T value)
    {
        // The width written is that of T, which the calling U16, U32 or U64 fixes; a plain 0
        // passed to U64 therefore still takes eight bytes.
        m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    QByteArray& m_out;
};

uint16_t U16At(const char* p)
{
    return qFromLittleEndian<uint16_t>(p);
}

uint32_t U32At(const char* p)
{
    return qFromLittleEndian<uint32_t>(p);
}

uint64_t U64At(const char* p)
{
    return qFromLittleEndian<uint64_t>(p);
}

// The switch comes at 0x7FFFFFFF, not at the end of the 32-bit range: 3,000,000,000 would fit the
// field but is still written as kZipSizeInExtra.
uint32_t Size32(uint64_t value)
{
    return value > kZip32Limit ? kZipSizeInExtra : uint32_t(value);
}

// The central and the local header share one run of fields, from the version needed to the extra
// field's length, in the same order; only what stands before it differs.
template<typename Header> void WriteSharedFields(LittleEndianWriter& writer, const Header& header)
{
    writer.U16(header.versionNeeded)
        .U16(header.flags)
        .U16(header.method)
        .U16(header.time)
        .U16(header.date)
        .U32(header.crc)
        .U32(header.compressedSize)
        .U32(header.uncompressedSize)
        .U16(header.nameLength)
        .U16(header.extraLength);
}

// Offsets count from the version needed, which stands at byte 6 of a central header and byte 4 of
// a local one. The run is 26 bytes long, and the caller must have checked that they are there.
template<typename Header> void ReadSharedFields(const char* data, Header& out)
{
    out.versionNeeded = U16At(data);
    out.flags = U16At(data + 2);
    out.method = U16At(data + 4);
    out.time = U16At(data + 6);
    out.date = U16At(data + 8);
    out.crc = U32At(data + 10);
    out.compressedSize = U32At(data + 14);
    out.uncompressedSize = U32At(data + 18);
    out.nameLength = U16At(data + 22);
    out.extraLength = U16At(data + 24);
}

// The fields that say how the entry was made: they pass from the codec's header to the local header
// and from there to the central one.
template<typename From, typename To> void CopyMethodFields(const From& from, To& to)
{
    to.versionNeeded = from.versionNeeded;
    to.flags = from.flags;
    to.method = from.method;
    to.time = from.time;
    to.date = from.date;
}

} // namespace

QByteArray ZipCentralHeader::ToBytes() const
{
    QByteArray out;
    out.reserve(kZipCentralHeaderSize);
    LittleEndianWriter writer(out);
    writer.U32(kZipCentralSignature).U16(versionMadeBy);
    WriteSharedFields(writer, *this);
    writer.U16(commentLength)
        .U16(diskNumberStart)
        .U16(internalAttributes)
        .U32(externalAttributes)
        .U32(localHeaderOffset);
    return out;
}

bool ZipCentralHeader::Parse(const char* data, qsizetype size, ZipCentralHeader& out)
{
    // The size test comes first, so the signature is not read from a buffer that is too short. On
    // failure out stays untouched.
    if (size < kZipCentralHeaderSize || U32At(data) != kZipCentralSignature)
        return false;
    out.versionMadeBy = U16At(data + 4);
    ReadSharedFields(data + 6, out);
    out.commentLength = U16At(data + 32);
    out.diskNumberStart = U16At(data + 34);
    out.internalAttributes = U16At(data + 36);
    out.externalAttributes = U32At(data + 38);
    out.localHeaderOffset = U32At(data + 42);
    return true;
}

QByteArray ZipLocalHeader::ToBytes() const
{
    QByteArray out;
    out.reserve(kZipLocalHeaderSize);
    LittleEndianWriter writer(out);
    writer.U32(kZipLocalSignature);
    WriteSharedFields(writer, *this);
    return out;
}

bool ZipLocalHeader::Parse(const char* data, qsizetype size, ZipLocalHeader& out)
{
    if (size < kZipLocalHeaderSize || U32At(data) != kZipLocalSignature)
        return false;
    ReadSharedFields(data + 4, out);
    return true;
}

QByteArray ZipEntry::ExtraFieldBytes() const
{
    // The parts add up to 2 + 2 + 8 + 8 + 8 + 4 = 32 bytes. The data size of 0 is the mark by
    // which ReadZipSizes tells this field from a standard ZIP64 block.
    QByteArray out;
    out.reserve(kZipExtraFieldSize);
    LittleEndianWriter(out)
        .U16(kZipExtraZip64Id)
        .U16(0)
        .U64(extraUncompressed)
        .U64(extraCompressed)
        .U64(0)
        .U32(0);
    return out;
}

QByteArray ZipEntry::LocalHeaderBytes() const
{
    // Neither the name nor the extra field changes length in FinishZipEntry, so the finished bytes
    // fit exactly over the provisional ones.
    return local.ToBytes() + name + ExtraFieldBytes();
}

QByteArray ZipNameField(const QString& fileName)
{
    // The cut keeps the length within the 16-bit nameLength field.
    const QString name = fileName.left(0xFFFF);
    // Starting from underscores, only printable ASCII is copied over. Control characters stay '_'
    // too, and a character made of a surrogate pair gives two of them.
    QByteArray field(name.size(), '_');
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit >= 0x20 && unit < 0x7F)
            field[i] = char(unit);
    }
    return field;
}

// Leaves firstBlockLength as it is, though FinishZipEntry depends on it. The name field must not
// exceed 65535 bytes, or its stored length would be truncated.
void StartZipEntry(
    ZipEntry& entry, const ZipCentralHeader& codecHeader, uint64_t sourceLength, const QByteArray& nameField)
{
    entry.versionMadeBy = codecHeader.versionMadeBy;
    CopyMethodFields(codecHeader, entry.local);
    entry.local.crc = 0;
    entry.local.compressedSize = 0;
    entry.local.uncompressedSize = Size32(sourceLength);
    entry.extraUncompressed = sourceLength > kZip32Limit ? sourceLength : 0;
    entry.extraCompressed = 0;
    entry.name = nameField;
    entry.local.nameLength = uint16_t(nameField.size());
    entry.local.extraLength = kZipExtraFieldSize;
}

void FinishZipEntry(ZipEntry& entry, uint32_t crc, uint64_t produced)
{
    // The codec's first block is counted in produced but is not entry data: 1046 bytes produced
    // with a first block of 46 give 1000. A produced smaller than the first block would wrap
    // around.
    const uint64_t compressed = produced - entry.firstBlockLength;
    // The test is on produced, so a compressed size just under the limit can also go to the extra
    // field; readers follow the marker and get the same value.
    if (produced > kZip32Limit) {
        entry.local.compressedSize = kZipSizeInExtra;
        entry.extraCompressed = compressed;
    } else {
        entry.local.compressedSize = uint32_t(compressed);
    }
    entry.local.crc = crc;
}

QByteArray BuildZipCentralDirectory(const ZipEntry& entry, uint64_t centralOffset)
{
    ZipCentralHeader central;
    central.versionMadeBy = entry.versionMadeBy;
    CopyMethodFields(entry.local, central);
    central.crc = entry.local.crc;
    central.compressedSize = entry.local.compressedSize;
    central.uncompressedSize = entry.local.uncompressedSize;
    central.nameLength = entry.local.nameLength;
    central.extraLength = kZipExtraFieldSize;
    central.internalAttributes = 1;
    central.externalAttributes = 0x20;
    // The local header stands at the very start of the archive.
    central.localHeaderOffset = 0;

    QByteArray out = central.ToBytes() + entry.name + entry.ExtraFieldBytes();
    // Taken before the end records are appended, so it covers only header, name and extra field:
    // 46 + 5 + 32 = 83 for a five-byte name.
    const uint32_t centralLength = uint32_t(out.size());
    const bool zip64 = centralOffset > kZip32Limit;
    if (zip64) {
        // The ZIP64 end record directly follows the central directory; with an offset of
        // 3,000,000,000 and a length of 83 it starts at 3,000,000,083.
        const uint64_t zip64EndOffset = centralOffset + centralLength;
        LittleEndianWriter(out)
            .U32(kZip64EndSignature)
            .U64(kZip64EndRecordSize)
            .U16(central.versionMadeBy)
            .U16(central.versionNeeded)
            .U32(0)
            .U32(0)
            .U64(1)
            .U64(1)
            .U64(centralLength)
            .U64(centralOffset);
        LittleEndianWriter(out).U32(kZip64LocatorSignature).U32(0).U64(zip64EndOffset).U32(0);
    }
    LittleEndianWriter(out)
        .U32(kZipEndSignature)
        .U16(0)
        .U16(0)
        .U16(1)
        .U16(1)
        .U32(centralLength)
        .U32(zip64 ? kZipSizeInExtra : uint32_t(centralOffset))
        .U16(0);
    return out;
}

bool ReadZipSizes(const QByteArray& extra, uint32_t compressed32, uint32_t uncompressed32,
    uint64_t& compressed, uint64_t& uncompressed)
{
    // A size whose 32-bit field is not the marker keeps this value, whatever the extra field says.
    compressed = compressed32;
    uncompressed = uncompressed32;
    const bool needUncompressed = uncompressed32 == kZipSizeInExtra;
    const bool needCompressed = compressed32 == kZipSizeInExtra;
    if (!needUncompressed && !needCompressed)
        return true;

    const char* p = extra.constData();
    qsizetype left = extra.size();
    while (left >= 4) {
        const uint16_t id = U16At(p);
        const uint16_t dataSize = U16At(p + 2);
        // Must be tested before the general case below, where a data size of 0 would be refused as
        // too short.
        if (id == kZipExtraZip64Id && dataSize == 0 && left >= kZipExtraFieldSize) {
            // The container's own field: both values at fixed places.
            uncompressed = needUncompressed ? U64At(p + 4) : uncompressed;
            compressed = needCompressed ? U64At(p + 12) : compressed;
            return true;
        }
        if (4 + qsizetype(dataSize) > left)
            return false;
        if (id == kZipExtraZip64Id) {
            const char* value = p + 4;
            // With only the compressed size marked, needed is 8 and that value comes first in the
            // block, not after an empty place.
            const qsizetype needed = (needUncompressed ? 8 : 0) + (needCompressed ? 8 : 0);
            if (dataSize < needed)
                return false;
            if (needUncompressed) {
                uncompressed = U64At(value);
                value += 8;
            }
            if (needCompressed)
                compressed = U64At(value);
            return true;
        }
        // Skips an unrelated block; each step is at least 4 bytes, so the loop ends.
        p += 4 + dataSize;
        left -= 4 + dataSize;
    }
    return false;
}
