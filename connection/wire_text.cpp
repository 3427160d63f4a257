/*
 * Converts between QString and UTF-16LE bytes, whatever the byte order of the host.
 */
#include "connection/wire_text.h"

#include <QtEndian>

QByteArray TextToUtf16Le(const QString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

QString Utf16LeToText(const char* data, qsizetype byteCount)
{
    const qsizetype units = byteCount / 2;
    qsizetype length = 0;
    // Both bytes must be zero to end the text: 'A' is 41 00 and does not stop the scan.
    while (length < units && (data[2 * length] != 0 || data[2 * length + 1] != 0))
        ++length;
    QString text(length, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(data, length, text.data());
    return text;
}
