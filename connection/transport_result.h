#pragma once

// Result codes of the socket layer (0 is success).
namespace TransportResult {
inline constexpr int Completed = 0;
inline constexpr int OutOfMemory = 2;
inline constexpr int SocketClosed = 11001; // the peer closed, or the socket was closed here
inline constexpr int SocketError = 11002; // a socket call failed; the socket's error text says which
inline constexpr int Canceled = 11003;
inline constexpr int OutOfMemoryAlt = 11004; // returned by no call; has a text all the same
inline constexpr int ConnectFailed = 11005; // any other connect failure (the session's catch-all)
} // namespace TransportResult
