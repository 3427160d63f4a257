#pragma once

#include "platform/registry_file_format.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <sys/stat.h>

enum class RegistryHive { CurrentUser, LocalMachine };

// A registry hive kept in one human-readable text file ("user.reg" or "machine.reg") in a folder.
// Keys are paths with '\' between their parts; keys and value names compare without regard to case and
// keep the spelling they were created with. Every change is written atomically (temp file in the same
// folder, fsync, rename) under an exclusive flock on "<file>.lock", so several threads and processes may
// share one hive; a read re-reads the file whenever another writer replaced it. The file has mode 0600.
class CRegistryStore
{
public:
    // The hive stored in `folder`; the folder is created (mode 0700) at the first write.
    CRegistryStore(QString folder, RegistryHive hive);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // The program's hives in QStandardPaths::AppConfigLocation, created on first use: call
    // InitAppIdentity before. Without a configuration folder every read and write fails.
    static CRegistryStore& CurrentUser();
    static CRegistryStore& LocalMachine();

    static QString FileName(RegistryHive hive);
    QString FilePath() const;

    // Creates the key and every missing key above it. False for an invalid path or a failed write.
    bool CreateKey(const QString& keyPath);
    bool KeyExists(const QString& keyPath);
    // The value, or nothing when the key or the value is missing.
    std::optional<RegistryValue> ReadValue(const QString& keyPath, const QString& valueName);
    // Creates the key when missing and writes the value.
    bool WriteValue(const QString& keyPath, const QString& valueName, const RegistryValue& value);
    // True when the value existed and was removed.
    bool DeleteValue(const QString& keyPath, const QString& valueName);
    // Removes the key with its sub-keys and values; true when it existed and was removed.
    bool DeleteKey(const QString& keyPath);

    // A key path is valid when it has no empty part and no control character; the empty path is the
    // hive's root.
    static bool IsValidKeyPath(const QString& keyPath);

private:
    struct FileStamp
    {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool exists = false;
        int error = 0; // errno of a failed stat
        bool operator==(const FileStamp&) const = default;
    };

    // Brings m_keys up to date with the file; false when the file exists but cannot be read.
    bool RefreshLocked(bool force);
    // Runs `change` on a fresh copy of the keys under the file lock and writes the result when it
    // reports a change. Returns false when locking, reading or writing failed, or `change` refused.
    bool Modify(const std::function<bool(RegistryKeyMap&, bool& changed)>& change);
    bool WriteFileLocked(const RegistryKeyMap& keys);
    bool EnsureFolder() const;
    FileStamp StatFile() const;
    static FileStamp StampOf(const struct stat& st);

    QString m_folder;
    RegistryHive m_hive;
    std::mutex m_mutex;
    RegistryKeyMap m_keys;
    FileStamp m_stamp;
    bool m_loaded = false;
};
