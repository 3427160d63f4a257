/*
 * Collects a comment and a recursive choice and passes both to a branch action supplied by the
 * caller. The constructor lays out the controls and wires the buttons; OnOK runs the action while
 * the dialog is still open, and the result decides whether it closes.
 */
#include "dialogs/structure/branch_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CDialogBranch::CDialogBranch(bool project, int recursive, BranchAction branch, QWidget* parent)
    : CKVDialog(TemplateId, QSize(259, 121), parent)
    , m_branch(std::move(branch))
{
    setWindowTitle(QStringLiteral("Branch"));
    setWindowIcon(QIcon(IconResourcePath(444)));
    auto* commentLabel = Add<QLabel>(0, 7, 7, 60, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1157, 7, 18, 190, 78, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    m_recursive = Add<QCheckBox>(1043, 7, 103, 80, 10, QStringLiteral("&Recursive"));
    // Without a project the box starts cleared, whatever recursive says, so the disabled box never
    // shows a tick.
    m_recursive->setChecked(project && recursive != 0);
    m_recursive->setEnabled(project);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 203, 7, 50, 14);
    Place(cancel, 203, 25, 50, 14);
    Place(help, 203, 43, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogBranch::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogBranch::RequestHelp);
}

void CDialogBranch::OnOK()
{
    // A disabled box counts as 0, so recursive can be 1 only when the dialog was opened for a
    // project.
    const int recursive = m_recursive->isEnabled() && m_recursive->isChecked() ? 1 : 0;
    if (m_branch(m_comment->Text(), recursive))
        accept();
}
