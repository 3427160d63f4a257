#include "operations/external_tools.h"

#include "foundation/global_functions.h"
#include "platform/file_descriptor.h"
#include "workspace/client_options.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Substitution = std::pair<QString, QString>;

// Compares text only, with no regard for path separators: "/opt/SEAMWRIGHT" ends in "seamwright",
// and so does "/opt/my-seamwright".
bool EndsWithIgnoringCase(const QString& text, const QString& tail)
{
    return text.size() >= tail.size() && text.right(tail.size()).compare(tail, Qt::CaseInsensitive) == 0;
}

// Replaces every placeholder of the list in one pass: a value that itself holds a placeholder's text is
// taken as it is and never replaced again.
QString SubstituteInArgument(const QString& argument, const std::vector<Substitution>& substitutions)
{
    QString out;
    // The index walks the template's argument, never the output, which is what keeps inserted
    // values from being scanned. With %FIRST_FILE% standing for "/t/%FIRST_LABEL%",
    // "-f=%FIRST_FILE%" becomes "-f=/t/%FIRST_LABEL%" and stays so.
    qsizetype i = 0;
    while (i < argument.size()) {
        const Substitution* match = nullptr;
        if (argument.at(i) == u'%') {
            // The first entry that matches wins, and the match is case-sensitive. The placeholders
            // in use all end in '%', so none is the beginning of another and their order in the
            // list does not matter.
            for (const Substitution& s : substitutions) {
                if (QStringView(argument).mid(i).startsWith(s.first)) {
                    match = &s;
                    break;
                }
            }
        }
        // A '%' that begins no listed placeholder is ordinary text: "50%" and "%OTHER%" pass
        // through unchanged.
        if (match == nullptr) {
            out += argument.at(i);
            ++i;
            continue;
        }
        out += match->second;
        // Skips the placeholder's own length, 12 for "%FIRST_FILE%", however long its value is. A
        // placeholder in the list must start with '%' to be looked at, and must not be empty, or
        // the loop would stop advancing.
        i += match->first.size();
    }
    return out;
}

QStringList ExpandTemplate(const QString& argumentTemplate, const std::vector<Substitution>& substitutions)
{
    QStringList arguments;
    // Splitting has to come before substitution. The template "-a %FIRST_FILE%" gives two
    // arguments, and a path such as "/tmp/my file" then lands whole in the second one, without
    // quotes in the template. An empty template gives an empty list.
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

// "--name=value" in one argument, so a value that starts with '-' is never read as a switch.
QString Joined(const char* name, const QString& value)
{
    return QString::fromLatin1(name) + QLatin1Char('=') + value;
}

// Two panes with their labels; the stand-ins label the panes in the order of the paths.
QStringList StandInDiffArguments(CompareToolForm form, const QString& firstPath, const QString& secondPath,
    const QString& firstLabel, const QString& secondLabel)
{
    switch (form) {
    case CompareToolForm::Meld:
        return {Joined("--label", firstLabel), Joined("--label", secondLabel), firstPath, secondPath};
    case CompareToolForm::Kdiff3:
        return {
            QStringLiteral("--L1"), firstLabel, QStringLiteral("--L2"), secondLabel, firstPath, secondPath};
    default: // kompare shows the paths; it takes no labels
        return {QStringLiteral("-c"), firstPath, secondPath};
    }
}

// Three panes: the first label over theirs and the second over yours, as the bundled program's left
// and right labels; the merged text goes to resultFile. The bundled program's merge modes map onto
// the stand-ins' automatic merging: manual merge (1) merges nothing by itself.
QStringList StandInMergeArguments(CompareToolForm form, int mergeMode, const QString& baseFile,
    const QString& theirsFile, const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel, const QString& baseLabel)
{
    QStringList arguments;
    // The caller passes only Kdiff3 or Meld, so everything after this branch is meld's command
    // line.
    if (form == CompareToolForm::Kdiff3) {
        // Base first (kdiff3's file 1), then theirs and yours; --auto ends without a window when
        // every conflict solves itself, as the bundled program's default mode does.
        arguments = {QStringLiteral("--L1"), baseLabel.isEmpty() ? QStringLiteral("Base") : baseLabel,
            QStringLiteral("--L2"), firstLabel, QStringLiteral("--L3"), secondLabel,
            QStringLiteral("--output"), resultFile};
        // Modes 0 and 1 give kdiff3 the same command line; only mode 2 may finish without showing
        // a window.
        if (mergeMode == 2)
            arguments.append(QStringLiteral("--auto"));
        // The files must follow the order of the labels above: L1 base, L2 theirs, L3 yours.
        arguments += {baseFile, theirsFile, yoursFile};
        return arguments;
    }
    // meld saves its middle pane, which starts as the base, into the output file: that pane is the
    // result the user makes, and is named so, with what it starts as when that needs saying.
    const QString merged = baseLabel.isEmpty() ? QStringLiteral("Merged result")
                                               : QStringLiteral("Merged result, starting as ") + baseLabel;
    arguments = {Joined("--label", firstLabel), Joined("--label", merged), Joined("--label", secondLabel),
        Joined("--output", resultFile)};
    // Modes 0 and 2 are the same for meld; only manual merge leaves the switch out.
    if (mergeMode != 1)
        arguments.append(QStringLiteral("--auto-merge"));
    // Here the base goes in the middle, unlike kdiff3's order, because meld's second file is its
    // middle pane. The three labels above are in this same order.
    arguments += {theirsFile, baseFile, yoursFile};
    return arguments;
}

// The form of a program the client knows by its file name; none for any other, and for one that
// only compares when merge is set.
std::optional<CompareToolForm> StandInFormOf(const QString& program, bool merge)
{
    // Only the last part of the path counts, and it must match exactly: "/usr/bin/meld" and plain
    // "meld" are known, "meld.sh" and "Meld" are not.
    const QString name = QFileInfo(program).fileName();
    if (!ExternalTool::StandInNames(merge).contains(name))
        return std::nullopt;
    if (name == QLatin1String("meld"))
        return CompareToolForm::Meld;
    if (name == QLatin1String("kdiff3"))
        return CompareToolForm::Kdiff3;
    // Only kompare can be left, as the list was checked above. A name added to StandInNames needs
    // its own branch before this line, or it would be run with kompare's switches.
    return CompareToolForm::Kompare;
}

// Only composes the path; whether a file is there is for InstalledDefaultTool to check.
QString BundledToolPath()
{
    QString folder;
    QString name;
    CGlobalFunctions::GetProgramFolder(folder, name);
    return CGlobalFunctions::JoinLocalPath(folder, ExternalTool::BundledToolName());
}

// The installed default, else the bundled program's path all the same (the callers report it as
// missing).
QString DefaultToolPath(bool merge)
{
    const QString installed = InstalledDefaultTool(merge);
    return installed.isEmpty() ? BundledToolPath() : installed;
}

} // namespace

// Takes a snapshot of the options. For the yes/no switches any value but 0 means on, while the
// merge mode is copied as it is, without a range check.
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

// The order is the order of preference: with meld and kdiff3 both on PATH, meld is used. The same
// list decides which configured programs StandInFormOf knows by name.
QStringList ExternalTool::StandInNames(bool merge)
{
    QStringList names {QStringLiteral("meld"), QStringLiteral("kdiff3")};
    if (!merge)
        names.append(QStringLiteral("kompare"));
    return names;
}

QString ExternalTool::ArgumentsFieldName(bool merge)
{
    return merge ? QStringLiteral("Arguments for Three-way merge")
                 : QStringLiteral("Arguments for diff files");
}

// The placeholders and program names here are written out by hand. They must agree with the
// substitution lists in BuildMergeToolArguments and BuildDiffToolArguments, and with StandInNames.
QString ExternalTool::MissingArgumentsText(const QString& program, bool merge)
{
    const QString placeholders = merge
        ? QStringLiteral("%BASE_FILE%, %THEIRS_FILE%, %YOURS_FILE% and %RESULT_FILE%")
        : QStringLiteral("%FIRST_FILE% and %SECOND_FILE%");
    const QString known
        = merge ? QStringLiteral("meld or kdiff3") : QStringLiteral("meld, kdiff3 or kompare");
    return QStringLiteral("The program \"") + program + QStringLiteral("\" would get no files: fill in \"")
        + ArgumentsFieldName(merge) + QStringLiteral("\" in Tools > Options > External Programs, with ")
        + placeholders + QStringLiteral(" where its command line takes them, or set ") + known
        + QStringLiteral(", which need none.");
}

QString ExternalTool::MissingToolText(bool merge)
{
    return (merge ? QStringLiteral("No merge program was found. ")
                  : QStringLiteral("No compare program was found. "))
        + QStringLiteral("Install meld (package \"meld\")")
        + (merge ? QStringLiteral(" or kdiff3") : QStringLiteral(", kdiff3 or kompare"))
        + QStringLiteral(", or set the program in Tools > Options > External Programs (\"")
        + CompareToolOptionName() + QStringLiteral("\").");
}

// An option of spaces only counts as not set, as it does in the functions that choose the path.
QString ExternalTool::UnusableToolText(const QString& toolOption, const QString& program, bool merge)
{
    if (toolOption.trimmed().isEmpty())
        return MissingToolText(merge);
    return QStringLiteral("The program \"") + program
        + QStringLiteral(
            "\" does not exist. Check the program set in Tools > Options > External Programs (\"")
        + CompareToolOptionName() + QStringLiteral("\").");
}

// Both names have to be tested, since "Seamwright.exe" does not end in "seamwright". The ".exe"
// form selects only the command line; the program that is run is still the one the option names.
bool IsBundledCompareTool(const QString& toolOption)
{
    const QString tool = toolOption.trimmed();
    return tool.isEmpty() || EndsWithIgnoringCase(tool, ExternalTool::BundledToolWindowsName())
        || EndsWithIgnoringCase(tool, ExternalTool::BundledToolName());
}

// The option text decides first and the program's name only when that text is blank. Option
// "/usr/bin/meld" gives Template, "/opt/Seamwright.exe" gives Bundled, and a blank option with
// program "/usr/bin/kdiff3" gives Kdiff3. With a blank option and an unknown name the answer is
// Bundled, which fits the fallback path of DefaultToolPath.
CompareToolForm CompareToolFormOf(const QString& toolOption, const QString& program)
{
    if (!IsBundledCompareTool(toolOption))
        return CompareToolForm::Template;
    if (!toolOption.trimmed().isEmpty())
        return CompareToolForm::Bundled;
    // Passing false searches the longer list, which holds the merge programs as well, so this
    // serves both uses.
    return StandInFormOf(program, false).value_or(CompareToolForm::Bundled);
}

// A filled-in template always wins over the built-in switches, even for a program known by name.
// With the field blank, "/usr/bin/meld" gets Meld, while "/usr/bin/kompare" gets Kompare for a
// comparison and nothing for a merge. Callers must handle the empty result before they build
// arguments.
std::optional<CompareToolForm> UsableToolForm(
    const CClientOptions& options, const QString& program, bool merge)
{
    const CompareToolForm form = CompareToolFormOf(options.GetCompareTool(), program);
    if (form != CompareToolForm::Template)
        return form;
    const QString argumentTemplate
        = merge ? options.GetMergeThreeFileArguments() : options.GetDiffFileArguments();
    if (!argumentTemplate.trimmed().isEmpty())
        return form;
    return StandInFormOf(program, merge);
}

QString FindStandInTool(bool merge)
{
    for (const QString& name : ExternalTool::StandInNames(merge))
        if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty())
            return found;
    return QString();
}

QString InstalledDefaultTool(bool merge)
{
    const QString bundled = BundledToolPath();
    if (QFileInfo(bundled).isFile())
        return bundled;
    return FindStandInTool(merge);
}

// A configured path is returned without checking that it exists, and no other program is tried in
// its place.
QString GetMergeToolPath(const CClientOptions& options)
{
    const QString configured = options.GetCompareTool();
    if (!configured.trimmed().isEmpty())
        return configured;
    return DefaultToolPath(true);
}

QString GetCompareToolPath(const CClientOptions& options)
{
    const QString configured = options.GetCompareTool();
    if (!configured.trimmed().isEmpty())
        return configured;
    return DefaultToolPath(false);
}

// Loads the settings anew on each call; a caller that already holds the options should use the
// other overload.
QString GetMergeToolPath()
{
    CClientOptions options;
    QString status;
    options.Load(status);
    return GetMergeToolPath(options);
}

QStringList BuildMergeToolArguments(CompareToolForm form, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& baseFile, const QString& theirsFile,
    const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel, const QString& baseLabel)
{
    if (form == CompareToolForm::Meld || form == CompareToolForm::Kdiff3)
        return StandInMergeArguments(form, switches.mergeMode, baseFile, theirsFile, yoursFile, resultFile,
            firstLabel, secondLabel, baseLabel);
    if (form == CompareToolForm::Template) {
        return ExpandTemplate(argumentTemplate,
            {{QStringLiteral("%BASE_FILE%"), baseFile}, {QStringLiteral("%THEIRS_FILE%"), theirsFile},
                {QStringLiteral("%YOURS_FILE%"), yoursFile}, {QStringLiteral("%RESULT_FILE%"), resultFile},
                {QStringLiteral("%FIRST_LABEL%"), firstLabel},
                {QStringLiteral("%SECOND_LABEL%"), secondLabel}});
    }
    // From here on it is the bundled program's command line. Mode 1 with only ignoreCase set
    // gives: -RightLabel, second label, -LeftLabel, first label, -ManualMerge, -IgnoreCase,
    // -Merge, then base, theirs, yours and result.
    QStringList arguments = LabelArguments(firstLabel, secondLabel);
    // Mode 2 adds no switch, as it is what the bundled program does by default.
    if (switches.mergeMode == 0)
        arguments.append(QStringLiteral("-VisualMerge"));
    else if (switches.mergeMode == 1)
        arguments.append(QStringLiteral("-ManualMerge"));
    arguments += CompareSwitchArguments(switches);
    arguments += {QStringLiteral("-Merge"), baseFile, theirsFile, yoursFile, resultFile};
    return arguments;
}

QStringList BuildDiffToolArguments(CompareToolForm form, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& firstPath, const QString& secondPath,
    const QString& firstLabel, const QString& secondLabel, bool folders)
{
    if (form == CompareToolForm::Meld || form == CompareToolForm::Kdiff3 || form == CompareToolForm::Kompare)
        return StandInDiffArguments(form, firstPath, secondPath, firstLabel, secondLabel);
    if (form == CompareToolForm::Template) {
        // A folder comparison uses the same template field but knows only the _DIR placeholders,
        // and a file comparison only the _FILE ones. The other pair would stay in the argument as
        // literal text.
        const QString first = folders ? QStringLiteral("%FIRST_DIR%") : QStringLiteral("%FIRST_FILE%");
        const QString second = folders ? QStringLiteral("%SECOND_DIR%") : QStringLiteral("%SECOND_FILE%");
        return ExpandTemplate(argumentTemplate,
            {{QStringLiteral("%FIRST_LABEL%"), firstLabel}, {QStringLiteral("%SECOND_LABEL%"), secondLabel},
                {first, firstPath}, {second, secondPath}});
    }
    QStringList arguments = LabelArguments(firstLabel, secondLabel);
    // The ignore and show switches are given for files only; two folders get just the labels and
    // the paths.
    if (!folders)
        arguments += CompareSwitchArguments(switches);
    arguments += {QStringLiteral("-diff"), firstPath, secondPath};
    return arguments;
}

// Blocks the calling thread for as long as the user keeps the program open. A non-zero exit code
// is not treated as a failure here: it is handed back in exitCode with an empty errorText, for the
// caller to judge.
CToolRunOutcome RunExternalTool(const QString& program, const QStringList& arguments)
{
    CToolRunOutcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The client's sockets and files stay the client's (QProcess's own pipes close on exec too).
    process.setChildProcessModifier([] { CloseDescriptorsOnExec(STDERR_FILENO + 1); });
    process.start();
    // The -1 turns off the time limit, so false means the start itself failed, for example because
    // the program does not exist. The outcome then keeps started as false.
    if (!process.waitForStarted(-1)) {
        outcome.errorText = process.errorString();
        return outcome;
    }
    outcome.started = true;
    // A quick program may have ended by now, and then there is nothing left to wait for.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    // After a crash QProcess has no valid exit code, so -1 takes its place; read crashed before
    // exitCode.
    outcome.exitCode = outcome.crashed ? -1 : process.exitCode();
    if (outcome.crashed)
        outcome.errorText = process.errorString();
    return outcome;
}

// An empty result means the program must not be started, as it would get no files;
// MissingArgumentsText holds the words for that case.
std::optional<QStringList> DiffToolArguments(const CClientOptions& options, const QString& program,
    const QString& firstPath, const QString& secondPath, const QString& firstLabel,
    const QString& secondLabel, bool folders)
{
    const std::optional<CompareToolForm> form = UsableToolForm(options, program, false);
    if (!form)
        return std::nullopt;
    return BuildDiffToolArguments(*form, options.GetDiffFileArguments(),
        CCompareSwitches::FromOptions(options), firstPath, secondPath, firstLabel, secondLabel, folders);
}

// Meant for an outcome that did not start or that crashed. A run that ended normally, whatever its
// exit code, must not be passed in: started alone selects the "ended abnormally" text.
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
    // The hint is added only when the option is blank, since then the program named above was the
    // client's choice and not the user's.
    if (options.GetCompareTool().trimmed().isEmpty())
        text += QStringLiteral(". No compare tool is set in the options (\"")
            + ExternalTool::CompareToolOptionName() + QStringLiteral("\")");
    return text;
}
