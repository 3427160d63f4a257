/*
 * Lets a file exchange keep running byte totals and a ready error text: each call adds its own
 * count to the caller's total and writes statusText only on failure.
 */
#include "transfer/counted_message.h"

#include "connection/blocking_socket.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"

int SendCountedMessage(CBlockingSocket& socket, CSocketSendBuffer& sendBuffer, uint64_t& bytesSent,
    bool noCompression, QString& statusText)
{
    uint64_t count = 0;
    const int rc = sendBuffer.FinishAndSendMessage(socket, &count, noCompression);
    // Added before rc is looked at, so a failed send still counts.
    bytesSent += count;
    if (rc != 0)
        statusText = socket.GetResultText(rc);
    return rc;
}

int ReceiveCountedMessage(
    CBlockingSocket& socket, CSocketReadBuffer& readBuffer, uint64_t& bytesReceived, QString& statusText)
{
    uint64_t count = 0;
    const int rc = readBuffer.ReceiveMessage(socket, &count);
    bytesReceived += count;
    if (rc != 0)
        statusText = socket.GetResultText(rc);
    return rc;
}
