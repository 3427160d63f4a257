#pragma once

#include "connection/cancelable_socket.h"
#include "connection/transport_result.h"
#include "loopback.h"

#include <gtest/gtest.h>

namespace loopback {

// A cancelable socket connected over loopback TCP to a raw descriptor the test drives.
struct ConnectedSocket
{
    Listener listener;
    CancelFlag cancel;
    CCancelableSocket socket;
    Fd peer;

    ConnectedSocket()
    {
        socket.SetCancelSource(&cancel);
        EXPECT_EQ(socket.Create(0, 1, 1), TransportResult::Completed);
        EXPECT_EQ(socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port()),
            TransportResult::Completed);
        peer = listener.Accept();
    }
};

} // namespace loopback
