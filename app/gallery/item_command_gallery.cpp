// The gallery pages of the item commands' option dialogs: Get Latest Version, Check Out, Check In and
// Undo Check Out.
#include "app/gallery/gallery_page.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "foundation/shared_records.h"
#include "workspace/directory_cache.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Takes two pictures of one dialog, first as it opens and then with its options unfolded; the
// second is not tried if the first cannot be saved.
bool GetDialog(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CGetDialogValues values;
    values.mode = 2;
    values.itemPath = QStringLiteral("$/Website/Images");
    values.defaultFolder = QStringLiteral("/home/alice/site/images");
    values.recursive = 1;
    values.replaceWritable = 1;
    values.setFileTime = 2;
    CDialogGet dialog(values, {&profile.Hive(), &secrets, nullptr}, nullptr);
    if (!SaveGalleryPicture(dialog, folder, QStringLiteral("get_dialog_collapsed")))
        return false;
    // click() emits its signal at once, so the dialog has changed before the next picture. The
    // button is found by the name ControlName gives for id 4; findChild returns null for an
    // unknown name, so the dialog must have such a button.
    dialog.findChild<QPushButton*>(CKVDialog::ControlName(4))->click();
    return SaveGalleryPicture(dialog, folder, QStringLiteral("get_dialog"));
}

// Works like GetDialog. The file is named apart from itemPath, which holds its project.
bool CheckOutDialog(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CCheckOutDialogValues values;
    values.mode = 0;
    values.itemPath = QStringLiteral("$/Website/Images");
    values.defaultFolder = QStringLiteral("/home/alice/site/images");
    values.fileName = QStringLiteral("logo.png");
    values.replaceWritable = 1;
    values.exclusiveLock = 1;
    CDialogCheckOut dialog(values, {&profile.Hive(), &secrets, nullptr}, nullptr);
    if (!SaveGalleryPicture(dialog, folder, QStringLiteral("check_out_dialog_collapsed")))
        return false;
    dialog.findChild<QPushButton*>(CKVDialog::ControlName(4))->click();
    return SaveGalleryPicture(dialog, folder, QStringLiteral("check_out_dialog"));
}

bool CheckInDialog(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CDirectoryCache cache;
    // The cache is filled from the outside in: the project, its working folder and then the record
    // of the file in it.
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Website"));
    cache.SetWorkingFolder(QStringLiteral("$/Website"), QStringLiteral("/home/alice/site"));
    CCachedFileInfo record;
    record.name = QStringLiteral("index.html");
    record.itemId = 7;
    // User and machine are the same as in services.holder below, and the folder is the project's
    // working folder, so the file is checked out by the very user the dialog runs for. Change them
    // together.
    record.SetCheckOutUsers(QStringLiteral("alice"));
    record.SetCheckOutMachine(QStringLiteral("ALICE-PC"));
    record.SetCheckOutFolder(QStringLiteral("/home/alice/site"));
    cache.SetFileRecord(QStringLiteral("$/Website"), record.name, record);
    CCheckInDialogServices services;
    services.items = {&profile.Hive(), &secrets, nullptr};
    services.cache = &cache;
    services.holder = {QStringLiteral("alice"), QStringLiteral("ALICE-PC")};
    services.presets = {{QStringLiteral("Fix"), QStringLiteral("Fixed a defect.")},
        {QStringLiteral("Feature"), QStringLiteral("Added a feature.")}};
    // Reports the working folder as settled, so nothing is asked while the picture is taken.
    services.ensureWorkingFolder = [](const QString&) { return true; };
    CCheckInDialogValues values;
    values.mode = 0;
    values.itemPath = QStringLiteral("$/Website");
    values.itemNames = {QStringLiteral("index.html")};
    values.keepCheckedOut = 1;
    // The services are moved from and not to be used after this; the cache they point to is a
    // local declared earlier and outlives the dialog.
    CDialogCheckIn dialog(values, std::move(services), nullptr);
    dialog.findChild<QPlainTextEdit*>(CKVDialog::ControlName(1157))
        ->setPlainText(QStringLiteral("Moved the navigation bar to the left."));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("check_in_dialog"));
}

bool UndoCheckOutDialog(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CUndoCheckOutDialogValues values;
    values.mode = 2;
    values.itemPath = QStringLiteral("$/Website");
    values.recursive = 1;
    CDialogUndoCheckout dialog(values, {&profile.Hive(), &secrets, nullptr}, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("undo_check_out_dialog"));
}

// The names here select pages on the command line; get_dialog and check_out_dialog each also write
// a picture ending in _collapsed.
const CGalleryPages pages {
    {QStringLiteral("get_dialog"), GetDialog},
    {QStringLiteral("check_out_dialog"), CheckOutDialog},
    {QStringLiteral("check_in_dialog"), CheckInDialog},
    {QStringLiteral("undo_check_out_dialog"), UndoCheckOutDialog},
};

} // namespace
