#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace testserver {

// One version of an item. A project's versions carry no body; a project gets a new version
// whenever anything below it changes (every change its history lists but a label), so that the
// project at a version, and a label that records one, shows each item as it was then.
struct ItemVersion
{
    uint64_t version = 0;
    uint64_t change = 0; // repository-wide change number at which this version was made
    uint64_t date = 0; // FileTime
    QString user;
    QString comment;
    QByteArray body;
    // The digest of body, kept with the body it was made from: sharing its data, that copy no longer
    // matches once body is replaced or edited (written under the server's state lock).
    mutable QByteArray digestedBody {};
    mutable QByteArray digest {};
};

struct RepoItem
{
    uint64_t id = 0;
    uint64_t parentId = 0; // 0 for the root; changed only through Repository::Move
    bool isProject = false;
    QString name; // "$/" for the root
    uint64_t createdChange = 0;
    uint64_t deletedChange = 0; // 0 while the item is not deleted
    std::vector<ItemVersion> versions;
    // Values the listings carry as they are.
    // The kind a listing reports for a file nobody holds; pins, shares and check-outs override it
    // (see LockStatus).
    int32_t type = 0;
    bool itemFlag = false;
    uint64_t value2 = 0;
    QString text;
    // The file's type, the one every reply carries: text (mergeable) or Binary.
    bool mergeable = true;
    // Items that are shared copies of one another carry the same group number (0: not shared).
    uint64_t shareGroup = 0;
    uint64_t pinnedVersion = 0; // 0 while not pinned
    // The item this one was branched off (0: none) and this item's version when it was.
    uint64_t branchedFrom = 0;
    uint64_t branchVersion = 0;

    const ItemVersion& Latest() const { return versions.back(); }
    const ItemVersion* AtChange(uint64_t change) const; // latest version made at or before change
    bool AliveAt(uint64_t change) const
    {
        return createdChange <= change && (deletedChange == 0 || deletedChange > change);
    }
};

// The days a password stays valid after it was set.
inline constexpr int16_t PasswordDaysAfterChange = 90;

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
    // Listed at login, but its selection is refused with this message (tests of the refusal).
    QString refuseSelection;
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
    bool exclusive = false;
};

// History action codes: one bit of the history query's action flags each.
namespace actions {
inline constexpr int32_t Add = 0x1;
inline constexpr int32_t Delete = 0x2;
inline constexpr int32_t Recover = 0x4;
inline constexpr int32_t CheckIn = 0x8;
inline constexpr int32_t Rename = 0x10;
inline constexpr int32_t MoveOut = 0x20;
inline constexpr int32_t MoveIn = 0x40;
inline constexpr int32_t Share = 0x80;
inline constexpr int32_t Branch = 0x100;
inline constexpr int32_t Rollback = 0x800;
inline constexpr int32_t Label = 0x4000;
inline constexpr int32_t Pin = 0x20000;
inline constexpr int32_t Unpin = 0x40000;
inline constexpr int32_t Purge = 0x80000;
} // namespace actions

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

// One item of a label (a label has one record per item it holds).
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
    // The version the shelved body was made from: the one the user had checked out when shelving
    // (the newest then, for a file the user had not checked out). The listing gives it.
    uint64_t version = 0;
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

// File bodies on their way between the server and the transfer connections of one login.
struct TransferArea
{
    // Bodies that a get, check-out or unshelve request offered, by the name it gave them.
    std::map<QString, QByteArray> offered;
    // Bodies that arrived with command 80, by row index, for the add, check-in or shelve request that
    // follows them.
    std::map<int32_t, QByteArray> received;
    qsizetype receivedBytes = 0;
};

struct WebProjectRecord
{
    QString projectPath;
    bool firstFlag = false;
    QString deployText;
    bool secondFlag = false;
};

struct LoginLogRecord
{
    QString user;
    bool successful = true;
    int32_t clientType = 0;
    QString fromIp;
    QString dns;
    uint64_t time = 0;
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
    // A file typed as an import types it: text, unless its first 8 KiB hold a NUL byte.
    uint64_t AddFile(const QString& path, const QByteArray& body,
        const QString& user = QStringLiteral("admin"), const QString& comment = {});
    static bool LooksLikeText(const QByteArray& body);
    uint64_t CheckIn(
        uint64_t fileId, const QByteArray& body, const QString& user, const QString& comment = {});
    void Delete(uint64_t id, const QString& user);
    // A new version of a project or file without a new body (a rename, a pin, a rollback).
    uint64_t AddVersion(uint64_t id, const QString& user, const QString& comment, const QByteArray& body);
    // Lists a change in the item's history; any action but a label also gives every project above
    // the item a version for the latest change.
    void AddHistory(uint64_t itemId, uint64_t version, int32_t actionCode, const QString& actionText,
        const QString& user, const QString& comment);
    // Every item of the share group of `id`, that item first; just the item when it is not shared.
    std::vector<uint64_t> ShareGroupOf(uint64_t id) const;
    uint64_t NewShareGroup() { return ++shareGroups_; }
    // A copy of an item (and, for a project, of its sub-tree) under another project: shared with the
    // source or not, with or without sub-projects, as it is now or as it stood at a change.
    struct CopyOptions
    {
        bool share = false;
        bool recursive = true;
        uint64_t asOfChange = 0; // 0: as it is now
    };
    uint64_t CopyInto(uint64_t id, uint64_t targetProjectId, const QString& name, const CopyOptions& options);
    uint64_t NowTime() const { return Now(); }

    const RepoItem* Find(uint64_t id) const;
    RepoItem* Find(uint64_t id);
    const RepoItem* FindPath(const QString& path) const; // "$/a/b", case-insensitive, trailing '/' allowed
    // A deleted item by its path (its parent must be alive); the latest deleted one of that name.
    const RepoItem* FindDeletedPath(const QString& path) const;
    // Removes a deleted item and everything below it for good.
    void Purge(uint64_t id);
    // Moves an item (and what is below it) under another project.
    void Move(uint64_t id, uint64_t newParentId);
    QString PathOf(uint64_t id) const;
    std::vector<uint64_t> ItemIds() const; // every item, deleted ones too, in id order
    // Children of a project as they stood at a change, projects first, each group by name.
    std::vector<const RepoItem*> ChildrenAt(uint64_t projectId, uint64_t change) const;
    uint64_t CurrentChange() const { return change_; }

    // Pins every later item date to a fixed clock, for reproducible listings.
    void SetClock(uint64_t fileTime) { clock_ = fileTime; }
    // Runs the server's clock this many 100-ns ticks off the computer's (negative: behind it), as a
    // server whose clock is set wrong.
    void SetClockOffset(int64_t ticks) { clockOffset_ = ticks; }

    std::vector<UserAccount> users;
    std::vector<RepositoryRecord> repositories;
    std::vector<CheckOutRecord> checkOuts;
    std::vector<HistoryRecord> history;
    std::vector<LabelRecord> labels;
    std::vector<ShelvesetRecord> shelvesets;
    std::vector<WebProjectRecord> webProjects;
    std::vector<LoginLogRecord> loginLog;
    uint64_t pendingCheckinsStamp = 1; // advanced whenever a check out is added, changed or removed
    uint64_t nextLabelId = 100;
    std::map<int32_t, TransferArea> transfers; // by login number
    // Keeps a body for the login's transfer connections and returns the name it is fetched by.
    QString OfferBody(int32_t loginNumber, const QByteArray& body);

    const UserAccount* FindUser(const QString& name) const; // case-insensitive
    const RepositoryRecord* FindRepository(const QString& name) const;
    QString CheckOutUsers(uint64_t itemId) const; // "," separated
    const CheckOutRecord* CheckOutOf(uint64_t itemId) const;

private:
    uint64_t NextChange() { return ++change_; }
    uint64_t Now() const;
    uint64_t AddItem(const QString& path, bool isProject, const QByteArray& body, const QString& user,
        const QString& comment);
    // A new version of the project and of each project above it, at that change (once per change).
    void BumpProjects(uint64_t projectId, uint64_t change, const QString& user, const QString& comment);
    void Record(uint64_t itemId, uint64_t version, const QString& action, const QString& user,
        const QString& comment);
    void RecordInParent(uint64_t itemId, int32_t actionCode, const QString& actionText, const QString& user,
        const QString& comment);

    void LinkChild(const RepoItem& item) { children_[item.parentId].insert(item.id); }
    const RepoItem* WalkPath(const QStringList& parts) const;
    bool HasLiveChildNamed(uint64_t projectId, const QString& name) const;
    bool IsLivePath(const RepoItem& item, const QString& foldedPath) const;

    std::map<uint64_t, RepoItem> items_;
    // Child ids of each project, in id order, so that lookups need not scan every item.
    std::map<uint64_t, std::set<uint64_t>> children_;
    // Live items by case-folded path. Handlers and tests rename and delete items in place, so an
    // entry is checked against the item before it is used, and found again by a walk when stale.
    mutable std::unordered_map<QString, uint64_t> pathCache_;
    uint64_t nextId_ = RootId;
    uint64_t change_ = 0;
    uint64_t clock_ = 0;
    int64_t clockOffset_ = 0;
    uint64_t shareGroups_ = 0;
    uint64_t nextBodyName_ = 1;
};

} // namespace testserver
