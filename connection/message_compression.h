#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// A compressed message body is a one-entry zip archive of the plain body.

// The archive of body, or nothing when body is shorter than minimumSize or packing fails (a message
// then simply goes plain). The caller keeps the result only when it is strictly shorter than body.
std::optional<QByteArray> CompressMessageBody(const QByteArray& body, int minimumSize);

// The body expanded from archive (trailing bytes after the entry, such as cipher padding, are
// ignored), or nothing with errorText set when the archive is malformed or expands to more than
// maxExpandedLength bytes.
std::optional<QByteArray> DecompressMessageBody(
    const QByteArray& archive, uint32_t maxExpandedLength, QString& errorText);
