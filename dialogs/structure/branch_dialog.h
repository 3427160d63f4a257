#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <functional>

class CCommentBox;
class QCheckBox;

// Branch: asks for a comment and, for a project, whether to branch its sub-projects too (for the
// selected files Recursive is shown disabled). OK runs the branch action with the comment and the
// recursive choice; the dialog closes only when the action reports success, so a failed branch keeps
// the typed comment for another try. User-interface thread.
class CDialogBranch : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 137;
    static constexpr int MaxCommentLength = 1600;
    using BranchAction = std::function<bool(const QString& comment, int recursive)>;

    CDialogBranch(bool project, int recursive, BranchAction branch, QWidget* parent);

private:
    void OnOK();

    BranchAction m_branch;
    CCommentBox* m_comment = nullptr;
    QCheckBox* m_recursive = nullptr;
};
