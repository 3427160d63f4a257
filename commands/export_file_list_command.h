#pragma once

#include <QString>

class CMainFrame;

// Export File List: asks where to save (default name "FileList"; the dialog puts ".csv" on a name
// typed without an extension before it asks about replacing a file) and writes the file list's shown
// rows there, as CSV when the extension is csv (any case), else as tab-separated text; a failure is
// shown in an error box. Enabled by the frame's logged-in rule. User-interface thread; the frame must
// outlive the object.
class CExportFileListCommand
{
public:
    explicit CExportFileListCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

    // Whether the chosen file gets the CSV form.
    static bool IsCsvPath(const QString& path);

private:
    void Export();

    CMainFrame& m_frame;
};
