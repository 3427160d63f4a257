#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/kit/resize_anchors.h"

#include <functional>

struct CProjectTreeSource;
class CProjectPickerTree;
class CCommentBox;
class QLineEdit;
class QPushButton;

// Move to: the user picks the target project in a project tree and may type a comment; OK hands
// both to the move action and closes only when the action reports success. OK is offered only for a
// target the move can take: for files, any project but their own; for the current project, none
// while it is the root, and never the project itself, its parent or a project below it. Resizable:
// its controls follow the size, and the next Move to dialog of the run opens with the last one's
// rectangle, maximized when that was.
class CDialogMoveTo : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 159;

    // files: the selected files are moved, else the current project itself.
    CDialogMoveTo(const CProjectTreeSource& source, bool files, const QString& currentProject,
        std::function<bool(const QString& target, const QString& comment)> move, QWidget* parent);

    // Whether a project may be moved under target.
    static bool IsProjectMoveTarget(const QString& project, const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnTargetChanged();
    void OnOk();

    bool m_files;
    QString m_currentProject;
    std::function<bool(const QString&, const QString&)> m_move;
    QLineEdit* m_target = nullptr;
    CProjectPickerTree* m_tree = nullptr;
    CCommentBox* m_comment = nullptr;
    QPushButton* m_ok = nullptr;
    CResizeAnchors m_anchors {size()};
    bool m_shown = false;
};
