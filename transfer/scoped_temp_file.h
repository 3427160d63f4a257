#pragma once

#include "platform/file_descriptor.h"

#include <QString>

// One temp file of a transfer, made at once in the given folder under a name no one can guess (so a
// link planted in a shared temp folder cannot redirect it: O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600), and
// removed when the object goes out of scope, together with any memory-resident body the file layer
// keeps under its path. The file is empty at first; the file layer opens it like any other file. A
// missing folder is created (with its parents) first.
// The file is held in flight for the scope (InFlightHold), so no sweep takes it.
// The constructor throws CKVException (errno mapped, the path named) when no file can be made.
class CScopedTempFile
{
public:
    CScopedTempFile(const QString& folder, const QString& tag);
    ~CScopedTempFile();
    CScopedTempFile(const CScopedTempFile&) = delete;
    CScopedTempFile& operator=(const CScopedTempFile&) = delete;

    const QString& Path() const { return m_path; }
    // Removes the file now (and again harmlessly at the end of the scope).
    void Remove() noexcept;

private:
    QString m_path;
    CFileDescriptor m_hold;
};
