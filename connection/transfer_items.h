#pragma once

#include "connection/transfer_connection_info.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CCancelableSocket;
class CFileTransferManager;
class CSocketReadBuffer;
class CSocketSendBuffer;
struct CTransferSlot;

// One file whose body comes from the server.
// How a received file is stamped as it is placed, so that it never shows another mode or time.
struct CArrivalStamp
{
    int32_t readOnly = -1; // -1 leaves the mode the placing gives; 0 writable (u+w); 1 read-only (a-w)
    bool setTime = false;
    uint64_t fileTime = 0; // with setTime: the file time to give (FileTime), 0 for the time of placing
};

struct CTransferReceiveItem
{
    int32_t rowIndex = 0; // the caller's row; sent to the server and used to copy results back
    QString localPath;
    uint64_t size = 0; // as the server announced it
    int32_t eolStyle = 0; // 0 keeps line ends; 1 CR LF, 2 LF, 3 CR
    int32_t fileTypeFlag = 0; // 0 keeps the body byte for byte
    QString bodyName; // the server's name for the body
    QString progressText; // caption of the file in output lines
    int32_t done = 0;
    QString statusText;
    CArrivalStamp stamp;
    // The body goes to disk on its way to the file, never into memory: for files another program
    // reads by path (a merge's versions), which memory would only hold until they are placed.
    bool onDisk = false;
    // No line of its own as its package ends: a file fetched beside another of the same name (a
    // merge's base version), whose caller says what became of it.
    bool quiet = false;
    uint64_t stampedTime = 0; // out: the file time the file was placed with; 0 when none was set
};
using CTransferReceiveItemArray = std::vector<CTransferReceiveItem>;

// A file or folder a receive placed that did not reach the disk (its sync or close failed, or it is
// no longer there to be synced): the file at path, or every file placed in the folder at path, is not
// known to be on disk and must not be taken as received.
struct CUnsyncedEntry
{
    QString path;
    bool folder = false;
    QString text; // why, for the rows of its files
};
using CUnsyncedEntryArray = std::vector<CUnsyncedEntry>;

// One file whose body goes to the server.
struct CTransferSendItem
{
    int32_t rowIndex = 0;
    QString localPath;
    uint64_t size = 0; // the caller's size: sorting, planning and progress only
    std::array<uint8_t, 16> digest {}; // MD5 of the body as sent
    uint64_t fileTime = 0;
    int32_t textFlag = 0;
    QString progressText;
    QString serverText;
    // The caller checked what stands at localPath: the file is opened once without following a link,
    // and only a regular file is read, so a link put in its place since is never followed.
    bool noFollow = false;
    int32_t done = 0;
    QString statusText;
};
using CTransferSendItemArray = std::vector<CTransferSendItem>;

// The connection a job runs on: the session's main connection on the serial path (slot null), else a
// connection slot of the manager, whose socket and buffers the job uses and replaces when it connects.
struct CTransferJobConnection
{
    CCancelableSocket* socket = nullptr;
    CSocketReadBuffer* readBuffer = nullptr;
    CSocketSendBuffer* sendBuffer = nullptr;
    CTransferSlot* slot = nullptr;
};

// What one worker does: its items in ascending size, the parameters of the connection type, and its
// own copy of the connection parameters.
struct CTransferJobBase
{
    CTransferJobConnection connection;
    int32_t zipFlag = 0;
    int32_t deltaFlag = 0;
    QString tempFolder;
    int32_t slotIndex = 0;
    uint64_t packageLimit = 0;
    uint64_t bigFileThreshold = 0;
    int32_t loginValue = 0;
    CTransferConnectionInfo connectionInfo;
    CFileTransferManager* manager = nullptr;
};

struct CTransferReceiveJob : CTransferJobBase
{
    using Item = CTransferReceiveItem;
    CTransferReceiveItemArray items;
    int32_t lineEndFlag = 0;
    int32_t flushFlag = 0;
};

struct CTransferSendJob : CTransferJobBase
{
    using Item = CTransferSendItem;
    CTransferSendItemArray items;
    QStringList keywordExtensions;
};
