/*
 * Puts real modal dialogs behind the interface through which the structure commands ask the user.
 * Two patterns recur: a question returns false on cancel and fills its output after acceptance,
 * while an action dialog receives a callback and returns nothing, because the work happens inside
 * the callback. The main frame supplies what some dialogs need, such as the project tree source,
 * the settings hive and the file dialogs.
 */
#include "dialogs/structure/structure_command_dialogs.h"

#include "dialogs/items/view_edit_dialog.h"
#include "dialogs/labels/label_dialog.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/structure/new_name_dialog.h"
#include "dialogs/structure/rename_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_helpers.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"

CStructureCommandDialogs::CStructureCommandDialogs(CMainFrame& frame)
    : m_frame(frame)
{ }

bool CStructureCommandDialogs::ConfirmDelete(
    const QStringList& items, int& destroyPermanently, QWidget* parent)
{
    CDialogDelete dialog(items, parent);
    // On cancel destroyPermanently keeps the caller's value.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    destroyPermanently = dialog.DestroyPermanently() ? 1 : 0;
    return true;
}

void CStructureCommandDialogs::Branch(
    bool project, int recursive, const std::function<bool(const QString&, int)>& branch, QWidget* parent)
{
    CDialogBranch dialog(project, recursive, branch, parent);
    dialog.exec();
}

void CStructureCommandDialogs::Rename(
    const QString& name, const std::function<bool(const QString&)>& rename, QWidget* parent)
{
    CDialogRename dialog(name, rename, parent);
    // The result of exec is not needed: the dialog accepts only after the rename action has
    // succeeded.
    dialog.exec();
}

void CStructureCommandDialogs::MoveTo(bool files, const QString& currentProject,
    const std::function<bool(const QString&, const QString&)>& move, QWidget* parent)
{
    CDialogMoveTo dialog(ProjectTreeSourceOf(m_frame), files, currentProject, move, parent);
    dialog.exec();
}

void CStructureCommandDialogs::ShareTo(
    const CShareToRequest& request, const std::function<bool(const CShareToChoice&)>& share, QWidget* parent)
{
    // The tree source is a temporary that ends with this statement. That is enough, since the
    // picker tree takes its own copy while the dialog is constructed.
    CDialogShareTo dialog(ProjectTreeSourceOf(m_frame), request, share, parent);
    dialog.exec();
}

bool CStructureCommandDialogs::AskNewName(const QString& sourcePath, QString& name, QWidget* parent)
{
    CDialogNewName dialog(sourcePath, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Read after exec has returned; the dialog object still holds the name until this function
    // ends.
    name = dialog.Name();
    return true;
}

void CStructureCommandDialogs::ShowLabelDialog(const CLabelTargetItemArray& targets, QWidget* parent)
{
    LabelItems(targets, parent);
}

void CStructureCommandDialogs::ShowLabels(const QString& path, uint64_t itemId, const CLabelRecordArray&)
{
    // The window reads the labels itself, so that its Refresh and the first fill are one road.
    OpenShowLabels(path, itemId);
}

bool CStructureCommandDialogs::AskViewOrEdit(CViewEditChoice& choice, QWidget* parent)
{
    // choice supplies the dialog's starting values and takes the result back below, once the user
    // has accepted.
    CDialogViewEditFile dialog(
        choice, &m_frame.UserHive(), &m_frame.Secrets(), m_frame.Services().fileDialogs, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice = dialog.Choice();
    return true;
}

void CStructureCommandDialogs::ShowMessage(const QString& text, bool error, QWidget* parent)
{
    // A message that is not an error is shown as a warning; there is no plain information style
    // here.
    CGlobalFunctions::ShowMessageBox(
        parent, text, error ? MessageBoxStyle::IconError : MessageBoxStyle::IconWarning, 0);
}
