#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

#include <sys/types.h>

// Puts the files of one receive job into the working folders and makes them durable once for the
// whole batch. Each file is written to a temp file beside its target (O_CREAT|O_EXCL|O_NOFOLLOW, a
// name no one can guess) and renamed over the target, so a crash leaves the old file or the new one:
// - a file that replaces an existing one is synced before its rename (the old data is never traded
//   for blocks not yet on disk);
// - files new to the disk have their write-back started when they are renamed and are synced one by
//   one when the batch finishes, and each folder that received files is synced once then. Nothing
//   else is synced: never the whole file system, whose other programs' data is not ours to flush.
// Nothing goes through a symbolic link: a link in place of the file is replaced by the new file (the
// link, not what it points to); a folder that is a link fails the file. Attributes are read with
// lstat and set on the new file's own descriptor. The first file placed in a folder sweeps that
// folder of the temp files killed writes left there (by name and age, never following links).
//
// One batch belongs to one thread. Failures throw CKVException (errno mapped, the path named); a file
// that fails leaves its target and folder as they were.
class CReceivedFileBatch
{
public:
    // What the batch does to reach the disk, as a test observes it.
    enum class SyncStep { FileSynced, Renamed, FolderSynced };
    using SyncObserver = void (*)(SyncStep step, const QString& path);
    static void SetSyncObserverForTesting(SyncObserver observer);

    CReceivedFileBatch() = default;
    ~CReceivedFileBatch();
    CReceivedFileBatch(const CReceivedFileBatch&) = delete;
    CReceivedFileBatch& operator=(const CReceivedFileBatch&) = delete;

    // Syncs what the batch renamed into place and not yet synced; the batch can be used again.
    void Finish() noexcept;

    // One file being written; the target is replaced only by Commit.
    class CFile
    {
    public:
        CFile(CReceivedFileBatch& batch, const QString& target);
        ~CFile();
        CFile(const CFile&) = delete;
        CFile& operator=(const CFile&) = delete;

        void Write(const char* bytes, int64_t count);
        // Renames the written file over the target. The new file takes the old file's permission bits
        // with the owner's write bit added, or the default mode when the target is new; with
        // keepReadOnly an old file that was read-only stays so.
        void Commit(bool keepReadOnly);

    private:
        void Open();
        void Release() noexcept;
        [[noreturn]] void Fail(int errnum, const QString& path) const;

        CReceivedFileBatch& m_batch;
        QString m_target;
        QString m_folder;
        QByteArray m_name;
        QByteArray m_tempName;
        int m_folderFd = -1;
        int m_fd = -1;
        bool m_replacesFile = false;
        mode_t m_oldMode = 0;
        uid_t m_oldUid = 0;
        gid_t m_oldGid = 0;
    };

private:
    void NoteFolder(const QString& folder);
    void NoteNewFile(const QString& target);

    std::set<QString> m_sweptFolders;
    std::set<QString> m_foldersToSync;
    std::vector<QString> m_newFilesToSync;
};
