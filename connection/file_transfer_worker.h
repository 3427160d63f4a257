#pragma once

#include "connection/transfer_items.h"
#include "platform/ssl_facade.h"

#include <QString>

#include <cstdint>
#include <vector>

class CCancelableSocket;
class CSocketReadBuffer;
class CSocketSendBuffer;

// Runs one job of the transfer manager: on a worker thread with its own transfer connection, or
// serially on the caller's thread over the session's main connection. It makes the transfer
// connection (a handshake of kind 0 that never logs in), plans the packages and reports the bytes
// done into its slot's counter.
class CFileTransferWorker
{
public:
    CFileTransferWorker(CFileTransferManager* manager, int slotIndex, bool serial);

    void RunReceiveJob(CTransferReceiveJob& job);
    void RunSendJob(CTransferSendJob& job);

    // Opens a transfer connection on socket and replaces the buffers in the two slots. Returns 1 on
    // success, 0 on failure with the socket closed; statusText says which.
    int Connect(CCancelableSocket& socket, std::unique_ptr<CSocketReadBuffer>& readSlot,
        std::unique_ptr<CSocketSendBuffer>& sendSlot, int32_t loginValue, const CTransferConnectionInfo& info,
        const QString& tempFolder, QString& statusText);
    // Before a reused connection: command 8 and its reply, results ignored (threaded and flag set only).
    void KeepAlive(CCancelableSocket& socket, CSocketReadBuffer* readBuffer, CSocketSendBuffer* sendBuffer);

    // Item positions in job order, -1 closing each package (the list may end without one).
    static std::vector<int> PlanPackages(const std::vector<uint64_t>& sizes, uint64_t packageLimit,
        bool bigFilesAlone, uint64_t bigFileThreshold);

    // Stores base + percent of the unit size as the slot's byte count.
    void ReportPercent(int percent);
    void SetUnitSize(uint64_t unit) { m_unitSize = unit; }
    void SetBase(uint64_t base) { m_base = base; }
    uint64_t GetUnitSize() const { return m_unitSize; }
    uint64_t GetBase() const { return m_base; }
    uint64_t GetJobTotal() const { return m_jobTotal; }
    bool IsSerial() const { return m_serial; }
    int GetSlotIndex() const { return m_slotIndex; }
    CFileTransferManager* GetManager() const { return m_manager; }
    SslContextPtr TakeSslContext();

    // After an exchange: statusText becomes the socket's text for code, and a non-zero code closes
    // the connection in use. True when code is 0.
    bool CheckTransportResult(CCancelableSocket& socket, int code, QString& statusText);

private:
    template<class Job> bool PrepareJob(Job& job, std::vector<int>& plan);
    template<class Job> void FailJobConnection(Job& job, const QString& message);
    int ConnectSocket(CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText);
    int Hello(CCancelableSocket& socket, const CTransferConnectionInfo& info, int32_t& transportMode,
        QString& statusText);
    int StartSsl(CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText);
    int SendKeyMessage(CCancelableSocket& socket, CSocketSendBuffer& sendBuffer, int32_t loginValue,
        const StreamKey& userKey, QString& statusText);

    CFileTransferManager* m_manager;
    int m_slotIndex;
    bool m_serial;
    uint64_t m_unitSize = 0;
    uint64_t m_base = 0;
    uint64_t m_jobTotal = 0;
    SslContextPtr m_sslContext; // handed to the slot after a connect
};
