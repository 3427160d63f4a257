/*
 * Asks how to treat a local copy that can be merged, with one button for each answer instead of
 * radio buttons and OK. A click on an answer button ends the dialog at once with that button's
 * code and the state of the check box; Cancel rejects it.
 */
#include "dialogs/prompts/handling_merge_dialog.h"

#include <QCheckBox>
#include <QPushButton>

CDialogHandlingMerge::CDialogHandlingMerge(QWidget* parent)
    : CPromptDialog(TemplateId, QSize(352, 86), QRect(35, 7, 310, 36), parent)
{
    m_applyToAll = Add<QCheckBox>(1458, 7, 48, 338, 10, QStringLiteral("Apply to all items"));
    struct Choice
    {
        int id;
        const char* text;
        int answer;
    };
    static constexpr Choice choices[] = {
        {1459, "&Replace", AnswerYes},
        {1460, "&Merge", AnswerMerge},
        {1141, "&Leave", AnswerNo},
    };
    constexpr int width = 55;
    constexpr int gap = 6;
    // The row holds five buttons, the three choices plus Cancel and Help, and ends 7 units from
    // the right edge: 352 - 7 - 275 - 24 = 46, and the last button runs from 290 to 345. Another
    // choice would need new counts here.
    int x = 352 - 7 - 5 * width - 4 * gap;
    for (const Choice& choice : choices) {
        auto* button = MakeButton(choice.id, QString::fromLatin1(choice.text));
        Place(button, x, 65, width, 14);
        x += width + gap;
        // The choice is captured by value because the click comes after the loop and this
        // constructor have ended.
        connect(button, &QPushButton::clicked, this,
            [this, choice] { EndWith(choice.answer, m_applyToAll->isChecked()); });
    }
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    Place(cancel, x, 65, width, 14);
    x += width + gap;
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(help, x, 65, width, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogHandlingMerge::RequestHelp);
}
