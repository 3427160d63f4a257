/*
 * Builds and runs the Undo Check Out form, which derives from CKVDialog directly because it has
 * neither a target folder nor an advanced part. The constructor creates the controls, fills them
 * from the values and only then connects the signals. OnRecursiveClicked ties the override box to
 * Recursive, and OnOK relies on that visibility when it collects the choices. The Shift choice is
 * stored before the dialog is accepted, so Cancel stores nothing.
 */
#include "dialogs/items/undo_checkout_dialog.h"

#include "dialogs/items/item_option_controls.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CDialogUndoCheckout::CDialogUndoCheckout(
    const CUndoCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent)
    : CKVDialog(TemplateId, QSize(255, 79), parent)
    , m_values(values)
    , m_services(services)
{
    setWindowTitle(
        ItemDialogCaption(QStringLiteral("Undo Check Out"), values.mode, values.itemPath, values.fileName));
    m_recursive = Add<QCheckBox>(1043, 7, 9, 70, 10, QStringLiteral("&Recursive"));
    m_override = Add<QCheckBox>(1159, 85, 9, 110, 10, QStringLiteral("&Override working folders"));
    auto* label = Add<QLabel>(0, 7, 29, 40, 8, QStringLiteral("&Local copy:"));
    m_localCopy = Add<QComboBox>(1415, 50, 27, 80, 13);
    m_localCopy->addItems(ItemOptionLists::LocalCopy());
    label->setBuddy(m_localCopy);
    m_onlyWithShift = Add<QCheckBox>(
        1162, 7, 50, 190, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 203, 7, 45, 14);
    Place(cancel, 203, 24, 45, 14);
    Place(help, 203, 41, 45, 14);
    setWindowIcon(QIcon(IconResourcePath(442)));

    m_recursive->setChecked(values.recursive != 0);
    m_recursive->setVisible(values.mode == 2);
    // The override box depends on Recursive, and setChecked does not emit clicked, so its first
    // state has to be set by this call.
    OnRecursiveClicked();
    // The entries must already be in the list, because an index is checked against the count and
    // an empty list would leave nothing selected.
    SelectListIndex(m_localCopy, values.localCopy);
    m_onlyWithShift->setChecked(values.showAlways == 0);

    connect(m_recursive, &QCheckBox::clicked, this, &CDialogUndoCheckout::OnRecursiveClicked);
    connect(ok, &QPushButton::clicked, this, &CDialogUndoCheckout::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogUndoCheckout::RequestHelp);
}

void CDialogUndoCheckout::OnRecursiveClicked()
{
    m_override->setVisible(m_values.mode == 2 && m_recursive->isChecked());
}

void CDialogUndoCheckout::OnOK()
{
    m_values.recursive = m_recursive->isChecked() ? 1 : 0;
    // A tick made while Recursive was on survives when Recursive is switched off and the box
    // disappears; the visibility test keeps it from counting. isHidden asks about the box itself,
    // whether or not the dialog is on screen.
    m_values.overrideWorkingFolders = !m_override->isHidden() && m_override->isChecked() ? 1 : 0;
    // This is -1 when the incoming value was outside the list and the user picked nothing.
    m_values.localCopy = m_localCopy->currentIndex();
    m_values.showAlways = m_onlyWithShift->isChecked() ? 0 : 1;
    // Only a project, mode 2, uses the tree options; one file and several files share the list
    // options.
    StoreShowDialogChoice(m_services, m_values.mode == 2, 2, m_onlyWithShift->isChecked());
    accept();
}
