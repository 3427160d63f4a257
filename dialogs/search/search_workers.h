#pragma once

#include "foundation/digest_bytes.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// The main window's item workers that the searches and the Search Result window call: the operation
// commands on files given by project and names or by full server paths, viewing, history, deploying and
// comparing, and bringing the tree and the file list in step after a search's refresh. The command layer
// implements them; the program installs its implementation once (InstallSearchWorkers). All calls run on
// the user-interface thread; parent owns what the worker shows. Results: non-zero when the operation ran
// and succeeded, 0 when it failed or the user cancelled.
class ISearchWorkers
{
public:
    virtual ~ISearchWorkers() = default;

    virtual int GetLatestVersionOfFiles(
        const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent)
        = 0;
    virtual int GetLatestVersionOfItems(const QStringList& paths, int fixedFolder, QWidget* parent) = 0;
    virtual int CheckOutFiles(const QString& projectPath, const QStringList& names,
        COperationResultArray& results, int targetFolderDisabled, QWidget* parent)
        = 0;
    virtual int CheckOutItems(
        const QStringList& paths, COperationResultArray& results, int targetFolderDisabled, QWidget* parent)
        = 0;
    virtual int CheckInFiles(
        const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent)
        = 0;
    virtual int CheckInItems(const QStringList& paths, int fixedFolder, QWidget* parent) = 0;
    virtual int UndoCheckOutOfFiles(const QString& projectPath, const QStringList& names, QWidget* parent)
        = 0;
    virtual int UndoCheckOutOfItems(const QStringList& paths, QWidget* parent) = 0;
    // Views the latest version of the file.
    virtual int ViewFile(const QString& projectPath, const QString& fileName, uint64_t itemId,
        const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual int ShowHistory(const QString& path, uint64_t itemId, int isFile, QWidget* parent) = 0;
    virtual int DeployFiles(const QStringList& paths, QWidget* parent) = 0;
    // Opens Show Differences: the file's latest version against its local copy.
    virtual int CompareVersionWithLatest(int isFile, const QString& path, QWidget* parent) = 0;
    // Compares two server file versions; settled is set when the comparison was decided without the
    // compare tool, identical then tells the outcome. The operation's result (0 success).
    virtual int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int bothIdsKnown,
        const QString& compareTool, int& settled, int& identical, int& getFailed, QString& message)
        = 0;
    // The compare program used when the option "Compare Tool" is empty.
    virtual QString DefaultCompareTool() = 0;
    virtual void SelectProjectInTree(const QString& path) = 0;
    virtual void RefreshFileList() = 0;
};

// The installed workers, or null before the program installed them (the commands then do nothing).
ISearchWorkers* SearchWorkers();
void InstallSearchWorkers(ISearchWorkers* workers);
