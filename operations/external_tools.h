#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class CClientOptions;

// The external compare-and-merge program: where it is, the argument vector it gets, and how it is run.
//
// A tool is always started directly with an argument vector, never through a shell. The template of a
// configured tool is split into arguments first and the placeholders are replaced inside each argument
// afterwards, so a file name or label never adds, splits or joins arguments, whatever characters it
// holds.

// The switches of the bundled program, as the options set them.
struct CCompareSwitches
{
    bool ignoreEol = false;
    bool ignoreCase = false;
    bool ignoreWhitespace = false;
    bool ignoreTabstop = false;
    bool showIdenticalFiles = false;
    // 0 visual merge, 1 manual merge, 2 visual merge only when the merge has a conflict.
    int mergeMode = 2;

    static CCompareSwitches FromOptions(const CClientOptions& options);
};

// The command line a compare program is given: the bundled program's switches, the user's template
// for a configured program, or the own switches of one of the well-known programs that stand in for
// the bundled one when it is not installed.
enum class CompareToolForm { Bundled, Template, Meld, Kdiff3, Kompare };

namespace ExternalTool {
// The bundled program's file name beside the client's program file.
QString BundledToolName();
// The name the "Compare Tool" option may end in to select the bundled program's command line.
QString BundledToolWindowsName();
// The option that names a configured tool, for messages.
QString CompareToolOptionName();
// The well-known programs looked for on PATH when no program is configured and the bundled one is
// not installed, in the order they are tried. Some of them only compare (merge false). A program of
// one of these names set in the options with its argument field empty gets its own arguments too.
QStringList StandInNames(bool merge);
// The label of the argument field a configured program needs for a merge or a comparison, as the
// External Programs page shows it.
QString ArgumentsFieldName(bool merge);
// What the user is told about a configured program that would get no arguments: its field is empty
// and the client does not know the program by name.
QString MissingArgumentsText(const QString& program, bool merge);
// What the user is told when no program is configured and none is installed.
QString MissingToolText(bool merge);
// What the user is told about a program that is not there: MissingToolText when none is configured,
// else which configured program is missing and where it is set.
QString UnusableToolText(const QString& toolOption, const QString& program, bool merge);
} // namespace ExternalTool

// True when the "Compare Tool" text selects the bundled program's command line: empty (after trimming),
// or ending in the bundled program's name (either form, without regard to case).
bool IsBundledCompareTool(const QString& toolOption);

// The form of the command line for program, chosen from the "Compare Tool" text it came from.
CompareToolForm CompareToolFormOf(const QString& toolOption, const QString& program);

// The form program is run in for a merge or a comparison with these options: as CompareToolFormOf,
// except that a configured program whose argument field ("Merge Three File Arguments" or "Diff File
// Arguments") is empty gets its own arguments when its file name is one of StandInNames(merge), and
// none otherwise: such a program would start on no files.
std::optional<CompareToolForm> UsableToolForm(
    const CClientOptions& options, const QString& program, bool merge);

// The program to run for a merge: the "Compare Tool" option when it is set, else the bundled program
// beside the client's program file when it is installed, else the first stand-in found on PATH. With
// none of them, the bundled program's path, which does not exist.
QString GetMergeToolPath(const CClientOptions& options);
// The same with the options loaded from the user's settings.
QString GetMergeToolPath();
// The program to run for a comparison: as for a merge, with the stand-ins that only compare too.
QString GetCompareToolPath(const CClientOptions& options);
// The first stand-in found on PATH, or empty when none is.
QString FindStandInTool(bool merge);
// The program that runs while the "Compare Tool" option is empty (the bundled program when it is
// installed, else the first stand-in), or empty when there is none; for the options page.
QString InstalledDefaultTool(bool merge);

// The arguments of a three-way merge into resultFile. baseLabel names the common version where the
// program shows a label for it (empty: the program's usual one).
QStringList BuildMergeToolArguments(CompareToolForm form, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& baseFile, const QString& theirsFile,
    const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel, const QString& baseLabel = QString());

// The arguments of a comparison of two files, or of two folders when folders is true.
QStringList BuildDiffToolArguments(CompareToolForm form, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& firstPath, const QString& secondPath,
    const QString& firstLabel, const QString& secondLabel, bool folders);

// How a run of the tool ended.
struct CToolRunOutcome
{
    bool started = false;
    bool crashed = false; // ended by a signal
    int exitCode = 0;
    QString errorText; // why it did not start or did not end normally
};

// Starts the program with the arguments and waits, without a time limit, until it has ended. The tool
// reads nothing from the client (its input is empty); its output goes to the client's output.
CToolRunOutcome RunExternalTool(const QString& program, const QStringList& arguments);

// The comparison arguments for program, in the form UsableToolForm selects; none when it selects none.
std::optional<QStringList> DiffToolArguments(const CClientOptions& options, const QString& program,
    const QString& firstPath, const QString& secondPath, const QString& firstLabel,
    const QString& secondLabel, bool folders);

// A clear text for a tool that could not be used; names the option when none is configured.
QString DescribeToolFailure(
    const CClientOptions& options, const QString& program, const CToolRunOutcome& outcome);
