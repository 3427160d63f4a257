#pragma once

#include "connection/cancelable_socket.h"

#include <array>
#include <atomic>
#include <memory>

class ICancelSource;
class CTransferProgressSink;

// Owner of the transfer connections that move file bodies beside the main connection. The session owns
// one, closes its connections whenever the main connection is dropped, and publishes the keep-alive
// setting to it. The transfers themselves are added on top of these slots.
class CFileTransferManager
{
public:
    static constexpr int SlotCount = 20;

    CFileTransferManager();
    ~CFileTransferManager();
    CFileTransferManager(const CFileTransferManager&) = delete;
    CFileTransferManager& operator=(const CFileTransferManager&) = delete;

    // Closes every open transfer connection.
    void CloseAllConnections();

    // Whether the transfer connections send the keep-alive request before their requests. One value
    // for the whole process.
    static void SetCheckSocketValid(bool value);
    static bool GetCheckSocketValid();

    void SetCancelSource(const ICancelSource* source);
    void SetProgressSink(CTransferProgressSink* sink) { m_progressSink = sink; }

    CCancelableSocket& Slot(int index) { return *m_slots.at(static_cast<size_t>(index)); }
    int OpenConnectionCount() const;

private:
    std::array<std::unique_ptr<CCancelableSocket>, SlotCount> m_slots;
    CTransferProgressSink* m_progressSink = nullptr;
    static std::atomic<bool> s_checkSocketValid;
};
