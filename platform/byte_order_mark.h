#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The byte-order mark a text file may begin with, and the encoding it names.
enum class ByteOrderMark { None, Utf8, Utf16LE, Utf16BE };

// The mark at the start of bytes (which may be only the file's first few bytes).
ByteOrderMark DetectByteOrderMark(QByteArrayView bytes);
// The bytes of the mark: EF BB BF, FF FE, FE FF, or none.
QByteArray ByteOrderMarkBytes(ByteOrderMark mark);
inline int ByteOrderMarkLength(ByteOrderMark mark)
{
    return static_cast<int>(ByteOrderMarkBytes(mark).size());
}

// A reader's own encoding values for the marked encodings and for text without a mark.
template<typename Encoding> struct MarkedEncodings
{
    Encoding utf8, utf16LE, utf16BE, unmarked;

    constexpr Encoding Of(ByteOrderMark mark) const
    {
        switch (mark) {
        case ByteOrderMark::Utf8:
            return utf8;
        case ByteOrderMark::Utf16LE:
            return utf16LE;
        case ByteOrderMark::Utf16BE:
            return utf16BE;
        case ByteOrderMark::None:
            break;
        }
        return unmarked;
    }
    constexpr ByteOrderMark MarkOf(Encoding encoding) const
    {
        return encoding == utf8   ? ByteOrderMark::Utf8
            : encoding == utf16LE ? ByteOrderMark::Utf16LE
            : encoding == utf16BE ? ByteOrderMark::Utf16BE
                                  : ByteOrderMark::None;
    }
};
