#pragma once

#include "foundation/digest_bytes.h"
#include "foundation/rare_part.h"

#include <QString>

#include <cstdint>
#include <vector>

// The records that cross layers. Plain values: every copy is deep, a new record has empty texts and
// every number 0. Times are FileTimes (100 ns since 1601-01-01 UTC); digests are raw MD5 bytes.
// Fields described as "as received" are kept and copied but not interpreted by the client.
// Arrays are std::vector: at() reports an index outside the array by throwing std::out_of_range.

// The outcome of one server request. The same shape carries transfer message lines, where result is
// an error flag (0 normal line, else error line).
struct CRequestResult
{
    int32_t result = 0;
    QString message;
};

// One entry of a server item list. Entry 0 is the listed project; the others are reached through
// the three indexes, and a chain ends at an index below 1. A listing holds an entry per item, so the
// entry is kept small: the check-out texts and the text, empty for nearly every item, live in a part
// of their own that exists only while one of them is set. Read and set them through the accessors;
// the entry stays a plain value (every copy deep, a moved-from entry as a new one).
struct CServerItemInfo
{
    const QString& CheckOutUsers() const { return m_rare.Get().checkOutUsers; } // ","-separated
    const QString& CheckOutMachine() const { return m_rare.Get().checkOutMachine; }
    const QString& CheckOutPath() const { return m_rare.Get().checkOutPath; }
    const QString& Text() const { return m_rare.Get().text; }
    // Users empty when nobody has it checked out.
    void SetCheckOutUsers(QString users) { m_rare.Set(&CRareTexts::checkOutUsers, std::move(users)); }
    void SetCheckOutMachine(QString machine) { m_rare.Set(&CRareTexts::checkOutMachine, std::move(machine)); }
    void SetCheckOutPath(QString path) { m_rare.Set(&CRareTexts::checkOutPath, std::move(path)); }
    void SetText(QString text) { m_rare.Set(&CRareTexts::text, std::move(text)); }

    uint64_t itemId = 0;
    QString name;
    uint64_t value1 = 0; // copied into the cached records
    uint64_t value2 = 0; // as received
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t size = 0;
    DigestBytes digest {};
    uint64_t version = 0;
    // The 32-bit fields together: a listing of a large tree holds one entry per item, unpadded.
    int32_t itemFlag = 0; // as received
    int32_t type = 0;
    int32_t flag = 0;
    int32_t firstFileIndex = 0;
    int32_t firstProjectIndex = 0; // -1 when the server did not list the sub-projects
    int32_t nextSiblingIndex = 0;

private:
    struct CRareTexts
    {
        QString checkOutUsers;
        QString checkOutMachine;
        QString checkOutPath;
        QString text;

        bool IsEmpty() const;
    };

    CRarePart<CRareTexts> m_rare;
};

// The folder of a check-out path: the text before its last separator ('\' from Windows clients, '/'
// from this one). A drive folder ("C:") gets a '\', the root "/" stays "/", and a path without any
// separator gives an empty folder.
QString CheckOutFolderOfPath(const QString& checkOutPath);

// One server file as the directory cache keeps it. The cache holds a record per server file, so the
// record is kept small: the check-out texts and the text, empty for nearly every file, live in a part
// of their own that exists only while one of them is set. Read and set them through the accessors;
// the record stays a plain value (every copy deep, a moved-from record as a new one).
struct CCachedFileInfo
{
    CCachedFileInfo() = default;
    // Built from a listing entry; the check-out folder is set only when someone has the file
    // checked out.
    explicit CCachedFileInfo(const CServerItemInfo& item);

    const QString& CheckOutFolder() const { return m_rare.Get().checkOutFolder; }
    const QString& CheckOutUsers() const { return m_rare.Get().checkOutUsers; } // ","-separated
    const QString& CheckOutMachine() const { return m_rare.Get().checkOutMachine; }
    const QString& Text() const { return m_rare.Get().text; }
    void SetCheckOutFolder(QString folder) { m_rare.Set(&CRareTexts::checkOutFolder, std::move(folder)); }
    void SetCheckOutUsers(QString users) { m_rare.Set(&CRareTexts::checkOutUsers, std::move(users)); }
    void SetCheckOutMachine(QString machine) { m_rare.Set(&CRareTexts::checkOutMachine, std::move(machine)); }
    void SetText(QString text) { m_rare.Set(&CRareTexts::text, std::move(text)); }

    QString name;
    uint64_t itemId = 0;
    uint64_t value = 0;
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t serverVersion = 0;
    uint64_t size = 0;
    // The two flags side by side: the cache keeps a record per server file, with no padding.
    int32_t flag = 0;
    int32_t type = 0;
    DigestBytes digest {};

private:
    struct CRareTexts
    {
        QString checkOutFolder;
        QString checkOutUsers;
        QString checkOutMachine;
        QString text;

        bool IsEmpty() const;
    };

    CRarePart<CRareTexts> m_rare;
};

// One web project of a project (request 34).
struct CWebProjectEntry
{
    QString projectPath;
    int32_t firstFlag = 0;
    QString deployText; // two records of one project differ by this text, ignoring case
    int32_t secondFlag = 0;
};
using CWebProjectEntryArray = std::vector<CWebProjectEntry>;

// One server project as the directory cache keeps it.
struct CCachedProjectInfo
{
    // Takes name, id, first 64-bit value and version from a listing entry; the web-project records,
    // the cloak mark and the items-read mark keep their values.
    void AssignFromServerItem(const CServerItemInfo& item);

    QString name; // "$/" for the root
    uint64_t itemId = 0; // 0 for a shared copy added by the tree sync
    uint64_t value1 = 0;
    uint64_t version = 0;
    int32_t webProjectFlag = 0;
    CWebProjectEntryArray webProjects;
    int32_t cloaked = 0;
    int32_t itemsRead = 0; // not saved in the cache file
};

// One item at one version (request 88). The caller fills path, id and version; the reply fills the
// rest and overwrites id and version.
struct CItemVersionRecord
{
    QString path;
    uint64_t itemId = 0;
    uint64_t version = 0;
    QString text1;
    int32_t flag = 0;
    int32_t type = 0;
    uint64_t time1 = 0;
    uint64_t time2 = 0;
    DigestBytes digest {};
    uint64_t value = 0;
    QString text2;
    QString text3;
    QString text4;
    int32_t result = 0;
    QString message;
};

// Action codes of a label entry and of a roll back entry in a history.
inline constexpr int32_t HistoryActionLabel = 0x4000;
inline constexpr int32_t HistoryActionRollback = 0x800;

// One entry of a history reply (requests 32, 33 and 42).
struct CHistoryEntry
{
    uint64_t itemId = 0;
    QString itemName;
    uint64_t itemTime1 = 0;
    uint64_t itemTime2 = 0;
    uint64_t size = 0;
    DigestBytes digest {};
    int32_t flag1 = 0;
    int32_t flag2 = 0;
    uint64_t value1 = 0; // a label entry is listed by default only when this equals versionKey
    uint64_t version = 0;
    uint64_t versionKey = 0; // the third 64-bit value: the server's key of this version
    uint64_t actionDate = 0;
    int32_t actionCode = 0; // one action bit; HistoryActionLabel marks a label entry
    QString actionText;
    QString user;
    QString text;
    QString comment;
    int32_t lastFlag = 0;
};

// One label applied to an item (requests 100 and 113).
struct CLabelRecord
{
    uint64_t labelId = 0;
    QString labelName;
    uint64_t time1 = 0;
    uint64_t time2 = 0;
    uint64_t value1 = 0;
    DigestBytes digest {};
    int32_t flag1 = 0;
    uint64_t value2 = 0;
    int32_t ownLabel = 0; // 1 applied to this item itself, 0 inherited from a parent project
    QString text;
    uint64_t value3 = 0;
    uint64_t version = 0;
    int32_t flag2 = 0;
    int32_t flag3 = 0;
    QString createdAt;
    QString user;
    uint64_t date = 0;
    QString comment;
};

using CServerItemInfoArray = std::vector<CServerItemInfo>;
using CCachedFileInfoArray = std::vector<CCachedFileInfo>;
using CCachedProjectInfoArray = std::vector<CCachedProjectInfo>;
using CItemVersionRecordArray = std::vector<CItemVersionRecord>;
using CHistoryEntryArray = std::vector<CHistoryEntry>;
using CLabelRecordArray = std::vector<CLabelRecord>;
using CRequestResultArray = std::vector<CRequestResult>;
