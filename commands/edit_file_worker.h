#pragma once

#include "commands/item_lists.h"
#include "operations/operation_records.h"

#include <QString>

#include <functional>

class CDirectoryCache;
class CRegistryStore;
class CSecretStore;
class IItemRunner;
class IItemViews;
class ILauncher;
class QWidget;

// What the Edit File worker works with.
struct CEditFileContext
{
    // The session's directory cache, or null while an operation runs (it is the worker's then).
    std::function<CDirectoryCache*()> cache;
    // The file list's Check Out worker on one name, with "Don't get local copy" unavailable; true
    // when it ran and succeeded, the result rows filled.
    std::function<bool(
        const QString& project, const QString& name, COperationResultArray& results, QWidget* parent)>
        checkOut;
    IItemRunner* runner = nullptr;
    IItemViews* views = nullptr;
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    ILauncher* launcher = nullptr;
    // The logged-in user on this computer.
    std::function<CCheckOutHolder()> holder;
    std::function<void(const QString& text, int kind)> writeOutput;
};

// Edit File: makes sure this user has the file checked out (the Check Out worker, with its dialog
// under its own rule), makes sure a local copy exists in the file's check-out folder on this computer
// or else its project's working folder (a get of the latest version when there is none), and opens
// that copy with the given program from an argument vector, or with the desktop's default program
// when none is given. Results: false when the check out failed or was cancelled, when the file has no
// local place, or when the program could not be started; true otherwise, also when the get failed
// (the operation has reported it). User-interface thread, between operations.
class CEditFileWorker
{
public:
    explicit CEditFileWorker(CEditFileContext context);

    bool EditFile(const QString& project, const QString& name, const QString& program,
        const QString& arguments, QWidget* parent);

private:
    // The local copy's path ("File or project not found" as an error line and empty when none).
    QString LocalPathOf(CDirectoryCache& cache, const QString& project, const QString& name);
    bool GetLatestInto(const QString& serverPath, uint64_t itemId, const QString& localPath);
    void WriteError(const QString& text);

    CEditFileContext m_context;
};
