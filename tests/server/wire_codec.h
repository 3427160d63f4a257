#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

// The test server's own reading and writing of the Keystead wire: frame headers and body fields.
// It is written apart from the client's message buffers on purpose, so that a misreading of the
// wire on one side shows up as a failure on the other instead of passing on both.
namespace testserver {

// A peer sent bytes that do not form a valid frame, field or archive.
class WireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Largest frame body or handshake text accepted from a peer; anything larger is malformed.
inline constexpr uint32_t MaxBodyLength = 64u << 20;
inline constexpr int FrameHeaderSize = 12;

struct FrameHeader
{
    uint32_t bodyLength = 0; // bytes that follow on the wire
    uint32_t originalLength = 0; // body length before compression and enciphering
    uint32_t compressedFlag = 0; // 0 plain, non-zero: the body is a one-entry zip archive
};

QByteArray EncodeFrameHeader(const FrameHeader& header);
FrameHeader DecodeFrameHeader(const QByteArray& twelveBytes);

void AppendNetU32(QByteArray& out, uint32_t value);
void AppendRawU32(QByteArray& out, uint32_t value);
uint32_t ReadNetU32(const char* bytes);
uint32_t ReadRawU32(const char* bytes);
QByteArray EncodeUtf16(const QString& text);

// The 16-byte time of the wire: eight 16-bit fields in network order.
struct SystemTime
{
    int16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    int16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
// FileTime: 100 ns units since 1601-01-01 UTC.
SystemTime FileTimeToSystemTime(uint64_t fileTime);
uint64_t SystemTimeToFileTime(const SystemTime& time); // throws WireError for an impossible date
uint64_t FileTimeFromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
uint64_t CurrentFileTime();

// Appends body fields in wire order.
class FieldWriter
{
public:
    FieldWriter& Byte(uint8_t value);
    FieldWriter& Int16(int16_t value);
    FieldWriter& Int32(int32_t value);
    FieldWriter& Bool(bool value);
    FieldWriter& Int64(uint64_t value); // low half first, each half in network order
    FieldWriter& String(const QString& text);
    FieldWriter& Time(uint64_t fileTime);
    FieldWriter& Bytes(const QByteArray& bytes);

    const QByteArray& Data() const { return data_; }

private:
    QByteArray data_;
};

// Takes body fields in order; a field that runs past the end throws WireError.
class FieldReader
{
public:
    explicit FieldReader(QByteArray body)
        : body_(std::move(body))
    { }

    uint8_t Byte();
    int16_t Int16();
    int32_t Int32();
    bool Bool();
    uint64_t Int64();
    QString String();
    uint64_t Time();
    QByteArray Bytes(int count);
    // A list count, refused when negative or when even one-byte entries could not fit.
    int32_t Count();

    int Remaining() const { return static_cast<int>(body_.size()) - pos_; }
    int Position() const { return pos_; }

private:
    const char* Take(int count, const char* what);

    QByteArray body_;
    int pos_ = 0;
};

} // namespace testserver
