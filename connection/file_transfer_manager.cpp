#include "connection/file_transfer_manager.h"

std::atomic<bool> CFileTransferManager::s_checkSocketValid {false};

CFileTransferManager::CFileTransferManager()
{
    for (auto& slot : m_slots)
        slot = std::make_unique<CCancelableSocket>();
}

CFileTransferManager::~CFileTransferManager()
{
    CloseAllConnections();
}

void CFileTransferManager::CloseAllConnections()
{
    for (auto& slot : m_slots)
        if (slot->IsOpen())
            slot->Close();
}

void CFileTransferManager::SetCheckSocketValid(bool value)
{
    s_checkSocketValid.store(value);
}

bool CFileTransferManager::GetCheckSocketValid()
{
    return s_checkSocketValid.load();
}

void CFileTransferManager::SetCancelSource(const ICancelSource* source)
{
    for (auto& slot : m_slots)
        slot->SetCancelSource(source);
}

int CFileTransferManager::OpenConnectionCount() const
{
    int count = 0;
    for (const auto& slot : m_slots)
        count += slot->IsOpen() ? 1 : 0;
    return count;
}
