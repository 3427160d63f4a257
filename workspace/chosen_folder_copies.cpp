#include "workspace/chosen_folder_copies.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr int kFormat = 1;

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
    copy = found != records.end() ? found->second : QString();
    return read;
}

bool CChosenFolderCopies::Change(const std::function<void(Records&)>& change, QString& message) const
{
    return ClientRecordFile::ChangeRecords(m_path, &Parse, &Serialize, change, message);
}

bool CChosenFolderCopies::Parse(const QByteArray& bytes, Records& records, QString& reason)
{
    records.clear();
    QJsonArray items;
    if (!ClientRecordFile::ReadItems(bytes, kFormat, items, reason))
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject entry = items.at(i).toObject();
        const QJsonValue localPath = entry.value(QStringLiteral("path"));
        uint64_t itemId = 0;
        if (!items.at(i).isObject()
            || !ClientRecordFile::NumberFromValue(entry.value(QStringLiteral("id")), itemId)
            || !localPath.isString()) {
            records.clear();
            reason = ClientRecordFile::DamagedItemText(i);
            return false;
        }
        if (itemId != 0 && !localPath.toString().isEmpty())
            records[itemId] = localPath.toString();
    }
    return true;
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
