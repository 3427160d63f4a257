#include "foundation/shared_records.h"

#include <algorithm>

QString CheckOutFolderOfPath(const QString& checkOutPath)
{
    const qsizetype separator = std::max(checkOutPath.lastIndexOf(u'\\'), checkOutPath.lastIndexOf(u'/'));
    if (separator < 0) {
        return QString();
    }
    if (separator == 0) {
        return checkOutPath.left(1);
    }
    QString folder = checkOutPath.left(separator);
    if (folder.size() == 2 && folder[1] == u':') {
        folder += u'\\';
    }
    return folder;
}

CCachedFileInfo::CCachedFileInfo(const CServerItemInfo& item)
    : name(item.name)
    , itemId(item.itemId)
    , value(item.value1)
    , remoteDate(item.remoteDate)
    , checkInDate(item.checkInDate)
    , serverVersion(item.version)
    , size(item.size)
    , flag(item.flag)
    , type(item.type)
    , digest(item.digest)
{
    SetCheckOutUsers(item.CheckOutUsers());
    SetCheckOutMachine(item.CheckOutMachine());
    SetText(item.Text());
    if (!item.CheckOutUsers().isEmpty()) {
        SetCheckOutFolder(CheckOutFolderOfPath(item.CheckOutPath()));
    }
}

bool CServerItemInfo::CRareTexts::IsEmpty() const
{
    return checkOutUsers.isEmpty() && checkOutMachine.isEmpty() && checkOutPath.isEmpty() && text.isEmpty();
}

bool CCachedFileInfo::CRareTexts::IsEmpty() const
{
    return checkOutFolder.isEmpty() && checkOutUsers.isEmpty() && checkOutMachine.isEmpty() && text.isEmpty();
}

void CCachedProjectInfo::AssignFromServerItem(const CServerItemInfo& item)
{
    name = item.name;
    itemId = item.itemId;
    value1 = item.value1;
    version = item.version;
}
