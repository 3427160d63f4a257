#pragma once

#include "commands/project_difference_rules.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;

// The main window's per-item workers as the difference window calls them (CItemWorkers in the
// program). Each returns true when its operation ran and succeeded. The target folder of a worker's
// option dialog stays fixed: the window names it.
class IDifferenceItemWorkers
{
public:
    virtual ~IDifferenceItemWorkers() = default;
    virtual bool GetLatestVersionOfFiles(const QString& project, const QStringList& names, QWidget* parent)
        = 0;
    virtual bool GetLatestVersionOfItems(const QStringList& paths, QWidget* parent) = 0;
    virtual bool GetLatestVersionOfProject(const QString& project, QWidget* parent) = 0;
    // Files of one folder, each at its version; caption names them in the Get dialog.
    virtual bool GetFilesAtVersions(const QString& caption, const QStringList& paths,
        const QStringList& names, const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions,
        QWidget* parent)
        = 0;
    virtual bool GetItemsAtVersions(const QStringList& paths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, QWidget* parent)
        = 0;
    virtual bool GetProjectAtVersion(
        const QString& project, uint64_t projectId, uint64_t version, QWidget* parent)
        = 0;
    virtual bool GetProjectAtLabel(
        const QString& project, uint64_t projectId, uint64_t labelId, uint64_t labelValue, QWidget* parent)
        = 0;
    virtual bool CheckOutFiles(const QString& project, const QStringList& names, QWidget* parent) = 0;
    virtual bool CheckOutItems(const QStringList& paths, QWidget* parent) = 0;
    virtual bool CheckOutProject(const QString& project, QWidget* parent) = 0;
    virtual bool CheckInFiles(const QString& project, const QStringList& names, QWidget* parent) = 0;
    virtual bool CheckInItems(const QStringList& paths, QWidget* parent) = 0;
    virtual bool CheckInProject(const QString& project, const QString& localFolder, QWidget* parent) = 0;
    virtual bool UndoCheckOutOfFiles(const QString& project, const QStringList& names, QWidget* parent) = 0;
    virtual bool UndoCheckOutOfItems(const QStringList& paths, QWidget* parent) = 0;
    virtual bool UndoCheckOutOfProject(const QString& project, QWidget* parent) = 0;
};

enum class DifferenceItemCommand { Get, CheckOut, CheckIn, UndoCheckOut };

// Hands the selected server-side rows to the worker the command and the selection call for: files of
// one folder by project and names, files of several folders by paths, a project row by its path (a
// single file row counts as one folder). A historical side is got at its version or label. Returns the
// worker's result. User-interface thread.
bool RouteDifferenceItemCommand(DifferenceItemCommand command, const CDifferenceSelection& selection,
    IDifferenceItemWorkers& workers, QWidget* parent);
