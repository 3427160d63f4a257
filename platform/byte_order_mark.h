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
