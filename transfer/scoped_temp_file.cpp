#include "transfer/scoped_temp_file.h"

#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/in_flight_hold.h"
#include "transfer/body_exchanger.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kNameAttempts = 16;
} // namespace

CScopedTempFile::CScopedTempFile(const QString& folder, const QString& tag)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        const QString path = CBodyExchanger::MakeTempPath(folder, tag);
        const int fd = CGlobalFunctions::CreateExclusiveFile(path, 0600);
        if (fd >= 0) {
            CFileDescriptor made(fd);
            if (InFlightHold::HoldMadeFile(fd, AT_FDCWD, QFile::encodeName(path).constData())) {
                m_hold = std::move(made);
                m_path = path;
                return;
            }
            error = EEXIST; // a sweep took it before it was held: another name
            continue;
        }
        error = errno;
        // The temp folder is made when first needed, as the operations' temp files do.
        if (error == ENOENT && attempt == 0 && CGlobalFunctions::CreateDirectoryChain(folder) != 0) {
            error = EEXIST;
            continue;
        }
        if (error != EEXIST)
            ThrowErrnoFileError(error, path);
    }
    ThrowErrnoFileError(error, CBodyExchanger::MakeTempPath(folder, tag));
}

CScopedTempFile::~CScopedTempFile()
{
    Remove();
}

void CScopedTempFile::Remove() noexcept
{
    try {
        if (!m_path.isEmpty() && CheckFileExistsNoThrow(m_path))
            DeleteLocalFileNoThrow(m_path);
    } catch (...) {
        // Nothing a temp file left behind could make worse; the sweep of the folder takes it later.
    }
    m_hold = CFileDescriptor();
}
