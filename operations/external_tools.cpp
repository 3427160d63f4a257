#include "operations/external_tools.h"

#include "foundation/global_functions.h"
#include "workspace/client_options.h"

#include <QProcess>

#include <utility>
#include <vector>

namespace {

using Substitution = std::pair<QString, QString>;

bool EndsWithIgnoringCase(const QString& text, const QString& tail)
{
    return text.size() >= tail.size() && text.right(tail.size()).compare(tail, Qt::CaseInsensitive) == 0;
}

// Replaces every placeholder of the list in one pass: a value that itself holds a placeholder's text is
// taken as it is and never replaced again.
QString SubstituteInArgument(const QString& argument, const std::vector<Substitution>& substitutions)
{
    QString out;
    qsizetype i = 0;
    while (i < argument.size()) {
        const Substitution* match = nullptr;
        if (argument.at(i) == u'%') {
            for (const Substitution& s : substitutions) {
                if (QStringView(argument).mid(i).startsWith(s.first)) {
                    match = &s;
                    break;
                }
            }
        }
        if (match == nullptr) {
            out += argument.at(i);
            ++i;
            continue;
        }
        out += match->second;
        i += match->first.size();
    }
    return out;
}

QStringList ExpandTemplate(const QString& argumentTemplate, const std::vector<Substitution>& substitutions)
{
    QStringList arguments;
    for (const QString& argument : QProcess::splitCommand(argumentTemplate))
        arguments.append(SubstituteInArgument(argument, substitutions));
    return arguments;
}

// The label switches come first, the right label before the left one.
QStringList LabelArguments(const QString& firstLabel, const QString& secondLabel)
{
    return {QStringLiteral("-RightLabel"), secondLabel, QStringLiteral("-LeftLabel"), firstLabel};
}

// The ignore and show switches in the order the bundled program is given them.
QStringList CompareSwitchArguments(const CCompareSwitches& switches)
{
    QStringList arguments;
    if (switches.showIdenticalFiles)
        arguments.append(QStringLiteral("-ShowIdenticalFiles"));
    if (switches.ignoreTabstop)
        arguments.append(QStringLiteral("-IgnoreTabstop"));
    if (switches.ignoreWhitespace)
        arguments.append(QStringLiteral("-IgnoreWhiteSpace"));
    if (switches.ignoreCase)
        arguments.append(QStringLiteral("-IgnoreCase"));
    if (switches.ignoreEol)
        arguments.append(QStringLiteral("-IgnoreEOL"));
    return arguments;
}

} // namespace

CCompareSwitches CCompareSwitches::FromOptions(const CClientOptions& options)
{
    CCompareSwitches switches;
    switches.ignoreEol = options.GetIgnoreEol() != 0;
    switches.ignoreCase = options.GetIgnoreCase() != 0;
    switches.ignoreWhitespace = options.GetIgnoreWhitespace() != 0;
    switches.ignoreTabstop = options.GetIgnoreTabstop() != 0;
    switches.showIdenticalFiles = options.GetShowIdenticalFiles() != 0;
    switches.mergeMode = options.GetVisualMergeMode();
    return switches;
}

QString ExternalTool::BundledToolName()
{
    return QStringLiteral("seamwright");
}

QString ExternalTool::BundledToolWindowsName()
{
    return QStringLiteral("Seamwright.exe");
}

QString ExternalTool::CompareToolOptionName()
{
    return QStringLiteral("Compare Tool");
}

bool IsBundledCompareTool(const QString& toolOption)
{
    const QString tool = toolOption.trimmed();
    return tool.isEmpty() || EndsWithIgnoringCase(tool, ExternalTool::BundledToolWindowsName())
        || EndsWithIgnoringCase(tool, ExternalTool::BundledToolName());
}

QString GetMergeToolPath(const CClientOptions& options)
{
    const QString configured = options.GetCompareTool();
    if (!configured.trimmed().isEmpty())
        return configured;
    QString folder;
    QString name;
    CGlobalFunctions::GetProgramFolder(folder, name);
    return CGlobalFunctions::JoinLocalPath(folder, ExternalTool::BundledToolName());
}

QString GetMergeToolPath()
{
    CClientOptions options;
    QString status;
    options.Load(status);
    return GetMergeToolPath(options);
}

QStringList BuildMergeToolArguments(const QString& toolOption, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& baseFile, const QString& theirsFile,
    const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel)
{
    if (!IsBundledCompareTool(toolOption)) {
        return ExpandTemplate(argumentTemplate,
            {{QStringLiteral("%BASE_FILE%"), baseFile}, {QStringLiteral("%THEIRS_FILE%"), theirsFile},
                {QStringLiteral("%YOURS_FILE%"), yoursFile}, {QStringLiteral("%RESULT_FILE%"), resultFile},
                {QStringLiteral("%FIRST_LABEL%"), firstLabel},
                {QStringLiteral("%SECOND_LABEL%"), secondLabel}});
    }
    QStringList arguments = LabelArguments(firstLabel, secondLabel);
    if (switches.mergeMode == 0)
        arguments.append(QStringLiteral("-VisualMerge"));
    else if (switches.mergeMode == 1)
        arguments.append(QStringLiteral("-ManualMerge"));
    arguments += CompareSwitchArguments(switches);
    arguments += {QStringLiteral("-Merge"), baseFile, theirsFile, yoursFile, resultFile};
    return arguments;
}

QStringList BuildDiffToolArguments(const QString& toolOption, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& firstPath, const QString& secondPath,
    const QString& firstLabel, const QString& secondLabel, bool folders)
{
    if (!IsBundledCompareTool(toolOption)) {
        const QString first = folders ? QStringLiteral("%FIRST_DIR%") : QStringLiteral("%FIRST_FILE%");
        const QString second = folders ? QStringLiteral("%SECOND_DIR%") : QStringLiteral("%SECOND_FILE%");
        return ExpandTemplate(argumentTemplate,
            {{QStringLiteral("%FIRST_LABEL%"), firstLabel}, {QStringLiteral("%SECOND_LABEL%"), secondLabel},
                {first, firstPath}, {second, secondPath}});
    }
    QStringList arguments = LabelArguments(firstLabel, secondLabel);
    if (!folders)
        arguments += CompareSwitchArguments(switches);
    arguments += {QStringLiteral("-diff"), firstPath, secondPath};
    return arguments;
}

CToolRunOutcome RunExternalTool(const QString& program, const QStringList& arguments)
{
    CToolRunOutcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        outcome.errorText = process.errorString();
        return outcome;
    }
    outcome.started = true;
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = outcome.crashed ? -1 : process.exitCode();
    if (outcome.crashed)
        outcome.errorText = process.errorString();
    return outcome;
}

CToolRunOutcome RunDiffTool(const CClientOptions& options, const QString& firstPath,
    const QString& secondPath, const QString& firstLabel, const QString& secondLabel, bool folders,
    const QString& program)
{
    const QStringList arguments
        = BuildDiffToolArguments(options.GetCompareTool(), options.GetDiffFileArguments(),
            CCompareSwitches::FromOptions(options), firstPath, secondPath, firstLabel, secondLabel, folders);
    return RunExternalTool(program, arguments);
}

QString DescribeToolFailure(
    const CClientOptions& options, const QString& program, const CToolRunOutcome& outcome)
{
    if (outcome.started)
        return QStringLiteral("The compare tool \"") + program + QStringLiteral("\" ended abnormally: ")
            + outcome.errorText;
    QString text
        = QStringLiteral("The compare tool \"") + program + QStringLiteral("\" could not be started");
    if (!outcome.errorText.isEmpty())
        text += QStringLiteral(": ") + outcome.errorText;
    if (options.GetCompareTool().trimmed().isEmpty())
        text += QStringLiteral(". No compare tool is set in the options (\"")
            + ExternalTool::CompareToolOptionName() + QStringLiteral("\")");
    return text;
}
