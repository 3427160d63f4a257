/*
 * Runs the Options command from loading to applying. OnOptions loads the options into a local
 * object, lets the sheet edit a COptionValues made from them, and after OK writes the record back
 * and saves. HandToSession then brings the running session and the frame in line. When a proxy is
 * set, its password is requested before the sheet opens and may arrive through a callback while
 * the user is editing.
 */
#include "dialogs/options/options_command.h"

#include "dialogs/login/keyring_notice.h"
#include "dialogs/options/option_page_proxy.h"
#include "dialogs/options/option_property_sheet.h"
#include "dialogs/options/option_values.h"
#include "dialogs/options/scc_provider_registration.h"
#include "foundation/global_functions.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"

#include <QAction>
#include <QPointer>

COptionsCommand::COptionsCommand(CMainFrame& frame, CRegistryStore& machine)
    : m_frame(frame)
    , m_machine(machine)
{ }

COptionsCommand::COptionsCommand(CMainFrame& frame)
    : COptionsCommand(frame, CRegistryStore::LocalMachine())
{ }

void COptionsCommand::Install()
{
    // The handler captures this, so the command object must live for as long as the frame can call
    // it.
    m_frame.SetCommandHandler(CommandId::Options, [this] { OnOptions(); });
}

void COptionsCommand::OnOptions()
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    std::vector<CFileListColumn> table;
    options.GetFileListColumns(table);
    COptionValues values = ReadOptionValues(options, table);
    CSccProviderRegistration registration(m_machine);
    const bool wasProvider = registration.IsThisClient();
    // The state before the sheet is kept in wasProvider, because Apply takes both the old and the
    // new choice.
    values.general.makeDefaultProvider = wasProvider ? 1 : 0;

    const COptionPageContext context {m_frame.Services().fileDialogs, m_frame.GetTempFolder()};
    COptionPropertySheet sheet(values, context, &m_frame);
    if (values.proxy.type != ClientOption::NoProxy) {
        // The keyring may wait for the user to unlock it: the password arrives while the sheet shows.
        QPointer<COptionPageProxy> page = sheet.ProxyPage();
        // Copied now because the user may pick another type before the password arrives, and the
        // page is told which type it was requested for.
        const int type = values.proxy.type;
        options.ReadProxyPasswordAsync(
            &sheet, [this, page, type](const QString& password, const QString& message) {
                ReportKeyringProblem(m_frame, message);
                if (page)
                    page->PasswordArrived(type, password);
            });
    }
    // Leaving here drops the record: options, registration and session stay untouched.
    if (sheet.exec() != QDialog::Accepted)
        return;

    WriteOptionValues(values, options);
    registration.Apply(wasProvider, values.general.makeDefaultProvider != 0);
    const bool columnsChanged = values.columns.AnyChanged();
    if (columnsChanged) {
        options.SetFileListColumns(ApplyColumnChoice(values.columns, table));
        options.Save(status);
    }
    options.Save(status);
    ReportKeyringProblem(m_frame, options.GetKeyringMessage());
    // The file list builds its header from the stored column table and the saved widths.
    if (columnsChanged && m_frame.GetListFormView() != nullptr)
        m_frame.GetListFormView()->Refill();
    // Runs before OnOptionsChanged, so the session and the frame's temp folder already hold the
    // new values when that call is made.
    HandToSession(values);
    m_frame.OnOptionsChanged();
}

void COptionsCommand::HandToSession(const COptionValues& values)
{
    CInteractiveSession& session = m_frame.GetSession();
    const QString folder = values.general.tempFolder.trimmed();
    if (!folder.isEmpty()) {
        session.SetTempFolder(folder);
        m_frame.SetTempFolder(folder);
    } else {
        QString chosen;
        int configured = 0;
        CGlobalFunctions::GetTempFolder(QString(), chosen, configured);
        // The frame takes the result even when it is empty, whereas the session keeps its earlier
        // folder in that case.
        m_frame.SetTempFolder(chosen);
        if (!chosen.isEmpty())
            session.SetTempFolder(chosen);
    }
    session.SetConnectionType(values.general.connectionType);
    session.SetDeltaTransfer(true, values.general.deltaTransfer != 0);
    session.SetCheckSocketValid(values.general.checkSocket != 0);
    // Brings the checkable action in step with the sheet. QAction::setChecked emits toggled but
    // not triggered, so this does not count as the user choosing the command.
    if (QAction* delta = m_frame.CommandAction(CommandId::DeltaTransfer))
        delta->setChecked(values.general.deltaTransfer != 0);
}
