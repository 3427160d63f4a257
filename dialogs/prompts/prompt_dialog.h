#pragma once

#include "dialogs/kit/kv_dialog.h"

class CTipStatic;
class QLabel;

// The common frame of the questions a running operation asks: the product caption, the system's
// question icon (1281) and the operation's message (1150, with the whole text as a tooltip when it
// does not fit). Each question hands back one answer (0 cancelled, 2 yes/replace/undo, 3 no/leave,
// 4 merge) and an apply-to-all flag; closing it in any other way than its answering buttons
// answers 0.
//
// User-interface thread only; built for one question, shown modally over the Command Status window.
class CPromptDialog : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int NoAnswer = 0;
    static constexpr int AnswerYes = 2;
    static constexpr int AnswerNo = 3;
    static constexpr int AnswerMerge = 4;

    void SetMessage(const QString& text);
    QString Message() const;

    // Valid after the dialog ended with Accepted; 0 otherwise.
    int Answer() const { return result() == Accepted ? m_answer : NoAnswer; }
    bool ApplyToAll() const { return m_applyToAll; }

protected:
    // messageRect: where the message stands, in dialog units; the icon stands at the top left.
    CPromptDialog(int templateId, QSize dialogUnits, QRect messageRect, QWidget* parent);

    // Ends the dialog with OK and the answer given.
    void EndWith(int answer, bool applyToAll);

private:
    CTipStatic* m_message = nullptr;
    QLabel* m_icon = nullptr;
    int m_answer = NoAnswer;
    bool m_applyToAll = false;
};
