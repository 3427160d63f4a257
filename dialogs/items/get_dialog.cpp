/*
 * Builds the Get form from the shared parts of CItemOptionsDialog plus a Make Writable box, and on
 * OK collects the choices into m_values for the caller to read after exec.
 */
#include "dialogs/items/get_dialog.h"

#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QIcon>

CDialogGet::CDialogGet(const CGetDialogValues& values, CItemDialogServices services, QWidget* parent)
    : CItemOptionsDialog(TemplateId, QSize(298, 113), services, parent)
    , m_values(values)
{
    setWindowTitle(ItemDialogCaption(QStringLiteral("Get"), values.mode, values.itemPath, values.fileName));
    AddTargetRows({.labelWidth = 14,
        .fieldX = 24,
        .fieldWidth = 170,
        .y = 7,
        .buildTreeId = 1006,
        .buildTreeX = 110,
        .buildTreeWidth = 130});
    m_makeWritable = Add<QCheckBox>(1007, 24, 40, 80, 10, QStringLiteral("Make &Writable"));
    AddShiftChoice(24, 55, 200);
    AddListsAndButtons(87, 96, 70, 246);
    setWindowIcon(QIcon(IconResourcePath(439)));

    m_makeWritable->setChecked(values.makeWritable != 0);
    // Mode 3 also counts as a project form and shows Recursive, but the base class shows Build
    // tree for mode 2 only.
    ShowSharedValues(values, values.mode == 2 || values.mode == 3);
    // Here the growth is only close to the inverse: a height of 200 opens at 150 and grows to 199,
    // because the division drops the remainder.
    HideAdvancedPart({3, 4}, {133, 100});
}

void CDialogGet::OnOK()
{
    TakeSharedValues(m_values);
    m_values.makeWritable = m_makeWritable->isChecked() ? 1 : 0;
    StoreShiftChoice(0);
    accept();
}
