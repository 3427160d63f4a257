// The in-memory tree of the directory cache: projects, files, working folders and marks.
#include "workspace/directory_cache.h"

#include <algorithm>

namespace {

// The root path carries a trailing slash; SplitPath puts it back and JoinPath takes care not to
// double it.
const QString kServerRoot = QStringLiteral("$/");

bool SamePath(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A name that can stand as one component of a local folder path.
bool IsFolderNameComponent(const QString& name)
{
    // Backslash is refused along with slash because Windows takes it as a folder separator too,
    // and "." and ".." because they would name the folder itself or its parent instead of a new
    // one below it.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\')
        && !name.contains(QChar(0)) && !name.contains(u'/');
}

// A project name the tree can hold: anything but empty or a path separator.
bool IsTreeName(const QString& name)
{
    // A slash inside a name would make SplitPath cut the joined path in the wrong place, so the
    // item could no longer be reached by its path.
    return !name.isEmpty() && !name.contains(u'/');
}

} // namespace

// Gives the form under which projects, files and working folders are indexed, so that lookups
// disregard case: "$/Src/Main" becomes "$/src/main". Every map lookup here must go through it, or
// an entry stored under the lower-case form is missed.
QString CDirectoryCache::Key(const QString& text)
{
    // Most names are ASCII: lower-cased here, the same as the full Unicode rule does, for a fraction
    // of its cost (a file of a large tree makes one key per project).
    const qsizetype size = text.size();
    const auto* const chars = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype first = 0;
    // Stops at the first character that is an ASCII capital or not ASCII at all; for "src/Main"
    // that is index 4.
    while (first < size && chars[first] < 0x80 && !(chars[first] >= u'A' && chars[first] <= u'Z'))
        ++first;
    // Nothing to change: the returned string shares the data of text, so no new buffer is
    // allocated.
    if (first == size)
        return text;
    // Characters before first are known to be lower-case ASCII already, so only the rest is
    // checked. A single character beyond ASCII sends the whole text to toLower.
    for (qsizetype i = first; i < size; ++i) {
        if (chars[i] >= 0x80)
            return text.toLower();
    }
    QString lower(text);
    // The non-const data() detaches the copy, so writing through it leaves the caller's text as it
    // was.
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    for (qsizetype i = first; i < size; ++i) {
        if (out[i] >= u'A' && out[i] <= u'Z')
            out[i] = static_cast<char16_t>(out[i] + (u'a' - u'A'));
    }
    return lower;
}

// Binary search for the first entry whose key is not less than the wanted one. It relies on
// m_entries being sorted by key, which Insert preserves. The result may be the end or an entry
// with a larger key, so callers must compare the key themselves.
std::vector<CProjectChildren::Entry>::const_iterator CProjectChildren::LowerBound(const QString& key) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), key,
        [](const Entry& entry, const QString& wanted) { return entry.key < wanted; });
}

CProjectNode* CProjectChildren::Find(const QString& key) const
{
    const auto it = LowerBound(key);
    return it != m_entries.end() && it->key == key ? it->node.get() : nullptr;
}

// Takes ownership of node only on success. For a key that is already present it returns nullptr
// and leaves node with the caller.
CProjectNode* CProjectChildren::Insert(const QString& key, std::unique_ptr<CProjectNode>& node)
{
    auto it = m_entries.end();
    // A key greater than the last one is appended without a search, which makes filling in
    // ascending order cheap. With "b" last, "c" goes to the end, while "a" and "b" take the search
    // below.
    if (!m_entries.empty() && !(m_entries.back().key < key)) {
        // The last key is not less than the new one here, so the search cannot return the end and
        // the entry may be read at once.
        it = m_entries.begin() + (LowerBound(key) - m_entries.cbegin());
        if (it->key == key)
            return nullptr;
    }
    // The pointer handed back is to the node on the heap, not to the vector's entry, so it stays
    // valid when later inserts shift or reallocate the entries.
    return m_entries.insert(it, Entry {key, std::move(node)})->node.get();
}

std::unique_ptr<CProjectNode> CProjectChildren::Take(const QString& key)
{
    const auto found = LowerBound(key);
    if (found == m_entries.end() || found->key != key)
        return nullptr;
    const auto it = m_entries.begin() + (found - m_entries.cbegin());
    // The node is moved out first, since erasing the entry would destroy the project and
    // everything below it.
    std::unique_ptr<CProjectNode> node = std::move(it->node);
    m_entries.erase(it);
    return node;
}

CCachedFileInfo* CProjectFiles::Find(const QString& key)
{
    const auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
}

// An existing record under this key is returned unchanged; otherwise a default one is made.
// AddFile rules out duplicates before it calls this.
CCachedFileInfo& CProjectFiles::Add(const QString& key)
{
    ForgetOrder();
    return m_map.try_emplace(key).first->second;
}

// Gives a record a new key without copying it, by changing the key of the extracted map node. The
// old key must be present, since an empty node handle has no key to assign, and the new one must
// be free, or the insert is refused and the record is lost. SetFileRecord checks both beforehand.
void CProjectFiles::Rekey(const QString& key, const QString& newKey)
{
    ForgetOrder();
    auto owned = m_map.extract(key);
    owned.key() = newKey;
    m_map.insert(std::move(owned));
}

void CProjectFiles::Erase(const QString& key)
{
    if (m_map.erase(key) != 0)
        ForgetOrder();
}

void CProjectFiles::Clear()
{
    ForgetOrder();
    m_map.clear();
}

// Builds the list of record pointers on first use and hands out a view of it, so repeated calls
// cost nothing more. The view and its pointers must not be kept across a change to the project's
// files: the methods that alter the map drop the list.
std::span<const CCachedFileInfo* const> CProjectFiles::Records() const
{
    if (!m_order) {
        m_order.emplace();
        m_order->reserve(m_map.size());
        for (const auto& [key, file] : m_map)
            m_order->push_back(&file);
    }
    return *m_order;
}

CDirectoryCache::CDirectoryCache()
    : CDirectoryCache(kServerRoot)
{ }

CDirectoryCache::CDirectoryCache(const QString& rootPath)
    : m_rootPath(rootPath)
    , m_currentProject(rootPath)
{
    CreateRootNode();
}

// The text SaveToFile puts into message is discarded here, so a caller who needs to know the
// outcome has to save before destroying the cache.
CDirectoryCache::~CDirectoryCache()
{
    QString message;
    SaveToFile(message, true);
}

// Makes the tree consist of the root alone. m_root owns the nodes through their parents, while
// m_projects and m_lastLookup hold bare pointers to them and have to be kept in step with each
// change to the tree.
void CDirectoryCache::CreateRootNode()
{
    ForgetTreeImage();
    m_root = std::make_unique<CProjectNode>();
    m_root->record.name = m_rootPath;
    m_projects.insert(Key(m_rootPath), m_root.get());
    m_lastLookup.path = m_rootPath;
    m_lastLookup.node = m_root.get();
}

void CDirectoryCache::Reset()
{
    // The last lookup and the index go before the root, because both point at nodes that are
    // destroyed with it.
    ForgetLastLookup();
    m_projects.clear();
    m_root.reset();
    m_workingFolders.clear();
    ForgetMapImage();
    m_removedWorkingFolders.clear();
    m_changedWorkingFolders.clear();
    m_currentProject = m_rootPath;
    CreateRootNode();
}

// Cuts a path at its last slash: "$/a/b" gives "$/a" and "b", "$/a" gives "$/" and "a", and "$/"
// gives "$/" and an empty name.
void CDirectoryCache::SplitPath(const QString& path, QString& parent, QString& name)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        // A path without a slash becomes its own parent, which the upward walks over working
        // folders take as the sign to stop.
        parent = path;
        name = path;
        return;
    }
    parent = path.left(slash);
    name = path.mid(slash + 1);
    if (parent == u"$")
        parent = kServerRoot;
}

// The reverse of SplitPath: "$/" and "a" give "$/a", "$/a" and "b" give "$/a/b".
QString CDirectoryCache::JoinPath(const QString& parent, const QString& name)
{
    const bool separator = !parent.endsWith(u'/');
    QString path;
    path.reserve(parent.size() + (separator ? 1 : 0) + name.size());
    path.append(parent);
    if (separator)
        path.append(u'/');
    path.append(name);
    return path;
}

// Tries the last project found before the index, so a run of calls for one project, such as adding
// its files one after another, costs a comparison each instead of a key and a lookup. Code that
// destroys or renames nodes must call ForgetLastLookup, or this could return a pointer to a
// destroyed node. Gives nullptr for an unknown path.
CProjectNode* CDirectoryCache::FindProjectNode(const QString& path)
{
    if (m_lastLookup.node && SamePath(path, m_lastLookup.path))
        return m_lastLookup.node;
    ForgetLastLookup();
    if (m_projects.isEmpty())
        return nullptr;
    CProjectNode* node = m_projects.value(Key(path), nullptr);
    if (node) {
        m_lastLookup.path = path;
        m_lastLookup.node = node;
    }
    return node;
}

// --- projects

bool CDirectoryCache::ProjectExists(const QString& path)
{
    return FindProjectNode(path) != nullptr;
}

CCachedProjectInfo CDirectoryCache::GetProjectInfo(const QString& path)
{
    const CProjectNode* node = FindProjectNode(path);
    return node ? node->record : CCachedProjectInfo {};
}

uint64_t CDirectoryCache::GetProjectId(const QString& path)
{
    const CProjectNode* node = FindProjectNode(path);
    return node ? node->record.itemId : 0;
}

// Replaces the list with copies of the direct children's records, sorted by name without regard to
// case. When it returns false, neither the list nor itemsRead has been touched; itemsRead may be
// null.
bool CDirectoryCache::GetSubProjectList(const QString& path, CCachedProjectInfoArray* list, int* itemsRead)
{
    if (!list)
        return false;
    const CProjectNode* node = FindProjectNode(path);
    if (!node)
        return false;
    list->clear();
    list->reserve(node->subProjects.size());
    for (const auto& [key, child] : node->subProjects)
        list->push_back(child->record);
    std::sort(list->begin(), list->end(), [](const CCachedProjectInfo& a, const CCachedProjectInfo& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    if (itemsRead)
        *itemsRead = node->record.itemsRead;
    return true;
}

const CProjectNode* CDirectoryCache::FindSubProject(const QString& projectPath, const QString& name)
{
    CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return nullptr;
    return node->subProjects.Find(Key(name));
}

// The parent must already be in the tree, so a deep path is added from the top down.
bool CDirectoryCache::AddProject(const QString& parentPath, const QString& name)
{
    if (!IsTreeName(name))
        return false;
    CProjectNode* parent = FindProjectNode(parentPath);
    if (!parent)
        return false;
    auto child = std::make_unique<CProjectNode>();
    child->record.name = name;
    // Siblings that differ only in case have the same key: with "Src" present, "src" is refused
    // and the new node is freed on return.
    CProjectNode* added = parent->subProjects.Insert(Key(name), child);
    if (!added)
        return false;
    ForgetTreeImage();
    m_projects.insert(Key(JoinPath(parentPath, name)), added);
    return true;
}

// Takes a project and its descendants, children first, out of the index and marks their working
// folders as removed. The nodes themselves are freed by the owner of the subtree, so it must stay
// alive during the walk.
void CDirectoryCache::RemoveSubtree(CProjectNode& node, const QString& path)
{
    for (const auto& [key, child] : node.subProjects)
        RemoveSubtree(*child, JoinPath(path, child->record.name));
    node.files.Clear();
    m_projects.remove(Key(path));
    MarkRemoved(Key(path));
}

// The key is recorded as removed even when it had no mapping, and IsRemovedWorkingFolder then
// reports it.
void CDirectoryCache::MarkRemoved(const QString& key)
{
    if (m_workingFolders.erase(key) != 0)
        ForgetMapImage();
    m_removedWorkingFolders.insert(key);
}

// True means that the project is not there afterwards: an existing parent without such a child
// also gives true. The root and a path whose parent is unknown give false.
bool CDirectoryCache::RemoveProject(const QString& path)
{
    if (SamePath(path, m_rootPath))
        return false;
    QString parentPath, name;
    SplitPath(path, parentPath, name);
    CProjectNode* parent = FindProjectNode(parentPath);
    if (!parent)
        return false;
    // Holds the detached subtree until the return, because RemoveSubtree still reads its names to
    // build the keys.
    const std::unique_ptr<CProjectNode> removed = parent->subProjects.Take(Key(name));
    if (!removed)
        return true;
    ForgetLastLookup();
    ForgetTreeImage();
    // Keys of the subtree are built from the path as given, which names the node without regard
    // to case, so every descendant's key is found.
    RemoveSubtree(*removed, JoinPath(parentPath, name));
    return true;
}

void CDirectoryCache::MoveWorkingFolder(const QString& oldKey, const QString& newKey)
{
    const auto it = m_workingFolders.find(oldKey);
    if (it == m_workingFolders.end())
        return;
    // Copied because MarkRemoved erases the entry that holds it.
    const QString folder = it->second;
    MarkRemoved(oldKey);
    m_workingFolders[newKey] = folder;
    ForgetMapImage();
    m_changedWorkingFolders.insert(newKey);
}

// Moves the index entries and working folders of all projects below a renamed one to their new
// keys; the renamed project's own are moved by SetProjectInfo. The nodes stay in place, as they
// store names and not full paths.
void CDirectoryCache::RenamePathPrefix(const QString& oldPath, const QString& newPath)
{
    const QString oldKey = Key(oldPath);
    const QString newKey = Key(newPath);
    std::vector<std::pair<QString, CProjectNode*>> moved;
    for (auto it = m_projects.begin(); it != m_projects.end();) {
        const QString& key = it.key();
        // The slash test keeps similar names apart: for the old path "$/a", "$/a/b" matches, but
        // "$/ab" does not, and "$/a" itself is too short. Renamed to "$/x", the match becomes
        // "$/x/b".
        if (key.size() > oldKey.size() && key.startsWith(oldKey) && key.at(oldKey.size()) == u'/') {
            moved.emplace_back(newKey + key.mid(oldKey.size()), it.value());
            // This must come before the erase, since key refers to the entry being erased.
            MoveWorkingFolder(key, moved.back().first);
            it = m_projects.erase(it);
        } else {
            ++it;
        }
    }
    // Inserted only after the loop: adding entries during it could disturb the iteration or bring
    // a new key up for another match.
    for (auto& [key, node] : moved)
        m_projects.insert(key, node);
}

// Stores the record and, when its name differs by more than case, renames the project together
// with the paths and working folders below it. An empty name in the record keeps the present one.
bool CDirectoryCache::SetProjectInfo(const QString& path, const CCachedProjectInfo& record)
{
    CProjectNode* node = FindProjectNode(path);
    if (!node)
        return false;
    ForgetTreeImage();
    CCachedProjectInfo stored = record;
    if (stored.name.isEmpty())
        stored.name = node->record.name;
    if (SamePath(path, m_rootPath)) {
        node->record = stored;
        return true;
    }
    QString parentPath, oldName;
    SplitPath(path, parentPath, oldName);
    // A change of case alone leaves the key the same, so neither the index nor the parent's
    // children need to change.
    if (SamePath(stored.name, oldName)) {
        node->record = stored;
        return true;
    }
    if (!IsTreeName(stored.name))
        return false;
    node->record = stored;
    CProjectNode* parent = FindProjectNode(parentPath);
    if (!parent)
        return false;
    const QString newKey = Key(stored.name);
    if (parent->subProjects.Find(newKey))
        return false;
    ForgetLastLookup();
    std::unique_ptr<CProjectNode> owned = parent->subProjects.Take(Key(oldName));
    if (!owned || !parent->subProjects.Insert(newKey, owned))
        return false;

    const QString newPath = JoinPath(parentPath, stored.name);
    m_projects.remove(Key(path));
    // The pointer is still good: Take and Insert passed on the ownership without moving the node
    // in memory.
    m_projects.insert(Key(newPath), node);
    MoveWorkingFolder(Key(path), Key(newPath));
    RenamePathPrefix(path, newPath);
    return true;
}

bool CDirectoryCache::SetCloakMark(const QString& path, int value)
{
    CProjectNode* node = FindProjectNode(path);
    if (!node)
        return false;
    ForgetTreeImage();
    node->record.cloaked = value;
    return true;
}

bool CDirectoryCache::SetItemsReadMark(const QString& path, int value)
{
    CProjectNode* node = FindProjectNode(path);
    if (!node)
        return false;
    node->record.itemsRead = value;
    return true;
}

bool CDirectoryCache::SetCloaked(const QString& path)
{
    return SetCloakMark(path, 1);
}

bool CDirectoryCache::ClearCloaked(const QString& path)
{
    return SetCloakMark(path, 0);
}

int CDirectoryCache::IsItemsRead(const QString& path)
{
    const CProjectNode* node = FindProjectNode(path);
    return node ? node->record.itemsRead : 0;
}

bool CDirectoryCache::SetItemsRead(const QString& path)
{
    return SetItemsReadMark(path, 1);
}

bool CDirectoryCache::ClearItemsRead(const QString& path)
{
    return SetItemsReadMark(path, 0);
}

// --- files

CCachedFileInfo* CDirectoryCache::FindFile(const QString& projectPath, const QString& name)
{
    CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return nullptr;
    return node->files.Find(Key(name));
}

CCachedFileInfo* CDirectoryCache::FindFileByPath(const QString& path)
{
    QString project, name;
    SplitPath(path, project, name);
    return FindFile(project, name);
}

CCachedFileInfo CDirectoryCache::GetFile(const QString& projectPath, const QString& name)
{
    const CCachedFileInfo* file = FindFile(projectPath, name);
    return file ? *file : CCachedFileInfo {};
}

CCachedFileInfo CDirectoryCache::GetFileByPath(const QString& path)
{
    const CCachedFileInfo* file = FindFileByPath(path);
    return file ? *file : CCachedFileInfo {};
}

uint64_t CDirectoryCache::GetFileId(const QString& path)
{
    const CCachedFileInfo* file = FindFileByPath(path);
    return file ? file->itemId : 0;
}

bool CDirectoryCache::GetFileList(const QString& projectPath, CCachedFileInfoArray* list)
{
    if (!list)
        return false;
    const CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return false;
    // Unlike GetSubProjectList, this appends, so files of several projects can be gathered in one
    // list.
    list->reserve(list->size() + node->files.size());
    for (const auto& [key, file] : node->files)
        list->push_back(file);
    return true;
}

// Passes the records in place, without copying them. The callback must not add, rename or remove
// files of this project, because the loop is walking their map.
bool CDirectoryCache::VisitFiles(
    const QString& projectPath, const std::function<void(const CCachedFileInfo&)>& visit)
{
    const CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return false;
    for (const auto& [key, file] : node->files)
        visit(file);
    return true;
}

// An empty view stands both for an unknown project and for one without files; ProjectExists tells
// them apart.
std::span<const CCachedFileInfo* const> CDirectoryCache::FileRecords(const QString& projectPath)
{
    const CProjectNode* node = FindProjectNode(projectPath);
    return node ? node->files.Records() : std::span<const CCachedFileInfo* const> {};
}

bool CDirectoryCache::AddFile(const QString& projectPath, const QString& name)
{
    if (!IsTreeName(name))
        return false;
    CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return false;
    const QString key = Key(name);
    if (node->files.Contains(key))
        return false;
    node->files.Add(key).name = name;
    return true;
}

// Overwrites the whole record, creating the file if it is absent. When the record carries another
// name, the file moves to that name's key: storing "B.txt" for "a.txt" makes it findable under
// "b.txt".
bool CDirectoryCache::SetFileRecord(
    const QString& projectPath, const QString& name, const CCachedFileInfo& record)
{
    CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return false;
    if (!node->files.Contains(Key(name)) && !AddFile(projectPath, name))
        return false;
    CCachedFileInfo& stored = *node->files.Find(Key(name));
    stored = record;
    // A check-out machine is kept only together with a check-out folder.
    if (stored.CheckOutFolder().isEmpty())
        stored.SetCheckOutMachine(QString());
    if (stored.name.isEmpty())
        stored.name = name;
    if (QString::compare(stored.name, name, Qt::CaseInsensitive) == 0)
        return true;
    const QString newKey = Key(stored.name);
    if (!IsTreeName(stored.name) || node->files.Contains(newKey))
        return false;
    node->files.Rekey(Key(name), newKey);
    return true;
}

bool CDirectoryCache::SetFileRecordByPath(const QString& path, const CCachedFileInfo& record)
{
    QString project, name;
    SplitPath(path, project, name);
    return SetFileRecord(project, name, record);
}

// Returns true even when the project or the file is unknown, since the file is absent either way;
// RemoveAllFiles does report an unknown project.
bool CDirectoryCache::RemoveFile(const QString& projectPath, const QString& name)
{
    if (CProjectNode* node = FindProjectNode(projectPath))
        node->files.Erase(Key(name));
    return true;
}

bool CDirectoryCache::RemoveAllFiles(const QString& projectPath)
{
    CProjectNode* node = FindProjectNode(projectPath);
    if (!node)
        return false;
    node->files.Clear();
    return true;
}

// --- working folders

QString CDirectoryCache::GetWorkingFolder(const QString& projectPath) const
{
    // A mapping of the project itself wins and is returned as stored, without the trimming done
    // below.
    if (const auto it = m_workingFolders.find(Key(projectPath)); it != m_workingFolders.end())
        return it->second;
    QString current = projectPath;
    // Climbs to the nearest mapped ancestor and appends the names in between. With "$/a" mapped to
    // "/home/w/", "$/a/b/c" gives "/home/w/b/c". The root's own mapping is still tried, because
    // the lookup follows the step up and precedes the loop test.
    while (!SamePath(current, kServerRoot)) {
        QString parent, name;
        SplitPath(current, parent, name);
        if (parent == current)
            return QString();
        current = parent;
        const auto it = m_workingFolders.find(Key(current));
        if (it == m_workingFolders.end())
            continue;
        // Below an ordinary project the rest starts with a slash, as in "/b/c", and below the root
        // it does not; skipping empty parts makes both come out alike.
        const QStringList rest = projectPath.mid(current.size()).split(u'/', Qt::SkipEmptyParts);
        QString folder = it->second;
        // A lone "/" is kept, and so the joining below checks for a trailing slash and gives "/b"
        // rather than "//b".
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        for (const QString& component : rest) {
            // Project names come from the server: one that would climb out of the mapped folder
            // gives no working folder at all.
            if (!IsFolderNameComponent(component))
                return QString();
            folder = folder.endsWith(u'/') ? folder + component : folder + u'/' + component;
        }
        return folder;
    }
    return QString();
}

// Returns the folder of the nearest mapped project, from the given one up to the root, exactly as
// stored. Unlike GetWorkingFolder it does not append the names in between.
QString CDirectoryCache::GetMappedWorkingFolder(const QString& projectPath) const
{
    QString current = projectPath;
    for (;;) {
        if (const auto it = m_workingFolders.find(Key(current)); it != m_workingFolders.end())
            return it->second;
        if (SamePath(current, kServerRoot))
            return QString();
        QString parent, name;
        SplitPath(current, parent, name);
        // Without this check a path that does not lead up to the root would keep the loop running
        // for ever.
        if (parent == current || parent.isEmpty())
            return QString();
        current = parent;
    }
}

bool CDirectoryCache::SetWorkingFolder(const QString& projectPath, const QString& folder)
{
    const QString key = Key(projectPath);
    // An unknown project gives false, yet a mapping left under its key is still dropped and marked
    // as removed.
    if (!FindProjectNode(projectPath)) {
        MarkRemoved(key);
        return false;
    }
    const QString trimmed = folder.trimmed();
    // The cache file keeps one folder per line.
    if (trimmed.contains(u'\n') || trimmed.contains(u'\r'))
        return false;
    // An empty or blank folder removes the mapping instead of storing an empty one.
    if (trimmed.isEmpty())
        MarkRemoved(key);
    else
        m_workingFolders[key] = trimmed;
    ForgetMapImage();
    m_changedWorkingFolders.insert(key);
    return true;
}

// Takes a snapshot for RestoreMapping. The folder stays unset when the project has no mapping, and
// the two marks are noted as they stand, so that a later change can be undone exactly.
CDirectoryCache::CMappingState CDirectoryCache::MappingStateOf(const QString& projectPath) const
{
    CMappingState state;
    state.key = Key(projectPath);
    if (const auto it = m_workingFolders.find(state.key); it != m_workingFolders.end())
        state.folder = it->second;
    state.removed = m_removedWorkingFolders.contains(state.key);
    state.changed = m_changedWorkingFolders.contains(state.key);
    return state;
}

void CDirectoryCache::RestoreMapping(const CMappingState& state)
{
    if (state.folder)
        m_workingFolders[state.key] = *state.folder;
    else
        m_workingFolders.erase(state.key);
    // Only marks made since the snapshot are taken back; one that was already there is left alone.
    if (!state.removed)
        m_removedWorkingFolders.erase(state.key);
    if (!state.changed)
        m_changedWorkingFolders.erase(state.key);
    ForgetMapImage();
}

bool CDirectoryCache::IsRemovedWorkingFolder(const QString& projectPath) const
{
    return m_removedWorkingFolders.contains(Key(projectPath));
}
