#include "foundation/disk_file_replacement.h"

#include "foundation/kv_exception.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a write to path lands in: the target of a symbolic link that points to one.
QByteArray ResolvedTarget(const QByteArray& path)
{
    struct stat st
    { };
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return path;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

CDiskFileReplacement::CDiskFileReplacement(const QString& path, Hold hold)
    : m_path(path)
    , m_target(ResolvedTarget(QFile::encodeName(path)))
{
    if (path.isEmpty())
        ThrowErrnoFileError(ENOENT, path);
    OpenTarget(hold);
    // A new file gets the default mode; an old file keeps its bits.
    m_writer = std::make_unique<CAtomicFileWriter>(QFile::decodeName(m_target),
        m_targetExisted ? CAtomicFileWriter::Mode::Exactly(m_mode)
                        : CAtomicFileWriter::Mode::LessUmask(0666));
    if (const int err = m_writer->Open(); err != 0)
        Fail(err);
}

CDiskFileReplacement::~CDiskFileReplacement() = default;

void CDiskFileReplacement::SetBeforeReplaceHookForTesting(BeforeReplaceHook hook)
{
    CAtomicFileWriter::SetBeforeReplaceHookForTesting(hook);
}

void CDiskFileReplacement::OpenTarget(Hold hold)
{
    struct stat st
    { };
    if (::stat(m_target.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        Fail(errno);
    }
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR);
    // Only a regular file is replaced; a pipe or device is refused as a folder is.
    if (!S_ISREG(st.st_mode))
        ThrowFileError(FileError::AccessDenied, m_path);
    m_targetExisted = true;
    m_mode = st.st_mode & 07777;
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    if (hold == Hold::None)
        return;
    m_hold = OpenDescriptor(m_target.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    // A file that may be written but not read is held through a write descriptor instead.
    if (!m_hold.IsOpen() && errno == EACCES)
        m_hold = OpenDescriptor(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!m_hold.IsOpen())
        Fail(errno);
    int locked;
    do
        locked = ::flock(m_hold.Get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        Fail(errno);
}

void CDiskFileReplacement::Write(const void* bytes, int64_t count)
{
    if (const int err = m_writer->Write(bytes, static_cast<size_t>(count)); err != 0)
        Fail(err);
}

void CDiskFileReplacement::Commit()
{
    if (m_targetExisted && (m_uid != ::geteuid() || m_gid != ::getegid())) {
        // Keeping the old owner needs privilege; without it the file becomes the writer's.
        if (::fchown(m_writer->Descriptor(), m_uid, m_gid) != 0)
            static_cast<void>(::fchown(m_writer->Descriptor(), static_cast<uid_t>(-1), m_gid));
    }
    if (const int err = m_writer->Commit(); err != 0)
        Fail(err);
    m_writer.reset();
    m_hold.Close();
}

void CDiskFileReplacement::Fail(int errnum)
{
    m_writer.reset();
    m_hold.Close();
    ThrowErrnoFileError(errnum, m_path);
    ThrowFileError(FileError::General, m_path);
    std::abort();
}
