/*
 * Lets the user pick a target project in a tree and runs a move action on it. Each selection
 * change in the tree goes to OnTargetChanged, which shows the path and decides whether OK is
 * available, by one rule for files and another for a project. OnOk then calls the action with the
 * dialog still open. The window's maximized state passes from one dialog to the next through a
 * function-local static, written in done and read at the first show.
 */
#include "dialogs/structure/move_to_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "dialogs/structure/project_picker_tree.h"
#include "foundation/global_functions.h"
#include "resources/icon_resources.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

namespace {
// Used twice: as the limit given to the comment box and as the final cut in OnOk.
constexpr int MaxCommentLength = 1600;
constexpr QSize MinimumSize(400, 400);
const QString kRoot = QStringLiteral("$/");

// Whether the last Move to dialog of this run was left maximized; the next one opens so. The
// rectangle itself is remembered by the dialog kit.
bool& LastMaximized()
{
    static bool maximized = false;
    return maximized;
}
} // namespace

CDialogMoveTo::CDialogMoveTo(const CProjectTreeSource& source, bool files, const QString& currentProject,
    std::function<bool(const QString&, const QString&)> move, QWidget* parent)
    : CKVDialog(TemplateId, QSize(326, 314), parent)
    , m_files(files)
    , m_currentProject(currentProject)
    , m_move(std::move(move))
{
    setWindowTitle(QStringLiteral("Move to"));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    auto* label = Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("&Project:"));
    m_target = Add<QLineEdit>(1448, 50, 7, 212, 13);
    m_target->setReadOnly(true);
    label->setBuddy(m_target);
    m_tree = Add<CProjectPickerTree>(1170, 7, 25, 255, 200, source);
    auto* commentLabel = Add<QLabel>(1188, 7, 231, 50, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1157, 7, 242, 255, 64, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    m_ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 269, 7, 50, 14);
    Place(close, 269, 24, 50, 14);
    Place(help, 269, 41, 50, 14);
    using Edge = CResizeAnchors::Edge;
    m_anchors.Add(m_target, Edge::GrowWide);
    m_anchors.Add(m_tree, Edge::GrowWide | Edge::GrowTall);
    m_anchors.Add(commentLabel, Edge::MoveDown);
    m_anchors.Add(m_comment, Edge::MoveDown | Edge::GrowWide);
    for (QWidget* button : std::initializer_list<QWidget*> {m_ok, close, help})
        m_anchors.Add(button, Edge::MoveRight);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(MinimumSize);
    connect(m_ok, &QPushButton::clicked, this, &CDialogMoveTo::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogMoveTo::RequestHelp);
    // Filled before the signal is connected, so selections made while filling do not reach
    // OnTargetChanged; the three lines after it set the matching start state by hand.
    m_tree->Fill(currentProject);
    connect(m_tree, &CProjectPickerTree::SelectionChanged, this, &CDialogMoveTo::OnTargetChanged);
    m_target->setText(currentProject);
    // The start target is the current project, which is no valid target for files or for a
    // project, so OK waits for another choice.
    m_ok->setEnabled(false);
}

bool CDialogMoveTo::IsProjectMoveTarget(const QString& project, const QString& target)
{
    // The root has no parent to be moved from, and an empty target means that nothing is selected.
    if (project == kRoot || target.isEmpty())
        return false;
    // Moving a project under its own parent would leave it where it is, so the parent is refused
    // along with the project itself.
    if (target.compare(project, Qt::CaseInsensitive) == 0
        || target.compare(CGlobalFunctions::GetParentPath(project), Qt::CaseInsensitive) == 0)
        return false;
    // The slash test separates children from siblings with a common prefix. For project $/A (3
    // characters), target $/A/B has a slash at index 3 and lies below it, while $/AB has B there
    // and is allowed.
    const bool below
        = target.size() > project.size() && target.startsWith(project) && target.at(project.size()) == u'/';
    return !below;
}

void CDialogMoveTo::OnTargetChanged()
{
    const QString target = m_tree->SelectedPath();
    m_target->setText(target);
    m_ok->setEnabled(m_files ? !target.isEmpty() && target != m_currentProject
                             : IsProjectMoveTarget(m_currentProject, target));
}

void CDialogMoveTo::OnOk()
{
    // Repeats the button's state here, so the target rules hold however this method is reached.
    if (!m_ok->isEnabled())
        return;
    const QString target = m_tree->SelectedPath();
    if (target.isEmpty())
        return;
    // Trimming comes before the cut, so leading blanks do not use up the 1600 characters.
    if (m_move(target, m_comment->toPlainText().trimmed().left(MaxCommentLength)))
        accept();
}

void CDialogMoveTo::resizeEvent(QResizeEvent* event)
{
    m_anchors.Follow(size());
    CKVDialog::resizeEvent(event);
}

void CDialogMoveTo::showEvent(QShowEvent* event)
{
    // After the kit has put the window at the last rectangle, which would undo a maximized state.
    CKVDialog::showEvent(event);
    // Applies to the first show only; if the same dialog is hidden and shown again, the state the
    // user left it in stands.
    if (!m_shown && LastMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    m_shown = true;
}

void CDialogMoveTo::done(int result)
{
    // QDialog's accept and reject both end in done, so the state is recorded for OK and Close
    // alike. It is read before the base call, while the window is still up.
    LastMaximized() = isMaximized();
    CKVDialog::done(result);
}
