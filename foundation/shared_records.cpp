/*
 * Turns entries of a server listing into the directory cache's file and project records, and keeps
 * a file record's seldom used texts in a separate allocation. The file constructor passes the
 * check-out texts through the setters, which end in Set; that is where the allocation is made and
 * dropped. Copying a record copies the allocation too, so no two records share texts.
 */
#include "foundation/shared_records.h"

#include <algorithm>

QString CheckOutFolderOfPath(const QString& checkOutPath)
{
    // Takes the later of the two separators, so mixed paths work: "C:\w\a.txt" is cut at index 4
    // to "C:\w", and "C:\a.txt" at index 2 to "C:", which then needs its '\' back.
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
    // These calls need no test for empty texts: setting an empty text on a new record allocates
    // nothing.
    SetCheckOutUsers(item.checkOutUsers);
    SetCheckOutMachine(item.checkOutMachine);
    SetText(item.text);
    if (!item.checkOutUsers.isEmpty()) {
        SetCheckOutFolder(CheckOutFolderOfPath(item.checkOutPath));
    }
}

const CCachedFileInfo::CRareTexts CCachedFileInfo::CRarePart::kNoTexts;

bool CCachedFileInfo::CRareTexts::IsEmpty() const
{
    return checkOutFolder.isEmpty() && checkOutUsers.isEmpty() && checkOutMachine.isEmpty() && text.isEmpty();
}

CCachedFileInfo::CRarePart::CRarePart(const CRarePart& other)
    : m_texts(other.m_texts ? std::make_unique<CRareTexts>(*other.m_texts) : nullptr)
{ }

CCachedFileInfo::CRarePart& CCachedFileInfo::CRarePart::operator=(const CRarePart& other)
{
    // An allocation present on both sides is reused, which also makes assigning a record to itself
    // harmless.
    if (!other.m_texts)
        m_texts.reset();
    else if (m_texts)
        *m_texts = *other.m_texts;
    else
        m_texts = std::make_unique<CRareTexts>(*other.m_texts);
    return *this;
}

// The member pointer selects which of the texts to set, so one routine serves all the setters and
// keeps the rule that an allocation exists only while some text in it is not empty.
void CCachedFileInfo::CRarePart::Set(QString CRareTexts::*field, QString value)
{
    if (!m_texts) {
        if (value.isEmpty())
            return;
        m_texts = std::make_unique<CRareTexts>();
    }
    (*m_texts).*field = std::move(value);
    // Emptied again: the record goes back to its small form.
    if (m_texts->IsEmpty())
        m_texts.reset();
}

void CCachedProjectInfo::AssignFromServerItem(const CServerItemInfo& item)
{
    name = item.name;
    itemId = item.itemId;
    value1 = item.value1;
    version = item.version;
}
