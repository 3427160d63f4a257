/*
 * Turns a question from a running operation into a modal dialog or message box and returns the
 * answer with its apply-to-all flag. Ask picks the window by the kind of question. Dialog kinds go
 * through the Run templates, which build the dialog on the stack, show it and read its result;
 * yes-or-no kinds go through AskYesNo, and the certificate question first composes its own text.
 */
#include "dialogs/prompts/operation_prompt_dialogs.h"

#include "connection/certificate_fingerprint.h"
#include "dialogs/prompts/choice_prompt_dialog.h"
#include "dialogs/prompts/handling_merge_dialog.h"
#include "dialogs/prompts/yes_no_all_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"

#include <QWidget>

namespace {

// The answer is read from the dialog after exec returns, so the dialog must still exist then; the
// overloads below keep it as a local variable around this call.
template<class Dialog> CPromptAnswer Run(Dialog& dialog, const QString& text)
{
    dialog.SetMessage(text);
    dialog.exec();
    return {dialog.Answer(), dialog.ApplyToAll() ? 1 : 0};
}

template<class Dialog> CPromptAnswer Run(const QString& text, QWidget* owner)
{
    Dialog dialog(owner);
    return Run(dialog, text);
}

// The help kind has to be set before Run, which does not return until the dialog is closed.
template<class Dialog> CPromptAnswer RunYesNoAll(QWidget* owner, int helpKind, const QString& text)
{
    Dialog dialog(owner);
    dialog.SetHelpKind(helpKind);
    return Run(dialog, text);
}

} // namespace

CPromptAnswer COperationPromptDialogs::Ask(const CPromptQuestion& question, QObject* parent)
{
    // The cast gives null when the parent is missing or is not a widget; the dialog is then built
    // without a parent. The message boxes take the uncast parent.
    QWidget* owner = qobject_cast<QWidget*>(parent);
    switch (question.kind) {
    case CPromptKind::UndoCheckOutChangedFile:
        return Run<CDialogUndoCheckoutChangedFile>(question.text, owner);
    case CPromptKind::ReplaceLocalFile:
        // Merge is offered only when the operation says it is possible; otherwise the choice is
        // between leaving and replacing the file.
        return question.mergePossible != 0 ? Run<CDialogHandlingMerge>(question.text, owner)
                                           : Run<CDialogReplaceLocalFile>(question.text, owner);
    case CPromptKind::CheckInUnchangedFile:
        return RunYesNoAll<CDialogYesNoAll>(owner, CDialogYesNoAll::UnchangedFileHelp, question.text);
    case CPromptKind::PurgeDeletedItem:
        return RunYesNoAll<CDialogYesNoAll>(owner, CDialogYesNoAll::PurgeHelp, question.text);
    case CPromptKind::CheckOutLocation:
        // The question's mode is handed on as the help kind of this dialog.
        return RunYesNoAll<CDialogYesNoAllEx>(owner, question.mode, question.text);
    case CPromptKind::TrustCertificateAuthority:
        return AskTrustCertificateAuthority(question, parent);
    case CPromptKind::AcceptTransportWithoutSsl:
        return AskYesNo(question.text, MessageBoxStyle::IconWarning, parent);
    case CPromptKind::DeleteLocalFile:
        return AskYesNo(question.text, MessageBoxStyle::IconQuestion, parent);
    case CPromptKind::MergeCompleted:
        return AskYesNo(question.text, MessageBoxStyle::IconQuestion, parent, question.yesByDefault);
    case CPromptKind::MissingProgram:
        // This is a notice, not a question: the result of the box is ignored and an empty answer
        // goes back.
        CGlobalFunctions::ShowMessageBox(parent, question.text, MessageBoxStyle::IconWarning, 0);
        return {};
    }
    // Reached only by a kind that no case above handles.
    return {};
}

CPromptAnswer COperationPromptDialogs::AskTrustCertificateAuthority(
    const CPromptQuestion& question, QObject* parent)
{
    // An empty previous fingerprint means first contact; otherwise both fingerprints are shown so
    // that the user can compare them. Passing all values in one arg call matters: a host name that
    // itself contains a marker such as %2 is not substituted again.
    const QString text = question.previousFingerprint.isEmpty()
        ? QStringLiteral("The server %1:%2 presents a certificate authority seen here for the first time.\n"
                         "SHA-256 fingerprint:\n%3\n\nTrust this authority for this server?")
              .arg(question.host, QString::number(question.port), FingerprintLines(question.fingerprint))
        : QStringLiteral("WARNING: the certificate authority of the server %1:%2 has changed.\n"
                         "Trusted so far:\n%3\nPresented now:\n%4\n\nTrust the new authority?")
              .arg(question.host, QString::number(question.port),
                  FingerprintLines(question.previousFingerprint), FingerprintLines(question.fingerprint));
    return AskYesNo(text, MessageBoxStyle::IconWarning, parent);
}

CPromptAnswer COperationPromptDialogs::AskYesNo(
    const QString& text, unsigned icon, QObject* parent, bool yesByDefault)
{
    // No is the default: Enter keeps the password, the local copy and the trust as they are, unless
    // the question says Yes loses nothing.
    const unsigned defaultButton
        = yesByDefault ? 0u : MessageBoxStyle::DefaultButton2; // Yes, the first, or No
    const int chosen
        = CGlobalFunctions::ShowMessageBox(parent, text, MessageBoxStyle::YesNo | icon | defaultButton, 0);
    // Any result other than Yes counts as No, including a box closed in another way. The flag is 0
    // because a message box has no apply-to-all choice.
    return {chosen == MessageBoxResult::Yes ? CPromptDialog::AnswerYes : CPromptDialog::AnswerNo, 0};
}
