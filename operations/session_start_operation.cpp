#include "connection/file_transfer_manager.h"
#include "foundation/client_temp_entries.h"
#include "foundation/completed_message.h"
#include "operations/merge_backups.h"
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/directory_cache_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The session start after the login and the repository choice: the session takes its options, the
// directory cache of this connection is opened (and "$/" read when the cache is new), and the web
// projects are read.

namespace {

constexpr int kCacheNotOpened = 1;

bool EnsurePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

int COperationClient::StartSession(
    const CSessionStartSettings& settings, int& cacheCreated, int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    cacheCreated = 0;
    if (!settings.tempFolder.isEmpty()) {
        // The transfers and merges make their files there without creating it: the folder exists,
        // private to the user, before the session takes it.
        if (!EnsurePrivateFolder(settings.tempFolder)) {
            message = QStringLiteral("The folder ") + settings.tempFolder
                + QStringLiteral(
                    " for temp files is not available. Please set a valid temp folder in options.");
            return OperationResult::TempFolderUnavailable;
        }
        SetTempFolder(settings.tempFolder);
        // What killed runs left there: old copies and work files of the client's own forms.
        ClientTempEntries::SweepOldEntries(settings.tempFolder);
    }
    // The users' copies kept before merges, past the time they are kept for.
    MergeBackups::RemoveOld();
    SetCheckSocketFlag(settings.checkSocketValid ? 1 : 0);
    CFileTransferManager::SetCheckSocketValid(settings.checkSocketValid);
    SetFileTransferFlags(1, settings.deltaTransfer ? 1 : 0);
    SetTransferMode(settings.connectionType);

    const int opened = settings.cacheFolder.isEmpty()
        ? CDirectoryCacheFunctions::OpenDirectoryCache(m_directoryCache, settings.server, settings.port,
            settings.repository, settings.user, cacheCreated, message)
        : CDirectoryCacheFunctions::OpenDirectoryCacheIn(settings.cacheFolder, m_directoryCache,
            settings.server, settings.port, settings.repository, settings.user, cacheCreated, message);
    if (opened == 0)
        return kCacheNotOpened;
    // The whole tree the views show now comes from this connection's cache.
    NoteProjectListingChanged(QStringLiteral("$/"));
    // Replacements of checked-out copies that a killed run noted and never settled are settled by
    // what the copies hold, before the user edits them.
    CMergeBases(*this).Save();
    if (cacheCreated != 0) {
        if (const int result = RefreshProject(QStringLiteral("$/"), 0, 0, 0, cancelled, message); result != 0)
            return result;
    }

    // The web projects are a convenience of the deploy command; a failure leaves the session usable.
    // Their cached project records take them too, so the deploy finds them from the first session on.
    int webCancelled = 0;
    QString webMessage;
    GetWebProjects(webCancelled, webMessage);
    message = CompletedMessage();
    return 0;
}
