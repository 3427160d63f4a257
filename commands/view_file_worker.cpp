/*
 * Opens a server file for viewing, or passes it to the edit callback. Selection and double-click
 * both look the file up in the cache and end in one shared routine, which loads the options, may
 * show the view-or-edit dialog and then branches. A view fetches a copy into a temporary folder
 * specific to the item and version, sets its permissions and starts the program on it. Editing
 * leaves this code at the callback, before a temporary copy is made.
 */
#include "commands/view_file_worker.h"

#include "commands/structure_dialogs.h"
#include "commands/structure_runner.h"
#include "foundation/client_temp_entries.h"
#include "mainwindow/ui_services.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Position of this dialog's "show always" entry in the array from GetListCommandDialogs.
constexpr size_t ShowListEditAndView = 3;

QString JoinServerPath(const QString& project, const QString& name)
{
    return project.endsWith(u'/') ? project + name : project + u'/' + name;
}

// Owner read (and write unless read-only), never execute.
void SetCopyPermissions(const QString& path, bool readOnly)
{
    QFile::Permissions permissions = QFile::ReadOwner | QFile::ReadUser;
    if (!readOnly)
        permissions |= QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(path, permissions);
}

} // namespace

// Builds a path that is the same each time for the same item, version and name: id 42, version 7
// and "a.txt" give "42-7/a.txt" below the view folder. An empty result means the name was refused,
// and callers must test for it.
QString ViewCopyPath(const QString& tempFolder, const QString& serverPath, uint64_t itemId, uint64_t version,
    const QString& name)
{
    if (!IsUsableServerItemName(name))
        return QString();
    // Without an id, the first 16 hex digits of a hash of the lower-cased server path stand in.
    // Items without ids thus keep separate folders, while paths that differ only in case share
    // one.
    const QString item = itemId != 0 ? QString::number(itemId)
                                     : QString::fromLatin1(QCryptographicHash::hash(
                                         serverPath.toLower().toUtf8(), QCryptographicHash::Sha256)
                                                               .toHex()
                                                               .left(16));
    // All four places are filled in one pass, so a name that itself contains "%1" is kept as
    // written.
    return QDir(tempFolder)
        .filePath(QStringLiteral("%1/%2-%3/%4")
                      .arg(ClientTempEntries::ViewFolderName(), item, QString::number(version), name));
}

CViewFileWorker::CViewFileWorker(CViewFileContext context)
    : m_context(std::move(context))
{ }

void CViewFileWorker::WriteError(const QString& text)
{
    // Without an output function the message is dropped.
    if (m_context.writeOutput)
        m_context.writeOutput(text, 0);
}

void CViewFileWorker::ViewSelected(const QString& project, const QString& name)
{
    OpenSelected(project, name, true, false);
}

void CViewFileWorker::EditSelected(const QString& project, const QString& name)
{
    OpenSelected(project, name, false, false);
}

void CViewFileWorker::OpenDoubleClicked(const QString& project, const QString& name)
{
    // Stored options need both the hive and the secret store; if either is missing, a
    // default-constructed options object is used.
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    const int choice = options.GetDoubleClickOnFile();
    // Only the edit choice starts in edit mode. The ask choice starts as a view but forces the
    // dialog, and any other value is a plain view.
    OpenSelected(
        project, name, choice != ClientOption::DoubleClickEdit, choice == ClientOption::DoubleClickAsk);
}

void CViewFileWorker::OpenSelected(const QString& project, const QString& name, bool view, bool forceDialog)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return;
    const QString path = JoinServerPath(project, name);
    // A file the cache does not know is reported here, so the id, digest and times read below
    // belong to a cached entry.
    if (cache->FindFileByPath(path) == nullptr) {
        WriteError(QStringLiteral("File or project not found."));
        return;
    }
    const CCachedFileInfo file = cache->GetFileByPath(path);
    // Editing checks the local copy against the cached digest; a view fetches whatever it finds.
    ViewOrEditFile(view, forceDialog, false, project, name, cache->GetFileId(path), 0,
        view ? DigestBytes {} : file.digest, file.remoteDate, file.checkInDate, m_context.mainWindow);
}

bool CViewFileWorker::ViewOrEditFile(bool viewByDefault, bool forceDialog, bool disableEdit,
    const QString& project, const QString& name, uint64_t itemId, uint64_t version, const DigestBytes& digest,
    uint64_t modificationTime, uint64_t checkInTime, QWidget* parent)
{
    const QString serverPath = JoinServerPath(project, name);
    CClientOptions options = m_context.userHive != nullptr && m_context.secrets != nullptr
        ? CClientOptions(*m_context.userHive, *m_context.secrets)
        : CClientOptions();
    QString status;
    options.Load(status);
    QString program = options.GetEditorAndViewer();
    QString arguments = options.GetViewFileArguments();
    const bool showAlways = options.GetListCommandDialogs()[ShowListEditAndView] != 0;
    // Shift brings up the dialog for this one call, even if the option to show it always is off.
    const bool shift = m_context.keyboard != nullptr && m_context.keyboard->IsShiftDown();
    bool view = viewByDefault;
    if (forceDialog || shift || showAlways) {
        // Editing is also disabled in the dialog when no edit callback is set, since that choice
        // could not be carried out.
        CViewEditChoice choice {
            serverPath, viewByDefault, program, arguments, showAlways, disableEdit || !m_context.editFile};
        if (!m_context.dialogs->AskViewOrEdit(choice, parent))
            return false;
        view = choice.view;
        program = choice.program.trimmed();
        // Arguments are dropped when the program is blank after trimming, so they are never passed
        // on without the program they were meant for.
        arguments = program.isEmpty() ? QString() : choice.arguments;
    }
    // The edit callback receives only the project, name, program and arguments; the id, version,
    // digest and times serve the view branch alone.
    if (!view)
        return m_context.editFile ? m_context.editFile(project, name, program, arguments, parent) : false;

    const QString tempFolder = m_context.tempFolder ? m_context.tempFolder() : QString();
    const QString copy
        = tempFolder.isEmpty() ? QString() : ViewCopyPath(tempFolder, serverPath, itemId, version, name);
    // Empty when there is no temporary folder or the name is not usable; stopping here keeps an
    // empty path from reaching the runner.
    if (copy.isEmpty()) {
        WriteError(QStringLiteral("Error opening file ") + name);
        return false;
    }
    const QString folder = QFileInfo(copy).absolutePath();
    QDir().mkpath(folder);
    // Limits the folder to its owner before the get writes into it; done afterwards, the copy
    // could briefly be reachable by others. Only the innermost folder is changed, not its parents.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CGetOptions get;
    const bool readOnly = options.GetReadOnlyFlagForNotCheckout() != 0;
    get.makeWritable = readOnly ? 0 : 1;
    get.compareMode = 1;
    get.eolStyle = options.GetEolStyle();
    // The copy path is reused for the same item and version, so a copy from an earlier view may be
    // there, perhaps changed; it is to be replaced without a question.
    get.modifiedFileAction = ModifiedFileAction::Replace;
    get.fileTimeMode = options.GetSetFileTime();
    int cancelled = 0;
    QString message;
    const int result = m_context.runner->GetFile(serverPath, itemId, itemId != 0 ? 1 : 0, copy, digest,
        modificationTime, checkInTime, version, get, cancelled, message);
    // Runs before the result is checked, so a copy present after a failed or cancelled get has its
    // permissions set too.
    if (QFile::exists(copy))
        SetCopyPermissions(copy, readOnly);
    if (!OperationSucceeded(result, cancelled))
        return true;
    // Reached only after a successful get, so the program is not started on a missing or partly
    // fetched copy.
    if (!OpenWithProgram(m_context.launcher, copy, program, arguments)) {
        WriteError(QStringLiteral("Error opening file ") + copy);
        return false;
    }
    return true;
}
