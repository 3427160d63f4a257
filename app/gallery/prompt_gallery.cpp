// The gallery pages of the questions a running operation asks.
#include "app/gallery/gallery_page.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/prompts/handling_merge_dialog.h"
#include "dialogs/prompts/yes_no_all_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/qt_ui_services.h"

#include <QDir>
#include <QMessageBox>

namespace {

// Draws the questions an operation can put to the user, each with a sample message and without
// running the operation. The five dialog classes go through the Render template, while the two
// message boxes are made by CQtMessageService and so get the form it gives them. This text is
// shared by HandlingMerge and ReplaceLocalFile, so a change to it alters both pictures.
const QString kModifiedCopy = QStringLiteral(
    "Your working folder contains a writable and modified copy of /home/alice/site/images/logo.png.");

// Works for a dialog class that can be built from a null parent, has SetMessage and is accepted by
// SaveGalleryPicture; another class fails to compile. The message is set before the picture is
// taken, so the dialog is drawn with its final text.
template<class Dialog> bool Render(const QDir& folder, const QString& name, const QString& message)
{
    Dialog dialog(nullptr);
    dialog.SetMessage(message);
    return SaveGalleryPicture(dialog, folder, name);
}

bool UnchangedFile(const QDir& folder)
{
    // The \n splits the message into a statement and a question; UndoChangedFile uses \r\n for the
    // same split, so both kinds of line break appear in the gallery.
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

// The question after a merge program whose result leaves lines of both sides out.
bool MergeCompleted(const QDir& folder)
{
    // Adjacent literals are joined without a break, so only the three \n start new lines: "Opening
    // hours: " and "Monday" end up in one sentence. The long lines, the quoted tags and the
    // unbroken file name make this a demanding case for wrapping and for showing markup. With
    // YesNo, DefaultButton2 makes No the default.
    const auto box = CQtMessageService::MakeMessageBox(nullptr, QString(),
        QStringLiteral(
            "The merge result of /home/alice/site/index.html is the version the merge program started from: "
            "neither side's changes are in it.\n"
            "The merge result leaves out 3 lines of the server's version 7 (from line 12: \"<p>Opening "
            "hours: "
            "Monday to Friday, 9:00 to 17:30; Saturday, 10:00 to 14:00; closed on Sundays and public "
            "holi...\", \"<p>Closed on 24 December.</p>\", \"</div>\") and adds 1 line it does not hold "
            "(line 12 of the result: \"<p>Opening hours: see below.</p>\").\n"
            "The merge result leaves out 1 line of your copy (line 40: \"<a href=\"/downloads/brochure-2024-"
            "spring-edition-final-v3.pdf\">Brochure</a>\") and adds none.\n"
            "Was the merge completed?"),
        MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2);
    return SaveGalleryPicture(*box, folder, QStringLiteral("prompt_merge_completed"));
}

// Delete's second question: a short text in a box that must still show its caption whole.
bool DeleteQuestion(const QDir& folder)
{
    const auto box
        = CQtMessageService::MakeMessageBox(nullptr, QString(), QStringLiteral("Delete all specified items?"),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2);
    // Saved with the title bar, unlike the other pages here, because the caption is part of what
    // this picture has to show. A short question gives the box little width of its own.
    return SaveGalleryPictureWithTitleBar(*box, folder, QStringLiteral("prompt_delete_question"));
}

// The key repeats the picture name used inside the function, so renaming a page means changing
// both places.
const CGalleryPages pages {
    {QStringLiteral("prompt_merge_completed"), MergeCompleted},
    {QStringLiteral("prompt_delete_question"), DeleteQuestion},
    {QStringLiteral("prompt_yes_no_all"), UnchangedFile},
    {QStringLiteral("prompt_yes_no_all_ex"), CheckOutLocation},
    {QStringLiteral("prompt_handling_merge"), HandlingMerge},
    {QStringLiteral("prompt_replace_local_file"), ReplaceLocalFile},
    {QStringLiteral("prompt_undo_changed_file"), UndoChangedFile},
};

} // namespace
