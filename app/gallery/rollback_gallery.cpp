// The gallery pages of rollback and of branching a version: the Rollback dialog and the Share to
// dialog in its branch form.
#include "app/gallery/gallery_page.h"
#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/rollback_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "mainwindow/project_tree_helpers.h"
#include "workspace/directory_cache.h"

namespace {

// Draws the Rollback dialog for a sample script and the Share to dialog switched to its branch
// form. Both are given callbacks that do nothing and return false, so no server command stands
// behind the pictures.
bool RollbackDialog(const QDir& folder)
{
    CDialogRollback dialog(
        QStringLiteral("$/Website/Scripts/menu.js"), 7, [](const QString&) { return false; }, nullptr);
    // Found by type and not by name, so this relies on the comment box meant here being the first
    // CCommentBox findChild reaches.
    dialog.findChild<CCommentBox*>()->setPlainText(
        QStringLiteral("Version 8 broke the drop-down menu in older browsers."));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("rollback_dialog"));
}

bool BranchVersionDialog(const QDir& folder)
{
    // A cache filled by hand stands in for a session's, and is declared first so that it outlives
    // the dialog reading its tree.
    CDirectoryCache cache;
    for (const char* name : {"Website", "Releases", "Docs"})
        cache.AddProject(QStringLiteral("$/"), QString::fromUtf8(name));
    CShareToRequest request;
    request.currentProject = QStringLiteral("$/Releases");
    request.files = true;
    request.branchForm = true;
    CDialogShareTo dialog(
        CProjectTreeSource::OfCache(cache), request, [](const CShareToChoice&) { return false; }, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("branch_version_dialog"));
}

const CGalleryPages pages {
    {QStringLiteral("rollback_dialog"), RollbackDialog},
    {QStringLiteral("branch_version_dialog"), BranchVersionDialog},
};

} // namespace
