/*
 * Prepares local folders for commands: one helper makes sure a project has a working folder, the
 * other creates a folder on disk. The EnsureWorkingFolder overload that takes the dialogs wraps
 * them in a callable and passes it to the other overload, which does the asking.
 */
#include "commands/working_folder_check.h"

#include "commands/item_dialogs.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "workspace/directory_cache.h"

bool EnsureWorkingFolder(
    CDirectoryCache& cache, const QString& projectPath, IItemCommandDialogs& dialogs, QWidget* parent)
{
    // The callable is used only during this call, so capturing dialogs by reference is enough.
    return EnsureWorkingFolder(
        cache, projectPath,
        [&dialogs](const QString& project, QWidget* owner) { dialogs.SetWorkingFolder(project, owner); },
        parent);
}

bool EnsureWorkingFolder(CDirectoryCache& cache, const QString& projectPath,
    const SetWorkingFolderDialog& setWorkingFolder, QWidget* parent)
{
    if (!cache.GetWorkingFolder(projectPath).isEmpty())
        return true;
    const int answer = CGlobalFunctions::ShowMessageBox(nullptr,
        QStringLiteral("This command cannot complete without a specified working folder.Click OK to set a "
                       "working folder now,or Cancel to abort the operation."),
        MessageBoxStyle::OkCancel | MessageBoxStyle::IconQuestion, 0);
    if (answer != MessageBoxResult::Ok)
        return false;
    setWorkingFolder(projectPath, parent);
    // The callable returns nothing, so the cache is read again to learn whether a folder was
    // really set.
    return !cache.GetWorkingFolder(projectPath).isEmpty();
}

bool CreateLocalFolder(
    const QString& path, bool isFile, const std::function<void(const QString& text, int kind)>& writeOutput)
{
    QString folder = path;
    if (isFile) {
        // Without a slash there is no folder part to create, so the whole path is reported as
        // failed.
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0) {
            writeOutput(QStringLiteral("Error creating local folder ") + path, 0);
            return false;
        }
        folder = path.left(slash);
        // For "/a.txt" the slash is at 0 and the part before it is empty, which stands for the
        // root folder.
        if (folder.isEmpty())
            folder = QStringLiteral("/");
    }
    // Nonzero means success here.
    if (CGlobalFunctions::CreateDirectoryChain(folder) != 0)
        return true;
    writeOutput(QStringLiteral("Error creating local folder ") + folder, 0);
    return false;
}
