// Showing differences: server versions of a file or a project are fetched into temporary places and
// the compare program is started on them. The operation does not wait for it: what was fetched is
// removed once the program has ended (the session's detached runs see to that).
#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"
#include "operations/external_tools.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace {

// How a server side is labelled over its pane; each form has its own wording.
enum class LabelForm { FileAgainstLocal, ProjectAgainstLocal, TwoFiles, TwoProjects };

QString ServerSideLabel(LabelForm form, const QString& serverPath, uint64_t version)
{
    if (version == 0)
        return serverPath;
    switch (form) {
    case LabelForm::FileAgainstLocal:
        return QStringLiteral("%1 Version %2").arg(serverPath, QString::number(version));
    case LabelForm::ProjectAgainstLocal:
        return QStringLiteral("%1 version: %2").arg(serverPath, QString::number(version));
    case LabelForm::TwoFiles:
        return QStringLiteral("%1 Version: %2").arg(serverPath, QString::number(version));
    case LabelForm::TwoProjects:
        return QStringLiteral("%1 Version : %2").arg(serverPath, QString::number(version));
    }
    return serverPath;
}

// The older version goes left; version 0 is the newest, and equal versions keep the given order.
bool FirstSideGoesLeft(uint64_t firstVersion, uint64_t secondVersion)
{
    if (firstVersion == 0)
        return false;
    if (secondVersion == 0)
        return true;
    return firstVersion <= secondVersion;
}

// The options the fetches of a comparison use: checksums, replacing what stands in the temporary
// place, the caller's line ends and file times.
CGetOptions FetchOptions(int eolStyle, int fileTimeMode)
{
    CGetOptions options;
    options.makeWritable = 1;
    options.compareMode = 1;
    options.eolStyle = eolStyle;
    options.modifiedFileAction = ModifiedFileAction::Replace;
    options.fileTimeMode = fileTimeMode;
    return options;
}

// A link put in the folder's place goes as a link: what it points at is not ours.
void RemoveTempFolder(const QString& folder)
{
    ClientTempEntries::RemoveEntry(folder);
}

// The fetched item whose local path is path (the get core sorts the items it is given).
const COperationItem* ItemAt(const COperationItemArray& items, const QString& path)
{
    for (const COperationItem& item : items)
        if (item.localPath == path)
            return &item;
    return nullptr;
}

COperationItem FetchItem(
    const QString& serverPath, const QString& localPath, uint64_t itemId, uint64_t version)
{
    COperationItem item;
    item.serverPath = serverPath;
    item.localPath = localPath;
    item.itemId = itemId;
    item.version = version;
    return item;
}

void RemoveFetched(const QStringList& tempPaths)
{
    for (const QString& path : tempPaths) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            RemoveTempFolder(path);
        else
            CSessionFileHelpers::ForceDeleteFile(path);
    }
}

// Starts the compare program on the two paths and hands it the fetched copies (tempPaths), which are
// removed when it ends. 0, or 30003 with the reason as an error line and in message when the program
// could not be started or would get no files (the copies are removed at once): a comparison the user
// never saw is no success.
int ShowInCompareProgram(COperationClient& client, const QString& program, const QString& firstPath,
    const QString& secondPath, const QString& firstLabel, const QString& secondLabel, bool folders,
    const QStringList& tempPaths, QString& message)
{
    CClientOptions options;
    QString status;
    client.LoadToolOptions(options, status);
    const std::optional<QStringList> arguments
        = DiffToolArguments(options, program, firstPath, secondPath, firstLabel, secondLabel, folders);
    CToolRunOutcome outcome;
    if (arguments) {
        outcome.started = client.DetachedToolRuns().Start(program, *arguments, tempPaths, outcome.errorText);
        if (outcome.started)
            return 0;
    }
    RemoveFetched(tempPaths);
    message = arguments || !QFileInfo(program).isFile() ? DescribeToolFailure(options, program, outcome)
                                                        : ExternalTool::MissingArgumentsText(program, false);
    client.OutputStatusLine(message, 0);
    return OperationResult::LocalItemUnusable;
}

// The copies of a comparison hold the server's files alone: while one lives, the fetches write none
// of the client's control files beside them.
class CompareCopies
{
public:
    explicit CompareCopies(COperationClient& client)
        : m_client(client)
    {
        m_client.SetControlFilesWritten(false);
    }
    ~CompareCopies() { m_client.SetControlFilesWritten(true); }
    CompareCopies(const CompareCopies&) = delete;
    CompareCopies& operator=(const CompareCopies&) = delete;

private:
    COperationClient& m_client;
};

// A fetched file that did not arrive fails the comparison: shown without it, the file would look
// deleted. The get wrote each failed file's line; this is the closing one. 0 when all arrived.
int FailForMissingFiles(COperationClient& client, const COperationResultArray& rows, QString& message)
{
    const auto failed = std::count_if(
        rows.begin(), rows.end(), [](const COperationResult& row) { return row.result != 0; });
    if (failed == 0)
        return 0;
    message = OperationText::ItemsFailed(QStringLiteral("Show difference"), static_cast<qsizetype>(failed),
        static_cast<qsizetype>(rows.size()));
    client.OutputStatusLine(message, 0);
    return OperationResult::ItemsFailed;
}

// A single fetched file that did not arrive: its own text is the run's error.
int FailForMissingFile(COperationClient& client, const COperationItem& item, QString& message)
{
    message = item.message.isEmpty() ? OperationText::ItemsFailed(QStringLiteral("Show difference"), 1, 1)
                                     : item.message;
    client.OutputStatusLine(message, 0);
    return static_cast<int>(item.result);
}

// The end of a form once its temporary copies are gone.
int FinishShown(COperationClient& client, int shown, QString& message)
{
    if (shown != 0)
        return shown;
    message = OperationText::Completed();
    client.OutputStatusLine(message, 1);
    return 0;
}

} // namespace

int COperationClient::CompareWithServerVersion(const QString& localPath, const QString& serverPath,
    uint64_t itemId, uint64_t version, int idsKnown, QString program, int files, int recursive, int eolStyle,
    int /*compareMode*/, int fileTimeMode, int& messageWanted, int& /*identical*/, int& cancelled,
    QString& message)
{
    CheckConnection();
    ClearCancel();
    const CompareCopies copies(*this);
    QStringList readFiles;
    const CGetOptions options = FetchOptions(eolStyle, fileTimeMode);
    int result = 0;
    if (files == 1) {
        OutputStatusLine(QStringLiteral("Show difference..."), 1);
        result = [&] {
            if (CheckLocalFile(localPath, message) == 0) {
                OutputStatusLine(message, 0);
                return OperationResult::LocalFileMissing;
            }
            QString tempPath;
            if (const int made
                = MakeTempFileName(serverPath, static_cast<int>(version), 0, tempPath, message);
                made != 0) {
                OutputStatusLine(message, 0);
                return made;
            }
            COperationItemArray items {FetchItem(serverPath, tempPath, itemId, version)};
            const int fetched
                = GetFilesCore(items, readFiles, idsKnown, 1, 1, options, cancelled, message, 0, 100);
            if (fetched != 0 || items.front().result != 0)
                ForceDeleteFile(tempPath); // nothing of a failed comparison stays behind
            if (fetched != 0)
                return fetched;
            if (items.front().result != 0)
                return FailForMissingFile(*this, items.front(), message);
            messageWanted = 0;
            const int shown = ShowInCompareProgram(*this, program, tempPath, localPath,
                ServerSideLabel(LabelForm::FileAgainstLocal, serverPath, version), localPath, false,
                {tempPath}, message);
            return FinishShown(*this, shown, message);
        }();
    } else {
        OutputStatusLine(QStringLiteral("Show difference..."), 1);
        result = [&] {
            if (CheckLocalFolder(localPath, message) == 0) {
                OutputStatusLine(message, 0);
                return OperationResult::LocalItemUnusable;
            }
            QString tempFolder;
            if (const int made
                = MakeTempFileName(serverPath, static_cast<int>(version), 0, tempFolder, message);
                made != 0) {
                OutputStatusLine(message, 0);
                return made;
            }
            COperationResultArray rows;
            if (const int fetched = GetProjectAtVersionCore(readFiles, serverPath, itemId, idsKnown,
                    tempFolder, version, recursive, options, cancelled, message, rows);
                fetched != 0) {
                RemoveTempFolder(tempFolder);
                return fetched;
            }
            if (const int missing = FailForMissingFiles(*this, rows, message); missing != 0) {
                RemoveTempFolder(tempFolder);
                return missing;
            }
            const int shown = ShowInCompareProgram(*this, program, tempFolder, localPath,
                ServerSideLabel(LabelForm::ProjectAgainstLocal, serverPath, version), localPath, true,
                {tempFolder}, message);
            return FinishShown(*this, shown, message);
        }();
    }
    ReleaseTempFiles(readFiles);
    return result;
}

int COperationClient::CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
    const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown, QString program,
    int files, int recursive, int eolStyle, int fileTimeMode, int& messageWanted, int& /*identical*/,
    int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    const CompareCopies copies(*this);
    QStringList readFiles;
    const CGetOptions options = FetchOptions(eolStyle, fileTimeMode);
    const bool firstLeft = FirstSideGoesLeft(firstVersion, secondVersion);
    int result = 0;
    OutputStatusLine(QStringLiteral("Show difference..."), 1);
    if (files != 0) {
        result = [&] {
            QString firstTemp;
            QString secondTemp;
            for (auto [stem, version, b, path] : {std::tuple {firstPath, firstVersion, 0, &firstTemp},
                     std::tuple {secondPath, secondVersion, 1, &secondTemp}}) {
                if (const int made = MakeTempFileName(stem, static_cast<int>(version), b, *path, message);
                    made != 0) {
                    OutputStatusLine(message, 0);
                    return made;
                }
            }
            COperationItemArray items {FetchItem(firstPath, firstTemp, firstId, firstVersion),
                FetchItem(secondPath, secondTemp, secondId, secondVersion)};
            const int fetched
                = GetFilesCore(items, readFiles, idsKnown, 1, 1, options, cancelled, message, 0, 100);
            const auto removeBoth = [&] {
                ForceDeleteFile(firstTemp);
                ForceDeleteFile(secondTemp);
            };
            if (fetched != 0) {
                removeBoth();
                return fetched;
            }
            for (const QString& path : {firstTemp, secondTemp}) {
                const COperationItem* item = ItemAt(items, path);
                if (item != nullptr && item->result != 0) {
                    removeBoth();
                    return FailForMissingFile(*this, *item, message);
                }
            }
            messageWanted = 0;
            const QString firstLabel = ServerSideLabel(LabelForm::TwoFiles, firstPath, firstVersion);
            const QString secondLabel = ServerSideLabel(LabelForm::TwoFiles, secondPath, secondVersion);
            int shown = 0;
            if (firstLeft)
                shown = ShowInCompareProgram(*this, program, firstTemp, secondTemp, firstLabel, secondLabel,
                    false, {firstTemp, secondTemp}, message);
            else
                shown = ShowInCompareProgram(*this, program, secondTemp, firstTemp, secondLabel, firstLabel,
                    false, {firstTemp, secondTemp}, message);
            return FinishShown(*this, shown, message);
        }();
    } else {
        result = [&] {
            QString firstFolder;
            if (const int made
                = MakeTempFileName(firstPath, static_cast<int>(firstVersion), 0, firstFolder, message);
                made != 0) {
                OutputStatusLine(message, 0);
                return made;
            }
            COperationResultArray rows;
            if (const int fetched = GetProjectAtVersionCore(readFiles, firstPath, firstId, idsKnown,
                    firstFolder, firstVersion, recursive, options, cancelled, message, rows);
                fetched != 0) {
                OutputStatusLine(message, 0);
                RemoveTempFolder(firstFolder);
                return fetched;
            }
            if (const int missing = FailForMissingFiles(*this, rows, message); missing != 0) {
                RemoveTempFolder(firstFolder);
                return missing;
            }
            QString secondFolder;
            if (const int made
                = MakeTempFileName(secondPath, static_cast<int>(secondVersion), 1, secondFolder, message);
                made != 0) {
                OutputStatusLine(message, 0);
                RemoveTempFolder(firstFolder);
                return made;
            }
            rows.clear();
            if (const int fetched = GetProjectAtVersionCore(readFiles, secondPath, secondId, idsKnown,
                    secondFolder, secondVersion, recursive, options, cancelled, message, rows);
                fetched != 0) {
                OutputStatusLine(message, 0);
                RemoveTempFolder(firstFolder);
                RemoveTempFolder(secondFolder);
                return fetched;
            }
            if (const int missing = FailForMissingFiles(*this, rows, message); missing != 0) {
                RemoveTempFolder(firstFolder);
                RemoveTempFolder(secondFolder);
                return missing;
            }
            const QString firstLabel = ServerSideLabel(LabelForm::TwoProjects, firstPath, firstVersion);
            const QString secondLabel = ServerSideLabel(LabelForm::TwoProjects, secondPath, secondVersion);
            int shown = 0;
            if (firstLeft)
                shown = ShowInCompareProgram(*this, program, firstFolder, secondFolder, firstLabel,
                    secondLabel, true, {firstFolder, secondFolder}, message);
            else
                shown = ShowInCompareProgram(*this, program, secondFolder, firstFolder, secondLabel,
                    firstLabel, true, {firstFolder, secondFolder}, message);
            return FinishShown(*this, shown, message);
        }();
    }
    ReleaseTempFiles(readFiles);
    return result;
}
