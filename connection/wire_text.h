#pragma once

#include <QByteArray>
#include <QString>

// Texts travel as UTF-16LE code units without a terminator.
QByteArray TextToUtf16Le(const QString& text);

// The text of the complete UTF-16LE units in data, up to the first NUL unit (an odd last byte is lost).
QString Utf16LeToText(const char* data, qsizetype byteCount);
