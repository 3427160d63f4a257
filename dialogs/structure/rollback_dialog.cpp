/*
 * Shows a file path with a version number, takes a comment and hands that comment to the caller's
 * rollback action. The dialog itself changes no file: OnOK only runs the action and closes on
 * success.
 */
#include "dialogs/structure/rollback_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "mainwindow/plain_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogRollback::CDialogRollback(
    const QString& filePath, uint64_t version, RollbackAction rollback, QWidget* parent)
    : CKVDialog(TemplateId, QSize(264, 137), parent)
    , m_rollback(std::move(rollback))
{
    setWindowTitle(QStringLiteral("Rollback"));
    auto* information = Add<QLineEdit>(1445, 7, 7, 193, 14);
    information->setReadOnly(true);
    information->setText(InformationText(filePath, version));
    // Setting the text leaves the cursor at its end; moving it back shows the start of a long
    // path. The tooltip holds the full text.
    information->setCursorPosition(0);
    information->setToolTip(PlainToolTip(information->text()));
    auto* commentLabel = Add<QLabel>(0, 7, 28, 60, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1157, 7, 39, 193, 90, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 207, 7, 50, 14);
    Place(cancel, 207, 25, 50, 14);
    Place(help, 207, 43, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogRollback::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogRollback::RequestHelp);
    m_comment->setFocus();
}

QString CDialogRollback::InformationText(const QString& filePath, uint64_t version)
{
    // Both values go in with one arg call, so a "%2" inside the path is kept as text: "$/a%2b" and
    // 7 give "File $/a%2b at version 7".
    return QStringLiteral("File %1 at version %2").arg(filePath, QString::number(version));
}

void CDialogRollback::OnOK()
{
    // With an empty action OK does nothing and the dialog stays open.
    if (m_rollback && m_rollback(m_comment->Text()))
        accept();
}
