#pragma once

#include "dialogs/prompts/prompt_dialog.h"

class QCheckBox;
class QRadioButton;

// A question answered by one of two radio buttons under "Do you want to...", with "&Apply to all
// items", OK, Cancel and Help stacked at the right. The first choice is preselected. OK answers the
// chosen one; no button takes Enter.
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
    CChoicePromptDialog(
        int templateId, QSize dialogUnits, const Choice& first, const Choice& second, QWidget* parent);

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

// Undoing the check out of a changed file: "&Undo check out" (2, preselected) or "Do &not undo check
// out" (3).
class CDialogUndoCheckoutChangedFile : public CChoicePromptDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 434;
    explicit CDialogUndoCheckoutChangedFile(QWidget* parent);
};
