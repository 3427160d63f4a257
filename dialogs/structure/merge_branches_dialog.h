#pragma once

#include "commands/merge_branches_worker.h"
#include "dialogs/kit/kv_dialog.h"

#include <functional>

class QPushButton;
class QTreeWidget;

// Merge Branches: the branch tree of one file, "Projects with independent branches". Merge hands the
// selected branch to the merge action and closes with OK when it succeeded (else it stays open);
// Links shows the projects sharing the selected branch's file. Merge is offered for a branch that is
// neither deleted nor the file's own; Links for any branch not deleted. User-interface thread.
class CDialogMergeBranches : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 271;

    CDialogMergeBranches(CMergeBranchesModel model, std::function<bool(int row)> merge,
        std::function<bool(int row, CShareLinkArray& links)> links, QWidget* parent);

    // The row of the selected node (-1: none).
    int SelectedRow() const;
    // Selects the node of the row (tests and the gallery).
    void SelectRow(int row);

private:
    void FillTree();
    void UpdateButtons();
    void MergeSelected();
    void ShowLinksOfSelected();

    CMergeBranchesModel m_model;
    std::function<bool(int)> m_merge;
    std::function<bool(int, CShareLinkArray&)> m_links;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_mergeButton = nullptr;
    QPushButton* m_linksButton = nullptr;
};

// Runs the dialog for the Merge Branches command.
class CMergeBranchesDialogRunner : public IMergeBranchesDialog
{
public:
    void Run(const CMergeBranchesModel& model, const std::function<bool(int row)>& merge,
        const std::function<bool(int row, CShareLinkArray& links)>& links, QWidget* parent) override;
};
