/*
 * Implements the controls and behaviour that the Get and Check Out dialogs have in common. A
 * derived constructor adds the parts, calls ShowSharedValues to fill them and then
 * HideAdvancedPart to cut the height, in that order, since the later steps use what the earlier
 * ones made. The advanced lists are not hidden as controls: they lie below the reduced bottom edge
 * until Advanced enlarges the dialog. OK goes to the derived class, which takes the values and
 * stores the Shift choice through this one.
 */
#include "dialogs/items/item_options_dialog.h"

#include <QLabel>

CItemOptionsDialog::CItemOptionsDialog(
    int templateId, QSize dialogUnits, CItemDialogServices services, QWidget* parent)
    : CKVDialog(templateId, dialogUnits, parent)
    , m_services(services)
{ }

void CItemOptionsDialog::AddTargetRows(const CTargetRows& rows)
{
    auto* to = Add<QLabel>(0, 7, rows.y + 2, rows.labelWidth, 8, QStringLiteral("&To:"));
    m_target = Add<QLineEdit>(1161, rows.fieldX, rows.y, rows.fieldWidth, 13);
    to->setBuddy(m_target);
    m_browse = MakeButton(1156, QStringLiteral("&Browse..."));
    Place(m_browse, rows.fieldX + rows.fieldWidth + 4, rows.y, 42, 13);
    const int recursiveY = rows.y + 18;
    m_recursive = Add<QCheckBox>(1043, rows.fieldX, recursiveY, 80, 10, QStringLiteral("&Recursive"));
    m_buildTree = Add<QCheckBox>(rows.buildTreeId, rows.buildTreeX, recursiveY, rows.buildTreeWidth, 10,
        QStringLiteral("B&uild tree(override working folder)"));
    connect(m_recursive, &QCheckBox::clicked, this, &CItemOptionsDialog::OnRecursiveClicked);
    connect(m_browse, &QPushButton::clicked, this, &CItemOptionsDialog::OnBrowse);
}

void CItemOptionsDialog::AddShiftChoice(int x, int y, int width)
{
    m_onlyWithShift = Add<QCheckBox>(
        1162, x, y, width, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
}

void CItemOptionsDialog::AddListsAndButtons(int labelY, int listY, int listWidth, int buttonX)
{
    // The lambda moves x along after each list: with a width of 80 the three lists start at 7, 95
    // and 183.
    int x = 7;
    auto addList = [&](int id, const QString& label, const QStringList& items) {
        auto* text = Add<QLabel>(0, x, labelY, listWidth, 8, label);
        auto* list = Add<QComboBox>(id, x, listY, listWidth, 13);
        list->addItems(items);
        text->setBuddy(list);
        x += listWidth + 8;
        return list;
    };
    m_replaceWritable
        = addList(1402, QStringLiteral("Re&place Writable:"), ItemOptionLists::ReplaceWritable());
    m_setFileTime = addList(1403, QStringLiteral("Set &file time:"), ItemOptionLists::SetFileTime());
    m_endOfLine = addList(1389, QStringLiteral("End of &line:"), ItemOptionLists::EndOfLine());
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    m_advanced = MakeButton(4, QStringLiteral("&Advanced >>"));
    Place(ok, buttonX, 7, 45, 14);
    Place(cancel, buttonX, 24, 45, 14);
    Place(help, buttonX, 41, 45, 14);
    Place(m_advanced, buttonX, 58, 45, 14);
    // Its text is wider than the designed button in this font: the button grows to the left, its
    // right edge in line with the buttons above.
    const QRect designed = m_advanced->geometry();
    // For a designed width of 60 and a needed width of 75, the left edge moves by -15 and the
    // right edge stays.
    if (const int needed = m_advanced->sizeHint().width(); needed > designed.width())
        m_advanced->setGeometry(designed.adjusted(designed.width() - needed, 0, 0, 0));
    connect(m_advanced, &QPushButton::clicked, this, &CItemOptionsDialog::OnAdvanced);
    // OnOK is pure virtual here, so the click runs the derived dialog's version.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CItemOptionsDialog::RequestHelp);
}

void CItemOptionsDialog::HideAdvancedPart(CFraction shown, CFraction grown)
{
    m_grown = grown;
    // Multiplying before dividing matters with integers, as 3 / 4 on its own would be 0. The
    // height must still be the full one, so a second call would shrink the dialog again.
    resize(width(), height() * shown.numerator / shown.denominator);
    m_collapsed = size();
}

void CItemOptionsDialog::showEvent(QShowEvent* event)
{
    // The remembered rectangle places the dialog; its size may be that of an expanded opening.
    CKVDialog::showEvent(event);
    // A default QSize is not valid, so a dialog that never called HideAdvancedPart keeps its size.
    // After Advanced the dialog is no longer shrunk.
    if (!m_expanded && m_collapsed.isValid())
        resize(m_collapsed);
}

void CItemOptionsDialog::StoreShiftChoice(int index) const
{
    // The form is the one ShowSharedValues recorded, so that call must come before this one.
    StoreShowDialogChoice(m_services, m_projectForm, index, m_onlyWithShift->isChecked());
}

void CItemOptionsDialog::OnRecursiveClicked()
{
    // ShowSharedValues calls this directly too, because setChecked does not emit clicked.
    m_buildTree->setVisible(m_mode == 2 && m_recursive->isChecked());
}

void CItemOptionsDialog::OnAdvanced()
{
    // The growth is relative to the current height, so a second run would enlarge the dialog
    // again.
    if (m_expanded)
        return;
    m_expanded = true;
    resize(width(), height() * m_grown.numerator / m_grown.denominator);
    m_advanced->hide();
}

void CItemOptionsDialog::OnBrowse()
{
    const QString text = m_target->text();
    // For one file the picker starts in the folder part: C:/work/a.c gives C:/work/. A text
    // without a slash gives an empty start, as lastIndexOf returns -1.
    const QString start = m_mode == 0 ? text.left(text.lastIndexOf(u'/') + 1) : text;
    const QString chosen = BrowseForFolder(m_services.fileDialogs, this, start);
    if (chosen.isEmpty())
        return;
    // The picker returns a folder, so a single file gets its original name back, even if the user
    // had typed another one.
    m_target->setText(m_mode == 0 ? InitialTargetText(0, chosen, m_fileName) : chosen);
}
