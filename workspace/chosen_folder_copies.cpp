/*
 * Maps item ids to local paths and keeps that map in a JSON file, leaving file access, locking and
 * the outer document to ClientRecordFile. Parse and Serialize are the two callbacks that know the
 * shape of a record, and they must agree on the "id" and "path" keys and on the format number.
 * Lookups read the whole file again, and edits pass through Change, so the class holds no records
 * between calls.
 */
#include "workspace/chosen_folder_copies.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr int kFormat = 1;

// One item of the document into localPath; false when it is not one the client writes.
bool ParseItem(const QJsonValue& value, uint64_t& itemId, QString& localPath)
{
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    const QJsonValue path = entry.value(QStringLiteral("path"));
    // Serialize writes the id as decimal text, since a JSON number held as a double loses digits
    // above 2^53.
    if (!ClientRecordFile::NumberFromValue(entry.value(QStringLiteral("id")), itemId) || !path.isString())
        return false;
    localPath = path.toString();
    return true;
}

} // namespace

CChosenFolderCopies::CChosenFolderCopies(const QString& path)
    : m_path(path)
{ }

QString CChosenFolderCopies::PathBesideCache(const QString& cacheFilePath)
{
    return cacheFilePath.isEmpty() ? QString() : cacheFilePath + QStringLiteral(".chosen");
}

bool CChosenFolderCopies::Read(Records& records, QString& message) const
{
    return ClientRecordFile::ReadRecords(m_path, &Parse, records, message);
}

bool CChosenFolderCopies::CopyOf(uint64_t itemId, QString& copy, QString& message) const
{
    Records records;
    const bool read = Read(records, message);
    const auto found = records.find(itemId);
    // Assigned on every path, so a value the caller left in copy does not survive a failed read or
    // an unknown id.
    copy = found != records.end() ? found->second : QString();
    return read;
}

bool CChosenFolderCopies::Change(const std::function<void(Records&)>& change, QString& message) const
{
    return ClientRecordFile::ChangeRecords(m_path, &Parse, &Serialize, change, message);
}

bool CChosenFolderCopies::Parse(const QByteArray& bytes, Records& records, QString& reason)
{
    const auto keep = [](Records& kept, uint64_t itemId, const QString& localPath) {
        // An empty path counts as no record, and a repeated id keeps its last non-empty path.
        if (!localPath.isEmpty())
            kept[itemId] = localPath;
    };
    return ClientRecordFile::ParseItems(bytes, kFormat, &ParseItem, keep, records, reason);
}

QByteArray CChosenFolderCopies::Serialize(const Records& records)
{
    QJsonArray items;
    for (const auto& [itemId, localPath] : records)
        items.append(QJsonObject {
            {QStringLiteral("id"), QString::number(itemId)},
            {QStringLiteral("path"), localPath},
        });
    return ClientRecordFile::WriteItems(kFormat, items);
}
