/*
 * Collects folder paths under a lock and later makes their entries durable by an fsync of each
 * folder. Sync empties the list and returns the folders that failed; the destructor runs it for
 * whatever is still listed.
 */
#include "transfer/folder_sync_list.h"

#include "transfer/received_file_batch.h"

#include <QFile>

#include <cerrno>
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

CUnsyncedEntryArray CFolderSyncList::Sync()
{
    std::set<QString> folders;
    {
        std::lock_guard lock(m_lock);
        // Swapping under the lock keeps the slow disk work outside it: an Add during the syncs
        // goes into the emptied set.
        folders.swap(m_folders);
    }
    CUnsyncedEntryArray failed;
    for (const QString& folder : folders) {
        if (const int error = SyncFolder(folder); error != 0)
            failed.push_back(CReceivedFileBatch::Unsynced(folder, true, error));
        else
            CReceivedFileBatch::ObserveFolderSynced(folder);
    }
    return failed;
}

int CFolderSyncList::SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    // A signal can interrupt fsync, so EINTR means try again.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    // An earlier fsync error is kept over one from close.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}
