#pragma once

#include "foundation/shared_records.h"
#include "workspace/directory_cache_lock.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

struct CProjectNode;

// The sub-projects of one project, in the order of their keys (the lower-case names), which is the
// order the cache file lists them in. A sorted array rather than a search tree: a save walks every
// project of the cache, and the children's nodes of an array can be fetched from memory all at
// once, where a tree's are found one after the other. Adding a child in the middle moves the
// entries after it; a file lists the children in key order, and each is added at the end.
class CProjectChildren
{
public:
    struct Entry
    {
        QString key;
        std::unique_ptr<CProjectNode> node;
    };

    CProjectNode* Find(const QString& key) const;
    // The node stays with the caller (null result) when the key is taken.
    CProjectNode* Insert(const QString& key, std::unique_ptr<CProjectNode>& node);
    std::unique_ptr<CProjectNode> Take(const QString& key);
    size_t size() const { return m_entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry>::const_iterator LowerBound(const QString& key) const;

    std::vector<Entry> m_entries;
};

// The files of one project, by their lower-case names. A record's address never moves while its file
// stays (FindFile hands it out). Beside the map, the records' addresses in key order, made on the
// first walk after a file was added, renamed or removed: a search walks every file of every project,
// and fetching a search tree's nodes one after the other, each found through the last, was half its
// cost. A change of a record's contents keeps the list.
class CProjectFiles
{
public:
    using Map = std::map<QString, CCachedFileInfo>;

    CCachedFileInfo* Find(const QString& key);
    bool Contains(const QString& key) const { return m_map.contains(key); }
    // Adds an empty record under a key not yet taken.
    CCachedFileInfo& Add(const QString& key);
    // Moves a record to a key not yet taken.
    void Rekey(const QString& key, const QString& newKey);
    void Erase(const QString& key);
    void Clear();
    size_t size() const { return m_map.size(); }
    Map::const_iterator begin() const { return m_map.begin(); }
    Map::const_iterator end() const { return m_map.end(); }
    // The records in key order; valid until a file is added, renamed or removed.
    std::span<const CCachedFileInfo* const> Records() const;

private:
    void ForgetOrder() { m_order.reset(); }

    Map m_map;
    mutable std::optional<std::vector<const CCachedFileInfo*>> m_order;
};

// One project of a cached tree. Children and files are keyed by their lower-case names.
struct CProjectNode
{
    CCachedProjectInfo record;
    CProjectChildren subProjects;
    CProjectFiles files;
};

// Identity of the cache file as last seen: a change of any part means another writer was there.
struct CCacheFileStamp
{
    bool valid = false;
    int64_t modifiedNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;

    bool operator==(const CCacheFileStamp&) const = default;
};

// The client's memory of one repository's project tree: projects by full server path (looked up
// without regard to case), the files of each project, working folders with inheritance, cloak and
// items-read marks and the current project. The session's instance is bound to a cache file shared
// with other instances of the client; separate trees have a root of their own and no file.
// Operations report a missing project or file by false, null, an empty text or an empty record.
// Not thread-safe (even a lookup writes): one thread at a time uses an instance. The session's instance
// belongs to the running operation's thread while one runs; the user interface reads it only between
// operations and keeps its own copies of what it shows.
class CDirectoryCache
{
public:
    CDirectoryCache();
    explicit CDirectoryCache(const QString& rootPath);
    // Saves to the cache file when one is set.
    virtual ~CDirectoryCache();
    CDirectoryCache(const CDirectoryCache&) = delete;
    CDirectoryCache& operator=(const CDirectoryCache&) = delete;

    // Empties the tree, the working folders and the removed set; the current project goes back to
    // the root. The file binding stays.
    void Reset();
    QString GetRootPath() const { return m_rootPath; }
    QString GetCurrentProject() const { return m_currentProject; }
    void SetCurrentProject(const QString& path) { m_currentProject = path; }

    // "$/A/B" -> "$/A", "B"; "$/A" -> "$/", "A"; a path without '/' is both parent and name.
    static void SplitPath(const QString& path, QString& parent, QString& name);
    // parent + "/" + name, without the "/" when parent already ends in one.
    static QString JoinPath(const QString& parent, const QString& name);

    // --- projects
    bool ProjectExists(const QString& path);
    CCachedProjectInfo GetProjectInfo(const QString& path);
    uint64_t GetProjectId(const QString& path);
    // Replaces the array's contents with the children's records sorted by name (case ignored).
    bool GetSubProjectList(const QString& path, CCachedProjectInfoArray* list, int* itemsRead = nullptr);
    const CProjectNode* FindSubProject(const QString& projectPath, const QString& name);
    // False when the parent is absent, already has the name, or the name is empty or holds '/'.
    bool AddProject(const QString& parentPath, const QString& name);
    // Removes the project and its subtree; true also when it was not there; false for the root or
    // when its parent is absent.
    bool RemoveProject(const QString& path);
    // Replaces the record; a record whose name differs from the path's last name renames the node
    // and re-keys its subtree and working folders. An empty name keeps the current one.
    bool SetProjectInfo(const QString& path, const CCachedProjectInfo& record);
    bool SetCloaked(const QString& path);
    bool ClearCloaked(const QString& path);
    int IsItemsRead(const QString& path);
    bool SetItemsRead(const QString& path);
    bool ClearItemsRead(const QString& path);

    // --- files
    CCachedFileInfo* FindFile(const QString& projectPath, const QString& name);
    CCachedFileInfo* FindFileByPath(const QString& path);
    CCachedFileInfo GetFile(const QString& projectPath, const QString& name);
    CCachedFileInfo GetFileByPath(const QString& path);
    uint64_t GetFileId(const QString& path);
    // Appends the project's file records (the array is not emptied first).
    bool GetFileList(const QString& projectPath, CCachedFileInfoArray* list);
    // Calls visit with each cached file of the project in the order of GetFileList, without copying
    // them; false when the project is not cached. visit must not change the cache.
    bool VisitFiles(const QString& projectPath, const std::function<void(const CCachedFileInfo&)>& visit);
    // The project's file records in the order of GetFileList, without copying them (none when the
    // project is not cached); valid until the next change of the cache.
    std::span<const CCachedFileInfo* const> FileRecords(const QString& projectPath);
    bool AddFile(const QString& projectPath, const QString& name);
    // Stores the record of the named file, adding the file when the project does not hold it yet.
    // A record whose name differs from the given one renames the file (false when that name is
    // taken); an empty name keeps the given one. A record without a check-out folder is stored
    // without a check-out machine.
    bool SetFileRecord(const QString& projectPath, const QString& name, const CCachedFileInfo& record);
    bool SetFileRecordByPath(const QString& path, const CCachedFileInfo& record);
    bool RemoveFile(const QString& projectPath, const QString& name);
    bool RemoveAllFiles(const QString& projectPath);

    // --- working folders (local folders, '/' between names)
    // The project's own folder, else the nearest mapped ancestor's folder with the rest of the
    // project path appended; empty when none, or when a name on the way cannot be a folder name.
    QString GetWorkingFolder(const QString& projectPath) const;
    // The folder mapped for the project itself or for the nearest project above it: the one its
    // working folder derives from. Empty when no project on the way is mapped.
    QString GetMappedWorkingFolder(const QString& projectPath) const;
    // Sets (trimmed) or, with a blank folder, removes the project's mapping.
    bool SetWorkingFolder(const QString& projectPath, const QString& folder);
    const std::map<QString, QString>& GetWorkingFolders() const { return m_workingFolders; }
    bool IsRemovedWorkingFolder(const QString& projectPath) const;

    // --- the cache file (directory_cache_file.cpp)
    // Binds the cache to its file; the file's folder is created when missing.
    void SetCacheFilePath(const QString& path);
    QString GetCacheFilePath() const { return m_cacheFilePath; }
    bool LoadFromFile(QString& message);
    // Writes the whole cache through a temp file renamed over the cache file. Nothing when write is
    // false. Working folders another instance wrote meanwhile are merged in first, and so are the
    // projects it added or removed. Never writes without the lock: when another instance holds it
    // for the whole retry rule, or when the file is there but cannot be read again first, false
    // with a message, and the changes stay for the next save.
    bool SaveToFile(QString& message, bool write);
    // Re-reads the working folders when the file changed since it was last loaded.
    bool ReloadIfChanged(QString& message);
    bool LockAndReload(QString& message);
    // Writes the working folders to the file, keeping the rest of the file as it is.
    bool SaveWorkingFolderMap(QString& message);
    // Sets or, with a blank folder, removes the project's mapping and writes the working folders to
    // the file. When the mapping cannot be set or written, false with a message, and the project's
    // mapping is as it was: in memory, and for the next save and reload.
    bool StoreWorkingFolder(const QString& projectPath, const QString& folder, QString& message);
    // How long a save or load waits for another instance's lock.
    void SetLockRetryPolicy(const CLockRetryPolicy& policy) { m_lockPolicy = policy; }
    bool IsOldFormat() const { return m_oldFormat != 0; }
    int64_t GetWorkingFolderSectionOffset() const { return m_sectionOffset; }

private:
    class CLineReader;
    class CLineWriter;

    // One project's mapping with its marks, as it stood before a change that may be taken back.
    struct CMappingState
    {
        QString key;
        std::optional<QString> folder;
        bool removed = false;
        bool changed = false;
    };
    CMappingState MappingStateOf(const QString& projectPath) const;
    void RestoreMapping(const CMappingState& state);

    // The lower-case form under which a name or path is kept.
    static QString Key(const QString& text);

    CProjectNode* FindProjectNode(const QString& path);
    void CreateRootNode();
    void ForgetLastLookup() { m_lastLookup = {}; }
    void RemoveSubtree(CProjectNode& node, const QString& path);
    void RenamePathPrefix(const QString& oldPath, const QString& newPath);
    void MoveWorkingFolder(const QString& oldKey, const QString& newKey);
    void MarkRemoved(const QString& key);
    bool SetCloakMark(const QString& path, int value);
    bool SetItemsReadMark(const QString& path, int value);

    // File format (directory_cache_file.cpp).
    // unreadable (when given) receives why a file that is there could not be read; it stays empty
    // when there is no file, or when what was read is too large to be a cache file.
    bool ReadFileImage(
        QByteArray& image, CCacheFileStamp& stamp, QString& message, QString* unreadable = nullptr) const;
    bool CheckVersionLine(CLineReader& reader, QString& message);
    bool ReadMapSection(CLineReader& reader, const CCacheFileStamp& stamp, QString& message);
    bool ReadTreeSection(CLineReader& reader, QString& message);
    bool ReadOldFileList(CLineReader& reader, const QString& projectPath, QString& message);
    bool ReloadFromImage(const QByteArray& image, const CCacheFileStamp& stamp, QString& message);
    // ReloadIfChanged; withTree also takes the projects another instance added or removed.
    // unreadable as for ReadFileImage.
    bool ReloadChanged(bool withTree, QString& message, QString* unreadable = nullptr);
    // Reads a whole file image into this (scratch) cache; false when it is not a cache file.
    bool ReadTreeOfImage(const QByteArray& image);
    void MergeTreeFromImage(const QByteArray& image);
    void TakeProjectsAddedIn(const CProjectNode& fileNode, const QString& path, CDirectoryCache& base);
    void CollectProjectsRemovedIn(CDirectoryCache& file, const CProjectNode& node, const QString& path,
        CDirectoryCache& base, QStringList& gone);
    void WriteTreeSection(CLineWriter& lines, const CProjectNode& node, bool isRoot) const;
    // Every change to a project's name, its cloak mark or the tree's shape calls this.
    void ForgetTreeImage() { m_treeImageCurrent = false; }
    void WriteMapSection(CLineWriter& lines);
    // Every change to the working folders calls this.
    void ForgetMapImage() { m_mapImageCurrent = false; }
    bool SaveLocked(QString& message);
    // written: the stamp of the new file.
    bool ReplaceFile(const QByteArray& image, CCacheFileStamp& written, QString& message);

    std::unique_ptr<CProjectNode> m_root;
    QHash<QString, CProjectNode*> m_projects; // lower-case full path -> node
    std::map<QString, QString> m_workingFolders; // lower-case project path -> local folder
    std::set<QString> m_removedWorkingFolders;
    // Mappings set or removed here since the last write: a reload keeps them over the file's.
    std::set<QString> m_changedWorkingFolders;
    QString m_rootPath;
    QString m_currentProject;
    QString m_cacheFilePath;
    struct
    {
        QString path;
        CProjectNode* node = nullptr;
    } m_lastLookup;

    // The tree section as the last save wrote it, not current once the tree has changed since: a save
    // of a large tree is mostly the walk over its nodes, and most saves follow changes to files only.
    QByteArray m_treeImage;
    bool m_treeImageCurrent = false;
    // The working-folder section as the last save wrote it, likewise.
    QByteArray m_mapImage;
    bool m_mapImageCurrent = false;
    // The file as this instance last read or wrote it: the base against which another instance's
    // later changes to the tree are told from this one's.
    QByteArray m_baseImage;
    // The buffer the next save builds its image in: the base before last, so that a save writes into
    // memory it has used before instead of fresh pages of the size of the file.
    QByteArray m_spareImage;
    int m_oldFormat = 0;
    int64_t m_sectionOffset = 0;
    CCacheFileStamp m_recordedStamp; // the file as last loaded or saved by this instance
    CCacheFileStamp m_sectionStamp; // the file that the section offset was read from
    CLockRetryPolicy m_lockPolicy;
};
