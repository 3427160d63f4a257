#pragma once

#include "commands/structure_dialogs.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/kit/resize_anchors.h"

#include <functional>

struct CProjectTreeSource;
class CProjectPickerTree;
class CCommentBox;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Share to: shares the selected files, or the current project, into the project picked in the tree,
// optionally branching at once; the action closes the dialog only when it reports success. In the
// files form Recursive is hidden and the action is disabled while the current project is picked. In
// the branch form (caption and action "Branch") it picks where a file or project at a version or
// label is branched; Branch after share and Recursive are hidden. Resizable: its controls follow the
// size, and the next Share to dialog of the run opens with the last one's rectangle, maximized when
// that was.
class CDialogShareTo : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 135;

    CDialogShareTo(const CProjectTreeSource& source, const CShareToRequest& request,
        std::function<bool(const CShareToChoice&)> share, QWidget* parent);

protected:
    int HelpPage() const override { return m_request.branchForm ? 2 : 1; }
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnTargetChanged();
    void OnShare();

    CShareToRequest m_request;
    std::function<bool(const CShareToChoice&)> m_share;
    QLineEdit* m_target = nullptr;
    CProjectPickerTree* m_tree = nullptr;
    CCommentBox* m_comment = nullptr;
    QCheckBox* m_branch = nullptr;
    QCheckBox* m_recursive = nullptr;
    QPushButton* m_action = nullptr;
    CResizeAnchors m_anchors {size()};
    bool m_shown = false;
};
