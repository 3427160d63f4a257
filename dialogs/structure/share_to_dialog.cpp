/*
 * Lets the user pick a target project and hands it, with a comment and two options, to the
 * caller's action. One class serves the share and the branch form; the stored request decides
 * which controls show, when the action button is enabled and which options count. Selecting a node
 * updates the target field and the button, and OnShare gathers the choice from the controls. The
 * maximized state outlives the dialog in a static variable.
 */
#include "dialogs/structure/share_to_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/project_picker_tree.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

namespace {
constexpr int MaxCommentLength = 1600;
constexpr QSize MinimumSize(400, 400);

// Whether the last Share to dialog of this run was left maximized; the next one opens so. The
// rectangle itself is remembered by the dialog kit.
bool& LastMaximized()
{
    // Lives until the program ends and is not saved, so each run starts with false. Both forms
    // share it.
    static bool maximized = false;
    return maximized;
}
} // namespace

CDialogShareTo::CDialogShareTo(const CProjectTreeSource& source, const CShareToRequest& request,
    std::function<bool(const CShareToChoice&)> share, QWidget* parent)
    : CKVDialog(TemplateId, QSize(322, 318), parent)
    , m_request(request)
    , m_share(std::move(share))
{
    setWindowTitle(QStringLiteral("Share to"));
    setWindowIcon(QIcon(IconResourcePath(187)));
    auto* label = Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("&Project:"));
    m_target = Add<QLineEdit>(1313, 50, 7, 208, 13);
    m_target->setReadOnly(true);
    label->setBuddy(m_target);
    m_tree = Add<CProjectPickerTree>(1031, 7, 25, 251, 190, source);
    auto* commentLabel = Add<QLabel>(1188, 7, 221, 50, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1157, 7, 232, 251, 56, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    m_branch = Add<QCheckBox>(1036, 7, 295, 100, 10, QStringLiteral("&Branch after share"));
    m_recursive = Add<QCheckBox>(1043, 120, 295, 80, 10, QStringLiteral("&Recursive"));
    auto* close = MakeButton(1155, QStringLiteral("Close"));
    m_action = MakeButton(1033, QStringLiteral("Share"), true);
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_action, 265, 7, 50, 14);
    Place(close, 265, 24, 50, 14);
    Place(help, 265, 41, 50, 14);
    using Edge = CResizeAnchors::Edge;
    // The anchors start from the template size, so the controls are registered before
    // setMinimumSize can enlarge the window.
    m_anchors.Add(m_target, Edge::GrowWide);
    m_anchors.Add(m_tree, Edge::GrowWide | Edge::GrowTall);
    m_anchors.Add(commentLabel, Edge::MoveDown);
    m_anchors.Add(m_comment, Edge::MoveDown | Edge::GrowWide);
    for (QWidget* button : std::initializer_list<QWidget*> {m_action, close, help})
        m_anchors.Add(button, Edge::MoveRight);
    m_anchors.Add(m_branch, Edge::MoveRight | Edge::MoveDown);
    m_anchors.Add(m_recursive, Edge::MoveRight | Edge::MoveDown);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(MinimumSize);
    connect(m_action, &QPushButton::clicked, this, &CDialogShareTo::OnShare);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogShareTo::RequestHelp);
    // The box is preset even where it is hidden; OnShare ignores it in those forms.
    m_recursive->setChecked(request.recursive != 0);
    m_recursive->setVisible(!request.files && !request.branchForm);
    if (request.branchForm) {
        setWindowTitle(QStringLiteral("Branch"));
        setWindowIcon(QIcon(IconResourcePath(444)));
        m_action->setText(QStringLiteral("Branch"));
        m_branch->setVisible(false);
    }
    // Filled before the signal is connected, so the selections made while filling do not reach
    // OnTargetChanged. The direct call below then sets the field and the button once, even when
    // nothing got selected.
    m_tree->Fill(request.currentProject);
    connect(m_tree, &CProjectPickerTree::SelectionChanged, this, &CDialogShareTo::OnTargetChanged);
    OnTargetChanged();
}

void CDialogShareTo::resizeEvent(QResizeEvent* event)
{
    // size() already is the new size when this event arrives.
    m_anchors.Follow(size());
    CKVDialog::resizeEvent(event);
}

void CDialogShareTo::showEvent(QShowEvent* event)
{
    // After the kit has put the window at the last rectangle, which would undo a maximized state.
    CKVDialog::showEvent(event);
    // Applied at the first show only; a later show event must not maximize a window the user has
    // since restored.
    if (!m_shown && LastMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    m_shown = true;
}

void CDialogShareTo::done(int result)
{
    // Accepting, rejecting and closing the window all pass through here. The state is read before
    // the base class hides the dialog.
    LastMaximized() = isMaximized();
    CKVDialog::done(result);
}

void CDialogShareTo::OnTargetChanged()
{
    const QString target = m_tree->SelectedPath();
    m_target->setText(target);
    // Sharing files from "$/A" into "$/A" is blocked, while a project share or a branch may name
    // the current project. The comparison is case-sensitive.
    m_action->setEnabled(m_request.branchForm || !(m_request.files && target == m_request.currentProject));
}

void CDialogShareTo::OnShare()
{
    CShareToChoice choice;
    choice.target = m_tree->SelectedPath();
    // The button can be enabled with no node selected, so the empty target is caught here.
    if (choice.target.isEmpty())
        return;
    // Cuts the comment to the limit, whatever the box let through.
    choice.comment = m_comment->toPlainText().left(MaxCommentLength);
    // Options count only in forms that show them, so a hidden but checked box yields 0. Files can
    // still be branched after sharing, but are never shared recursively.
    choice.branchAfterShare = !m_request.branchForm && m_branch->isChecked() ? 1 : 0;
    choice.recursive = !m_request.files && !m_request.branchForm && m_recursive->isChecked() ? 1 : 0;
    if (m_share(choice))
        accept();
}
