#pragma once

#include <QString>

// Result codes of the session itself (the socket, proxy and SSL codes pass through as they are).
namespace SessionResult {
inline constexpr int CertificateStepFailed = 1;
inline constexpr int NotKeysteadServer = 12001;
inline constexpr int IncompatibleVersion = 12002;
inline constexpr int UnknownTransportMode = 12004;
inline constexpr int Busy = 12006;
// A reply that cannot be read (a field past its end, a size beyond its bounds): the connection is dropped.
inline constexpr int MalformedReply = 11002;
} // namespace SessionResult

namespace SessionText {
// The line that goes with SessionResult::Busy.
inline QString Busy()
{
    return QStringLiteral("The system is busy. Please try it later.");
}
// The line of a request refused because the server sent what no request asked for (goes with
// SessionResult::MalformedReply).
inline QString RepliesOutOfStep()
{
    return QStringLiteral("The server's replies are out of step with the requests: it sent data no request "
                          "asked for. The connection was closed; the next request connects again.");
}
} // namespace SessionText
