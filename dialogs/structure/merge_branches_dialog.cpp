/*
 * Shows the branches of a file as a tree and lets the user merge one or look at its links. The
 * model's rows are inserted as tree nodes, and each node carries its row number, which is the key
 * for everything else: the buttons' state, the merge action and the links action all work from
 * SelectedRow. The model is the dialog's own copy and does not change while it is open, so row
 * numbers stay valid throughout.
 */
#include "dialogs/structure/merge_branches_dialog.h"

#include "dialogs/history/links_dialog.h"
#include "dialogs/kit/resource_icons.h"
#include "mainwindow/version_change_tree.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace {
// Every branch shows the project picture.
constexpr int BranchIconId = 185;
} // namespace

CDialogMergeBranches::CDialogMergeBranches(CMergeBranchesModel model, std::function<bool(int row)> merge,
    std::function<bool(int row, CShareLinkArray& links)> links, QWidget* parent)
    : CKVDialog(TemplateId, QSize(316, 141), parent)
    , m_model(std::move(model))
    , m_merge(std::move(merge))
    , m_links(std::move(links))
{
    setWindowTitle(QStringLiteral("Merge Branches"));
    auto* label = Add<QLabel>(0, 7, 7, 240, 8, QStringLiteral("Projects with independent branches:"));
    m_tree = Add<QTreeWidget>(1031, 7, 18, 245, 116);
    m_tree->setHeaderHidden(true);
    label->setBuddy(m_tree);
    m_mergeButton = MakeButton(1303, QStringLiteral("&Merge"));
    auto* close = MakeButton(1184, QStringLiteral("Close"));
    m_linksButton = MakeButton(1304, QStringLiteral("&Links"));
    auto* help = MakeButton(1048, QStringLiteral("Help"));
    Place(m_mergeButton, 259, 18, 50, 14);
    Place(close, 259, 35, 50, 14);
    Place(m_linksButton, 259, 52, 50, 14);
    Place(help, 259, 120, 50, 14);
    connect(m_mergeButton, &QPushButton::clicked, this, &CDialogMergeBranches::MergeSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_linksButton, &QPushButton::clicked, this, &CDialogMergeBranches::ShowLinksOfSelected);
    connect(help, &QPushButton::clicked, this, &CDialogMergeBranches::RequestHelp);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CDialogMergeBranches::UpdateButtons);
    // Filling comes after the buttons exist and the signal is connected, because selecting the
    // root calls UpdateButtons, which uses both button pointers.
    FillTree();
    // Needed for an empty tree: no item becomes current there, so no signal would set the buttons.
    UpdateButtons();
}

int CDialogMergeBranches::SelectedRow() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // The row number is read from the node's user data, not from its position, since nodes are
    // nested and positions repeat under each parent.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

void CDialogMergeBranches::SelectRow(int row)
{
    // The iterator visits nodes at every depth. A row that no node carries leaves the selection as
    // it was.
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == row)
            m_tree->setCurrentItem(*it);
}

void CDialogMergeBranches::FillTree()
{
    QTreeWidgetItem* root
        = VersionChangeTree::Insert(m_model.rows, m_tree, ResourceIcons::Icon(BranchIconId));
    if (root == nullptr)
        return;
    m_tree->expandAll();
    m_tree->setCurrentItem(root);
}

void CDialogMergeBranches::UpdateButtons()
{
    // With nothing selected the row is -1, and the model checks are asked about that value too.
    const int row = SelectedRow();
    m_mergeButton->setEnabled(MergeBranchTree::CanMerge(m_model, row));
    m_linksButton->setEnabled(MergeBranchTree::CanShowLinks(m_model, row));
}

void CDialogMergeBranches::MergeSelected()
{
    const int row = SelectedRow();
    // The order matters: the row is checked first, then that an action was given, and only then
    // does the merge run. A failed merge leaves the tree and selection as they are.
    if (MergeBranchTree::CanMerge(m_model, row) && m_merge && m_merge(row))
        accept();
}

void CDialogMergeBranches::ShowLinksOfSelected()
{
    const int row = SelectedRow();
    CShareLinkArray links;
    // The links are fetched only for a permitted row; a failed fetch opens no window.
    if (!MergeBranchTree::CanShowLinks(m_model, row) || !m_links || !m_links(row, links))
        return;
    // Indexing relies on CanShowLinks having passed above, as a row of -1 cast to size_t would
    // become a huge index.
    CDialogLinks dialog(m_model.rows[static_cast<size_t>(row)].projectPath, links, this);
    dialog.exec();
}

void CMergeBranchesDialogRunner::Run(const CMergeBranchesModel& model,
    const std::function<bool(int row)>& merge,
    const std::function<bool(int row, CShareLinkArray& links)>& links, QWidget* parent)
{
    // The dialog takes copies of the model and both actions. The result of exec is not needed,
    // since a merge has already run through the action by the time the dialog closes.
    CDialogMergeBranches dialog(model, merge, links, parent);
    dialog.exec();
}
