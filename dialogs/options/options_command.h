#pragma once

#include <QString>

class CMainFrame;
class CRegistryStore;
struct COptionValues;

// Tools > Options: shows the client options in the Options sheet and, when the user confirms, stores
// them, brings the source-control provider registration in line with the sheet's box, rebuilds the
// file list's columns when their choice changed, and hands the session the options it keeps (temp
// folder, connection type, delta transfer, socket check).
//
// The checks that can refuse OK run inside the sheet, which then stays open; once the sheet closed
// with OK, the apply writes everything. User-interface thread only; runs no server request.
class COptionsCommand
{
public:
    // machine: the hive of the provider registration (the program's machine hive).
    COptionsCommand(CMainFrame& frame, CRegistryStore& machine);
    explicit COptionsCommand(CMainFrame& frame);
    COptionsCommand(const COptionsCommand&) = delete;
    COptionsCommand& operator=(const COptionsCommand&) = delete;

    // Registers OnOptions as the frame's Options command.
    void Install();
    void OnOptions();

private:
    void HandToSession(const COptionValues& values);

    CMainFrame& m_frame;
    CRegistryStore& m_machine;
};
