#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>

// The file "<directory cache file>.chosen" beside the connection's directory cache file: per item
// id, the local path of the copy that this client's last check out of the item put into a folder
// the user chose outside the item's working folder. It names the one file of such a folder that a
// local path from the server may reach (the server names folders and items; it cannot write here).
// A JSON document of the client's own (ClientRecordFile).
//
// No state of its own beyond the path: every read is of the file as it is now. Failure contract: a
// missing file reads as no records; one that is there but cannot be read (ClientRecordFile) reads as
// none with false and the reason, and is never replaced; a change that cannot be written leaves the
// file as it was and returns false with the reason. An empty path keeps nothing.
class CChosenFolderCopies
{
public:
    using Records = std::unordered_map<uint64_t, QString>;

    explicit CChosenFolderCopies(const QString& path);
    // The path beside the given directory cache file ("" for a cache without a file).
    static QString PathBesideCache(const QString& cacheFilePath);

    bool Read(Records& records, QString& message) const;
    // The local path recorded for the item into copy; "" when none is (or the file cannot be read).
    bool CopyOf(uint64_t itemId, QString& copy, QString& message) const;
    // Under the lock: reads the records, lets change edit them and writes them back.
    bool Change(const std::function<void(Records&)>& change, QString& message) const;

private:
    static bool Parse(const QByteArray& bytes, Records& records, QString& reason);
    static QByteArray Serialize(const Records& records);

    QString m_path;
};
