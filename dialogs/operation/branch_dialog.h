#pragma once

#include "dialogs/kit/kv_dialog.h"

class QCheckBox;
class QPlainTextEdit;

// Branch: lists the items to branch in place and asks for a comment, and for a project whether to
// branch its sub-projects too.
class CDialogBranch : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 137;

    CDialogBranch(const QStringList& items, bool project, QWidget* parent);
    QString Comment() const;
    int Recursive() const;

private:
    QPlainTextEdit* m_comment = nullptr;
    QCheckBox* m_recursive = nullptr;
};
