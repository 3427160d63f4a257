#pragma once

#include "tests/server/wire_codec.h"

#include <QByteArray>

#include <cstdint>

namespace testserver {

// The one-entry zip archive in which Keystead peers send compressed message bodies: a local
// header with a 32-byte extra field, raw deflate data, one central directory header with the
// same extra field, and the end record. A body that deflate would not shrink is stored as it is
// (method 0), which every zip reader takes.
// level: zlib's compression level (-1: its default, 6).
QByteArray ZipPack(
    const QByteArray& body, const QByteArray& entryName = QByteArrayLiteral("message"), int level = -1);

// Expands such an archive. Bytes after the archive (the cipher padding of transport mode 1) are
// ignored. Throws WireError for anything that is not a sound archive of at most limit expanded
// bytes.
QByteArray ZipUnpack(const QByteArray& archive, uint64_t limit = MaxBodyLength);

} // namespace testserver
