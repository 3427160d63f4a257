/*
 * Packs a body into a one-entry zip archive in memory and takes such an archive apart again.
 * Packing probes whether deflate pays, stores the body as it is when it does not, and writes local
 * header, data, central header and end record in that order. Unpacking starts from the local
 * header at offset 0 and turns to the central header when the local one lacks the sizes or the
 * CRC. Sizes are checked against the caller's limit and the archive before data is expanded, and
 * the CRC is compared last. Failures are reported as WireError.
 */
#include "tests/server/zip_codec.h"

#include "tests/server/wire_codec.h"

#include <QDateTime>

#include <zlib.h>

namespace testserver {

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
// The fixed parts of the two headers, signature included; name and extra field follow them.
// ExtraFieldSize must equal the length of what ExtraField() builds, since ZipPack writes it into
// both headers.
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int ExtraFieldSize = 32;
constexpr uint16_t ZipVersion = 20;
constexpr uint16_t MethodDeflate = 8;
constexpr uint16_t MethodStored = 0;

void Put16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void Put32(QByteArray& out, uint32_t v)
{
    AppendRawU32(out, v);
}

// Like Get32 and Get64, this checks no bounds: the caller must first make sure that the bytes from
// at onwards exist.
uint16_t Get16(const QByteArray& in, qsizetype at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | (static_cast<uint8_t>(in[at + 1]) << 8));
}

uint32_t Get32(const QByteArray& in, qsizetype at)
{
    return ReadRawU32(in.constData() + at);
}

uint64_t Get64(const QByteArray& in, qsizetype at)
{
    return uint64_t(Get32(in, at)) | (uint64_t(Get32(in, at + 4)) << 32);
}

// Deflate spends its time in vain on bytes it cannot shrink (packed or enciphered files). A fast
// pass over a sample from the start tells such bodies apart; they are stored instead.
constexpr qsizetype ProbeBytes = 16 * 1024;

QByteArray Deflate(QByteArrayView body, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream z {};
    // Negative window bits select raw deflate data without the zlib header and trailer, which is
    // the form a zip entry holds. Inflate must use the same setting.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw WireError("deflateInit2 failed");
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can take the whole
    // body; an outcome other than Z_STREAM_END is therefore an error.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(body.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw WireError("deflate failed");
    return out;
}

// Whether the body is worth deflating: small bodies always are tried; larger ones when their first
// ProbeBytes shrink by at least a sixteenth at the fastest level.
bool WorthDeflating(const QByteArray& body)
{
    if (body.size() <= ProbeBytes)
        return true;
    // With 16,384 bytes sampled, the result must be below 15,360 for the body to be deflated; at
    // exactly 15,360 it is stored.
    const QByteArray sample = Deflate(QByteArrayView(body).first(ProbeBytes), Z_BEST_SPEED);
    return sample.size() < ProbeBytes - ProbeBytes / 16;
}

// The buffer is allocated from the announced size, so the caller must have held that size against
// its limit first.
QByteArray Inflate(const QByteArray& data, uint64_t expandedSize)
{
    QByteArray out(static_cast<qsizetype>(expandedSize), '\0');
    z_stream z {};
    if (inflateInit2(&z, -15) != Z_OK)
        throw WireError("inflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const uint64_t produced = z.total_out;
    inflateEnd(&z);
    // A stream that holds more than announced runs out of room before its end, and one that holds
    // less fails the comparison; both are refused.
    if (rc != Z_STREAM_END || produced != expandedSize)
        throw WireError("compressed data does not expand to the announced size");
    return out;
}

void PutDosTime(QByteArray& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local time in 16 bits: hour from bit 11, minute from bit 5, and the seconds halved to fit
    // five bits. 13:45:30 becomes 26624 + 1440 + 15 = 28079. The time word goes before the date
    // word.
    Put16(out,
        static_cast<uint16_t>(
            (now.time().hour() << 11) | (now.time().minute() << 5) | (now.time().second() / 2)));
    Put16(out,
        static_cast<uint16_t>(
            ((now.date().year() - 1980) << 9) | (now.date().month() << 5) | now.date().day()));
}

// A record with id 0x0001 and length 0, then 28 zero bytes, which read as seven more empty
// records.
QByteArray ExtraField()
{
    QByteArray extra;
    Put16(extra, 0x0001);
    Put16(extra, 0);
    extra.append(QByteArray(ExtraFieldSize - 4, '\0'));
    return extra;
}

struct EntrySizes
{
    // SizesFrom fills these members by position, so their order must not change.
    uint64_t compressed = 0;
    uint64_t expanded = 0;
    uint32_t crc = 0;
    uint16_t method = MethodDeflate;
};

// Sizes from a header's 32-bit fields, or from its extra field where they are 0xFFFFFFFF.
EntrySizes SizesFrom(const QByteArray& in, qsizetype crcAt, qsizetype extraAt, uint16_t extraLength)
{
    // CRC, compressed size and expanded size stand side by side in both headers, so only the
    // starting offset differs: 14 in the local header, 16 in the central one. The method is a
    // placeholder that ZipUnpack replaces.
    EntrySizes s {Get32(in, crcAt + 4), Get32(in, crcAt + 8), Get32(in, crcAt), MethodDeflate};
    const bool wide = s.compressed == 0xFFFFFFFFu || s.expanded == 0xFFFFFFFFu;
    if (wide) {
        // Two bytes of id, two of length and two 8-byte sizes make the 20 bytes needed: the
        // expanded size is read at offset 4, the compressed size at 12.
        if (extraLength < 20 || extraAt + 20 > in.size() || Get16(in, extraAt) != 0x0001)
            throw WireError("zip entry announces 64-bit sizes without an extra field");
        if (s.expanded == 0xFFFFFFFFu)
            s.expanded = Get64(in, extraAt + 4);
        if (s.compressed == 0xFFFFFFFFu)
            s.compressed = Get64(in, extraAt + 12);
    }
    return s;
}

// The last central directory header in the archive, searched from the end.
qsizetype FindCentralHeader(const QByteArray& in, qsizetype from)
{
    // Starting at from keeps the search out of the local header. The index is signed, so an
    // archive too short for a central header skips the loop and reaches the throw.
    for (qsizetype at = in.size() - CentralHeaderSize; at >= from; --at)
        if (Get32(in, at) == CentralSignature)
            return at;
    throw WireError("ZIP file structure invalid: no central directory header");
}

} // namespace

QByteArray ZipPack(const QByteArray& body, const QByteArray& entryName, int level)
{
    QByteArray data;
    uint16_t method = MethodDeflate;
    if (WorthDeflating(body))
        data = Deflate(body, level);
    // The data is null when the probe advised against deflating. An empty body also ends up
    // stored, because even an empty deflate stream takes some bytes.
    if (data.isNull() || data.size() >= body.size()) {
        data = body;
        method = MethodStored;
    }
    // Taken over the original body, not the packed data, because ZipUnpack compares it after
    // expanding.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
        reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
    const QByteArray extra = ExtraField();

    QByteArray common; // version needed .. name and extra lengths, shared by both headers
    Put16(common, ZipVersion);
    // No flags set: the sizes and the CRC stand in the header itself, not in a descriptor after
    // the data.
    Put16(common, 0);
    Put16(common, method);
    PutDosTime(common);
    Put32(common, crc);
    Put32(common, static_cast<uint32_t>(data.size()));
    Put32(common, static_cast<uint32_t>(body.size()));
    Put16(common, static_cast<uint16_t>(entryName.size()));
    Put16(common, ExtraFieldSize);

    QByteArray out;
    Put32(out, LocalSignature);
    out.append(common).append(entryName).append(extra).append(data);

    // Must be taken before the central signature is appended; likewise the length below is taken
    // before the end record begins.
    const auto centralOffset = static_cast<uint32_t>(out.size());
    Put32(out, CentralSignature);
    Put16(out, ZipVersion); // version made by
    out.append(common);
    Put16(out, 0); // comment length
    Put16(out, 0); // disk number
    Put16(out, 1); // internal attributes: text
    Put32(out, 0x20); // external attributes: archive
    Put32(out, 0); // offset of the local header
    out.append(entryName).append(extra);
    const auto centralLength = static_cast<uint32_t>(out.size()) - centralOffset;

    Put32(out, EndSignature);
    // Two disk numbers, then the entry count for this disk and for the whole archive.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, centralLength);
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

QByteArray ZipUnpack(const QByteArray& archive, uint64_t limit)
{
    if (archive.size() < LocalHeaderSize || Get32(archive, 0) != LocalSignature)
        throw WireError("ZIP file structure invalid: no local header");
    const uint16_t nameLength = Get16(archive, 26);
    const uint16_t extraLength = Get16(archive, 28);
    const qsizetype dataAt = LocalHeaderSize + nameLength + extraLength;
    if (dataAt > archive.size())
        throw WireError("ZIP file structure invalid: short local header");

    EntrySizes sizes = SizesFrom(archive, 14, LocalHeaderSize + nameLength, extraLength);
    sizes.method = Get16(archive, 8);
    // An empty body has size and CRC 0 and also comes this way; the central header repeats the
    // zeros and the result is an empty body.
    if (sizes.compressed == 0 || sizes.crc == 0) {
        // Sizes were not known when the local header was written: the central header has them.
        const qsizetype central = FindCentralHeader(archive, dataAt);
        const uint16_t cName = Get16(archive, central + 28);
        const uint16_t cExtra = Get16(archive, central + 30);
        if (central + CentralHeaderSize + cName + cExtra > archive.size())
            throw WireError("ZIP file structure invalid: short central header");
        // SizesFrom resets the method to its placeholder, so the one from the local header is
        // carried over.
        const uint16_t method = sizes.method;
        sizes = SizesFrom(archive, central + 16, central + CentralHeaderSize + cName, cExtra);
        sizes.method = method;
    }
    // Has to come before Inflate, which allocates this many bytes. A body of exactly the limit
    // passes.
    if (sizes.expanded > limit)
        throw WireError("compressed body expands beyond the size limit");
    // The difference cannot be negative, as dataAt was checked above. Without this test mid()
    // would quietly return fewer bytes than announced.
    if (sizes.compressed > static_cast<uint64_t>(archive.size() - dataAt))
        throw WireError("compressed data runs past the end of the archive");

    const QByteArray data = archive.mid(dataAt, static_cast<qsizetype>(sizes.compressed));
    QByteArray body;
    if (sizes.method == MethodDeflate) {
        body = Inflate(data, sizes.expanded);
    } else if (sizes.method == MethodStored && sizes.compressed == sizes.expanded) {
        // Equal sizes are required here because the limit was applied to the expanded size alone.
        body = data;
    } else {
        throw WireError("unknown zip compression method");
    }
    const auto crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0),
        reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
    if (crc != sizes.crc)
        throw WireError("Bad CRC in compressed body");
    return body;
}

} // namespace testserver
