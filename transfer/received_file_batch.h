#pragma once

#include "connection/transfer_items.h"
#include "transfer/file_sync_queue.h"
#include "transfer/open_file_budget.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <sys/types.h>

class CFolderSyncList;

// Puts the files of one receive job into the working folders and makes them durable once for the
// whole batch, so a crash leaves the old file or the new one:
// - a file new to its folder is written into an unnamed file there (O_TMPFILE) and linked under its
//   name when whole: a write killed before that leaves nothing behind; when something took the name
//   meanwhile, the file fails and what took the name stays as it is;
// - a file that replaces an existing one (or a link) is written to a temp file beside its target
//   (O_CREAT|O_EXCL|O_NOFOLLOW, a name no one can guess), synced when it replaces a file (the old
//   data is never traded for blocks not yet on disk) and renamed over the target;
// - files new to the disk have their write-back started when they are placed and stay open: they
//   are synced and closed through that descriptor when the batch finishes (or holds many), one by
//   one, or by the sync queue the batch shares with the other workers of the receive, which syncs
//   them in the background (not while the batch still links files into their folders, which would
//   have the disk write a folder again for each file); each folder that received files is synced
//   once when the batch finishes, or handed to the folder list the batch shares with the other
//   workers, which syncs it once after the last of them and after their files.
//   The files held and the folders kept open count against an open-file budget (the shared queue's,
//   which it shares with every batch that hands it files, or the batch's own): when it is spent, the
//   batch hands on or syncs what it holds, and a file that still finds none is synced at once. An
//   open that finds no descriptor free (EMFILE) has every holder of the budget (each batch, the
//   queue) sync and close what it holds, and is tried again; a folder through which a file is being
//   placed stays open.
//   Nothing else is synced: never the whole file system, whose other programs' data is not ours to
//   flush.
// Nothing goes through a symbolic link: a link in place of the file is replaced by the new file (the
// link, not what it points to); a folder that is a link fails the file. Each folder is opened once
// per batch (no link on the way) and every name is made relative to that descriptor. Attributes are
// read with lstat and set on the new file's own descriptor. The first file placed in a folder sweeps
// that folder of the temp files killed writes left there (by name and age, never following links);
// a named temp file is held in flight until it has taken its name, so no sweep takes it meanwhile.
//
// One batch belongs to one thread; only GiveBack, by which the batch holds against its budget, comes
// from others. Failures throw CKVException (errno mapped, the path named); a file that fails leaves
// its target and folder as they were.
class CReceivedFileBatch
{
public:
    // What the batch does to reach the disk, as a test observes it. Renamed: the new file took its
    // name (by rename or link).
    enum class SyncStep { FileSynced, Renamed, FolderSynced };
    using SyncObserver = void (*)(SyncStep step, const QString& path);
    static void SetSyncObserverForTesting(SyncObserver observer);
    static void ObserveFolderSynced(const QString& folder);

    // Syncs and closes a file new to the disk through the descriptor it was written through (fd,
    // which it takes), placed under encodedName. Returns 0, or the error of the sync or close; when
    // the close fails, the file's last writes may be lost, so the name goes back to missing unless
    // something else has taken it since. Allocates nothing unless a test observes the syncs.
    static int SyncPlacedFile(int fd, const QByteArray& encodedName) noexcept;
    // What a row of a file (or of every file in a folder) that did not reach the disk says.
    static CUnsyncedEntry Unsynced(const QString& path, bool folder, int errnum);

    // With sharedFolders, the folders written are handed to it by Finish instead of synced here; with
    // sharedFiles, so are the new files (their owner syncs them before the folders), and the batch
    // holds descriptors within the queue's budget when it has one.
    explicit CReceivedFileBatch(
        CFolderSyncList* sharedFolders = nullptr, CFileSyncQueue* sharedFiles = nullptr);
    ~CReceivedFileBatch();
    CReceivedFileBatch(const CReceivedFileBatch&) = delete;
    CReceivedFileBatch& operator=(const CReceivedFileBatch&) = delete;

    // Syncs what the batch placed and not yet synced; the batch can be used again. What did not
    // reach the disk is kept for TakeUnsynced (or handed to the shared queue's list).
    void Finish() noexcept;
    CUnsyncedEntryArray TakeUnsynced();
    // Syncs and closes the new files held and the folders kept open that no file is being placed
    // through.
    void GiveBack() noexcept;

    // One file being written; the target is replaced only by Commit. The stamp's read-only flag and
    // file time are given to the file before it takes the target's name.
    class CFile
    {
    public:
        CFile(CReceivedFileBatch& batch, const QString& target, const CArrivalStamp& stamp = {});
        ~CFile();
        CFile(const CFile&) = delete;
        CFile& operator=(const CFile&) = delete;

        void Write(const char* bytes, int64_t count);
        // Puts the written file in place of the target. The new file takes the old file's permission
        // bits with the owner's write bit added, or the default mode when the target is new; with
        // keepReadOnly an old file that was read-only stays so; the stamp's read-only flag, when it
        // has one, decides over both. Returns the file time the stamp gave, or 0 when it gave none.
        uint64_t Commit(bool keepReadOnly);

    private:
        void Open();
        void OpenFolder();
        void OpenNamedTemp();
        void CommitReplacement(bool keepReadOnly);
        uint64_t StampTime();
        void LinkUnnamed();
        void RenameTempOverTarget();
        [[noreturn]] void FailNameTaken() const;
        void Release() noexcept;
        [[noreturn]] void Fail(int errnum, const QString& path) const;

        CReceivedFileBatch& m_batch;
        QString m_target;
        CArrivalStamp m_stamp;
        QString m_folder;
        QByteArray m_name;
        QByteArray m_tempName; // empty while the file is unnamed
        int m_tempHold = -1; // keeps the named temp file held in flight once m_fd is closed
        int m_folderFd = -1;
        bool m_ownsFolderFd = false; // else the batch keeps it, marked in use until Release
        int m_fd = -1;
        bool m_replacesFile = false;
        bool m_targetWasMissing = false; // a file or link that takes the name meanwhile stays
        mode_t m_oldMode = 0;
        uid_t m_oldUid = 0;
        gid_t m_oldGid = 0;
    };

private:
    struct CKeptFolder
    {
        int fd = -1;
        int users = 0; // files being placed through it: while any is, it is never closed to make room
    };

    // The batch's descriptor of folder, marked in use until EndFolderUse, or -1 when it keeps none
    // (the caller opens its own).
    int UseKeptFolder(const QString& folder);
    void EndFolderUse(const QString& folder) noexcept;
    // Keeps fd open for the batch, in use, when the folders kept stay within their share of the budget.
    bool KeepFolderFd(const QString& folder, int fd);
    void CloseFolderFds() noexcept;
    // An open found no descriptor free: every holder of the budget gives back.
    void MakeRoom() noexcept;
    void NoteFolder(const QString& folder);
    // Takes fd, the new file's open descriptor, to sync it later.
    void NoteNewFile(const QString& target, int fd);
    // Syncs the new files held, or hands them to the shared queue. False when memory ran out for
    // the names of what failed: the rest stay held.
    bool SyncNewFiles() noexcept;
    bool SyncNewFilesHere() noexcept;
    size_t HeldNewFileCount() const;
    // Holds again the files taken out to be synced or handed on that were not; closes them, giving
    // back their units, when memory runs out for that.
    void HoldAgain(std::vector<CPlacedFile>& files) noexcept;
    void NoteUnsynced(CUnsyncedEntry entry);
    // Syncs and closes one placed file, giving back its unit when it was held by one; what failed
    // is named. Throws std::bad_alloc.
    void SyncPlaced(CPlacedFile& file, bool held);

    CFolderSyncList* m_sharedFolders = nullptr;
    CFileSyncQueue* m_sharedFiles = nullptr;
    std::unique_ptr<COpenFileBudget> m_ownBudget;
    COpenFileBudget* m_budget = nullptr;
    std::set<QString> m_sweptFolders;
    std::set<QString> m_foldersToSync;
    // What GiveBack may take from another thread.
    mutable std::mutex m_heldLock;
    std::map<QString, CKeptFolder> m_folderFds;
    std::vector<CPlacedFile> m_newFilesToSync;
    CUnsyncedEntryArray m_unsynced;
};
