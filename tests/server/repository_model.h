#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace testserver {

// One version of an item. A project's versions carry no body; a project gets a new version
// whenever an item is added to it or removed from it.
struct ItemVersion
{
    uint64_t version = 0;
    uint64_t change = 0; // repository-wide change number at which this version was made
    uint64_t date = 0; // FileTime
    QString user;
    QString comment;
    QByteArray body;
};

struct RepoItem
{
    uint64_t id = 0;
    uint64_t parentId = 0; // 0 for the root
    bool isProject = false;
    QString name; // "$/" for the root
    uint64_t createdChange = 0;
    uint64_t deletedChange = 0; // 0 while the item is not deleted
    std::vector<ItemVersion> versions;
    // Values the listings carry as they are.
    int32_t type = 1;
    bool itemFlag = false;
    bool flag = false;
    uint64_t value2 = 0;
    QString text;
    bool mergeable = true;

    const ItemVersion& Latest() const { return versions.back(); }
    const ItemVersion* AtChange(uint64_t change) const; // latest version made at or before change
    bool AliveAt(uint64_t change) const
    {
        return createdChange <= change && (deletedChange == 0 || deletedChange > change);
    }
};

struct UserAccount
{
    QString name;
    QString password;
    QByteArray blowfishKey; // 16 bytes; the key of the Blowfish login
    bool mustChangePassword = false;
    int16_t passwordDays = 0;
};

struct PresetComment
{
    QString title;
    QString comment;
};

// One repository of the login reply, with the answer to selecting it.
struct RepositoryRecord
{
    QString name;
    int32_t number = 0;
    QString text1;
    bool flags[7] = {false, false, false, false, true, true, true};
    QString text2, text3, text4, text5;
    QStringList addExtensions; // list 1 of the selection reply
    QStringList excludedFileTypes; // list 2
    QStringList transferTypes; // list 3
    std::vector<PresetComment> presets;
    int32_t trailing = 0;
};

struct CheckOutRecord
{
    uint64_t itemId = 0;
    QString user;
    uint64_t date = 0;
    uint64_t version = 0;
    QString machine;
    QString localPath; // folder and file name on the user's machine
    QString comment;
};

struct HistoryRecord
{
    uint64_t itemId = 0;
    uint64_t version = 0;
    uint64_t date = 0;
    int32_t actionCode = 0; // 0x4000 marks a label
    QString actionText;
    QString user;
    QString comment;
};

struct LabelRecord
{
    uint64_t id = 0;
    QString name;
    uint64_t itemId = 0;
    uint64_t version = 0;
    QString user;
    uint64_t date = 0;
    QString comment;
};

struct ShelvedItem
{
    uint64_t itemId = 0;
    QString serverPath;
    QString localPath;
    QByteArray body;
};

struct ShelvesetRecord
{
    int32_t id = 0;
    QString user;
    QString name;
    QString comment;
    uint64_t date = 0;
    std::vector<ShelvedItem> items;
};

// The repository the test server serves, in memory. Server paths compare without regard to case.
// Not thread-safe: the server guards it with its own lock.
class Repository
{
public:
    Repository();

    static constexpr uint64_t RootId = 1;

    uint64_t AddProject(
        const QString& path, const QString& user = QStringLiteral("admin"), const QString& comment = {});
    uint64_t AddFile(const QString& path, const QByteArray& body,
        const QString& user = QStringLiteral("admin"), const QString& comment = {});
    uint64_t CheckIn(
        uint64_t fileId, const QByteArray& body, const QString& user, const QString& comment = {});
    void Delete(uint64_t id, const QString& user);

    const RepoItem* Find(uint64_t id) const;
    RepoItem* Find(uint64_t id);
    const RepoItem* FindPath(const QString& path) const; // "$/a/b", case-insensitive, trailing '/' allowed
    QString PathOf(uint64_t id) const;
    // Children of a project as they stood at a change, projects first, each group by name.
    std::vector<const RepoItem*> ChildrenAt(uint64_t projectId, uint64_t change) const;
    uint64_t CurrentChange() const { return change_; }

    // Pins every later item date to a fixed clock, for reproducible listings.
    void SetClock(uint64_t fileTime) { clock_ = fileTime; }

    std::vector<UserAccount> users;
    std::vector<RepositoryRecord> repositories;
    std::vector<CheckOutRecord> checkOuts;
    std::vector<HistoryRecord> history;
    std::vector<LabelRecord> labels;
    std::vector<ShelvesetRecord> shelvesets;
    uint64_t pendingCheckinsStamp = 1;

    const UserAccount* FindUser(const QString& name) const; // case-insensitive
    const RepositoryRecord* FindRepository(const QString& name) const;
    QString CheckOutUsers(uint64_t itemId) const; // "," separated
    const CheckOutRecord* CheckOutOf(uint64_t itemId) const;

private:
    uint64_t NextChange() { return ++change_; }
    uint64_t Now() const;
    uint64_t AddItem(const QString& path, bool isProject, const QByteArray& body, const QString& user,
        const QString& comment);
    void BumpProject(uint64_t projectId, uint64_t change, const QString& user, const QString& comment);
    void Record(uint64_t itemId, uint64_t version, const QString& action, const QString& user,
        const QString& comment);

    std::map<uint64_t, RepoItem> items_;
    uint64_t nextId_ = RootId;
    uint64_t change_ = 0;
    uint64_t clock_ = 0;
};

} // namespace testserver
