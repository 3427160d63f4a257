#pragma once

#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDirectoryCache;

// The session's helpers that work on its directory cache and its output, for the operation
// client (which derives from it) and the operation cores.
class CSessionCacheHelpers
{
public:
    virtual ~CSessionCacheHelpers() = default;

    // Removes the cached sub-projects of the project with their subtrees; the project and its
    // files stay. Nothing when the project is not cached.
    static void RemoveCachedSubProjects(const QString& projectPath, CDirectoryCache& cache);
    // Replaces the cached files of the project with the file chain of the listing entry at index.
    // The chain's indexes and names come from the server: an index outside the list, a chain that
    // comes back on itself or a name that cannot be a file name leaves the cache untouched and
    // gives false with message kMalformedItemListText.
    static bool ReplaceCachedFiles(const QString& projectPath, int index, const CServerItemInfoArray& items,
        CDirectoryCache& cache, QString& message);
    // Sets or clears the project's cloak mark and writes the cache file; results are dropped.
    static void CloakProject(const QString& projectPath, CDirectoryCache& cache);
    static void UncloakProject(const QString& projectPath, CDirectoryCache& cache);

    // What the parent-project check sends (request 19) for items about to be deleted: the project
    // of the first path, its cached id (0 when not cached) and whether that id names it.
    struct ParentProjectQuery
    {
        QString projectPath;
        uint64_t itemId = 0;
        int byId = 0;
    };
    static ParentProjectQuery GetParentProjectQuery(
        const QStringList& repositoryPaths, CDirectoryCache& cache);

    // One message of the transfer manager.
    struct TransferMessage
    {
        int32_t errorFlag = 0;
        QString text;
    };
    // Hands each message in order to output: kind 1 (a normal line) for error flag 0, else kind 0.
    static void TransferOutputMessages(const std::vector<TransferMessage>& messages,
        const std::function<void(const QString& text, int kind)>& output);
};

// A value the session keeps in its map of owned objects.
class COwnedObject
{
public:
    virtual ~COwnedObject() = default;
};

// The web-project records of one project path.
class CWebProjectList : public COwnedObject
{
public:
    CWebProjectEntryArray entries;
};

// The session's text-keyed map of owned objects (the web projects, keyed by the lower-case path).
class COwnedObjectMap
{
public:
    void SetObject(const QString& key, std::unique_ptr<COwnedObject> object);
    // Destroys every object and empties the map.
    void RemoveAllObjects();
    // Replaces the array's contents with the web-project records held under the lower-cased path.
    void LookupArray(const QString& path, CWebProjectEntryArray& entries) const;
    size_t GetCount() const { return m_objects.size(); }

private:
    std::map<QString, std::unique_ptr<COwnedObject>> m_objects;
};
