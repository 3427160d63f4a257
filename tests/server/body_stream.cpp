/*
 * Sends and receives file bodies as a run of channel messages, optionally packed as a zip archive,
 * plus short messages of bools. Sending cuts the body, or its archive, into chunks led by a size;
 * receiving gathers messages until that size is reached and only then unpacks. Both ends must
 * agree on the zipped flag beforehand, since the run itself does not carry it.
 */
#include "tests/server/body_stream.h"

#include "tests/server/zip_codec.h"

namespace testserver {

namespace {

constexpr qsizetype Chunk = 65536;
constexpr qsizetype FirstChunk = Chunk - 4;

void StreamBytes(MessageChannel& channel, const QByteArray& bytes)
{
    FieldWriter first;
    first.Int64(static_cast<uint64_t>(bytes.size()));
    const qsizetype firstPart = std::min(FirstChunk, bytes.size());
    first.Bytes(bytes.left(firstPart));
    // Only the size-only message of an empty body may be compressed; chunks go as they are.
    channel.Send(first.Data(), bytes.isEmpty());
    // A body of 140,000 bytes goes out as 65,532, 65,536 and 8,932 bytes; one that fits the first
    // message skips this loop.
    for (qsizetype at = firstPart; at < bytes.size(); at += Chunk)
        channel.Send(bytes.mid(at, Chunk), false);
}

QByteArray ReceiveStream(MessageChannel& channel, uint64_t limit)
{
    FieldReader first(channel.Receive());
    const uint64_t size = first.Int64();
    // The size is the peer's word, so it is held against the limit before reserve allocates that
    // much.
    if (size > limit)
        throw WireError("the body announces more bytes than the server takes");
    QByteArray bytes = first.Bytes(first.Remaining());
    bytes.reserve(static_cast<qsizetype>(size));
    while (static_cast<uint64_t>(bytes.size()) < size)
        bytes.append(channel.Receive());
    if (static_cast<uint64_t>(bytes.size()) != size)
        throw WireError("a body message runs past the announced size");
    return bytes;
}

} // namespace

void SendBody(MessageChannel& channel, const QByteArray& body, bool zipped, int deflateLevel)
{
    StreamBytes(channel, zipped ? ZipPack(body, QByteArrayLiteral("body"), deflateLevel) : body);
}

QByteArray ReceiveBody(MessageChannel& channel, bool zipped, uint64_t limit)
{
    if (!zipped)
        return ReceiveStream(channel, limit);
    // An archive of incompressible data is a little larger than the data itself.
    const uint64_t archiveLimit = limit + limit / 64 + 4096;
    // With a limit of 512 MiB the archive may take 520 MiB and 4 KiB, while the unpacked body is
    // still held to 512 MiB.
    const QByteArray body = ZipUnpack(ReceiveStream(channel, archiveLimit), limit);
    if (static_cast<uint64_t>(body.size()) > limit)
        throw WireError("the archive expands to more bytes than the server takes");
    return body;
}

void SendBools(MessageChannel& channel, std::initializer_list<bool> values)
{
    FieldWriter w;
    for (const bool value : values)
        w.Bool(value);
    channel.Send(w.Data(), true);
}

std::vector<bool> ReceiveBools(MessageChannel& channel, int count)
{
    FieldReader r(channel.Receive());
    std::vector<bool> values;
    for (int i = 0; i < count; ++i)
        values.push_back(r.Bool());
    return values;
}

} // namespace testserver
