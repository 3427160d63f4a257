/*
 * Keeps a hive in memory and in step with its text file while several threads and processes use
 * it. Reads take m_mutex and let RefreshLocked compare the file's stamp with the cached one,
 * parsing again only when they differ. Changes go through Modify, which also takes a file lock,
 * re-reads, lets a callback edit a copy and replaces the file before that copy becomes m_keys.
 * Reads take no file lock: they rely on the file being replaced whole by a rename.
 */
#include "platform/registry_store.h"

#include "platform/atomic_file_writer.h"
#include "platform/file_descriptor.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A hive file larger than this is not a settings file; refusing it keeps a stray file from
// exhausting memory.
constexpr qint64 MaxHiveFileSize = 64 * 1024 * 1024;

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool LockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

QString ParentPath(const QString& path)
{
    int slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : path.left(slash);
}

// Adds the key and every key above it that is missing; returns the key.
RegistryKey& EnsureKeyIn(RegistryKeyMap& keys, const QString& path, bool& changed)
{
    const QString folded = RegistryFileFormat::FoldKey(path);
    auto it = keys.find(folded);
    if (it != keys.end())
        return it->second;
    // The recursion ends at the root, whose path is empty. The root itself is missing while the
    // hive has no file, because m_keys is then empty.
    if (!path.isEmpty())
        EnsureKeyIn(keys, ParentPath(path), changed);
    changed = true;
    return keys.emplace(folded, RegistryKey {path, {}}).first->second;
}

std::vector<RegistryNamedValue>::iterator FindValue(RegistryKey& key, const QString& name)
{
    for (auto it = key.values.begin(); it != key.values.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return it;
    }
    return key.values.end();
}

} // namespace

// The zero-filled buffer supplies the terminator, and each unit is stored low byte first: "A"
// becomes 41 00 00 00, the empty text 00 00.
RegistryValue RegistryValue::FromString(const QString& text)
{
    QByteArray bytes(static_cast<qsizetype>((text.size() + 1) * 2), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        bytes[i * 2] = static_cast<char>(unit & 0xFF);
        bytes[i * 2 + 1] = static_cast<char>(unit >> 8);
    }
    return {static_cast<uint32_t>(RegistryType::String), bytes};
}

RegistryValue RegistryValue::FromDword(uint32_t number)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return {static_cast<uint32_t>(RegistryType::Dword), bytes};
}

RegistryValue RegistryValue::FromBinary(const QByteArray& bytes)
{
    return {static_cast<uint32_t>(RegistryType::Binary), bytes};
}

CRegistryStore::CRegistryStore(QString folder, RegistryHive hive)
    : m_folder(std::move(folder))
    , m_hive(hive)
{ }

CRegistryStore::~CRegistryStore() = default;

CRegistryStore& CRegistryStore::CurrentUser()
{
    static CRegistryStore store(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), RegistryHive::CurrentUser);
    return store;
}

CRegistryStore& CRegistryStore::LocalMachine()
{
    static CRegistryStore store(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), RegistryHive::LocalMachine);
    return store;
}

QString CRegistryStore::FileName(RegistryHive hive)
{
    return hive == RegistryHive::CurrentUser ? QStringLiteral("user.reg") : QStringLiteral("machine.reg");
}

// With an empty folder this yields a path directly under the file system's root, which is why
// RefreshLocked and EnsureFolder test m_folder first.
QString CRegistryStore::FilePath() const
{
    return m_folder + QLatin1Char('/') + FileName(m_hive);
}

// Stricter than the rule for value names because Format writes paths unescaped: a line break would
// split the key line, and a lone surrogate would be replaced in the UTF-8 file. A leading,
// trailing or doubled backslash gives an empty part.
bool CRegistryStore::IsValidKeyPath(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return true;
    if (!keyPath.isValidUtf16())
        return false;
    for (const QString& part : keyPath.split(QLatin1Char('\\'))) {
        if (part.isEmpty())
            return false;
    }
    for (QChar c : keyPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

CRegistryStore::FileStamp CRegistryStore::StatFile() const
{
    FileStamp stamp;
    struct stat st
    { };
    if (::stat(Encoded(FilePath()).constData(), &st) != 0) {
        stamp.error = errno;
        return stamp;
    }
    return StampOf(st);
}

CRegistryStore::FileStamp CRegistryStore::StampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// The caller holds m_mutex. When this returns false, m_keys and m_stamp are as they were, so the
// next call tries again.
bool CRegistryStore::RefreshLocked(bool force)
{
    if (m_folder.isEmpty())
        return false; // no configuration folder known: never fall back to a relative or root path
    const FileStamp now = StatFile();
    if (m_loaded && !force && now == m_stamp)
        return true;
    if (!now.exists) {
        // Only a missing file counts as an empty hive. Treating EACCES, say, the same way would
        // let Modify write over keys it could not see.
        if (now.error != ENOENT)
            return false;
        m_keys.clear();
        m_stamp = now;
        m_loaded = true;
        return true;
    }
    const CFileDescriptor fd = OpenDescriptor(Encoded(FilePath()).constData(), O_RDONLY);
    if (!fd.IsOpen())
        return false;
    struct stat st
    { };
    // The file may be replaced between the stat and the open, so the stamp is taken from the open
    // descriptor and belongs to the bytes read; now could describe the older file.
    if (::fstat(fd.Get(), &st) != 0)
        return false;
    QByteArray text;
    if (ReadAll(fd.Get(), text, MaxHiveFileSize) != 0)
        return false;
    int badLines = 0;
    m_keys = RegistryFileFormat::Parse(text, &badLines);
    if (badLines > 0) {
        // Keep what could not be read: the next write drops those lines from the hive file.
        const QString badCopy = FilePath() + QStringLiteral(".bad");
        CAtomicFileWriter::Replace(badCopy, text, CAtomicFileWriter::Mode::Exactly(0600));
    }
    m_stamp = StampOf(st);
    m_loaded = true;
    return true;
}

bool CRegistryStore::EnsureFolder() const
{
    if (m_folder.isEmpty())
        return false;
    if (QFileInfo(m_folder).isDir())
        return true;
    // Only a folder created here gets its mode set; an existing one keeps its own.
    return QDir().mkpath(m_folder)
        && QFile::setPermissions(
            m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool CRegistryStore::WriteFileLocked(const RegistryKeyMap& keys)
{
    // Under the exclusive lock no writer is between its temp write and its rename, so every temp
    // file left is one a crashed writer never renamed.
    CAtomicFileWriter::RemoveStaleTempFiles(FilePath(), std::chrono::seconds(0));
    return CAtomicFileWriter::Replace(
               FilePath(), RegistryFileFormat::Format(keys), CAtomicFileWriter::Mode::Exactly(0600))
        == 0;
}

// The callback runs with m_mutex held, so it must not call KeyExists, ReadValue or another locking
// method of this store: std::mutex is not recursive. Leaving changed false skips the write and
// still counts as success.
bool CRegistryStore::Modify(const std::function<bool(RegistryKeyMap&, bool&)>& change)
{
    std::lock_guard lock(m_mutex);
    if (!EnsureFolder())
        return false;
    // The lock sits on a separate file because each write replaces the hive file: a lock on the
    // hive itself would stay with the old inode while another process locked the new one.
    const CFileDescriptor lockFd
        = OpenDescriptor(Encoded(FilePath() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
    if (!lockFd.IsOpen() || !LockExclusive(lockFd.Get()))
        return false;
    // Always re-read under the lock: a stamp can repeat when inodes are reused within one clock tick.
    if (!RefreshLocked(true))
        return false;
    // Editing a copy keeps m_keys in line with the file when the callback refuses or the write
    // fails.
    RegistryKeyMap keys = m_keys;
    bool changed = false;
    if (!change(keys, changed))
        return false;
    if (!changed)
        return true;
    if (!WriteFileLocked(keys))
        return false;
    m_keys = std::move(keys);
    // Taken while the file lock is still held, so no other writer using that lock can slip in
    // between; the next read finds an equal stamp and skips parsing.
    m_stamp = StatFile();
    return true;
}

bool CRegistryStore::CreateKey(const QString& keyPath)
{
    if (!IsValidKeyPath(keyPath))
        return false;
    return Modify([&](RegistryKeyMap& keys, bool& changed) {
        EnsureKeyIn(keys, keyPath, changed);
        return true;
    });
}

bool CRegistryStore::KeyExists(const QString& keyPath)
{
    if (!IsValidKeyPath(keyPath))
        return false;
    std::lock_guard lock(m_mutex);
    if (!RefreshLocked(false))
        return false;
    // The root counts as existing even without a file, when m_keys holds no entry for it.
    return keyPath.isEmpty() || m_keys.count(RegistryFileFormat::FoldKey(keyPath)) != 0;
}

std::optional<RegistryValue> CRegistryStore::ReadValue(const QString& keyPath, const QString& valueName)
{
    if (!IsValidKeyPath(keyPath))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (!RefreshLocked(false))
        return std::nullopt;
    auto key = m_keys.find(RegistryFileFormat::FoldKey(keyPath));
    if (key == m_keys.end())
        return std::nullopt;
    auto value = FindValue(key->second, valueName);
    if (value == key->second.values.end())
        return std::nullopt;
    return value->value;
}

bool CRegistryStore::WriteValue(const QString& keyPath, const QString& valueName, const RegistryValue& value)
{
    if (!IsValidKeyPath(keyPath) || !valueName.isValidUtf16())
        return false;
    return Modify([&](RegistryKeyMap& keys, bool& changed) {
        RegistryKey& key = EnsureKeyIn(keys, keyPath, changed);
        auto it = FindValue(key, valueName);
        if (it == key.values.end()) {
            key.values.push_back({valueName, value});
            changed = true;
        } else if (!(it->value == value)) {
            // Reached only when type or bytes differ, so repeating a write leaves the file alone.
            // The name is not touched: writing "port" over "Port" keeps "Port".
            it->value = value;
            changed = true;
        }
        return true;
    });
}

bool CRegistryStore::DeleteValue(const QString& keyPath, const QString& valueName)
{
    if (!IsValidKeyPath(keyPath))
        return false;
    bool removed = false;
    const bool ok = Modify([&](RegistryKeyMap& keys, bool& changed) {
        auto key = keys.find(RegistryFileFormat::FoldKey(keyPath));
        if (key == keys.end())
            return true;
        auto it = FindValue(key->second, valueName);
        if (it == key->second.values.end())
            return true;
        key->second.values.erase(it);
        removed = changed = true;
        return true;
    });
    // removed is set before the file is written, so ok is needed as well: a failed write reports
    // false. A missing key or value also gives false, but without a write.
    return ok && removed;
}

bool CRegistryStore::DeleteKey(const QString& keyPath)
{
    if (keyPath.isEmpty() || !IsValidKeyPath(keyPath))
        return false;
    bool removed = false;
    const bool ok = Modify([&](RegistryKeyMap& keys, bool& changed) {
        const QString folded = RegistryFileFormat::FoldKey(keyPath);
        // The backslash limits the match to sub-keys: deleting "App" takes "app\x" but not
        // "apple".
        const QString prefix = folded + QLatin1Char('\\');
        // Scans the whole map because sub-keys need not directly follow their parent: "app 2"
        // sorts between "app" and "app\x", a space being lower than a backslash.
        for (auto it = keys.begin(); it != keys.end();) {
            if (it->first == folded || it->first.startsWith(prefix)) {
                it = keys.erase(it);
                removed = changed = true;
            } else {
                ++it;
            }
        }
        return true;
    });
    return ok && removed;
}
