#include "workspace/chosen_folder_copies.h"

#include "workspace/client_record_file.h"

#include <QJsonArray>
#include <QJsonDocument>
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

CChosenFolderCopies::Records CChosenFolderCopies::Parse(const QByteArray& bytes)
{
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return {};
    Records records;
    for (const QJsonValue& value : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Ids travel as decimal texts: a JSON number would round 64-bit values.
        const uint64_t itemId = entry.value(QStringLiteral("id")).toString().toULongLong();
        const QString localPath = entry.value(QStringLiteral("path")).toString();
        if (itemId != 0 && !localPath.isEmpty())
            records[itemId] = localPath;
    }
    return records;
}

QByteArray CChosenFolderCopies::Serialize(const Records& records)
{
    QJsonArray items;
    for (const auto& [itemId, localPath] : records)
        items.append(QJsonObject {
            {QStringLiteral("id"), QString::number(itemId)},
            {QStringLiteral("path"), localPath},
        });
    return QJsonDocument(QJsonObject {{QStringLiteral("format"), kFormat}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}
