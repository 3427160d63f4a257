#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <sys/types.h>

// Writes the new content of a disk file beside it, in a temp file of the same folder, and renames
// it over the file once all of it is on disk: a crash or a failed write leaves the old file or the
// new one, never part of either. The replacement takes the old file's permission bits (and, where
// allowed, its owner); a new file gets the default mode. A symbolic link is followed, so the file
// it points to is replaced and the link stays. Every failure throws CKVException with the errno
// mapped and the path; a temp file that was not renamed is removed.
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
    int Descriptor() const { return m_fd; }
    // Permission bits for the replacement (instead of the old file's or the default).
    void SetMode(mode_t mode);
    void Write(const void* bytes, int64_t count);
    // fsync, close, rename over the target, fsync of the folder.
    void Commit();

    // Called with the temp file's path after it is written and synced, just before the rename.
    using BeforeReplaceHook = void (*)(const QString& tempPath);
    static void SetBeforeReplaceHookForTesting(BeforeReplaceHook hook);

private:
    void OpenTarget(Hold hold);
    void CreateTemp();
    void Discard() noexcept;
    [[noreturn]] void Fail(int errnum);

    QString m_path;
    QByteArray m_target; // the file that is replaced (a link's target)
    QByteArray m_temp;
    int m_fd = -1;
    int m_holdFd = -1;
    bool m_targetExisted = false;
    bool m_modeSet = false;
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
