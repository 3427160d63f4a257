#pragma once

#include "foundation/digest_bytes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CDirectoryCache;
class CRegistryStore;
class CSecretStore;
class IKeyboardState;
class ILauncher;
class IStructureDialogs;
class IStructureRunner;
class QWidget;

// What the View File worker works with.
struct CViewFileContext
{
    std::function<CDirectoryCache*()> cache;
    IStructureRunner* runner = nullptr;
    IStructureDialogs* dialogs = nullptr;
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    const IKeyboardState* keyboard = nullptr;
    ILauncher* launcher = nullptr;
    // The session's private temporary folder.
    std::function<QString()> tempFolder;
    std::function<void(const QString& text, int kind)> writeOutput;
    // Check out and edit, for the dialog's edit choice: (project, name) -> whether it opened.
    std::function<bool(const QString& project, const QString& name)> editFile;
    QWidget* mainWindow = nullptr;
};

// The program's arguments for a file: the template split like a command line (quotes group words);
// "%FILE%" inside an argument stands for the path, which stays inside that one argument; without
// "%FILE%" the path is the last argument. No shell ever sees the path.
QStringList ViewerArguments(const QString& argumentTemplate, const QString& path);

// Where a viewed copy goes: a folder of its own per item (its id, or its path when the id is
// unknown) and version under the temporary folder, then the file's name. Empty when the name could
// name another place (empty, ".", "..", or holding '/', '\\', NUL or a line break).
QString ViewCopyPath(const QString& tempFolder, const QString& serverPath, uint64_t itemId, uint64_t version,
    const QString& name);

// View File: fetches the server's copy of a file into a private folder and opens it with the
// configured program (or the desktop's default program); the View or Edit dialog is shown when the
// option asks for it, Shift is held or the caller forces it. Fetched copies are never executable.
// User-interface thread, between operations.
class CViewFileWorker
{
public:
    explicit CViewFileWorker(CViewFileContext context);

    // The View File command on the selected name of the project.
    void ViewSelected(const QString& project, const QString& name);
    // False when the dialog was cancelled or the program could not be started; true otherwise, also
    // when the get failed (the operation has reported it).
    bool ViewOrEditFile(bool viewByDefault, bool forceDialog, bool disableEdit, const QString& project,
        const QString& name, uint64_t itemId, uint64_t version, const DigestBytes& digest,
        uint64_t modificationTime, uint64_t checkInTime, QWidget* parent);

private:
    bool Launch(const QString& path, const QString& program, const QString& arguments);
    void WriteError(const QString& text);

    CViewFileContext m_context;
};
