/*
 * Wires a toolbar toggle to a stored client option. Nothing is cached here: the press handler and
 * the state callback each load the options anew, so the store is the one source of the button's
 * checked state.
 */
#include "commands/delta_transfer_command.h"

#include "mainwindow/main_frame.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"

void CDeltaTransferCommand::Install()
{
    m_frame.SetCommandHandler(
        CommandId::DeltaTransfer, [this] { Toggle(); },
        [this] {
            CCommandUpdater::CommandState state;
            state.enabled = m_frame.IsLoggedIn();
            state.checked = OptionOn();
            return state;
        });
}

void CDeltaTransferCommand::Toggle()
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    // Any non-zero value counts as on, so a stored 2 turns to 0 and not to 1.
    options.SetDeltaTransfer(options.GetDeltaTransfer() != 0 ? 0 : 1);
    // A failed save leaves the button as the stored option says at the next update.
    options.Save(status);
    if (QAction* button = m_frame.CommandAction(CommandId::DeltaTransfer))
        button->setChecked(OptionOn());
}

bool CDeltaTransferCommand::OptionOn() const
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    return options.GetDeltaTransfer() != 0;
}
