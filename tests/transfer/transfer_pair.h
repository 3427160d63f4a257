#pragma once

// Two ends of one loopback TCP connection, each a cancelable socket with the connection layer's message
// buffers: the client end is what the transfer code runs on, the server end is driven by the test
// (usually on its own thread).

#include "../connection/loopback.h"
#include "connection/cancelable_socket.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"
#include "disk_files_test.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

class AdoptedSocket : public CCancelableSocket
{
public:
    void Adopt(int handle) { m_handle = handle; }
};

struct TransferEnd
{
    CSocketReadBuffer read;
    CSocketSendBuffer send;
};

struct TransferPair
{
    loopback::Listener listener;
    loopback::CancelFlag clientCancel;
    loopback::CancelFlag serverCancel;
    CCancelableSocket client;
    AdoptedSocket server;
    TransferEnd clientEnd;
    TransferEnd serverEnd;

    TransferPair()
    {
        client.SetCancelSource(&clientCancel);
        server.SetCancelSource(&serverCancel);
        EXPECT_EQ(client.Create(0, 1, 1), TransportResult::Completed);
        EXPECT_EQ(client.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port()),
            TransportResult::Completed);
        server.Adopt(listener.Accept().Release());
    }
};

// Files on disk in a private folder (the file layer keeps nothing in memory during these tests), with
// a separate temp folder for the transfer's own temp files.
class TransferFilesTest : public DiskFilesTest
{
protected:
    void SetUp() override
    {
        DiskFilesTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
    }

    QString TempFolder() const { return m_folder.filePath(QStringLiteral("temp")); }
    QStringList TempFolderEntries() const
    {
        return QDir(TempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};
