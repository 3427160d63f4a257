/*
 * Builds the six-button row shared by both question dialogs and turns a click into an answer or a
 * help page. Four answer buttons come from one table and end the dialog through EndWith(); Cancel
 * rejects it, and Help leaves it open while asking for the page that HelpPage() picks.
 */
#include "dialogs/prompts/yes_no_all_dialog.h"

#include <QPushButton>

CDialogYesNoAll::CDialogYesNoAll(QWidget* parent)
    : CDialogYesNoAll(TemplateId, false, parent)
{ }

CDialogYesNoAll::CDialogYesNoAll(int templateId, bool yesIsDefault, QWidget* parent)
    : CPromptDialog(templateId, QSize(400, 89), QRect(35, 7, 358, 52), parent)
{
    struct Choice
    {
        int id;
        const char* text;
        int answer;
        bool all;
    };
    static constexpr Choice choices[] = {
        {1144, "&Yes", AnswerYes, false},
        {1145, "Yes &All", AnswerYes, true},
        {1146, "&No", AnswerNo, false},
        {1147, "N&o All", AnswerNo, true},
    };
    constexpr int width = 55;
    constexpr int gap = 6;
    // The start is computed from the right edge: 400 - 7 - 330 - 30 = 33, so the sixth button ends
    // at 393, 7 short of the width.
    int x = 400 - 7 - 6 * width - 5 * gap;
    for (const Choice& choice : choices) {
        auto* button
            = MakeButton(choice.id, QString::fromLatin1(choice.text), yesIsDefault && choice.id == 1144);
        Place(button, x, 68, width, 14);
        x += width + gap;
        connect(button, &QPushButton::clicked, this, [this, choice] { EndWith(choice.answer, choice.all); });
    }
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    Place(cancel, x, 68, width, 14);
    x += width + gap;
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(help, x, 68, width, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogYesNoAll::RequestHelp);
}

int CDialogYesNoAll::HelpPage() const
{
    // Any kind other than PurgeHelp falls back to page 1.
    return m_helpKind == PurgeHelp ? 2 : 1;
}

CDialogYesNoAllEx::CDialogYesNoAllEx(QWidget* parent)
    : CDialogYesNoAll(TemplateId, true, parent)
{ }
