#pragma once

#include "commands/item_command_router.h"

#include <QString>
#include <QStringList>

#include <functional>

class CDirectoryCache;
class CRegistryStore;
class CSecretStore;
class IStructureDialogs;
class IStructureRunner;
class QWidget;

// What the structure workers work with.
struct CStructureContext
{
    // The session's directory cache, or null while an operation runs (it is the worker's then).
    std::function<CDirectoryCache*()> cache;
    IStructureRunner* runner = nullptr;
    IStructureDialogs* dialogs = nullptr;
    IItemViews* views = nullptr;
    // Where the options are loaded from, fresh for each command.
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    std::function<void(const QString& text, int kind)> writeOutput;
    QWidget* mainWindow = nullptr;
};

// The workers of Delete, Rename, Move, Share To, Branch, Pin, Cloak Project, Label and Show Labels:
// each takes the selection (command target, current project, selected names), asks its dialog and
// turns the answer into one runner call, then brings the views up to date. A worker returns true
// exactly when its runner call succeeded (OperationSucceeded); early stops send nothing. Items the
// cache does not know go out with id 0 and an id-known flag of 0. User-interface thread, between
// operations.
class CStructureWorkers
{
public:
    explicit CStructureWorkers(CStructureContext context);

    bool Delete(const CItemSelection& selection);
    void Rename(const CItemSelection& selection);
    void Move(const CItemSelection& selection);
    void ShareTo(const CItemSelection& selection);
    bool Branch(const CItemSelection& selection);
    bool Pin(const CItemSelection& selection);
    void CloakProject(const CItemSelection& selection);
    void Label(const CItemSelection& selection);
    bool ShowLabels(const CItemSelection& selection);

    // The action of the Rename dialog: false (dialog stays open) on a refused name or a failure.
    bool RenameItem(const QString& fileName, const QString& newName);
    bool MoveItems(const CItemSelection& selection, const QString& target, const QString& comment);
    bool ShareItems(const CItemSelection& selection, const QString& target, const QString& comment,
        int branchAfterShare, int recursive);
    // The action of the Branch dialog: the selected files or the current project branched in place.
    bool BranchItems(const CItemSelection& selection, const QString& comment, int recursive);

private:
    CDirectoryCache* Cache() const;
    QStringList PathsOf(const QString& project, const QStringList& names) const;
    std::vector<uint64_t> FileIdsOf(const QStringList& paths) const;
    uint64_t ProjectIdOf(const QString& project) const;
    void ReselectAndRefresh(const QString& first, const QString& second);
    void WriteError(const QString& text);

    CStructureContext m_context;
};
