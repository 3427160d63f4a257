#pragma once

// The program as app/main.cpp puts it together: the main window with every command installed by the
// program's own CProgramCommands, over a settings folder, a machine hive, a keyring and user-interface
// services the test hands in. A test builds it, drives it
// through the frame's commands and the dialogs' "c<id>" controls, closes it and builds it again on the
// same settings to see what a second start finds.

#include "dialogs/program/program_commands.h"
#include "dialogs/progress/command_status_dialog.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"

#include <memory>

class CWholeClient
{
public:
    CWholeClient(CRegistryStore& userHive, CRegistryStore& machineHive, CSecretStore& secrets,
        const CUiServices& services)
        : m_frame(MakeFrame(userHive, secrets, services))
        , m_commands(*m_frame, machineHive)
    {
        m_frame->ShowSessionNotStarted();
        m_frame->ShowAtStart();
    }

    // As the program ends: the window goes first, the command objects after it.
    ~CWholeClient()
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
    }

    CWholeClient(const CWholeClient&) = delete;
    CWholeClient& operator=(const CWholeClient&) = delete;

    CMainFrame& Frame() { return *m_frame; }

private:
    static std::unique_ptr<CMainFrame> MakeFrame(
        CRegistryStore& userHive, CSecretStore& secrets, const CUiServices& services)
    {
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = services;
        setup.userHive = &userHive;
        setup.secrets = &secrets;
        return std::make_unique<CMainFrame>(std::move(setup));
    }

    std::unique_ptr<CMainFrame> m_frame;
    CProgramCommands m_commands;
};
