#pragma once

#include "foundation/digest_bytes.h"
#include "mainwindow/open_with_program.h"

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
    // Check out and edit (the Edit File worker) with the chosen program; whether it opened. Without
    // it the View or Edit dialog offers no edit choice.
    std::function<bool(const QString& project, const QString& name, const QString& program,
        const QString& arguments, QWidget* parent)>
        editFile;
    QWidget* mainWindow = nullptr;
};

// Where a viewed copy goes: a folder of its own per item (its id, or its path when the id is
// unknown) and version under the temporary folder, then the file's name. Empty when the name could
// name another place (empty, ".", "..", or holding '/', '\\', NUL or a line break).
QString ViewCopyPath(const QString& tempFolder, const QString& serverPath, uint64_t itemId, uint64_t version,
    const QString& name);

// View File and Edit File: viewing fetches the server's copy of a file into a private folder and opens
// it with the configured program (or the desktop's default program); editing goes to the Edit File
// worker with that program. The View or Edit dialog is shown when the option asks for it, Shift is
// held or the caller forces it. Fetched copies are never executable.
// User-interface thread, between operations.
class CViewFileWorker
{
public:
    explicit CViewFileWorker(CViewFileContext context);

    // The View File command on the selected name of the project.
    void ViewSelected(const QString& project, const QString& name);
    // The Edit File command on the selected name of the project.
    void EditSelected(const QString& project, const QString& name);
    // A double click on the file: viewed or edited as the option "Double Click On File" says; when
    // it says Ask, the View or Edit dialog is shown whatever the show-always option and Shift say.
    void OpenDoubleClicked(const QString& project, const QString& name);
    // The Edit File worker, once there is one: it enables the edit choice.
    void SetEditFile(decltype(CViewFileContext::editFile) editFile)
    {
        m_context.editFile = std::move(editFile);
    }
    // False when the dialog was cancelled or the program could not be started; true otherwise, also
    // when the get failed (the operation has reported it).
    bool ViewOrEditFile(bool viewByDefault, bool forceDialog, bool disableEdit, const QString& project,
        const QString& name, uint64_t itemId, uint64_t version, const DigestBytes& digest,
        uint64_t modificationTime, uint64_t checkInTime, QWidget* parent);

private:
    void OpenSelected(const QString& project, const QString& name, bool view, bool forceDialog);
    void WriteError(const QString& text);

    CViewFileContext m_context;
};
