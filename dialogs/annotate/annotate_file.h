#pragma once

#include "dialogs/annotate/annotate_data.h"

#include <QString>

#include <cstdint>

class CProgressRunner;
class IOutputWindow;
class QWidget;

// The Annotate road of one file: asks the server whether the file is text, reads its history, fetches
// every version from 1 up to the one asked for (0: the latest) in one get into a private temporary
// folder, has the annotate engine credit each line to a version, and shows the Annotate window. The
// fetched files are gone before the window opens, on every path. Each server step is one operation
// through the progress runner; failures are reported in the Output pane. User-interface thread only.
class CAnnotateFile
{
public:
    // output may be null.
    CAnnotateFile(CProgressRunner& runner, IOutputWindow* output)
        : m_runner(runner)
        , m_output(output)
    { }

    // The whole road; true when the window was shown.
    bool Run(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent);
    // Everything but the window: the window's data, or false when a step failed.
    bool Prepare(const QString& path, uint64_t itemId, uint64_t version, CAnnotateData& data);

private:
    void Write(const QString& text, int kind);
    bool Fail(const QString& reason);

    CProgressRunner& m_runner;
    IOutputWindow* m_output;
};
