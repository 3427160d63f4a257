/*
 * Edits named file groups and the patterns that belong to each, writing every change to m_values
 * at once. A row in the group list is also the index into names and patterns, so the three must
 * grow and shrink together. Group 0 can be viewed but not changed, and m_currentGroup holds the
 * index that the type actions work on. Code that changes a list blocks that list's signals and
 * then sets the buttons and m_currentGroup itself.
 */
#include "dialogs/options/option_page_file_types.h"

#include "dialogs/pending/add_item_dialogs.h"
#include "foundation/message_service.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

COptionPageFileTyps::COptionPageFileTyps(COptionFileTypeValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("File Types"), parent)
    , m_values(values)
{
    auto* explanation = Add<QLabel>(1482, 7, 7, 233, 18,
        QStringLiteral("Specify the file types to be used to filter the file list for many Vortelian "
                       "Brimvault Keystead dialog boxes."));
    explanation->setWordWrap(true);
    Add<QGroupBox>(0, 7, 30, 114, 150, QStringLiteral("File Groups:"));
    m_groups = Add<QListWidget>(1114, 14, 42, 100, 112);
    m_addGroup = Add<QPushButton>(1111, 14, 160, 48, 14, QStringLiteral("&Add..."));
    m_deleteGroup = Add<QPushButton>(1112, 66, 160, 48, 14, QStringLiteral("D&elete"));
    Add<QGroupBox>(0, 126, 30, 114, 150, QStringLiteral("File Types"));
    m_types = Add<QListWidget>(1028, 133, 42, 100, 112);
    m_addType = Add<QPushButton>(1265, 133, 160, 48, 14, QStringLiteral("A&dd..."));
    m_deleteType = Add<QPushButton>(1113, 185, 160, 48, 14, QStringLiteral("De&lete"));
    // Push buttons in a dialog are auto-default, so without this Enter could trigger Add or Delete
    // on the page.
    for (QPushButton* button : {m_addGroup, m_deleteGroup, m_addType, m_deleteType})
        button->setAutoDefault(false);

    FillGroups();
    connect(m_groups, &QListWidget::itemSelectionChanged, this, &COptionPageFileTyps::OnGroupSelected);
    connect(m_types, &QListWidget::itemSelectionChanged, this, &COptionPageFileTyps::OnTypeSelected);
    connect(m_addGroup, &QPushButton::clicked, this, [this] {
        // The flag tells the shared name dialog whether a group (true) or a type (false) is being
        // added.
        CDialogAddFileGroup dialog(true, this);
        if (dialog.exec() == QDialog::Accepted)
            AddGroup(dialog.Name());
    });
    connect(m_addType, &QPushButton::clicked, this, [this] {
        CDialogAddFileGroup dialog(false, this);
        if (dialog.exec() == QDialog::Accepted)
            AddType(dialog.Name());
    });
    connect(m_deleteGroup, &QPushButton::clicked, this, &COptionPageFileTyps::DeleteGroup);
    connect(m_deleteType, &QPushButton::clicked, this, &COptionPageFileTyps::DeleteType);
}

QStringList COptionPageFileTyps::SplitTypes(const QString& patterns)
{
    // Skipping empty parts absorbs the closing semicolon that JoinTypes writes: "*.c;*.h;" gives
    // two entries, and an empty string gives none.
    return patterns.trimmed().split(u';', Qt::SkipEmptyParts);
}

// Puts a semicolon after each type, the last one included: "*.c" and "*.h" become "*.c;*.h;". An
// empty list gives an empty string.
QString COptionPageFileTyps::JoinTypes(const QStringList& types)
{
    QString joined;
    for (const QString& type : types)
        joined += type + u';';
    return joined;
}

void COptionPageFileTyps::FillGroups()
{
    // With the signals blocked, selecting row 0 does not reach OnGroupSelected, so the types,
    // current group and buttons are set by hand below.
    const QSignalBlocker blocker(m_groups);
    m_groups->clear();
    m_groups->addItems(m_values.names);
    if (m_groups->count() > 0)
        m_groups->setCurrentRow(0);
    ShowTypesOf(0);
    m_currentGroup = 0;
    m_deleteGroup->setEnabled(false);
    m_deleteType->setEnabled(false);
    m_addType->setEnabled(false);
}

void COptionPageFileTyps::ShowTypesOf(int group)
{
    const QSignalBlocker blocker(m_types);
    m_types->clear();
    // An index outside the patterns just leaves the list empty; DeleteGroup relies on this by
    // passing -1.
    if (group >= 0 && group < m_values.patterns.size())
        m_types->addItems(SplitTypes(m_values.patterns[group]));
}

void COptionPageFileTyps::OnGroupSelected()
{
    const int row = m_groups->currentRow();
    // A cleared selection changes nothing here, so m_currentGroup keeps its last value.
    if (row < 0 || m_groups->selectedItems().isEmpty())
        return;
    m_deleteGroup->setEnabled(row > 0);
    m_addType->setEnabled(row > 0);
    // The types are about to be reloaded with none selected, so there is nothing to delete yet.
    m_deleteType->setEnabled(false);
    ShowTypesOf(row);
    m_currentGroup = row;
}

void COptionPageFileTyps::OnTypeSelected()
{
    if (m_types->selectedItems().isEmpty())
        return;
    m_deleteType->setEnabled(m_currentGroup > 0);
}

void COptionPageFileTyps::AddGroup(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return;
    // The options keep one group per name whatever its case; a second spelling would silently
    // replace the first on OK.
    if (m_values.names.contains(name, Qt::CaseInsensitive)) {
        ShowMessage(QStringLiteral("The file group exists already."), MessageBoxStyle::IconError);
        return;
    }
    // Both lists must be extended together; the empty pattern string stands for a group without
    // types and keeps the indexes equal.
    m_values.names << name;
    m_values.patterns << QString();
    const int row = static_cast<int>(m_values.names.size()) - 1;
    {
        const QSignalBlocker blocker(m_groups);
        m_groups->addItem(name);
        m_groups->setCurrentRow(row);
    }
    m_currentGroup = row;
    m_deleteGroup->setEnabled(row > 0);
    m_addType->setEnabled(row > 0);
    m_deleteType->setEnabled(false);
    ShowTypesOf(row);
}

void COptionPageFileTyps::AddType(const QString& typed)
{
    // Group 0 is refused here as well as through the disabled button, and the upper bound protects
    // the index used below.
    if (m_currentGroup <= 0 || m_currentGroup >= m_values.patterns.size())
        return;
    // The user types only the extension: "cpp" is stored as "*.cpp". The duplicate check respects
    // case, so "*.c" and "*.C" can stand side by side, unlike group names.
    const QString type = QStringLiteral("*.") + typed.trimmed();
    QStringList types = SplitTypes(m_values.patterns[m_currentGroup]);
    if (types.contains(type, Qt::CaseSensitive)) {
        ShowMessage(QStringLiteral("The file type to add exists already"), MessageBoxStyle::IconError);
        return;
    }
    types << type;
    m_values.patterns[m_currentGroup] = JoinTypes(types);
    {
        const QSignalBlocker blocker(m_types);
        m_types->addItem(type);
        m_types->setCurrentRow(m_types->count() - 1);
    }
    m_deleteType->setEnabled(true);
}

void COptionPageFileTyps::DeleteGroup()
{
    const int row = m_groups->currentRow();
    if (m_groups->count() == 0 || row <= 0 || row >= m_values.names.size())
        return;
    {
        const QSignalBlocker blocker(m_groups);
        // takeItem hands over ownership, so the item must be deleted here. Removing it can move
        // the current row to a neighbour; the blocker keeps OnGroupSelected from running while
        // names and patterns still contain the old entry.
        delete m_groups->takeItem(row);
        m_groups->clearSelection();
        m_groups->setCurrentRow(-1);
    }
    ShowTypesOf(-1);
    // Removes the same index from both lists. After deleting row 2 of 4, the former row 3 is row 2
    // in the widget, the names and the patterns.
    m_values.names.removeAt(row);
    m_values.patterns.removeAt(row);
    // No group is selected now, and 0 makes AddType and DeleteType refuse to act until the user
    // picks another group.
    m_currentGroup = 0;
    m_deleteGroup->setEnabled(false);
    m_addType->setEnabled(false);
    m_deleteType->setEnabled(false);
}

void COptionPageFileTyps::DeleteType()
{
    const int row = m_types->currentRow();
    if (m_types->count() == 0 || row < 0 || m_currentGroup <= 0 || m_currentGroup >= m_values.patterns.size())
        return;
    // The visible rows came from the same split, so the row number is also the index of the type
    // in this list.
    QStringList types = SplitTypes(m_values.patterns[m_currentGroup]);
    {
        const QSignalBlocker blocker(m_types);
        delete m_types->takeItem(row);
    }
    if (row < types.size())
        types.removeAt(row);
    m_values.patterns[m_currentGroup] = JoinTypes(types);
    // Qt may already have made a neighbouring type current, but its signal was blocked; the button
    // stays off until the selection changes again.
    m_deleteType->setEnabled(false);
}
