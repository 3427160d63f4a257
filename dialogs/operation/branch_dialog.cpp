/*
 * Builds the form from a list of items, a comment box and a check box shown just for a project; OK
 * and Cancel only end the dialog, and the getters read the widgets at the time of the call.
 */
#include "dialogs/operation/branch_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr int MaxCommentLength = 1600;
}

CDialogBranch::CDialogBranch(const QStringList& items, bool project, QWidget* parent)
    : CKVDialog(TemplateId, QSize(260, 170), parent)
{
    setWindowTitle(QStringLiteral("Branch"));
    auto* listLabel = Add<QLabel>(0, 7, 7, 60, 8, QStringLiteral("&Items:"));
    auto* list = Add<QListWidget>(1002, 7, 17, 190, 60);
    listLabel->setBuddy(list);
    list->addItems(items);
    auto* commentLabel = Add<QLabel>(0, 7, 83, 50, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<QPlainTextEdit>(1157, 7, 93, 190, 50);
    commentLabel->setBuddy(m_comment);
    m_recursive = Add<QCheckBox>(1043, 7, 150, 80, 10, QStringLiteral("&Recursive"));
    m_recursive->setVisible(project);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    Place(ok, 203, 7, 50, 14);
    Place(cancel, 203, 24, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CDialogBranch::Comment() const
{
    // QPlainTextEdit has no length limit of its own, so the cut happens on reading: 1700 typed
    // characters come back as the first 1600, without a message.
    return m_comment->toPlainText().left(MaxCommentLength);
}

int CDialogBranch::Recursive() const
{
    return m_recursive->isVisible() && m_recursive->isChecked() ? 1 : 0;
}
