#pragma once

#include "dialogs/prompts/operation_prompt_dialogs.h"

#include <QString>

class CMainFrame;

// The frame-level commands that open, switch and show a session: Login (the whole login road from
// Connect to Server through the password-age prompts and Repositories to the session start), Select
// Repository, Change Password, About, Refresh and Import Blowfish User Key. They live with the dialogs
// because they open them; the program registers them on its frame once (Install).
//
// Install also makes the prompt dialogs the session's answers to the questions of running operations.
//
// User-interface thread only. The object must outlive the frame's use of its handlers; the owner
// removes the prompter (CInteractiveSession::SetPrompter(nullptr)) before it goes.
class CLoginCommands
{
public:
    explicit CLoginCommands(CMainFrame& frame);
    ~CLoginCommands();
    CLoginCommands(const CLoginCommands&) = delete;
    CLoginCommands& operator=(const CLoginCommands&) = delete;

    // Registers the handlers and the prompter on the frame.
    void Install();

    void OnLogin();
    void OnSelectRepository();
    void OnChangePassword();
    void OnAbout();
    void OnRefresh();
    void OnImportBlowfishUserKey();
    // Enter in the location bar: goes to the typed project when the server knows it.
    void GoToServerPath(const QString& typed);
    // Brings the main window in line with the logged-in flag.
    void StartSession();

    // What the Connect dialog and the Output pane say when a demanded password change was cancelled.
    static QString PasswordNotChangedText();

private:
    enum class LoginEnd {
        Done,
        PasswordChangeRefused,
    };
    // One pass of the login road, with status shown in the Connect dialog as it opens.
    LoginEnd RunLogin(const QString& status);
    // The password-age prompts after a login; false when a required change did not happen.
    bool HandlePasswordAge();
    bool RunChangePassword();
    bool RunRepositories();
    bool ResolveTempFolder(QString& folder);
    // The file list takes the sort saved when the program last closed.
    void ApplySavedFileListSort();

    CMainFrame& m_frame;
    COperationPromptDialogs m_prompts;
};
