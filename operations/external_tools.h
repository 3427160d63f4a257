#pragma once

#include <QString>
#include <QStringList>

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

namespace ExternalTool {
// The bundled program's file name beside the client's program file.
QString BundledToolName();
// The name the "Compare Tool" option may end in to select the bundled program's command line.
QString BundledToolWindowsName();
// The option that names a configured tool, for messages.
QString CompareToolOptionName();
} // namespace ExternalTool

// True when the "Compare Tool" text selects the bundled program's command line: empty (after trimming),
// or ending in the bundled program's name (either form, without regard to case).
bool IsBundledCompareTool(const QString& toolOption);

// The program to run: the "Compare Tool" option when it is set, else the bundled program beside the
// client's program file.
QString GetMergeToolPath(const CClientOptions& options);
// The same with the options loaded from the user's settings.
QString GetMergeToolPath();

// The arguments of a three-way merge into resultFile.
QStringList BuildMergeToolArguments(const QString& toolOption, const QString& argumentTemplate,
    const CCompareSwitches& switches, const QString& baseFile, const QString& theirsFile,
    const QString& yoursFile, const QString& resultFile, const QString& firstLabel,
    const QString& secondLabel);

// The arguments of a comparison of two files, or of two folders when folders is true.
QStringList BuildDiffToolArguments(const QString& toolOption, const QString& argumentTemplate,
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

// Builds the comparison arguments from the options and runs the program until it has ended.
CToolRunOutcome RunDiffTool(const CClientOptions& options, const QString& firstPath,
    const QString& secondPath, const QString& firstLabel, const QString& secondLabel, bool folders,
    const QString& program);

// A clear text for a tool that could not be used; names the option when none is configured.
QString DescribeToolFailure(
    const CClientOptions& options, const QString& program, const CToolRunOutcome& outcome);
