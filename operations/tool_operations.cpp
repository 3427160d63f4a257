#include "foundation/global_functions.h"
#include "operations/external_tools.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "platform/secret_store.h"
#include "workspace/client_options.h"

namespace {

// The program must be an existing file that gets its files. When none is configured and none is
// installed, the message says what to install or set; a configured program the client cannot give
// its files to, which field to fill.
bool CheckToolProgram(const CClientOptions& options, const QString& program, bool merge, QString& message)
{
    if (COperationClient::CheckLocalFile(program, message) == 0) {
        if (options.GetCompareTool().trimmed().isEmpty())
            message = ExternalTool::MissingToolText(merge);
        return false;
    }
    if (!UsableToolForm(options, program, merge)) {
        message = ExternalTool::MissingArgumentsText(program, merge);
        return false;
    }
    return true;
}

} // namespace

int COperationClient::LoadToolOptions(CClientOptions& options, QString& status)
{
    // The window that runs the operation keeps the options in the session's store.
    options = CClientOptions(SettingsStore(), CSecretStore::Keyring());
    return options.Load(status);
}

int COperationClient::MergeFileWithTool(const QString& program, const QString& baseFile,
    const QString& theirsFile, const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel, QString& message, bool requireCleanExit, bool byHand,
    const QString& baseLabel)
{
    CClientOptions options;
    QString status;
    if (LoadToolOptions(options, status) == 0)
        message = status;
    if (!CheckToolProgram(options, program, true, message)) {
        if (options.GetCompareTool().trimmed().isEmpty())
            ReportMissingTool(message);
        return 0;
    }

    CCompareSwitches switches = CCompareSwitches::FromOptions(options);
    if (byHand)
        switches.mergeMode = ClientOption::ManualMerge;
    const QStringList arguments = BuildMergeToolArguments(*UsableToolForm(options, program, true),
        options.GetMergeThreeFileArguments(), switches, baseFile, theirsFile, yoursFile, resultFile,
        firstLabel, secondLabel, baseLabel);
    const CToolRunOutcome outcome = RunExternalTool(program, arguments);
    // A tool that crashed may have left a half-written result; it is not a merge.
    if (!outcome.started || outcome.crashed || (requireCleanExit && outcome.exitCode != 0)) {
        message = OperationText::FailedToMerge();
        return 0;
    }
    QString ignored;
    if (COperationClient::CheckLocalFile(resultFile, ignored) == 0) {
        message = OperationText::CannotSaveMergedFile(resultFile);
        return 0;
    }
    return 1;
}

bool COperationClient::CheckMergeProgram(const QString& program, QString& message, bool reportMissing)
{
    CClientOptions options;
    QString status;
    LoadToolOptions(options, status);
    if (CheckToolProgram(options, program, true, message))
        return true;
    if (reportMissing && options.GetCompareTool().trimmed().isEmpty())
        ReportMissingTool(message);
    return false;
}

void COperationClient::ReportMissingTool(const QString& /*text*/)
{ }

int COperationClient::CompareLocalItems(
    const QString& firstPath, const QString& secondPath, const QString& program, int files, QString& message)
{
    CheckConnection();
    ClearCancel();
    if (files != 0)
        return CompareLocalFiles(firstPath, secondPath, program, message);
    return CompareLocalFolders(firstPath, secondPath, program, message);
}

namespace {

// Both forms of the local comparison: title, both items checked (the second only when the first is
// usable), the program checked and started, completion. The program stays open on its own.
int CompareLocal(COperationClient& client, const QString& firstPath, const QString& secondPath,
    const QString& program, bool folders, QString& message)
{
    client.OutputStatusLine(QStringLiteral("Show difference..."), 1);
    const auto check = folders ? COperationClient::CheckLocalFolder : COperationClient::CheckLocalFile;
    if (check(firstPath, message) == 0 || check(secondPath, message) == 0) {
        client.OutputStatusLine(message, 0);
        return OperationResult::LocalItemUnusable;
    }
    CClientOptions options;
    QString status;
    client.LoadToolOptions(options, status);
    if (!CheckToolProgram(options, program, false, message)) {
        client.OutputStatusLine(message, 0);
        return OperationResult::LocalItemUnusable;
    }
    CToolRunOutcome outcome;
    outcome.started = client.DetachedToolRuns().Start(program,
        *DiffToolArguments(options, program, firstPath, secondPath, firstPath, secondPath, folders), {},
        outcome.errorText);
    if (!outcome.started) {
        message = DescribeToolFailure(options, program, outcome);
        client.OutputStatusLine(message, 0);
        return OperationResult::LocalItemUnusable;
    }
    message = OperationText::Completed();
    client.OutputStatusLine(message, 1);
    return 0;
}

} // namespace

int COperationClient::CompareLocalFiles(
    const QString& firstPath, const QString& secondPath, const QString& program, QString& message)
{
    return CompareLocal(*this, firstPath, secondPath, program, false, message);
}

int COperationClient::CompareLocalFolders(
    const QString& firstPath, const QString& secondPath, const QString& program, QString& message)
{
    return CompareLocal(*this, firstPath, secondPath, program, true, message);
}
