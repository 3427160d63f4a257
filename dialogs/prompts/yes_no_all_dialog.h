#pragma once

#include "dialogs/prompts/prompt_dialog.h"

// A yes/no question asked about each item of a run: "&Yes", "Yes &All", "&No", "N&o All", Cancel and
// Help. Yes answers 2, No 3; the "All" buttons also set apply-to-all. No button takes Enter: the user
// has to pick one.
//
// The help kind picks the help page: the unchanged-file question (0) is page 1, the purge question
// (1) page 2.
class CDialogYesNoAll : public CPromptDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 164;
    static constexpr int UnchangedFileHelp = 0;
    static constexpr int PurgeHelp = 1;

    explicit CDialogYesNoAll(QWidget* parent);

    void SetHelpKind(int kind) { m_helpKind = kind; }
    int HelpKind() const { return m_helpKind; }

protected:
    // yesIsDefault: only the check-out question lets Enter answer Yes.
    CDialogYesNoAll(int templateId, bool yesIsDefault, QWidget* parent);
    int HelpPage() const override;

private:
    int m_helpKind = UnchangedFileHelp;
};

// The same question about another user's check out or the check-out location: "&Yes" is its default
// button, and the help kind (the caller's mode) is the help page itself.
class CDialogYesNoAllEx : public CDialogYesNoAll
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 514;

    explicit CDialogYesNoAllEx(QWidget* parent);

protected:
    int HelpPage() const override { return HelpKind(); }
};
