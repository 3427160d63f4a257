/*
 * Builds the Check Out form from the shared parts of CItemOptionsDialog and this dialog's own
 * comment, local copy and lock controls. The constructor creates the controls first, then fills
 * them, then shrinks the dialog. OnOK copies the controls back into m_values, which the caller
 * reads through Values after exec.
 */
#include "dialogs/items/check_out_dialog.h"

#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

CDialogCheckOut::CDialogCheckOut(
    const CCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent)
    : CItemOptionsDialog(TemplateId, QSize(336, 151), services, parent)
    , m_values(values)
{
    setWindowTitle(
        ItemDialogCaption(QStringLiteral("Check Out"), values.mode, values.itemPath, values.fileName));
    auto* commentLabel = Add<QLabel>(0, 7, 9, 36, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<QLineEdit>(1157, 44, 7, 230, 13);
    m_comment->setMaxLength(MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    AddTargetRows({.labelWidth = 34,
        .fieldX = 44,
        .fieldWidth = 184,
        .y = 25,
        .buildTreeId = 1015,
        .buildTreeX = 130,
        .buildTreeWidth = 140});
    m_dontGetLocalCopy = Add<QCheckBox>(1014, 44, 57, 120, 10, QStringLiteral("&Don't get local copy"));
    AddShiftChoice(44, 71, 220);
    m_exclusive = Add<QCheckBox>(1383, 44, 100, 140, 10, QStringLiteral("Request &exclusive lock"));
    AddListsAndButtons(118, 128, 80, 284);
    setWindowIcon(QIcon(IconResourcePath(458)));

    m_dontGetLocalCopy->setChecked(values.dontGetLocalCopy != 0);
    // Disabling the box does not clear it, so OnOK still returns the tick it was given.
    m_dontGetLocalCopy->setEnabled(values.disableNoLocalCopy == 0);
    m_exclusive->setChecked(values.exclusiveLock != 0);
    // This writes to the target, Shift and list controls, so the calls that add them must all come
    // first.
    ShowSharedValues(values, values.mode == 2);
    // The second fraction undoes the first: a height of 160 opens at 100, and Advanced brings it
    // back to 160.
    HideAdvancedPart({5, 8}, {8, 5});
}

void CDialogCheckOut::OnOK()
{
    TakeSharedValues(m_values);
    m_values.comment = m_comment->text();
    m_values.dontGetLocalCopy = m_dontGetLocalCopy->isChecked() ? 1 : 0;
    m_values.exclusiveLock = m_exclusive->isChecked() ? 1 : 0;
    StoreShiftChoice(1);
    accept();
}
