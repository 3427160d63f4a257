#pragma once

#include "compare/compare_side_loader.h"
#include "compare/directory_struct.h"
#include "foundation/shared_records.h"

#include <QString>

class CDirectoryCache;
class CProgressRunner;

// The side loaders of a project comparison. Each fills an empty item tree with the whole tree below
// the side's path; results are 0, or 1 (or the failing server operation's code) with a message.

// A local folder as the disk holds it. Hidden entries (names beginning with '.') are left out, and
// so is every symbolic link: the scan never leaves the folder through one.
int LoadLocalFolderTree(const CCompareSide& side, DirectoryStruct& tree, QString& error);
// A server project as the directory cache holds it; the "$Temp$" project is left out.
int BuildTreeFromCache(
    CDirectoryCache& cache, const QString& projectPath, DirectoryStruct& tree, QString& error);
// A server project from a recursive listing (at a version or a label), through a cache of its own.
int BuildTreeFromItemList(
    const CServerItemInfoArray& items, const QString& projectPath, DirectoryStruct& tree, QString& error);

// Loads server sides through the progress runner, so the Command Status window shows while a side is
// read: the latest version is refreshed first, a version or a label is listed into a cache of its
// own, and the cached version (CompareSideCachedVersion) is taken as the session's cache holds it.
// User-interface thread.
class CRunnerCompareSideLoader : public CCompareSideLoader
{
public:
    explicit CRunnerCompareSideLoader(CProgressRunner& runner)
        : m_runner(runner)
    { }

    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) override;

private:
    int LoadServerProject(const CCompareSide& side, DirectoryStruct& tree, QString& error);
    int LoadLabel(const CCompareSide& side, DirectoryStruct& tree, QString& error);

    CProgressRunner& m_runner;
};
