/*
 * Runs a chain of local checks on one file and stops at the first that fails, returning its code
 * and putting the reason in message. The order matters, since the later checks on type and name
 * are reached only for an existing file.
 */
#include "operations/local_file_refusal.h"

#include "foundation/global_functions.h"
#include "foundation/name_checks.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

namespace {

bool IsCacheFileName(const QString& name)
{
    return name.compare(QLatin1String("vssver.scc"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("bvtk.scc"), Qt::CaseInsensitive) == 0;
}

} // namespace

int RefuseLocalFile(
    const COperationClient& client, const QString& path, const LocalFileRefusalTexts& texts, QString& message)
{
    using namespace OperationResult;
    // A path of exactly kMaxLocalPath characters is refused too. This needs no look at the disk,
    // so it comes first.
    if (path.size() >= kMaxLocalPath) {
        message = QStringLiteral("The name of the local file name ") + path + QStringLiteral(" is too long");
        return LocalPathTooLong;
    }
    int isFile = 0;
    int isFolder = 0;
    COperationClient::GetLocalPathState(path, isFile, isFolder);
    // Tested before isFile, so a folder is reported as being in the way and not as a missing file.
    if (isFolder != 0) {
        message = QStringLiteral("A folder with the  name ") + path + texts.folderInTheWay;
        return FolderInTheWay;
    }
    if (isFile == 0) {
        message = QStringLiteral("Local File ") + path + QStringLiteral(" not found");
        return LocalFileMissing;
    }
    if (client.IsExcludedFileType(path) != 0) {
        message = QStringLiteral("The file type is excluded by server");
        return ExcludedFileType;
    }
    QString folder;
    QString name;
    COperationClient::SplitLocalPath(path, folder, name);
    // Compared without regard to case, so "mssccprj.scc" is refused as well.
    if (name.compare(QLatin1String("MSSCCPRJ.SCC"), Qt::CaseInsensitive) == 0) {
        message
            = QStringLiteral("The file is a Vortelian Brimvault Keystead configuration file and can not be ")
            + texts.action;
        return ControlFile;
    }
    if (IsCacheFileName(name)) {
        message
            = QStringLiteral("The file is a Vortelian Brimvault Keystead local cache file and can not be ")
            + texts.action;
        return ControlFile;
    }
    // ValidateFileName receives message itself to hold its reason, so no text is set here.
    if (!ValidateFileName(name, message))
        return BadLocalName;
    return 0;
}
