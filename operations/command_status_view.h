#pragma once

#include "operations/status_line.h"

#include <QString>

#include <functional>
#include <memory>

class CProgressRunner;
class QObject;

// The Command Status window as the progress runner sees it: shown modally while an operation runs,
// fed by the runner's output pump, closed only when the operation has ended. The dialogs layer
// implements it; tests fake it. Every call comes on the user-interface thread.
class ICommandStatusView
{
public:
    virtual ~ICommandStatusView() = default;
    // The window is visible, so the pump may feed it and questions may be shown over it.
    virtual bool IsShown() const = 0;
    // The parent of the operation's question dialogs.
    virtual QObject* PromptParent() = 0;
    // The latest status line, in place of the previous one; error lines look the same here. The pump
    // shows only the newest line of each pass: the window never shows the ones before it.
    virtual void ShowStatusLine(const QString& text, int kind) = 0;
    // Above 0: the bar is shown at that value; 0 hides it.
    virtual void ShowProgress(int percent) = 0;
    // The operation has ended: the window may close now, and does.
    virtual void CommandDone() = 0;
    // Shows the window and returns once it has closed after CommandDone.
    virtual void RunModal() = 0;
};

// Makes the window of one operation; its Cancel reaches the runner's session.
using CommandStatusViewFactory = std::function<std::unique_ptr<ICommandStatusView>(CProgressRunner& runner)>;

// The Output pane of the main window. Kind 0 is an error line: red, and the pane is brought up.
class IOutputWindow
{
public:
    virtual ~IOutputWindow() = default;
    virtual void WriteOutput(const QString& text, int kind) = 0;
    // The lines an operation posted since the last pump pass, oldest first, as if written one by one.
    // A pane that can show a batch at once overrides this: the pump hands over one batch per pass.
    virtual void WriteOutputLines(const CStatusLineArray& lines)
    {
        for (const CStatusLine& line : lines)
            WriteOutput(line.text, line.kind);
    }
};
