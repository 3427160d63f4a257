/*
 * Couples a project tree with a target field and passes the chosen path and comment to a callback
 * supplied by the caller. The cache is used only while the constructor fills the tree and is not
 * kept. The dialog does no moving itself; the callback's result decides whether it closes.
 */
#include "dialogs/operation/move_to_dialog.h"

#include "dialogs/operation/project_picker_tree.h"
#include "resources/icon_resources.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr int MaxCommentLength = 1600;
}

CDialogMoveTo::CDialogMoveTo(CDirectoryCache& cache, const QString& currentProject,
    std::function<bool(const QString&, const QString&)> move, QWidget* parent)
    : CKVDialog(TemplateId, QSize(326, 314), parent)
    , m_move(std::move(move))
{
    setWindowTitle(QStringLiteral("Move to"));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    auto* label = Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("&Project:"));
    m_target = Add<QLineEdit>(1448, 50, 7, 212, 13);
    // The field only mirrors the tree selection, so a path that is not in the tree cannot be
    // typed.
    m_target->setReadOnly(true);
    label->setBuddy(m_target);
    m_tree = Add<CProjectPickerTree>(1170, 7, 25, 255, 200);
    auto* commentLabel = Add<QLabel>(1188, 7, 231, 50, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<QPlainTextEdit>(1157, 7, 242, 255, 64);
    commentLabel->setBuddy(m_comment);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 269, 7, 50, 14);
    Place(close, 269, 24, 50, 14);
    Place(help, 269, 41, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogMoveTo::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogMoveTo::RequestHelp);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
        [this] { m_target->setText(m_tree->SelectedPath()); });
    m_tree->Fill(cache, currentProject);
    // Sets the starting text directly, so it does not depend on Fill having emitted a selection
    // change.
    m_target->setText(m_tree->SelectedPath());
}

void CDialogMoveTo::OnOk()
{
    const QString target = m_tree->SelectedPath();
    if (target.isEmpty())
        return;
    // The callback runs while the dialog is still open, so after a false result the selection and
    // comment remain for another try. It must hold a callable: an empty std::function throws when
    // called.
    if (m_move(target, m_comment->toPlainText().left(MaxCommentLength)))
        accept();
}
