#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>

class QWidget;

// The main window's item workers that the label windows ask to view, get, branch and compare labelled
// versions. The command layer implements them; the program installs its implementation once
// (InstallLabelWorkers) and the label helper reaches them through LabelWorkers(). Every call runs on
// the user-interface thread; parent owns whatever the worker shows. Results: non-zero when the work ran
// and succeeded, 0 when it failed or the user cancelled.
class ILabelWorkers
{
public:
    virtual ~ILabelWorkers() = default;

    virtual int ViewFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t itemId,
        uint64_t version, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual int GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual int GetProjectAtLabel(
        const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId, QWidget* parent)
        = 0;
    virtual int BranchFileVersion(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
        uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual int BranchFromLabel(
        const QString& projectPath, uint64_t labelId, uint64_t rootId, QWidget* parent)
        = 0;
    // Opens Show Differences: the file at the version against its latest version.
    virtual int CompareVersions(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent) = 0;
    // Opens Show Differences in project mode: the project at the label against its latest version.
    virtual int CompareWithLabel(
        const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent)
        = 0;
    // Whether the compare tool exists; says "Diff tool does not exist." when not.
    virtual int CheckCompareTool() = 0;
    virtual int CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, QWidget* parent)
        = 0;
    // The two label texts the project difference window shows for its sides.
    virtual void SetComparisonLabels(const QString& first, const QString& second) = 0;
    virtual int ShowProjectDifference(uint64_t firstLabelId, uint64_t firstRootId, const QString& firstPath,
        uint64_t secondLabelId, uint64_t secondRootId, const QString& secondPath, QWidget* parent)
        = 0;
    virtual void SelectProjectInTree(const QString& path) = 0;
    virtual void RefreshFileList() = 0;
};

// The installed workers, or null before the program installed them (the label windows then do
// nothing for these commands). The workers must outlive their installation.
ILabelWorkers* LabelWorkers();
void InstallLabelWorkers(ILabelWorkers* workers);
