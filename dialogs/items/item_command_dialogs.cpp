/*
 * Connects the item commands to their modal dialogs. Each Ask method builds a dialog on the stack
 * from the caller's values, runs it, and copies the values back only after OK, so Cancel leaves
 * the caller's values as they were. Check In takes more preparation: it needs the session's cache
 * and preset comments, and a callback that refers to the dialog before the dialog exists.
 */
#include "dialogs/items/item_command_dialogs.h"

#include "commands/working_folder_check.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "platform/computer_name.h"
#include "workspace/directory_cache.h"

namespace {

// Collects plain pointers to what the frame provides, which must stay valid while a dialog uses
// them.
CItemDialogServices ServicesOf(CMainFrame& frame)
{
    return {&frame.UserHive(), &frame.Secrets(), frame.Services().fileDialogs};
}

} // namespace

CItemCommandDialogs::CItemCommandDialogs(CMainFrame& frame)
    : m_frame(frame)
{ }

bool CItemCommandDialogs::AskGet(CGetDialogValues& values, QWidget* parent)
{
    CDialogGet dialog(values, ServicesOf(m_frame), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

bool CItemCommandDialogs::AskCheckOut(CCheckOutDialogValues& values, QWidget* parent)
{
    CDialogCheckOut dialog(values, ServicesOf(m_frame), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

bool CItemCommandDialogs::AskCheckIn(CCheckInDialogValues& values, QWidget* parent)
{
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    CCheckInDialogServices services;
    services.items = ServicesOf(m_frame);
    services.cache = &cache;
    services.holder = {m_frame.GetUserName(), GetLocalComputerName()};
    m_frame.GetSession().GetCommentTemplates(services.presets);
    // The services are moved into the dialog's constructor, so the callback can't yet know the
    // dialog's address. It captures this pointer by reference and sees the address once it is
    // assigned below. The pointer is declared before the dialog and so outlives it.
    CDialogCheckIn* shown = nullptr;
    services.ensureWorkingFolder = [this, &cache, &shown](const QString& project) {
        return EnsureWorkingFolder(cache, project, *this, shown);
    };
    CDialogCheckIn dialog(values, std::move(services), parent);
    shown = &dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The choices are copied before the source is resolved. When GetLocalPath then fails, the
    // method returns false although values already holds what the user entered.
    values = dialog.Values();
    // A list of items from another window has no source of its own: each file comes from its place.
    if (values.mode == 1 && values.itemPath.isEmpty())
        return true;
    // The dialog has closed but the object still exists, so its text and its callback can still be
    // used here.
    return dialog.GetLocalPath(values.localPath);
}

bool CItemCommandDialogs::AskUndoCheckOut(CUndoCheckOutDialogValues& values, QWidget* parent)
{
    CDialogUndoCheckout dialog(values, ServicesOf(m_frame), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

void CItemCommandDialogs::SetWorkingFolder(const QString& projectPath, QWidget* parent)
{
    CDialogSetWorkingFolder dialog(m_frame, projectPath, parent);
    // The result is dropped: a caller that needs to know whether a folder was set has to look it
    // up afterwards.
    dialog.exec();
}
