// The gallery pages of the questions a running operation asks.
#include "app/gallery/gallery_page.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/prompts/handling_merge_dialog.h"
#include "dialogs/prompts/yes_no_all_dialog.h"

#include <QDir>

namespace {

const QString kModifiedCopy = QStringLiteral(
    "Your working folder contains a writable and modified copy of /home/alice/site/images/logo.png.");

template<class Dialog> bool Render(const QDir& folder, const QString& name, const QString& message)
{
    Dialog dialog(nullptr);
    dialog.SetMessage(message);
    return SaveGalleryPicture(dialog, folder, name);
}

bool UnchangedFile(const QDir& folder)
{
    return Render<CDialogYesNoAll>(folder, QStringLiteral("prompt_yes_no_all"),
        QStringLiteral("/home/alice/site/index.html has not changed.\n"
                       "Do you want to create a new version of the file in server?"));
}

bool CheckOutLocation(const QDir& folder)
{
    return Render<CDialogYesNoAllEx>(folder, QStringLiteral("prompt_yes_no_all_ex"),
        QStringLiteral("File $/Website/index.html is already checked out by bob, continue?"));
}

bool HandlingMerge(const QDir& folder)
{
    return Render<CDialogHandlingMerge>(folder, QStringLiteral("prompt_handling_merge"), kModifiedCopy);
}

bool ReplaceLocalFile(const QDir& folder)
{
    return Render<CDialogReplaceLocalFile>(
        folder, QStringLiteral("prompt_replace_local_file"), kModifiedCopy);
}

bool UndoChangedFile(const QDir& folder)
{
    return Render<CDialogUndoCheckoutChangedFile>(folder, QStringLiteral("prompt_undo_changed_file"),
        QStringLiteral("/home/alice/site/index.html has changed.\r\nUndo check out and lose changes?"));
}

const CGalleryPages pages {
    {QStringLiteral("prompt_yes_no_all"), UnchangedFile},
    {QStringLiteral("prompt_yes_no_all_ex"), CheckOutLocation},
    {QStringLiteral("prompt_handling_merge"), HandlingMerge},
    {QStringLiteral("prompt_replace_local_file"), ReplaceLocalFile},
    {QStringLiteral("prompt_undo_changed_file"), UndoChangedFile},
};

} // namespace
