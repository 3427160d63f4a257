/*
 * Runs the dialog that collects a label name and a comment and applies them to a list of items.
 * LabelItems gives the dialog its targets before showing it, and the constructor wires the
 * controls and loads the preset comments. On OK the targets, the trimmed name and the comment go
 * to the main window's progress runner in one call, whose outcome decides whether the dialog
 * closes.
 */
#include "dialogs/labels/label_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "foundation/shared_records.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "resources/icon_resources.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogLabel::CDialogLabel(QWidget* parent)
    : CKVDialog(TemplateId, QSize(262, 130), parent)
{
    setWindowTitle(QStringLiteral("Label"));
    setWindowIcon(QIcon(IconResourcePath(172)));
    auto* nameLabel = Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("&Label:"));
    m_name = Add<QLineEdit>(1128, 50, 7, 150, 13);
    m_name->setMaxLength(MaxNameLength);
    nameLabel->setBuddy(m_name);
    auto* commentLabel = Add<QLabel>(0, 7, 27, 40, 8, QStringLiteral("Co&mments:"));
    m_presets = Add<QComboBox>(1525, 50, 25, 150, 14);
    m_comment = Add<CCommentBox>(1157, 7, 42, 193, 81, MaxCommentLength);
    // Set by hand because the preset box is made between this label and the comment box, and Alt+M
    // should reach the comment.
    commentLabel->setBuddy(m_comment);
    m_ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* close = MakeButton(1274, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 208, 7, 47, 14);
    Place(close, 208, 25, 47, 14);
    Place(help, 208, 43, 47, 14);
    connect(m_name, &QLineEdit::textChanged, this, &CDialogLabel::OnLabelChange);
    connect(m_presets, &QComboBox::activated, this, &CDialogLabel::OnPresetSelected);
    connect(m_ok, &QPushButton::clicked, this, &CDialogLabel::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogLabel::RequestHelp);
    // No textChanged signal has come yet, so this call gives OK its first state: disabled, as the
    // name is still empty.
    OnLabelChange();
    LoadPresets();
}

int CDialogLabel::SetTargets(const CLabelTargetItemArray& targets)
{
    if (targets.empty())
        return 0;
    m_targets = targets;
    return 1;
}

void CDialogLabel::LoadPresets()
{
    // The session is asked only while the runner is idle. Without a main window or with a busy
    // runner the list stays empty, and the box is hidden as if there were no presets.
    if (CMainFrame* frame = CMainFrame::Instance(); frame != nullptr && !frame->GetProgressRunner().IsBusy())
        frame->GetSession().GetCommentTemplates(m_presetComments);
    if (m_presetComments.empty()) {
        m_presets->hide();
        return;
    }
    // Each entry carries its index in m_presetComments, because the sort below changes the row
    // order. With the titles "Zeta" and "Alpha", row 0 shows "Alpha" but holds 1, and
    // OnPresetSelected looks the comment up by that 1.
    for (size_t i = 0; i < m_presetComments.size(); ++i)
        m_presets->addItem(m_presetComments[i].title, static_cast<qulonglong>(i));
    m_presets->model()->sort(0);
    // Adding the first entry to an empty combo box makes it current, so the choice is cleared
    // until the user picks one.
    m_presets->setCurrentIndex(-1);
}

void CDialogLabel::OnLabelChange()
{
    m_ok->setEnabled(!m_name->text().trimmed().isEmpty());
}

void CDialogLabel::OnPresetSelected(int index)
{
    if (index < 0)
        return;
    const size_t preset = m_presets->itemData(index).toULongLong();
    if (preset < m_presetComments.size())
        m_comment->setPlainText(m_presetComments[preset].comment);
}

void CDialogLabel::OnOK()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr)
        return;
    int flag = 0;
    QString message;
    const int result
        = frame->GetProgressRunner().LabelItems(m_targets, name, m_comment->toPlainText(), flag, message);
    if (OperationSucceeded(result, flag))
        accept();
}

int LabelItems(const CLabelTargetItemArray& targets, QWidget* parent)
{
    CDialogLabel dialog(parent);
    if (dialog.SetTargets(targets) == 0)
        return 0;
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

CLabelTargetItem LabelTargetForVersion(
    const QString& name, uint64_t itemId, uint64_t version, int32_t actionCode, uint64_t entryValue)
{
    CLabelTargetItem item;
    item.path = name;
    item.itemId = itemId;
    // The flag follows the id: an item id of 0 gives 0, any other id gives 1.
    item.idFlag = itemId != 0 ? 1 : 0;
    item.version = version;
    item.labelVersionFlag = actionCode == HistoryActionLabel ? 1 : 0;
    item.value = entryValue;
    return item;
}
