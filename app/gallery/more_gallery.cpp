// Gallery pages of what no family file shows: the name prompts of the Options sheet's File Types page
// and the file list's context menu.
#include "app/gallery/gallery_page.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "mainwindow/command_actions.h"
#include "mainwindow/file_list_menu.h"
#include "mainwindow/main_frame.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace {

bool FileTypeName(const QDir& folder, bool group, const QString& typed, const QString& name)
{
    CDialogAddFileGroup dialog(group, nullptr);
    if (auto* edit = dialog.findChild<QLineEdit*>(CKVDialog::ControlName(1010)))
        edit->setText(typed);
    return SaveGalleryPicture(dialog, folder, name);
}

// The file list's context menu over two selected files, one of them checked out by this user.
bool FileListMenu(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    CFileListMenuState state;
    state.loggedIn = true;
    state.rowCount = 6;
    state.currentProject = QStringLiteral("$/Website");
    state.selected = {{true, true}, {false, false}};
    const std::unique_ptr<QMenu> menu = BuildFileListMenu(
        state, nullptr, [](int) {},
        [&frame](int commandId) {
            QAction* action = frame.Commands().Action(commandId);
            return action != nullptr ? action->icon() : QIcon();
        });
    menu->adjustSize();
    return SaveGalleryPicture(*menu, folder, QStringLiteral("file_list_context_menu"));
}

const CGalleryPages pages {
    {QStringLiteral("file_list_context_menu"), FileListMenu},
    {QStringLiteral("file_types_add_group"),
        [](const QDir& f) {
            return FileTypeName(f, true, QStringLiteral("Web Pages"), QStringLiteral("file_types_add_group"));
        }},
    {QStringLiteral("file_types_add_type"),
        [](const QDir& f) {
            return FileTypeName(f, false, QStringLiteral("html"), QStringLiteral("file_types_add_type"));
        }},
};

} // namespace
