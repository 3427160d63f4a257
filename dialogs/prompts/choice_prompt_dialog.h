#pragma once

#include "dialogs/prompts/prompt_dialog.h"

class QCheckBox;
class QRadioButton;

// A question answered by one of two radio buttons under "Do you want to...", with "&Apply to all
// items", OK, Cancel and Help stacked at the right. One choice is preselected: the one that keeps the
// user's data. OK, the default button, answers the chosen one; Escape cancels.
class CChoicePromptDialog : public CPromptDialog
{
    Q_OBJECT
public:
    int ChoiceIndex() const;

protected:
    struct Choice
    {
        int id;
        QString text;
        int answer;
    };
    // preselected: 0 the first choice, 1 the second.
    CChoicePromptDialog(int templateId, QSize dialogUnits, const Choice& first, const Choice& second,
        int preselected, QWidget* parent);

private:
    void OnOK();

    QRadioButton* m_first = nullptr;
    QRadioButton* m_second = nullptr;
    QCheckBox* m_applyToAll = nullptr;
    int m_firstAnswer = NoAnswer;
    int m_secondAnswer = NoAnswer;
};

// A writable, modified local copy that the server's version cannot be merged into: "&Leave this file"
// (3, preselected) or replace it (2).
class CDialogReplaceLocalFile : public CChoicePromptDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 162;
    explicit CDialogReplaceLocalFile(QWidget* parent);
};

// Undoing the check out of a changed file: "&Undo check out" (2) or "Do &not undo check out" (3,
// preselected, so that Enter keeps the changes).
class CDialogUndoCheckoutChangedFile : public CChoicePromptDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 434;
    explicit CDialogUndoCheckoutChangedFile(QWidget* parent);
};
