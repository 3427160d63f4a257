#pragma once

#include "platform/atomic_file_writer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

#include <sys/types.h>

// Writes the new content of a disk file beside it, in a temp file of the same folder, and renames
// it over the file once all of it is on disk (CAtomicFileWriter): a crash or a failed write leaves
// the old file or the new one, never part of either. The replacement takes the old file's
// permission bits (and, where allowed, its owner); a new file gets the default mode. A symbolic link
// is followed, so the file it points to is replaced and the link stays. Every failure throws
// CKVException with the errno mapped and the path; a temp file that was not renamed is removed.
class CDiskFileReplacement
{
public:
    enum class Hold {
        None,
        // Hold the existing file with an exclusive flock() until the rename, as a write open that
        // denies writing does; 910 when another open holds it.
        Exclusive,
    };

    explicit CDiskFileReplacement(const QString& path, Hold hold = Hold::None);
    ~CDiskFileReplacement();
    CDiskFileReplacement(const CDiskFileReplacement&) = delete;
    CDiskFileReplacement& operator=(const CDiskFileReplacement&) = delete;

    bool TargetExisted() const { return m_targetExisted; }
    // The temp file, open for writing, for callers that fill it themselves.
    int Descriptor() const { return m_writer->Descriptor(); }
    // Permission bits for the replacement (instead of the old file's or the default).
    void SetMode(mode_t mode) { m_writer->SetExactMode(mode & 07777); }
    void Write(const void* bytes, int64_t count);
    // fsync, close, rename over the target, fsync of the folder.
    void Commit();

    // Called with the temp file's path after it is written and synced, just before the rename.
    using BeforeReplaceHook = CAtomicFileWriter::BeforeReplaceHook;
    static void SetBeforeReplaceHookForTesting(BeforeReplaceHook hook);

private:
    void OpenTarget(Hold hold);
    [[noreturn]] void Fail(int errnum);

    QString m_path;
    QByteArray m_target; // the file that is replaced (a link's target)
    std::unique_ptr<CAtomicFileWriter> m_writer;
    CFileDescriptor m_hold;
    bool m_targetExisted = false;
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
