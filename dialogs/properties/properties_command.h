#pragma once

#include <QString>

class CMainFrame;
class CProgressRunner;
class QWidget;

// Properties of one item. The file sheet reads the file's data (request 18) and, after OK, changes
// its type (request 82) only when the choice differs from the type it had. The project sheet reads
// the project's data (request 19) and, after OK, cloaks or uncloaks it for this user when the box
// really changed (saving the directory cache at once) and selects it again in the tree. An item the
// directory cache does not know gives the red Output line "File or project not found." and no
// request. Every request goes through the runner; user-interface thread only.
//
// The item routing calls these with the selected item. ShowFileProperties returns true when the
// sheet was shown and ended with OK.
bool ShowFileProperties(CMainFrame& frame, CProgressRunner& runner, const QString& filePath, QWidget* parent);

struct CProjectPropertiesResult
{
    bool accepted = false;
    // A recover succeeded while the sheet was open (whichever way it closed).
    bool recovered = false;
};
// applyCloak: the main window applies a cloak change after OK; the project difference window does
// not.
CProjectPropertiesResult ShowProjectProperties(CMainFrame& frame, CProgressRunner& runner,
    const QString& projectPath, QWidget* parent, bool applyCloak = true);

// The main window's Properties command: the first selected file when the file list is the command
// target, else the current project.
class CPropertiesCommand
{
public:
    explicit CPropertiesCommand(CMainFrame& frame)
        : m_frame(frame)
    { }
    void Install();
    void OnProperties();

private:
    CMainFrame& m_frame;
};
