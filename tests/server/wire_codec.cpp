/*
 * Turns C++ values into the bytes of the wire and back: frame headers, body fields and times. The
 * writer appends to one growing array, and its calls can be chained. The reader moves a single
 * position forward through the body, with Take as the one place that checks bounds and advances
 * it. Fields carry no tag or type, so they must be read in exactly the order and widths in which
 * they were written. Integers go most significant byte first, while the UTF-16 units of a string
 * go low byte first.
 */
#include "tests/server/wire_codec.h"

#include <QDateTime>

namespace testserver {

namespace {

// Milliseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t EpochDeltaMs = 11644473600000LL;

void AppendNet16(QByteArray& out, uint16_t value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

} // namespace

void AppendNetU32(QByteArray& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// Least significant byte first, the order zip headers use: 0x04034B50 goes out as 50 4B 03 04.
void AppendRawU32(QByteArray& out, uint32_t value)
{
    for (int shift = 0; shift <= 24; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t ReadNetU32(const char* bytes)
{
    // Plain char may be signed; without the unsigned view a byte such as 0xFF would widen to a
    // negative number and set the higher bits of the result.
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

uint32_t ReadRawU32(const char* bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
}

QByteArray EncodeUtf16(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

QByteArray EncodeFrameHeader(const FrameHeader& header)
{
    QByteArray out;
    AppendNetU32(out, header.bodyLength);
    AppendNetU32(out, header.originalLength);
    AppendNetU32(out, header.compressedFlag);
    return out;
}

FrameHeader DecodeFrameHeader(const QByteArray& bytes)
{
    if (bytes.size() != FrameHeaderSize)
        throw WireError("frame header must be 12 bytes");
    return {
        ReadNetU32(bytes.constData()), ReadNetU32(bytes.constData() + 4), ReadNetU32(bytes.constData() + 8)};
}

SystemTime FileTimeToSystemTime(uint64_t fileTime)
{
    // There are 10,000 units of 100 ns in a millisecond, and the division drops what is below one.
    // For example, 116444736000000000 / 10000 - EpochDeltaMs is 0, the start of 1970.
    const int64_t ms = static_cast<int64_t>(fileTime / 10000) - EpochDeltaMs;
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    SystemTime st;
    st.year = static_cast<int16_t>(dt.date().year());
    st.month = static_cast<int16_t>(dt.date().month());
    // Qt numbers Monday 1 to Sunday 7, so the remainder changes Sunday alone.
    st.dayOfWeek = static_cast<int16_t>(dt.date().dayOfWeek() % 7); // Sunday is 0 on the wire
    st.day = static_cast<int16_t>(dt.date().day());
    st.hour = static_cast<int16_t>(dt.time().hour());
    st.minute = static_cast<int16_t>(dt.time().minute());
    st.second = static_cast<int16_t>(dt.time().second());
    st.milliseconds = static_cast<int16_t>(dt.time().msec());
    return st;
}

uint64_t SystemTimeToFileTime(const SystemTime& st)
{
    const QDate date(st.year, st.month, st.day);
    const QTime time(st.hour, st.minute, st.second, st.milliseconds);
    // A year before 1601 would make the sum below negative, and the unsigned cast would turn it
    // into a huge time. The day of the week is not compared with the date.
    if (st.year < 1601 || !date.isValid() || !time.isValid())
        throw WireError("time field holds an impossible date");
    const QDateTime dt(date, time, Qt::UTC);
    return static_cast<uint64_t>(dt.toMSecsSinceEpoch() + EpochDeltaMs) * 10000;
}

uint64_t FileTimeFromUtc(int year, int month, int day, int hour, int minute, int second)
{
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    return static_cast<uint64_t>(dt.toMSecsSinceEpoch() + EpochDeltaMs) * 10000;
}

uint64_t CurrentFileTime()
{
    return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch() + EpochDeltaMs) * 10000;
}

FieldWriter& FieldWriter::Byte(uint8_t value)
{
    data_.append(static_cast<char>(value));
    return *this;
}

FieldWriter& FieldWriter::Int16(int16_t value)
{
    AppendNet16(data_, static_cast<uint16_t>(value));
    return *this;
}

FieldWriter& FieldWriter::Int32(int32_t value)
{
    AppendNetU32(data_, static_cast<uint32_t>(value));
    return *this;
}

FieldWriter& FieldWriter::Bool(bool value)
{
    return Int32(value ? 1 : 0);
}

FieldWriter& FieldWriter::Int64(uint64_t value)
{
    // 0x0000000100000002 goes out as 00 00 00 02 00 00 00 01.
    AppendNetU32(data_, static_cast<uint32_t>(value & 0xFFFFFFFFu));
    AppendNetU32(data_, static_cast<uint32_t>(value >> 32));
    return *this;
}

FieldWriter& FieldWriter::String(const QString& text)
{
    const QByteArray units = EncodeUtf16(text);
    // The length counts bytes, not characters, and no terminator follows: "ab" is the length 4,
    // then 61 00 62 00.
    AppendNetU32(data_, static_cast<uint32_t>(units.size()));
    data_.append(units);
    return *this;
}

FieldWriter& FieldWriter::Time(uint64_t fileTime)
{
    const SystemTime st = FileTimeToSystemTime(fileTime);
    // The day of the week stands between month and day; FieldReader::Time relies on this same
    // order.
    for (int16_t field :
        {st.year, st.month, st.dayOfWeek, st.day, st.hour, st.minute, st.second, st.milliseconds})
        AppendNet16(data_, static_cast<uint16_t>(field));
    return *this;
}

FieldWriter& FieldWriter::Bytes(const QByteArray& bytes)
{
    data_.append(bytes);
    return *this;
}

// Returns a pointer into body_, not a copy. Comparing with Remaining() avoids the overflow that
// adding an untested count to pos_ could cause, and refusing negative counts keeps the position
// from moving back. On a throw the position stays where it was.
const char* FieldReader::Take(int count, const char* what)
{
    if (count < 0 || count > Remaining())
        throw WireError(std::string(what) + " runs past the end of the message body");
    const char* at = body_.constData() + pos_;
    pos_ += count;
    return at;
}

uint8_t FieldReader::Byte()
{
    return static_cast<uint8_t>(*Take(1, "byte field"));
}

int16_t FieldReader::Int16()
{
    const auto* b = reinterpret_cast<const uint8_t*>(Take(2, "int16 field"));
    return static_cast<int16_t>((b[0] << 8) | b[1]);
}

int32_t FieldReader::Int32()
{
    return static_cast<int32_t>(ReadNetU32(Take(4, "int32 field")));
}

bool FieldReader::Bool()
{
    return Int32() != 0;
}

uint64_t FieldReader::Int64()
{
    const char* at = Take(8, "int64 field");
    return uint64_t(ReadNetU32(at)) | (uint64_t(ReadNetU32(at + 4)) << 32);
}

QString FieldReader::String()
{
    // A length above 0x7FFFFFFF turns negative here, and Take refuses it.
    const int32_t count = static_cast<int32_t>(ReadNetU32(Take(4, "string length")));
    const auto* b = reinterpret_cast<const uint8_t*>(Take(count, "string field"));
    QString text;
    // An odd last byte is skipped. Take has already moved past the whole field, so neither that
    // nor the early stop at a NUL shifts the fields that follow.
    for (int i = 0; i + 1 < count; i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        if (unit == 0)
            break; // the text ends at its first NUL, as on the client
        text.append(QChar(unit));
    }
    return text;
}

uint64_t FieldReader::Time()
{
    SystemTime st;
    int16_t* fields[]
        = {&st.year, &st.month, &st.dayOfWeek, &st.day, &st.hour, &st.minute, &st.second, &st.milliseconds};
    for (int16_t* field : fields)
        *field = Int16();
    return SystemTimeToFileTime(st);
}

QByteArray FieldReader::Bytes(int count)
{
    const char* at = Take(count, "byte block");
    return QByteArray(at, count);
}

int32_t FieldReader::Count()
{
    const int32_t count = Int32();
    // Each entry needs at least one byte, so a caller's loop or reservation stays bounded by the
    // size of the message. Zero is allowed.
    if (count < 0 || count > Remaining())
        throw WireError("list count " + std::to_string(count) + " does not fit in the message body");
    return count;
}

} // namespace testserver
