#include "workspace/scc_cache_file.h"

#include "foundation/completed_message.h"
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/atomic_file_writer.h"
#include "platform/file_descriptor.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kWrongFormat = QStringLiteral("Wrong directory cache file format");

void SetMessage(QString& message, const QString& text)
{
    message = text;
}

QString OpenErrorText(const QString& path)
{
    return QStringLiteral("Error opening directory cache file ") + path;
}

QString ErrnoText(int errnum, const QString& path)
{
    return FormatFileErrorMessage(MapErrnoToFileError(errnum, path), path);
}

template<typename T> bool ReadValue(const QByteArray& image, qsizetype& position, T& value)
{
    if (image.size() - position < static_cast<qsizetype>(sizeof(T)))
        return false;
    value = qFromLittleEndian<T>(image.constData() + position);
    position += sizeof(T);
    return true;
}

template<typename T> void AppendValue(QByteArray& image, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    image.append(bytes, sizeof(T));
}

} // namespace

// The cache file held open for one load or one update. For an update it holds an exclusive
// flock() that every writer of the folder's file takes; since writers replace the file by a
// rename, a hold is only good while the path still names the locked file.
class CSccCacheFile::CLockedFile
{
public:
    ~CLockedFile() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    bool busy = false; // another writer held the file through every attempt
    int errnum = 0;
};

CSccCacheFile::CSccCacheFile()
{
    m_entries.reserve(10000);
}

CSccCacheFile::~CSccCacheFile() = default;

void CSccCacheFile::SetFolder(const QString& folder, bool fullPath)
{
    if (fullPath)
        m_path = folder;
    else if (folder.isEmpty())
        m_path.clear();
    else if (folder.endsWith(u'/'))
        m_path = folder + QLatin1String(kFileName);
    else
        m_path = folder + u'/' + QLatin1String(kFileName);
}

void CSccCacheFile::SetLockRetry(int attempts, int waitMs)
{
    m_lockAttempts = std::max(1, attempts);
    m_lockWaitMs = std::max(0, waitMs);
}

SccCacheEntry CSccCacheFile::GetEntry(uint64_t itemId) const
{
    const auto it = m_entries.find(itemId);
    return it == m_entries.end() ? SccCacheEntry {} : it->second;
}

bool CSccCacheFile::SetEntry(uint64_t itemId, const SccCacheEntry& entry)
{
    if (itemId == 0)
        return false;
    m_entries[itemId] = entry;
    return true;
}

bool CSccCacheFile::RemoveEntry(uint64_t itemId)
{
    if (m_entries.empty())
        return false;
    m_entries.erase(itemId);
    return true;
}

bool CSccCacheFile::MarkDeleted(uint64_t itemId)
{
    if (m_entries.empty())
        return false;
    const auto it = m_entries.find(itemId);
    if (it != m_entries.end())
        it->second.state = SccCacheEntry::StateDeleted;
    return true;
}

bool CSccCacheFile::HasPendingChanges() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [](const auto& item) { return item.second.state != SccCacheEntry::StateRead; });
}

// --- opening

bool CSccCacheFile::OpenFile(CLockedFile& file, bool forReading, QString& message)
{
    const QByteArray native = QFile::encodeName(m_path);
    // The file is kept writable (and hidden, which its name already gives it here).
    if (!m_path.isEmpty() && GetDiskFileAttributes(m_path) != INVALID_FILE_ATTRIBUTES) {
        try {
            SetDiskFileAttributes(m_path, FILE_ATTRIBUTE_HIDDEN);
        } catch (const CKVException&) {
            // the open below reports what is wrong
        }
    }
    if (forReading) {
        struct stat info
        { };
        if (m_path.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            SetMessage(message, OpenErrorText(m_path));
            return false;
        }
        file.fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (file.fd < 0) {
            SetMessage(message, OpenErrorText(m_path));
            return false;
        }
        SetMessage(message, CompletedMessage());
        return true;
    }

    if (m_path.isEmpty()) {
        SetMessage(message, OpenErrorText(m_path));
        return false;
    }
    for (int attempt = 0; attempt < m_lockAttempts; ++attempt) {
        file.fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (file.fd < 0) {
            file.errnum = errno;
            SetMessage(message, OpenErrorText(m_path));
            return false;
        }
        if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
            // Another writer may have renamed a new file over the path while we waited.
            struct stat held
            { };
            struct stat named
            { };
            if (::fstat(file.fd, &held) == 0 && ::stat(native.constData(), &named) == 0
                && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                SetMessage(message, CompletedMessage());
                return true;
            }
            // That writer finished: try the new file at once, as one of the bounded attempts.
            file.Close();
            file.errnum = EWOULDBLOCK;
            continue;
        }
        file.errnum = errno;
        file.Close();
        if (file.errnum != EWOULDBLOCK && file.errnum != EINTR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_lockWaitMs));
    }
    file.busy = file.errnum == EWOULDBLOCK || file.errnum == EINTR;
    SetMessage(message, OpenErrorText(m_path));
    return false;
}

// --- reading

bool CSccCacheFile::Load(QString& message)
{
    CLockedFile file;
    if (!OpenFile(file, true, message))
        return false;
    return LoadFromFile(file, message);
}

bool CSccCacheFile::LoadFromFile(CLockedFile& file, QString& message)
{
    QByteArray image;
    file.errnum = ReadAll(file.fd, image, INT32_MAX);
    if (file.errnum != 0) {
        SetMessage(message, ErrnoText(file.errnum, m_path));
        return false;
    }
    if (image.isEmpty()) {
        SetMessage(message, CompletedMessage());
        return true;
    }
    qsizetype position = std::min<qsizetype>(2, image.size()); // the FF FE mark, not checked
    if (!ReadHeader(image, position, message))
        return false;
    return ReadRecords(image, position, message);
}

bool CSccCacheFile::ReadHeader(const QByteArray& image, qsizetype& position, QString& message)
{
    int32_t version = 0;
    uint64_t stamp = 0;
    if (!ReadValue(image, position, version) || version != kFormatVersion
        || !ReadValue(image, position, stamp)) {
        SetMessage(message, kWrongFormat);
        return false;
    }
    m_timeStamp = stamp;
    return true;
}

bool CSccCacheFile::ReadRecords(const QByteArray& image, qsizetype& position, QString& message)
{
    if (position == image.size()) {
        SetMessage(message, kWrongFormat);
        return false;
    }
    while (position < image.size()) {
        uint64_t itemId = 0;
        SccCacheEntry entry;
        // A record cut short is a damaged file: what came before it stays.
        if (!ReadValue(image, position, itemId) || !ReadValue(image, position, entry.localVersion)
            || !ReadValue(image, position, entry.localFileTime)) {
            SetMessage(message, kWrongFormat);
            return false;
        }
        SetEntry(itemId, entry);
    }
    SetMessage(message, CompletedMessage());
    return true;
}

// --- writing

bool CSccCacheFile::WriteHeader(QByteArray& image, uint64_t& timeStamp, QString& message)
{
    AppendValue<int32_t>(image, kFormatVersion);
    // Later than the stamp read last, so that every other writer sees this write as newer.
    timeStamp = std::max(GetCurrentFileTime(), m_timeStamp + 1);
    AppendValue<uint64_t>(image, timeStamp);
    SetMessage(message, CompletedMessage());
    return true;
}

bool CSccCacheFile::WriteRecord(
    QByteArray& image, uint64_t itemId, const SccCacheEntry& entry, QString& message)
{
    AppendValue<uint64_t>(image, itemId);
    AppendValue<uint64_t>(image, entry.localVersion);
    AppendValue<uint64_t>(image, entry.localFileTime);
    SetMessage(message, CompletedMessage());
    return true;
}

bool CSccCacheFile::WriteRecords(QByteArray& image, QString& message)
{
    if (m_entries.empty())
        return false;
    std::vector<uint64_t> ids;
    ids.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) {
        if (entry.state != SccCacheEntry::StateDeleted)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    image.reserve(image.size() + static_cast<qsizetype>(ids.size()) * kRecordSize);
    for (uint64_t id : ids)
        WriteRecord(image, id, m_entries.at(id), message);
    return true;
}

bool CSccCacheFile::WriteToFile(CLockedFile& file, QString& message)
{
    (void)file; // the held lock keeps other writers out while the new file is put in place
    QByteArray image("\xFF\xFE", 2);
    uint64_t stamp = 0;
    WriteHeader(image, stamp, message);
    if (!WriteRecords(image, message))
        return false;

    // A new file beside the old one, renamed over it: a crash leaves the old or the new file.
    CAtomicFileWriter writer(m_path, CAtomicFileWriter::Mode::LessUmask(0666));
    int errnum = writer.Open();
    if (errnum == 0)
        errnum = writer.Write(image);
    if (errnum == 0)
        errnum = writer.Commit();
    if (errnum != 0) {
        SetMessage(message, ErrnoText(errnum, m_path));
        return false;
    }
    m_timeStamp = stamp;
    SetMessage(message, CompletedMessage());
    return true;
}

void CSccCacheFile::MergeInto(CSccCacheFile& fileCopy) const
{
    for (const auto& [id, entry] : m_entries) {
        if (entry.state == SccCacheEntry::StateSet) {
            fileCopy.m_entries[id] = entry;
        } else if (entry.state == SccCacheEntry::StateDeleted) {
            const auto it = fileCopy.m_entries.find(id);
            if (it != fileCopy.m_entries.end() && it->second.state != SccCacheEntry::StateDeleted)
                fileCopy.m_entries.erase(it);
        }
    }
}

bool CSccCacheFile::Update(QString& message)
{
    {
        CLockedFile file;
        if (!OpenFile(file, false, message))
            return false; // busy or not there: the changes stay for the next update
        // Every writer holds the file's lock through its rename: leftovers are dead writers'.
        CAtomicFileWriter::RemoveStaleTempFiles(m_path, std::chrono::seconds(0));
        CSccCacheFile fileCopy;
        fileCopy.SetFolder(m_path, true);
        QString ignored;
        fileCopy.LoadFromFile(file, ignored);
        CSccCacheFile* image = this;
        if (m_timeStamp < fileCopy.m_timeStamp) {
            MergeInto(fileCopy);
            image = &fileCopy;
        }
        // A map without entries writes nothing, and that is no failure.
        if (!image->WriteToFile(file, message) && !image->m_entries.empty()) {
            RemoveIfEmpty(file);
            return false;
        }
    }
    m_entries.clear();
    QString ignored;
    Load(ignored);
    SetMessage(message, CompletedMessage());
    return true;
}

// The open for writing creates the file; a first write that failed must not leave it empty.
void CSccCacheFile::RemoveIfEmpty(CLockedFile& file) const
{
    struct stat held
    { };
    if (::fstat(file.fd, &held) == 0 && held.st_size == 0)
        ::unlink(QFile::encodeName(m_path).constData());
}

void CSccCacheFile::RemoveMissingEntries(const std::vector<uint64_t>& itemIds)
{
    std::vector<uint64_t> sorted(itemIds);
    std::sort(sorted.begin(), sorted.end());
    for (auto& [id, entry] : m_entries) {
        if (!std::binary_search(sorted.begin(), sorted.end(), id))
            entry.state = SccCacheEntry::StateDeleted;
    }
    QString ignored;
    Update(ignored);
}
