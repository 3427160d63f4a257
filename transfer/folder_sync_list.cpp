#include "transfer/folder_sync_list.h"

#include "transfer/received_file_batch.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

CFolderSyncList::~CFolderSyncList()
{
    Sync();
}

void CFolderSyncList::Add(const std::set<QString>& folders)
{
    std::lock_guard lock(m_lock);
    m_folders.insert(folders.begin(), folders.end());
}

void CFolderSyncList::Sync()
{
    std::set<QString> folders;
    {
        std::lock_guard lock(m_lock);
        folders.swap(m_folders);
    }
    for (const QString& folder : folders)
        if (SyncFolder(folder))
            CReceivedFileBatch::ObserveFolderSynced(folder);
}

bool CFolderSyncList::SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fsync(fd);
    ::close(fd);
    return true;
}
