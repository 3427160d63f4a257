#pragma once

// The server's side of the file body messages: a body streamed as framed messages (whole or as a
// one-entry zip archive) and the small messages of one or two bools between the steps of a delta.
#include "tests/server/request_context.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace testserver {

// Largest file body (and package of bodies) the server takes from a peer or keeps for one. A body
// travels in messages of 64 KiB, so it is not bound by the frame limit; it is large enough for the
// benchmarks of large files and small enough that a wrong size is refused before it is allocated.
inline constexpr uint64_t MaxFileBody = uint64_t(512) << 20;

// The first message holds the size (two network-order halves, low half first) and up to 65,532
// bytes, each following message up to 65,536; an empty body is the size alone. Zipped, the archive
// of the body travels that way, deflated at zlib's level (-1: its default).
void SendBody(MessageChannel& channel, const QByteArray& body, bool zipped, int deflateLevel = -1);
// Receives such a run. A size above limit, a message that runs past the announced size, or an
// archive that does not expand to at most limit bytes throws WireError.
QByteArray ReceiveBody(MessageChannel& channel, bool zipped, uint64_t limit);

void SendBools(MessageChannel& channel, std::initializer_list<bool> values);
// Reads the first count bools of the next message; a shorter message throws WireError.
std::vector<bool> ReceiveBools(MessageChannel& channel, int count);

} // namespace testserver
