/*
 * Inverts the row selection of the file list and then sets the command target from what is left
 * selected.
 */
#include "commands/invert_selection_command.h"

#include "commands/file_list_rows.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "resources/command_ids.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

void CInvertSelectionCommand::Install()
{
    m_frame.SetCommandHandler(CommandId::InvertSelection, [this] { Invert(); });
}

void CInvertSelectionCommand::Invert()
{
    IFileListPane* list = m_frame.GetListFormView();
    if (list == nullptr || list->Widget() == nullptr)
        return;
    QAbstractItemView* view = FileListRowView(*list->Widget());
    if (view == nullptr)
        return;
    QAbstractItemModel* model = view->model();
    if (model != nullptr && model->rowCount() > 0) {
        const QItemSelection all(
            model->index(0, 0), model->index(model->rowCount() - 1, model->columnCount() - 1));
        // Toggle flips each row in the full range: with rows 0 and 2 of four selected, rows 1 and
        // 3 end up selected. The row count check above keeps the range's last index from being -1.
        view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    }
    m_frame.SetCommandTarget(list->SelectedCount() > 0 ? 1 : 0);
}
