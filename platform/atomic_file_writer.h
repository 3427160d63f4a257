#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

#include <sys/types.h>

// Replaces a file so that a crash or a failure leaves the old file or the new one, never part of
// either. The new content goes to a temp file in the same folder, named ".<name>.~<random>.tmp" with
// an unpredictable part and created with O_EXCL|O_NOFOLLOW; Commit syncs it, renames it over the
// path and syncs the folder. A symbolic link at the path is itself replaced, never written through.
// The temp file is held in flight (InFlightHold) until it is renamed or removed, so no sweep of
// leftovers takes it.
// Until Commit has renamed the temp file it is removed on every way out (a failure, an exception,
// the destructor). Errors are errno values. One object per write, used by one thread.
class CAtomicFileWriter
{
public:
    // The permission bits of the new file: exactly these bits, or these bits less the umask (as a
    // plain create would give).
    struct Mode
    {
        mode_t bits = 0600;
        bool lessUmask = false;
        static Mode Exactly(mode_t bits) { return {bits, false}; }
        static Mode LessUmask(mode_t bits) { return {bits, true}; }
    };

    CAtomicFileWriter(const QString& path, Mode mode);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Creates the temp file; 0 or the errno of the failure.
    int Open();
    // The temp file, open for writing, for callers that fill it themselves.
    int Descriptor() const { return m_temp.Get(); }
    // Gives the new file exactly these bits instead of the mode given at construction.
    void SetExactMode(mode_t bits) { m_mode = Mode::Exactly(bits); }
    int Write(const void* data, size_t size) { return WriteAll(m_temp.Get(), data, size); }
    int Write(const QByteArray& bytes) { return WriteAll(m_temp.Get(), bytes); }
    // Sets the mode, syncs and closes the temp file, renames it over the path and syncs the folder;
    // 0 or the errno of the failure (the old file then stays as it was).
    int Commit();

    // Open, Write and Commit in one step.
    static int Replace(const QString& path, const QByteArray& bytes, Mode mode);

    // Removes the temp files writers of path left when they died before their rename: regular files
    // named as above whose last change is at least minAge old. Links and anything else of that name
    // stay. Call it where no other writer of path can be between its temp write and its rename
    // (under the writers' lock), or with an age longer than any write takes.
    static void RemoveStaleTempFiles(const QString& path, std::chrono::seconds minAge);
    // The age for writers without a lock: a live writer changes its temp file far more often.
    static constexpr std::chrono::seconds kUnlockedLeftoverAge {3600};

    // Tests only: called with the temp file's path after it is written and synced, just before the
    // rename; it may throw or end the process.
    using BeforeReplaceHook = void (*)(const QString& tempPath);
    static void SetBeforeReplaceHookForTesting(BeforeReplaceHook hook);

private:
    void Discard() noexcept;

    QByteArray m_folder;
    QByteArray m_name;
    QByteArray m_tempName;
    CFileDescriptor m_folderFd;
    CFileDescriptor m_temp;
    CFileDescriptor m_hold; // holds the temp file in flight between its close and its rename
    Mode m_mode;
};
