#pragma once

#include "operations/operation_records.h"

#include <QString>

#include <cstddef>
#include <vector>

class CDirectoryCache;
class CMadeFolders;
class COperationClient;

// Turns a cached project, and when recursive its sub-projects, into items with the local paths
// their files are to have: a project at a time, in the order of a walk down the tree (a project's
// files, then each sub-project in name order). A cloaked sub-project (unless included) and one
// without a working folder are skipped with a line; each project's folder is made when its files
// are added (unless a symbolic link lies below the working folder on the way, in which case its
// files fail alone and nothing is made through the link).
//
// Holds the projects still to expand by path, so the cache may change between calls. Runs on the
// operation's thread; the cache belongs to that thread while it runs.
class CProjectItemExpander
{
public:
    struct Options
    {
        int recursive = 1;
        // 1: sub-projects go into folders named after them below their parent's; 0: each into its
        // own working folder.
        int buildTree = 1;
        int includeCloaked = 0;
        int createFolders = 1;
    };

    // workingFolder: the folder nothing may pass a symbolic link below ("": localFolder itself).
    CProjectItemExpander(COperationClient& client, CDirectoryCache& cache, const QString& projectPath,
        const QString& localFolder, const Options& options, const QString& workingFolder = QString());

    // False when the cache does not hold the project.
    bool ProjectExists() const { return m_exists; }
    // Appends the items of whole projects until items holds at least minimum or no project is left;
    // false when there was nothing left to expand.
    bool Expand(COperationItemArray& items, size_t minimum);
    // Whether a project is left to expand (it may yet be skipped).
    bool HasMore() const { return !m_pending.empty(); }
    // The folders the expansion makes are added to made from now on.
    void RecordMadeFoldersIn(CMadeFolders* made) { m_made = made; }

private:
    // A project to expand: the top one, or a sub-project whose skip rules and folder are decided
    // when it is reached, so that its lines come in the order of the walk.
    struct Pending
    {
        QString path;
        QString name; // "" for the top project
        QString folder; // the top's local folder, or the parent's for a sub-project
        QString root; // the folder no link may be passed below
        int cloaked = 0;
    };

    // The sub-project's own folder, or "" (after its line) when it is skipped.
    QString FolderOfSubProject(const Pending& sub);
    void ExpandProject(
        const QString& path, const QString& folder, const QString& root, COperationItemArray& items);

    COperationClient& m_client;
    CDirectoryCache& m_cache;
    const Options m_options;
    CMadeFolders* m_made = nullptr;
    bool m_exists = false;
    std::vector<Pending> m_pending; // the next project to expand last
};
