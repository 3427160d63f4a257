// The gallery pages of the structure commands' dialogs: Rename, New Name, Move to, Share to, Branch, View
// or Edit and Merge Branches.
#include "app/gallery/gallery_page.h"
#include "dialogs/items/view_edit_dialog.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/merge_branches_dialog.h"
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/structure/new_name_dialog.h"
#include "dialogs/structure/rename_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "mainwindow/project_tree_helpers.h"
#include "workspace/directory_cache.h"

namespace {

// Draws the dialogs that rename, move, share, branch, view or merge items, each on sample data
// with callbacks that do nothing and return false, or with none. This function fills a small
// project tree that MoveToDialog and ShareToDialog both show, so the paths they start from have to
// exist in it. The merge page builds its own set of linked rows instead.
void FillSampleTree(CDirectoryCache& cache)
{
    // The projects below the root go in first, so that $/Website is there when its children are
    // added.
    for (const char* name : {"Website", "Tools", "Docs"})
        cache.AddProject(QStringLiteral("$/"), QString::fromUtf8(name));
    for (const char* name : {"Images", "Scripts", "Styles"})
        cache.AddProject(QStringLiteral("$/Website"), QString::fromUtf8(name));
}

bool RenameDialog(const QDir& folder)
{
    CDialogRename dialog(
        QStringLiteral("index.html"), [](const QString&) { return false; }, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("rename_dialog"));
}

bool NewNameDialog(const QDir& folder)
{
    CDialogNewName dialog(QStringLiteral("$/Website/Images"), nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("new_name_dialog"));
}

bool MoveToDialog(const QDir& folder)
{
    // Declared before the dialog so that the cache outlives the tree source made from it.
    CDirectoryCache cache;
    FillSampleTree(cache);
    CDialogMoveTo dialog(
        CProjectTreeSource::OfCache(cache), false, QStringLiteral("$/Website/Scripts"),
        [](const QString&, const QString&) { return false; }, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("move_to_dialog"));
}

bool ShareToDialog(const QDir& folder)
{
    CDirectoryCache cache;
    FillSampleTree(cache);
    CShareToRequest request;
    request.currentProject = QStringLiteral("$/Website/Images");
    // Only the project and recursion are set; files and branchForm keep their defaults, unlike in
    // the branch form of the same dialog.
    request.recursive = 1;
    CDialogShareTo dialog(
        CProjectTreeSource::OfCache(cache), request, [](const CShareToChoice&) { return false; }, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("share_to_dialog"));
}

bool BranchDialog(const QDir& folder)
{
    CDialogBranch dialog(
        true, 1, [](const QString&, int) { return false; }, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("branch_dialog"));
}

bool ViewEditDialog(const QDir& folder)
{
    CViewEditChoice choice;
    choice.itemPath = QStringLiteral("$/Website/index.html");
    choice.program = QStringLiteral("/usr/bin/gedit");
    // %FILE% is passed on as literal text; nothing here starts the program or replaces the
    // placeholder.
    choice.arguments = QStringLiteral("--new-window %FILE%");
    CDialogViewEditFile dialog(choice, nullptr, nullptr, nullptr, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("view_edit_dialog"));
}

// The last two arguments link rows by their zero-based index in the array, with 0 for no link,
// since row 0 is the root and is nobody's child or sibling.
CBranchLink SampleBranch(const char* path, uint64_t id, uint64_t from, uint64_t to, int child, int sibling)
{
    CBranchLink row;
    row.projectPath = QString::fromUtf8(path);
    row.value1 = id;
    row.value2 = from;
    row.value3 = to;
    row.number1 = child;
    row.number2 = sibling;
    return row;
}

bool MergeBranchesDialog(const QDir& folder)
{
    // The links form a tree. Row 0, Website, has child 1, Release 1.0, whose child is row 3,
    // Hotfix, and whose sibling is row 2, Release 2.0; that one's sibling is row 4, Old. Inserting
    // or reordering rows means renumbering these links.
    CBranchLinkArray rows {SampleBranch("$/Website/index.html", 10, 1, 14, 1, 0),
        SampleBranch("$/Release 1.0/index.html", 11, 6, 9, 3, 2),
        SampleBranch("$/Release 2.0/index.html", 12, 11, 13, 0, 4),
        SampleBranch("$/Release 1.0/Hotfix/index.html", 13, 8, 8, 0, 0),
        SampleBranch("$/Old/index.html", 14, 3, 5, 0, 0)};
    // Set before the model is made from the rows; only the $/Old row carries the flag.
    rows[4].flag = 1;
    // The id 10 and the project $/Website both name row 0, so they have to change together with
    // it.
    const CMergeBranchesModel model
        = MergeBranchTree::MakeModel(QStringLiteral("index.html"), 10, QStringLiteral("$/Website"), rows);
    CDialogMergeBranches dialog(
        model, [](int) { return false; }, [](int, CShareLinkArray&) { return false; }, nullptr);
    dialog.SelectRow(2);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("merge_branches_dialog"));
}

const CGalleryPages pages {
    {QStringLiteral("rename_dialog"), RenameDialog},
    {QStringLiteral("new_name_dialog"), NewNameDialog},
    {QStringLiteral("move_to_dialog"), MoveToDialog},
    {QStringLiteral("share_to_dialog"), ShareToDialog},
    {QStringLiteral("branch_dialog"), BranchDialog},
    {QStringLiteral("view_edit_dialog"), ViewEditDialog},
    {QStringLiteral("merge_branches_dialog"), MergeBranchesDialog},
};

} // namespace
