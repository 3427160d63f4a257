/*
 * Shows the values of a get as widgets and gathers the user's choices into a private copy when OK
 * is pressed. The constructor fills every widget before it connects the signals, and the lists for
 * advanced choices start below the visible edge. Mode 2 offers both recursive and build tree, mode
 * 3 only recursive, and mode 0 has a target that ends in a file name. After OK the caller reads
 * the copy, which holds the resolved local path as well.
 */
#include "dialogs/operation/get_dialog.h"

#include "dialogs/operation/item_option_controls.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogGet::CDialogGet(const CGetDialogValues& values, CItemDialogServices services, QWidget* parent)
    : CKVDialog(TemplateId, QSize(298, 113), parent)
    , m_values(values)
    , m_services(services)
{
    setWindowTitle(ItemDialogCaption(QStringLiteral("Get"), values.mode, values.itemPath, values.fileName));
    auto* to = Add<QLabel>(0, 7, 9, 14, 8, QStringLiteral("&To:"));
    m_target = Add<QLineEdit>(1161, 24, 7, 170, 13);
    to->setBuddy(m_target);
    m_browse = MakeButton(1156, QStringLiteral("&Browse..."));
    Place(m_browse, 198, 7, 42, 13);
    m_recursive = Add<QCheckBox>(1043, 24, 25, 80, 10, QStringLiteral("&Recursive"));
    m_buildTree
        = Add<QCheckBox>(1006, 110, 25, 130, 10, QStringLiteral("B&uild tree(override working folder)"));
    m_makeWritable = Add<QCheckBox>(1007, 24, 40, 80, 10, QStringLiteral("Make &Writable"));
    m_onlyWithShift = Add<QCheckBox>(
        1162, 24, 55, 200, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
    // Creates one labelled list of the advanced row. Only the x position, id and contents differ
    // between the three calls, so a change to the row's height or place belongs here.
    auto addList = [this](int id, int x, const QString& label, const QStringList& items) {
        auto* text = Add<QLabel>(0, x, 87, 70, 8, label);
        auto* list = Add<QComboBox>(id, x, 96, 70, 13);
        list->addItems(items);
        text->setBuddy(list);
        return list;
    };
    m_replaceWritable
        = addList(1402, 7, QStringLiteral("Replace Wri&table:"), ItemOptionLists::ReplaceWritable());
    m_setFileTime = addList(1403, 85, QStringLiteral("&Set file time:"), ItemOptionLists::SetFileTime());
    m_endOfLine = addList(1389, 163, QStringLiteral("&End of line:"), ItemOptionLists::EndOfLine());
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    m_advanced = MakeButton(4, QStringLiteral("&Advanced >>"));
    Place(ok, 246, 7, 45, 14);
    Place(cancel, 246, 24, 45, 14);
    Place(help, 246, 41, 45, 14);
    Place(m_advanced, 246, 58, 45, 14);
    setWindowIcon(QIcon(IconResourcePath(439)));

    m_target->setText(InitialTargetText(values.mode, values.defaultFolder, values.fileName));
    m_recursive->setChecked(values.recursive != 0);
    m_makeWritable->setChecked(values.makeWritable != 0);
    // Ticked means showAlways is 0; OnOK applies the same reversal when it reads the box.
    m_onlyWithShift->setChecked(values.showAlways == 0);
    // The stored choice starts at 1 and the rows at 0: value 2 selects row 1, and OnOK stores row
    // 1 as 2. An unselected list, with index -1, would be stored as 0.
    SelectListIndex(m_replaceWritable, values.replaceWritable - 1);
    SelectListIndex(m_setFileTime, values.setFileTime);
    SelectListIndex(m_endOfLine, values.endOfLine);
    const bool projectMode = values.mode == 2 || values.mode == 3;
    m_recursive->setVisible(projectMode);
    // Called by hand because loading the check box emits no clicked signal, and the build-tree box
    // must match the loaded state before the dialog is shown.
    OnRecursiveClicked();
    const bool nothingNamed
        = values.itemPath.isEmpty() && values.defaultFolder.isEmpty() && values.fileName.isEmpty();
    // The target can be edited only if the caller did not fix it and at least one of item path,
    // default folder and file name is given.
    m_target->setEnabled(!values.targetFixed && !nothingNamed);
    m_browse->setEnabled(!values.targetFixed && !nothingNamed);
    // 113 * 3 / 4 is 84 in layout units, just above the list labels at 87, so the whole advanced
    // row is cut off. Moving that row means adjusting this fraction and the one in OnAdvanced.
    resize(width(), height() * 3 / 4);

    connect(m_recursive, &QCheckBox::clicked, this, &CDialogGet::OnRecursiveClicked);
    connect(m_advanced, &QPushButton::clicked, this, &CDialogGet::OnAdvanced);
    connect(m_browse, &QPushButton::clicked, this, &CDialogGet::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CDialogGet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogGet::RequestHelp);
}

void CDialogGet::OnRecursiveClicked()
{
    m_buildTree->setVisible(m_values.mode == 2 && m_recursive->isChecked());
}

void CDialogGet::OnAdvanced()
{
    if (m_expanded)
        return;
    m_expanded = true;
    // 133 / 100 approximates the inverse of 3 / 4: a height of 400 is cut to 300 and grows back to
    // 399. The m_expanded flag keeps a second call from enlarging the dialog again.
    resize(width(), height() * 133 / 100);
    m_advanced->hide();
}

void CDialogGet::OnBrowse()
{
    const QString text = m_target->text();
    const QString start = m_values.mode == 0 ? text.left(text.lastIndexOf(u'/') + 1) : text;
    const QString chosen = BrowseForFolder(m_services.fileDialogs, this, start);
    // An empty result leaves the target text as it was.
    if (chosen.isEmpty())
        return;
    m_target->setText(m_values.mode == 0 ? InitialTargetText(0, chosen, m_values.fileName) : chosen);
}

void CDialogGet::OnOK()
{
    m_values.localPath
        = ResolveTargetText(m_values.mode, m_target->text(), m_values.defaultFolder, m_values.fileName);
    m_values.recursive = m_recursive->isChecked() ? 1 : 0;
    m_values.buildTree = m_buildTree->isChecked() ? 1 : 0;
    m_values.makeWritable = m_makeWritable->isChecked() ? 1 : 0;
    m_values.showAlways = m_onlyWithShift->isChecked() ? 0 : 1;
    m_values.replaceWritable = m_replaceWritable->currentIndex() + 1;
    m_values.setFileTime = m_setFileTime->currentIndex();
    m_values.endOfLine = m_endOfLine->currentIndex();
    // Modes 2 and 3 both count as the project form here, matching the modes that show the
    // recursive box.
    StoreShowDialogChoice(
        m_services, m_values.mode == 2 || m_values.mode == 3, 0, m_onlyWithShift->isChecked());
    accept();
}
