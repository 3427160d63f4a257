#pragma once

#include <QString>

#include <cstdint>

class CBlockingSocket;
class CSocketReadBuffer;
class CSocketSendBuffer;

// One framed message of a file exchange, with the bytes that crossed the wire added to the caller's
// count whether the exchange succeeded or not. A failure leaves the socket's text for its code in
// statusText and returns the code.
int SendCountedMessage(CBlockingSocket& socket, CSocketSendBuffer& sendBuffer, uint64_t& bytesSent,
    bool noCompression, QString& statusText);
int ReceiveCountedMessage(
    CBlockingSocket& socket, CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText);
