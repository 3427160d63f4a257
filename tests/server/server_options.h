#pragma once

#include "connection/protocol_constants.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace testserver {

class CheckInJournal;

struct ServerOptions
{
    uint16_t port = 0; // 0: any free port; the server binds 127.0.0.1 only
    int transportMode = Protocol::Plain; // any other value than 0, 1, 2 is sent as it is
    QByteArray transportKey = QByteArray(Protocol::DefaultTransportKey, Protocol::TransportKeyLength);
    bool compressReplies = true; // compress reply bodies that shrink
    int compressThreshold = 1024; // smallest body worth compressing
    // zlib's level for the file bodies a get sends zipped (-1: its default, 6, the client's own).
    int bodyDeflateLevel = -1;
    QString identity1 = QStringLiteral("KSTEST-SERVER");
    QString identity2 = QStringLiteral("{6E1F0C52-2B4D-4C11-9A3E-1D7F5A0B9C42}");
    std::optional<int> userKeyRequired; // default: 1 in Blowfish mode, else 0
    // Set: the bytes that arrive for check ins go into it, and a check in answers once it is synced.
    std::shared_ptr<CheckInJournal> checkInJournal;

    // Handshake faults.
    std::optional<uint32_t> handshakeAnswer; // answer this in place of the handshake value
    bool compatible = true; // false: refuse the client's version
    int32_t handshakeStatus = 0; // non-zero: refuse the connection with this status
    QString handshakeStatusMessage = QStringLiteral("Completed");
    int32_t handshakeStatusValue = 0;
    int64_t handshakeCloseAfterBytes = -1; // cut the connection after this many handshake bytes
};

} // namespace testserver
