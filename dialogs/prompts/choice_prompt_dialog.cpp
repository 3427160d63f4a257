/*
 * Lays out a question with two radio buttons and turns the chosen one into an answer code. The two
 * dialogs at the end supply only size, texts, answer codes and the preselected choice; the base
 * class shows the message and keeps the answer. OK passes the code on through EndWith, while
 * Cancel rejects the dialog, which then reports NoAnswer.
 */
#include "dialogs/prompts/choice_prompt_dialog.h"

#include "platform/app_folders.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

CChoicePromptDialog::CChoicePromptDialog(int templateId, QSize dialogUnits, const Choice& first,
    const Choice& second, int preselected, QWidget* parent)
    : CPromptDialog(templateId, dialogUnits, QRect(35, 7, 220, 48), parent)
    , m_firstAnswer(first.answer)
    , m_secondAnswer(second.answer)
{
    const int width = dialogUnits.width();
    // Left edge of the button column: 50 units of button and a margin of 7. A width of 319 gives
    // 262, which leaves 7 units after the message, whose rectangle ends at 35 + 220 = 255.
    const int right = width - 7 - 50;
    Add<QGroupBox>(0, 7, 60, width - 14, 34, QStringLiteral("Do you want to..."));
    m_first = Add<QRadioButton>(first.id, 15, 71, width - 30, 10, first.text);
    m_second = Add<QRadioButton>(second.id, 15, 82, width - 30, 10, second.text);
    (preselected == 0 ? m_first : m_second)->setChecked(true);
    m_applyToAll = Add<QCheckBox>(1139, 7, 98, width - 14, 10, QStringLiteral("&Apply to all items"));
    // Enter answers with the chosen button, Escape cancels.
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, right, 7, 50, 14);
    Place(cancel, right, 25, 50, 14);
    Place(help, right, 43, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CChoicePromptDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CChoicePromptDialog::RequestHelp);
}

int CChoicePromptDialog::ChoiceIndex() const
{
    // Without a checked second button the first choice counts, so the result is 0 or 1 and nothing
    // else.
    return m_second->isChecked() ? 1 : 0;
}

void CChoicePromptDialog::OnOK()
{
    EndWith(ChoiceIndex() == 0 ? m_firstAnswer : m_secondAnswer, m_applyToAll->isChecked());
}

// Leaving the file is the first choice and carries AnswerNo, so index 0 preselects the harmless
// answer.
CDialogReplaceLocalFile::CDialogReplaceLocalFile(QWidget* parent)
    : CChoicePromptDialog(TemplateId, QSize(319, 114), {1137, QStringLiteral("&Leave this file"), AnswerNo},
        {1292,
            QStringLiteral("&Replace your local file with this version from %1?")
                .arg(QString::fromLatin1(AppIdentity::MessageCaption)),
            AnswerYes},
        0, parent)
{ }

// Here the first choice is the one that loses changes and carries AnswerYes, so index 1 is
// preselected. Swapping the choices would mean changing that index too.
CDialogUndoCheckoutChangedFile::CDialogUndoCheckoutChangedFile(QWidget* parent)
    : CChoicePromptDialog(TemplateId, QSize(318, 111), {1137, QStringLiteral("&Undo check out"), AnswerYes},
        {1138, QStringLiteral("Do &not undo check out"), AnswerNo}, 1, parent)
{ }
