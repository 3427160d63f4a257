#pragma once

#include "connection/socket_cipher_send_buffer.h"

#include <QString>

// What a transfer connection needs to open its own connection to the server the way the session did.
// Every transfer thread works on its own copy.
struct CTransferConnectionInfo
{
    QString serverHost;
    int port = 0;
    int proxyType = 0; // 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP
    QString proxyHost;
    int proxyPort = 0;
    int proxyUseAuthentication = 0;
    QString proxyUser;
    QString proxyPassword;
    int transportMode = 0; // 0 plain, 1 Blowfish, 2 SSL
    int connectValue = 0;
    QString connectText; // not sent by transfer connections
    StreamKey userKey {};
    QString caFilePath;
    QString userName;
    // Transport key of mode 1 before the user's key applies, and the message-compression settings:
    // the session's values, so that every connection of a session speaks alike.
    StreamKey transportKey {};
    int zipMessageEnabled = 1;
    int zipMessageMinimumSize = 0;
};
