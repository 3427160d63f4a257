#pragma once

#include <QString>

class CMainFrame;

// Export File List: asks where to save (default name "FileList", CSV unless another extension is
// given) and writes the file list's shown rows there, as CSV when the extension is csv (any case),
// else as tab-separated text; a failure is shown in an error box. Enabled by the frame's logged-in
// rule. User-interface thread; the frame must outlive the object.
class CExportFileListCommand
{
public:
    explicit CExportFileListCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

    // The path to write and whether it is CSV: a name without an extension gets ".csv".
    static QString PathWithExtension(const QString& chosen, bool& csv);

private:
    void Export();

    CMainFrame& m_frame;
};
