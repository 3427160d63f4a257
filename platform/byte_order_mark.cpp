/*
 * Compares prefixes in one direction and spells the same bytes out in the other; input shorter
 * than a mark simply gives None.
 */
#include "platform/byte_order_mark.h"

ByteOrderMark DetectByteOrderMark(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return ByteOrderMark::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return ByteOrderMark::Utf16BE;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return ByteOrderMark::Utf8;
    return ByteOrderMark::None;
}

QByteArray ByteOrderMarkBytes(ByteOrderMark mark)
{
    switch (mark) {
    case ByteOrderMark::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case ByteOrderMark::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case ByteOrderMark::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case ByteOrderMark::None:
        break;
    }
    // Empty for None, so a caller can prepend the result without testing the mark.
    return QByteArray();
}
