/*
 * Collects the choices for a check-in: the local source, a comment and the options that go with
 * it. The constructor puts the given values in order before it shows them, the click handlers keep
 * dependent boxes consistent, and OnOK writes the controls back into m_values before accepting.
 * The source text is not part of that: GetLocalPath reads it from the edit box and resolves it
 * when called, so the dialog must still exist then.
 */
#include "dialogs/items/check_in_dialog.h"

#include "dialogs/items/check_in_source.h"
#include "dialogs/kit/comment_box.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogCheckIn::CDialogCheckIn(
    const CCheckInDialogValues& values, CCheckInDialogServices services, QWidget* parent)
    : CKVDialog(TemplateId, QSize(284, 143), parent)
    , m_values(values)
    , m_services(std::move(services))
{
    // Mode 2 works on the item path alone. The names are dropped before the caption and the
    // default source are worked out, so neither can pick up a stray file name.
    if (m_values.mode == 2)
        m_values.itemNames.clear();
    // The two options exclude each other. If both are set on entry, keeping the check-out wins;
    // afterwards OnKeepClicked and OnRemoveClicked uphold the rule.
    if (m_values.keepCheckedOut != 0)
        m_values.removeLocalCopy = 0;
    const QString firstName = m_values.itemNames.isEmpty() ? QString() : m_values.itemNames.first();
    setWindowTitle(ItemDialogCaption(QStringLiteral("Check In"), values.mode, values.itemPath, firstName));

    auto* from = Add<QLabel>(0, 7, 9, 22, 8, QStringLiteral("&From:"));
    m_source = Add<QLineEdit>(1160, 32, 7, 150, 13);
    from->setBuddy(m_source);
    m_browse = MakeButton(1156, QStringLiteral("&Browse..."));
    Place(m_browse, 186, 7, 42, 13);
    m_recursive = Add<QCheckBox>(1043, 32, 24, 70, 10, QStringLiteral("&Recursive"));
    m_override = Add<QCheckBox>(1159, 110, 24, 110, 10, QStringLiteral("&Override working folders"));
    m_keep = Add<QCheckBox>(1019, 32, 37, 100, 10, QStringLiteral("&Keep checked out"));
    m_remove = Add<QCheckBox>(1020, 32, 50, 100, 10, QStringLiteral("Remo&ve local copy"));
    auto* commentLabel = Add<QLabel>(0, 7, 66, 40, 8, QStringLiteral("Co&mment:"));
    m_presets = Add<QComboBox>(1525, 110, 63, 119, 13);
    m_comment = Add<CCommentBox>(1157, 7, 79, 222, 57, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 232, 7, 45, 14);
    Place(cancel, 232, 24, 45, 14);
    Place(help, 232, 41, 45, 14);
    setWindowIcon(QIcon(IconResourcePath(441)));

    // Without a cache, or when clearSource is set, the source box starts empty.
    if (!m_values.clearSource && m_services.cache != nullptr)
        m_source->setText(DefaultCheckInSource(*m_services.cache, m_values.mode, m_values.itemPath,
            m_values.itemNames, m_values.fixedFolder, m_services.holder));
    m_recursive->setChecked(m_values.recursive != 0);
    m_recursive->setVisible(m_values.mode == 2);
    // Called by hand because setChecked does not emit clicked, and the override box would
    // otherwise start with the wrong visibility.
    OnRecursiveClicked();
    const bool nothingNamed = m_values.itemNames.isEmpty() && m_values.itemPath.isEmpty();
    m_source->setEnabled(!m_values.fixed && !nothingNamed);
    m_browse->setEnabled(!m_values.fixed && !nothingNamed);
    m_keep->setChecked(m_values.keepCheckedOut != 0);
    m_remove->setChecked(m_values.removeLocalCopy != 0);
    // The list is sorted; each entry carries its record's index.
    for (size_t i = 0; i < m_services.presets.size(); ++i) {
        const QString& title = m_services.presets[i].title;
        int at = 0;
        // Finds the place after all titles that sort before or equal to this one, ignoring case,
        // so equal titles keep their record order. Records "b", "A", "a" end up as "A", "a", "b"
        // with the indexes 1, 2, 0.
        while (at < m_presets->count() && m_presets->itemText(at).compare(title, Qt::CaseInsensitive) <= 0)
            ++at;
        m_presets->insertItem(at, title, static_cast<int>(i));
    }
    // Inserting into an empty combo box selects the first entry; this clears it so that no preset
    // seems to be chosen.
    m_presets->setCurrentIndex(-1);
    m_presets->setVisible(!m_services.presets.empty());

    connect(m_keep, &QCheckBox::clicked, this, &CDialogCheckIn::OnKeepClicked);
    connect(m_remove, &QCheckBox::clicked, this, &CDialogCheckIn::OnRemoveClicked);
    connect(m_recursive, &QCheckBox::clicked, this, &CDialogCheckIn::OnRecursiveClicked);
    connect(m_presets, &QComboBox::activated, this, &CDialogCheckIn::OnPresetChosen);
    connect(m_browse, &QPushButton::clicked, this, &CDialogCheckIn::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CDialogCheckIn::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogCheckIn::RequestHelp);
}

// Only ticking clears the other box, so both may be off. The handlers don't set each other off,
// because setChecked does not emit clicked.
void CDialogCheckIn::OnKeepClicked()
{
    if (m_keep->isChecked())
        m_remove->setChecked(false);
}

void CDialogCheckIn::OnRemoveClicked()
{
    if (m_remove->isChecked())
        m_keep->setChecked(false);
}

void CDialogCheckIn::OnRecursiveClicked()
{
    // Overriding working folders is offered only for a recursive check-in in mode 2.
    m_override->setVisible(m_values.mode == 2 && m_recursive->isChecked());
}

void CDialogCheckIn::OnPresetChosen(int index)
{
    if (index < 0)
        return;
    // The position in the sorted box differs from the record's index, so the index comes from the
    // entry's data. The preset's comment replaces whatever was typed.
    const auto record = static_cast<size_t>(m_presets->itemData(index).toInt());
    if (record < m_services.presets.size())
        m_comment->setPlainText(m_services.presets[record].comment);
}

void CDialogCheckIn::OnBrowse()
{
    const QString text = m_source->text();
    const bool oneFile = m_values.mode == 0;
    // For one file the box holds a file path, so browsing starts at its folder: "C:/work/a.txt"
    // gives "C:/work/". Text without a "/" gives an empty start.
    const QString start = oneFile ? text.left(text.lastIndexOf(u'/') + 1) : text;
    const QString chosen = BrowseForFolder(m_services.items.fileDialogs, this, start);
    if (chosen.isEmpty())
        return;
    // The user picks a folder, so for one file the item's name is put back onto it. A cancelled
    // choice has already returned and leaves the text alone.
    m_source->setText(oneFile ? InitialTargetText(0, chosen, m_values.itemNames.value(0)) : chosen);
}

void CDialogCheckIn::OnOK()
{
    m_values.comment = m_comment->toPlainText().left(MaxCommentLength);
    m_values.keepCheckedOut = m_keep->isChecked() ? 1 : 0;
    m_values.removeLocalCopy = m_remove->isChecked() ? 1 : 0;
    m_values.recursive = m_recursive->isChecked() ? 1 : 0;
    // A tick left in the box after Recursive was cleared must not count, so a hidden box gives 0.
    // isHidden tells whether the box itself was hidden, whereas isVisible would also depend on the
    // dialog being on screen.
    m_values.overrideWorkingFolders = !m_override->isHidden() && m_override->isChecked() ? 1 : 0;
    accept();
}

// Returns false without touching localPath when there is no cache or no ensureWorkingFolder
// callback, since the source can't be resolved without them.
bool CDialogCheckIn::GetLocalPath(QString& localPath)
{
    if (m_services.cache == nullptr || !m_services.ensureWorkingFolder)
        return false;
    return ResolveCheckInSource(*m_services.cache, m_values.mode, m_source->text(), m_values.itemPath,
        m_values.itemNames.value(0), m_services.ensureWorkingFolder, localPath);
}
